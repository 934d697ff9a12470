/*
 * Builds the tray menu's entries as plain data, leaving MenuBarContent only to map each kind to an
 * action.
 */
#include "app/MenuBarItems.h"

#include <QCoreApplication>

namespace cadrix {

QString newRecommendationsTitle(qint64 count) {
    // For example, a count of 1 gives "1 new recommendation", while 0 or 3 take the "s".
    return QCoreApplication::translate("MenuBarContent", "%1 new recommendation%2")
        .arg(count)
        .arg(count == 1 ? QString() : QStringLiteral("s"));
}

QList<MenuBarItem> menuBarItems(qint64 unseenCount) {
    using Kind = MenuBarItem::Kind;
    QList<MenuBarItem> items{{Kind::openWindow, QCoreApplication::translate("MenuBarContent", "Open Norvo")}};
    // A count below 1 drops both the recommendations entry and its divider, leaving open, divider,
    // quit.
    if (unseenCount >= 1) {
        items.append({Kind::divider, {}});
        items.append({Kind::recommendations, newRecommendationsTitle(unseenCount)});
    }
    items.append({Kind::divider, {}});
    items.append({Kind::quit, QCoreApplication::translate("MenuBarContent", "Quit Norvo")});
    return items;
}

} // namespace cadrix
