#include "notifications/TodoTabContent.h"

#include <QtTest>

using namespace cadrix;

namespace {
// "o" open, "c" completed, "d" dismissed, "x" completed and dismissed; titles are their positions.
QList<TodoItem> itemsOf(const QString& flags) {
    QList<TodoItem> items;
    for (int i = 0; i < flags.size(); ++i) {
        TodoItem item;
        // A fresh id per item, so items whose titles repeat across rows never compare equal by id.
        item.id = QUuid::createUuid();
        item.title = QString::number(i);
        // "x" sets both flags, so such an item is dismissed even though it is completed.
        item.isCompleted = flags[i] == 'c' || flags[i] == 'x';
        item.isDismissed = flags[i] == 'd' || flags[i] == 'x';
        items.append(item);
    }
    return items;
}

QStringList titles(const QList<TodoItem>& items) {
    QStringList out;
    for (const TodoItem& item : items)
        out << item.title;
    return out;
}
} // namespace

class TestTodoTabContent : public QObject {
    Q_OBJECT
private slots:
    void choice_data() {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("analyzing");
        // The kind is carried as an int, so the column type is a plain int rather than the enum.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<QStringList>("completed");
        using K = TodoTabContent::Kind;
        QTest::newRow("nothing") << "" << false << int(K::empty) << QStringList{} << QStringList{};
        QTest::newRow("analysing with nothing") << "" << true << int(K::analyzing) << QStringList{} << QStringList{};
        // Dismissed items, completed or not, do not count as a list, so the analyzing state still
        // shows.
        QTest::newRow("analysing with only dismissed") << "dx" << true << int(K::analyzing) << QStringList{} << QStringList{};
        // Any item that is shown wins over the analyzing flag.
        QTest::newRow("analysing never hides a list") << "o" << true << int(K::list) << QStringList{"0"} << QStringList{};
        QTest::newRow("all dismissed") << "dd" << false << int(K::empty) << QStringList{} << QStringList{};
        QTest::newRow("only completed") << "cc" << false << int(K::list) << QStringList{} << QStringList{"0", "1"};
        // Traced: positions 0 c, 1 o, 2 c, 3 d, 4 o give open {1, 4} and completed {0, 2}; 3 is
        // dropped and each section keeps the input order.
        QTest::newRow("sections keep list order") << "cocdo" << false << int(K::list) << QStringList{"1", "4"}
                                                  << QStringList{"0", "2"};
    }

    void choice() {
        QFETCH(QString, flags);
        QFETCH(bool, analyzing);
        QFETCH(int, kind);
        QFETCH(QStringList, open);
        QFETCH(QStringList, completed);
        const TodoTabContent content = TodoTabContent::choose(itemsOf(flags), analyzing);
        QCOMPARE(int(content.kind), kind);
        QCOMPARE(titles(content.open), open);
        QCOMPARE(titles(content.completed), completed);
    }

    void sourcePage_data() {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("page");
        QTest::newRow("https") << QStringList{"https://example.com/a?b=1"} << "https://example.com/a?b=1";
        QTest::newRow("http") << QStringList{"http://example.com/"} << "http://example.com/";
        // Only the first URL is looked at: an ftp first entry yields nothing even though the
        // second is https.
        QTest::newRow("only the first counts") << QStringList{"ftp://example.com", "https://example.com"} << "";
        QTest::newRow("none") << QStringList{} << "";
        // Any scheme other than http or https yields nothing, including the application's own
        // scheme.
        QTest::newRow("a file") << QStringList{"file:///etc/passwd"} << "";
        QTest::newRow("a script") << QStringList{"javascript:alert(1)"} << "";
        QTest::newRow("an application link") << QStringList{"cadrix://open"} << "";
        QTest::newRow("not a URL") << QStringList{"read the docs"} << "";
    }

    void sourcePage() {
        QFETCH(QStringList, urls);
        QFETCH(QString, page);
        TodoItem item;
        item.sourceURLs = urls;
        const std::optional<QUrl> url = TodoTabContent::sourcePage(item);
        // An empty optional is compared as an empty string, matching the rows that expect "".
        QCOMPARE(url ? url->toString() : QString(), page);
    }
};

QTEST_GUILESS_MAIN(TestTodoTabContent)
#include "tst_todotabcontent.moc"
