#include "platform/DiskWriter.h"

#include "platform/PrivateThreadPool.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace cadrix::DiskWriter {

namespace {
// Whatever was asked to be written is on disk before the application ends: its end waits for this
// pool after every other, whose work may still ask for a write.
QThreadPool& writer() {
    static QThreadPool* pool = newPrivateThreadPool(1, QThread::InheritPriority, PoolEnd::last);
    return *pool;
}
} // namespace

QFuture<void> run(std::function<void()> write) { return QtConcurrent::run(&writer(), std::move(write)); }

void waitForAll() { writer().waitForDone(); }

} // namespace cadrix::DiskWriter
