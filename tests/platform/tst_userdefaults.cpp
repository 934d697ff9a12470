#include "platform/DiskWriter.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "FileSizeLimit.h"

#include <QDir>
#include <QProcess>
#include <QSemaphore>
#include <QSettings>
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
        DiskWriter::waitForAll();
        QCOMPARE(log.lines(), QStringList{"[store] Cadrix.ini is not a regular file; kept it as Cadrix.ini.corrupt and "
                                          "started from the defaults"});
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(UserDefaults(path).boolValue("isDarkMode", false), true);
    }

    // A disk that fills up (here: a file-size limit) fails the write of the settings: the file
    // keeps what it held, one line says why, and no value is lost, since the next write that
    // succeeds carries every value, the one that failed included.
    void aFullDiskKeepsTheSettingsFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Cadrix/Cadrix.ini");
        const auto readRaw = [&path] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
        };
        UserDefaults d(path);
        d.setString("selectedBrowser", "firefox");
        d.setString("username", "Ada");
        d.setBool("hasCompletedOnboarding", true);
        DiskWriter::waitForAll();
        const QByteArray before = readRaw();
        QVERIFY(before.size() > 40 && before.size() < 100);

        LogCapture log;
        {
            test::FileSizeLimit limit(100);
            d.setString("graphLastBuiltDate_chrome", "2026-12-14T10:00:00Z");
            DiskWriter::waitForAll();
        }
        QCOMPARE(readRaw(), before);
        QCOMPARE(log.lines(), QStringList{"[store] Could not write Cadrix.ini: File too large"});
        QCOMPARE(QDir(dir.filePath("Cadrix")).entryList(QDir::Files | QDir::Hidden), QStringList{"Cadrix.ini"});
        QCOMPARE(UserDefaults(path).stringValue("username"), QString("Ada"));

        d.setString("notificationFrequency", "normal");
        DiskWriter::waitForAll();
        UserDefaults next(path);
        QCOMPARE(next.stringValue("selectedBrowser"), QString("firefox"));
        QCOMPARE(next.boolValue("hasCompletedOnboarding"), true);
        QCOMPARE(next.stringValue("graphLastBuiltDate_chrome"), QString("2026-12-14T10:00:00Z"));
        QCOMPARE(next.stringValue("notificationFrequency"), QString("normal"));
    }

    // What the store writes, QSettings reads back the same: texts that the INI form must quote or
    // escape, keys that it must encode, and a list left in the file by hand.
    void writtenValuesReadBackTheSame_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "username" << "Ada";
        QTest::newRow("empty") << "username" << "";
        QTest::newRow("comma, list-like") << "username" << "a, b";
        QTest::newRow("semicolon and equals") << "username" << "x;y=z";
        QTest::newRow("quotes and backslashes") << "username" << R"(say "hi" C:\path\)";
        QTest::newRow("spaces at the ends") << "username" << "  padded  ";
        QTest::newRow("control characters, hex digit after") << "username" << QString("a\nb\tc\x01" "Fd\x7f" "1");
        QTest::newRow("at sign") << "username" << "@Variant(1)";
        QTest::newRow("invalid marker") << "username" << "@Invalid()";
        QTest::newRow("non-Latin and emoji") << "username" << QString::fromUtf8("Zoë 東京 🚀");
        QTest::newRow("lone surrogate") << "username" << QString(QChar(0xD800)) + "A";
        QTest::newRow("key with slash and spaces") << "graphLastBuiltDate_a/b c%" << "v";
        QTest::newRow("key with backslash, non-Latin") << QString::fromUtf8("k\\ë東") << "v";
        QTest::newRow("key named like the section") << "General" << "v";
    }
    void writtenValuesReadBackTheSame() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath("d.ini");
        {
            UserDefaults d(path);
            d.setString(key, value);
            d.setString("selectedBrowser", "chrome");
        }
        DiskWriter::waitForAll();
        UserDefaults back(path);
        QCOMPARE(back.optionalString(key), std::optional<QString>(value));
        QCOMPARE(back.stringValue("selectedBrowser"), QString("chrome"));
        // Read by QSettings alone, as an older build of the application would.
        QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(settings.value("selectedBrowser").toString(), QString("chrome"));
    }

    void aListWrittenByHandStaysAList() {
        QTemporaryDir dir;
        const QString path = dir.filePath("d.ini");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[General]\nfavourites=a, b\nempty=@Invalid()\n[Group]\nnested=x\n");
        }
        {
            UserDefaults d(path);
            d.setBool("isDarkMode", true);
        }
        DiskWriter::waitForAll();
        QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(settings.value("favourites").toStringList(), QStringList({"a", "b"}));
        QCOMPARE(settings.value("Group/nested").toString(), QString("x"));
        QVERIFY(!settings.value("empty").isValid());
        QCOMPARE(settings.value("isDarkMode").toString(), QString("true"));
    }

    // Values of other kinds that QSettings left in the file (by another program, or by hand) are
    // still there, of the same kind, after the store rewrites the file.
    void valuesOfOtherKindsInTheFileAreKept() {
        QTemporaryDir dir;
        const QString path = dir.filePath("d.ini");
        const QByteArray binary("\x00\x01\xff\xfe(a)b\\", 10);
        const QDateTime when(QDate(2026, 12, 14), QTime(10, 0, 1, 5), Qt::UTC);
        const QVariantList mixed{QByteArray("x"), QStringLiteral("y"), 3};
        {
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue("geometry", binary);
            settings.setValue("lastSeen", when);
            settings.setValue("day", QDate(2026, 12, 14));
            settings.setValue("window/rect", QRect(1, 2, 30, 40));
            settings.setValue("window/size", QSize(30, 40));
            settings.setValue("window/point", QPoint(-1, 2));
            settings.setValue("mixed", mixed);
            settings.setValue("one", QVariantList{QStringLiteral("only")});
            settings.setValue("empty", QStringList());
            settings.setValue("text", QStringLiteral("@String(x)"));
        }
        {
            UserDefaults d(path);
            d.setBool("isDarkMode", true);
        }
        DiskWriter::waitForAll();
        QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(settings.value("geometry"), QVariant(binary));
        QCOMPARE(settings.value("lastSeen"), QVariant(when));
        QCOMPARE(settings.value("day"), QVariant(QDate(2026, 12, 14)));
        QCOMPARE(settings.value("window/rect"), QVariant(QRect(1, 2, 30, 40)));
        QCOMPARE(settings.value("window/size"), QVariant(QSize(30, 40)));
        QCOMPARE(settings.value("window/point"), QVariant(QPoint(-1, 2)));
        QCOMPARE(settings.value("mixed"), QVariant(mixed));
        QCOMPARE(settings.value("one"), QVariant(QVariantList{QStringLiteral("only")}));
        QCOMPARE(settings.value("empty").toStringList(), QStringList());
        QCOMPARE(settings.value("text"), QVariant(QStringLiteral("@String(x)")));
        QCOMPARE(settings.value("isDarkMode").toString(), QString("true"));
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
