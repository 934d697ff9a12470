#pragma once

#include "graphviews/BrowsingSession.h"

#include <QList>

namespace cadrix {

// How busy the ten newest sessions were: the mean of their visit totals and the spread around it.
// A day's count is coloured against these bounds in the month grid.
struct RollingSessionStats {
    static constexpr int window = 10;

    // The colour of a day's visit count.
    enum class Tone {
        selected, // the selected day
        high,     // above mean + deviation
        low,      // below mean − deviation
        usual,    // within the bounds, bounds included
    };

    double mean = 10.0;
    double stdDev = 1.0;

    // Of the first ten sessions of a newest-first list: no sessions give mean 10 and deviation 1; one
    // session its total and 1; more the mean and the population deviation, at least 1.
    static RollingSessionStats of(const QList<BrowsingSession>& sessions);

    Tone tone(double total, bool isSelected) const;
};

} // namespace cadrix
