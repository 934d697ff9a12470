/*
 * Tests HistoryTextIndex, which indexes the title, domain and address texts of a history entry
 * list and answers keyword queries with positions into that list. Each answer is checked against
 * plainRule, a direct lowercase substring scan of the decoded texts. The table used is built to
 * expose index-specific mistakes: matches running across neighbouring texts, case folding outside
 * ASCII, and one page record shared by two entries. Further tests cover apply, which moves the
 * index to a new list described by a HistoryEntriesChange; the refusal of changes that do not fit;
 * and covers, which ties an index to one list instance rather than equal contents.
 */
#include "search/HistoryListing.h"
#include "search/HistoryTextIndex.h"

#include <QtTest>

using namespace cadrix;

namespace {

// Builds an entry visited at noon UTC on the given January day, with its id made from the address
// and visit time.
HistoryEntry entry(const QString& url, const QString& title, const QString& domain, int day = 1) {
    const QDateTime visit(QDate(2026, 1, day), QTime(12, 0), Qt::UTC);
    return HistoryEntry(HistoryEntry::makeId(url, visit), url, title, domain, visit, 1, 10.0);
}

// The keyword rule read straight off the entries' decoded texts.
QList<qsizetype> plainRule(const QList<HistoryEntry>& entries, const QString& query, const QList<qsizetype>& positions) {
    // The query is lowercased once. Every text goes through the same QString::toLower, an empty
    // query keeps each position, and the output follows the order of positions.
    const QString lower = query.toLower();
    QList<qsizetype> out;
    for (qsizetype i : positions) {
        const HistoryEntry& e = entries[i];
        if (query.isEmpty() || e.title().toLower().contains(lower) || e.domain().toLower().contains(lower) ||
            e.url().toLower().contains(lower))
            out.append(i);
    }
    return out;
}

// Builds the positions 0 to size minus 1, which means the whole list.
QList<qsizetype> everyPosition(const QList<HistoryEntry>& entries) {
    QList<qsizetype> all;
    for (qsizetype i = 0; i < entries.size(); ++i)
        all.append(i);
    return all;
}

// Neighbouring texts in the index end to end: a title ending "ab" right before its address
// starting "cd", an address ending "xy" right before the next page's title starting "zw". The same
// page on two days, titles in scripts with and without letter case, letters whose lower case is
// ASCII (the Kelvin sign, a dotted capital I), and a title whose lower case is longer than itself.
QList<HistoryEntry> table() {
    QList<HistoryEntry> entries{
        entry("cd://one.example/xy", "GitHub ab", "one.example"),
        entry("https://two.example/path", "zw Sourdough", "Two.Example"),
        entry("https://ru.example/", "Москва — Википедия", "ru.example"),
        entry("https://ja.example/東京", "東京 - GitHub", "ja.example"),
        entry("https://kelvin.example/", "300 \u212A outside", "kelvin.example"),
        entry("https://tr.example/", "\u0130stanbul gezi", "tr.example"),
        entry("https://de.example/STRASSE", "Straße ẞ", "de.example"),
        entry("https://blank.example/", "", "blank.example"),
        entry("https://ΑΘΗΝΑ.example/Ω", "ΣΟΦΙΑ", "ΑΘΗΝΑ.example"),
    };
    // The first page again on a later day: the same page record.
    const HistoryEntry& first = entries[0];
    // The extra entry reuses first.page() with its last visit 86400000 ms (one day) later, which
    // brings the table to 10 entries.
    entries.append(HistoryEntry(first.page(), 0, first.lastVisitMSecs() + 86400000, 2, 5.0));
    return entries;
}

} // namespace

class TestHistoryTextIndex : public QObject {
    Q_OBJECT
private slots:
    void matchesThePlainRule_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<qsizetype>("expectedCount");
        // The count is 10: nine table rows plus the repeated first page.
        QTest::newRow("empty") << "" << qsizetype(10);
        // GIT matches "GitHub ab", its repeat, and "東京 - GitHub".
        QTest::newRow("ascii in any case") << "GIT" << qsizetype(3);
        // "g" matches both GitHub titles and the repeat, "zw Sourdough" and "İstanbul gezi", for a
        // total of 5.
        QTest::newRow("one letter") << "g" << qsizetype(5);
        QTest::newRow("cyrillic in capitals") << "МОСКВА" << qsizetype(1);
        QTest::newRow("cyrillic lower") << "википедия" << qsizetype(1);
        QTest::newRow("no case") << "東京" << qsizetype(1);
        QTest::newRow("greek, final sigma") << "σοφια" << qsizetype(1);
        QTest::newRow("greek domain and address") << "αθηνα.EXAMPLE/ω" << qsizetype(1);
        // QString::toLower maps the Kelvin sign U+212A to ASCII 'k', so the title lowercases to
        // "300 k outside".
        QTest::newRow("kelvin sign folds to k") << "300 k" << qsizetype(1);
        // U+0130 lowercases to 'i' followed by a combining dot U+0307, so the plain "istanbul" is
        // not a substring and nothing matches.
        QTest::newRow("dotted capital i folds to i") << "istanbul" << qsizetype(0);
        // The query lowercases to the same 'i' plus dot, so it matches the title.
        QTest::newRow("dotted capital i folds to i and a dot") << "\u0130STANBUL" << qsizetype(1);
        // The capital sharp s U+1E9E lowercases to 'ß', giving "straße ß".
        QTest::newRow("capital sharp s folds to small") << "straße ß" << qsizetype(1);
        QTest::newRow("domain only") << "TWO.EX" << qsizetype(1);
        // The address path /STRASSE lowercases to "/strasse", while the title's "Straße" does not
        // match it.
        QTest::newRow("address only") << "/strasse" << qsizetype(1);
        // A count of 0 means no match may run from the end of one stored text into the start of
        // the next.
        QTest::newRow("title into address") << "abcd" << qsizetype(0);
        QTest::newRow("address into next title") << "xyzw" << qsizetype(0);
        // The leading space matches only because "zw Sourdough" has a space before the word.
        QTest::newRow("leading space") << " sourdough" << qsizetype(1);
        QTest::newRow("nothing") << "zzzq" << qsizetype(0);
        QTest::newRow("untitled by domain") << "blank" << qsizetype(1);
    }
    void matchesThePlainRule() {
        QFETCH(QString, query);
        QFETCH(qsizetype, expectedCount);
        const QList<HistoryEntry> entries = table();
        const HistoryTextIndex index(entries);
        const QList<qsizetype> expected = plainRule(entries, query, everyPosition(entries));
        QCOMPARE(index.filteredEntries(query), expected);
        QCOMPARE(expected.size(), expectedCount);
        // Narrowing: only the given positions, in their order.
        const QList<qsizetype> within{9, 8, 5, 4, 3, 2, 0};
        if (!query.isEmpty())
            QCOMPARE(index.filteredEntries(query, within), plainRule(entries, query, within));
        // The entries' own filter agrees wherever its letters fold within ASCII.
        if (!QTest::currentDataTag() || !QByteArray(QTest::currentDataTag()).contains("folds to"))
            QCOMPARE(HistoryListing::filteredEntries(entries, query), expected);
    }

    // A list that follows from the indexed one by a change at its front (as a reload of the
    // changed days publishes it) is taken in and answers as an index built from it would, also
    // after a second change on top.
    void aChangeTakenInAnswersAsAFreshIndex_data() {
        // removed is how many old entries go from the front. front is the entries put before the
        // rest. retitled is the positions in the fresh list whose page gets a new title.
        // removedAtEnd is how many old entries go from the end. back is the entries appended.
        QTest::addColumn<int>("removed");
        QTest::addColumn<QList<HistoryEntry>>("front");
        QTest::addColumn<QList<qsizetype>>("retitled");
        QTest::addColumn<int>("removedAtEnd");
        QTest::addColumn<QList<HistoryEntry>>("back");
        const QList<HistoryEntry> old = table();
        const QList<HistoryEntry> none;
        // One new entry whose address contains "git" is put in front and nothing is removed.
        QTest::newRow("a visit added today") << 0 << QList<HistoryEntry>{entry("https://new.example/git", "Neu", "new.example", 20)}
                                             << QList<qsizetype>{} << 0 << none;
        // The first two old entries are removed and old[0] comes back among the new front entries,
        // so an unchanged entry moves to a new position.
        QTest::newRow("the front read again") << 2
                                              << QList<HistoryEntry>{entry("https://new.example/", "Другой", "new.example", 20),
                                                                     old[0], entry("https://x.example/", "GitLab", "x.example", 19)}
                                              << QList<qsizetype>{} << 0 << none;
        QTest::newRow("removed at the front") << 3 << none << QList<qsizetype>{} << 0 << none;
        // Positions 0 and 9 both hold the first page record, so both are retitled.
        QTest::newRow("a page retitled") << 0 << none << QList<qsizetype>{0, 9} << 0 << none;
        QTest::newRow("read again and retitled") << 1 << QList<HistoryEntry>{entry("https://y.example/", "Ygit", "y.example", 20)}
                                                 << QList<qsizetype>{9} << 0 << none;
        QTest::newRow("the oldest left") << 0 << QList<HistoryEntry>{entry("https://new.example/git", "Neu", "new.example", 20)}
                                         << QList<qsizetype>{} << 2 << none;
        // Two entries are dropped from the end and one is appended, together with a front change
        // and a retitle.
        QTest::newRow("the oldest read again") << 1 << QList<HistoryEntry>{entry("https://y.example/", "Ygit", "y.example", 20)}
                                               << QList<qsizetype>{2} << 2
                                               << QList<HistoryEntry>{entry("https://old.example/gitea", "Oldest", "old.example", 0)};
    }
    void aChangeTakenInAnswersAsAFreshIndex() {
        QFETCH(int, removed);
        QFETCH(QList<HistoryEntry>, front);
        QFETCH(QList<qsizetype>, retitled);
        QFETCH(int, removedAtEnd);
        QFETCH(QList<HistoryEntry>, back);
        const QList<HistoryEntry> old = table();
        // For example, "the front read again" gives 3 + (10 - 2) = 11 entries.
        QList<HistoryEntry> fresh = front + old.mid(removed, old.size() - removed - removedAtEnd) + back;
        for (qsizetype i : retitled) {
            const HistoryPage& page = fresh[i].page();
            // The new page keeps the address bytes and domain number and prefixes the title with
            // "Renamed GIT ", so "GIT" and "renamed" newly match.
            fresh[i] = HistoryEntry::withPage(fresh[i], HistoryPage(page.urlUtf8(), QByteArray("Renamed GIT ") + page.titleUtf8().toByteArray(),
                                                                    page.domainNumber()));
        }
        HistoryTextIndex index(old);
        // The change reports the inserted front and back counts taken from the lists themselves.
        QVERIFY(index.apply(fresh, HistoryEntriesChange{removed, front.size(), retitled, removedAtEnd, back.size()}));
        QVERIFY(index.covers(fresh));
        // A second change goes on top of the first: one entry is inserted at the front and nothing
        // is removed.
        const QList<HistoryEntry> further = QList<HistoryEntry>{entry("https://z.example/renamed", "Zeta", "z.example", 21)} + fresh;
        QVERIFY(index.apply(further, HistoryEntriesChange{0, 1, {}}));
        const HistoryTextIndex built(further);
        // The queries cover everything (empty), single letters, the retitled prefix, a Cyrillic
        // insert, "example/" running from domain into path inside one address, and "zw s" at a
        // title's start.
        for (const QString& query : {QString(), QString("g"), QString("GIT"), QString("renamed"), QString("другой"),
                                     QString("example/"), QString("zw s")}) {
            QCOMPARE(index.filteredEntries(query), built.filteredEntries(query));
            QCOMPARE(index.filteredEntries(query), plainRule(further, query, everyPosition(further)));
        }
    }

    // A change that does not lead from the list indexed to the one given leaves the index alone.
    void aChangeThatDoesNotFitIsRefused() {
        const QList<HistoryEntry> old = table();
        HistoryTextIndex index(old);
        const QList<HistoryEntry> fresh = QList<HistoryEntry>{entry("https://new.example/", "New", "new.example", 20)} + old;
        // Two inserted entries are claimed, but fresh has only one more than old.
        QVERIFY(!index.apply(fresh, HistoryEntriesChange{0, 2, {}}));
        // The change removes more entries than old holds.
        QVERIFY(!index.apply(fresh, HistoryEntriesChange{old.size() + 1, 1, {}}));
        // The retitled position equals fresh.size(), one past the last entry.
        QVERIFY(!index.apply(fresh, HistoryEntriesChange{0, 1, {fresh.size()}}));
        // Each refused apply left the index on old, so the new entry is not found.
        QVERIFY(index.covers(old));
        QCOMPARE(index.filteredEntries("new"), QList<qsizetype>{});
    }

    void answersOnlyForItsOwnList() {
        const QList<HistoryEntry> entries = table();
        const HistoryTextIndex index(entries);
        QVERIFY(index.covers(entries));
        const QList<HistoryEntry> copy = entries;
        // A copy shares the same data, so it is covered. The detached list has equal contents in
        // its own storage and is not covered.
        QVERIFY(index.covers(copy));
        QList<HistoryEntry> equalButOwn = entries;
        equalButOwn.detach();
        QVERIFY(!index.covers(equalButOwn));
        QVERIFY(!index.covers(QList<HistoryEntry>{}));
        // A default-built index has no list and answers every query with nothing.
        QVERIFY(HistoryTextIndex().filteredEntries("g").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHistoryTextIndex)
#include "tst_historytextindex.moc"
