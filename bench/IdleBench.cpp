// cadrix-bench idle: what the application costs while nothing happens. It starts the real
// application (the cadrix executable, offscreen) on a generated Chrome history of real size, in a
// home, config, data and runtime folder of its own and without a backend, lets it load and settle
// with the History tab shown, then reads the processor time the process used over a span of wall
// time.
//
//   cadrix-bench idle [--seconds 60] [--visits 370000] [--settle-max 180]
//
// 370,000 visits give about 200,000 history entries. The application has settled when two
// windows of 2 seconds in a row each cost under 5 % of a core (at most --settle-max seconds).
// idle_cpu_pct is the share of one core used over --seconds (goal under 0.5).
#include "BenchRegistry.h"
#include "GeneratedHistory.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

using namespace cadrix;

namespace {

// Processor time (user and system) of process `pid` so far, in milliseconds; -1 when unreadable.
double processCpuMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name may hold spaces; the fields after it are counted from its closing bracket.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields[11].toDouble() + fields[12].toDouble(); // utime, stime
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The share of a core the process used over the next `ms` milliseconds of wall time.
double cpuPercentOver(qint64 pid, int ms) {
    const double before = processCpuMs(pid);
    QElapsedTimer wall;
    wall.start();
    wait(ms);
    const double after = processCpuMs(pid);
    if (before < 0 || after < 0)
        return -1;
    return (after - before) / double(wall.elapsed()) * 100.0;
}

int runIdle(const QStringList& args) {
    int seconds = 60;
    qint64 visits = 370000;
    int settleMax = 180;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        bool ok = false;
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toInt(&ok);
        else if (args[i] == QLatin1String("--visits"))
            visits = args[i + 1].toLongLong(&ok);
        else if (args[i] == QLatin1String("--settle-max"))
            settleMax = args[i + 1].toInt(&ok);
        if (!ok || seconds < 1 || visits < 1 || settleMax < 1) {
            std::fprintf(stderr, "usage: cadrix-bench idle [--seconds N] [--visits N] [--settle-max N]\n");
            return 2;
        }
    }

    QTemporaryDir root;
    const QString home = root.filePath(QStringLiteral("home"));
    const QString config = root.filePath(QStringLiteral("config"));
    const QString data = root.filePath(QStringLiteral("data"));
    const QString runtime = root.filePath(QStringLiteral("run"));
    const QString profile = home + QStringLiteral("/.config/google-chrome/Default");
    if (!QDir().mkpath(profile) || !QDir().mkpath(config + QStringLiteral("/Cadrix")) || !QDir().mkpath(data) ||
        !QDir().mkpath(runtime) ||
        !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        std::fprintf(stderr, "cannot make the folders of the run\n");
        return 1;
    }
    {
        test::HistoryFixture fixture(test::HistoryFixture::Layout::chromium, profile + QStringLiteral("/History"));
        bench::generateHistory(fixture, visits, QDateTime::currentDateTime());
    }
    {
        // A user past the first run: the History tab opens after the short splash.
        UserDefaults defaults(config + QStringLiteral("/Cadrix/Cadrix.ini"));
        defaults.setBool(QStringLiteral("hasSelectedBrowser"), true);
        defaults.setString(QStringLiteral("selectedBrowser"), QStringLiteral("chrome"));
        defaults.setBool(QStringLiteral("hasCompletedOnboarding"), true);
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"CADRIX_BACKEND_URL", "CADRIX_BACKEND_KEY", "CADRIX_ANALYTICS_HOST", "CADRIX_UPDATE_FEED_URL",
                             "CADRIX_FAVICON_HOST"})
        environment.insert(QString::fromLatin1(name), QString());
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess application;
    application.setProcessEnvironment(environment);
    application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    application.setStandardOutputFile(QProcess::nullDevice());
    application.start(QStringLiteral(CADRIX_APP_PATH), {});
    if (!application.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", CADRIX_APP_PATH);
        return 1;
    }
    const qint64 pid = application.processId();

    // Start-up: the splash, the history load, the graph build that finds no backend.
    QElapsedTimer settling;
    settling.start();
    int quietWindows = 0;
    while (quietWindows < 2 && settling.elapsed() < qint64(settleMax) * 1000 && application.state() == QProcess::Running) {
        const double percent = cpuPercentOver(pid, 2000);
        quietWindows = percent >= 0 && percent < 5.0 ? quietWindows + 1 : 0;
    }
    if (application.state() != QProcess::Running) {
        std::fprintf(stderr, "the application ended during start-up (exit code %d)\n", application.exitCode());
        return 1;
    }
    const double settleSeconds = double(settling.elapsed()) / 1000.0;

    const double idle = cpuPercentOver(pid, seconds * 1000);
    application.terminate();
    if (!application.waitForFinished(5000))
        application.kill();
    application.waitForFinished(5000);

    std::printf("visits=%lld\nsettle_s=%.1f%s\nseconds=%d\nidle_cpu_pct=%.2f (goal under 0.5)\n", qlonglong(visits),
                settleSeconds, quietWindows < 2 ? " (did not settle)" : "", seconds, idle);
    return 0;
}

} // namespace

CADRIX_BENCH("idle", runIdle);
