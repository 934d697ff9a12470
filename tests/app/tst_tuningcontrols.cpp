/*
 * Checks how TuningControls turns slider positions into the tuning values of
 * NotificationTuningConfig stored in UserDefaults, and back. Each test writes through setPosition
 * or the config and reads back through UserDefaults, position or valueText, so both directions of
 * the mapping are checked against the stored keys. init switches UserDefaults to its test store
 * before each test.
 */
#include "app/TuningControls.h"
#include "platform/UserDefaults.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace cadrix;
using P = NotificationTuningConfig;
using TC = TuningControls;

namespace {
// Returns the first slider with a matching label. Any other label falls back to the first slider
// of the context-window card, which the unlabelled session-window rows rely on to reach their key.
TC::Slider sliderFor(const QString& label) {
    for (const TC::Slider& slider : TC::sliders())
        if (slider.label == label)
            return slider;
    return TC::sliders(TC::Card::contextWindow).constFirst();
}
} // namespace

class TestTuningControls : public QObject {
    Q_OBJECT
private slots:
    void init() { UserDefaults::useTestStore(); }

    // Below an hour, whole minutes show, truncated. From 60 on, hours plus any minutes show.
    // Anything at or above a day, infinity and NaN are capped at "24h".
    void sessionWindowLabel_data() {
        QTest::addColumn<double>("minutes");
        QTest::addColumn<QString>("label");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("5") << 5.0 << "5m";
        QTest::newRow("30") << 30.0 << "30m";
        QTest::newRow("59.9 truncates") << 59.9 << "59m";
        QTest::newRow("60") << 60.0 << "1h";
        // 65 minutes: 65 / 60 = 1 hour, remainder 5, so "1h 5m"; an exact hour such as 60 drops
        // the minutes.
        QTest::newRow("65") << 65.0 << "1h 5m";
        QTest::newRow("95") << 95.0 << "1h 35m";
        QTest::newRow("1435") << 1435.0 << "23h 55m";
        QTest::newRow("1440") << 1440.0 << "24h";
        QTest::newRow("beyond a day") << 5000.0 << "24h";
        QTest::newRow("not a number") << nan << "24h";
        QTest::newRow("infinity") << inf << "24h";
        // Negatives are not capped and truncate toward zero: -12.5 gives "-12m".
        QTest::newRow("negative") << -12.5 << "-12m";
        // Negative infinity comes out as the smallest qint64, in minutes.
        QTest::newRow("negative infinity") << -inf << QString::number(std::numeric_limits<qint64>::min()) + "m";
    }
    void sessionWindowLabel() {
        QFETCH(double, minutes);
        QFETCH(QString, label);
        QCOMPARE(TC::sessionWindowLabel(minutes), "Session window: " + label);
    }

    // Every tuning value has exactly one slider, on the key the scorers read.
    void oneSliderPerValue() {
        QCOMPARE(TC::sliders().size(), 15);
        QSet<int> parameters;
        int integerSliders = 0;
        for (const TC::Slider& slider : TC::sliders()) {
            // A slider with a parameter drives a double; the one without is the integer slider.
            // The set keeps distinct parameters, so a duplicate would leave it smaller than
            // parameterCount.
            if (slider.parameter)
                parameters.insert(*slider.parameter);
            else
                ++integerSliders;
        }
        QCOMPARE(parameters.size(), P::parameterCount);
        QCOMPARE(integerSliders, 1);
        QCOMPARE(TC::sliders(TC::Card::timeWindowWeights).size(), 4);
        QCOMPARE(TC::sliders(TC::Card::signalParameters).size(), 8);
        QCOMPARE(TC::sliders(TC::Card::thresholds).size(), 2);
    }

    // Positions step from the lower end; the stored value is the step's value, not float noise.
    void positionsWriteSteppedValues_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("stored");
        // Weights start at 0 in steps of 0.05: position 3 is 0.15 and position 20 is 1.0.
        QTest::newRow("weight step 3") << "Current session" << 3 << "tuning_sessionWeight" << 0.15;
        QTest::newRow("weight upper end") << "7-day history" << 20 << "tuning_sevenDayWeight" << 1.0;
        // This multiplier starts at 0.01 in steps of 0.01: position 2 is 0.03. Connectivity starts
        // at 0.05 in steps of 0.05, reaching 1.0 at position 19.
        QTest::newRow("multiplier from 0.01") << "Depth multiplier" << 2 << "tuning_depthMultiplier" << 0.03;
        QTest::newRow("connectivity from 0.05") << "Connectivity multiplier" << 19 << "tuning_connectivityMultiplier" << 1.0;
        QTest::newRow("beyond the end clamps") << "Velocity cap" << 50 << "tuning_velocityCap" << 5.0;
        QTest::newRow("below the start clamps") << "Depth cap" << -3 << "tuning_depthCap" << 0.5;
        // The session window starts at 5 minutes in 5-minute steps: 5 + 12 × 5 = 65, and 5 + 287 ×
        // 5 = 1440.
        QTest::newRow("session window") << "" << 12 << "tuning_sessionWindowMinutes" << 65.0;
        QTest::newRow("session window end") << "" << 287 << "tuning_sessionWindowMinutes" << 1440.0;
        QTest::newRow("threshold") << "Node weight threshold" << 19 << "tuning_nodeWeightThreshold" << 10.0;
    }
    void positionsWriteSteppedValues() {
        QFETCH(QString, label);
        QFETCH(int, position);
        QFETCH(QString, key);
        QFETCH(double, stored);
        P config(UserDefaults::shared());
        const TC::Slider slider = sliderFor(label);
        TC::setPosition(config, slider, position);
        // An exact comparison, so 0.15 must be stored as the step's own value, not as an
        // accumulated float sum.
        QCOMPARE(UserDefaults::shared().optionalDouble(key), std::optional(stored));
        // Reading the position back gives the clamped one: 50 becomes stepCount and -3 becomes 0.
        QCOMPARE(TC::position(config, slider), std::clamp(position, 0, TC::stepCount(slider)));
    }

    // The quality score slider runs over doubles but stores the integer; its upper end is 10.
    void qualityScoreStoresTheInteger() {
        P config(UserDefaults::shared());
        const TC::Slider slider = sliderFor("Grok quality score");
        // Position 6 stands for the default value 7.
        QCOMPARE(TC::position(config, slider), 6); // the default 7
        QCOMPARE(TC::valueText(config, slider), "7");
        TC::setPosition(config, slider, TC::stepCount(slider));
        // The upper end is stored as an integer under its own key, read back through optionalInt.
        QCOMPARE(UserDefaults::shared().optionalInt("tuning_grokScoreThreshold"), std::optional<qint64>(10));
        QCOMPARE(TC::valueText(config, slider), "10");
    }

    // A stored value off the slider's grid or range shows as stored; the knob sits at the nearest end.
    void valuesFromOutsideTheRange() {
        P config(UserDefaults::shared());
        const TC::Slider slider = sliderFor("Depth cap");
        UserDefaults::shared().setDouble("tuning_depthCap", 12.0);
        // 12.0 lies above the slider's range, so the knob sits at the upper end. The text shows
        // the stored value with two decimals.
        QCOMPARE(TC::position(config, slider), TC::stepCount(slider));
        QCOMPARE(TC::valueText(config, slider), "12.00");
        UserDefaults::shared().setString("tuning_depthCap", "nan");
        // A stored text that reads as NaN puts the knob at the lower end.
        QCOMPARE(TC::position(config, slider), 0);
    }

    void weightSum_data() {
        QTest::addColumn<QList<double>>("weights");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("balanced");
        // With no weights set, the defaults sum to 1.00.
        QTest::newRow("defaults") << QList<double>{} << "Sum: 1.00" << true;
        QTest::newRow("0.3 each") << QList<double>{0.3, 0.3, 0.3, 0.3} << "Sum: 1.20" << false;
        QTest::newRow("all zero") << QList<double>{0, 0, 0, 0} << "Sum: 0.00" << false;
        // 1.009 prints as 1.01 yet counts as balanced, while exactly 1.01 does not: the text is
        // rounded, but the balance check uses the unrounded sum.
        QTest::newRow("just inside") << QList<double>{0.25, 0.25, 0.25, 0.259} << "Sum: 1.01" << true;
        QTest::newRow("just outside") << QList<double>{0.25, 0.25, 0.25, 0.26} << "Sum: 1.01" << false;
    }
    void weightSum() {
        QFETCH(QList<double>, weights);
        QFETCH(QString, text);
        QFETCH(bool, balanced);
        P config(UserDefaults::shared());
        // Sets the four weights by offset from sessionWeight, so the weight parameters must be
        // consecutive in the enum.
        for (qsizetype i = 0; i < weights.size(); ++i)
            config.setValue(P::Parameter(P::sessionWeight + i), weights[i]);
        const double sum = TC::weightSum(config);
        QCOMPARE(TC::sumText(sum), text);
        QCOMPARE(TC::isBalanced(sum), balanced);
        for (qsizetype i = 0; i < weights.size(); ++i) // stored as set, nothing normalised
            QCOMPARE(config.value(P::Parameter(P::sessionWeight + i)), weights[i]);
    }

    void notANumberIsNeverBalanced() { QVERIFY(!TC::isBalanced(std::numeric_limits<double>::quiet_NaN())); }
};

// No GUI object is needed, since the controls are exercised through TC's functions and
// UserDefaults alone.
QTEST_GUILESS_MAIN(TestTuningControls)
#include "tst_tuningcontrols.moc"
