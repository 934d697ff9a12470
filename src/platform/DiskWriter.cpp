#include "platform/DiskWriter.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace cadrix::DiskWriter {

namespace {
QThreadPool& writer() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        // Whatever was asked to be written is on disk before the application ends.
        if (QCoreApplication::instance())
            qAddPostRoutine(waitForAll);
        return p;
    }();
    return *pool;
}
} // namespace

QFuture<void> run(std::function<void()> write) { return QtConcurrent::run(&writer(), std::move(write)); }

void waitForAll() { writer().waitForDone(); }

} // namespace cadrix::DiskWriter
