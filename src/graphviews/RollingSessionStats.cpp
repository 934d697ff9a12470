/*
 * Computes the mean and the population deviation of visit totals over the first `window` sessions,
 * then classifies a day's total against mean ± deviation.
 */
#include "graphviews/RollingSessionStats.h"

#include <algorithm>
#include <cmath>

namespace cadrix {

RollingSessionStats RollingSessionStats::of(const QList<BrowsingSession>& sessions) {
    const qsizetype count = std::min<qsizetype>(sessions.size(), window);
    if (count == 0)
        return {};
    QList<double> totals;
    for (qsizetype i = 0; i < count; ++i)
        totals.append(double(sessions[i].visitTotal()));
    if (count == 1)
        return {totals.first(), 1.0};
    double sum = 0;
    for (double total : totals)
        sum += total;
    const double mean = sum / double(count);
    double squares = 0;
    for (double total : totals)
        squares += (total - mean) * (total - mean);
    // Dividing by count gives the population deviation, and the floor of 1 keeps the bounds apart.
    // For totals 5, 5, 5 the mean is 5 and the deviation 0 is raised to 1, so 6 is usual and 7 is
    // high.
    return {mean, std::max(std::sqrt(squares / double(count)), 1.0)};
}

RollingSessionStats::Tone RollingSessionStats::tone(double total, bool isSelected) const {
    if (isSelected)
        return Tone::selected;
    if (total > mean + stdDev)
        return Tone::high;
    if (total < mean - stdDev)
        return Tone::low;
    return Tone::usual;
}

} // namespace cadrix
