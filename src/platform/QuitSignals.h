#pragma once

#include <QObject>

class QSocketNotifier;

namespace cadrix {

// Ends the application the way its own Quit item does when the system asks it to: SIGTERM (what a
// desktop session sends at logout), SIGINT and SIGHUP, each unless the application was started
// with it ignored (as "nohup" starts it). The signal handler only writes the signal's
// number to a pipe; the main thread's event loop reads it, prints one line and quits, so that
// everything done at a normal end (pending writes, private copies removed) is done. A second
// signal while the application is ending ends it at once.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers for the application object's lifetime; once per process.
    static void install();

signals:
    void received(int signal);

private:
    explicit QuitSignals(int readEnd, QObject* parent);
    void readSignals();

    int m_readEnd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace cadrix
