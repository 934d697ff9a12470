#include "platform/JsonStore.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace cadrix {

JsonStore::JsonStore(QString filePath) : m_path(std::move(filePath)) {}

std::optional<QByteArray> JsonStore::readBytes() const {
    QFile file(m_path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        logLine(QStringLiteral("[store] Could not read %1: %2").arg(QFileInfo(m_path).fileName(), file.errorString()));
        return std::nullopt;
    }
    return file.readAll();
}

void JsonStore::markUndecodable() { m_undecodable = true; }

void JsonStore::setAside(const QString& path) {
    if (!QFile::exists(path))
        return;
    const QString aside = path + QStringLiteral(".corrupt");
    QFile::remove(aside);
    if (QFile::rename(path, aside))
        logLine(QStringLiteral("[store] %1 could not be decoded; kept it as %2")
                    .arg(QFileInfo(path).fileName(), QFileInfo(aside).fileName()));
    else
        logLine(QStringLiteral("[store] %1 could not be decoded and could not be set aside")
                    .arg(QFileInfo(path).fileName()));
}

bool JsonStore::writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        logLine(QStringLiteral("[store] Could not write %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
        return false;
    }
    return true;
}

bool JsonStore::save(const QByteArray& bytes) {
    if (m_undecodable) {
        setAside(m_path);
        m_undecodable = false;
    }
    return writeFile(m_path, bytes);
}

} // namespace cadrix
