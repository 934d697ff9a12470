/*
 * Tests ProcessingStripView, a row with a coloured dot, a message and an optional button. It also
 * tests ProcessingStripsSection, which shows those strips of a ProcessingStripManager whose ids
 * pass its filter. add() and remove() change a section's views at once, while show() replaces a
 * strip in place or puts one up with an animation, and hide() takes a strip off the list at once
 * but fades its view. Several sections can share one manager, and each keeps the manager's order
 * among the strips it passes.
 */
#include "app/ProcessingStripView.h"
#include "app/ProcessingStripsSection.h"
#include "platform/UserDefaults.h"
#include "ui/Button.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QtTest>

using namespace cadrix;

namespace {
// Messages of the views the section currently lists, in order; a view still fading out after
// hide() is not among them.
QStringList shownMessages(const ProcessingStripsSection& section) {
    QStringList out;
    for (auto* view : section.stripViews())
        out << view->message();
    return out;
}
} // namespace

class TestProcessingStripViews : public QObject {
    Q_OBJECT
private slots:
    void init() { UserDefaults::useTestStore(); }

    void stripShowsItsMessageAndButton() {
        int installs = 0;
        // Arguments are the message, the dot's colour, an optional button title and the button's
        // action.
        ProcessingStripView strip("Norvo 1.2.0 is available", SystemColor::yellow, QString("Update"),
                                  [&] { ++installs; });
        strip.resize(480, strip.sizeHint().height());
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        QCOMPARE(strip.message(), QString("Norvo 1.2.0 is available"));
        QVERIFY(strip.button() && strip.button()->isVisible());
        QCOMPARE(strip.button()->text(), QString("Update"));
        // The button sits at the right-hand end of the row, inset 16.
        QCOMPARE(strip.button()->geometry().right(), 480 - 16 - 1);
        QTest::mouseClick(strip.button(), Qt::LeftButton);
        QCOMPARE(installs, 1);

        // A button needs both a title and an action: an empty action here, or no title on the next
        // call, leaves the strip with no button.
        strip.setContent("Update check failed", SystemColor::red, QString("Retry"), {});
        QVERIFY(!strip.button());
        strip.setContent("Update check failed", SystemColor::red, std::nullopt, [] {});
        QVERIFY(!strip.button());
    }

    void dotPulsesOnlyWhileShown() {
        ProcessingStripView strip("building 7 day brain", SystemColor::indigo, std::nullopt, {});
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        // The pulse runs only while the strip is shown: opacity falls below 0.9 but stays at or
        // above 0.2, and hiding stops it and resets it to 1.0.
        QTRY_VERIFY(strip.pulseOpacity() < 0.9);
        QVERIFY(strip.pulseOpacity() >= 0.2);
        strip.hide();
        QCOMPARE(strip.pulseOpacity(), 1.0);
    }

    void sectionFollowsTheListThroughItsFilter() {
        ProcessingStripManager manager;
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        // Two sections on one manager split its strips by id: the updater strip goes to main and
        // every other strip to history.
        auto* history = new ProcessingStripsSection([](const QString& id) { return id != "updater"; }, &window, manager);
        auto* main = new ProcessingStripsSection([](const QString& id) { return id == "updater"; }, &window, manager);
        column->addWidget(history);
        column->addWidget(main);
        window.resize(480, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Nothing to show: no space taken.
        QVERIFY(history->isHidden() && main->isHidden());

        // Each entry is an id, a message, a tone, an optional button title and an action.
        manager.add({"bg-brain", "building 7 day brain", ProcessingStripManager::Tone::indigo, {}, {}});
        manager.add({"updater", "Norvo 1.2.0 is available", ProcessingStripManager::Tone::yellow, "Update", [] {}});
        manager.add({"todo-analysis", "finding recommendations", ProcessingStripManager::Tone::blue, {}, {}});
        QCOMPARE(shownMessages(*history), QStringList({"building 7 day brain", "finding recommendations"}));
        QCOMPARE(shownMessages(*main), QStringList({"Norvo 1.2.0 is available"}));
        QVERIFY(history->isVisible() && main->isVisible());

        // Replaced in place: the same view shows the new strip.
        QPointer<ProcessingStripView> first = history->stripViews().first();
        manager.show({"bg-brain", "building daily edges", ProcessingStripManager::Tone::red, {}, {}});
        QCOMPARE(history->stripViews().first(), first.data());
        QCOMPARE(first->message(), QString("building daily edges"));

        // Taken down with the animated change: gone from the list at once, its view after the fade.
        manager.hide("bg-brain");
        QCOMPARE(shownMessages(*history), QStringList({"finding recommendations"}));
        // The QPointer goes null once the view is deleted, so this waits out the fade.
        QTRY_VERIFY(first.isNull());
        // remove() takes the last history strip without a fade, so that section hides at once
        // while main keeps its strip.
        manager.remove("todo-analysis");
        QVERIFY(history->isHidden());
        QVERIFY(main->isVisible());
    }

    // A strip's action may put up the next strip under the same id at once (a retry that fails
    // again): the replaced action still runs to its end.
    void anActionMayReplaceItsOwnStrip() {
        // Its destructor marks the moment the last copy of the action's closure is released.
        struct Sentinel {
            bool* alive;
            ~Sentinel() { *alive = false; }
        };
        // Statics let both lambdas reach the manager and the flags without capturing them; the
        // outer lambda captures only the sentinel.
        static ProcessingStripManager* manager;
        static bool alive;
        static bool aliveAfterReplacing;
        ProcessingStripManager list;
        manager = &list;
        alive = true;
        aliveAfterReplacing = false;
        // No parent, so the section is its own window.
        ProcessingStripsSection section([](const QString&) { return true; }, nullptr, list);
        section.resize(480, 100);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));

        auto sentinel = std::shared_ptr<Sentinel>(new Sentinel{&alive});
        // The action puts up a new strip under its own id, which drops the closure that is still
        // running, and then records whether its captured sentinel is still alive.
        list.show({"updater", "Update check failed", ProcessingStripManager::Tone::red, QString("Retry"), [sentinel] {
                       manager->show({"updater", "Update check failed", ProcessingStripManager::Tone::red, QString("Retry"), [] {}});
                       aliveAfterReplacing = alive;
                   }});
        // From here on, the action's closure holds the only reference to the sentinel.
        sentinel.reset();
        QVERIFY(section.stripViews().first()->button());
        section.stripViews().first()->button()->click();
        QVERIFY(aliveAfterReplacing);
        QVERIFY(!alive); // and released once it has run
    }

    // The list names a tone; the section gives each strip's dot the theme's colour of that tone,
    // and moves the strips that show() and hide() put up and take down along a 0.2-second
    // ease-in-out curve.
    void dotsTakeTheColourOfTheirToneAndChangesTheirMotion() {
        using Tone = ProcessingStripManager::Tone;
        // Pairs each tone with the system colour its dot should take; each id is the tone's
        // number, so every strip is distinct.
        const QList<std::pair<Tone, SystemColor>> tones{{Tone::yellow, SystemColor::yellow}, {Tone::red, SystemColor::red},
                                                        {Tone::indigo, SystemColor::indigo}, {Tone::orange, SystemColor::orange},
                                                        {Tone::blue, SystemColor::blue},     {Tone::purple, SystemColor::purple}};
        ProcessingStripManager manager;
        ProcessingStripsSection section([](const QString&) { return true; }, nullptr, manager);
        for (const auto& [tone, color] : tones)
            manager.add({QString::number(int(tone)), "a strip", tone, {}, {}});
        // Views come in add order, so view i matches tones[i].
        QCOMPARE(section.stripViews().size(), tones.size());
        for (qsizetype i = 0; i < tones.size(); ++i)
            QCOMPARE(section.stripViews()[i]->color(), Color(tones[i].second));

        const Animation change = ProcessingStripsSection::changeAnimation();
        QCOMPARE(change.durationMs(), 200);
        // At half of the 200 ms the eased progress is exactly one half, and at 20 ms, a tenth of
        // the time, it is still under a tenth.
        QVERIFY(std::abs(change.progressAt(100) - 0.5) < 1e-6);
        QVERIFY(change.progressAt(20) < 0.1); // eased in
    }

    void animatedEntryGrowsToItsNaturalHeight() {
        ProcessingStripManager manager;
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        // The stretch takes the spare height, so the section is laid out at its size hint, which
        // is the value this test watches.
        column->addStretch(1);
        auto* section = new ProcessingStripsSection([](const QString&) { return true; }, &window, manager);
        column->addWidget(section);
        window.resize(480, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        manager.show({"insight-analysis", "finding insights", ProcessingStripManager::Tone::orange, {}, {}});
        // Just after show() the new strip starts collapsed, so the section's hint is near zero
        // before it grows.
        QVERIFY(section->sizeHint().height() < 5);
        const int natural = section->stripViews().first()->sizeHint().height() + 1; // with its divider
        QTRY_COMPARE(section->sizeHint().height(), natural);
    }
};

// QTEST_MAIN creates a QApplication, which these widget tests need.
QTEST_MAIN(TestProcessingStripViews)
#include "tst_processingstripviews.moc"
