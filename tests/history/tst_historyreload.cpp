#include "HistoryFixture.h"
#include "TestClock.h"
#include "history/BrowserHistoryService.h"
#include "platform/UserDefaults.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>

using namespace cadrix;
using namespace std::chrono_literals;
using test::HistoryFixture;

namespace {
const QDateTime now(QDate(2023, 11, 20), QTime(17, 0), Qt::UTC);
const double hour = 3600.0;
double ago(double seconds) { return double(now.toSecsSinceEpoch()) - seconds; }

// Gives a file a modification time of its own, long settled, as a browser's file between writes.
void settle(const QString& path, qint64 secondsAgo) {
    const qint64 t = QDateTime::currentSecsSinceEpoch() - secondsAgo;
    const timespec times[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}
} // namespace

// The service skips the read of an unchanged database, and what it publishes is always what a
// full load of the same files gives.
class TestHistoryReload : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> homeDir;
    QTemporaryDir temp;
    test::TestClock clock;
    std::shared_ptr<std::atomic<int>> copies = std::make_shared<std::atomic<int>>(0);

    HistoryLoadEnvironment environment() const {
        HistoryLoadEnvironment e;
        e.homeFolder = homeDir->path();
        e.temporaryFolder = temp.path();
        e.isInstalled = [](BrowserKind) { return false; };
        e.now = now;
        e.copyFile = [copies = copies](const QString& from, const QString& to, BrowserKind browser) {
            ++*copies;
            return BrowserHistoryService::copyHistoryDatabase(from, to, browser);
        };
        return e;
    }
    QList<HistoryEntry> fullLoad() const {
        const HistoryReadResult result =
            BrowserHistoryService::loadHistory(*BrowserHistoryReader::forBrowser(BrowserKind::selectedBrowser()), environment());
        return result.entries;
    }
    QString homeFile(const QString& relative) const {
        QDir().mkpath(QFileInfo(homeDir->filePath(relative)).absolutePath());
        return homeDir->filePath(relative);
    }

private slots:
    void initTestCase() { UserDefaults::useTestStore(); }
    void init() { homeDir = std::make_unique<QTemporaryDir>(); } // each case its own home

    void everyReloadEqualsAFullLoad() {
        UserDefaults::shared().setString("selectedBrowser", "chrome");
        const QString chrome = homeFile(".config/google-chrome/Default/History");
        auto fixture = std::make_unique<HistoryFixture>(HistoryFixture::Layout::chromium, chrome, true);
        const qint64 a = fixture->addPage("https://a.com/1", "First");
        const qint64 b = fixture->addPage("https://b.com/2", "Second");
        fixture->addVisit(a, ago(2 * hour));
        const qint64 old = fixture->addVisit(b, ago(30 * hour));
        settle(chrome, 500);
        settle(chrome + "-wal", 500);

        BrowserHistoryService service(BrowserHistoryService::backgroundLoader(environment()), clock);
        QSignalSpy changes(&service, &BrowserHistoryService::entriesChanged);
        QCoro::waitFor(service.loadOnStart());
        QCOMPARE(service.entries().size(), 2);
        QCOMPARE(service.entries(), fullLoad());

        // Nothing changed: nothing is copied or read, nothing is published.
        int copied = *copies;
        QCoro::waitFor(service.reloadEntries());
        QCOMPARE(*copies, copied);
        QCOMPARE(changes.size(), 1);

        // Each edit reaches the list; each reload after it equals a full load. The fixture writes
        // like a running browser: into the write-ahead log only, the database file stays as it is.
        const std::function<void()> edits[] = {
            [&] { fixture->addVisit(a, ago(hour)); },                                                  // a new visit
            [&] { fixture->exec("UPDATE urls SET title = 'Renamed' WHERE url = 'https://b.com/2'"); }, // a title
            [&] { fixture->exec(QString("DELETE FROM visits WHERE id = %1").arg(old)); },               // a deleted visit
            [&] { fixture->addVisit(fixture->addPage("https://c.com/", "Third"), ago(10)); },          // a new page
        };
        qint64 age = 300;
        for (const auto& edit : edits) {
            edit();
            settle(chrome + "-wal", age--);
            const QList<HistoryEntry> before = service.entries();
            QCoro::waitFor(service.reloadEntries());
            QVERIFY(service.entries() != before);
            QCOMPARE(service.entries(), fullLoad());
            copied = *copies;
            QCoro::waitFor(service.reloadEntries()); // and then rests
            QCOMPARE(*copies, copied);
        }
        QCOMPARE(service.entries().size(), 2); // a.com/1 (two visits, one day) and c.com

        // Another browser: its own history, read in full.
        const QString firefox = homeFile(".mozilla/firefox/abc.default/places.sqlite");
        {
            HistoryFixture places(HistoryFixture::Layout::firefox, firefox);
            places.addVisit(places.addPage("https://mozilla.org/", "Mozilla"), ago(hour));
        }
        settle(firefox, 200);
        service.observeBrowserChanges();
        UserDefaults::shared().setString("selectedBrowser", "firefox");
        QTRY_COMPARE(service.entries().size(), 1);
        QCOMPARE(service.entries(), fullLoad());
        QCOMPARE(service.entries().first().url(), QString("https://mozilla.org/"));
    }

    // After an hour the window's far edge has moved: one full load, even with nothing changed.
    void anHourLaterReadsAgain() {
        UserDefaults::shared().setString("selectedBrowser", "chrome");
        const QString chrome = homeFile(".config/google-chrome/Default/History");
        {
            HistoryFixture fixture(HistoryFixture::Layout::chromium, chrome);
            fixture.addVisit(fixture.addPage("https://a.com/", "A"), ago(hour));
        }
        settle(chrome, 100);
        BrowserHistoryService service(BrowserHistoryService::backgroundLoader(environment()), clock);
        QCoro::waitFor(service.loadOnStart());
        const int copied = *copies;
        clock.advance(59min);
        QCoro::waitFor(service.reloadEntries());
        QCOMPARE(*copies, copied);
        clock.advance(2min);
        QCoro::waitFor(service.reloadEntries());
        QVERIFY(*copies > copied);
    }

    // A file changed in the last moments may change again unseen: its load is not trusted to
    // stand for the file, so the next poll reads again.
    void aFreshlyWrittenFileIsReadAgain() {
        UserDefaults::shared().setString("selectedBrowser", "chrome");
        const QString chrome = homeFile(".config/google-chrome/Default/History");
        {
            HistoryFixture fixture(HistoryFixture::Layout::chromium, chrome);
            fixture.addVisit(fixture.addPage("https://a.com/", "A"), ago(hour));
        }
        settle(chrome, 0);
        BrowserHistoryService service(BrowserHistoryService::backgroundLoader(environment()), clock);
        QCoro::waitFor(service.loadOnStart());
        const int copied = *copies;
        QCoro::waitFor(service.reloadEntries());
        QVERIFY(*copies > copied);
    }

    // A history file that is a link to the browser's file elsewhere: a new visit in that file shows
    // at the next poll (the stamp is the file's, not the link's).
    void aLinkedFileIsStampedByWhatItNames() {
        UserDefaults::shared().setString("selectedBrowser", "chrome");
        const QString target = homeFile("elsewhere/History");
        const QString chrome = homeFile(".config/google-chrome/Default/History");
        QVERIFY(QFile::link(target, chrome));
        const qint64 linked = QDateTime::currentSecsSinceEpoch() - 1000; // the link itself, long settled
        const timespec times[2] = {{linked, 0}, {linked, 0}};
        QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(chrome).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
        HistoryFixture fixture(HistoryFixture::Layout::chromium, target);
        const qint64 a = fixture.addPage("https://a.com/", "A");
        fixture.addVisit(a, ago(2 * hour));
        settle(target, 500);
        BrowserHistoryService service(BrowserHistoryService::backgroundLoader(environment()), clock);
        QCoro::waitFor(service.loadOnStart());
        QCOMPARE(service.entries().size(), 1);

        fixture.addVisit(fixture.addPage("https://b.com/", "B"), ago(hour));
        settle(target, 400);
        QCoro::waitFor(service.reloadEntries());
        QCOMPARE(service.entries().size(), 2);
        QCOMPARE(service.entries(), fullLoad());
    }

    // The browser writes while the load copies: the database, its log and the log's index are
    // copied at different moments and may not fit together. The load copies them again, and reads
    // what a load after the write reads.
    void aCopyTornByAWriteIsMadeAgain() {
        UserDefaults::shared().setString("selectedBrowser", "chrome");
        const QString chrome = homeFile(".config/google-chrome/Default/History");
        HistoryFixture fixture(HistoryFixture::Layout::chromium, chrome, true);
        const qint64 a = fixture.addPage("https://a.com/", "A");
        for (int i = 0; i < 50; ++i)
            fixture.addVisit(a, ago(2 * hour + i));
        HistoryLoadEnvironment e = environment();
        int copiedFiles = 0;
        e.copyFile = [&](const QString& from, const QString& to, BrowserKind browser) {
            // Once, after the log was copied and before its index: the browser writes a visit.
            if (++copiedFiles == 3)
                fixture.addVisit(fixture.addPage("https://b.com/", "B"), ago(hour));
            return BrowserHistoryService::copyHistoryDatabase(from, to, browser);
        };
        const HistoryReadResult result = BrowserHistoryService::loadHistory(*BrowserHistoryReader::forBrowser(BrowserKind::chrome), e);
        QVERIFY(result.ok());
        QCOMPARE(result.entries.size(), 2);
        QCOMPARE(result.entries, fullLoad());
        QCOMPARE(copiedFiles, 6);
    }
};

QTEST_GUILESS_MAIN(TestHistoryReload)
#include "tst_historyreload.moc"
