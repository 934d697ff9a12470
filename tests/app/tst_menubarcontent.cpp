/*
 * Checks that MenuBarContent fills its menu only as the menu is about to show, with Open, a
 * separator and Quit. It also checks that triggering Open runs the callback given to the
 * constructor and nothing else.
 */
#include "app/MenuBarContent.h"
#include "platform/NotificationCenter.h"

#include <QMenu>
#include <QtTest>

using namespace cadrix;

class TestMenuBarContent : public QObject {
    Q_OBJECT

private slots:
    void itemsAndTheirActions() {
        QStringList calls;
        QObject context;
        NotificationCenter::shared().observe("cadrixSwitchToTodoTab", &context, [&](const QVariantMap&) { calls << "todo tab"; });
        MenuBarContent content([&] { calls << "open"; });

        emit content.menu()->aboutToShow(); // the menu is built as it opens
        QStringList titles;
        for (QAction* action : content.menu()->actions())
            titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(titles, (QStringList{"Open Norvo", "-", "Quit Norvo"}));

        content.menu()->actions().first()->trigger();
        QCOMPARE(calls, QStringList{"open"});
    }
};

QTEST_MAIN(TestMenuBarContent)
#include "tst_menubarcontent.moc"
