#include "backend/FileSessionStorage.h"

#include "platform/JsonStore.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/stat.h>

namespace cadrix {

FileSessionStorage::FileSessionStorage(QString path) : m_path(std::move(path)) {}

QCoro::Task<SessionStorage::Loaded> FileSessionStorage::load() {
    QFile file(m_path);
    if (!file.exists())
        co_return Loaded{Status::notFound, {}};
    if (!file.open(QIODevice::ReadOnly)) {
        logLine(QStringLiteral("[Supabase] Could not read %1: %2").arg(QFileInfo(m_path).fileName(), file.errorString()));
        co_return Loaded{Status::unavailable, {}};
    }
    co_return Loaded{Status::found, file.readAll()};
}

QCoro::Task<bool> FileSessionStorage::save(QByteArray data) {
    const QFileInfo info(m_path);
    if (!info.dir().exists()) {
        QDir().mkpath(info.absolutePath());
        QFile::setPermissions(info.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QSaveFile file(m_path);
    // The temporary file gets the owner-only mode before any byte is written; the rename keeps it.
    const bool ok = file.open(QIODevice::WriteOnly) && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0 &&
                    file.write(data) == data.size() && file.commit();
    if (!ok)
        logLine(QStringLiteral("[Supabase] Could not write %1: %2").arg(info.fileName(), file.errorString()));
    co_return ok;
}

void FileSessionStorage::setAside() {
    // The rename keeps the owner-only mode of the file.
    JsonStore::setAside(m_path);
}

QCoro::Task<bool> FileSessionStorage::remove() {
    co_return !QFile::exists(m_path) || QFile::remove(m_path);
}

} // namespace cadrix
