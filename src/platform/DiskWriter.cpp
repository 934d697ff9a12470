#include "platform/DiskWriter.h"

#include "platform/PrivateThreadPool.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace cadrix::DiskWriter {

namespace {
QThreadPool& writer() {
    static QThreadPool* pool = newPrivateThreadPool(1);
    // Whatever was asked to be written is on disk before the application ends: the wait is set up
    // by the first write once there is an application object.
    static bool waitedForAtTheEnd = false;
    if (!waitedForAtTheEnd && QCoreApplication::instance()) {
        qAddPostRoutine(waitForAll);
        waitedForAtTheEnd = true;
    }
    return *pool;
}
} // namespace

QFuture<void> run(std::function<void()> write) { return QtConcurrent::run(&writer(), std::move(write)); }

void waitForAll() { writer().waitForDone(); }

} // namespace cadrix::DiskWriter
