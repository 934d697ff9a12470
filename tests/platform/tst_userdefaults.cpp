#include "platform/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace cadrix;

class TestUserDefaults : public QObject {
    Q_OBJECT
private slots:
    void init() { UserDefaults::useTestStore(); }

    void absentKeyIsToldFromStoredValue() {
        auto& d = UserDefaults::shared();
        QVERIFY(!d.contains("hasSelectedBrowser"));
        QCOMPARE(d.optionalBool("hasSelectedBrowser"), std::nullopt);
        QCOMPARE(d.boolValue("hasSelectedBrowser", true), true);
        d.setBool("hasSelectedBrowser", false);
        QVERIFY(d.contains("hasSelectedBrowser"));
        QCOMPARE(d.optionalBool("hasSelectedBrowser"), std::optional<bool>(false));
        QCOMPARE(d.boolValue("hasSelectedBrowser", true), false);
    }

    void typedValuesRoundTrip() {
        auto& d = UserDefaults::shared();
        d.setInt("tuning_count", -42);
        d.setDouble("tuning_weight", 0.1);
        d.setString("selectedBrowser", "firefox");
        d.setString("graphLastBuiltDate_chrome/x", "slash key");
        QCOMPARE(d.optionalInt("tuning_count"), std::optional<qint64>(-42));
        QCOMPARE(d.optionalDouble("tuning_weight"), std::optional<double>(0.1));
        QCOMPARE(d.optionalString("selectedBrowser"), std::optional<QString>("firefox"));
        QCOMPARE(d.stringValue("graphLastBuiltDate_chrome/x"), QString("slash key"));
        // A value that is not of the asked type reads as absent, so callers fall back.
        QCOMPARE(d.optionalInt("selectedBrowser"), std::nullopt);
        QCOMPARE(d.optionalBool("tuning_weight"), std::nullopt);
        QCOMPARE(d.intValue("tuning_weight", 7), qint64(7));
    }

    void everyWriteEmitsChanged() {
        auto& d = UserDefaults::shared();
        QSignalSpy spy(&d, &UserDefaults::changed);
        d.setBool("isDarkMode", true);
        d.setBool("isDarkMode", true);
        d.remove("isDarkMode");
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(0).at(0).toString(), QString("isDarkMode"));
        QVERIFY(!d.contains("isDarkMode"));
    }

    void valuesPersistAcrossInstances() {
        QTemporaryDir dir;
        const QString path = dir.filePath("d.ini");
        {
            UserDefaults a(path);
            a.setDouble("tuning_threshold", 0.55);
        }
        UserDefaults b(path);
        QCOMPARE(b.doubleValue("tuning_threshold"), 0.55);
    }

    void testStoreStartsEmpty() {
        UserDefaults::shared().setBool("x", true);
        UserDefaults::useTestStore();
        QVERIFY(!UserDefaults::shared().contains("x"));
    }
};

QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_userdefaults.moc"
