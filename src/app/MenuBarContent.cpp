#include "app/MenuBarContent.h"

#include "app/MenuBarItems.h"
#include "notifications/TodoService.h"
#include "platform/NotificationCenter.h"
#include "ui/Symbols.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QCursor>
#include <QSystemTrayIcon>

namespace cadrix {

namespace {
// Tray panels are dark on some desktops and light on others: a mid grey reads on both.
QIcon trayIcon() {
    QIcon icon;
    const QColor grey(0x8e, 0x8e, 0x93);
    for (const qreal size : {16.0, 22.0, 32.0, 48.0})
        icon.addPixmap(Symbols::pixmap(QStringLiteral("clock.badge"), size * 0.8, FontWeight::medium, grey, 1.0)
                           .scaled(int(size), int(size), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return icon;
}
} // namespace

MenuBarContent::MenuBarContent(std::function<void()> openWindow, QObject* parent)
    : QObject(parent), m_openWindow(std::move(openWindow)), m_menu(new QMenu), m_tray(new QSystemTrayIcon(this)) {
    m_tray->setToolTip(QStringLiteral("Norvo"));
    m_tray->setIcon(trayIcon());
    m_tray->setContextMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &MenuBarContent::rebuild);
    // A click on the item opens its menu, as a right click does.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && !m_menu->isVisible())
            m_menu->popup(QCursor::pos());
    });
    rebuild();
}

MenuBarContent::~MenuBarContent() { delete m_menu; }

void MenuBarContent::show() { m_tray->show(); }

void MenuBarContent::rebuild() {
    m_menu->clear();
    for (const MenuBarItem& item : menuBarItems(TodoService::shared().unseenCount())) {
        switch (item.kind) {
        case MenuBarItem::Kind::divider:
            m_menu->addSeparator();
            break;
        case MenuBarItem::Kind::openWindow:
            m_menu->addAction(item.title, this, [this] { m_openWindow(); });
            break;
        case MenuBarItem::Kind::recommendations:
            m_menu->addAction(item.title, this, [this] {
                m_openWindow();
                // Only a history window already on screen switches to its to-do tab.
                NotificationCenter::shared().post(QStringLiteral("cadrixSwitchToTodoTab"));
            });
            break;
        case MenuBarItem::Kind::quit:
            m_menu->addAction(item.title, this, [] { QCoreApplication::quit(); });
            break;
        }
    }
}

} // namespace cadrix
