/*
 * Tests for ProcessingStripManager's ordered strip list, where each strip has an id, message, tone
 * and optional button label and action. show replaces the first strip with the same id in place or
 * appends a new one. add appends even a repeated id, and hide and remove drop strips.
 * stripsChanged carries a flag saying whether the change is animated; the tests also cover
 * filtering by id and the single shared instance.
 */
#include "platform/ProcessingStripManager.h"

#include <QSignalSpy>
#include <QtTest>

using namespace cadrix;

using Strip = ProcessingStripManager::Strip;
using Tone = ProcessingStripManager::Tone;

namespace {
// Projects strips onto their ids, in order, for list comparisons.
QStringList ids(const QList<Strip>& strips) {
    QStringList out;
    for (const auto& s : strips)
        out << s.id;
    return out;
}
QStringList messages(const QList<Strip>& strips) {
    QStringList out;
    for (const auto& s : strips)
        out << s.message;
    return out;
}
// Id predicates for the filtering overload of strips().
const auto onlyUpdater = [](const QString& id) { return id == "updater"; };
const auto allButUpdater = [](const QString& id) { return id != "updater"; };
} // namespace

class TestProcessingStripManager : public QObject {
    Q_OBJECT
private slots:
    void showReplacesInPlaceWithoutAnimation() {
        ProcessingStripManager m;
        m.show({"bg-brain", "building 7 day brain", Tone::indigo, {}, {}});
        m.show({"updater", "Norvo 1.2.0 is available", Tone::yellow, "Update", [] {}});
        m.show({"todo-analysis", "finding recommendations", Tone::blue, {}, {}});

        QSignalSpy before(&m, &ProcessingStripManager::stripsAboutToChange);
        QSignalSpy after(&m, &ProcessingStripManager::stripsChanged);
        int retries = 0;
        // The existing updater keeps position 1 of 3 but takes the new message, tone, label and
        // action. Each signal fires once, and stripsChanged reports no animation.
        m.show({"updater", "Update check failed", Tone::red, "Retry", [&] { ++retries; }});
        QCOMPARE(ids(m.strips()), QStringList({"bg-brain", "updater", "todo-analysis"}));
        const Strip updater = m.strips().at(1);
        QCOMPARE(updater.message, QString("Update check failed"));
        QCOMPARE(updater.tone, Tone::red);
        QCOMPARE(updater.actionLabel, std::optional<QString>("Retry"));
        // The stored action is the new lambda, so calling it increments retries.
        updater.action();
        QCOMPARE(retries, 1);
        QCOMPARE(before.count(), 1);
        QCOMPARE(after.count(), 1);
        QCOMPARE(after.at(0).at(0).toBool(), false);
    }

    void showAndHideOfNewIdsAreAnimated() {
        ProcessingStripManager m;
        QSignalSpy changes(&m, &ProcessingStripManager::stripsChanged);
        m.show({"insight-analysis", "finding insights", Tone::orange, {}, {}});
        m.hide("insight-analysis");
        QVERIFY(m.strips().isEmpty());
        m.add({"todo-hint", "Click to create a todo item for this", Tone::purple, {}, {}});
        m.remove("todo-hint");
        QCOMPARE(changes.count(), 4);
        QList<bool> animated;
        for (const QList<QVariant>& change : std::as_const(changes))
            animated.append(change.at(0).toBool());
        // Show and hide of a new id animate; add and remove do not.
        QCOMPARE(animated, QList<bool>({true, true, false, false}));
    }

    void addAllowsRepeatedIdsAndRemoveTakesThemAll() {
        ProcessingStripManager m;
        m.add({"todo-duplicate", "A todo item has already been created", Tone::orange, {}, {}});
        m.add({"kg-loading-0123456789abcdef", "building daily nodes", Tone::orange, {}, {}});
        m.add({"todo-duplicate", "A todo item has already been created", Tone::orange, {}, {}});
        QCOMPARE(m.strips().size(), 3);
        // show() replaces only the first of them.
        m.show({"todo-duplicate", "second text", Tone::orange, {}, {}});
        QCOMPARE(messages(m.strips()), QStringList({"second text", "building daily nodes",
                                                    "A todo item has already been created"}));
        m.remove("todo-duplicate");
        QCOMPARE(ids(m.strips()), QStringList({"kg-loading-0123456789abcdef"}));
    }

    void removeKeepsOrderAndAlwaysNotifies() {
        ProcessingStripManager m;
        for (const char* id : {"bg-brain", "insight-analysis", "todo-analysis"})
            m.add({id, id, Tone::blue, {}, {}});
        QSignalSpy after(&m, &ProcessingStripManager::stripsChanged);
        m.remove("insight-analysis");
        QCOMPARE(ids(m.strips()), QStringList({"bg-brain", "todo-analysis"}));
        m.remove("absent");
        m.remove("bg-brai"); // ids match exactly
        QCOMPARE(ids(m.strips()), QStringList({"bg-brain", "todo-analysis"}));
        // Three notifications for three removes, including the two that matched nothing.
        QCOMPARE(after.count(), 3);
    }

    void filtersSplitTheUpdaterFromTheRest() {
        ProcessingStripManager m;
        m.show({"bg-brain", "building 7 day brain", Tone::indigo, {}, {}});
        m.show({"updater", "Update ready — Norvo will restart", Tone::yellow, "Restart", [] {}});
        m.show({"test-toast-warn", "open Brain tab first to build graph", Tone::orange, {}, {}});
        QCOMPARE(ids(m.strips(onlyUpdater)), QStringList({"updater"}));
        QCOMPARE(ids(m.strips(allButUpdater)), QStringList({"bg-brain", "test-toast-warn"}));
        // A predicate rejecting every id yields an empty list.
        QVERIFY(m.strips([](const QString&) { return false; }).isEmpty());
    }

    void buttonNeedsBothLabelAndAction() {
        // hasButton needs both a label and a callable action; with either one missing there is no
        // button.
        QVERIFY(Strip({"updater", "m", Tone::yellow, "Update", [] {}}).hasButton());
        QVERIFY(!Strip({"updater", "m", Tone::yellow, "Update", {}}).hasButton());
        QVERIFY(!Strip({"updater", "m", Tone::yellow, std::nullopt, [] {}}).hasButton());
    }

    void sharedIsOneInstance() { QCOMPARE(&ProcessingStripManager::shared(), &ProcessingStripManager::shared()); }
};

QTEST_GUILESS_MAIN(TestProcessingStripManager)
#include "tst_processingstripmanager.moc"
