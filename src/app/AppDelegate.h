#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace cadrix {

class InstanceChannel;

// The process-wide action that opens the main window, or brings it forward when it is open. The
// main view sets it each time it appears; bringToFront uses it. Empty until then.
std::function<void()>& openMainWindowAction();

// Keeps the application to one running instance per user and receives "cadrix" URLs.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // The name the instances share. Bringing the window forward is the only thing a later instance
    // can ask of the first.
    static constexpr const char* bundleIdentifier = "ordnexlabs099.Cadrix";
    static constexpr const char* bringToFrontNotification = "ordnexlabs099.Cadrix.bringToFront";

    explicit AppDelegate(InstanceChannel* channel, QObject* parent = nullptr);

    // Runs the single-instance check before any window exists, given the process's arguments (a
    // URL opened through the desktop entry arrives as one). Returns false in a later instance: that
    // one has forwarded its URL, or else a bring-to-front request, to the first instance and quits
    // 0.1 seconds later, so it must build nothing. The only instance handles its own URL on the
    // next turn of the event loop.
    bool applicationWillFinishLaunching(const QStringList& arguments);
    bool isOnlyInstance() const { return m_onlyInstance; }

    // The URLs among a process's arguments: those after the program that are no option and name a
    // scheme (hold a colon), so the values of options such as "-platform offscreen" never count.
    static QStringList urlArguments(const QStringList& arguments);

    // A URL that reached this instance: only a "cadrix" URL (the scheme written exactly so) brings
    // the main window forward, on the next turn of the event loop. Nothing else happens with it.
    void handleURLEvent(const QString& text);

    // Opens the main window (or the first window that is not a panel, before the main view ever
    // appeared) and activates it.
    static void bringToFront();

private:
    InstanceChannel* m_channel;
    bool m_onlyInstance = true;
};

} // namespace cadrix
