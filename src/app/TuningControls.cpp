/*
 * Defines the tuning section as one fixed table of sliders and converts between a slider's integer
 * position and the value stored in NotificationTuningConfig. Every other function takes its ranges
 * from the entries of that table. A view reads a slider through position() and valueText() and
 * writes it through setPosition(). For the weights card it shows weightSum together with
 * isBalanced and sumText.
 */
#include "app/TuningControls.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cadrix {

using P = NotificationTuningConfig;

const QList<TuningControls::Slider>& TuningControls::sliders() {
    // Built once, on the first call, and shared afterwards. Only the grok entry has no parameter,
    // and only the context-window entry has an empty label.
    static const QList<Slider> table{
        {Card::timeWindowWeights, QStringLiteral("Current session"), P::sessionWeight, 0, 1, 0.05},
        {Card::timeWindowWeights, QStringLiteral("Same day"), P::sameDayWeight, 0, 1, 0.05},
        {Card::timeWindowWeights, QStringLiteral("Previous day"), P::prevDayWeight, 0, 1, 0.05},
        {Card::timeWindowWeights, QStringLiteral("7-day history"), P::sevenDayWeight, 0, 1, 0.05},
        {Card::signalParameters, QStringLiteral("Depth multiplier"), P::depthMultiplier, 0.01, 0.5, 0.01},
        {Card::signalParameters, QStringLiteral("Depth cap"), P::depthCap, 0.5, 5, 0.5},
        {Card::signalParameters, QStringLiteral("Connectivity multiplier"), P::connectivityMultiplier, 0.05, 1, 0.05},
        {Card::signalParameters, QStringLiteral("Connectivity cap"), P::connectivityCap, 0.5, 5, 0.5},
        {Card::signalParameters, QStringLiteral("Breadth multiplier"), P::breadthMultiplier, 0.01, 0.5, 0.01},
        {Card::signalParameters, QStringLiteral("Breadth cap"), P::breadthCap, 0.5, 5, 0.5},
        {Card::signalParameters, QStringLiteral("Velocity multiplier"), P::velocityMultiplier, 0.5, 5, 0.5},
        {Card::signalParameters, QStringLiteral("Velocity cap"), P::velocityCap, 0.5, 5, 0.5},
        {Card::contextWindow, QString(), P::sessionWindowMinutes, 5, 1440, 5},
        {Card::thresholds, QStringLiteral("Node weight threshold"), P::nodeWeightThreshold, 0.5, 10, 0.5},
        {Card::thresholds, QStringLiteral("Grok quality score"), std::nullopt, 1, 10, 1},
    };
    return table;
}

QList<TuningControls::Slider> TuningControls::sliders(Card card) {
    // Keeps the table's order, so each card lists its rows as the full table does.
    QList<Slider> result;
    for (const Slider& slider : sliders())
        if (slider.card == card)
            result.append(slider);
    return result;
}

QList<TuningControls::Card> TuningControls::cards() {
    return {Card::timeWindowWeights, Card::signalParameters, Card::contextWindow, Card::thresholds};
}

QString TuningControls::title(Card card) {
    switch (card) {
    case Card::timeWindowWeights: return QStringLiteral("Time-Window Weights");
    case Card::signalParameters: return QStringLiteral("Signal Parameters");
    case Card::contextWindow: return QStringLiteral("Context Window");
    case Card::thresholds: return QStringLiteral("Thresholds");
    }
    // Reached only for a Card value outside the four enumerators.
    return {};
}

QString TuningControls::subtitle(Card card) {
    switch (card) {
    case Card::timeWindowWeights: return QStringLiteral("How much each time period contributes to engagement scoring");
    case Card::signalParameters: return QStringLiteral("Multipliers and caps for each scoring signal");
    case Card::contextWindow: return QStringLiteral("How far back to look for the current session");
    case Card::thresholds: return QStringLiteral("Minimum scores required to surface notifications");
    }
    return {};
}

QStringList TuningControls::sessionWindowTicks() {
    return {QStringLiteral("5m"), QStringLiteral("30m"), QStringLiteral("1h"), QStringLiteral("6h"), QStringLiteral("24h")};
}

int TuningControls::stepCount(const Slider& slider) {
    // Rounded rather than truncated, so a quotient that lands just below a whole number still
    // counts in full. For example, weights 0..1 in steps of 0.05 give 20, and the session window
    // 5..1440 in steps of 5 gives 287.
    return int(std::lround((slider.upper - slider.lower) / slider.step));
}

double TuningControls::valueAt(const Slider& slider, int position) {
    const int clamped = std::clamp(position, 0, stepCount(slider));
    // Rounded to the step's own decimals, so 0.05 * 3 stores 0.15 and not 0.15000000000000002.
    const double value = slider.lower + clamped * slider.step;
    // The cap at upper keeps rounding from stepping past the end. For example, the session window
    // at position 3 gives 5 + 3 * 5 = 20.
    return std::min(slider.upper, std::round(value * 1e6) / 1e6);
}

int TuningControls::positionOf(const Slider& slider, double value) {
    if (std::isnan(value))
        return 0;
    // For example, 0.12 on a weight slider is 2.4 steps, which rounds to position 2 (0.10). A
    // value above upper lands on stepCount.
    const double steps = (value - slider.lower) / slider.step;
    if (steps <= 0)
        return 0;
    return int(std::min<double>(stepCount(slider), std::round(steps)));
}

double TuningControls::value(const NotificationTuningConfig& config, const Slider& slider) {
    // grokScoreThreshold is an integer, so it is widened here to share the slider arithmetic.
    return slider.parameter ? config.value(*slider.parameter) : double(config.grokScoreThreshold());
}

int TuningControls::position(const NotificationTuningConfig& config, const Slider& slider) {
    return positionOf(slider, value(config, slider));
}

void TuningControls::setPosition(NotificationTuningConfig& config, const Slider& slider, int position) {
    // The grok slider runs 1..10 in whole steps, so position 4 gives 5.0, which is stored as 5.
    const double value = valueAt(slider, position);
    if (slider.parameter)
        config.setValue(*slider.parameter, value);
    else
        config.setGrokScoreThreshold(qint64(std::trunc(value)));
}

QString TuningControls::valueText(const NotificationTuningConfig& config, const Slider& slider) {
    if (!slider.parameter)
        return QString::asprintf("%lld", static_cast<long long>(config.grokScoreThreshold()));
    // Shows the stored value itself, not the value of its nearest position.
    return QString::asprintf("%.2f", config.value(*slider.parameter));
}

QString TuningControls::sessionWindowLabel(double minutes) {
    const QString prefix = QStringLiteral("Session window: ");
    // Converting a double beyond the qint64 range is undefined, so very negative minutes map to
    // the minimum instead.
    constexpr double limit = 9.2e18; // within the range of a 64-bit integer
    if (minutes < 60) {
        const qint64 whole = minutes <= -limit ? std::numeric_limits<qint64>::min() : qint64(std::trunc(minutes));
        return prefix + QString::number(whole) + QStringLiteral("m");
    }
    // Written as a negated comparison so that NaN also ends here and reads "24h".
    if (!(minutes < 1440))
        return prefix + QStringLiteral("24h");
    const qint64 total = qint64(std::trunc(minutes));
    // For example, 90 minutes gives 1 hour and 30 left, so "1h 30m"; 120 gives "2h"; and 45.7
    // below gives "45m".
    const qint64 hours = total / 60, rest = total - 60 * hours;
    if (rest == 0)
        return prefix + QString::number(hours) + QStringLiteral("h");
    return prefix + QString::number(hours) + QStringLiteral("h ") + QString::number(rest) + QStringLiteral("m");
}

double TuningControls::weightSum(const NotificationTuningConfig& config) {
    return config.value(P::sessionWeight) + config.value(P::sameDayWeight) + config.value(P::prevDayWeight) +
           config.value(P::sevenDayWeight);
}

// For example, 0.3 + 0.3 + 0.2 + 0.2 is balanced, 0.995 is also balanced, but 0.98 is not.
bool TuningControls::isBalanced(double sum) { return std::abs(sum - 1.0) < 0.01; }

QString TuningControls::sumText(double sum) { return QStringLiteral("Sum: ") + QString::asprintf("%.2f", sum); }

} // namespace cadrix
