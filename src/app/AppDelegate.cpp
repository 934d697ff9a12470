#include "app/AppDelegate.h"

#include "app/InstanceChannel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>
#include <QWindow>

namespace cadrix {

std::function<void()>& openMainWindowAction() {
    static std::function<void()> action;
    return action;
}

AppDelegate::AppDelegate(InstanceChannel* channel, QObject* parent) : QObject(parent), m_channel(channel) {}

QStringList AppDelegate::urlArguments(const QStringList& arguments) {
    QStringList urls;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!arguments[i].startsWith(QLatin1Char('-')) && arguments[i].contains(QLatin1Char(':')))
            urls << arguments[i];
    return urls;
}

bool AppDelegate::applicationWillFinishLaunching(const QStringList& arguments) {
    const QStringList urls = urlArguments(arguments);
    if (m_channel->claim() == InstanceChannel::Claim::another) {
        m_onlyInstance = false;
        // A URL names what the other process was started for; a plain launch asks for the window.
        if (!urls.isEmpty())
            m_channel->sendURL(urls.first());
        else
            m_channel->sendBringToFront();
        QTimer::singleShot(100, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
        return false;
    }
    // The only instance (or one whose channel could not be opened, which then runs alone).
    connect(m_channel, &InstanceChannel::urlReceived, this, &AppDelegate::handleURLEvent);
    connect(m_channel, &InstanceChannel::bringToFrontReceived, this, &AppDelegate::bringToFront);
    for (const QString& url : urls)
        handleURLEvent(url);
    return true;
}

void AppDelegate::handleURLEvent(const QString& text) {
    if (text.isEmpty())
        return;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return;
    // QUrl lowers the scheme's letters; the scheme must be "cadrix" exactly as written.
    if (url.scheme().isEmpty() || text.left(text.indexOf(QLatin1Char(':'))) != QLatin1String("cadrix"))
        return;
    QTimer::singleShot(0, this, &AppDelegate::bringToFront);
}

void AppDelegate::bringToFront() {
    if (const auto& action = openMainWindowAction()) {
        action();
        return;
    }
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui)
        return;
    // Panels (tool windows such as the toast panel), menus and tooltips are never brought forward.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        const Qt::WindowType type = window->type();
        if (type != Qt::Window && type != Qt::Dialog)
            continue;
        window->show();
        window->raise();
        window->requestActivate();
        return;
    }
}

} // namespace cadrix
