#pragma once

#include "notifications/NotificationTuningConfig.h"

#include <QList>
#include <QString>
#include <optional>

namespace cadrix {

// The "Notification Tuning" section of the settings screen: its cards, its slider rows with their
// ranges and steps, and what each slider position reads and writes in NotificationTuningConfig.
// A slider has the positions 0...stepCount, position i standing for lower + i * step.
class TuningControls {
public:
    enum class Card { timeWindowWeights, signalParameters, contextWindow, thresholds };

    struct Slider {
        Card card;
        QString label; // empty for the session window slider, which has its own label
        // The parameter edited; none for the integer grokScoreThreshold.
        std::optional<NotificationTuningConfig::Parameter> parameter;
        double lower;
        double upper;
        double step;
    };

    // The fifteen sliders in the order the section shows them.
    static const QList<Slider>& sliders();
    static QList<Slider> sliders(Card card);
    static QString title(Card card);
    static QString subtitle(Card card);
    static QList<Card> cards();

    // The tick texts under the session window slider.
    static QStringList sessionWindowTicks();

    static int stepCount(const Slider& slider);
    // The value of a position (positions beyond the ends are clamped to them).
    static double valueAt(const Slider& slider, int position);
    // The position nearest to a value, clamped to the slider's ends (a value that is not a number
    // gives the lower end).
    static int positionOf(const Slider& slider, double value);

    // The stored value as the slider reads it (grokScoreThreshold as a floating-point number).
    static double value(const NotificationTuningConfig& config, const Slider& slider);
    static int position(const NotificationTuningConfig& config, const Slider& slider);
    // Stores the value of a position; grokScoreThreshold stores it truncated toward zero.
    static void setPosition(NotificationTuningConfig& config, const Slider& slider, int position);
    // The current value beside the label: "%.2f", or "%lld" for grokScoreThreshold.
    static QString valueText(const NotificationTuningConfig& config, const Slider& slider);

    // "Session window: " with the minutes as minutes, hours, or hours and minutes; 24h from 1440 on.
    static QString sessionWindowLabel(double minutes);

    // The four time-window weights added in order, and whether they add up to 1 (within 0.01).
    static double weightSum(const NotificationTuningConfig& config);
    static bool isBalanced(double sum);
    static QString sumText(double sum);
};

} // namespace cadrix
