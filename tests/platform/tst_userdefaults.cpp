#include "platform/DiskWriter.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sys/stat.h>
#include <thread>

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

    // Writes reach the file in the order made, also while the disk writer is still busy with
    // earlier work: the store answers at once from what was written, and a store opened later on
    // the same file (the next start) reads the last value of each key, removals included.
    void writesReachTheFileInOrder() {
        QTemporaryDir dir;
        const QString path = dir.filePath("d.ini");
        QSemaphore diskBusy;
        {
            UserDefaults a(path);
            DiskWriter::run([&diskBusy] { diskBusy.acquire(); });
            for (int i = 0; i < 20; ++i)
                a.setInt("tuning_count", i);
            a.setString("selectedBrowser", "firefox");
            a.remove("selectedBrowser");
            a.setString("graphLastBuiltDate_chrome", "2026-12-14T10:00:00Z");
            QCOMPARE(a.intValue("tuning_count"), qint64(19));
            QVERIFY(!a.contains("selectedBrowser"));
            diskBusy.release();
        }
        UserDefaults b(path);
        QCOMPARE(b.intValue("tuning_count"), qint64(19));
        QVERIFY(!b.contains("selectedBrowser"));
        QCOMPARE(b.stringValue("graphLastBuiltDate_chrome"), QString("2026-12-14T10:00:00Z"));
    }

    // A setting written just before the application ends is on disk afterwards, even when the
    // disk writer is still busy as the application quits.
    void aWriteJustBeforeQuittingIsKept() {
        QTemporaryDir dir;
        const QString path = dir.filePath("d.ini");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CADRIX_TEST_WRITE_AND_QUIT"), path);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(UserDefaults(path).stringValue("graphLastBuiltDate_chrome"), QString("2026-12-14T10:00:00Z"));
    }

    // A named pipe in the settings file's place is moved aside rather than waited on; the settings
    // start from their defaults in a new file that only the user can read.
    void aNamedPipeInPlaceOfTheSettingsIsMovedAside() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Cadrix/Cadrix.ini");
        QVERIFY(QDir().mkpath(dir.filePath("Cadrix")));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        LogCapture log;
        {
            UserDefaults d(path);
            QCOMPARE(d.boolValue("isDarkMode", false), false);
            d.setBool("isDarkMode", true);
        }
        QCOMPARE(log.lines(), QStringList{"[store] Cadrix.ini is not a regular file; kept it as Cadrix.ini.corrupt and "
                                          "started from the defaults"});
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(UserDefaults(path).boolValue("isDarkMode", false), true);
    }

    void testStoreStartsEmpty() {
        UserDefaults::shared().setBool("x", true);
        UserDefaults::useTestStore();
        QVERIFY(!UserDefaults::shared().contains("x"));
    }
};

// The child of aWriteJustBeforeQuittingIsKept: writes a setting while the disk writer is held
// busy, and quits before it is free again.
int writeAndQuit(int argc, char** argv, const QString& path) {
    QCoreApplication app(argc, argv);
    UserDefaults defaults(path);
    auto diskBusy = std::make_shared<QSemaphore>();
    DiskWriter::run([diskBusy] { diskBusy->acquire(); });
    defaults.setString("graphLastBuiltDate_chrome", "2026-12-14T10:00:00Z");
    std::thread([diskBusy] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        diskBusy->release();
    }).detach();
    return 0;
}

int main(int argc, char** argv) {
    if (const QString path = qEnvironmentVariable("CADRIX_TEST_WRITE_AND_QUIT"); !path.isEmpty())
        return writeAndQuit(argc, argv, path);
    QCoreApplication app(argc, argv);
    TestUserDefaults test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_userdefaults.moc"
