// A stand-in for the application in the two-process tests: it runs the single-instance check and
// prints what happens on standard output, one line each: "ready" (the only instance),
// "forwarded" (a later instance), "url <text>" for each URL that reaches it, "front" for each
// bring-to-front.
#include "app/AppDelegate.h"
#include "app/InstanceChannel.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    cadrix::InstanceChannel channel;
    cadrix::AppDelegate delegate(&channel);
    cadrix::openMainWindowAction() = [] { say(QStringLiteral("front")); };
    QObject::connect(&channel, &cadrix::InstanceChannel::urlReceived, [](const QString& text) { say(QStringLiteral("url ") + text); });
    say(delegate.applicationWillFinishLaunching(app.arguments()) ? QStringLiteral("ready") : QStringLiteral("forwarded"));
    return app.exec();
}
