#include "platform/PrivateFiles.h"

#include "platform/Log.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cadrix {

FileRead readRegularFile(const QString& path) {
    FileRead out;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return out;
        out.status = FileRead::Status::failed;
        out.error = systemErrorText(errno);
        return out;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        out.status = FileRead::Status::failed;
        out.error = systemErrorText(errno);
        ::close(fd);
        return out;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        out.status = FileRead::Status::notRegular;
        return out;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        out.status = FileRead::Status::failed;
        out.error = file.errorString();
        return out;
    }
    out.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        out.status = FileRead::Status::failed;
        out.error = file.errorString();
        out.bytes.clear();
        return out;
    }
    out.status = FileRead::Status::read;
    return out;
}

bool isNonRegularFile(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

void makePrivateFolder(const QString& folder) {
    if (QFileInfo::exists(folder))
        return;
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

QString configFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Cadrix");
}

int preparePrivateFolder(const QString& folder) {
    makePrivateFolder(folder);
    const QByteArray nativeFolder = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(nativeFolder.constData(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 077) != 0)
        ::chmod(nativeFolder.constData(), 0700);

    // An atomic save writes "<name>.XXXXXX" beside the file and renames it over the file.
    static const QRegularExpression leftover(QStringLiteral("^.+\\.(json|ini|md)\\.[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        struct stat file {};
        if (::lstat(path.constData(), &file) != 0 || !S_ISREG(file.st_mode))
            continue;
        if (leftover.match(name).hasMatch()) {
            if (::unlink(path.constData()) == 0)
                ++removed;
            continue;
        }
        if ((file.st_mode & 077) != 0)
            ::chmod(path.constData(), 0600);
    }
    if (removed > 0)
        logLine(QStringLiteral("[store] Removed %1 unfinished save file(s) left in %2").arg(removed).arg(folder));
    return removed;
}

} // namespace cadrix
