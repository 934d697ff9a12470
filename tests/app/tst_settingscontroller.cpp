/*
 * Drives SettingsController against the shared test store and a test clock. It checks the values
 * the controller reads back, the keys its setters write, which developer controls it reveals, how
 * its two account loads land and how the copy button's title times out. Each test builds its
 * controller from an Account made by `account`, whose two coroutines answer either at once or
 * after a delay on the clock. A test therefore decides when the user id and metadata arrive by
 * advancing the clock. Tests that need the account answers call load() first; the rest read only
 * the store.
 */
#include "app/SettingsController.h"
#include "platform/UserDefaults.h"

#include "StoredDefaults.h"
#include "TestClock.h"

#include <QSignalSpy>
#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;

namespace {

// An account whose answers come at once, or after `delay` on the test clock.
SettingsController::Account account(std::optional<QString> id, std::optional<UserMeta> meta,
                                    test::TestClock* clock = nullptr, std::chrono::milliseconds delay = 0ms) {
    // The lambdas capture by value, so each coroutine keeps its own copy of the answer, the clock
    // pointer and the delay after `account` returns. This first one answers the user id request.
    return {[=]() -> QCoro::Task<std::optional<QString>> {
                // Without a clock nothing is awaited, so the answer is ready as soon as the
                // coroutine runs, which lets tests check right after load().
                if (clock)
                    co_await clock->sleep(delay);
                co_return id;
            },
            [=]() -> QCoro::Task<std::optional<UserMeta>> {
                // The metadata coroutine waits the same way before answering.
                if (clock)
                    co_await clock->sleep(delay);
                co_return meta;
            }};
}

// Metadata with its single flag set; the visibility tests treat that flag as root administrator.
const UserMeta rootAdmin{true};

} // namespace

class TestSettingsController : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function, so each test begins with a fresh store that only its own
    // writes and storeDefaults fill.
    void init() { UserDefaults::useTestStore(); }

    // An empty store reads as the screen's initial values.
    void emptyStore() {
        test::TestClock clock;
        // No load() call, so the account answers never arrive and the id text stays at its
        // placeholder.
        SettingsController c(account({}, {}), clock);
        QVERIFY(!c.developerModeEnabled());
        QVERIFY(c.pollRecsEnabled());
        QVERIFY(!c.showNotificationLogs());
        QCOMPARE(c.devAIModel(), "grok");
        QCOMPARE(c.defaultAIModel(), "grok");
        QCOMPARE(c.notificationFrequency(), NotificationFrequencyOption::balanced);
        QCOMPARE(c.selectedBrowser(), BrowserKind::chrome);
        QCOMPARE(c.userIdText(), QString::fromUtf8("Loading…"));
        // The developer switch stays hidden until metadata says the user is an administrator.
        QVERIFY(!c.showsDeveloperSwitch());
    }

    // Each control writes its own key at once.
    void controlsWriteTheirKeys() {
        test::TestClock clock;
        SettingsController c(account({}, {}), clock);
        UserDefaults& store = UserDefaults::shared();
        // Each setter is followed at once by a store read with no clock advance, so the write is
        // synchronous; options are stored as lowercase or hyphenated text.
        c.setNotificationFrequency(NotificationFrequencyOption::frequent);
        QCOMPARE(store.stringValue("notificationFrequency"), "frequent");
        c.setDeveloperModeEnabled(true);
        QCOMPARE(store.optionalBool("developerModeEnabled"), std::optional(true));
        c.setPollRecsEnabled(false);
        QCOMPARE(store.optionalBool("pollRecsEnabled"), std::optional(false));
        c.setShowNotificationLogs(true);
        QCOMPARE(store.optionalBool("showNotificationLogs"), std::optional(true));
        c.setDevAIModel(AIModelSelection::claudeSonnet);
        QCOMPARE(store.stringValue("devAIModel"), "claude-sonnet");
        c.setDefaultAIModel(AIModelSelection::claudeHaiku);
        QCOMPARE(store.stringValue("defaultAIModel"), "claude-haiku");
        c.selectBrowser(BrowserKind::safari);
        QCOMPARE(store.stringValue("selectedBrowser"), "safari");
    }

    // Texts that name no option read as the fallback but stay stored until the user chooses.
    void unrecognisedStoredTexts() {
        // Seeds texts that match no option of their kind.
        test::storeDefaults({"notificationFrequency=often", "selectedBrowser=netscape", "devAIModel=gpt"});
        test::TestClock clock;
        SettingsController c(account({}, {}), clock);
        QCOMPARE(c.notificationFrequency(), NotificationFrequencyOption::balanced);
        QCOMPARE(c.selectedBrowser(), BrowserKind::chrome);
        // The AI model getter returns the stored text as it is, rather than mapping it to an
        // option.
        QCOMPARE(c.devAIModel(), "gpt"); // no segment carries it
        QCOMPARE(UserDefaults::shared().stringValue("selectedBrowser"), "netscape");
        // Chrome is already what the controller reports, but the comparison is made against the
        // stored text, which is still "netscape".
        c.selectBrowser(BrowserKind::chrome); // the stored text was not "chrome", so it is written
        QCOMPARE(UserDefaults::shared().stringValue("selectedBrowser"), "chrome");
    }

    // Choosing the stored browser writes nothing (so no browser switch starts).
    void choosingTheStoredBrowserChangesNothing() {
        test::storeDefaults({"selectedBrowser=firefox"});
        test::TestClock clock;
        SettingsController c(account({}, {}), clock);
        // Counting the store's changed signal shows whether selectBrowser wrote anything at all.
        QSignalSpy writes(&UserDefaults::shared(), &UserDefaults::changed);
        c.selectBrowser(BrowserKind::firefox);
        QCOMPARE(writes.count(), 0);
        c.selectBrowser(BrowserKind::brave);
        QCOMPARE(writes.count(), 1);
    }

    // Each row pairs a stored browser text with the expected menu labels, given that only three
    // kinds are installed.
    void browserMenu_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("labels");
        const QString check = QString::fromUtf8("✓  ");
        QTest::newRow("stored installed") << "firefox" << QStringList{"Chrome", check + "Firefox", "Opera"};
        // "lynx" reads as the chrome fallback, so Chrome gets the check mark even though the
        // stored text differs.
        QTest::newRow("unrecognised counts as chrome") << "lynx" << QStringList{check + "Chrome", "Firefox", "Opera"};
        // A stored kind that is not installed is left out of the menu, so no entry carries the
        // mark.
        QTest::newRow("stored not installed") << "brave" << QStringList{"Chrome", "Firefox", "Opera"};
    }
    // The installed browsers in case order; the stored one carries the check mark.
    void browserMenu() {
        QFETCH(QString, stored);
        QFETCH(QStringList, labels);
        test::storeDefaults({"selectedBrowser=" + stored});
        test::TestClock clock;
        SettingsController c(account({}, {}), clock);
        // The predicate names opera first, yet Opera is listed last.
        const auto installed = [](BrowserKind b) {
            return b == BrowserKind::opera || b == BrowserKind::chrome || b == BrowserKind::firefox;
        };
        QStringList shown;
        for (const auto& entry : c.browserMenu(installed))
            shown << entry.label;
        QCOMPARE(shown, labels);
        // With nothing installed the menu is empty rather than holding a lone fallback entry.
        QVERIFY(c.browserMenu([](BrowserKind) { return false; }).isEmpty());
    }

    // The expected flags follow a pattern: the switch needs only admin, the options need admin and
    // developer mode, and View Logs needs all three. For example, row three (admin, developer mode
    // on, logs off) gives true, true, false.
    void visibility_data() {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("developerMode");
        QTest::addColumn<bool>("logs");
        QTest::addColumn<bool>("developerSwitch");
        QTest::addColumn<bool>("options");
        QTest::addColumn<bool>("viewLogs");
        QTest::newRow("user, everything on") << false << true << true << false << false << false;
        QTest::newRow("admin, developer mode off") << true << false << true << true << false << false;
        QTest::newRow("admin, developer mode on") << true << true << false << true << true << false;
        QTest::newRow("admin, developer mode and logs on") << true << true << true << true << true << true;
    }
    void visibility() {
        QFETCH(bool, admin);
        QFETCH(bool, developerMode);
        QFETCH(bool, logs);
        // The flags go into the store before the controller is built, so it reads them from there.
        UserDefaults::shared().setBool("developerModeEnabled", developerMode);
        UserDefaults::shared().setBool("showNotificationLogs", logs);
        test::TestClock clock;
        SettingsController c(account({}, UserMeta{admin}), clock);
        // The account answers at once, so the admin flag is known when load() returns.
        c.load();
        QTEST(c.showsDeveloperSwitch(), "developerSwitch");
        QTEST(c.showsDeveloperOptions(), "options");
        QTEST(c.showsViewLogs(), "viewLogs");
    }

    // Switching developer mode off hides the options and leaves their values in force.
    void developerModeOffKeepsTheOptions() {
        test::TestClock clock;
        SettingsController c(account({}, rootAdmin), clock);
        c.load();
        // Developer mode is switched on first, so the changes below are made while the options are
        // shown.
        c.setDeveloperModeEnabled(true);
        c.setPollRecsEnabled(false);
        c.setDevAIModel(AIModelSelection::claudeHaiku);
        c.setDeveloperModeEnabled(false);
        QVERIFY(!c.showsDeveloperOptions());
        QVERIFY(!c.pollRecsEnabled());
        QCOMPARE(c.devAIModel(), "claude-haiku");
    }

    // The two loads land independently; no metadata leaves the flag off; late answers to a gone
    // screen are dropped.
    void loads() {
        test::TestClock clock;
        {
            // Both answers wait 100 ms; the metadata answer is nullopt.
            SettingsController c(account(QString("ABC-123"), std::nullopt, &clock, 100ms), clock);
            QSignalSpy changed(&c, &SettingsController::changed);
            c.load();
            QCOMPARE(c.userIdText(), QString::fromUtf8("Loading…"));
            // Advancing by exactly the delay lets both coroutines finish.
            clock.advance(100ms);
            QCOMPARE(c.userId(), std::optional<QString>("ABC-123"));
            QVERIFY(!c.isRootAdmin());
            // One changed signal in total across both answers.
            QCOMPARE(changed.count(), 1);
        }
        auto gone = std::make_unique<SettingsController>(account(QString("X"), rootAdmin, &clock, 100ms), clock);
        gone->load();
        // The controller is destroyed while both sleeps are still pending.
        gone.reset();
        clock.advance(100ms); // must not touch the destroyed controller
        // No sleep is left waiting once the delay has passed.
        QCOMPARE(clock.pendingSleeps(), 0);
    }

    // "Copied" shows for 1.5 s after the first press; a second press does not extend it.
    void copyUserId() {
        test::TestClock clock;
        QStringList pasted;
        // The third argument replaces the clipboard write, so each copied text lands in `pasted`.
        SettingsController c(account(QString("USER-1"), {}), clock, [&](const QString& t) { pasted << t; });
        // Before load() there is no user id, so the press neither pastes nor changes the title.
        c.copyUserId(); // no id yet: nothing
        QVERIFY(pasted.isEmpty());
        QCOMPARE(c.copyTitle(), "Copy");

        c.load();
        c.copyUserId();
        QCOMPARE(pasted, QStringList{"USER-1"});
        QCOMPARE(c.copyTitle(), "Copied");
        // At 1000 ms a second press pastes again, while the title timer keeps counting from the
        // first press.
        clock.advance(1000ms);
        c.copyUserId();
        QCOMPARE(pasted.size(), 2);
        // 1499 ms after the first press the title still reads "Copied"; at 1500 ms it reverts.
        clock.advance(499ms);
        QCOMPARE(c.copyTitle(), "Copied");
        clock.advance(1ms);
        QCOMPARE(c.copyTitle(), "Copy");
        // At 2500 ms the second press's timer ends and leaves the title alone.
        clock.advance(1000ms); // the second timer ends without effect
        QCOMPARE(c.copyTitle(), "Copy");
    }

    void versionText_data() {
        QTest::addColumn<std::optional<QString>>("shortVersion");
        QTest::addColumn<std::optional<QString>>("build");
        QTest::addColumn<QString>("text");
        QTest::newRow("both") << std::optional<QString>("1.4.2") << std::optional<QString>("87") << "Version 1.4.2 (build 87)";
        // Each missing part falls back on its own: the short version to "0.00.00" and the build to
        // "0".
        QTest::newRow("neither") << std::optional<QString>() << std::optional<QString>() << "Version 0.00.00 (build 0)";
        QTest::newRow("no build") << std::optional<QString>("2.0") << std::optional<QString>() << "Version 2.0 (build 0)";
    }
    void versionText() {
        QFETCH(std::optional<QString>, shortVersion);
        QFETCH(std::optional<QString>, build);
        // versionText is static, so no controller or store is needed.
        QTEST(SettingsController::versionText(shortVersion, build), "text");
    }
};

QTEST_GUILESS_MAIN(TestSettingsController)
#include "tst_settingscontroller.moc"
