/*
 * Tests the browser-history loading path from start to end: finding each browser's history file
 * under a fake home folder, copying it with its side files into a private folder, reading it, and
 * removing what was made. Most tests build a Machine of temporary folders, derive a
 * HistoryLoadEnvironment from it, and run BrowserHistoryService::loadHistory through the reader
 * that BrowserHistoryReader::forBrowser picks. Many tests replace environment.copyFile with a
 * wrapper that injects an error, records where copies land, or pauses the copy on purpose. The
 * KeptHistoryCopy tests cover a copy that stays in the cache folder from load to load, its
 * take/giveBack hold, and the sweeps that remove stale and abandoned copies. Log lines are checked
 * through LogCapture, and most tests end by asserting that nothing is left in the temporary
 * folder.
 */
#include "FileSizeLimit.h"
#include "FixedPathReader.h"
#include "HistoryFixture.h"
#include "history/BrowserHistoryService.h"
#include "history/ChromiumHistoryReader.h"
#include "history/FirefoxHistoryReader.h"
#include "history/SafariHistoryReader.h"
#include "platform/Log.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QtConcurrent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace cadrix;
using test::HistoryFixture;
using HostSystem = InstalledApps::HostSystem;

namespace {
// Fixed clock given to every environment: addOneVisit places visits one hour before it, and
// per-load copy folders carry its seconds in their names.
const QDateTime now(QDate(2023, 11, 20), QTime(17, 0), Qt::UTC);

// Creates `path` (and its folders) with the given modification time in seconds since 1970.
void touch(const QString& path, qint64 mtime) {
    // Creates every missing parent folder at once, so deep paths under "Library/Application
    // Support/" need no setup; a file that cannot be created stops the whole run through qFatal.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
    f.close();
    // Sets both the access and the modification time to `mtime`; the history-file search compares
    // modification times, so the "@100" suffix in a data row fixes how new that file ranks. The
    // result of utimensat is not checked.
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// A fake machine: a home folder, a temporary folder and the application's cache folder, all empty.
struct Machine {
    // Each QTemporaryDir deletes its folder when the Machine is destroyed, so a test needs no
    // cleanup of its own beyond asserting what was left.
    QTemporaryDir home;
    QTemporaryDir temp;
    QTemporaryDir cacheHome;
    // One flag for every browser kind: environment() reports all browsers as installed or none.
    bool installed = false;

    // The "Cadrix" folder itself is not created here, which lets a test put a plain file or a link
    // at that path before the first load.
    QString cache() const { return cacheHome.filePath("Cadrix"); }
    HistoryLoadEnvironment environment() const {
        HistoryLoadEnvironment e;
        e.homeFolder = home.path();
        e.temporaryFolder = temp.path();
        e.keptCopyFolder = cache();
        // Captures `installed` by value when environment() runs, so changing the flag later does
        // not affect an environment already made; noHistoryFile sets it first for that reason.
        e.isInstalled = [installed = installed](BrowserKind) { return installed; };
        e.now = now;
        // The real copy function; tests swap it for wrappers that fail, pause or watch, and most
        // wrappers still end by calling it.
        e.copyFile = &BrowserHistoryService::copyHistoryDatabase;
        return e;
    }
    // Hidden entries are included so that a leftover dot-named copy would still fail the checks
    // for an empty folder.
    QStringList leftInTemp() const { return QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }
    QStringList leftInCache() const { return QDir(cache()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }
    // Creates only the parent folders and not the file, so that a HistoryFixture or touch can
    // create the file itself.
    QString homeFile(const QString& relative) const {
        const QString path = home.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        return path;
    }
};

// The layout defaults to xdg, so loads here search the Linux folders unless told otherwise. The
// reader returned by forBrowser is a temporary that lives until the full expression ends, which
// covers the whole loadHistory call.
HistoryReadResult load(BrowserKind browser, const HistoryLoadEnvironment& environment,
                       HostSystem layout = HostSystem::xdg) {
    return BrowserHistoryService::loadHistory(*BrowserHistoryReader::forBrowser(browser, layout), environment);
}

void addOneVisit(HistoryFixture& fixture, const QString& url) {
    // One page with one visit, dated 3600 seconds before `now`.
    fixture.addVisit(fixture.addPage(url, "Title"), double(now.toSecsSinceEpoch()) - 3600);
}
} // namespace

// A Qt Test class: each private slot is one test, and a slot ending in `_data` fills a table whose
// rows each run the slot of the same name once.
class TestHistoryLoad : public QObject {
    Q_OBJECT
private slots:
    // The search for the history file: the newest file wins, ties go to the earlier folder, then
    // the earlier profile; macOS and Linux folder layouts.
    void findsTheHistoryFile_data() {
        QTest::addColumn<QString>("browser");
        QTest::addColumn<HostSystem>("layout");
        QTest::addColumn<QStringList>("files"); // "relative path@mtime"
        QTest::addColumn<QString>("expected");  // empty: none
        const QString mac = "Library/Application Support/";
        // Both files are in numbered or later folders, yet the one with mtime 200 beats the one
        // with 100: age ranks above folder and profile order.
        QTest::newRow("newest wins") << "chrome" << HostSystem::macOS
                                     << QStringList{mac + "Google/Chrome/Default/History@100",
                                                    mac + "Microsoft Edge/Profile 10/History@200"}
                                     << mac + "Microsoft Edge/Profile 10/History";
        // Equal times of 100: the file in the earlier folder wins, even though it is in a numbered
        // profile and the other is in Default.
        QTest::newRow("tie goes to the earlier folder")
            << "chrome" << HostSystem::macOS
            << QStringList{mac + "Google/Chrome Beta/Default/History@100", mac + "Google/Chrome/Profile 3/History@100"}
            << mac + "Google/Chrome/Profile 3/History";
        // Same folder, same time: Default ranks before any numbered profile, whatever order the
        // files were created in.
        QTest::newRow("Default beats numbered profiles")
            << "chrome" << HostSystem::macOS
            << QStringList{mac + "Google/Chrome/Profile 1/History@100", mac + "Google/Chrome/Default/History@100"}
            << mac + "Google/Chrome/Default/History";
        // Profile 11 is the newest at 300 but falls outside the ten numbered profiles searched, so
        // Profile 2 at 100 is the answer.
        QTest::newRow("only ten numbered profiles")
            << "chrome" << HostSystem::macOS
            << QStringList{mac + "Google/Chrome/Profile 11/History@300", mac + "Google/Chrome/Profile 2/History@100"}
            << mac + "Google/Chrome/Profile 2/History";
        // Two folders of the same browser kind; the tie at 100 goes to the second-listed path,
        // which shows the order in which the reader searches these folders.
        QTest::newRow("helium folders in order")
            << "helium" << HostSystem::macOS
            << QStringList{mac + "Helium/User Data/Default/History@100", mac + "net.imput.helium/Profile 4/History@100"}
            << mac + "net.imput.helium/Profile 4/History";
        QTest::newRow("arc") << "arc" << HostSystem::macOS << QStringList{mac + "Arc/User Data/Default/History@1"}
                             << mac + "Arc/User Data/Default/History";
        // A file present only in another browser's folder gives no result for vivaldi; the empty
        // expected value stands for no file found.
        QTest::newRow("another browser's file is not read")
            << "vivaldi" << HostSystem::macOS << QStringList{mac + "Google/Chrome/Default/History@100"} << "";
        // A write-ahead log alone does not count as a history file.
        QTest::newRow("a log without its database") << "chrome" << HostSystem::macOS
                                                    << QStringList{mac + "Google/Chrome/Default/History-wal@100"} << "";
        // The xdg layout follows the same newest-wins rule across its .config folders.
        QTest::newRow("linux newest wins") << "chrome" << HostSystem::xdg
                                           << QStringList{".config/google-chrome/Default/History@100",
                                                          ".config/chromium/Default/History@200"}
                                           << ".config/chromium/Default/History";
        // In the xdg layout the tie goes to the beta folder's Profile 1, so that folder is
        // searched before the other one.
        QTest::newRow("linux tie") << "chrome" << HostSystem::xdg
                                   << QStringList{".config/microsoft-edge/Default/History@100",
                                                  ".config/google-chrome-beta/Profile 1/History@100"}
                                   << ".config/google-chrome-beta/Profile 1/History";
        QTest::newRow("linux brave") << "brave" << HostSystem::xdg
                                     << QStringList{".config/BraveSoftware/Brave-Browser/Profile 1/History@5"}
                                     << ".config/BraveSoftware/Brave-Browser/Profile 1/History";
        // Under the xdg layout a file in the macOS folder layout is not looked at.
        QTest::newRow("linux ignores the macOS folders")
            << "opera" << HostSystem::xdg << QStringList{mac + "com.operasoftware.Opera/Default/History@5"} << "";
        QTest::newRow("linux opera") << "opera" << HostSystem::xdg << QStringList{".config/opera/Default/History@5"}
                                     << ".config/opera/Default/History";

        const QString ff = mac + "Firefox/Profiles/";
        // Profile folders under one root are ranked by time too: b.dev at 200 beats a.default at
        // 100.
        QTest::newRow("firefox newest profile") << "firefox" << HostSystem::macOS
                                                << QStringList{ff + "a.default/places.sqlite@100",
                                                               ff + "b.dev/places.sqlite@200"}
                                                << ff + "b.dev/places.sqlite";
        // z.default is created first, yet m.default wins the tie, so the order of the listing does
        // not follow creation order.
        QTest::newRow("firefox tie goes to the first listed")
            << "firefox" << HostSystem::macOS
            << QStringList{ff + "z.default/places.sqlite@100", ff + "m.default/places.sqlite@100"}
            << ff + "m.default/places.sqlite";
        // The hidden profile has the newest time, 500, but entries starting with a dot are
        // skipped.
        QTest::newRow("firefox skips hidden entries")
            << "firefox" << HostSystem::xdg
            << QStringList{".mozilla/firefox/.hidden/places.sqlite@500", ".mozilla/firefox/x.default/places.sqlite@100"}
            << ".mozilla/firefox/x.default/places.sqlite";
        // Tie at 100 between the snap root and ~/.mozilla: the ~/.mozilla file wins, so that root
        // comes first in the search.
        QTest::newRow("firefox linux roots in order")
            << "firefox" << HostSystem::xdg
            << QStringList{"snap/firefox/common/.mozilla/firefox/a.default/places.sqlite@100",
                           ".mozilla/firefox/z.default/places.sqlite@100"}
            << ".mozilla/firefox/z.default/places.sqlite";
        // A newer file under the snap root still beats the earlier root.
        QTest::newRow("firefox snap newer") << "firefox" << HostSystem::xdg
                                            << QStringList{"snap/firefox/common/.mozilla/firefox/a.default/places.sqlite@200",
                                                           ".mozilla/firefox/z.default/places.sqlite@100"}
                                            << "snap/firefox/common/.mozilla/firefox/a.default/places.sqlite";
        // With no files at all, the search finds nothing.
        QTest::newRow("firefox without profiles") << "firefox" << HostSystem::xdg << QStringList{} << "";
        // A single fixed path in the macOS layout; the row below shows that the xdg layout finds
        // no file.
        QTest::newRow("safari") << "safari" << HostSystem::macOS << QStringList{"Library/Safari/History.db@1"}
                                << "Library/Safari/History.db";
        QTest::newRow("safari absent") << "safari" << HostSystem::xdg << QStringList{} << "";
    }
    void findsTheHistoryFile() {
        QFETCH(QString, browser);
        QFETCH(HostSystem, layout);
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        QTemporaryDir home;
        for (const QString& file : files) {
            // Splits at the last '@', so ".../History@100" becomes the path ".../History" and the
            // time 100.
            const qsizetype at = file.lastIndexOf('@');
            touch(home.filePath(file.left(at)), file.mid(at + 1).toLongLong());
        }
        const auto reader = BrowserHistoryReader::forBrowser(*BrowserKind::fromRawValue(browser), layout);
        const std::optional<QString> found = reader->historyFileURL(home.path());
        // An empty expected value is compared as a null QString, which is also what value_or gives
        // when nothing is found.
        QCOMPARE(found.value_or(QString()), expected.isEmpty() ? QString() : home.filePath(expected));
        // An empty home path must give no result rather than a search relative to the working
        // folder.
        QVERIFY(!reader->historyFileURL(QString())); // no home folder, nothing to find
    }

    // One row for each reader family: a Chromium-style database, the macOS one and the
    // places.sqlite one.
    void loadsEachFamilyFromTheHome_data() {
        QTest::addColumn<QString>("browser");
        QTest::addColumn<QString>("file");
        QTest::addColumn<HistoryFixture::Layout>("layout");
        QTest::newRow("brave") << "brave" << ".config/BraveSoftware/Brave-Browser/Default/History"
                               << HistoryFixture::Layout::chromium;
        QTest::newRow("safari") << "safari" << "Library/Safari/History.db" << HistoryFixture::Layout::safari;
        QTest::newRow("firefox") << "firefox" << ".mozilla/firefox/p.default/places.sqlite"
                                 << HistoryFixture::Layout::firefox;
    }
    void loadsEachFamilyFromTheHome() {
        QFETCH(QString, browser);
        QFETCH(QString, file);
        QFETCH(HistoryFixture::Layout, layout);
        Machine machine;
        {
            // Built in its own block so that the fixture is destroyed before the load reads the
            // file.
            HistoryFixture fixture(layout, machine.homeFile(file));
            addOneVisit(fixture, "https://www.example.com/page");
        }
        // The browser is looked up by name from the row; this only works if the row holds a valid
        // kind.
        const HistoryReadResult result = load(*BrowserKind::fromRawValue(browser), machine.environment());
        QVERIFY(result.ok());
        QCOMPARE(result.entries.size(), 1);
        QCOMPARE(result.entries[0].domain(), QStringLiteral("example.com"));
        // The per-load copy in the temporary folder is removed once it has been read.
        QCOMPARE(machine.leftInTemp(), QStringList());
    }

    // A running browser keeps recent visits in the write-ahead log: the copy takes it along.
    void readsVisitsStillInTheLog() {
        Machine machine;
        const QString path = machine.homeFile(".config/vivaldi/Default/History");
        // With the third argument set, the fixture stays open and keeps the new visit in the -wal
        // file, as the next check confirms.
        HistoryFixture live(HistoryFixture::Layout::chromium, path, true);
        addOneVisit(live, "https://a.com/");
        // Guards the premise: if the log were empty, the test would pass without showing that the
        // log is copied with the database.
        QVERIFY(QFileInfo(path + "-wal").size() > 0);
        const HistoryReadResult result = load(BrowserKind::vivaldi, machine.environment());
        QVERIFY(result.ok());
        QCOMPARE(result.entries.size(), 1);
        // The copied database and log are both removed after the read.
        QCOMPARE(machine.leftInTemp(), QStringList());
    }

    // A browser without its history file: on Linux the file is simply not there; on macOS an
    // installed browser's file is hidden by the privacy protection. One line names where we looked.
    void noHistoryFile_data() {
        QTest::addColumn<QString>("browser");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("macOS");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("searched");
        const QString chromeNotFound = "Chrome history file not found. Make sure Chrome has been opened at least once.";
        const QString fda = "Full Disk Access is required to read browser history.";
        // No file on Linux: the log names the first folder with its profiles folded into braces,
        // and only counts the remaining places.
        QTest::newRow("chrome installed, Linux") << "chrome" << true << false << chromeNotFound
                                                 << ".config/google-chrome/{Default,Profile 1-10}/History";
        // With missingFileMeansNoAccess on and the browser installed, a missing file is reported
        // as a Full Disk Access problem; an empty `searched` leaves the place list unchecked.
        QTest::newRow("chrome installed, macOS") << "chrome" << true << true << fda << "";
        QTest::newRow("safari installed, macOS") << "safari" << true << true << fda << "";
        // A browser that is not installed gets the not-found message.
        QTest::newRow("chrome absent") << "chrome" << false << false << chromeNotFound << "";
        // For places.sqlite the searched place is a pattern with a wildcard for the profile
        // folder.
        QTest::newRow("firefox absent")
            << "firefox" << false << false << "Firefox history file not found. Make sure Firefox has been opened at least once."
            << ".mozilla/firefox/*/places.sqlite";
    }
    void noHistoryFile() {
        QFETCH(QString, browser);
        QFETCH(bool, installed);
        QFETCH(bool, macOS);
        QFETCH(QString, message);
        QFETCH(QString, searched);
        Machine machine;
        machine.installed = installed;
        HistoryLoadEnvironment environment = machine.environment();
        // The row's macOS flag turns on missingFileMeansNoAccess; combined with `installed`, it
        // picks which message is expected.
        environment.missingFileMeansNoAccess = macOS;
        const BrowserKind kind = *BrowserKind::fromRawValue(browser);
        // Captures log output for the rest of the scope, so that the single line about the failed
        // search can be checked.
        LogCapture log;
        const HistoryReadResult result = load(kind, environment);
        QVERIFY(!result.ok());
        QCOMPARE(result.error->message(), message);
        // Exactly one log line for a failed search, whichever message the user is shown.
        QCOMPARE(log.lines().size(), 1);
        const QString line = log.lines().first();
        QVERIFY(line.startsWith("[history] no " + browser + " history file; looked for: "));
        if (!searched.isEmpty()) {
            // The first place, and how many more: one short line.
            QVERIFY2(line.contains(machine.home.filePath(searched)), qPrintable(line));
            // Checked only in the chrome row, whose line must name the first place and end with
            // the count of 8 more.
            if (browser == "chrome")
                QVERIFY2(line.endsWith("/History and 8 more"), qPrintable(line));
            // Apart from the home path it contains, the line stays under 120 characters, however
            // many places were searched.
            QVERIFY2(line.size() < 120 + machine.home.path().size(), qPrintable(line));
        }
        // No file was found, so no copy folder was ever created.
        QCOMPARE(machine.leftInTemp(), QStringList()); // nothing was made
    }

    void temporaryFolderCannotBeMade() {
        Machine machine;
        { HistoryFixture fixture(HistoryFixture::Layout::safari, machine.homeFile("Library/Safari/History.db")); }
        HistoryLoadEnvironment environment = machine.environment();
        // A plain file in the temporary folder, with the copy folder set beneath it, so the folder
        // cannot be created because a path component is not a folder.
        touch(machine.temp.filePath("plain-file"), 1);
        environment.temporaryFolder = machine.temp.filePath("plain-file/below");
        const HistoryReadResult result = load(BrowserKind::safari, environment);
        QVERIFY(!result.ok());
        // Failing to make the folder counts as a failed copy, not as a missing or unreadable file.
        QCOMPARE(result.error->errorCase(), BrowserHistoryError::Case::fileCopyFailed);
        QVERIFY(result.error->message().startsWith("Could not read browser history: "));
    }

    void fileVanishesBeforeTheCopy() {
        Machine machine;
        // The reader returns a fixed path that does not exist, as if the file was deleted between
        // the search and the copy.
        test::FixedPathReader reader(BrowserHistoryReader::forBrowser(BrowserKind::chrome), machine.home.filePath("gone/History"));
        const HistoryReadResult result = BrowserHistoryService::loadHistory(reader, machine.environment());
        QVERIFY(!result.ok());
        // ENOENT on the source is reported as a failed copy that names only the file name, not as
        // a missing history file.
        QCOMPARE(result.error->message(), QStringLiteral("Could not read browser history: The file “History” could not be "
                                                         "copied: No such file or directory"));
        QCOMPARE(machine.leftInTemp(), QStringList());
    }

    // A side file the process may not read stops the load; a missing one does not. On Linux the
    // message says which file cannot be read and why (no privacy protection to grant).
    void permissionFailuresStopTheLoad_data() {
        QTest::addColumn<QString>("denied");
        QTest::newRow("database") << "History";
        QTest::newRow("write-ahead log") << "History-wal";
        QTest::newRow("shared memory") << "History-shm";
    }
    void permissionFailuresStopTheLoad() {
        QFETCH(QString, denied);
        Machine machine;
        const QString path = machine.homeFile(".config/google-chrome/Default/History");
        HistoryFixture live(HistoryFixture::Layout::chromium, path, true);
        addOneVisit(live, "https://a.com/");
        HistoryLoadEnvironment environment = machine.environment();
        // Fails only for the file whose name matches the row and copies the others normally, so a
        // denial on any one of the three files must stop the load.
        environment.copyFile = [denied](const QString& source, const QString& destination, BrowserKind browser) {
            if (QFileInfo(source).fileName() == denied)
                return std::optional(BrowserHistoryService::copyFailure(EACCES, denied, browser));
            // Files not denied go through the real copy, so anything copied before the failure
            // must still be removed afterwards.
            return BrowserHistoryService::copyHistoryDatabase(source, destination, browser);
        };
        // copyFailure was called without the macOS flag, so the message follows the Linux form and
        // names the file and the system's reason.
        const HistoryReadResult result = load(BrowserKind::chrome, environment);
        QVERIFY(!result.ok());
        QCOMPARE(result.error->message(),
                 "Could not read browser history: The file “" + denied + "” cannot be read: Permission denied");
        QCOMPARE(machine.leftInTemp(), QStringList());
    }

    void brokenDatabaseFailsAndCleansUp() {
        Machine machine;
        // Creates the folders and the file; the next lines overwrite it with plain text.
        touch(machine.homeFile(".mozilla/firefox/p.default/places.sqlite"), 1);
        QFile f(machine.home.filePath(".mozilla/firefox/p.default/places.sqlite"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Text that SQLite rejects as a database, so the failure comes at the first statement and
        // not at the copy.
        f.write("this is not a database at all, just some text that is long enough");
        f.close();
        LogCapture log;
        const HistoryReadResult result = load(BrowserKind::firefox, machine.environment());
        QVERIFY(!result.ok());
        // An unreadable database gives queryFailed, and the log line gives SQLite's reason.
        QVERIFY(*result.error == BrowserHistoryError::queryFailed());
        QCOMPARE(log.lines(), QStringList({"[history] firefox prepare failed: file is not a database"}));
        QCOMPARE(machine.leftInTemp(), QStringList());
    }

    // A named pipe in the place of the database or its log would block a read forever: the load
    // fails at once with the query error and one line, and leaves nothing behind.
    void namedPipeFailsAtOnce_data() {
        QTest::addColumn<QString>("pipe");
        // An empty suffix means the database path itself is the pipe.
        QTest::newRow("database") << "";
        QTest::newRow("write-ahead log") << "-wal";
    }
    void namedPipeFailsAtOnce() {
        QFETCH(QString, pipe);
        Machine machine;
        const QString path = machine.homeFile(".config/google-chrome/Default/History");
        if (pipe.isEmpty()) {
            // A FIFO at the database path; an ordinary read from it would wait for a writer that
            // never comes.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            // A real database with a visit, so that only the log is not a regular file.
            HistoryFixture fixture(HistoryFixture::Layout::chromium, path);
            addOneVisit(fixture, "https://a.com/");
            fixture.close();
            // mkfifo fails if the path already exists, so this check also confirms that no -wal
            // file remained after close.
            QCOMPARE(::mkfifo(QFile::encodeName(path + pipe).constData(), 0600), 0);
        }
        LogCapture log;
        const HistoryReadResult result = load(BrowserKind::chrome, machine.environment());
        QVERIFY(!result.ok());
        QVERIFY(*result.error == BrowserHistoryError::queryFailed());
        // The log names the exact path that is not a regular file: the database, or its -wal.
        QCOMPARE(log.lines(), QStringList({"[history] not a regular file, not read: " + path + pipe}));
        QCOMPARE(machine.leftInTemp(), QStringList());
    }

    // Copies left by a process killed mid-load are removed an hour on; nothing else is touched.
    void staleCopiesAreSwept() {
        Machine machine;
        // Uses the real clock, not `now`, because the sweep is called with the current time.
        const qint64 nowSeconds = QDateTime::currentSecsSinceEpoch();
        // Makes a folder holding a History file, and dates both the file and the folder `age`
        // seconds back; it returns the name.
        const auto folder = [&](const QString& name, qint64 age) {
            const QString path = machine.temp.filePath(name);
            QDir().mkpath(path);
            touch(path + "/History", nowSeconds - age);
            const timespec times[2] = {{nowSeconds - age, 0}, {nowSeconds - age, 0}};
            utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
            return name;
        };
        // Name and folder time both two hours old: the only entry the sweep may remove.
        const QString old = QString("cadrix_chrome_%1_a1B2c3").arg(nowSeconds - 7200);
        folder(old, 7200);
        // Only 60 seconds old: too recent to be swept.
        const QString fresh = folder(QString("cadrix_chrome_%1_Zz9yX8").arg(nowSeconds - 60), 60);
        // The name says two hours, but the folder was touched 10 seconds ago, so the folder's
        // time, not only its name, must be old for a sweep.
        const QString recentlyUsed = folder(QString("cadrix_safari_%1_q1w2e3").arg(nowSeconds - 7200), 10);
        // Old, but the prefix is not the application's, so it is left alone.
        const QString foreign = folder(QString("someone_chrome_%1_a1B2c3").arg(nowSeconds - 7200), 7200);
        // The random part has eight characters instead of six; a name of any other shape is not
        // taken for a copy folder.
        const QString oddName = folder(QString("cadrix_chrome_%1_toolong1").arg(nowSeconds - 7200), 7200);
        // A plain file with a matching name and age: only folders are swept.
        touch(machine.temp.filePath(QString("cadrix_firefox_%1_f1l2e3").arg(nowSeconds - 7200)), nowSeconds - 7200);
        // A link with a matching name that points at the fresh folder; it must be neither removed
        // nor followed.
        QVERIFY(QFile::link(machine.temp.filePath(fresh), machine.temp.filePath(QString("cadrix_opera_%1_l1n2k3").arg(nowSeconds - 7200))));

        // Returns how many folders were removed: one out of the seven entries made.
        QCOMPARE(BrowserHistoryService::sweepStaleCopies(machine.temp.path(), QDateTime::currentDateTimeUtc()), 1);
        QStringList left = machine.leftInTemp();
        QVERIFY(!left.contains(old));
        QCOMPARE(left.size(), 6);
        // The fresh folder's file survives, so the sweep did not reach it through the link.
        QVERIFY(QFileInfo::exists(machine.temp.filePath(fresh + "/History")));
    }

    // Each load copies into its own folder that only the user can enter, even within one second.
    void copiesIntoAPrivateFolderPerLoad() {
        Machine machine;
        { HistoryFixture fixture(HistoryFixture::Layout::chromium, machine.homeFile(".config/opera/Default/History")); }
        QStringList folders;
        QList<mode_t> modes;
        HistoryLoadEnvironment environment = machine.environment();
        // Records each new copy folder once, with its permission bits taken before the copy runs.
        environment.copyFile = [&](const QString& source, const QString& destination, BrowserKind browser) {
            const QString folder = QFileInfo(destination).absolutePath();
            if (!folders.contains(QFileInfo(folder).fileName())) {
                folders << QFileInfo(folder).fileName();
                struct stat info {};
                // The result of stat is not checked; a failed call leaves the zeroed mode, which
                // fails the 0700 comparison.
                stat(QFile::encodeName(folder).constData(), &info);
                modes << (info.st_mode & 07777);
            }
            return BrowserHistoryService::copyHistoryDatabase(source, destination, browser);
        };
        // Both loads run with the same fixed `now`, so their folder names share the same seconds.
        QVERIFY(load(BrowserKind::opera, environment).ok());
        QVERIFY(load(BrowserKind::opera, environment).ok());
        // Two distinct folders within one second: the random part of the name keeps loads apart.
        QCOMPARE(folders.size(), 2);
        QCOMPARE(modes, QList<mode_t>({0700, 0700}));
        // Per-load folders are named cadrix_<browser>_<seconds>_<suffix>, the shape the stale-copy
        // sweep looks for.
        const QRegularExpression name(QStringLiteral("^cadrix_opera_%1_.+$").arg(now.toSecsSinceEpoch()));
        for (const QString& folder : folders)
            QVERIFY2(name.match(folder).hasMatch(), qPrintable(folder));
        // Both per-load folders are removed after their reads.
        QCOMPARE(machine.leftInTemp(), QStringList());
    }

    // A kept copy brought up to date holds, byte for byte, what a fresh copy of the file would:
    // after an append, a rewrite in the middle, a cut, the file replaced by another, the copy
    // itself changed behind its back, and an empty file. It stays the same file throughout.
    void aKeptCopyIsUpdatedToTheFilesBytes() {
        QTemporaryDir dir;
        const QString source = dir.filePath("History"), copy = dir.filePath("copy");
        // Sizes below are measured in the copy's block size so that each change lands in a known
        // block.
        constexpr qsizetype block = qsizetype(KeptHistoryCopy::kBlockBytes);
        // A fixed seed gives the same bytes on every run.
        QRandomGenerator random(7);
        const auto bytes = [&](qsizetype size) {
            QByteArray data(size, Qt::Uninitialized);
            for (char& c : data)
                c = char(random.bounded(256));
            return data;
        };
        // Truncates only for a write at offset 0 with `cut` set; any other write overwrites in
        // place or extends the file.
        const auto write = [](const QString& path, const QByteArray& data, qint64 at = 0, bool cut = true) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite | (cut && at == 0 ? QIODevice::Truncate : QIODevice::OpenMode())));
            QVERIFY(f.seek(at));
            QCOMPARE(f.write(data), data.size());
        };
        // A file that cannot be opened reads as a marker text instead of an empty array.
        const auto read = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
        };
        const auto inode = [](const QString& path) {
            struct stat info {};
            ::stat(QFile::encodeName(path).constData(), &info);
            return info.st_ino;
        };
        // One KeptHistoryCopy carries its state across all the steps, as a long-lived loader
        // would.
        KeptHistoryCopy kept;
        ino_t copied = 0;
        // From 2 blocks + 1234 bytes: an append of 300, 10 bytes at block+200 inside the second
        // block, the last byte, a cut to block/2+7, growth to block/2 + 3 blocks, a new file of
        // block+99 by rename, 17 bytes in the copy at block+5, 0 bytes, then exactly one block.
        const QList<std::pair<const char*, std::function<void()>>> steps{
            {"first copy", [&] { write(source, bytes(2 * block + 1234)); }},
            {"append", [&] { write(source, bytes(300), QFileInfo(source).size(), false); }},
            {"rewrite in the middle", [&] { write(source, bytes(10), block + 200, false); }},
            {"rewrite of the last byte", [&] { write(source, bytes(1), QFileInfo(source).size() - 1, false); }},
            {"cut", [&] { QVERIFY(QFile::resize(source, block / 2 + 7)); }},
            {"grown past a block", [&] { write(source, bytes(3 * block), block / 2, false); }},
            {"replaced", [&] {
                 // The replacement is written under another name and renamed over the source, so
                 // the source gets a new inode.
                 write(dir.filePath("other"), bytes(block + 99));
                 QVERIFY(::rename(QFile::encodeName(dir.filePath("other")).constData(), QFile::encodeName(source).constData()) == 0);
             }},
            {"copy changed behind its back", [&] { write(copy, QByteArray(17, 'x'), block + 5, false); }},
            {"emptied", [&] { QVERIFY(QFile::resize(source, 0)); }},
            {"filled again", [&] { write(source, bytes(block)); }},
        };
        // Each step changes the files, then one update must bring the copy to the source's exact
        // bytes.
        for (const auto& [name, change] : steps) {
            change();
            // update returns nothing on success; any returned error fails the step.
            QVERIFY2(!kept.update(source, copy, BrowserKind::chrome), name);
            QVERIFY2(read(copy) == read(source), name);
            // The inode is taken after the first copy; every later step must keep it, so update
            // rewrites the copy in place instead of replacing it.
            if (!copied)
                copied = inode(copy);
            QVERIFY2(inode(copy) == copied, name);
        }
    }

    // A loader's kept copy lives in one private folder of the application's cache folder (never in
    // the shared temporary folder) from load to load, and takes nothing along from the last load: a
    // log that the browser folded into its database since is not read again with it. A load that
    // finds the copy held copies into a folder of its own; the kept folder goes with its owner.
    void aKeptCopyServesLoadAfterLoad() {
        Machine machine;
        // A live database whose first visit stays in the -wal file.
        const QString path = machine.homeFile(".config/google-chrome/Default/History");
        auto live = std::make_unique<HistoryFixture>(HistoryFixture::Layout::chromium, path, true);
        addOneVisit(*live, "https://a.com/");
        HistoryLoadEnvironment environment = machine.environment();
        // Setting keptCopy makes loads keep their copy in the cache folder between loads instead
        // of copying anew each time.
        environment.keptCopy = std::make_shared<KeptHistoryCopy>();
        QCOMPARE(load(BrowserKind::chrome, environment).entries.size(), 1);
        // The kept copy is not in the temporary folder.
        QCOMPARE(machine.leftInTemp(), QStringList());
        const QStringList folder = machine.leftInCache();
        QCOMPARE(folder.size(), 1);
        // The kept folder's name starts with history_ and the browser kind.
        QVERIFY2(folder.first().startsWith("history_chrome_"), qPrintable(folder.first()));
        // Both the cache folder and the kept folder must be enterable by the user only.
        for (const QString& private_ : {machine.cache(), machine.cache() + "/" + folder.first()}) {
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(private_).constData(), &info), 0);
            QCOMPARE(info.st_mode & 07777, mode_t(0700));
        }

        // The log folded into the database and removed; more visits in the database alone.
        live->close();
        {
            // After the fixture closed, which removed its log as a later check confirms, a second
            // page and visit are written straight into the database, copying the first visit's
            // time.
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, "INSERT INTO urls(url, title, hidden, last_visit_time) "
                                      "VALUES ('https://b.com/', 'B', 0, 0); INSERT INTO visits(url, visit_time, visit_duration) "
                                      "SELECT id, (SELECT visit_time FROM visits LIMIT 1), 0 FROM urls WHERE url = 'https://b.com/'",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(db);
        }
        // Guards the premise: the kept folder still has the old log, while the source has none.
        QVERIFY(!QFileInfo::exists(path + "-wal"));
        // An environment without keptCopy gives the reference: what a fresh copy of the file
        // reads.
        HistoryLoadEnvironment fresh = machine.environment();
        const HistoryReadResult expected = load(BrowserKind::chrome, fresh);
        QCOMPARE(expected.entries.size(), 2);
        const HistoryReadResult result = load(BrowserKind::chrome, environment);
        QVERIFY(result.ok());
        // The kept copy reads the same two entries, so the old log kept from the first load was
        // not applied again.
        QCOMPARE(result.entries, expected.entries);
        // The same kept folder is reused; no second folder appears.
        QCOMPARE(machine.leftInCache(), folder);

        // Held by another load: this one copies on its own, and leaves only the kept folder.
        QVERIFY(environment.keptCopy->take());
        // With the copy taken, as if held by another load, this load copies into a folder of its
        // own and still reads both entries.
        QCOMPARE(load(BrowserKind::chrome, environment).entries, expected.entries);
        QCOMPARE(machine.leftInCache(), folder);
        QCOMPARE(machine.leftInTemp(), QStringList());
        // Returns the hold taken above.
        environment.keptCopy->giveBack(true);

        // Dropping the last owner of the KeptHistoryCopy removes its folder from the cache folder.
        environment.keptCopy.reset();
        QCOMPARE(machine.leftInCache(), QStringList());
    }

    // The application's cache folder cannot hold the kept copy: it is another user's folder (left
    // by a run with sudo), a link to one, a plain file, a dangling link, or its disk is full. Each
    // load copies into a private folder of the temporary folder instead, reads the history and
    // leaves nothing behind, in the temporary folder or at the cache folder; the reason is
    // logged once.
    void anUnusableCacheFolderGivesACopyPerLoad_data() {
        QTest::addColumn<QString>("cache");
        QTest::newRow("another user's folder") << "foreign";
        QTest::newRow("link to another user's folder") << "link to foreign";
        QTest::newRow("plain file") << "file";
        QTest::newRow("dangling link") << "dangling link";
        QTest::newRow("full") << "full";
    }
    void anUnusableCacheFolderGivesACopyPerLoad() {
        QFETCH(QString, cache);
        Machine machine;
        const QString path = machine.homeFile(".config/google-chrome/Default/History");
        HistoryFixture live(HistoryFixture::Layout::chromium, path, true);
        addOneVisit(live, "https://a.com/");
        HistoryLoadEnvironment environment = machine.environment();
        // With a keptCopy the loader tries to keep its copy in the cache folder; each row makes
        // that impossible in another way.
        environment.keptCopy = std::make_shared<KeptHistoryCopy>();

        // Another user's folder: one given away where that can be done (as root, who may write in
        // it all the same), else the root folder, which is root's.
        QString foreign = "/";
        // Both "foreign" rows come here; chown to another owner is only tried as root.
        if (cache.contains("foreign") && ::getuid() == 0) {
            foreign = machine.cacheHome.filePath("foreign");
            QVERIFY(QDir().mkpath(foreign));
            // A uid and gid that the test does not create, so the folder belongs to someone else.
            QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 54321, 54321), 0);
        }
        // The cache path, where the link rows put their link.
        const QByteArray at = QFile::encodeName(machine.cache());
        const QString gone = machine.cacheHome.filePath("gone/Cadrix");
        // The row sets the cache folder to the other user's folder, to a link to it, to a plain
        // file, or to a link whose target does not exist.
        if (cache == "foreign")
            environment.keptCopyFolder = foreign;
        else if (cache == "link to foreign")
            QCOMPARE(::symlink(QFile::encodeName(foreign).constData(), at.constData()), 0);
        else if (cache == "file")
            touch(machine.cache(), 1000);
        else if (cache == "dangling link")
            QCOMPARE(::symlink(QFile::encodeName(gone).constData(), at.constData()), 0);
        else if (cache == "full") // no file written outside the temporary folder can grow
            environment.copyFile = [&machine](const QString& source, const QString& destination, BrowserKind browser) {
                // The file-size limit is held only for this call, and only when the destination
                // lies outside the temporary folder.
                std::optional<test::FileSizeLimit> full;
                if (!destination.startsWith(machine.temp.path() + "/"))
                    full.emplace(1);
                return BrowserHistoryService::copyHistoryDatabase(source, destination, browser);
            };
        // Includes system entries too, so that a FIFO or socket left behind would also show.
        const auto entriesOf = [](const QString& folder) {
            return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        };
        // Snapshots taken before any load, so that each later check shows nothing was added there.
        const QStringList inForeign = entriesOf(foreign), inCache = machine.leftInCache();

        LogCapture log;
        // Two loads, the second after another visit, so each load must read the current file
        // rather than an earlier copy.
        for (int visits = 1; visits <= 2; ++visits) {
            if (visits > 1)
                addOneVisit(live, "https://b.com/");
            const HistoryReadResult result = load(BrowserKind::chrome, environment);
            QVERIFY2(result.ok(), qPrintable(result.error ? result.error->message() : QString()));
            QCOMPARE(result.entries.size(), visits);
            // Each fallback copy is removed from the temporary folder after its read.
            QCOMPARE(machine.leftInTemp(), QStringList());
            QCOMPARE(entriesOf(foreign), inForeign);
            QCOMPARE(machine.leftInCache(), inCache);
        }
        // One log line over both loads: the reason is reported once, not on every load.
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith("[history] the history copy cannot be kept in "), qPrintable(log.lines().first()));
        // The plain file at the cache path was neither written to nor replaced.
        if (cache == "file")
            QCOMPARE(QFileInfo(machine.cache()).size(), 0);
        // The loader did not create the missing target of the dangling link.
        QVERIFY(!QFileInfo::exists(gone));
    }

    // The kept folder gone from its place and something else put there: a link to one of the
    // user's folders, a folder open to everyone with a file waiting for the copy, another user's
    // folder; between two loads, or while a load fills the copy. None is written to, read as the
    // copy, emptied or removed, by the load (which copies into a new private folder) or by the
    // loader's end; the folder moved away keeps none of the copy.
    void aKeptFolderReplacedBehindItsBackIsLeftAlone_data() {
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("duringCopy");
        QTest::newRow("link to a folder") << "link" << false;
        QTest::newRow("folder open to everyone") << "open" << false;
        QTest::newRow("another user's folder") << "foreign" << false;
        QTest::newRow("link to a folder, while copying") << "link" << true;
        QTest::newRow("folder open to everyone, while copying") << "open" << true;
    }
    void aKeptFolderReplacedBehindItsBackIsLeftAlone() {
        QFETCH(QString, replacement);
        QFETCH(bool, duringCopy);
        Machine machine;
        const QString path = machine.homeFile(".config/google-chrome/Default/History");
        HistoryFixture live(HistoryFixture::Layout::chromium, path, true);
        addOneVisit(live, "https://a.com/");
        HistoryLoadEnvironment environment = machine.environment();
        environment.keptCopy = std::make_shared<KeptHistoryCopy>();
        // The first load creates the kept folder that the replacements take over.
        QCOMPARE(load(BrowserKind::chrome, environment).entries.size(), 1);

        // Replaces the kept folder, the one folder in the cache folder not in `known`, after moving
        // it to "moved" (or removing it); gives the folder whose files must stay as they are.
        std::vector<std::unique_ptr<QTemporaryDir>> elsewhere;
        // Where a kept folder moved during a copy is put, so it can be checked for leftovers
        // afterwards.
        const QString moved = machine.cache() + "/moved";
        // Returns an empty string if the cache folder does not hold exactly one unknown folder, or
        // if chown fails.
        const auto replace = [&](const QStringList& known, bool move) -> QString {
            QStringList folders = machine.leftInCache();
            for (const QString& name : known)
                folders.removeAll(name);
            if (folders.size() != 1)
                return {};
            const QString kept = machine.cache() + "/" + folders.first();
            // Moved away when swapped during a copy, removed outright otherwise.
            if (move)
                ::rename(QFile::encodeName(kept).constData(), QFile::encodeName(moved).constData());
            else
                QDir(kept).removeRecursively();
            QString target = kept;
            // A link at the kept path to a new folder kept alive in `elsewhere` until the end of
            // the test; other rows create a real folder there.
            if (replacement == "link") {
                elsewhere.push_back(std::make_unique<QTemporaryDir>());
                target = elsewhere.back()->path();
                ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(kept).constData());
            } else {
                ::mkdir(QFile::encodeName(kept).constData(), 0700);
            }
            const QString waiting = QDir(target).filePath("History");
            touch(waiting, 1000);
            touch(QDir(target).filePath("notes.txt"), 1000);
            // Opens the folder and its History file to everyone, the situation where another user
            // could plant a file for the copy.
            if (replacement == "open") {
                ::chmod(QFile::encodeName(kept).constData(), 0777);
                ::chmod(QFile::encodeName(waiting).constData(), 0666);
            } else if (replacement == "foreign" && ::chown(QFile::encodeName(kept).constData(), 54321, 54321) != 0) {
                // chown is refused without root; this gives an empty result, which leads to the
                // skip below.
                return {};
            }
            return target;
        };
        // True only while the planted History is still empty and the folder holds just the two
        // planted files.
        const auto untouched = [](const QString& target) {
            return QFileInfo(QDir(target).filePath("History")).size() == 0 &&
                   QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) ==
                       QStringList({"History", "notes.txt"});
        };
        // Names in the cache folder before any replacement, which include the first kept folder's
        // name.
        const QStringList firstNames = machine.leftInCache();
        QString first;
        // Swaps during the copy instead of before the load, so the load finds its folder gone
        // partway through.
        if (duringCopy) {
            // Swapped as the load copies the side files, after the database was brought up to date.
            environment.copyFile = [&, swapped = false](const QString& source, const QString& destination,
                                                        BrowserKind browser) mutable {
                // std::exchange returns the old value, so only the first copy call does the swap.
                if (!std::exchange(swapped, true))
                    first = replace({}, true);
                return BrowserHistoryService::copyHistoryDatabase(source, destination, browser);
            };
        } else {
            first = replace({}, false);
            // Without root no folder can be given to another user, so this row is skipped.
            if (first.isEmpty() && replacement == "foreign")
                QSKIP("a folder cannot be given to another user here");
            QVERIFY(!first.isEmpty());
        }

        addOneVisit(live, "https://b.com/");
        const HistoryReadResult result = load(BrowserKind::chrome, environment);
        // In the during-copy rows the swap happens inside the load, so it is checked only now.
        QVERIFY(!first.isEmpty());
        QVERIFY(result.ok());
        QCOMPARE(result.entries.size(), 2);
        // The planted folder was not written to, read as the copy, emptied or removed.
        QVERIFY(untouched(first));
        // The folder moved during the copy must keep none of the copy's files.
        if (duringCopy)
            QCOMPARE(QDir(moved).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        // The planted folder and a new kept folder, plus "moved" in the during-copy rows.
        QCOMPARE(machine.leftInCache().size(), duringCopy ? 3 : 2);
        // Restores the real copy function so that later loads are not swapped again.
        environment.copyFile = &BrowserHistoryService::copyHistoryDatabase;

        // The new kept folder replaced as well, then the loader's end.
        const QString second = replace(QStringList(firstNames) << "moved", false);
        // Excluding the first kept name, now held by the planted folder, and "moved" leaves only
        // the new kept folder, which is replaced in turn.
        QVERIFY(!second.isEmpty());
        // Ending the loader must leave both planted folders as they are.
        environment.keptCopy.reset();
        QVERIFY(untouched(first));
        QVERIFY(untouched(second));
    }

    // A kept folder that no running process holds (its process was killed) is removed at the next
    // start; one that a loader of this or another process keeps stays, as does anything else.
    void keptCopiesOfEndedProcessesAreSwept() {
        Machine machine;
        const QString path = machine.homeFile(".config/google-chrome/Default/History");
        HistoryFixture live(HistoryFixture::Layout::chromium, path, true);
        addOneVisit(live, "https://a.com/");
        HistoryLoadEnvironment environment = machine.environment();
        environment.keptCopy = std::make_shared<KeptHistoryCopy>();
        QVERIFY(load(BrowserKind::chrome, environment).ok());
        const QStringList kept = machine.leftInCache();
        QCOMPARE(kept.size(), 1);
        // Shaped like a kept folder but held by no running loader, with a subfolder and a file
        // inside.
        const QString abandoned = machine.cache() + "/history_firefox_a1B2c3";
        QVERIFY(QDir().mkpath(abandoned + "/inner"));
        touch(abandoned + "/places.sqlite", 1000);
        // Not named like a kept folder, so it is left alone.
        QVERIFY(QDir().mkpath(machine.cache() + "/favicons"));
        // A link named like a kept folder pointing at the home folder; it is neither removed nor
        // followed.
        QVERIFY(QFile::link(machine.home.path(), machine.cache() + "/history_opera_l1n2k3"));

        // Returns how many folders were removed: only the abandoned one.
        QCOMPARE(KeptHistoryCopy::sweepAbandoned(machine.cache()), 1);
        QStringList left = machine.leftInCache();
        left.sort();
        QCOMPARE(left, QStringList({"favicons", kept.first(), "history_opera_l1n2k3"}));
        // The folder this test's live loader holds stays, with its copy.
        QVERIFY(QFileInfo::exists(machine.cache() + "/" + kept.first() + "/History"));
        // The history file in the home folder survives, so the sweep did not follow the link.
        QVERIFY(QFileInfo::exists(path));
    }

    // The application ends while a load still fills the kept copy and outlasts the wait for it:
    // the copy goes with its folder at once, so that what the load writes after that finds no
    // folder to land in, and a process that ends before its load leaves no copy behind.
    void aLoadOutlastingTheEndLeavesNoCopy() {
        Machine machine;
        const QString path = machine.homeFile(".config/google-chrome/Default/History");
        HistoryFixture live(HistoryFixture::Layout::chromium, path, true);
        addOneVisit(live, "https://a.com/");
        HistoryLoadEnvironment environment = machine.environment();
        environment.keptCopy = std::make_shared<KeptHistoryCopy>();
        // Lists the whole tree under the cache folder, as paths relative to it.
        const auto leftInCache = [&machine] {
            QStringList left;
            QDirIterator it(machine.cache(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                left << it.next().mid(machine.cache().size() + 1);
            return left;
        };
        // `copying` tells the test that the first copy call has started; `ended` lets that call go
        // on.
        QSemaphore copying, ended;
        QStringList leftAtTheEnd;
        // The first call blocks until the test has run the application's end; every call then
        // records what would remain in the cache folder at that point.
        environment.copyFile = [&, first = true](const QString& source, const QString& destination,
                                                 BrowserKind browser) mutable {
            if (std::exchange(first, false)) {
                copying.release();
                ended.acquire();
            }
            auto error = BrowserHistoryService::copyHistoryDatabase(source, destination, browser);
            // Each record must be empty: after the end, no copy finds a folder to write into.
            leftAtTheEnd << leftInCache(); // what an end of the process here would leave
            return error;
        };
        // Runs the load on a pool thread so the test can act while the load is blocked.
        QFuture<HistoryReadResult> loading = QtConcurrent::run([&environment] { return load(BrowserKind::chrome, environment); });
        // Runs even if an assertion returns early, so the blocked load is released and waited for
        // before the locals it uses go away.
        const auto letGo = qScopeGuard([&] { // however the test ends, the load goes on and is waited for
            ended.release();
            loading.waitForFinished();
        });
        // Waits until the load is inside its first copy.
        copying.acquire();
        // The kept folder exists while the load is filling it.
        QVERIFY(!leftInCache().isEmpty());

        // Removes every kept folder at once, as at the application's end, while the load is still
        // blocked.
        KeptHistoryCopy::removeAll(); // the end of the application: the load holds on
        QCOMPARE(leftInCache(), QStringList());
        ended.release();
        loading.waitForFinished();
        // With its folder gone, the load ends in failure.
        QVERIFY(!loading.result().ok());
        QCOMPARE(leftAtTheEnd, QStringList());
        QCOMPARE(leftInCache(), QStringList());
    }

    // Only on macOS does a file that may not be read ask for Full Disk Access; on Linux the message
    // names the file and the system's reason. A failure to write the copy is never about access to
    // the history.
    void copyFailureMapping_data() {
        QTest::addColumn<int>("errorNumber");
        QTest::addColumn<bool>("macOS");
        QTest::addColumn<bool>("destination");
        QTest::addColumn<QString>("message");
        const QString fda = "Full Disk Access is required to read browser history.";
        // The Linux message names the full source path, while the copy-failure messages name only
        // the file name.
        const QString unreadable = "Could not read browser history: The file “/home/u/.config/arc/History” cannot be read: ";
        const QString copyFailed = "Could not read browser history: The file “History” could not be copied: ";
        // macOS with EACCES or EPERM on the source: the user is asked for Full Disk Access.
        QTest::newRow("EACCES, macOS") << EACCES << true << false << fda;
        QTest::newRow("EPERM, macOS") << EPERM << true << false << fda;
        QTest::newRow("EACCES, Linux") << EACCES << false << false << unreadable + "Permission denied";
        QTest::newRow("EPERM, Linux") << EPERM << false << false << unreadable + "Operation not permitted";
        // A denied destination is a problem with writing the copy, so even on macOS the message is
        // a copy failure.
        QTest::newRow("EACCES on the copy, macOS") << EACCES << true << true << copyFailed + "Permission denied";
        // ENOENT is a copy failure even on macOS: the file is gone, not hidden.
        QTest::newRow("ENOENT") << ENOENT << true << false << copyFailed + "No such file or directory";
        // Errors other than permission errors on the source give the copy-failure message on
        // Linux.
        QTest::newRow("EIO, Linux") << EIO << false << false << copyFailed + "Input/output error";
    }
    void copyFailureMapping() {
        QFETCH(int, errorNumber);
        QFETCH(bool, macOS);
        QFETCH(bool, destination);
        QFETCH(QString, message);
        using End = BrowserHistoryService::CopyEnd;
        // The destination flag picks which end of the copy failed.
        const BrowserHistoryError error = BrowserHistoryService::copyFailure(
            errorNumber, "/home/u/.config/arc/History", BrowserKind::arc, destination ? End::destination : End::source, macOS);
        QCOMPARE(error.message(), message);
    }

    void picksTheReaderOfEachBrowser() {
        // Every browser kind must get a reader that reports that same kind.
        for (BrowserKind browser : BrowserKind::allCases()) {
            const auto reader = BrowserHistoryReader::forBrowser(browser);
            QCOMPARE(reader->browser(), browser);
            // Two kinds have readers of their own; every other kind gets the Chromium reader.
            const bool chromium = dynamic_cast<ChromiumHistoryReader*>(reader.get()) != nullptr;
            QCOMPARE(dynamic_cast<SafariHistoryReader*>(reader.get()) != nullptr, browser == BrowserKind::safari);
            QCOMPARE(dynamic_cast<FirefoxHistoryReader*>(reader.get()) != nullptr, browser == BrowserKind::firefox);
            QCOMPARE(chromium, browser != BrowserKind::safari && browser != BrowserKind::firefox);
        }
    }

    // The home folder is the user database's, whatever $HOME says.
    // On Linux the home is $HOME, as every program there reads it; without it, the user database.
    void homeFolderIsHomeOnLinux() {
        // HOME is restored before any comparison, so a failed check cannot leave it changed for
        // later tests.
        const QByteArray saved = qgetenv("HOME");
        qputenv("HOME", "/nonexistent/elsewhere");
        // With HOME set, the home folder is exactly its value, even one that does not exist.
        const QString set = HistoryLoadEnvironment::current().homeFolder;
        qunsetenv("HOME");
        const QString unset = HistoryLoadEnvironment::current().homeFolder;
        qputenv("HOME", saved);
        QCOMPARE(set, QStringLiteral("/nonexistent/elsewhere"));
        // With HOME unset, the home folder comes from the user database entry of the current uid.
        QCOMPARE(unset, QString::fromLocal8Bit(getpwuid(getuid())->pw_dir));
    }

    void errorEquality() {
        using E = BrowserHistoryError;
        // Errors are equal when both their case and their browser match.
        QVERIFY(E::permissionDenied(BrowserKind::chrome) == E::permissionDenied(BrowserKind::chrome));
        QVERIFY(!(E::permissionDenied(BrowserKind::chrome) == E::permissionDenied(BrowserKind::safari)));
        QVERIFY(!(E::permissionDenied(BrowserKind::chrome) == E::browserNotFound(BrowserKind::chrome)));
        // A different browser or a different case makes two errors unequal.
        QVERIFY(E::browserNotFound(BrowserKind::dia) == E::browserNotFound(BrowserKind::dia));
        QVERIFY(E::cannotOpen() == E::cannotOpen());
        QVERIFY(E::queryFailed() == E::queryFailed());
        QVERIFY(!(E::cannotOpen() == E::queryFailed()));
        const E copy = E::fileCopyFailed("disk full");
        // The test expects a fileCopyFailed error to compare unequal even to itself.
        QVERIFY(!(copy == copy));
        QCOMPARE(copy.message(), QStringLiteral("Could not read browser history: disk full"));
        // Errors without a browser carry fixed messages.
        QCOMPARE(E::cannotOpen().message(), QStringLiteral("Could not open browser history database."));
        QCOMPARE(E::browserNotFound(BrowserKind::helium).message(),
                 QStringLiteral("Helium history file not found. Make sure Helium has been opened at least once."));
    }
};

// Runs the tests with a QCoreApplication and no GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestHistoryLoad)
#include "tst_historyload.moc"
