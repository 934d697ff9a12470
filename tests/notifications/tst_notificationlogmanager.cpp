/*
 * Tests for NotificationLogManager, each run against a temporary support folder set with
 * setSupportFolderOverride and a fresh UserDefaults test store. Entries are written only once the
 * "showNotificationLogs" flag is true. They go to notification_logs.md in that folder as Markdown
 * sections, each ending in a "---" line. ensureLogFile is also tested on its own: it creates the
 * folder and any missing parents, creates an empty log with no read access for group or others,
 * leaves an existing log untouched, and returns an empty path when the folder cannot be made.
 */
#include "notifications/NotificationLogManager.h"
#include "platform/SupportFolder.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace cadrix;

class TestNotificationLogManager : public QObject {
    Q_OBJECT
private slots:
    // A fresh test store for each test means the log flag is off unless the test turns it on.
    void init() { UserDefaults::useTestStore(); }
    // Clearing the override stops the shared manager from keeping a folder path whose
    // QTemporaryDir has already been deleted.
    void cleanup() { setSupportFolderOverride({}); }

    // Off (the default): nothing is written, however many suggestions are kept.
    void offWritesNothing() {
        QTemporaryDir dir;
        setSupportFolderOverride(dir.path());
        // Both entry kinds score above their threshold, so the off flag is the only thing that can
        // stop the file from being created.
        NotificationLogManager::shared().logRecommendationNotification("T", 8, {}, "m", 7);
        NotificationLogManager::shared().logInsightNotification("T", "deep_focus", 8, {}, "m", 7);
        QVERIFY(!QFile::exists(dir.filePath("notification_logs.md")));
    }

    // The first entry makes the file; the next is appended after it.
    void entriesAreAppended() {
        QTemporaryDir dir;
        setSupportFolderOverride(dir.path());
        UserDefaults::shared().setBool("showNotificationLogs", true);
        // The five numbers after the topic become the windowed, depth, connectivity, breadth and
        // velocity lines, each printed to two decimals (0.666 as 0.67, 0.004 as 0.00). The
        // nodeWeight line shows their sum, 0.666 + 1 + 1 + 0.3 + 0.004 = 2.97.
        const NotificationLogManager::TopicScoreRow row{"Rust", 0.666, 1, 1, 0.3, 0.004};
        // Score 6 against threshold 5 gives PASSED.
        NotificationLogManager::shared().logRecommendationNotification("Book it", 6, {row}, "grok-x", 5);
        // Score 6 against threshold 7 gives FILTERED. With no rows, the Node Weight Scoring
        // heading is still printed, with nothing under it.
        NotificationLogManager::shared().logInsightNotification("Seen it", "deep_focus", 6, {}, "claude-y", 7);
        QFile file(dir.filePath("notification_logs.md"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        // The timestamp changes from run to run. This pattern matches its date and time form plus
        // Markdown's two-space line break; it must match exactly twice, and then it is replaced by
        // T so the rest of the text can be compared literally.
        static const QRegularExpression time("\\*\\*Time:\\*\\* \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  \n");
        QCOMPARE(text.count(time), 2);
        text.replace(time, "**Time:** T  \n");
        QCOMPARE(text,
                 "## Recommendation Notification\n\n**Time:** T  \n**Model:** grok-x  \n**Title:** Book it\n\n"
                 "### Node Weight Scoring\n\n**Topic:** Rust\n```\n"
                 "windowed    = 0.1*session + 0.1*sameDay + 0.2*prevDay + 0.6*sevenDay = 0.67\n"
                 "depth       = min(2.0, (log2(1+visits) + log2(1+mins)) * 0.15)       = 1.00\n"
                 "connectivity = min(3.0, relatedTopics.count * 0.3)                    = 1.00\n"
                 "breadth     = min(2.0, (urlCount + domainCount) * 0.15)               = 0.30\n"
                 "velocity    = min(2.0, (recentVisits / cumVisits) * 2.0)              = 0.00\n"
                 "nodeWeight  = windowed + depth + connectivity + breadth + velocity     = 2.97\n```\n\n"
                 "### AI Scoring\n\n- AI quality score (1-10): **6**\n- Threshold: >= 5 to surface\n- Result: **PASSED**\n\n"
                 "**Total Score: 6/10**\n\n---\n"
                 "## Insight Notification\n\n**Time:** T  \n**Model:** claude-y  \n**Title:** Seen it  \n**Kind:** deep_focus\n\n"
                 "### Node Weight Scoring\n\n### AI Scoring\n\n- AI quality score (1-10): **6**\n- Threshold: >= 7 to surface\n"
                 "- Result: **FILTERED**\n\n**Total Score: 6/10**\n\n---\n");
    }

    // The support folder is made with its parents, and the log starts empty.
    void createsFolderAndEmptyLog() {
        QTemporaryDir dir;
        // Two folder levels below the temporary directory do not exist yet.
        setSupportFolderOverride(dir.filePath("deep/er/Cadrix"));
        const QString path = NotificationLogManager::ensureLogFile();
        QCOMPARE(path, dir.filePath("deep/er/Cadrix/notification_logs.md"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.size(), 0);
        // Masking with the group and other read bits must leave no bits set.
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }

    // A named pipe in the log's place is never opened: the entry is dropped, nothing waits.
    void aPipeInTheLogsPlaceBlocksNothing() {
        QTemporaryDir dir;
        setSupportFolderOverride(dir.path());
        UserDefaults::shared().setBool("showNotificationLogs", true);
        // Opening a FIFO for writing blocks until a reader appears, so the test would hang if the
        // manager opened the file here.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("notification_logs.md")).constData(), 0600), 0);
        NotificationLogManager::shared().logInsightNotification("T", "deep_focus", 8, {}, "m", 7);
        // The pipe is still in place: it was neither replaced by a regular file nor written to.
        QVERIFY(QFileInfo(dir.filePath("notification_logs.md")).isFile() == false);
    }

    // An existing log is kept as it is.
    void keepsAnExistingLog() {
        QTemporaryDir dir;
        setSupportFolderOverride(dir.path());
        QFile file(dir.filePath("notification_logs.md"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("## Recommendation\n");
        file.close();
        // The path of an existing log is returned, and its contents must stay as written.
        QCOMPARE(NotificationLogManager::ensureLogFile(), file.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("## Recommendation\n"));
    }

    // A folder that cannot be made gives no path (and opening then does nothing).
    void unusableFolder() {
        QTemporaryDir dir;
        // A regular file at this path makes any directory below it impossible to create.
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        setSupportFolderOverride(dir.filePath("file/Cadrix"));
        QVERIFY(NotificationLogManager::ensureLogFile().isEmpty());
        // With no usable path, opening the log must simply return.
        NotificationLogManager().openNotificationLog();
    }
};

// Runs the slots without creating a GUI application.
QTEST_GUILESS_MAIN(TestNotificationLogManager)
#include "tst_notificationlogmanager.moc"
