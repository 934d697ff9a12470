/*
 * Keeps one file path, reads that file whole, and writes it whole through atomic writes, either at
 * once or queued on DiskWriter. Every read and every foreground save first waits for the
 * background saves already asked for, so neither sees nor overtakes an older write. A failed
 * decode calls markUndecodable, which renames the file to "<name>.corrupt" and leaves
 * m_undecodable set, so the next save sets aside whatever stands at the path before writing.
 */
#include "platform/JsonStore.h"

#include "platform/DiskWriter.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace cadrix {

JsonStore::JsonStore(QString filePath) : m_path(std::move(filePath)) {}

std::optional<QByteArray> JsonStore::readBytes() const {
    // Waiting first lets the read see every background save queued so far.
    waitForBackgroundSaves();
    FileRead read = readRegularFile(m_path);
    switch (read.status) {
    case FileRead::Status::read:
        return std::move(read.bytes);
    case FileRead::Status::missing:
        return std::nullopt;
    // Reported once here and returned as nullopt, the same as a missing file.
    case FileRead::Status::notRegular:
        logLine(QStringLiteral("[store] %1 is not a regular file; read as missing").arg(QFileInfo(m_path).fileName()));
        return std::nullopt;
    case FileRead::Status::failed:
        logLine(QStringLiteral("[store] Could not read %1: %2").arg(QFileInfo(m_path).fileName(), read.error));
        return std::nullopt;
    }
    return std::nullopt;
}

void JsonStore::markUndecodable() {
    // Said at once, and the bytes are moved out of the way before anything can overwrite them.
    m_undecodable = true;
    m_keptAside = true;
    setAside(m_path);
}

void JsonStore::setAside(const QString& path) {
    if (!QFile::exists(path))
        return;
    const QString aside = path + QStringLiteral(".corrupt");
    // The older copy goes first because QFile::rename does not replace an existing target.
    QFile::remove(aside);
    if (QFile::rename(path, aside))
        logLine(QStringLiteral("[store] %1 could not be decoded; kept it as %2")
                    .arg(QFileInfo(path).fileName(), QFileInfo(aside).fileName()));
    else
        logLine(QStringLiteral("[store] %1 could not be decoded and could not be set aside")
                    .arg(QFileInfo(path).fileName()));
}

bool JsonStore::writeFile(const QString& path, const QByteArray& bytes) {
    return writeFile(path, [&bytes](QIODevice& file) { return file.write(bytes) == bytes.size(); });
}

bool JsonStore::writeFile(const QString& path, const std::function<bool(QIODevice&)>& write) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Our files hold page addresses and titles: readable by the user alone, from the first byte.
    if (const std::optional<QString> failure = writeFileAtomically(path, write)) {
        logLine(QStringLiteral("[store] Could not write %1: %2").arg(QFileInfo(path).fileName(), *failure));
        return false;
    }
    return true;
}

bool JsonStore::save(const QByteArray& bytes) {
    // After the background saves asked before it, never overtaken by one of them.
    waitForBackgroundSaves();
    // Cleared after one set-aside, so later saves never rename the file they just wrote.
    if (m_undecodable) {
        setAside(m_path);
        m_undecodable = false;
    }
    return writeFile(m_path, bytes);
}

void JsonStore::saveInBackground(const QByteArray& bytes) {
    if (m_undecodable) {
        setAside(m_path);
        m_undecodable = false;
    }
    // The lambda copies the path and bytes and calls only the static writeFile, so the write never
    // touches this store.
    DiskWriter::run([path = m_path, bytes] { writeFile(path, bytes); });
}

void JsonStore::waitForBackgroundSaves() { DiskWriter::waitForAll(); }

} // namespace cadrix
