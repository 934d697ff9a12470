/*
 * Writes the notification scoring log as Markdown sections. Both log methods check the user
 * default first; entryText builds a section from the heading, the local time, the model, one block
 * per node breakdown and the model's score, and appendToLog adds it to the file. appendToLog
 * creates the file through JsonStore when it is missing and refuses to write to anything that is
 * not a regular file. ensureLogFile and openNotificationLog create an empty file when none exists
 * and hand it to the desktop. Nothing here truncates or rewrites an existing log.
 */
#include "notifications/NotificationLogManager.h"

#include "platform/Clock.h"
#include "platform/JsonStore.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"
#include "platform/SupportFolder.h"
#include "platform/UserDefaults.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace cadrix {

namespace {
// Fixed notation with two decimals, so 0.756 becomes "0.76" and 3 becomes "3.00".
QString twoDecimals(double value) { return QString::number(value, 'f', 2); }

// The shared clock's time in local time, as year-month-day and 24-hour hours:minutes:seconds.
QString logTime() { return Clock::shared().now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
} // namespace

// A function-local static, constructed on first use.
NotificationLogManager& NotificationLogManager::shared() {
    static NotificationLogManager manager;
    return manager;
}

// Read on every call, so switching the default on or off affects the next entry.
bool NotificationLogManager::isEnabled() { return UserDefaults::shared().boolValue(showLogsKey, false); }

// Returns empty when the folder cannot be made or a new file cannot be opened. An existing file is
// left untouched, because it is never opened here.
QString NotificationLogManager::ensureLogFile() {
    const QString path = supportFilePath(fileName);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return {};
    if (!QFileInfo::exists(path)) {
        // The log holds page titles: readable by the user alone, from the start.
        QFile file(path);
        // Opening for writing creates the file with owner-only permissions, and it is closed empty
        // when `file` leaves scope.
        if (!file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return {};
    }
    return path;
}

// The result of openUrl is not checked.
void NotificationLogManager::openNotificationLog() {
    const QString path = ensureLogFile();
    if (!path.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString NotificationLogManager::entryText(const QString& heading, const QString& time, const QString& model,
                                          const QString& title, const QString* kind, qint64 score,
                                          const QList<TopicScoreRow>& rows, qint64 threshold) {
    // The two trailing spaces are Markdown hard line breaks, so Time and Model render on separate
    // lines.
    QStringList lines{heading, QString(), QStringLiteral("**Time:** ") + time + QStringLiteral("  "),
                      QStringLiteral("**Model:** ") + model + QStringLiteral("  ")};
    // Title gets a hard break only when a Kind line follows it.
    if (kind) {
        lines.append(QStringLiteral("**Title:** ") + title + QStringLiteral("  "));
        lines.append(QStringLiteral("**Kind:** ") + *kind);
    } else {
        lines.append(QStringLiteral("**Title:** ") + title);
    }
    lines.append({QString(), QStringLiteral("### Node Weight Scoring"), QString()});
    for (const TopicScoreRow& row : rows) {
        // The formula text is fixed; only the trailing numbers come from the row, each printed to
        // two decimals.
        lines.append({
            QStringLiteral("**Topic:** ") + row.topic,
            QStringLiteral("```"),
            QStringLiteral("windowed    = 0.1*session + 0.1*sameDay + 0.2*prevDay + 0.6*sevenDay = ") + twoDecimals(row.windowed),
            QStringLiteral("depth       = min(2.0, (log2(1+visits) + log2(1+mins)) * 0.15)       = ") + twoDecimals(row.depth),
            QStringLiteral("connectivity = min(3.0, relatedTopics.count * 0.3)                    = ") + twoDecimals(row.connectivity),
            QStringLiteral("breadth     = min(2.0, (urlCount + domainCount) * 0.15)               = ") + twoDecimals(row.breadth),
            QStringLiteral("velocity    = min(2.0, (recentVisits / cumVisits) * 2.0)              = ") + twoDecimals(row.velocity),
            QStringLiteral("nodeWeight  = windowed + depth + connectivity + breadth + velocity     = ") + twoDecimals(row.total()),
            QStringLiteral("```"),
            QString(),
        });
    }
    // The verdict compares the score against the threshold: score 6 with threshold 7 is FILTERED,
    // and score 7 is PASSED.
    const QString scoreText = QString::number(score);
    lines.append({
        QStringLiteral("### AI Scoring"),
        QString(),
        QStringLiteral("- AI quality score (1-10): **") + scoreText + QStringLiteral("**"),
        QStringLiteral("- Threshold: >= ") + QString::number(threshold) + QStringLiteral(" to surface"),
        QStringLiteral("- Result: **") + (score < threshold ? QStringLiteral("FILTERED") : QStringLiteral("PASSED")) +
            QStringLiteral("**"),
        QString(),
        QStringLiteral("**Total Score: ") + scoreText + QStringLiteral("/10**"),
        QString(),
        QStringLiteral("---"),
        QString(),
    });
    // The final empty element makes each entry end with a newline after the "---" rule, so the
    // next appended entry starts on a fresh line.
    return lines.join(QLatin1Char('\n'));
}

void NotificationLogManager::logRecommendationNotification(const QString& title, qint64 score,
                                                           const QList<TopicScoreRow>& rows, const QString& model,
                                                           qint64 threshold) {
    if (!isEnabled())
        return;
    // A null kind gives the recommendation layout without a Kind line. The timestamp is taken only
    // after the enabled check has passed.
    appendToLog(entryText(QStringLiteral("## Recommendation Notification"), logTime(), model, title, nullptr, score, rows,
                          threshold));
}

void NotificationLogManager::logInsightNotification(const QString& title, const QString& kind, qint64 score,
                                                    const QList<TopicScoreRow>& rows, const QString& model,
                                                    qint64 threshold) {
    if (!isEnabled())
        return;
    appendToLog(entryText(QStringLiteral("## Insight Notification"), logTime(), model, title, &kind, score, rows, threshold));
}

// Not gated by isEnabled; the callers check that.
void NotificationLogManager::appendToLog(const QString& text) {
    const QString path = supportFilePath(fileName);
    // The mkpath result is ignored, so a failure shows up as a failed write below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray bytes = text.toUtf8();
    if (!QFileInfo::exists(path)) {
        // A missing log is created with this entry as its whole content.
        JsonStore::writeFile(path, bytes);
        return;
    }
    // Something other than a regular file in the log's place (a named pipe) would block the append.
    if (isNonRegularFile(path)) {
        logLine(QStringLiteral("[NotificationLogManager] %1 is not a regular file; nothing appended").arg(fileName));
        return;
    }
    QFile file(path);
    // Flushed here, so that a full disk is said rather than lost when the file closes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size() || !file.flush())
        logLine(QStringLiteral("[NotificationLogManager] Could not append to %1: %2").arg(fileName, file.errorString()));
}

} // namespace cadrix
