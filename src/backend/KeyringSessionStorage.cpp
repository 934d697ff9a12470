#include "backend/KeyringSessionStorage.h"

#include "platform/SignalWait.h"

#include <memory>
#include <variant>
#include <qt6keychain/keychain.h>

namespace cadrix {

namespace {
struct LaterDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};
template <typename J>
using JobPointer = std::unique_ptr<J, LaterDeleter>;

// Starts `job` and waits for it at most `patience`. Returns false when it did not finish in time;
// the job is then let go and deletes itself whenever it ends.
template <typename J>
QCoro::Task<bool> finishes(JobPointer<J>& job, std::chrono::milliseconds patience) {
    job->setAutoDelete(false);
    // Waiting begins before the job does; a job that answers just as the patience runs out is
    // either taken or let go, never both.
    QCoro::Task<std::optional<std::monostate>> finishing = nextEmission<std::monostate>(job.get(), &QKeychain::Job::finished, patience);
    job->start();
    const std::optional<std::monostate> finished = co_await std::move(finishing);
    if (!finished) {
        job.release()->setAutoDelete(true);
        co_return false;
    }
    co_return true;
}
} // namespace

KeyringSessionStorage::KeyringSessionStorage(QString service, QString key, std::chrono::milliseconds patience)
    : m_service(std::move(service)), m_key(std::move(key)), m_patience(patience) {}

QCoro::Task<SessionStorage::Loaded> KeyringSessionStorage::load() {
    JobPointer<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(m_service));
    job->setKey(m_key);
    if (!co_await finishes(job, m_patience))
        co_return Loaded{Status::unavailable, {}};
    switch (job->error()) {
    case QKeychain::NoError:
        co_return Loaded{Status::found, job->binaryData()};
    case QKeychain::EntryNotFound:
        co_return Loaded{Status::notFound, {}};
    default:
        co_return Loaded{Status::unavailable, {}};
    }
}

QCoro::Task<bool> KeyringSessionStorage::save(QByteArray data) {
    JobPointer<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(m_service));
    job->setKey(m_key);
    job->setBinaryData(data);
    co_return co_await finishes(job, m_patience) && job->error() == QKeychain::NoError;
}

QCoro::Task<bool> KeyringSessionStorage::remove() {
    JobPointer<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(m_service));
    job->setKey(m_key);
    if (!co_await finishes(job, m_patience))
        co_return false;
    co_return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
}

} // namespace cadrix
