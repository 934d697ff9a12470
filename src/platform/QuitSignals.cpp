#include "platform/QuitSignals.h"

#include "platform/Log.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <unistd.h>

namespace cadrix {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t writeEnd = -1;
// The signals given to onSignal; the others were ignored when the application started.
bool handled[std::size(kSignals)] = {};

void onSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (writeEnd >= 0)
        [[maybe_unused]] const ssize_t written = ::write(writeEnd, &number, 1);
    errno = saved;
}

QString signalName(int signal) {
    switch (signal) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QString::number(signal);
    }
}

} // namespace

void QuitSignals::install() {
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application || writeEnd >= 0)
        return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        logLine(QStringLiteral("[app] cannot watch for quit signals: %1").arg(systemErrorText(errno)));
        return;
    }
    writeEnd = ends[1];
    new QuitSignals(ends[0], application);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        // A signal the application was started to ignore stays ignored: "nohup" starts it with
        // SIGHUP ignored so that it outlives its terminal, a shell's background job with SIGINT.
        struct sigaction current {};
        if (::sigaction(kSignals[i], nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        handled[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

QuitSignals::QuitSignals(int readEnd, QObject* parent) : QObject(parent), m_readEnd(readEnd) {
    m_notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readSignals);
}

void QuitSignals::readSignals() {
    unsigned char numbers[16];
    const ssize_t n = ::read(m_readEnd, numbers, sizeof numbers);
    if (n <= 0)
        return;
    // From here on a repeated signal ends the process at once, should the normal end hang.
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (handled[i])
            std::signal(kSignals[i], SIG_DFL);
    m_notifier->setEnabled(false);
    const int signal = numbers[0];
    logLine(QStringLiteral("[app] %1 received; quitting").arg(signalName(signal)));
    emit received(signal);
    QCoreApplication::quit();
}

} // namespace cadrix
