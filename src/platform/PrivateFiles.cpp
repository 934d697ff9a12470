#include "platform/PrivateFiles.h"

#include "platform/Log.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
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
        const int error = errno;
        // A link whose target is gone (deleted, or on a drive that is not mounted) is a file that
        // cannot be read, not a missing one: what it held is still the user's.
        struct stat link {};
        if ((error == ENOENT || error == ENOTDIR) && ::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            out.status = FileRead::Status::failed;
            out.error = QStringLiteral("it links to %1, which cannot be found").arg(QFileInfo(path).symLinkTarget());
            return out;
        }
        if (error == ENOENT || error == ENOTDIR)
            return out;
        out.status = FileRead::Status::failed;
        out.error = systemErrorText(error);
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

std::optional<QString> writeFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write) {
    QSaveFile file(path);
    // The cause is the error number of the failing step: Qt's own text for a failed write is often
    // no more than "Unknown error".
    int failure = 0;
    const auto step = [&failure](const auto& run) {
        errno = 0;
        const bool ok = run();
        if (!ok)
            failure = errno;
        return ok;
    };
    const auto cause = [&file, &failure] {
        if (failure != 0)
            return systemErrorText(failure);
        if (file.error() != QFileDevice::NoError && !file.errorString().isEmpty())
            return file.errorString();
        return QStringLiteral("the data could not be written");
    };
    // A small file sits in QSaveFile's buffer until the end: the failing write to disk would then
    // happen inside commit(), which still renames the short file into place. The explicit flush
    // puts every byte on disk (or fails) while the old file is still untouched.
    const bool written = step([&] { return file.open(QIODevice::WriteOnly); }) &&
                         step([&] { return ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0; }) &&
                         step([&] { return write(file); }) && step([&] { return file.flush(); }) &&
                         file.error() == QFileDevice::NoError;
    if (!written) {
        const QString text = cause();
        file.cancelWriting();
        return text;
    }
    if (!step([&] { return file.commit(); }) || file.error() != QFileDevice::NoError)
        return cause();
    return std::nullopt;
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

QString cacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Cadrix");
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
