#include "platform/UserDefaults.h"

#include "platform/DiskWriter.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace cadrix {

namespace {
std::unique_ptr<UserDefaults>& sharedInstance() {
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}
std::unique_ptr<QTemporaryDir>& testDir() {
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}
// Keys may hold "/" or "\" which QSettings would treat as groups; keep every key flat.
QString settingsKey(const QString& key) {
    QString k = key;
    k.replace(QLatin1Char('\\'), QStringLiteral("%5C"));
    k.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    return k;
}
} // namespace

UserDefaults& UserDefaults::shared() {
    auto& instance = sharedInstance();
    if (!instance) {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                             QStringLiteral("/Cadrix/Cadrix.ini");
        instance = std::make_unique<UserDefaults>(path);
    }
    return *instance;
}

void UserDefaults::useTestStore() {
    DiskWriter::waitForAll(); // nothing is left to write into the folder about to go
    testDir() = std::make_unique<QTemporaryDir>();
    sharedInstance() = std::make_unique<UserDefaults>(testDir()->filePath(QStringLiteral("defaults.ini")));
}

namespace {
// Readies the settings file before QSettings reads it: something other than a regular file in its
// place (a named pipe would block the read) is moved aside, and a new file starts out 0600. An
// empty result keeps the settings in memory.
QString preparedSettingsFile(const QString& iniPath) {
    const QByteArray native = QFile::encodeName(iniPath);
    if (isNonRegularFile(iniPath)) {
        const QString aside = iniPath + QStringLiteral(".corrupt");
        QFile::remove(aside);
        const bool moved = QFile::rename(iniPath, aside);
        logLine(QStringLiteral("[store] %1 is not a regular file; %2")
                    .arg(QFileInfo(iniPath).fileName(),
                         moved ? QStringLiteral("kept it as %1 and started from the defaults").arg(QFileInfo(aside).fileName())
                               : QStringLiteral("the settings are not kept in this run")));
        if (!moved)
            return {}; // settings in memory only
    }
    makePrivateFolder(QFileInfo(iniPath).absolutePath());
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    return iniPath;
}
} // namespace

UserDefaults::UserDefaults(const QString& iniPath, QObject* parent) : QObject(parent) {
    // Writes still on their way to this file are read back as well.
    DiskWriter::waitForAll();
    m_path = preparedSettingsFile(iniPath);
    if (m_path.isEmpty())
        return;
    const QSettings settings(m_path, QSettings::IniFormat);
    for (const QString& key : settings.allKeys())
        m_values.insert(key, settings.value(key));
}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::filePath() const { return m_path; }

bool UserDefaults::contains(const QString& key) const { return m_values.contains(settingsKey(key)); }

QVariant UserDefaults::raw(const QString& key) const { return m_values.value(settingsKey(key)); }

std::optional<bool> UserDefaults::optionalBool(const QString& key) const {
    const QVariant v = raw(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString s = v.toString().trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("1") || s == QLatin1String("yes"))
        return true;
    if (s == QLatin1String("false") || s == QLatin1String("0") || s == QLatin1String("no"))
        return false;
    return std::nullopt;
}

std::optional<qint64> UserDefaults::optionalInt(const QString& key) const {
    const QVariant v = raw(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 i = v.toString().trimmed().toLongLong(&ok);
    if (ok)
        return i;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (ok && std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e18)
        return qint64(d);
    return std::nullopt;
}

std::optional<double> UserDefaults::optionalDouble(const QString& key) const {
    const QVariant v = raw(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (ok)
        return d;
    return std::nullopt;
}

std::optional<QString> UserDefaults::optionalString(const QString& key) const {
    const QVariant v = raw(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

bool UserDefaults::boolValue(const QString& key, bool fallback) const {
    return optionalBool(key).value_or(fallback);
}
qint64 UserDefaults::intValue(const QString& key, qint64 fallback) const {
    return optionalInt(key).value_or(fallback);
}
double UserDefaults::doubleValue(const QString& key, double fallback) const {
    return optionalDouble(key).value_or(fallback);
}
QString UserDefaults::stringValue(const QString& key, const QString& fallback) const {
    return optionalString(key).value_or(fallback);
}

void UserDefaults::write(const QString& key, const QVariant& value) {
    const QString k = settingsKey(key);
    if (value.isValid())
        m_values.insert(k, value);
    else
        m_values.remove(k);
    if (!m_path.isEmpty()) {
        DiskWriter::run([path = m_path, k, value] {
            QSettings settings(path, QSettings::IniFormat);
            if (value.isValid())
                settings.setValue(k, value);
            else
                settings.remove(k);
            settings.sync();
        });
    }
    emit changed(key);
}

void UserDefaults::setBool(const QString& key, bool value) {
    write(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}
void UserDefaults::setInt(const QString& key, qint64 value) { write(key, QString::number(value)); }
void UserDefaults::setDouble(const QString& key, double value) {
    write(key, QString::number(value, 'g', 17));
}
void UserDefaults::setString(const QString& key, const QString& value) { write(key, value); }

void UserDefaults::remove(const QString& key) { write(key, QVariant()); }

} // namespace cadrix
