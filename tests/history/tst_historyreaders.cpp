#include "HistoryFixture.h"
#include "history/ChromiumHistoryReader.h"
#include "history/FirefoxHistoryReader.h"
#include "history/HistoryReading.h"
#include "history/SafariHistoryReader.h"
#include "platform/Log.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>
#include <time.h>

using namespace cadrix;
using test::HistoryFixture;
using Layout = HistoryFixture::Layout;

Q_DECLARE_METATYPE(HistoryFixture::Layout)

namespace {
const QDateTime now(QDate(2023, 11, 20), QTime(17, 0), Qt::UTC);
const double day = 86400.0;

double nowSeconds() { return double(now.toMSecsSinceEpoch()) / 1000.0; }

double local(int y, int m, int d, int h, int min = 0, int s = 0) {
    return double(QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime).toMSecsSinceEpoch()) / 1000.0;
}

QDateTime at(double seconds) { return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(seconds * 1000.0)), Qt::UTC); }

std::unique_ptr<BrowserHistoryReader> readerFor(Layout layout) {
    switch (layout) {
    case Layout::chromium: return std::make_unique<ChromiumHistoryReader>(BrowserKind::chrome);
    case Layout::safari: return std::make_unique<SafariHistoryReader>();
    case Layout::firefox: return std::make_unique<FirefoxHistoryReader>();
    }
    return {};
}

QString fileName(Layout layout) {
    return layout == Layout::chromium ? "History" : layout == Layout::safari ? "History.db" : "places.sqlite";
}

HistoryReadResult readDatabase(Layout layout, const QString& path, const QDateTime& when = now) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        qFatal("cannot open %s", qPrintable(path));
    HistoryReadResult result = readerFor(layout)->readEntries(db, when);
    sqlite3_close(db);
    return result;
}

// A fixture in a fresh folder, read once it is complete.
struct Db {
    explicit Db(Layout layout) : layout(layout), fixture(layout, dir.filePath(fileName(layout))) {}
    QList<HistoryEntry> read(const QDateTime& when = now) {
        fixture.close();
        const HistoryReadResult result = readDatabase(layout, fixture.path(), when);
        if (!result.ok())
            qFatal("read failed: %s", qPrintable(result.error->message()));
        return result.entries;
    }
    Layout layout;
    QTemporaryDir dir;
    HistoryFixture fixture;
};

void addLayouts() {
    QTest::addColumn<Layout>("layout");
    QTest::newRow("chromium") << Layout::chromium;
    QTest::newRow("safari") << Layout::safari;
    QTest::newRow("firefox") << Layout::firefox;
}

QStringList urlsOf(const QList<HistoryEntry>& entries) {
    QStringList urls;
    for (const HistoryEntry& e : entries)
        urls << e.url();
    return urls;
}
} // namespace

class TestHistoryReaders : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qputenv("TZ", "America/New_York");
        tzset();
    }

    void keepsOnlyTheLast180Days_data() { addLayouts(); }
    void keepsOnlyTheLast180Days() {
        QFETCH(Layout, layout);
        Db db(layout);
        const double cutoff = nowSeconds() - 180 * day;
        const auto visit = [&](const QString& url, double seconds) { db.fixture.addVisit(db.fixture.addPage(url, "t"), seconds); };
        visit("https://a.com/before", cutoff - 1);
        visit("https://a.com/at", cutoff);
        visit("https://a.com/after", cutoff + 1);
        visit("https://a.com/today", nowSeconds() - 60);
        QCOMPARE(urlsOf(db.read()), QStringList({"https://a.com/today", "https://a.com/after"}));
    }

    void emptyWindowIsNoError_data() { addLayouts(); }
    void emptyWindowIsNoError() {
        QFETCH(Layout, layout);
        Db db(layout);
        db.fixture.addVisit(db.fixture.addPage("https://old.com/", "t"), nowSeconds() - 400 * day);
        QVERIFY(db.read().isEmpty());
    }

    // Each layout's time base comes back as the same instant, to the millisecond.
    void convertsEachTimeBase_data() { addLayouts(); }
    void convertsEachTimeBase() {
        QFETCH(Layout, layout);
        Db db(layout);
        const double visit = 1700000000.25;
        db.fixture.addVisit(db.fixture.addPage("https://a.com/", "A"), visit);
        const QList<HistoryEntry> entries = db.read();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].lastVisit().toMSecsSinceEpoch(), qint64(1700000000250));
        QCOMPARE(entries[0].lastVisit().timeSpec(), Qt::UTC);
    }

    // A time before 1970 reads as 1970-01-01 00:00:00 UTC.
    void clampsTimesBefore1970_data() { addLayouts(); }
    void clampsTimesBefore1970() {
        QFETCH(Layout, layout);
        Db db(layout);
        db.fixture.addVisit(db.fixture.addPage("https://a.com/", "A"), -day);
        const QList<HistoryEntry> entries = db.read(QDateTime::fromSecsSinceEpoch(9 * 86400, Qt::UTC));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].lastVisit().toMSecsSinceEpoch(), qint64(0));
        QCOMPARE(entries[0].id(), QStringLiteral("https://a.com/_-68400.0")); // New York's 1969-12-31
    }

    // A damaged database may hold times that are no dates (infinity, 1e300): those visits are
    // skipped, counted in one line, and the others read as usual.
    void skipsVisitsWhoseTimeIsNoDate_data() {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<QVariant>("raw");
        QTest::addColumn<QString>("line");
        QTest::newRow("safari infinity") << Layout::safari << QVariant(std::numeric_limits<double>::infinity())
                                         << "[history] safari skipped 2 visits whose time is not a date";
        QTest::newRow("safari 1e300") << Layout::safari << QVariant(1e300)
                                      << "[history] safari skipped 2 visits whose time is not a date";
        QTest::newRow("firefox beyond 9999") << Layout::firefox << QVariant(qint64(9e18))
                                             << "[history] firefox skipped 2 visits whose time is not a date";
        QTest::newRow("chromium 1e300") << Layout::chromium << QVariant(1e300)
                                        << "[history] chromium skipped 2 visits whose time is not a date";
    }
    void skipsVisitsWhoseTimeIsNoDate() {
        QFETCH(Layout, layout);
        QFETCH(QVariant, raw);
        QFETCH(QString, line);
        Db db(layout);
        const qint64 good = db.fixture.addPage("https://good.com/", "Good");
        const qint64 bad = db.fixture.addPage("https://bad.com/", "Bad");
        db.fixture.addVisit(good, nowSeconds() - 3600);
        db.fixture.addRawVisit(bad, raw, {});
        db.fixture.addRawVisit(bad, raw, {});
        LogCapture log;
        const QList<HistoryEntry> entries = db.read();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].url(), QStringLiteral("https://good.com/"));
        QCOMPARE(log.lines(), QStringList({line}));
    }

    // Chromium groups by UTC day, the others by local day; ids always carry the local day.
    void groupsByUrlAndDay_data() {
        addLayouts();
    }
    void groupsByUrlAndDay() {
        QFETCH(Layout, layout);
        Db db(layout);
        const QString url = "https://a.com/x_y";
        const qint64 page = db.fixture.addPage(url, "A");
        const double evening = local(2023, 11, 13, 18); // 23:00 UTC
        const double night = local(2023, 11, 13, 20);   // 01:00 UTC the next day
        const double nextDay = local(2023, 11, 14, 21); // 02:00 UTC two days on
        db.fixture.addVisit(page, evening);
        db.fixture.addVisit(page, night);
        db.fixture.addVisit(page, nextDay);
        const QList<HistoryEntry> entries = db.read();

        const QString dayOne = HistoryEntry::makeId(url, at(evening));
        const QString dayTwo = HistoryEntry::makeId(url, at(nextDay));
        for (const HistoryEntry& e : entries)
            QCOMPARE(e.url(), url);
        QCOMPARE(entries.first().id(), dayTwo);
        QCOMPARE(entries.first().visitCount(), 1);
        if (layout == Layout::chromium) {
            QCOMPARE(entries.size(), 3);
            QCOMPARE(entries[1].id(), dayOne);
            QCOMPARE(entries[2].id(), dayOne);
            QCOMPARE(entries[1].lastVisit(), at(night));
            QCOMPARE(entries[2].lastVisit(), at(evening));
        } else {
            QCOMPARE(entries.size(), 2);
            QCOMPARE(entries[1].id(), dayOne);
            QCOMPARE(entries[1].visitCount(), 2);
            QCOMPARE(entries[1].lastVisit(), at(night));
        }
    }

    void ordersLatestFirst_data() { addLayouts(); }
    void ordersLatestFirst() {
        QFETCH(Layout, layout);
        Db db(layout);
        const double base = nowSeconds() - 10 * day;
        db.fixture.addVisit(db.fixture.addPage("https://b.com/", "B"), base + 100);
        db.fixture.addVisit(db.fixture.addPage("https://c.com/", "C"), base + 300);
        db.fixture.addVisit(db.fixture.addPage("https://a.com/", "A"), base + 200);
        QCOMPARE(urlsOf(db.read()), QStringList({"https://c.com/", "https://a.com/", "https://b.com/"}));
    }

    // Safari and Firefox: a visit lasts until the next visit of any page, 0 to 600 seconds; the
    // very last visit counts 0.
    void derivesDwellFromTheNextVisit_data() {
        QTest::addColumn<Layout>("layout");
        QTest::newRow("safari") << Layout::safari;
        QTest::newRow("firefox") << Layout::firefox;
    }
    void derivesDwellFromTheNextVisit() {
        QFETCH(Layout, layout);
        Db db(layout);
        const double t0 = local(2023, 11, 15, 9);
        const qint64 a = db.fixture.addPage("https://a.com/", "A");
        const qint64 b = db.fixture.addPage("https://b.com/", "B");
        const qint64 c = db.fixture.addPage("https://c.com/", "C");
        db.fixture.addVisit(a, t0);              // next: a at t0+30 -> 30
        db.fixture.addVisit(a, t0 + 30);         // next: b at the same time -> 0
        db.fixture.addVisit(b, t0 + 30);         // next: an hour later -> 600
        db.fixture.addVisit(c, t0 + 30 + 3600);  // next: 12.5 s later
        db.fixture.addVisit(c, t0 + 3642.5);     // the last visit -> 0
        QHash<QString, HistoryEntry> byUrl;
        for (const HistoryEntry& e : db.read())
            byUrl.insert(e.url(), e);
        QCOMPARE(byUrl.size(), 3);
        QCOMPARE(byUrl["https://a.com/"].timeOnPage(), 30.0);
        QCOMPARE(byUrl["https://a.com/"].visitCount(), 2);
        QCOMPARE(byUrl["https://b.com/"].timeOnPage(), 600.0);
        QCOMPARE(byUrl["https://c.com/"].timeOnPage(), 12.5);
        QCOMPARE(byUrl["https://c.com/"].lastVisit(), at(t0 + 3642.5));
    }

    // The title of a group follows its latest visit that has one (Safari keeps titles per visit).
    void safariTitleFollowsTheLatestTitledVisit() {
        Db db(Layout::safari);
        const double t0 = local(2023, 11, 15, 9);
        const qint64 page = db.fixture.addPage("https://a.com/", std::nullopt);
        db.fixture.addVisit(page, t0, HistoryFixture::Visit::titled("First"));
        db.fixture.addVisit(page, t0 + 10, HistoryFixture::Visit::titled("Second"));
        db.fixture.addVisit(page, t0 + 20, HistoryFixture::Visit::titled(std::nullopt));
        const QList<HistoryEntry> entries = db.read();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].title(), QStringLiteral("Second"));
        QCOMPARE(entries[0].visitCount(), 3);
    }

    void chromiumSumsDurationsAndCounts() {
        Db db(Layout::chromium);
        const double t0 = local(2023, 11, 15, 9);
        const qint64 page = db.fixture.addPage("https://a.com/", "A");
        db.fixture.addVisit(page, t0, HistoryFixture::Visit::lasting(1.5));
        db.fixture.addVisit(page, t0 + 60, HistoryFixture::Visit::lasting(2.25));
        db.fixture.addVisit(page, t0 + 120, HistoryFixture::Visit::lasting(0));
        const QList<HistoryEntry> entries = db.read();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].visitCount(), 3);
        QCOMPARE(entries[0].timeOnPage(), 3.75);
        QCOMPARE(entries[0].lastVisit(), at(t0 + 120));
        QVERIFY(!entries[0].freebaseMID());
    }

    void chromiumReadsTheFirstTopicId_data() {
        QTest::addColumn<QString>("categories");
        QTest::addColumn<QString>("mid"); // null: none
        QTest::newRow("weighted list") << "/m/0abc:90,/m/0def:10" << "/m/0abc";
        QTest::newRow("spaces and tabs") << " \t/m/0x\t :5,/m/1" << "/m/0x";
        QTest::newRow("no weight") << "/m/0y" << "/m/0y";
        QTest::newRow("empty first id") << ":5,/m/0z:3" << QString();
        QTest::newRow("blank first piece") << "  ,/m/0z" << QString();
        QTest::newRow("empty text") << "" << QString();
    }
    void chromiumReadsTheFirstTopicId() {
        QFETCH(QString, categories);
        QFETCH(QString, mid);
        Db db(Layout::chromium);
        db.fixture.addVisit(db.fixture.addPage("https://a.com/", "A"), nowSeconds() - day, HistoryFixture::Visit::categorised(categories));
        const QList<HistoryEntry> entries = db.read();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].freebaseMID(), mid.isNull() ? std::nullopt : std::optional<QString>(mid));
    }

    // Rows without a URL are skipped; pages without a title show their domain; hidden pages are
    // left out where the layout marks them.
    void handlesMissingUrlsAndTitles_data() {
        QTest::addColumn<Layout>("layout");
        QTest::newRow("chromium") << Layout::chromium;
        QTest::newRow("firefox") << Layout::firefox;
    }
    void handlesMissingUrlsAndTitles() {
        QFETCH(Layout, layout);
        Db db(layout);
        const double t = nowSeconds() - day;
        db.fixture.addVisit(db.fixture.addPage(std::nullopt, "No URL"), t);
        db.fixture.addVisit(db.fixture.addPage("https://www.null-title.com/", std::nullopt), t + 1);
        db.fixture.addVisit(db.fixture.addPage("https://empty-title.com/", ""), t + 2);
        db.fixture.addVisit(db.fixture.addPage("https://hidden.com/", "Hidden", true), t + 3);
        const QList<HistoryEntry> entries = db.read();
        QCOMPARE(urlsOf(entries), QStringList({"https://empty-title.com/", "https://www.null-title.com/"}));
        QCOMPARE(entries[0].title(), QStringLiteral("empty-title.com"));
        QCOMPARE(entries[1].title(), QStringLiteral("null-title.com"));
        QCOMPARE(entries[1].domain(), QStringLiteral("null-title.com"));
    }

    void safariUntitledVisitShowsTheDomain() {
        Db db(Layout::safari);
        db.fixture.addVisit(db.fixture.addPage("https://www.a.com/p", std::nullopt), nowSeconds() - day);
        const QList<HistoryEntry> entries = db.read();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].title(), QStringLiteral("a.com"));
    }

    // An empty URL leaves only the day in the grouping key, and the entry keeps the whole key.
    void emptyUrlKeepsItsKey() {
        Db db(Layout::firefox);
        const double t = local(2023, 11, 15, 9);
        db.fixture.addVisit(db.fixture.addPage("", std::nullopt), t);
        const QList<HistoryEntry> entries = db.read();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].id(), HistoryEntry::makeId("", at(t)));
        QCOMPARE(entries[0].url(), entries[0].id());
        QCOMPARE(entries[0].domain(), entries[0].id());
    }

    void domainRule_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("domain");
        QTest::newRow("leading www") << "https://www.example.com/a?b#c" << "example.com";
        QTest::newRow("inner www") << "https://shop.www.example.com/" << "shop.example.com";
        QTest::newRow("every www") << "https://www.www.a.www.com/" << "a.com";
        QTest::newRow("www without dot") << "http://wwwexample.com/" << "wwwexample.com";
        QTest::newRow("port and user") << "http://user@www.a.com:8080/" << "a.com";
        // Browsers store international hosts in their ASCII form; the domain keeps that form.
        QTest::newRow("punycode host") << "https://www.xn--mnchen-3ya.de/x" << "xn--mnchen-3ya.de";
        QTest::newRow("no host") << "file:///tmp/page.html" << "file:///tmp/page.html";
        QTest::newRow("not a url") << "just some text" << "just some text";
        QTest::newRow("bad port") << "http://a.com:port/" << "http://a.com:port/";
        QTest::newRow("empty") << "" << "";
    }
    void domainRule() {
        QFETCH(QString, url);
        QFETCH(QString, domain);
        QCOMPARE(HistoryReading::domainOf(url), domain);
    }

    // The cached day texts agree with the entry id rule around midnight and clock changes.
    void dayKeysMatchTheIdRule() {
        HistoryReading::LocalDayKeys keys;
        const QList<double> instants = {local(2023, 11, 4, 23, 59, 59), local(2023, 11, 5, 0), local(2023, 11, 5, 1, 30),
                                        local(2023, 11, 5, 23, 59, 59), local(2023, 11, 6, 0), local(2023, 3, 12, 3),
                                        local(2023, 3, 11, 23, 59, 59), 0.0};
        for (double s : instants) {
            const qint64 ms = qint64(s * 1000);
            QCOMPARE(QStringLiteral("u") + keys.idSuffix(ms), HistoryEntry::makeId("u", QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)));
        }
    }

    // Failures of the statement itself: a missing table or column, a file that is no database,
    // a database cut short. Each is queryFailed with one "[history]" line of the reader's family.
    void failsOnBrokenDatabases_data() {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("line");
        QTest::newRow("chromium table missing") << Layout::chromium << "DROP TABLE content_annotations"
                                                << "[history] chromium prepare failed: no such table: content_annotations";
        QTest::newRow("safari column missing") << Layout::safari << "ALTER TABLE history_visits DROP COLUMN title"
                                               << "[history] safari prepare failed: no such column: v.title";
        QTest::newRow("firefox column missing") << Layout::firefox << "ALTER TABLE moz_places DROP COLUMN hidden"
                                                << "[history] firefox prepare failed: no such column: p.hidden";
        QTest::newRow("garbage") << Layout::chromium << "garbage"
                                 << "[history] chromium prepare failed: file is not a database";
        QTest::newRow("truncated chromium") << Layout::chromium << "truncate" << "[history] chromium ";
        QTest::newRow("truncated safari") << Layout::safari << "truncate" << "[history] safari ";
        QTest::newRow("truncated firefox") << Layout::firefox << "truncate" << "[history] firefox ";
        QTest::newRow("scrambled chromium rows") << Layout::chromium << "scramble" << "[history] chromium step failed: ";
        QTest::newRow("scrambled safari rows") << Layout::safari << "scramble" << "[history] safari step failed: ";
        QTest::newRow("scrambled firefox rows") << Layout::firefox << "scramble" << "[history] firefox step failed: ";
    }
    void failsOnBrokenDatabases() {
        QFETCH(Layout, layout);
        QFETCH(QString, damage);
        QFETCH(QString, line);
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName(layout));
        {
            HistoryFixture fixture(layout, path);
            fixture.begin();
            for (int i = 0; i < 3000; ++i)
                fixture.addVisit(fixture.addPage(QStringLiteral("https://site%1.com/%2").arg(i % 97).arg(i), "title"),
                                 nowSeconds() - (i % 170) * day);
            fixture.commit();
            if (damage.startsWith(QLatin1String("DROP")) || damage.startsWith(QLatin1String("ALTER")))
                fixture.exec(damage);
        }
        if (damage == QLatin1String("garbage")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(8192, 'x'));
        } else if (damage == QLatin1String("truncate")) {
            QVERIFY(QFile::resize(path, QFileInfo(path).size() / 2));
        } else if (damage == QLatin1String("scramble")) {
            // The schema stays readable; the row pages written last turn to noise.
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 size = f.size();
            QVERIFY(f.seek(size / 2));
            f.write(QByteArray(size - size / 2, char(0x5a)));
        }
        LogCapture log;
        const HistoryReadResult result = readDatabase(layout, path);
        QVERIFY(!result.ok());
        QVERIFY(*result.error == BrowserHistoryError::queryFailed());
        QCOMPARE(result.error->message(), QStringLiteral("Failed to query browser history."));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines()[0].startsWith(line), qPrintable(log.lines()[0]));
    }
};

QTEST_GUILESS_MAIN(TestHistoryReaders)
#include "tst_historyreaders.moc"
