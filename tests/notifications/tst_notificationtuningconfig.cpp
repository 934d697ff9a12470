/*
 * Tests for NotificationTuningConfig, which keeps the scoring weights, multipliers, caps, session
 * window and node-weight threshold as doubles in UserDefaults under "tuning_" keys, plus an
 * integer grok score threshold. Each value reads its default while its key is absent and is
 * written straight to the store when set. resetToDefaults writes every default back and emits
 * changed once per value. changed also fires on any write to a tuning key made directly to the
 * store, and P::shared() follows the store after useTestStore replaces it.
 */
#include "notifications/NotificationTuningConfig.h"
#include "platform/UserDefaults.h"

#include <QSignalSpy>
#include <QtTest>

using namespace cadrix;
using P = NotificationTuningConfig;

class TestNotificationTuningConfig : public QObject {
    Q_OBJECT
private slots:
    void init() { UserDefaults::useTestStore(); }

    // One row per parameter, named by its key. The enum travels as an int and is cast back to
    // Parameter in the test.
    void defaultsAndKeys_data() {
        QTest::addColumn<int>("parameter");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("fallback");
        const QList<std::tuple<P::Parameter, const char*, double>> rows{
            {P::sessionWeight, "tuning_sessionWeight", 0.1},
            {P::sameDayWeight, "tuning_sameDayWeight", 0.1},
            {P::prevDayWeight, "tuning_prevDayWeight", 0.2},
            {P::sevenDayWeight, "tuning_sevenDayWeight", 0.6},
            {P::depthMultiplier, "tuning_depthMultiplier", 0.15},
            {P::depthCap, "tuning_depthCap", 2.0},
            {P::connectivityMultiplier, "tuning_connectivityMultiplier", 0.3},
            {P::connectivityCap, "tuning_connectivityCap", 3.0},
            {P::breadthMultiplier, "tuning_breadthMultiplier", 0.15},
            {P::breadthCap, "tuning_breadthCap", 2.0},
            {P::velocityMultiplier, "tuning_velocityMultiplier", 2.0},
            {P::velocityCap, "tuning_velocityCap", 2.0},
            {P::sessionWindowMinutes, "tuning_sessionWindowMinutes", 30.0},
            {P::nodeWeightThreshold, "tuning_nodeWeightThreshold", 3.0},
        };
        for (const auto& [parameter, key, fallback] : rows)
            QTest::newRow(key) << int(parameter) << QString(key) << fallback;
    }
    // Each value reads its default while absent and is stored under its own key at once when set.
    void defaultsAndKeys() {
        QFETCH(int, parameter);
        QFETCH(QString, key);
        QFETCH(double, fallback);
        const auto p = P::Parameter(parameter);
        P config(UserDefaults::shared());
        QCOMPARE(P::key(p), key);
        // A new test store has no key, so the default must be read.
        QCOMPARE(config.value(p), fallback);
        // 4.25 matches no default, so reading it back proves the value was stored and is not the
        // fallback.
        config.setValue(p, 4.25);
        QCOMPARE(UserDefaults::shared().optionalDouble(key), std::optional(4.25));
        QCOMPARE(config.value(p), 4.25);
    }

    void qualityScoreIsAnInteger() {
        P config(UserDefaults::shared());
        // The default is 7, and it is stored and read back as an integer rather than a double.
        QCOMPARE(config.grokScoreThreshold(), 7);
        config.setGrokScoreThreshold(10);
        QCOMPARE(UserDefaults::shared().optionalInt("tuning_grokScoreThreshold"), std::optional<qint64>(10));
        QCOMPARE(config.grokScoreThreshold(), 10);
    }

    // Reset writes every default into the store (not just removes keys), and views hear of it.
    void resetWritesAllFifteenDefaults() {
        P config(UserDefaults::shared());
        for (int i = 0; i < P::parameterCount; ++i)
            config.setValue(P::Parameter(i), 99.0);
        // The spy is created after these writes, so only signals from the reset are counted.
        config.setGrokScoreThreshold(2);
        QSignalSpy changed(&config, &P::changed);
        config.resetToDefaults();
        // Fifteen signals: one for each double parameter plus one for the grok threshold.
        QCOMPARE(changed.count(), 15);
        for (int i = 0; i < P::parameterCount; ++i)
            QCOMPARE(UserDefaults::shared().optionalDouble(P::key(P::Parameter(i))), std::optional(P::defaultValue(P::Parameter(i))));
        QCOMPARE(UserDefaults::shared().optionalInt("tuning_grokScoreThreshold"), std::optional<qint64>(7));
    }

    // A write by anyone to a tuning key is announced; other keys are not.
    void announcesTuningWritesOnly() {
        P config(UserDefaults::shared());
        QSignalSpy changed(&config, &P::changed);
        // A write to a key outside the tuning set must not emit changed.
        UserDefaults::shared().setBool("pollRecsEnabled", false);
        QCOMPARE(changed.count(), 0);
        // This write goes directly to the store, bypassing config.
        UserDefaults::shared().setDouble("tuning_depthCap", 1.5);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(config.value(P::depthCap), 1.5);
    }

    // The shared configuration follows the shared store when tests replace it.
    void sharedFollowsTheStore() {
        P::shared().setValue(P::depthCap, 4.0);
        UserDefaults::useTestStore();
        // 2.0 is the default in the new, empty store, so the 4.0 written to the old store must not
        // carry over.
        QCOMPARE(P::shared().value(P::depthCap), 2.0);
        QSignalSpy changed(&P::shared(), &P::changed);
        UserDefaults::shared().setDouble("tuning_depthCap", 1.0);
        // The shared config is now connected to the new store's writes.
        QCOMPARE(changed.count(), 1);
    }
};

// Runs the slots without creating a GUI application.
QTEST_GUILESS_MAIN(TestNotificationTuningConfig)
#include "tst_notificationtuningconfig.moc"
