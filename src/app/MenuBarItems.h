#pragma once

#include <QList>
#include <QString>

namespace cadrix {

// One entry of the menu behind the application's tray item.
struct MenuBarItem {
    enum class Kind {
        openWindow,      // opens the main window (or brings it forward) and activates it
        recommendations, // the same, then asks the history window for its to-do tab
        quit,            // quits the application
        divider,
    };
    Kind kind;
    QString title; // empty for a divider

    bool operator==(const MenuBarItem&) const = default;
};

// The menu, top to bottom, for `unseenCount` new recommendations: "Open Norvo"; when there is at
// least one, a divider and "<n> new recommendation(s)"; a divider; "Quit Norvo".
QList<MenuBarItem> menuBarItems(qint64 unseenCount);

// "1 new recommendation", "2 new recommendations", ...
QString newRecommendationsTitle(qint64 count);

} // namespace cadrix
