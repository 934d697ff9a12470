/*
 * Tests HistoryEntry and HistoryPage with the time zone fixed to New York so that local-day
 * boundaries are the same on every machine. An entry's id is its URL joined to the start of its
 * visit's local day, in seconds written as the shortest decimal. Pages keep their URL and title
 * bytes in shared chunks, and short texts such as domains are interned into numbers shared across
 * threads. Other tests cover equality and hashing over every field, and how a visit date falls
 * into a HistoryGroup.
 */
#include "models/HistoryEntry.h"
#include "models/HistoryGroup.h"

#include <QSet>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <numeric>
#include <random>
#include <cmath>
#include <time.h>

using namespace cadrix;

namespace {
// Builds the time in the local zone, which initTestCase sets to New York before any test runs.
QDateTime local(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
}

// Builds an entry in argument order: id, url, title, domain, visit, a visit count of 3, time on
// page and an optional MID. The id is made with makeId so it matches what the reader would
// produce.
HistoryEntry sample(double timeOnPage = 12.5, std::optional<QString> mid = std::nullopt, const QString& title = "A") {
    const QDateTime visit = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return HistoryEntry{HistoryEntry::makeId("https://a.com/x", visit), "https://a.com/x", title, "a.com", visit, 3, timeOnPage, mid};
}
} // namespace

class TestHistoryEntry : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Setting TZ and calling tzset() makes local-time conversions use New York for the rest of
        // the run.
        qputenv("TZ", "America/New_York");
        tzset();
    }

    // Each id is the URL, an underscore, and the start of the visit's local day in epoch seconds.
    void idText_data() {
        QTest::addColumn<QDateTime>("visit");
        QTest::addColumn<QString>("id");
        // 2023-11-14 in New York starts at 05:00 UTC.
        QTest::newRow("afternoon") << local(2023, 11, 14, 17, 3) << "u_1699938000.0";
        // Midnight itself belongs to the new day: it gives 1699938000, the same as 17:03 that day.
        QTest::newRow("exact midnight starts its own day") << local(2023, 11, 14) << "u_1699938000.0";
        // One second earlier is still the 13th, whose day began 86400 seconds before: 1699938000 −
        // 86400 = 1699851600.
        QTest::newRow("one second before midnight") << local(2023, 11, 13, 23, 59, 59) << "u_1699851600.0";
        // The day after the autumn clock change starts at 05:00 UTC, the day of the change at 04:00.
        QTest::newRow("day of clock change") << local(2023, 11, 5, 12) << "u_1699156800.0";
        // 1969-12-31 starts at 05:00 UTC, 19 hours before the epoch: −19 × 3600 = −68400, and the
        // sign is kept.
        QTest::newRow("before 1970") << local(1969, 12, 31, 12) << "u_-68400.0";
    }
    void idText() {
        QFETCH(QDateTime, visit);
        QFETCH(QString, id);
        QCOMPARE(HistoryEntry::makeId("u", visit), id);
    }

    // Whole numbers keep a trailing ".0", and 0.1 is printed in its shortest form that reads back
    // as the same double.
    void shortestDecimal_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 1700000000.0 << "1700000000.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("fraction") << 1699938000.5 << "1699938000.5";
        QTest::newRow("shortest round trip") << 0.1 << "0.1";
    }
    void shortestDecimal() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(HistoryEntry::shortestDecimal(value), text);
    }

    void equalityCoversEveryField() {
        const HistoryEntry base = sample();
        QCOMPARE(base, sample());
        QCOMPARE(qHash(base), qHash(sample()));

        const HistoryEntry t = sample(12.6);
        QVERIFY(t != base);
        // Lists with the same length but one differing element compare unequal, so list equality
        // relies on element equality covering timeOnPage.
        QVERIFY(QList<HistoryEntry>({base, base}) != QList<HistoryEntry>({base, t}));
        QVERIFY(sample(12.5, std::nullopt, "B") != base);

        const HistoryEntry empty = sample(12.5, QString());
        QVERIFY(empty != base); // absent differs from empty text
        QCOMPARE(empty.freebaseMID(), std::optional<QString>(QString()));
        QCOMPARE(sample(12.5, "/m/01").freebaseMID(), std::optional<QString>("/m/01"));

        const HistoryEntry zero = sample(0.0), negZero = sample(-0.0);
        // 0.0 and −0.0 compare equal and must also hash alike, or a QSet could hold both.
        QCOMPARE(zero, negZero);
        QCOMPARE(qHash(zero), qHash(negZero));

        const HistoryEntry nan = sample(std::nan(""));
        // NaN is not equal even to itself, so timeOnPage is compared with plain floating-point
        // equality.
        QVERIFY(!(nan == nan));

        QSet<HistoryEntry> set{base, sample(), t};
        // base and sample() are the same entry, so only t adds a second element.
        QCOMPARE(set.size(), 2);
    }

    // Entries keep their texts in shared compact storage; every field reads back as it was given.
    void fieldsReadBack_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("domain");
        QTest::newRow("reader's id") << "https://a.com/x_1700000000.0" << "https://a.com/x" << "A" << "a.com";
        QTest::newRow("id not made from the url") << "b_1.0" << "https://b.com/" << "B" << "b.com";
        // The id, url, title and domain all hold the same text, so each must be read back from its
        // own field rather than derived from another.
        QTest::newRow("id equal to the url") << "_1700000000.0" << "_1700000000.0" << "_1700000000.0" << "_1700000000.0";
        // The title holds a character outside the basic plane, stored as a surrogate pair, which
        // must come back whole.
        QTest::newRow("text beyond the basic plane") << "https://e.com/\u00e9_1.0" << "https://e.com/\u00e9"
                                                     << QString::fromUtf8("Caf\u00e9 \xF0\x9F\x98\x80") << "e.com";
        QTest::newRow("empty") << "" << "" << "" << "";
    }
    void fieldsReadBack() {
        QFETCH(QString, id);
        QFETCH(QString, url);
        QFETCH(QString, title);
        QFETCH(QString, domain);
        // The visit carries milliseconds, so the test also checks that the stored time keeps them.
        const QDateTime visit = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
        const HistoryEntry e(id, url, title, domain, visit, 7, 1.5, "/m/0x");
        QCOMPARE(e.id(), id);
        QCOMPARE(e.url(), url);
        QCOMPARE(e.title(), title);
        QCOMPARE(e.domain(), domain);
        QCOMPARE(e.lastVisit(), visit);
        QCOMPARE(e.lastVisitMSecs(), visit.toMSecsSinceEpoch());
        QCOMPARE(e.visitCount(), 7);
        QCOMPARE(e.timeOnPage(), 1.5);
        QCOMPARE(e.freebaseMID(), std::optional<QString>("/m/0x"));
        // A default-constructed entry has no valid visit time.
        QVERIFY(!HistoryEntry().lastVisit().isValid());
    }

    // Pages are stored side by side in shared chunks: a load's worth of them, very long URLs, pages
    // made on a thread that has ended, and copies that outlive the list they came from all read
    // back whole.
    void pagesOutliveTheirBatchAndThread() {
        // Page 7 has a 300,000-byte URL and page 8 one of about 6,000 bytes; the rest vary between
        // 0 and 299 bytes of padding across 97 sites.
        const auto urlOf = [](int i) {
            // Long addresses get room of their own, a few pages or many.
            if (i == 7)
                return QByteArray("data:text/plain,") + QByteArray(300000, 'x');
            if (i == 8)
                return QByteArray("https://long.example/") + QByteArray(6000, 'y');
            return "https://site" + QByteArray::number(i % 97) + ".example/" + QByteArray(i % 300, 'p') +
                   QByteArray::number(i);
        };
        // Every fifth page, i % 5 == 0, has an empty title.
        const auto titleOf = [](int i) { return i % 5 ? "Title " + QByteArray::number(i) : QByteArray(); };
        constexpr int count = 20000;
        QList<HistoryPage> pages;
        // Every page is made on a worker thread while a Batch is alive there; the list is touched
        // only by the worker until wait() returns.
        QThread* worker = QThread::create([&] {
            const HistoryPage::Batch batch;
            for (int i = 0; i < count; ++i)
                pages.append(HistoryPage(urlOf(i), titleOf(i), HistoryPage::intern(QStringLiteral("site.example")),
                                         i % 3 ? std::optional<quint32>(HistoryPage::intern("/m/0" + QString::number(i % 7)))
                                               : std::nullopt));
        });
        worker->start();
        // wait() returns false after 60 seconds; QVERIFY then ends the test without reading pages
        // still being filled.
        QVERIFY(worker->wait(60000));
        // By now the Batch and its thread are gone, so the reads below use chunks that outlive
        // both.
        delete worker;

        for (int i = 0; i < count; ++i) {
            QCOMPARE(pages[i].urlUtf8(), urlOf(i));
            QCOMPARE(pages[i].titleUtf8(), titleOf(i));
            QCOMPARE(pages[i].domain(), QStringLiteral("site.example"));
            // Pages with i % 3 == 0 have no MID; the others hold one of seven interned MIDs.
            QCOMPARE(pages[i].freebaseMID(), i % 3 ? std::optional<QString>("/m/0" + QString::number(i % 7)) : std::nullopt);
        }
        // Every thirteenth page outlives the list; the others' chunks may go.
        QList<HistoryPage> kept;
        // Indexes 0, 13, 26 and so on, so the k-th kept page is page k × 13.
        for (int i = 0; i < count; i += 13)
            kept.append(pages[i]);
        // The 300,000-byte page is added last, so the loop below stops one short and it is checked
        // on its own.
        kept.append(pages[7]);
        // Clearing the list drops its copies, leaving only the kept copies to hold their pages'
        // chunks.
        pages.clear();
        for (int k = 0; k + 1 < kept.size(); ++k)
            QCOMPARE(kept[k].urlUtf8(), urlOf(k * 13));
        QCOMPARE(kept.last().urlUtf8(), urlOf(7));
        // Pages made with no batch on this thread read back as well.
        const HistoryPage plain(QStringLiteral("https://plain.example/"), QStringLiteral("Plain"), QStringLiteral("plain.example"));
        QCOMPARE(plain.url(), QStringLiteral("https://plain.example/"));
        QCOMPARE(plain.title(), QStringLiteral("Plain"));
        // A copy compares equal to the page it was made from.
        QCOMPARE(HistoryPage(plain), plain);
    }

    // The short shared texts: one number per distinct text whichever thread asks first, and the
    // text of a number never changes, however large the table grows.
    void internedTextsAgreeAcrossThreads() {
        QStringList texts;
        for (int i = 0; i < 6000; ++i)
            texts << QStringLiteral("domain%1.example").arg(i);
        texts << QString(5000, QLatin1Char('L')) << QString::fromUtf8("café ð.example");
        std::vector<std::vector<quint32>> numbers(4);
        std::vector<QThread*> threads;
        for (size_t t = 0; t < numbers.size(); ++t)
            threads.push_back(QThread::create([&, t] {
                std::vector<int> order(size_t(texts.size()));
                std::iota(order.begin(), order.end(), 0);
                // Each thread interns the same texts in its own shuffled order (seeded by the
                // thread index), so any text may be asked for first by any thread.
                std::shuffle(order.begin(), order.end(), std::mt19937(unsigned(t)));
                // Sized before the loop, so each thread writes only into its own vector.
                numbers[t].resize(order.size());
                for (const int i : order)
                    numbers[t][size_t(i)] = HistoryPage::intern(texts[i]);
            }));
        for (QThread* thread : threads)
            thread->start();
        for (QThread* thread : threads) {
            QVERIFY(thread->wait(60000));
            delete thread;
        }
        for (size_t t = 1; t < numbers.size(); ++t)
            QCOMPARE(numbers[t], numbers[0]);
        // As many distinct numbers as texts: no two texts share a number.
        QCOMPARE(QSet<quint32>(numbers[0].begin(), numbers[0].end()).size(), texts.size());
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(HistoryPage::interned(numbers[0][size_t(i)]), texts[i]);
        // Both a null and an empty text intern to 0, and 0 reads back as a null text.
        QCOMPARE(HistoryPage::intern(QString()), 0u);
        QCOMPARE(HistoryPage::intern(QStringLiteral("")), 0u);
        QVERIFY(HistoryPage::interned(0).isNull());
    }

    void sameUrlOnTwoDaysHasTwoIds() {
        QVERIFY(HistoryEntry::makeId("u", local(2024, 3, 1, 10)) != HistoryEntry::makeId("u", local(2024, 3, 2, 10)));
        // 01:00 and 23:00 on the same local day share an id, so repeat visits within a day
        // collapse into one entry.
        QCOMPARE(HistoryEntry::makeId("u", local(2024, 3, 1, 1)), HistoryEntry::makeId("u", local(2024, 3, 1, 23)));
    }

    void groups_data() {
        QTest::addColumn<QDateTime>("visit");
        QTest::addColumn<int>("group");
        // Reference time 15:30 on 2024-05-20; the rows sit on each group's edges.
        const QDateTime now = local(2024, 5, 20, 15, 30);
        QTest::newRow("today") << local(2024, 5, 20, 0, 0) << int(HistoryGroup::today);
        QTest::newRow("yesterday") << local(2024, 5, 19, 23, 59) << int(HistoryGroup::yesterday);
        // Exactly seven days back still counts as this week; one second earlier falls into this
        // month.
        QTest::newRow("exactly seven days") << now.addDays(-7) << int(HistoryGroup::thisWeek);
        QTest::newRow("a second before the week") << now.addDays(-7).addSecs(-1) << int(HistoryGroup::thisMonth);
        // A visit two days ahead is put in this week, not today.
        QTest::newRow("two days ahead") << now.addDays(2) << int(HistoryGroup::thisWeek);
        // Exactly one calendar month back, 2024-04-20 15:30, is still this month; one second
        // earlier it is earlier.
        QTest::newRow("exactly one month") << now.addMonths(-1) << int(HistoryGroup::thisMonth);
        QTest::newRow("a second before the month") << now.addMonths(-1).addSecs(-1) << int(HistoryGroup::earlier);
    }
    void groups() {
        QFETCH(QDateTime, visit);
        QFETCH(int, group);
        const QDateTime now = local(2024, 5, 20, 15, 30);
        QCOMPARE(int(HistoryGroup::group(visit, now, now)), group);
    }

    void groupRawValues() {
        // Raw values are title-cased with a space, and matching is case-sensitive.
        QCOMPARE(HistoryGroup::fromRawValue("This Week"), std::optional<HistoryGroup>(HistoryGroup::thisWeek));
        QCOMPARE(HistoryGroup::fromRawValue("this week"), std::nullopt);
        QStringList raws;
        for (HistoryGroup g : HistoryGroup::allCases())
            raws << g.rawValue();
        QCOMPARE(raws, QStringList({"Today", "Yesterday", "This Week", "This Month", "Earlier"}));
    }
};

QTEST_GUILESS_MAIN(TestHistoryEntry)
#include "tst_historyentry.moc"
