/*
 * Checks the title similarity shared by the to-do and insight services, against fixed figures and
 * against a plain reference walk. Titles are normalized, split into grapheme clusters and compared
 * by their bigrams of neighbouring clusters. The score is twice the matched bigrams over the total
 * bigram count of both titles. When either title has three clusters or fewer, the score is 1 or 0
 * by equality of the normalized titles. walkedSimilarity spells the rule out with a quadratic
 * search, so the hashed TitleSimilarity::similarity can be held to it for repeated bigrams and
 * both argument orders.
 */
#include "notifications/InsightService.h"
#include "notifications/TitleSimilarity.h"
#include "notifications/TodoService.h"

#include <QTextBoundaryFinder>
#include <tuple>

#include <QtTest>

using namespace cadrix;

namespace {

// The rule as it reads: walk the first title's bigrams, each one using up the first equal, unused
// bigram of the second. The hashed comparison must agree with it everywhere.
double walkedSimilarity(const QString& a, const QString& b) {
    const auto bigramsOf = [](const QString& title) {
        const QString normalized = TitleSimilarity::normalizedTitle(title);
        QStringList clusters;
        // Grapheme boundaries make a letter with its combining mark, or an emoji, one cluster.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, normalized);
        qsizetype start = 0;
        for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
            // Guards against an empty span between two boundaries.
            if (end > start)
                clusters << normalized.mid(start, end - start);
            start = end;
        }
        QStringList bigrams;
        for (qsizetype i = 0; i + 1 < clusters.size(); ++i)
            bigrams << clusters[i] + "|" + clusters[i + 1];
        // The count returned is clusters, not UTF-16 units, because the short-title rule counts
        // clusters.
        return std::make_tuple(normalized, clusters.size(), bigrams);
    };
    const auto [na, la, ba] = bigramsOf(a);
    const auto [nb, lb, bb] = bigramsOf(b);
    // Three clusters or fewer give two bigrams or fewer, too few to compare, so such titles match
    // only when equal after normalizing. Example: "Go" has 2 clusters, so against "Go home" it
    // scores 0.
    if (la <= 3 || lb <= 3)
        return na == nb ? 1.0 : 0.0;
    QList<bool> used(bb.size(), false);
    qsizetype matches = 0;
    for (const QString& bigram : ba) {
        for (qsizetype j = 0; j < bb.size(); ++j) {
            // Each bigram of b is used at most once, so a bigram repeated in a counts only as
            // often as it occurs in b.
            if (!used[j] && bb[j] == bigram) {
                used[j] = true;
                ++matches;
                break;
            }
        }
    }
    // Example: "pay rent" has 7 bigrams and "pay the rent" has 11; all 7 of the first are found,
    // giving 2·7/18 = 14/18. Titles with no bigrams never get here because the short rule above
    // catches them.
    return 2.0 * double(matches) / double(ba.size() + bb.size());
}

} // namespace

class TestTitleSimilarity : public QObject {
    Q_OBJECT
private slots:
    void similarity_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<double>("expected");
        QTest::newRow("plural and punctuation") << "Book flight to NYC" << "book flights to nyc!" << 32.0 / 35.0;
        QTest::newRow("one word more") << "Pay rent" << "Pay the rent" << 14.0 / 18.0;
        QTest::newRow("different object") << "Compare laptops" << "Compare phones" << 14.0 / 27.0;
        // Four clusters each is just past the short rule: the bigrams are ca, al, ll and ca, al,
        // lm, two match, so the score is 2·2/6.
        QTest::newRow("four letters") << "Call" << "Calm" << 4.0 / 6.0;
        QTest::newRow("short and equal") << "Buy" << "buy." << 1.0;
        QTest::newRow("short and different") << "Buy" << "Bug" << 0.0;
        QTest::newRow("short against long") << "Go" << "Go home" << 0.0;
        QTest::newRow("case and punctuation only") << "Renew passport!" << "renew passport" << 1.0;
        // A letter with a combining accent is one character: "café" has 4, so it is compared by bigrams.
        QTest::newRow("combining mark") << QString::fromUtf8("cafe\u0301s") << QString::fromUtf8("cafe\u0301") << 6.0 / 7.0;
        QTest::newRow("emoji is no letter") << QString::fromUtf8("Read book 📚") << "read book" << 1.0;
        // Both empty titles normalize to equal strings and fall under the short rule, so the score
        // is 1 rather than a division by zero.
        QTest::newRow("empty") << "" << "" << 1.0;
    }
    void similarity() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(double, expected);
        // The two services must give the same score with the arguments swapped, so the rule has to
        // be symmetric; QCOMPARE compares doubles fuzzily.
        QCOMPARE(TodoService::titleSimilarity(a, b), expected);
        QCOMPARE(InsightService::titleSimilarity(b, a), expected);
    }

    // Repeated bigrams, both orders, different lengths: the same figure as the walked rule.
    void agreesWithTheWalkedRule_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("repeats on one side") << "aaaa aaaa" << "aaa";
        QTest::newRow("repeats on both sides") << "abababab" << "babab abba";
        QTest::newRow("a word twice") << "Read the read me" << "read me";
        QTest::newRow("disjoint") << "Compare laptops" << "Walk the dog";
        QTest::newRow("same letters, other order") << "listen silent" << "silent listen";
        // Forty copies of the first title's bigrams meet one copy in the second, so most of them
        // find no unused match.
        QTest::newRow("long and short") << QString("Book flight ").repeated(40) << "Book flights";
        QTest::newRow("accents and scripts") << QString::fromUtf8("Crème brûlée à Paris") << QString::fromUtf8("crème brulée paris");
        QTest::newRow("emoji inside words") << QString::fromUtf8("Fix 🐛 bug bug") << "fix bug";
    }
    void agreesWithTheWalkedRule() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        // Both orders are checked because the walk uses up the second title's bigrams, and the
        // match count must come out the same either way.
        QCOMPARE(TitleSimilarity::similarity(a, b), walkedSimilarity(a, b));
        QCOMPARE(TitleSimilarity::similarity(b, a), walkedSimilarity(b, a));
    }

    void normalized_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("spaces collapse") << "  Book   a\tflight " << "book a flight";
        QTest::newRow("punctuation splits") << "SEA->NYC (cheap)" << "sea nyc cheap";
        QTest::newRow("digits stay") << "Buy 2 tickets" << "buy 2 tickets";
        QTest::newRow("non-latin letters stay") << QString::fromUtf8("Москва — Берлин") << QString::fromUtf8("москва берлин");
    }
    void normalized() {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        // The rows show the rule: lowercase, punctuation and runs of whitespace become single
        // spaces, ends are trimmed, and letters and digits of any script stay.
        QCOMPARE(TodoService::normalizedTitle(title), expected);
    }
};

QTEST_GUILESS_MAIN(TestTitleSimilarity)
#include "tst_titlesimilarity.moc"
