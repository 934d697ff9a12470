#pragma once

#include <QObject>
#include <functional>

class QMenu;
class QSystemTrayIcon;

namespace cadrix {

// The application's item in the desktop's tray: the symbol "clock.badge" titled "Norvo", with a
// pull-down menu that reopens the main window, announces new to-do recommendations (jumping to the
// to-do tab) and quits. The menu is built anew each time it opens, from the unseen count of the
// to-do list at that moment.
class MenuBarContent : public QObject {
    Q_OBJECT
public:
    // `openWindow` opens the main window, or brings it forward when it is open, and activates it.
    explicit MenuBarContent(std::function<void()> openWindow, QObject* parent = nullptr);
    ~MenuBarContent() override;

    // Puts the item into the tray (where the desktop has one).
    void show();

    QMenu* menu() const { return m_menu; }
    // Rebuilds the menu for the current unseen count.
    void rebuild();

private:
    std::function<void()> m_openWindow;
    QMenu* m_menu;
    QSystemTrayIcon* m_tray;
};

} // namespace cadrix
