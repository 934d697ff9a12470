/*
 * Checks the pure menuBarItems list for a count of unseen recommendations. The list has an open
 * item and a quit item, with a recommendations item between them only for a positive count, and
 * dividers separating the items.
 */
#include "app/MenuBarItems.h"

#include <QtTest>

using namespace cadrix;

class TestMenuBarItems : public QObject {
    Q_OBJECT

private slots:
    void itemsForTheUnseenCount_data() {
        QTest::addColumn<qint64>("unseen");
        QTest::addColumn<QStringList>("menu"); // "-" for a divider
        QTest::newRow("0") << qint64(0) << QStringList{"Open Norvo", "-", "Quit Norvo"};
        QTest::newRow("1") << qint64(1) << QStringList{"Open Norvo", "-", "1 new recommendation", "-", "Quit Norvo"};
        QTest::newRow("2") << qint64(2) << QStringList{"Open Norvo", "-", "2 new recommendations", "-", "Quit Norvo"};
        QTest::newRow("10") << qint64(10) << QStringList{"Open Norvo", "-", "10 new recommendations", "-", "Quit Norvo"};
        // There is no upper cap, so the full count is printed; only a count of 1 takes the
        // singular, as the row above shows.
        QTest::newRow("no cap") << qint64(12345) << QStringList{"Open Norvo", "-", "12345 new recommendations", "-", "Quit Norvo"};
        // A negative count is treated as zero: no recommendations item and no second divider.
        QTest::newRow("negative") << qint64(-1) << QStringList{"Open Norvo", "-", "Quit Norvo"};
    }
    void itemsForTheUnseenCount() {
        QFETCH(qint64, unseen);
        QFETCH(QStringList, menu);
        QStringList titles;
        for (const MenuBarItem& item : menuBarItems(unseen)) {
            // An item is a divider exactly when its title is empty, which is what lets the
            // expected rows write dividers as "-".
            QCOMPARE(item.kind == MenuBarItem::Kind::divider, item.title.isEmpty());
            titles << (item.title.isEmpty() ? QStringLiteral("-") : item.title);
        }
        QCOMPARE(titles, menu);
    }

    void itemKinds() {
        using Kind = MenuBarItem::Kind;
        QList<Kind> kinds;
        for (const MenuBarItem& item : menuBarItems(3))
            kinds << item.kind;
        QCOMPARE(kinds, (QList<Kind>{Kind::openWindow, Kind::divider, Kind::recommendations, Kind::divider, Kind::quit}));
    }
};

QTEST_GUILESS_MAIN(TestMenuBarItems)
#include "tst_menubaritems.moc"
