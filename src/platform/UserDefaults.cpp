#include "platform/UserDefaults.h"

#include "platform/DiskWriter.h"
#include "platform/JsonStore.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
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
    return iniPath;
}

// A key as QSettings writes it in an INI file: letters, digits, "_", "-" and "." as they are, "/"
// (a group) as "\\", any other character as "%XX" or "%UXXXX".
void appendIniKey(const QString& key, QByteArray& out) {
    static const char hex[] = "0123456789ABCDEF";
    for (const QChar c : key) {
        const char16_t ch = c.unicode();
        if (ch == u'/') {
            out += '\\';
        } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_' ||
                   ch == u'-' || ch == u'.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 0xF];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(ch >> shift) & 0xF];
        }
    }
}

bool isHexDigit(char16_t ch) {
    return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
}

// A value as the text QSettings stands it for: texts as they are (one beginning with "@" gets a
// second one, which QSettings drops), numbers in digits, byte arrays, rectangles, sizes and points
// in their "@ByteArray(...)", "@Rect(...)", ... forms, and any other kind (a date, a list of one)
// in its QDataStream form, "@Variant(...)" or "@DateTime(...)".
QString iniValueText(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType: return QStringLiteral("@Invalid()");
    case QMetaType::QString: {
        const QString text = value.toString();
        return text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
    }
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return value.toString();
    case QMetaType::QByteArray: return QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) + QLatin1Char(')');
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QStringLiteral("@Size(%1 %2)").arg(s.width()).arg(s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QStringLiteral("@Point(%1 %2)").arg(p.x()).arg(p.y());
    }
    default: {
        const bool dateTime = value.typeId() == QMetaType::QDateTime;
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
        stream << value;
        return (dateTime ? QStringLiteral("@DateTime(") : QStringLiteral("@Variant(")) + QString::fromLatin1(bytes) +
               QLatin1Char(')');
    }
    }
}

// A value's text as QSettings reads it back unchanged: backslash escapes for quotes, backslashes
// and control characters, UTF-8 for the rest (the bytes of a "@ByteArray(", "@Variant(" or
// "@DateTime(" form beyond ASCII escaped too), and quotes around a value that holds ";", "," or
// "=" or begins or ends with a space.
void appendIniString(const QString& value, QByteArray& out) {
    const qsizetype start = out.size();
    const bool bytes = value.startsWith(QLatin1String("@ByteArray(")) || value.startsWith(QLatin1String("@Variant(")) ||
                       value.startsWith(QLatin1String("@DateTime("));
    bool needsQuotes = false;
    bool escapeNextHexDigit = false; // after a "\x.." escape, which would swallow a following hex digit
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t ch = value.at(i).unicode();
        if (ch == u';' || ch == u',' || ch == u'=')
            needsQuotes = true;
        if (escapeNextHexDigit && isHexDigit(ch)) {
            out += "\\x" + QByteArray::number(uint(ch), 16);
            continue;
        }
        escapeNextHexDigit = false;
        switch (ch) {
        case u'\a': out += "\\a"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\v': out += "\\v"; break;
        case u'"':
        case u'\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            if (ch < 0x20 || ch == 0x7F || (bytes && ch > 0x7F)) {
                out += "\\x" + QByteArray::number(uint(ch), 16);
                escapeNextHexDigit = true;
            } else if (ch < 0x80) {
                out += char(ch);
            } else if (QChar::isHighSurrogate(ch) && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
                out += value.mid(i, 2).toUtf8();
                ++i;
            } else if (QChar::isSurrogate(ch)) {
                out += "\\x" + QByteArray::number(uint(ch), 16);
                escapeNextHexDigit = true;
            } else {
                out += QString(QChar(ch)).toUtf8();
            }
        }
    }
    if (needsQuotes || (out.size() > start && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// The settings file's bytes, in the INI form that QSettings reads: every key in the [General]
// section, in QSettings' own order, each value of the kind it was read as. Lists (a hand-edited
// "a, b") stay lists.
QByteArray iniFileBytes(const QHash<QString, QVariant>& values) {
    QStringList keys = values.keys();
    std::sort(keys.begin(), keys.end());
    QByteArray out = "[General]\n";
    for (const QString& key : keys) {
        appendIniKey(key, out);
        out += '=';
        const QVariant& value = values.value(key);
        if (value.typeId() == QMetaType::QStringList ||
            (value.typeId() == QMetaType::QVariantList && value.toList().size() != 1)) {
            const QVariantList items = value.toList();
            if (items.isEmpty())
                out += "@Invalid()";
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (i > 0)
                    out += ", ";
                appendIniString(iniValueText(items.at(i)), out);
            }
        } else {
            appendIniString(iniValueText(value), out);
        }
        out += '\n';
    }
    return out;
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
        // The whole file is written each time, like every store: a failed write (a full disk)
        // leaves the last good file in place and says so, and the next write that succeeds puts
        // every value back. Writes queued behind a newer one are skipped.
        const quint64 number = ++*m_queued;
        DiskWriter::run([path = m_path, values = m_values, queued = m_queued, number] {
            if (*queued == number)
                JsonStore::writeFile(path, iniFileBytes(values));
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
