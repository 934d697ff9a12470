#include "app/ExecutableInstaller.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cadrix {

ExecutableInstaller::ExecutableInstaller(QString executablePath, std::function<void(const QString&)> relauncher)
    : m_executablePath(std::move(executablePath)), m_relauncher(std::move(relauncher)) {}

std::unique_ptr<ExecutableInstaller> ExecutableInstaller::forRunningApplication() {
    return std::make_unique<ExecutableInstaller>(QCoreApplication::applicationFilePath(), [](const QString& path) {
        // The new process must start only after this one has gone, or the single-instance check
        // would hand it back to us. The path and the process id are passed as arguments, never as
        // part of the script.
        const QString script = QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.1; done; exec \"$0\"");
        QProcess::startDetached(QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), script, path, QString::number(QCoreApplication::applicationPid())});
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    });
}

QString ExecutableInstaller::stagingPath() const {
    const QFileInfo target(m_executablePath);
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".update");
}

std::optional<QString> ExecutableInstaller::install(const QString& stagedPath) {
    const QFileInfo staged(stagedPath);
    if (!staged.isFile())
        return QStringLiteral("The downloaded update is missing.");
    QFileDevice::Permissions permissions = QFileInfo(m_executablePath).permissions();
    if (!QFileInfo::exists(m_executablePath))
        permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    if (!QFile::setPermissions(stagedPath, permissions | QFileDevice::ExeOwner | QFileDevice::ReadOwner))
        return QStringLiteral("The downloaded update could not be made executable.");
    // rename() replaces the target in one step within a folder.
    if (std::rename(QFile::encodeName(stagedPath).constData(), QFile::encodeName(m_executablePath).constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return std::nullopt;
}

void ExecutableInstaller::relaunch() {
    if (m_relauncher)
        m_relauncher(m_executablePath);
}

} // namespace cadrix
