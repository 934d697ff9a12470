#include "notifications/InsightService.h"
#include "notifications/TodoService.h"

#include <QtTest>

using namespace cadrix;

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
        QTest::newRow("four letters") << "Call" << "Calm" << 4.0 / 6.0;
        QTest::newRow("short and equal") << "Buy" << "buy." << 1.0;
        QTest::newRow("short and different") << "Buy" << "Bug" << 0.0;
        QTest::newRow("short against long") << "Go" << "Go home" << 0.0;
        QTest::newRow("case and punctuation only") << "Renew passport!" << "renew passport" << 1.0;
        // A letter with a combining accent is one character: "café" has 4, so it is compared by bigrams.
        QTest::newRow("combining mark") << QString::fromUtf8("cafe\u0301s") << QString::fromUtf8("cafe\u0301") << 6.0 / 7.0;
        QTest::newRow("emoji is no letter") << QString::fromUtf8("Read book 📚") << "read book" << 1.0;
        QTest::newRow("empty") << "" << "" << 1.0;
    }
    void similarity() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(double, expected);
        QCOMPARE(TodoService::titleSimilarity(a, b), expected);
        QCOMPARE(InsightService::titleSimilarity(b, a), expected);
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
        QCOMPARE(TodoService::normalizedTitle(title), expected);
    }
};

QTEST_GUILESS_MAIN(TestTitleSimilarity)
#include "tst_titlesimilarity.moc"
