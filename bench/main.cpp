#include "BenchRegistry.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace cadrix::bench;

int main(int argc, char* argv[]) {
    // Some benchmarks lay out text, paint and drive widgets; they need the application, here
    // without a screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Every benchmark keeps what the application would cache (the kept history copy) in a folder of
    // the run's own, never in the user's cache folder.
    QTemporaryDir cacheHome;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help")) {
        std::printf("usage: cadrix-bench <name>|all [options]\nbenchmarks: %s\n",
                    qPrintable(benchNames().join(QStringLiteral(", "))));
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    if (name == QLatin1String("all")) {
        int rc = 0;
        for (const QString& n : benchNames()) {
            std::printf("== %s\n", qPrintable(n));
            std::fflush(stdout);
            rc |= benchNamed(n)({});
        }
        if (benchNames().isEmpty())
            std::printf("no benchmarks yet\n");
        return rc;
    }
    const BenchFunction f = benchNamed(name);
    if (!f) {
        std::fprintf(stderr, "unknown benchmark: %s\n", qPrintable(name));
        return 2;
    }
    return f(args);
}
