#include "HistoryFixture.h"
#include "history/BrowserHistoryService.h"

#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <functional>
#include <random>
#include <ctime>
#include <memory>

using namespace cadrix;
using test::HistoryFixture;
using Layout = HistoryFixture::Layout;

Q_DECLARE_METATYPE(HistoryFixture::Layout)

namespace {
// 23:50 in Berlin, where the local day (of Safari's and Firefox's entries) and the UTC day (of
// Chromium's) begin an hour apart.
const QDateTime start(QDate(2023, 11, 20), QTime(22, 50), Qt::UTC);
const double hour = 3600.0;
const double day = 86400.0;
double at(const QDateTime& now, double secondsAgo) { return double(now.toSecsSinceEpoch()) - secondsAgo; }

QString relativePath(Layout layout) {
    switch (layout) {
    case Layout::chromium: return QStringLiteral(".config/google-chrome/Default/History");
    case Layout::safari: return QStringLiteral("Library/Safari/History.db");
    case Layout::firefox: return QStringLiteral(".mozilla/firefox/p.default/places.sqlite");
    }
    return {};
}

BrowserKind browserOf(Layout layout) {
    return layout == Layout::safari ? BrowserKind::safari : layout == Layout::firefox ? BrowserKind::firefox : BrowserKind::chrome;
}

const char* layoutName(Layout layout) {
    return layout == Layout::safari ? "safari" : layout == Layout::firefox ? "firefox" : "chromium";
}
} // namespace

// A reload after a change reads only the days that changed, and its list is the list a full read
// of the same file gives, entry for entry and in the same order. Where it cannot be sure (visits
// deleted, another file, the window moving past a visit, a page hidden) it reads in full.
class TestHistoryIncremental : public QObject {
    Q_OBJECT

    QTemporaryDir temp;

    HistoryReadResult load(Layout layout, const QString& home, const QDateTime& now,
                           const BrowserHistoryService::Previous& previous = {},
                           std::shared_ptr<KeptHistoryCopy> kept = nullptr, std::function<void()> duringCopy = {}) {
        HistoryLoadEnvironment environment;
        environment.keptCopy = std::move(kept);
        // `duringCopy` runs once, as the side files are copied: a write of the browser meanwhile.
        if (duringCopy)
            environment.copyFile = [duringCopy = std::make_shared<std::function<void()>>(std::move(duringCopy))](
                                       const QString& source, const QString& destination, BrowserKind browser) {
                if (*duringCopy)
                    std::exchange(*duringCopy, {})();
                return BrowserHistoryService::copyHistoryDatabase(source, destination, browser);
            };
        environment.homeFolder = home;
        environment.temporaryFolder = temp.path();
        environment.isInstalled = [](BrowserKind) { return false; };
        environment.now = now;
        const auto reader = BrowserHistoryReader::forBrowser(browserOf(layout), InstalledApps::HostSystem::xdg);
        return BrowserHistoryService::loadHistory(*reader, environment, previous);
    }

    // Reads the kept copy of the Chromium history under `home` again, building on `last`, and
    // checks it against a full read of the same file: the entries, and where the read stands (the
    // page rows' digests, the day tallies). `last` becomes the new read.
    void readKeptCopyAgain(const QString& home, const QDateTime& now, const std::shared_ptr<KeptHistoryCopy>& kept,
                           HistoryReadResult& last, bool partial, bool pageRowsByPages, std::function<void()> duringCopy = {}) {
        BrowserHistoryService::Previous previous;
        previous.point = last.point;
        previous.entries = last.entries;
        HistoryReadResult reload = load(Layout::chromium, home, now, previous, kept, std::move(duringCopy));
        const HistoryReadResult full = load(Layout::chromium, home, now);
        QVERIFY(reload.point && full.point && reload.point->pages);
        QCOMPARE(reload.change.has_value() || reload.unchanged, partial);
        QCOMPARE(reload.point->pages->changedRows(*last.point->pages, "urls").has_value(), pageRowsByPages);
        QCOMPARE(reload.unchanged ? last.entries : reload.entries, full.entries);
        QCOMPARE(*reload.point->pageDigests, *full.point->pageDigests);
        QCOMPARE(reload.point->visitRows, full.point->visitRows);
        QCOMPARE(reload.point->days->size(), full.point->days->size());
        for (size_t i = 0; i < full.point->days->size(); ++i) {
            const DayTally &a = (*reload.point->days)[i], &b = (*full.point->days)[i];
            QCOMPARE(a.dayStartMSecs, b.dayStartMSecs);
            QVERIFY(a.visits == b.visits && a.annotations == b.annotations);
        }
        if (reload.unchanged)
            reload.entries = last.entries;
        last = std::move(reload);
    }

private slots:
    void initTestCase() {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void aReloadReadsOnlyTheChangedDays_data() {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("partial"); // read only the changed days
        const struct {
            const char* edit;
            bool partial;
            std::optional<Layout> only = std::nullopt; // the one layout where the browser does this
        } edits[] = {
            {"visit today", true},        // one new visit
            {"visits on two days", true}, // yesterday's and today's
            {"title", true},              // a page visited again under another title
            // A long title whose last letter alone is rewritten.
            {"long title, its last letter", true, Layout::chromium},
            {"duration", true},           // the browser writes on to the latest visit
            {"past midnight", true},      // now 00:10: a visit at 00:05 follows yesterday's last one
            {"visit deleted", false},
            {"file replaced", false},
            {"window slides", true},      // an hour on: the oldest day's visits leave the 180 days
            {"window slides past one visit", true}, // one of the oldest entry's two visits leaves
            {"window slides a day on", true},       // past midnight: a day's entries go, the next day's first visit
            {"clock set back", false},              // an hour back: the window takes in a visit not read
            {"page hidden", false},
            // Rewrites of rows read before, which neither the greatest id nor the count shows.
            // Firefox reuses the ids of deleted visits: the user clears the last hour past midnight
            // and new visits take the freed ids.
            {"newest visits deleted, their ids taken again", false, Layout::firefox},
            // Chromium writes a visit's duration when its tab closes, here a visit of yesterday.
            {"duration of an earlier day", true, Layout::chromium},
            // A visit dated days ahead (a synced device's clock) must not move the day read again
            // past today, where the duration of today's visit is written.
            {"duration beside a visit dated ahead", true, Layout::chromium},
            // Safari writes a title into a visit row of yesterday ("(3) Inbox").
            {"title of an earlier day's visit", true, Layout::safari},
            // Chromium annotates a visit of yesterday.
            {"annotation of an earlier day's visit", true, Layout::chromium},
            // The window moves on; the first visit of the next day is a hidden redirect source,
            // which the statement does not read: the oldest day's last visit ends at the next one
            // it reads.
            {"window slides, the next day opens hidden", true, Layout::firefox},
            // A place without an address (its entries carry their whole id as address) is hidden.
            {"page without address hidden", false, Layout::firefox},
            // A new page visited today beside a change to today's other entries, which the read of
            // the new visits' pages alone would miss: an earlier visit of today gets its duration
            // or an annotation, a new visit comes at the time of another page's, a page visited
            // today gets another address and a visit under it, a page row visited today is removed.
            {"new page, and a duration of today", true, Layout::chromium},
            {"new page, and an annotation of today", true, Layout::chromium},
            {"new page at the time of another", true, Layout::chromium},
            {"new page, and an address rewritten and visited", true, Layout::chromium},
            {"new page, and a page row of today removed", true, Layout::chromium},
            // Places X, P, Y visited at 23:55, 00:03 and 00:30 and read at 01:00; then P is shown
            // again (or hidden) and visited at 01:05: X's time on page ends at P's visit (480 s), or
            // no longer does (600 s), though the new visit lies past the first ten minutes of today.
            {"page shown again, its visit early in the day", false, Layout::firefox},
            {"page hidden, its visit early in the day", false, Layout::firefox},
            // X at 23:55, P at 00:03 the next day and at 00:05 the day after, read at 01:00 that
            // day; then P is hidden: X, two days back, no longer ends at P's visit (600 s, not 480).
            {"page hidden, its visits early on two days", false, Layout::firefox},
            // The newest visit's place hidden: the visit before it becomes the last one (0 s).
            {"page of the newest visit hidden", false, Layout::firefox},
            // The clock set back a day: the day before the week's old first day comes back into the
            // week, and a visit there is rewritten (a duration, a title, its page).
            {"clock set back a day, a visit rewritten on the day back in the week", false},
            // A visit of yesterday given to another page row, its id, time and duration as they were.
            {"visit given to another page", true},
        };
        for (const Layout layout : {Layout::chromium, Layout::firefox, Layout::safari})
            for (const auto& e : edits) {
                if (layout == Layout::safari && QByteArray(e.edit) == "page hidden")
                    continue; // Safari has no hidden pages
                if (e.only && *e.only != layout)
                    continue;
                QTest::addRow("%s: %s", layoutName(layout), e.edit) << layout << QString(e.edit) << e.partial;
            }
    }

    void aReloadReadsOnlyTheChangedDays() {
        QFETCH(Layout, layout);
        QFETCH(QString, edit);
        QFETCH(bool, partial);
        QTemporaryDir home;
        const QString path = home.filePath(relativePath(layout));
        QDir().mkpath(QFileInfo(path).absolutePath());

        auto fixture = std::make_unique<HistoryFixture>(layout, path);
        const qint64 news = fixture->addPage("https://news.example.com/today", "News");
        const qint64 docs = fixture->addPage("https://www.docs.example.org/guide", "Guide");
        const qint64 shop = fixture->addPage("https://shop.example.net/cart", std::nullopt);
        const qint64 oldest = fixture->addPage("https://old.example.com/", "Old");
        fixture->addVisit(news, at(start, 0.5 * hour), HistoryFixture::Visit::lasting(40));
        fixture->addVisit(news, at(start, 0.4 * hour), HistoryFixture::Visit::lasting(20));
        fixture->addVisit(docs, at(start, 3 * hour), HistoryFixture::Visit::categorised("/m/07c1v:0.9"));
        fixture->addVisit(docs, at(start, day + 2 * hour));
        fixture->addVisit(shop, at(start, day + 5 * hour));
        const qint64 deletable = fixture->addVisit(shop, at(start, 3 * day));
        fixture->addVisit(docs, at(start, 40 * day));
        fixture->addVisit(oldest, at(start, 180 * day - 0.5 * hour));
        fixture->addVisit(oldest, at(start, 180 * day - 0.75 * hour));
        fixture->addVisit(shop, at(start, 179 * day - 0.5 * hour));
        fixture->addVisit(docs, at(start, 179 * day - 0.2 * hour));
        const qint64 beforeWindow = fixture->addVisit(oldest, at(start, 180 * day + 0.25 * hour)); // just before the window
        const qint64 latest = fixture->addVisit(shop, at(start, 0.1 * hour), HistoryFixture::Visit::lasting(5));
        const qint64 yesterdays = 4; // docs, 22:50 yesterday in Berlin, 20:50 UTC
        const QString visitsTable = layout == Layout::chromium ? "visits" : layout == Layout::safari ? "history_visits" : "moz_historyvisits";
        const QString pageColumn = layout == Layout::chromium ? "url" : layout == Layout::safari ? "history_item" : "place_id";
        qint64 placeP = 0, weekAgo = 0;

        // What the browser wrote before the first read.
        QDateTime firstAt = start;
        const bool wroteFirst = edit == "newest visits deleted, their ids taken again" || edit.contains("dated ahead") ||
                                edit.contains("opens hidden") || edit.contains("without address") ||
                                edit.contains("early in the day") || edit.startsWith("clock set back a day") ||
                                edit == "page hidden, its visits early on two days" || edit == "page of the newest visit hidden";
        if (edit == "newest visits deleted, their ids taken again") {
            fixture->addVisit(news, at(start, -15 * 60)); // 00:05, read first: the next read begins today
            firstAt = start.addSecs(20 * 60);
        } else if (edit == "duration beside a visit dated ahead") {
            fixture->addVisit(docs, at(start, -3 * day));
        } else if (edit == "window slides, the next day opens hidden") {
            // 23:58 on the window's oldest day (local), then a hidden redirect at 00:00:30 and the
            // guide at 00:02 the next day: the 23:58 visit lasts until 00:02.
            const QDateTime windowStart = start.addSecs(40 * 60 - qint64(180 * day)).toLocalTime();
            const double nextDay = double(windowStart.date().addDays(1).startOfDay().toSecsSinceEpoch());
            fixture->addVisit(oldest, nextDay - 120);
            fixture->addVisit(fixture->addPage("https://redirect.example.net/r", "Redirect", true), nextDay + 30);
            fixture->addVisit(docs, nextDay + 120);
        } else if (edit == "page without address hidden") {
            fixture->addVisit(fixture->addPage(QStringLiteral(""), "Blank"), at(start, day + 3 * hour));
        } else if (edit == "long title, its last letter") {
            fixture->exec("UPDATE urls SET title = 'The guide to the example documentation, part A' WHERE id = 2");
        } else if (edit.contains("early in the day")) {
            const qint64 x = fixture->addPage("https://x.example.com/", "X");
            placeP = fixture->addPage("https://p.example.com/", "P", edit.startsWith("page shown again"));
            const qint64 y = fixture->addPage("https://y.example.com/", "Y");
            fixture->addVisit(x, at(start, -5 * 60));
            fixture->addVisit(placeP, at(start, -13 * 60));
            fixture->addVisit(y, at(start, -40 * 60));
            firstAt = start.addSecs(70 * 60);
        } else if (edit == "page hidden, its visits early on two days") {
            const qint64 x = fixture->addPage("https://x.example.com/", "X");
            placeP = fixture->addPage("https://p.example.com/", "P");
            const qint64 y = fixture->addPage("https://y.example.com/", "Y");
            fixture->addVisit(x, at(start, -5 * 60));
            fixture->addVisit(placeP, at(start, -13 * 60));
            fixture->addVisit(placeP, at(start, -day - 15 * 60));
            fixture->addVisit(y, at(start, -day - 40 * 60));
            firstAt = start.addSecs(qint64(day) + 70 * 60);
        } else if (edit == "page of the newest visit hidden") {
            // After the latest visit (23:44), P's at 00:50: 600 s on the latest, then 0 once P is hidden.
            placeP = fixture->addPage("https://p.example.com/", "P");
            fixture->addVisit(placeP, at(start, -hour));
            firstAt = start.addSecs(70 * 60);
        } else if (edit.startsWith("clock set back a day")) {
            // No visit lies in the day before the window, which the window takes in when it moves
            // back; a visit a week ago lies on the day that comes back into the week.
            fixture->exec(QStringLiteral("DELETE FROM %1 WHERE id = %2").arg(visitsTable).arg(beforeWindow));
            weekAgo = fixture->addVisit(docs, at(start, 7 * day - 60));
            fixture->addVisit(docs, at(start, 2 * hour)); // the visit of the greatest id, as it stays
        }

        const HistoryReadResult first = load(layout, home.path(), firstAt);
        QVERIFY(first.ok());
        QVERIFY(first.point);
        if (!wroteFirst)
            QCOMPARE(first.entries.size(), 10);

        QDateTime now = firstAt.addSecs(60);
        if (edit == "visit today") {
            fixture->addVisit(fixture->addPage("https://new.example.com/", "New"), at(now, 30));
        } else if (edit == "visits on two days") {
            fixture->addVisit(docs, at(now, day + 0.5 * hour));
            fixture->addVisit(news, at(now, 10));
        } else if (edit == "title") {
            if (layout == Layout::safari)
                fixture->addVisit(docs, at(now, 20), HistoryFixture::Visit::titled(QStringLiteral("Guide, second edition")));
            else {
                fixture->exec(layout == Layout::chromium ? "UPDATE urls SET title = 'Guide, second edition' WHERE id = 2"
                                                         : "UPDATE moz_places SET title = 'Guide, second edition' WHERE id = 2");
                fixture->addVisit(docs, at(now, 20));
            }
        } else if (edit == "long title, its last letter") {
            fixture->exec("UPDATE urls SET title = 'The guide to the example documentation, part B' WHERE id = 2");
            fixture->addVisit(docs, at(now, 20));
        } else if (edit == "duration") {
            if (layout == Layout::chromium)
                fixture->exec(QStringLiteral("UPDATE visits SET visit_duration = 95000000 WHERE id = %1").arg(latest));
            else
                fixture->addVisit(shop, at(now, 5));
        } else if (edit == "past midnight") {
            now = start.addSecs(20 * 60); // 00:10 in Berlin
            fixture->addVisit(news, at(now, 5 * 60));
        } else if (edit == "visit deleted") {
            fixture->exec(QStringLiteral("DELETE FROM %1 WHERE id = %2").arg(visitsTable).arg(deletable));
            fixture->addVisit(news, at(now, 10));
        } else if (edit == "file replaced") {
            fixture.reset();
            QFile::remove(path);
            fixture = std::make_unique<HistoryFixture>(layout, path);
            fixture->addVisit(fixture->addPage("https://other.example.com/", "Other"), at(now, hour));
            fixture->addVisit(fixture->addPage("https://news.example.com/today", "News"), at(now, 0.5 * hour));
        } else if (edit == "window slides, the next day opens hidden") {
            now = start.addSecs(40 * 60);
            fixture->addVisit(news, at(now, 10));
        } else if (edit.startsWith("window slides")) {
            now = edit == "window slides" ? start.addSecs(3600)
                  : edit == "window slides past one visit" ? start.addSecs(40 * 60)
                                                           : start.addSecs(qint64(day + 0.6 * hour));
            fixture->addVisit(news, at(now, 10));
        } else if (edit.contains("early in the day")) {
            now = start.addSecs(76 * 60);
            fixture->exec(QStringLiteral("UPDATE moz_places SET hidden = %1 WHERE id = %2")
                              .arg(edit.startsWith("page hidden") ? 1 : 0)
                              .arg(placeP));
            fixture->addVisit(placeP, at(now, 60));
        } else if (edit == "page hidden, its visits early on two days" || edit == "page of the newest visit hidden") {
            fixture->exec(QStringLiteral("UPDATE moz_places SET hidden = 1 WHERE id = %1").arg(placeP));
        } else if (edit.startsWith("clock set back a day")) {
            now = start.addSecs(qint64(-day));
            fixture->addVisit(news, at(now, 10));
            if (layout == Layout::chromium)
                fixture->exec(QStringLiteral("UPDATE visits SET visit_duration = 2400000000 WHERE id = %1").arg(weekAgo));
            else if (layout == Layout::safari)
                fixture->exec(QStringLiteral("UPDATE history_visits SET title = '(3) Inbox' WHERE id = %1").arg(weekAgo));
            else
                fixture->exec(QStringLiteral("UPDATE moz_historyvisits SET place_id = %1 WHERE id = %2").arg(shop).arg(weekAgo));
        } else if (edit == "visit given to another page") {
            fixture->exec(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE id = %4").arg(visitsTable, pageColumn).arg(shop).arg(yesterdays));
        } else if (edit == "clock set back") {
            now = start.addSecs(-3600);
            fixture->addVisit(news, at(now, 10));
        } else if (edit == "newest visits deleted, their ids taken again") {
            // The last hour cleared at 00:30: the visits of 23:44 and 00:05; two new ones take their ids.
            fixture->exec(QStringLiteral("DELETE FROM moz_historyvisits WHERE id IN (%1, %2)").arg(latest).arg(latest + 1));
            QCOMPARE(fixture->addVisit(docs, at(now, 5)), latest);
            QCOMPARE(fixture->addVisit(docs, at(now, 3)), latest + 1);
        } else if (edit == "duration of an earlier day") {
            fixture->exec(QStringLiteral("UPDATE visits SET visit_duration = 2400000000 WHERE id = %1").arg(yesterdays));
        } else if (edit == "duration beside a visit dated ahead") {
            fixture->exec(QStringLiteral("UPDATE visits SET visit_duration = 2400000000 WHERE id = %1").arg(latest));
        } else if (edit == "title of an earlier day's visit") {
            fixture->exec(QStringLiteral("UPDATE history_visits SET title = '(3) Inbox' WHERE id = %1").arg(yesterdays));
        } else if (edit == "annotation of an earlier day's visit") {
            fixture->exec(QStringLiteral("INSERT INTO content_annotations(visit_id, categories, annotation_flags, has_url_keyed_image)"
                                         " VALUES (%1, '/m/0k8z:0.7', 0, 0)").arg(yesterdays));
        } else if (edit == "page without address hidden") {
            fixture->exec("UPDATE moz_places SET hidden = 1 WHERE url = ''");
            fixture->addVisit(news, at(now, 10));
        } else if (edit.startsWith("new page")) {
            const double time = edit.contains("the time of another") ? at(start, 0.4 * hour) : at(now, 30);
            fixture->addVisit(fixture->addPage("https://zz.example.com/", "Z"), time);
            if (edit.contains("duration"))
                fixture->exec("UPDATE visits SET visit_duration = 2400000000 WHERE id = 1");
            else if (edit.contains("annotation"))
                fixture->exec("INSERT INTO content_annotations(visit_id, categories, annotation_flags, has_url_keyed_image)"
                              " VALUES (1, '/m/0k8z:0.7', 0, 0)");
            else if (edit.contains("removed"))
                fixture->exec("DELETE FROM urls WHERE id = 1");
            else if (edit.contains("address")) {
                fixture->exec("UPDATE urls SET url = 'https://news.example.com/moved' WHERE id = 1");
                fixture->addVisit(news, at(now, 20));
            }
        } else if (edit == "page hidden") {
            fixture->exec(layout == Layout::chromium ? "UPDATE urls SET hidden = 1 WHERE id = 2"
                                                     : "UPDATE moz_places SET hidden = 1 WHERE id = 2");
            fixture->addVisit(docs, at(now, 10));
        }

        BrowserHistoryService::Previous previous;
        previous.point = first.point;
        previous.entries = first.entries;
        const HistoryReadResult reload = load(layout, home.path(), now, previous);
        const HistoryReadResult full = load(layout, home.path(), now);
        QVERIFY(reload.ok());
        QVERIFY(full.ok());
        QVERIFY(!full.change);
        QCOMPARE(bool(reload.change), partial);
        QVERIFY(!reload.unchanged);
        QCOMPARE(reload.entries, full.entries);
        QVERIFY(reload.point);
        QCOMPARE(reload.point->greatestVisitId, full.point->greatestVisitId);
        QCOMPARE(reload.point->visitRows, full.point->visitRows);
        QCOMPARE(reload.point->newestVisitMSecs, full.point->newestVisitMSecs);
        // What the next reload compares against is what a full read leaves.
        QVERIFY(reload.point->days && full.point->days);
        QCOMPARE(reload.point->days->size(), full.point->days->size());
        for (size_t i = 0; i < full.point->days->size(); ++i) {
            const DayTally& a = reload.point->days->at(i);
            const DayTally& b = full.point->days->at(i);
            QVERIFY2(a.dayStartMSecs == b.dayStartMSecs && a.visits == b.visits && a.annotations == b.annotations,
                     qPrintable(QString::number(i)));
        }
        QVERIFY(reload.point->greatestVisit == full.point->greatestVisit);
        if (!reload.change)
            return;

        // The change tells what a listener must redo: the front of the list, and retitled entries.
        const HistoryEntriesChange& change = *reload.change;
        QVERIFY(change.inserted >= 1);
        QCOMPARE(reload.entries.size() - change.inserted - change.insertedAtEnd,
                 first.entries.size() - change.removed - change.removedAtEnd);
        QCOMPARE(change.removedAtEnd > 0, edit.startsWith("window slides"));
        for (qsizetype i = change.inserted; i < reload.entries.size() - change.insertedAtEnd; ++i) {
            const HistoryEntry& before = first.entries[i - change.inserted + change.removed];
            if (change.retitled.contains(i))
                QVERIFY(reload.entries[i].title() != before.title());
            else
                QCOMPARE(reload.entries[i], before);
        }
        const bool retitles = (edit == "title" || edit == "long title, its last letter") && layout != Layout::safari;
        QCOMPARE(change.retitled.isEmpty(), !retitles);
    }

    // A reload that finds the same entries publishes nothing, but builds on what it read.
    void aReloadOfTheSameEntriesIsUnchanged() {
        for (const Layout layout : {Layout::chromium, Layout::firefox, Layout::safari}) {
            QTemporaryDir home;
            const QString path = home.filePath(relativePath(layout));
            QDir().mkpath(QFileInfo(path).absolutePath());
            HistoryFixture fixture(layout, path);
            const qint64 page = fixture.addPage("https://a.example.com/", "A");
            fixture.addVisit(page, at(start, 2 * day));
            fixture.addVisit(page, at(start, hour));
            const HistoryReadResult first = load(layout, home.path(), start);
            // A visit of a page that is not read (before the window) changes the file, not the list.
            fixture.addVisit(page, at(start, 200 * day));
            BrowserHistoryService::Previous previous;
            previous.point = first.point;
            previous.entries = first.entries;
            const HistoryReadResult reload = load(layout, home.path(), start, previous);
            QVERIFY2(reload.unchanged, layoutName(layout));
            QVERIFY(reload.point);
            QCOMPARE(reload.point->greatestVisitId, first.point->greatestVisitId + 1);
        }
    }

    // Thousands of page rows rewritten at once (a sync): the reload still reads only the changed
    // days, retitles every kept entry and equals a full read.
    void manyPageRowsRewritten() {
        QTemporaryDir home;
        const QString path = home.filePath(relativePath(Layout::chromium));
        QDir().mkpath(QFileInfo(path).absolutePath());
        HistoryFixture fixture(Layout::chromium, path);
        const int pages = 6000;
        fixture.begin();
        for (int i = 0; i < pages; ++i)
            fixture.addVisit(fixture.addPage(QStringLiteral("https://site%1.example.com/").arg(i), QStringLiteral("Page %1").arg(i)),
                             at(start, 3 * day + i));
        fixture.addVisit(fixture.addPage("https://recent.example.com/", "Recent"), at(start, hour));
        fixture.commit();
        const HistoryReadResult first = load(Layout::chromium, home.path(), start);
        QCOMPARE(first.entries.size(), pages + 1);
        fixture.exec("UPDATE urls SET title = 'Renamed ' || id WHERE id % 5 != 0");
        fixture.addVisit(fixture.addPage("https://new.example.com/", "New"), at(start, 60));
        BrowserHistoryService::Previous previous;
        previous.point = first.point;
        previous.entries = first.entries;
        const HistoryReadResult reload = load(Layout::chromium, home.path(), start.addSecs(60), previous);
        const HistoryReadResult full = load(Layout::chromium, home.path(), start.addSecs(60));
        QVERIFY(reload.change);
        QCOMPARE(reload.change->retitled.size(), pages / 5 * 4);
        QCOMPARE(reload.entries, full.entries);
    }

    // A kept copy read again takes the rows of its pages that stayed as they were: the entries are
    // those of a full read of the same file, and so is where the read stands (the page rows'
    // digests, the day tallies), whatever the browser wrote: a row in the middle of a table, the
    // tail of a title too long for its page, an annotation, thousands of rows splitting pages, the
    // whole file (a vacuum); and again at the next read.
    void aKeptCopyRereadsOnlyTheChangedPages_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("byPages"); // the page rows are read by the pages that changed
        const struct {
            const char* edit;
            bool byPages;
        } edits[] = {
            {"new visit", true},
            {"title in the middle", true},
            {"long title, its last letter", false}, // a page holding the tail of a row changed
            {"duration three days ago", true},
            {"annotation three days ago", true},
            {"page row removed", true},
            {"many new pages", true},
            {"vacuum", false}, // the visits deleted take a full read
            // The file changes while it is copied, so that the copy is made again.
            {"title written during the copy", true},
        };
        for (const auto& e : edits)
            QTest::newRow(e.edit) << QString(e.edit) << e.byPages;
    }

    void aKeptCopyRereadsOnlyTheChangedPages() {
        QFETCH(QString, edit);
        QFETCH(bool, byPages);
        QTemporaryDir home;
        const QString path = home.filePath(relativePath(Layout::chromium));
        QDir().mkpath(QFileInfo(path).absolutePath());
        HistoryFixture fixture(Layout::chromium, path);
        // Tables of several levels, the visits' ids out of the order of their times, a few titles
        // longer than a page; page 1600 has no visit.
        constexpr int pageCount = 3000;
        std::vector<qint64> pages;
        std::mt19937 random(7);
        fixture.begin();
        for (int i = 0; i < pageCount; ++i)
            pages.push_back(fixture.addPage(QStringLiteral("https://site%1.example.com/page/%2").arg(i % 97).arg(i),
                                            i % 500 == 7 ? QString(6000, QChar(u'a' + i % 26)) : QStringLiteral("Page %1").arg(i)));
        std::vector<std::pair<qint64, double>> visits;
        for (int i = 0; i < 12000; ++i) {
            const size_t page = random() % pages.size();
            if (page == 1600)
                continue;
            const double time = at(start, double(random() % (10 * 86400)) + 600);
            visits.emplace_back(fixture.addVisit(pages[page], time, HistoryFixture::Visit::lasting(double(random() % 300))), time);
        }
        fixture.commit();
        // The visit just before three days ago.
        qint64 threeDaysAgo = 0;
        double latestBefore = 0;
        for (const auto& [id, time] : visits)
            if (time < at(start, 3 * day) && time > latestBefore)
                std::tie(threeDaysAgo, latestBefore) = std::pair(id, time);

        auto kept = std::make_shared<KeptHistoryCopy>();
        HistoryReadResult last = load(Layout::chromium, home.path(), start, {}, kept);
        QVERIFY(last.ok() && last.point && last.point->pages);
        // Every read but the one after visits were deleted builds on the one before.
        const auto readAgain = [&](const QDateTime& now, bool partial, bool pageRowsByPages, std::function<void()> duringCopy) {
            readKeptCopyAgain(home.path(), now, kept, last, partial, pageRowsByPages, std::move(duringCopy));
        };

        if (edit == "new visit") {
            fixture.addVisit(pages[10], at(start, 30));
        } else if (edit == "title in the middle") {
            fixture.exec(QStringLiteral("UPDATE urls SET title = 'Renamed' WHERE id = %1").arg(pages[1500]));
        } else if (edit == "long title, its last letter") {
            fixture.exec(QStringLiteral("UPDATE urls SET title = substr(title, 1, length(title) - 1) || '!' WHERE id = %1").arg(pages[1507]));
        } else if (edit == "duration three days ago") {
            fixture.exec(QStringLiteral("UPDATE visits SET visit_duration = visit_duration + 7000000 WHERE id = %1").arg(threeDaysAgo));
        } else if (edit == "annotation three days ago") {
            fixture.exec(QStringLiteral("INSERT INTO content_annotations(visit_id, categories, annotation_flags, has_url_keyed_image) "
                                        "VALUES (%1, '/m/07c1v:0.9', 0, 0)").arg(threeDaysAgo));
        } else if (edit == "page row removed") {
            fixture.exec(QStringLiteral("DELETE FROM urls WHERE id = %1").arg(pages[1600]));
        } else if (edit == "many new pages") {
            fixture.begin();
            for (int i = 0; i < 2000; ++i)
                fixture.addVisit(fixture.addPage(QStringLiteral("https://new%1.example.org/").arg(i), QStringLiteral("New %1").arg(i)),
                                 at(start, 60 + i));
            fixture.commit();
        } else if (edit == "vacuum") {
            fixture.exec(QStringLiteral("DELETE FROM visits WHERE id % 7 = 0"));
            fixture.exec(QStringLiteral("VACUUM"));
        }
        std::function<void()> duringCopy;
        if (edit == "title written during the copy") {
            fixture.addVisit(pages[10], at(start, 30)); // the end of the file changes first
            duringCopy = [&] { fixture.exec(QStringLiteral("UPDATE urls SET title = 'Renamed during the copy' WHERE id = %1").arg(pages[100])); };
        }
        readAgain(start.addSecs(20), edit != "vacuum", byPages, duringCopy);
        if (QTest::currentTestFailed())
            return;
        // And the read after it builds on this one.
        fixture.exec(QStringLiteral("UPDATE urls SET title = 'Renamed again' WHERE id = %1").arg(pages[2500]));
        fixture.addVisit(pages[20], at(start, -10));
        readAgain(start.addSecs(40), true, true, {});
    }

    // Tables whose "id" is not their row id (declared "INT PRIMARY KEY", the row ids running
    // against the ids): a kept copy read again takes the rows of the changed leaves, which hold
    // ranges of row ids, by their row ids.
    void aKeptCopyRereadsTheChangedLeavesByRowId() {
        QTemporaryDir home;
        const QString path = home.filePath(relativePath(Layout::chromium));
        QDir().mkpath(QFileInfo(path).absolutePath());
        HistoryFixture fixture(Layout::chromium, path);
        std::mt19937 random(11);
        fixture.begin();
        for (int i = 0; i < 1500; ++i)
            fixture.addPage(QStringLiteral("https://site%1.example.com/page/%2").arg(i % 53).arg(i), QStringLiteral("Page %1").arg(i));
        for (int i = 0; i < 6000; ++i)
            fixture.addVisit(qint64(random() % 1500) + 1, at(start, double(random() % (8 * 86400)) + 600),
                             HistoryFixture::Visit::lasting(double(random() % 300)));
        fixture.commit();
        fixture.exec(QStringLiteral(
            "CREATE TABLE u(id INT PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, hidden INTEGER DEFAULT 0 NOT NULL);"
            "INSERT INTO u(rowid, id, url, title, hidden) SELECT 100000 - id, id, url, title, hidden FROM urls;"
            "DROP TABLE urls; ALTER TABLE u RENAME TO urls; CREATE INDEX urls_url_index ON urls (url);"
            "CREATE TABLE v(id INT PRIMARY KEY, url INTEGER NOT NULL, visit_time INTEGER NOT NULL,"
            " visit_duration INTEGER DEFAULT 0 NOT NULL);"
            "INSERT INTO v(rowid, id, url, visit_time, visit_duration) SELECT 100000 - id, id, url, visit_time, visit_duration FROM visits;"
            "DROP TABLE visits; ALTER TABLE v RENAME TO visits; CREATE INDEX visits_time_index ON visits (visit_time);"
            "VACUUM;"));

        auto kept = std::make_shared<KeptHistoryCopy>();
        HistoryReadResult last = load(Layout::chromium, home.path(), start, {}, kept);
        QVERIFY(last.ok() && last.point && last.point->pages);
        // A page retitled and the duration of a visit of three days ago written, each in one leaf.
        fixture.exec(QStringLiteral("UPDATE urls SET title = 'Renamed' WHERE id = (SELECT url FROM visits WHERE id = 3000);"
                                    "UPDATE visits SET visit_duration = visit_duration + 7000000 WHERE id = ("
                                    " SELECT id FROM visits WHERE visit_time < %1 ORDER BY visit_time DESC LIMIT 1)")
                         .arg(HistoryFixture::rawTime(Layout::chromium, at(start, 3 * day)).toLongLong()));
        readKeptCopyAgain(home.path(), start.addSecs(20), kept, last, true, true);
    }
};

QTEST_GUILESS_MAIN(TestHistoryIncremental)
#include "tst_historyincremental.moc"
