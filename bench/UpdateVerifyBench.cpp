// update-verify: the signature check of a downloaded update, which maps the file rather than read
// it, against the floor of reading the whole file into memory and checking the same bytes. Prints
// the time of each and the peak growth of the process's anonymous memory (what a download costs
// in memory of its own; the mapped file's pages belong to the page cache).
#include "BenchRegistry.h"
#include "app/Updater.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <sodium.h>
#include <thread>

using namespace cadrix;

namespace {

// RssAnon of this process in kB, from /proc/self/status.
qint64 anonymousKB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Runs `work` while a sampler thread records the highest anonymous memory; returns the growth in
// MB over what was in use before, and the work's time in ms.
template <typename Work>
std::pair<double, double> measure(Work work) {
    const qint64 before = anonymousKB();
    std::atomic<bool> done{false};
    std::atomic<qint64> peak{before};
    std::thread sampler([&] {
        while (!done.load()) {
            const qint64 now = anonymousKB();
            if (now > peak.load())
                peak.store(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    QElapsedTimer timer;
    timer.start();
    work();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    done.store(true);
    sampler.join();
    return {double(peak.load() - before) / 1024.0, ms};
}

int runUpdateVerify(const QStringList& args) {
    qint64 megabytes = 128;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--mb")) {
            megabytes = std::max<qint64>(1, args[i + 1].toLongLong());
        } else {
            std::fprintf(stderr, "usage: cadrix-bench update-verify [--mb N]\n");
            return 2;
        }
    }
    if (sodium_init() < 0)
        return 1;
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, 0);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()), reinterpret_cast<unsigned char*>(secretKey.data()));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("download"));
    QByteArray signature(crypto_sign_BYTES, 0);
    {
        // Written and signed a piece at a time through a map, so the set-up allocates nothing large.
        QFile file(path);
        const QByteArray piece(1024 * 1024, 'u');
        if (!file.open(QIODevice::ReadWrite))
            return 1;
        for (qint64 i = 0; i < megabytes; ++i)
            file.write(piece);
        file.flush();
        uchar* data = file.map(0, file.size());
        if (!data)
            return 1;
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, data, quint64(file.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        file.unmap(data);
    }
    const QByteArray signatureBase64 = signature.toBase64();

    bool verified = false;
    const auto [mappedMB, mappedMs] = measure([&] { verified = Updater::verifyFile(path, signatureBase64, publicKey); });
    bool floorVerified = false;
    const auto [readMB, readMs] = measure([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray data = file.readAll();
        floorVerified = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                                    reinterpret_cast<const unsigned char*>(data.constData()),
                                                    quint64(data.size()),
                                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
    });

    std::printf("benchmark=update-verify\n");
    std::printf("download_mb=%lld\n", (long long)megabytes);
    std::printf("verified=%d\n", verified && floorVerified ? 1 : 0);
    std::printf("verify_ms=%.1f\n", mappedMs);
    std::printf("verify_anon_growth_mb=%.1f\n", mappedMB);
    std::printf("read_all_ms=%.1f\n", readMs);
    std::printf("read_all_anon_growth_mb=%.1f\n", readMB);
    return verified ? 0 : 1;
}

} // namespace

CADRIX_BENCH("update-verify", runUpdateVerify);
