/*
 * Tests HistoryListing's static helpers, which take plain values and return positions or choices,
 * so each case is either a data table or a direct call. filteredEntries returns positions into the
 * entry list whose title, domain or address contains the query, and it can narrow an earlier
 * result passed as a third argument. groupedEntries splits such positions into dated sections
 * against a given now. content, showsAIResults and aiPanel choose what the view displays from
 * boolean states. visitTimeLabel formats a visit relative to a fixed now in a given locale.
 */
#include "SearchTesting.h"
#include "search/HistoryListing.h"

#include <QtTest>

using namespace cadrix;
using Content = HistoryListing::Content;

// Registering Content lets it serve as a QTest data column in viewChoice_data.
Q_DECLARE_METATYPE(HistoryListing::Content)

class TestHistoryListing : public QObject {
    Q_OBJECT
private slots:
    void keywordFilter_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        // An empty query keeps every entry in list order, including the untitled one, which reads
        // back as "".
        QTest::newRow("empty keeps all") << "" << QStringList{"GitHub", "gitlab docs", "Sourdough", "Ideas", "", "Москва — Википедия", "東京 - GitHub"};
        // Matching ignores case and finds "git" anywhere in a title, including the Japanese title
        // that ends in GitHub.
        QTest::newRow("any case, title") << "git" << QStringList{"GitHub", "gitlab docs", "東京 - GitHub"};
        // Case is folded for Cyrillic too, so the capitalised query finds the mixed-case title.
        QTest::newRow("other letters in any case") << "МОСКВА" << QStringList{"Москва — Википедия"};
        QTest::newRow("a script without case") << "東京" << QStringList{"東京 - GitHub"};
        // BAKERY occurs only in the Sourdough entry's domain, so domains are searched as well as
        // titles.
        QTest::newRow("domain") << "BAKERY" << QStringList{"Sourdough"};
        // "/notes/" occurs only in an address path.
        QTest::newRow("address") << "/notes/" << QStringList{"Ideas"};
        // The query is not trimmed: " docs" matches "gitlab docs" only because of the space before
        // "docs".
        QTest::newRow("leading space is kept") << " docs" << QStringList{"gitlab docs"};
        // The whole query is one substring, and no single text contains "git sour".
        QTest::newRow("no word splitting") << "git sour" << QStringList{};
        // The untitled entry is found by its domain and reads back with an empty title.
        QTest::newRow("untitled page by its domain") << "blank.example" << QStringList{""};
    }
    void keywordFilter() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        const QList<HistoryEntry> entries{
            test::entryAt("https://github.com/", "GitHub", 1),
            test::entryAt("https://gitlab.com/help", "gitlab docs", 2),
            test::entryAt("https://bakery.example/loaf", "Sourdough", 3),
            test::entryAt("https://pad.example/notes/1", "Ideas", 4),
            test::entryAt("https://blank.example/", "", 5),
            test::entryAt("https://ru.example/", "Москва — Википедия", 6),
            test::entryAt("https://ja.example/", "東京 - GitHub", 7),
        };
        // filteredEntries yields positions into entries, so titles are read back by index.
        QStringList titles;
        for (qsizetype i : HistoryListing::filteredEntries(entries, query))
            titles.append(entries[i].title());
        QCOMPARE(titles, expected);
        // Narrowing an earlier result gives the same answer as filtering everything.
        const QList<qsizetype> wide = HistoryListing::filteredEntries(entries, query.left(1));
        if (!query.isEmpty())
            QCOMPARE(HistoryListing::filteredEntries(entries, query, wide), HistoryListing::filteredEntries(entries, query));
    }

    void groupsKeepTheServiceOrder() {
        // A fixed now keeps the bucket boundaries independent of the real clock.
        const QDateTime now(QDate(2026, 3, 20), QTime(15, 0));
        auto at = [](const QString& title, const QDateTime& when) { return test::makeEntry("https://x.example/" + title, title, when); };
        // The entries are out of time order on purpose. The expected output keeps each section in
        // input order, for example today-b before the newer today-a.
        const QList<HistoryEntry> entries{
            at("yesterday-late", now.addDays(-1)),       at("today-b", now.addSecs(-3600)),
            at("month", now.addDays(-20)),               at("today-a", now.addSecs(-60)),
            at("earlier", now.addMonths(-3)),            at("week", now.addDays(-5)),
        };
        const auto sections = HistoryListing::groupedEntries(entries, HistoryListing::filteredEntries(entries, ""), now);
        QStringList out;
        for (const auto& section : sections) {
            QStringList titles;
            for (qsizetype i : section.rows)
                titles.append(entries[i].title());
            // rawValue gives the section's label, such as "Today", which is joined with the titles
            // for a single comparison.
            out.append(section.group.rawValue() + ": " + titles.join(','));
        }
        QCOMPARE(out, (QStringList{"Today: today-b,today-a", "Yesterday: yesterday-late", "This Week: week", "This Month: month",
                                   "Earlier: earlier"}));
        // Buckets without entries leave no section.
        const auto onlyToday = HistoryListing::groupedEntries(entries, {1}, now);
        QCOMPARE(onlyToday.size(), 1);
    }

    void viewChoice_data() {
        QTest::addColumn<bool>("showsAI");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("hasEntries");
        QTest::addColumn<bool>("loadError");
        QTest::addColumn<bool>("hasFiltered");
        QTest::addColumn<Content>("expected");

        // AI results take priority even over loading and a load error.
        QTest::newRow("AI results first") << true << true << false << true << false << Content::aiResults;
        QTest::newRow("first load") << false << true << false << false << false << Content::loading;
        // While reloading with entries and matches, the list stays on screen instead of the
        // loading view.
        QTest::newRow("reload keeps the list") << false << true << true << false << true << Content::list;
        // A load error takes priority over an existing list, also during a reload.
        QTest::newRow("error over entries") << false << false << true << true << true << Content::loadError;
        QTest::newRow("error while reloading with entries") << false << true << true << true << true << Content::loadError;
        QTest::newRow("list") << false << false << true << false << true << Content::list;
        // Entries with no matches and no history at all both show the empty view.
        QTest::newRow("nothing matches") << false << false << true << false << false << Content::empty;
        QTest::newRow("no history") << false << false << false << false << false << Content::empty;
    }
    void viewChoice() {
        QFETCH(bool, showsAI);
        QFETCH(bool, loading);
        QFETCH(bool, hasEntries);
        QFETCH(bool, loadError);
        QFETCH(bool, hasFiltered);
        QFETCH(Content, expected);
        QCOMPARE(HistoryListing::content(showsAI, loading, hasEntries, loadError, hasFiltered), expected);
    }

    void showsAIResults() {
        // An empty query never shows AI results, whatever the three flags are.
        QVERIFY(!HistoryListing::showsAIResults("", true, true, true));
        QVERIFY(HistoryListing::showsAIResults("q", true, false, false));
        QVERIFY(HistoryListing::showsAIResults("q", false, false, true));
        // A search that succeeded with nothing leaves the keyword list.
        QVERIFY(!HistoryListing::showsAIResults("q", false, false, false));
        // A true first flag always gives searching, whatever the second flag is; only when it is
        // false does the second flag pick results or noResults.
        QCOMPARE(HistoryListing::aiPanel(true, false), HistoryListing::AIPanel::searching);
        // A new search hides the results of the question before.
        QCOMPARE(HistoryListing::aiPanel(true, true), HistoryListing::AIPanel::searching);
        QCOMPARE(HistoryListing::aiPanel(false, true), HistoryListing::AIPanel::results);
        QCOMPARE(HistoryListing::aiPanel(false, false), HistoryListing::AIPanel::noResults);
        // Count lines are upper case and switch to the plural from 2.
        QCOMPARE(HistoryListing::resultCountLine(1), QString("1 RESULT"));
        QCOMPARE(HistoryListing::resultCountLine(2), QString("2 RESULTS"));
    }

    void visitTimeLabel_data() {
        QTest::addColumn<QDateTime>("visit");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        // Now is 05:00 on 20 March, so a visit at 00:05 is still today.
        const QDateTime now(QDate(2026, 3, 20), QTime(5, 0));
        QTest::newRow("today: the time alone") << QDateTime(QDate(2026, 3, 20), QTime(0, 5)) << "en_US" << "12:05 AM";
        QTest::newRow("today, 24-hour locale") << QDateTime(QDate(2026, 3, 20), QTime(0, 5)) << "en_GB" << "00:05";
        // Yesterday is the previous calendar day, even though 00:01 on the 19th is almost 29 hours
        // before now.
        QTest::newRow("yesterday, 29 hours ago") << QDateTime(QDate(2026, 3, 19), QTime(0, 1)) << "en_US" << "Yesterday";
        // Past yesterday, the day count is whole 24-hour spans: 30 hours gives 1 and six days
        // gives 6. From seven days on, a short date without the year replaces it, and this also
        // holds for the previous year.
        QTest::newRow("day before yesterday, 30 hours ago") << now.addSecs(-30 * 3600) << "en_US" << "1d ago";
        QTest::newRow("six whole days") << now.addDays(-6) << "en_US" << "6d ago";
        QTest::newRow("seven whole days") << now.addDays(-7) << "en_US" << "Mar 13";
        QTest::newRow("day-first locale") << now.addDays(-7) << "en_GB" << "13 Mar";
        QTest::newRow("months ago") << QDateTime(QDate(2025, 11, 4), QTime(9, 0)) << "en_US" << "Nov 4";
    }
    void visitTimeLabel() {
        QFETCH(QDateTime, visit);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 3, 20), QTime(5, 0));
        QString label = HistoryListing::visitTimeLabel(visit, now, QLocale(locale));
        label.replace(QChar(0x202f), QLatin1Char(' ')); // the narrow space of newer locale data
        QCOMPARE(label, expected);
    }
};

QTEST_GUILESS_MAIN(TestHistoryListing)
#include "tst_historylisting.moc"
