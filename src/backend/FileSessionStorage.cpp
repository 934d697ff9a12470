#include "backend/FileSessionStorage.h"

#include "platform/DiskWriter.h"
#include "platform/JsonStore.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoroFuture>
#include <memory>

namespace cadrix {

FileSessionStorage::FileSessionStorage(QString path) : m_path(std::move(path)) {}

QCoro::Task<SessionStorage::Loaded> FileSessionStorage::load() {
    DiskWriter::waitForAll(); // a save still on its way is read back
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
    // Written on the disk writer's thread, so the wait for the disk stays off the caller's thread;
    // the end of the application waits for it.
    auto failure = std::make_shared<std::optional<QString>>();
    QFuture<bool> written = DiskWriter::run([path = m_path, data, failure] {
                                makePrivateFolder(QFileInfo(path).absolutePath());
                                // The temporary file gets the owner-only mode before any byte is
                                // written; the rename keeps it.
                                *failure = writeFileAtomically(
                                    path, [&data](QIODevice& file) { return file.write(data) == data.size(); });
                            }).then([failure] { return !*failure; });
    // The storage may be gone when the write ends: nothing of it is used after the wait.
    const QString name = QFileInfo(m_path).fileName();
    const bool saved = co_await written;
    if (!saved)
        logLine(QStringLiteral("[Supabase] Could not write %1: %2").arg(name, **failure));
    co_return saved;
}

void FileSessionStorage::setAside() {
    // The rename keeps the owner-only mode of the file.
    JsonStore::setAside(m_path);
}

QCoro::Task<bool> FileSessionStorage::remove() {
    co_return !QFile::exists(m_path) || QFile::remove(m_path);
}

} // namespace cadrix
