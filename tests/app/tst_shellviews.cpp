/*
 * Drives the main window and its screens through whole routes: browser choice, the full disk
 * access wait, splash, onboarding, history and settings. Fixture gives each test a shared test
 * clock, a history service with two fixed entries, a permission manager over a private home folder
 * and a counter for history pipeline starts. It must be built before any view, because the views
 * find the clock and backend through the shared setters. Tests seed the store with storeDefaults
 * to start partway along a route. They move on by advancing the clock, pressing buttons or calling
 * the router, then check which screen MainView reports and whether its FadeStack is animating.
 */
#include "app/AppStartup.h"
#include "app/FullDiskAccessView.h"
#include "app/MainRouter.h"
#include "app/MainView.h"
#include "platform/ProcessingStripManager.h"
#include "app/ProcessingStripsSection.h"
#include "app/SettingsView.h"
#include "app/AppDelegate.h"
#include "backend/SessionStorage.h"
#include "backend/SupabaseService.h"
#include "history/BrowserHistoryService.h"
#include "history/PermissionManager.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "onboarding/BrowserPickerView.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/SplashView.h"
#include "search/FooterBar.h"
#include "search/HistoryListView.h"
#include "search/HistoryTabView.h"
#include "search/SearchBarView.h"
#include "app/HistoryView.h"
#include "ui/Button.h"
#include "ui/FadeStack.h"
#include "ui/Fonts.h"
#include "ui/Label.h"
#include "ui/SymbolView.h"

#include "InstalledFirefox.h"
#include "StoredDefaults.h"
#include "TestClock.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;

namespace {

// Every entry has the same visit time, so entries differ only by url and title; the id is made
// from the url and the visit.
HistoryEntry entry(const QString& url, const QString& title) {
    const QDateTime visit = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return HistoryEntry{HistoryEntry::makeId(url, visit), url, title, QUrl(url).host(), visit, 1, 10.0, std::nullopt};
}

// The main window over a history service with a fixed history, a permission manager over a private
// home folder, and firefox installed (a desktop entry in a private data folder).
struct Fixture {
    test::TestClock clock;
    QTemporaryDir home;
    QList<HistoryEntry> history{entry("https://a.com/1", "First page"), entry("https://b.com/2", "Second page")};
    // The reader ignores the browser kind and returns the fixed history with no errors, ready at
    // once.
    BrowserHistoryService historyService{[this](BrowserKind) { return QtFuture::makeReadyFuture(HistoryReadResult{history, {}}); }, clock};
    // Built in the constructor body, after grantAccess may already have created the history file.
    std::unique_ptr<PermissionManager> permissions;
    // These count calls to the open-window callback and posts of the pipeline start notification.
    int windowOpens = 0;
    int pipelinePosts = 0;
    // Context object handed to the notification observer.
    QObject context;

    // The settings screen asks the backend for the user; here no backend is configured.
    SupabaseService backend{BackendSettings(), nullptr, clock};

    explicit Fixture(bool access = false) {
        // Views and services built after this read the shared clock and backend, so both must be
        // set first.
        Clock::setShared(&clock);
        SupabaseService::setShared(&backend);
        if (access)
            grantAccess();
        permissions = std::make_unique<PermissionManager>(home.path(), clock);
        // Each post of the pipeline start notification increments pipelinePosts, which tests use
        // to see when the history pipeline is told to start.
        NotificationCenter::shared().observe(QString::fromLatin1(AppStartup::startHistoryPipelineNotification), &context,
                                             [this](const QVariantMap&) { ++pipelinePosts; });
    }
    ~Fixture() {
        // Clears the shared pointers before the clock and backend members are destroyed, so no
        // later test reaches them.
        Clock::setShared(nullptr);
        SupabaseService::setShared(nullptr);
    }
    void grantAccess() {
        // Access counts as granted once this history file exists under the private home; the file
        // is created empty.
        QDir(home.path()).mkpath("Library/Safari");
        QFile file(home.filePath("Library/Safari/History.db"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    std::unique_ptr<MainView> mainView() {
        // The callback counts requests to open the main window.
        auto view = std::make_unique<MainView>(historyService, *permissions, [this] { ++windowOpens; });
        view->show();
        return view;
    }
};

template <typename T>
T* screenOf(MainView& view) {
    // Returns null when the current screen is not a T, which tests use to ask which screen is up.
    return qobject_cast<T*>(view.currentScreen());
}

} // namespace

class TestShellViews : public QObject {
    Q_OBJECT
    QTemporaryDir m_data;

private slots:
    void initTestCase() {
        // Runs once; m_data outlives every test, so the one installed browser stays installed
        // throughout.
        QVERIFY(test::installOnlyFirefox(m_data.path()));
    }
    void init() {
        UserDefaults::useTestStore();
        // Cleared before each test so theWindow can show that building MainView sets it.
        openMainWindowAction() = nullptr;
    }

    void theWindow() {
        Fixture f;
        auto view = f.mainView();
        QCOMPARE(view->objectName(), QString("main"));
        QCOMPARE(view->windowTitle(), QString("Norvo"));
        QCOMPARE(view->size(), QSize(480, 820));
        // Equal minimum and maximum sizes keep the window fixed at 480 by 820.
        QCOMPARE(view->minimumSize(), view->maximumSize());
        // Opening the window puts no control into keyboard focus.
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        // Focus rests on the window itself, not on any child.
        QCOMPARE(QApplication::focusWidget(), view.get());
        QVERIFY(openMainWindowAction());
        openMainWindowAction()();
        QCOMPARE(f.windowOpens, 1);
    }

    // A first launch: browser choice, splash, onboarding, history, settings and back.
    void theFirstRoute() {
        Fixture f;
        auto view = f.mainView();
        auto* picker = screenOf<BrowserPickerView>(*view);
        QVERIFY(picker);
        // Selecting a browser that is not installed leaves no selection, so continuing stays on
        // the picker.
        picker->select(BrowserKind::chrome); // not installed here
        QVERIFY(!picker->selection());
        picker->continueWithSelection();
        QCOMPARE(view->screen(), MainScreen::browserPicker);

        picker->select(BrowserKind::firefox);
        picker->continueWithSelection();
        QCOMPARE(UserDefaults::shared().stringValue("selectedBrowser"), QString("firefox"));
        // Continuing with an installed browser stores it and posts the pipeline start once.
        QCOMPARE(f.pipelinePosts, 1);
        QVERIFY(screenOf<SplashView>(*view));
        QVERIFY(view->findChild<FadeStack*>()->isTransitioning()); // the 0.3-second fade

        // The first launch plays the long splash, 21.5 seconds.
        QVERIFY(screenOf<SplashView>(*view)->isFirstTime());
        // One millisecond short of the long splash still shows it; the next millisecond moves to
        // onboarding.
        f.clock.advance(21499ms);
        QVERIFY(screenOf<SplashView>(*view));
        f.clock.advance(1ms);
        QVERIFY(screenOf<OnboardingView>(*view));
        // Three presses walk the three onboarding pages to the history screen.
        for (int screen = 0; screen < 3; ++screen) // "Next", "Next", "Get Started"
            screenOf<OnboardingView>(*view)->press();
        auto* history = screenOf<HistoryView>(*view);
        QVERIFY(history);
        QVERIFY(!view->findChild<FadeStack*>()->isTransitioning()); // no animation

        // Waits for the first history load so the list holds both fixed entries as cards.
        QCoro::waitFor(f.historyService.loadOnStart());
        const HistoryListView* list = history->historyTab()->list();
        QStringList cards;
        for (const HistoryListView::Row& row : list->rows())
            if (row.kind == HistoryListView::Row::card)
                cards.append(list->entries()[row.entry].title());
        QCOMPARE(cards.size(), 2);
        // The title may be shown with extra text after it, so a prefix match is also accepted.
        QVERIFY(cards.contains("First page") || cards[0].startsWith("First page") || cards[1].startsWith("First page"));

        view->router().openSettings();
        QVERIFY(screenOf<SettingsView>(*view));
        // Settings open and close without a fade.
        QVERIFY(!view->findChild<FadeStack*>()->isTransitioning());
        view->router().closeSettings();
        QVERIFY(screenOf<HistoryView>(*view));

        // Settings opened from a tab close back onto that tab, in a new window state.
        history = screenOf<HistoryView>(*view);
        history->model().selectTab(HistoryView::ActiveMode::calendar);
        // An expanded card is set up to show that this state is not carried back.
        history->model().toggleEntryExpansion("some card");
        history->footer()->settingsButton()->click();
        QVERIFY(screenOf<SettingsView>(*view));
        view->router().closeSettings();
        // Closing builds a new HistoryView, which keeps the tab that settings were opened from but
        // starts with no expanded cards.
        QVERIFY(screenOf<HistoryView>(*view) && screenOf<HistoryView>(*view) != history);
        QCOMPARE(screenOf<HistoryView>(*view)->model().activeMode(), HistoryView::ActiveMode::calendar);
        QVERIFY(screenOf<HistoryView>(*view)->model().expandedIDs().isEmpty());
        // Once back, a later visit to the settings from the History tab returns there.
        screenOf<HistoryView>(*view)->model().selectTab(HistoryView::ActiveMode::history);
        screenOf<HistoryView>(*view)->footer()->settingsButton()->click();
        view->router().closeSettings();
        QCOMPARE(screenOf<HistoryView>(*view)->model().activeMode(), HistoryView::ActiveMode::history);
    }

    // "Norvo" is drawn in the product word's face wherever it shows: the history header and the
    // settings (the first-run screens and splashes draw it with the same face).
    void theProductWordHasOneFace() {
        // The stored flags skip browser choice and onboarding.
        test::storeDefaults({"hasSelectedBrowser=true", "hasCompletedOnboarding=true"});
        Fixture f;
        HistoryView history(f.historyService, [] {});
        // Built with no controller argument, so it asks the shared backend; Fixture supplies one
        // with no settings.
        SettingsView settings([] {});
        const QFont face = Fonts::productWord(14);
        for (QWidget* screen : {static_cast<QWidget*>(&history), static_cast<QWidget*>(&settings)}) {
            QList<Label*> words;
            for (Label* label : screen->findChildren<Label*>())
                if (label->text() == "Norvo")
                    words << label;
            // Each screen has exactly one label with the product word, set in the face's family
            // and weight at 14 pixels.
            QCOMPARE(words.size(), 1);
            QCOMPARE(words[0]->font().family(), face.family());
            QCOMPARE(words[0]->font().weight(), face.weight());
            QCOMPARE(words[0]->font().pixelSize(), 14);
        }
    }

    void safariWaitsForAccess() {
        // A stored browser whose history sits in the protected folder, with setup already done,
        // leads straight to the full disk access screen.
        test::storeDefaults({"hasSelectedBrowser=true", "selectedBrowser=safari", "hasCompletedOnboarding=true"});
        Fixture f;
        auto view = f.mainView();
        auto* screen = screenOf<FullDiskAccessView>(*view);
        QVERIFY(screen);
        QStringList labels;
        for (Label* label : screen->findChildren<Label*>())
            labels << label->text();
        QVERIFY(labels.contains("Norvo reads your Safari history file to capture pages as you browse."));
        QVERIFY(labels.contains("Safari's history is stored in a protected folder that requires Full Disk Access."));
        QVERIFY(labels.contains("Your history stays on this computer. Only page titles and addresses go to the AI service, to name topics."));
        QVERIFY(labels.contains("One permission needed"));

        LogCapture log;
        screen->enableButton()->click();
        // Each press starts the poll anew, so the log line appears twice.
        screen->enableButton()->click(); // restarts the poll
        QCOMPARE(log.lines().count("[FDA] starting poll every 2s…"), 2);
        // One poll interval without access keeps the screen and posts nothing.
        f.clock.advance(2s);
        QCOMPARE(view->screen(), MainScreen::fullDiskAccess);
        QCOMPARE(f.pipelinePosts, 0);

        // Once the file exists, the next poll moves on to the splash and posts the pipeline start
        // once.
        f.grantAccess();
        f.clock.advance(2s);
        QTRY_COMPARE(view->screen(), MainScreen::splash);
        QCOMPARE(f.pipelinePosts, 1);
    }

    void enableAfterTheGrantDoesNothing() {
        test::storeDefaults({"selectedBrowser=safari"});
        // Access is granted before the permission manager is built, so enable finds it already in
        // place and logs nothing.
        Fixture f(true);
        FullDiskAccessView screen(*f.permissions, BrowserKind::safari);
        LogCapture log;
        screen.enable();
        QVERIFY(log.lines().isEmpty());
    }

    void reasonRowsWrapWithinTheColumn() {
        Fixture f;
        FullDiskAccessView screen(*f.permissions, BrowserKind::firefox);
        screen.resize(480, 820);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        for (Label* label : screen.findChildren<Label*>()) {
            if (!label->text().contains("history"))
                continue;
            QVERIFY(label->wordWrap());
            // Labels that mention history must wrap and must end at x ≤ 450, the right edge of a
            // 420-wide column centred in the 480-wide screen. They must also be tall enough for
            // their wrapped text.
            QVERIFY(label->mapTo(&screen, QPoint(label->width(), 0)).x() <= (480 + 420) / 2);
            QVERIFY(label->height() >= label->heightForWidth(label->width()));
        }
        QStringList symbols;
        for (SymbolView* symbol : screen.findChildren<SymbolView*>()) {
            QVERIFY(!symbol->size().isEmpty());
            symbols << symbol->symbol();
        }
        // One symbol per reason row, in row order, each with a non-empty size.
        QCOMPARE(symbols, (QStringList{"lock.shield", "clock.arrow.circlepath", "internaldrive", "lock.laptopcomputer"}));
    }

    // The main window shows the updater strip over every screen and no other strip; the history
    // window shows every strip but the updater's.
    void stripsOverTheScreens() {
        test::storeDefaults({"hasSelectedBrowser=true", "hasCompletedOnboarding=true"});
        Fixture f;
        auto view = f.mainView();
        ProcessingStripManager& strips = ProcessingStripManager::shared();
        // Only direct children count, so this is the main window's own section and not the one
        // inside the history screen.
        auto* section = view->findChild<ProcessingStripsSection*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(section);
        strips.show({"updater", "Norvo 2.0 is available", ProcessingStripManager::Tone::yellow, QString("Update"), [] {}});
        // Two strips go up on the shared manager, but the main section shows only the updater's.
        strips.show({"bg-brain", "building 7 day brain", ProcessingStripManager::Tone::indigo, std::nullopt, {}});
        QCOMPARE(section->stripViews().size(), 1);
        QVERIFY(screenOf<SplashView>(*view));

        view->router().finishSplash();
        // The fade runs on the test clock, so advancing it lets the transition finish.
        f.clock.advance(1s); // the cross-fade runs on the application clock
        QTRY_VERIFY(screenOf<HistoryView>(*view) && !view->findChild<FadeStack*>()->isTransitioning());
        auto* historySection = screenOf<HistoryView>(*view)->findChild<ProcessingStripsSection*>();
        // The history window shows the other strip, while the main section keeps its one.
        QCOMPARE(historySection->stripViews().size(), 1);
        QCOMPARE(section->stripViews().size(), 1);
        // The main section sits flush with the window's bottom edge.
        QVERIFY(section->geometry().bottom() == view->rect().bottom());
        // The manager is shared across tests, so both strips are removed here.
        strips.hide("updater");
        strips.hide("bg-brain");
    }

    // Tab from the search field goes on to the history cards, also once the settings have been
    // opened and closed (the History tab is then made anew).
    void tabFromTheSearchFieldReachesTheCardsAfterSettings() {
        test::storeDefaults({"hasSelectedBrowser=true", "hasCompletedOnboarding=true"});
        Fixture f;
        auto view = f.mainView();
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        view->router().finishSplash();
        // Advances past the fade and waits until the stack stops transitioning.
        const auto settle = [&] {
            f.clock.advance(1s);
            QTRY_VERIFY(!view->findChild<FadeStack*>()->isTransitioning());
        };
        const auto tabReachesTheCards = [&]() -> bool {
            auto* history = screenOf<HistoryView>(*view);
            if (!history)
                return false;
            HistoryListView* list = history->historyTab()->list();
            // Waits until the list is visible and holds rows, up to the test's generous timeout.
            if (!QTest::qWaitFor([&] { return list->isVisible() && list->rowCount() > 0; }, test::kGenerousWaitMs))
                return false;
            QWidget* field = history->searchBar()->field();
            field->setFocus(Qt::MouseFocusReason);
            // Around the whole window at most once.
            for (int i = 0; i < 40; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget* focus = QApplication::focusWidget();
                if (focus == list || list->isAncestorOf(focus))
                    return true;
                if (focus == field)
                    return false;
            }
            return false;
        };
        settle();
        // Loads the fixed history into the list before the first check.
        f.historyService.reloadEntries();
        QVERIFY(tabReachesTheCards());

        view->router().openSettings();
        settle();
        QVERIFY(screenOf<SettingsView>(*view));
        view->router().closeSettings();
        settle();
        // The History tab made anew after settings must still follow the field in the tab chain.
        QVERIFY(tabReachesTheCards());
    }

    void aReopenedWindowShowsTheSplashAgain() {
        test::storeDefaults({"hasSelectedBrowser=true", "hasCompletedOnboarding=true"});
        Fixture f;
        {
            auto view = f.mainView();
            // Finishing the splash goes straight to history because onboarding is done.
            view->router().finishSplash();
            QCOMPARE(view->screen(), MainScreen::history);
        }
        // A second window built on the same fixture starts again at the splash.
        auto view = f.mainView();
        QVERIFY(screenOf<SplashView>(*view));
        QVERIFY(!screenOf<SplashView>(*view)->isFirstTime()); // onboarding done: the short splash
    }
};

QTEST_MAIN(TestShellViews)
#include "tst_shellviews.moc"
