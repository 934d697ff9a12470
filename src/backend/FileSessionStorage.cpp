#include "backend/FileSessionStorage.h"

#include "platform/JsonStore.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace cadrix {

FileSessionStorage::FileSessionStorage(QString path) : m_path(std::move(path)) {}

QCoro::Task<SessionStorage::Loaded> FileSessionStorage::load() {
    FileRead read = readRegularFile(m_path);
    switch (read.status) {
    case FileRead::Status::read:
        co_return Loaded{Status::found, std::move(read.bytes)};
    case FileRead::Status::missing:
        co_return Loaded{Status::notFound, {}};
    case FileRead::Status::notRegular:
        // A named pipe or a device in the session's place is never read; a sign-in replaces it.
        logLine(QStringLiteral("[Supabase] %1 is not a regular file; read as missing").arg(QFileInfo(m_path).fileName()));
        co_return Loaded{Status::notFound, {}};
    case FileRead::Status::failed:
        break;
    }
    logLine(QStringLiteral("[Supabase] Could not read %1: %2").arg(QFileInfo(m_path).fileName(), read.error));
    co_return Loaded{Status::unavailable, {}};
}

QCoro::Task<bool> FileSessionStorage::save(QByteArray data) {
    const QFileInfo info(m_path);
    makePrivateFolder(info.absolutePath());
    // The temporary file gets the owner-only mode before any byte is written; the rename keeps it.
    const std::optional<QString> failure =
        writeFileAtomically(m_path, [&data](QIODevice& file) { return file.write(data) == data.size(); });
    if (failure)
        logLine(QStringLiteral("[Supabase] Could not write %1: %2").arg(info.fileName(), *failure));
    co_return !failure;
}

void FileSessionStorage::setAside() {
    // The rename keeps the owner-only mode of the file.
    JsonStore::setAside(m_path);
}

QCoro::Task<bool> FileSessionStorage::remove() {
    co_return !QFile::exists(m_path) || QFile::remove(m_path);
}

} // namespace cadrix
