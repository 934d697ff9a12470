#include "app/AppDelegate.h"
#include "app/CadrixApp.h"
#include "app/MainView.h"
#include "backend/FileSessionStorage.h"
#include "backend/SupabaseService.h"
#include "history/BrowserHistoryService.h"
#include "history/PermissionManager.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include "StandInBackend.h"
#include "TestClock.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QTemporaryDir>
#include <QtTest>

using namespace cadrix;

class TestCadrixApp : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        UserDefaults::useTestStore();
    }

    // Without a system tray nothing could bring a closed window back: closing it quits.
    void quitsOnWindowCloseWithoutATray() {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("this desktop has a system tray");
        QTemporaryDir runtime;
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8()); // an instance channel of its own
        test::TestClock clock;
        test::StandInBackend backend(clock);
        QVERIFY(backend.listen());
        backend.setAppConfigRows(QJsonArray{QJsonObject{{"key", "probe"}, {"value", "1"}}});
        SupabaseService supabase(backend.settings(), std::make_unique<FileSessionStorage>(m_home.filePath("session2.json")), clock);
        SupabaseService::setShared(&supabase);

        CadrixApp app(*qApp);
        bool closed = false, timedOut = false;
        QTimer closer;
        closer.callOnTimeout([&] {
            // Closed once the launch's backend steps are done: a step still waiting for the
            // network when this test's objects are gone would resume in the next test.
            if (app.mainWindow() && app.mainWindow()->isVisible() && !closed && supabase.configValue("probe")) {
                closed = true;
                app.mainWindow()->close();
            }
        });
        closer.start(50);
        QTimer::singleShot(20000, [&] {
            timedOut = true;
            QCoreApplication::quit();
        });
        app.exec();
        QApplication::setQuitOnLastWindowClosed(false);
        SupabaseService::setShared(nullptr);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        QVERIFY(closed);
        QVERIFY(!timedOut);
    }

    // Closing and reopening the main window keeps the long-lived objects and starts nothing again.
    void theWindowComesAndGoesTheServicesStay() {
        test::TestClock clock;
        test::StandInBackend backend(clock);
        QVERIFY(backend.listen());
        SupabaseService supabase(backend.settings(), std::make_unique<FileSessionStorage>(m_home.filePath("session.json")), clock);
        SupabaseService::setShared(&supabase);

        // Safari's probe speaks whether or not its file is there: it shows how often the manager is made.
        UserDefaults::shared().setString("selectedBrowser", "safari");
        LogCapture log;
        CadrixApp app(*qApp);
        QVERIFY(!app.mainWindow());
        app.openMainWindow();
        QPointer<MainView> first = app.mainWindow();
        QVERIFY(first && first->isVisible());
        BrowserHistoryService* history = &app.historyService();
        PermissionManager* permissions = &app.permissionManager();
        QTRY_COMPARE(backend.requests("/rest/v1/app_config").size(), 1); // the launch task ran

        app.openMainWindow(); // open already: brought forward, not made again
        QCOMPARE(app.mainWindow(), first.data());

        first->close();
        QTRY_VERIFY(!first);
        QVERIFY(!app.mainWindow());
        QVERIFY(openMainWindowAction()); // the tray and a cadrix URL can still open it
        openMainWindowAction()();
        QVERIFY(app.mainWindow() && app.mainWindow()->isVisible());
        QCOMPARE(app.mainWindow()->screen(), MainScreen::browserPicker);
        QCOMPARE(&app.historyService(), history);
        QCOMPARE(&app.permissionManager(), permissions);

        QTest::qWait(100);
        QCOMPARE(log.lines().filter("[FDA] init — checking path").size(), 1);
        QCOMPARE(backend.requests("/auth/v1/signup").size(), 1);
        QCOMPARE(backend.requests("/rest/v1/app_config").size(), 1);
        SupabaseService::setShared(nullptr);
    }
};

QTEST_MAIN(TestCadrixApp)
#include "tst_cadrixapp.moc"
