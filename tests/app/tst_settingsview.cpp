/*
 * Builds the real SettingsView on a SettingsController whose account answers at once, and shows it
 * at window size. The view is checked through its child widgets: visible label texts, buttons
 * found by text or accessible name, switches, segmented controls and sliders. Clicks, key presses
 * and slider moves stand in for the user, and each is checked against the key it writes to the
 * shared test store. A private data folder holding a single desktop entry makes one browser the
 * only installed one, which fixes what the browser menu can list.
 */
#include "app/SettingsController.h"
#include "app/SettingsView.h"
#include "platform/UserDefaults.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/Theme.h"

#include "InstalledFirefox.h"
#include "TestClock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QSlider>
#include <QtTest>

using namespace cadrix;

namespace {

// Both coroutines return at once, so the user id and the admin flag are ready as soon as the
// controller loads them.
SettingsController::Account account(bool admin) {
    return {[]() -> QCoro::Task<std::optional<QString>> { co_return QString("USER-42"); },
            [admin]() -> QCoro::Task<std::optional<UserMeta>> { co_return UserMeta{admin}; }};
}

// Collects the texts of labels visible relative to `view`, so labels inside hidden sections are
// left out even though they exist as children.
QStringList shownTexts(const QWidget& view) {
    QStringList texts;
    for (Label* label : view.findChildren<Label*>())
        if (label->isVisibleTo(&view))
            texts << label->text();
    return texts;
}

// Returns the first descendant of type T that `match` accepts, in findChildren order, or nullptr
// when none does. Callers that dereference the result rely on a match existing.
template <typename T>
T* find(const QWidget& view, const std::function<bool(T*)>& match) {
    for (T* widget : view.findChildren<T*>())
        if (match(widget))
            return widget;
    return nullptr;
}

} // namespace

class TestSettingsView : public QObject {
    Q_OBJECT
    QTemporaryDir m_data;

private slots:
    // Firefox is the one installed browser (a desktop entry in a private data folder).
    void initTestCase() {
        // Runs once for the class; m_data lives as long as the test object, so the entry stays in
        // place for every test.
        QVERIFY(test::installOnlyFirefox(m_data.path()));
    }
    void init() { UserDefaults::useTestStore(); }

    // Every user sees the header, the source, the frequency cards and the version; pressing a card
    // stores its option at once.
    void everyUsersScreen() {
        test::TestClock clock;
        int dismissed = 0;
        // The close callback counts dismissals so the Close button can be checked at the end.
        SettingsView view([&] { ++dismissed; }, new SettingsController(account(false), clock));
        view.resize(480, 820);
        view.show();
        const QStringList texts = shownTexts(view);
        // For a non-admin these texts must be visible while the developer switch label stays
        // absent.
        for (const char* expected : {"Settings", "Norvo", "Browsing source", "Where Norvo reads your history from",
                                     "Notification frequency"})
            QVERIFY2(texts.contains(expected), expected);
        QVERIFY(texts.contains(SettingsController::appVersionText()));
        QVERIFY(!texts.contains("Enable developer mode"));

        auto* minimal = find<QAbstractButton>(view, [](QAbstractButton* b) { return b->text() == "Minimal"; });
        auto* balanced = find<QAbstractButton>(view, [](QAbstractButton* b) { return b->text() == "Balanced"; });
        QVERIFY(minimal && balanced);
        // The store starts empty, so the balanced default is the checked card.
        QVERIFY(balanced->isChecked());
        // Clicking a card checks it and unchecks the others, and the store holds the new option
        // without any wait.
        QTest::mouseClick(minimal, Qt::LeftButton);
        QCOMPARE(UserDefaults::shared().stringValue("notificationFrequency"), "minimal");
        QVERIFY(minimal->isChecked());
        QVERIFY(!balanced->isChecked());

        // A click anywhere on the "Browsing source" row opens the menu, its title included.
        QTest::mouseClick(view.sourceRow(), Qt::LeftButton, {}, QPoint(8, view.sourceRow()->height() / 2));
        QTRY_VERIFY(view.browserMenu()->isVisible());
        view.browserMenu()->hide();
        view.rebuildBrowserMenu(); // filled from the installed browsers each time it opens
        // Only the browser from initTestCase is installed, so the menu holds a single entry.
        QCOMPARE(view.browserMenu()->actions().size(), 1);
        QCOMPARE(view.browserMenu()->actions().first()->text(), "Firefox");
        view.browserMenu()->actions().first()->trigger();
        QCOMPARE(UserDefaults::shared().stringValue("selectedBrowser"), "firefox");
        view.rebuildBrowserMenu();
        QCOMPARE(view.browserMenu()->actions().first()->text(), QString::fromUtf8("✓  Firefox"));

        auto* close = find<Button>(view, [](Button* b) { return b->accessibleName() == "Close"; });
        QVERIFY(close);
        close->click();
        QCOMPARE(dismissed, 1);
    }

    // Tab reaches each notification frequency card and draws the accent focus ring at its edge, as
    // on every other control; Space presses the focused card.
    void frequencyCardsShowTheKeyboardFocus() {
        test::TestClock clock;
        SettingsView view([] {}, new SettingsController(account(false), clock));
        view.resize(480, 820);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        const QColor accent = Theme::shared().color(SystemColor::accent);
        // Grabs the card and reads the pixel one logical pixel in from its left edge at mid
        // height. It counts as the ring when the summed RGB distance to the accent is under 40 and
        // alpha is above 200.
        const auto ringShown = [&](QWidget* card) {
            const QImage image = card->grab().toImage();
            const QColor edge = image.pixelColor(QPoint(int(image.devicePixelRatio()), image.height() / 2));
            return qAbs(edge.red() - accent.red()) + qAbs(edge.green() - accent.green()) + qAbs(edge.blue() - accent.blue()) < 40 &&
                   edge.alpha() > 200;
        };
        const QStringList cards{"Minimal", "Balanced", "Frequent"};
        // No card shows the ring before keyboard focus reaches it.
        for (const QString& label : cards)
            QVERIFY2(!ringShown(find<QAbstractButton>(view, [&](QAbstractButton* b) { return b->text() == label; })), qPrintable(label));
        QStringList reached;
        // Presses Tab up to 20 times, stopping once all three cards have been reached; each card
        // is checked for the ring at the moment it gains focus.
        for (int i = 0; i < 20 && reached.size() < cards.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Tab);
            auto* focus = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            if (focus && cards.contains(focus->text()) && !reached.contains(focus->text())) {
                QVERIFY2(ringShown(focus), qPrintable(focus->text()));
                reached << focus->text();
            }
        }
        // The cards must be reached in their shown order, so focus ends on "Frequent".
        QCOMPARE(reached, cards);
        // Space on the focused card presses it and stores its option.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(UserDefaults::shared().stringValue("notificationFrequency"), "frequent");
    }

    // A root administrator gets the developer switch; turning it on shows the options, whose
    // controls write their keys, down to the tuning sliders and their reset.
    void developerOptions() {
        test::TestClock clock;
        SettingsView view([] {}, new SettingsController(account(true), clock));
        view.resize(480, 820);
        view.show();
        QVERIFY(shownTexts(view).contains("Enable developer mode"));
        QVERIFY(!shownTexts(view).contains("Notification Tuning"));

        QList<Switch*> switches = view.findChildren<Switch*>();
        // Three switches exist, but before developer mode only the developer switch is visible, so
        // the visible one is it.
        QCOMPARE(switches.size(), 3);
        Switch* developer = find<Switch>(view, [&](Switch* s) { return s->isVisibleTo(&view); });
        QTest::mouseClick(developer, Qt::LeftButton);
        QCOMPARE(UserDefaults::shared().optionalBool("developerModeEnabled"), std::optional(true));
        const QStringList texts = shownTexts(view);
        for (const char* expected : {"User ID", "USER-42", "AI Model Selection", "Live recommendation refresh",
                                     "Notification Tuning", "Time-Window Weights", "Sum: 1.00", "Session window: 30m"})
            QVERIFY2(texts.contains(expected), expected);
        // View Logs stays hidden because the log setting is off in the fresh store.
        QVERIFY(!find<Button>(view, [](Button* b) { return b->text() == "View Logs"; })->isVisibleTo(&view));

        // The first segmented control is the developer AI model picker.
        auto* devModel = view.findChildren<SegmentedControl*>().value(0);
        QCOMPARE(devModel->selectedIndex(), 0); // "Grok (default)"
        QTest::mouseClick(devModel, Qt::LeftButton, {}, devModel->segmentRect(1).center());
        QCOMPARE(UserDefaults::shared().stringValue("devAIModel"), "claude-sonnet");
        QCOMPARE(devModel->selectedIndex(), 1);

        auto* session = find<QSlider>(view, [](QSlider* s) { return s->accessibleName() == "Current session"; });
        // Slider steps are 0.05 apart: value 6 stores 0.3, and the default value 2 stores 0.1.
        session->setValue(6);
        QCOMPARE(UserDefaults::shared().optionalDouble("tuning_sessionWeight"), std::optional(0.3));
        auto* sum = find<Label>(view, [](Label* l) { return l->text().startsWith("Sum: "); });
        // Raising the session weight from 0.1 to 0.3 lifts the sum from 1.00 to 1.20, which turns
        // the label red.
        QCOMPARE(sum->text(), "Sum: 1.20");
        QCOMPARE(sum->color(), Color(SystemColor::red));

        // Reset writes the default weight back to the store and moves the slider and the sum label
        // with it.
        find<Button>(view, [](Button* b) { return b->text() == "Reset Defaults"; })->click();
        QCOMPARE(UserDefaults::shared().optionalDouble("tuning_sessionWeight"), std::optional(0.1));
        QCOMPARE(session->value(), 2);
        QCOMPARE(sum->text(), "Sum: 1.00");
        QCOMPARE(sum->color(), Color(SystemColor::secondaryLabel));
    }
};

QTEST_MAIN(TestSettingsView)
#include "tst_settingsview.moc"
