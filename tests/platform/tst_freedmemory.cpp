#include "platform/FreedMemory.h"

#include <QFile>
#include <QtTest>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace cadrix;

namespace {

qint64 residentBytes() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * 4096;
}

// Allocates `bytes` in small pieces (kept by the allocator when freed), writes them, and frees all
// but the last, which keeps the freed ones from the top of the heap.
void *leaveFreed(qint64 bytes) {
    constexpr size_t piece = 4096;
    std::vector<void*> pieces;
    for (qint64 n = 0; n < bytes; n += qint64(piece)) {
        pieces.push_back(std::malloc(piece));
        std::memset(pieces.back(), 1, piece);
    }
    void* last = pieces.back();
    pieces.pop_back();
    for (void* p : pieces)
        std::free(p);
    return last;
}

} // namespace

class TestFreedMemory : public QObject {
    Q_OBJECT
private slots:
    void memoryGoesBackOnlyWhenTheProcessGrewByAQuarter() {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
        QSKIP("the allocator keeps no freed memory to hand back here");
#endif
        releaseFreedMemory();
        const qint64 base = residentBytes();
        QVERIFY(base > 0);

        // Grown by far more than a quarter: handed back.
        void* kept = leaveFreed(base + (64 << 20));
        const qint64 grown = residentBytes();
        QVERIFY(grown > base + (48 << 20));
        releaseFreedMemoryIfGrown();
        QVERIFY2(residentBytes() < grown - (48 << 20), "freed memory stayed");
        std::free(kept);

        // Grown by a tenth: kept for the next run, which would take the same pages again.
        releaseFreedMemory();
        const qint64 trimmed = residentBytes();
        kept = leaveFreed(trimmed / 10);
        const qint64 littleMore = residentBytes();
        QVERIFY(littleMore > trimmed + trimmed / 20);
        releaseFreedMemoryIfGrown();
        QVERIFY2(residentBytes() > trimmed + trimmed / 20, "memory went back though the process grew little");
        std::free(kept);
    }
};

QTEST_GUILESS_MAIN(TestFreedMemory)
#include "tst_freedmemory.moc"
