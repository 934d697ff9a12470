#include "notifications/NotificationLogManager.h"
#include "platform/SupportFolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace cadrix;

class TestNotificationLogManager : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { setSupportFolderOverride({}); }

    // The support folder is made with its parents, and the log starts empty.
    void createsFolderAndEmptyLog() {
        QTemporaryDir dir;
        setSupportFolderOverride(dir.filePath("deep/er/Cadrix"));
        const QString path = NotificationLogManager::ensureLogFile();
        QCOMPARE(path, dir.filePath("deep/er/Cadrix/notification_logs.md"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.size(), 0);
    }

    // An existing log is kept as it is.
    void keepsAnExistingLog() {
        QTemporaryDir dir;
        setSupportFolderOverride(dir.path());
        QFile file(dir.filePath("notification_logs.md"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("## Recommendation\n");
        file.close();
        QCOMPARE(NotificationLogManager::ensureLogFile(), file.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("## Recommendation\n"));
    }

    // A folder that cannot be made gives no path (and opening then does nothing).
    void unusableFolder() {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        setSupportFolderOverride(dir.filePath("file/Cadrix"));
        QVERIFY(NotificationLogManager::ensureLogFile().isEmpty());
        NotificationLogManager().openNotificationLog();
    }
};

QTEST_GUILESS_MAIN(TestNotificationLogManager)
#include "tst_notificationlogmanager.moc"
