#include "platform/ProcessingStripManager.h"

#include <QSignalSpy>
#include <QtTest>

using namespace cadrix;

using Strip = ProcessingStripManager::Strip;

namespace {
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
const auto onlyUpdater = [](const QString& id) { return id == "updater"; };
const auto allButUpdater = [](const QString& id) { return id != "updater"; };
} // namespace

class TestProcessingStripManager : public QObject {
    Q_OBJECT
private slots:
    void showReplacesInPlaceWithoutAnimation() {
        ProcessingStripManager m;
        m.show({"bg-brain", "building 7 day brain", SystemColor::indigo, {}, {}});
        m.show({"updater", "Norvo 1.2.0 is available", SystemColor::yellow, "Update", [] {}});
        m.show({"todo-analysis", "finding recommendations", SystemColor::blue, {}, {}});

        QSignalSpy before(&m, &ProcessingStripManager::stripsAboutToChange);
        QSignalSpy after(&m, &ProcessingStripManager::stripsChanged);
        int retries = 0;
        m.show({"updater", "Update check failed", SystemColor::red, "Retry", [&] { ++retries; }});
        QCOMPARE(ids(m.strips()), QStringList({"bg-brain", "updater", "todo-analysis"}));
        const Strip updater = m.strips().at(1);
        QCOMPARE(updater.message, QString("Update check failed"));
        QVERIFY(updater.color == Color(SystemColor::red));
        QCOMPARE(updater.actionLabel, std::optional<QString>("Retry"));
        updater.action();
        QCOMPARE(retries, 1);
        QCOMPARE(before.count(), 1);
        QCOMPARE(after.count(), 1);
        QVERIFY(!after.at(0).at(0).value<std::optional<Animation>>().has_value());
    }

    void showAndHideOfNewIdsAreAnimated() {
        ProcessingStripManager m;
        std::optional<Animation> seen;
        int changes = 0;
        connect(&m, &ProcessingStripManager::stripsChanged, this, [&](const std::optional<Animation>& a) {
            seen = a;
            ++changes;
        });
        m.show({"insight-analysis", "finding insights", SystemColor::orange, {}, {}});
        QVERIFY(seen.has_value());
        QCOMPARE(seen->durationMs(), 200);
        QVERIFY(std::abs(seen->progressAt(100) - 0.5) < 1e-6);
        m.hide("insight-analysis");
        QVERIFY(seen.has_value());
        QVERIFY(m.strips().isEmpty());
        m.add({"todo-hint", "Click to create a todo item for this", SystemColor::purple, {}, {}});
        QVERIFY(!seen.has_value());
        m.remove("todo-hint");
        QVERIFY(!seen.has_value());
        QCOMPARE(changes, 4);
    }

    void addAllowsRepeatedIdsAndRemoveTakesThemAll() {
        ProcessingStripManager m;
        m.add({"todo-duplicate", "A todo item has already been created", SystemColor::orange, {}, {}});
        m.add({"kg-loading-0123456789abcdef", "building daily nodes", SystemColor::orange, {}, {}});
        m.add({"todo-duplicate", "A todo item has already been created", SystemColor::orange, {}, {}});
        QCOMPARE(m.strips().size(), 3);
        // show() replaces only the first of them.
        m.show({"todo-duplicate", "second text", SystemColor::orange, {}, {}});
        QCOMPARE(messages(m.strips()), QStringList({"second text", "building daily nodes",
                                                    "A todo item has already been created"}));
        m.remove("todo-duplicate");
        QCOMPARE(ids(m.strips()), QStringList({"kg-loading-0123456789abcdef"}));
    }

    void removeKeepsOrderAndAlwaysNotifies() {
        ProcessingStripManager m;
        for (const char* id : {"bg-brain", "insight-analysis", "todo-analysis"})
            m.add({id, id, SystemColor::blue, {}, {}});
        QSignalSpy after(&m, &ProcessingStripManager::stripsChanged);
        m.remove("insight-analysis");
        QCOMPARE(ids(m.strips()), QStringList({"bg-brain", "todo-analysis"}));
        m.remove("absent");
        m.remove("bg-brai"); // ids match exactly
        QCOMPARE(ids(m.strips()), QStringList({"bg-brain", "todo-analysis"}));
        QCOMPARE(after.count(), 3);
    }

    void filtersSplitTheUpdaterFromTheRest() {
        ProcessingStripManager m;
        m.show({"bg-brain", "building 7 day brain", SystemColor::indigo, {}, {}});
        m.show({"updater", "Update ready — Norvo will restart", SystemColor::yellow, "Restart", [] {}});
        m.show({"test-toast-warn", "open Brain tab first to build graph", SystemColor::orange, {}, {}});
        QCOMPARE(ids(m.strips(onlyUpdater)), QStringList({"updater"}));
        QCOMPARE(ids(m.strips(allButUpdater)), QStringList({"bg-brain", "test-toast-warn"}));
        QVERIFY(m.strips([](const QString&) { return false; }).isEmpty());
    }

    void buttonNeedsBothLabelAndAction() {
        QVERIFY(Strip({"updater", "m", SystemColor::yellow, "Update", [] {}}).hasButton());
        QVERIFY(!Strip({"updater", "m", SystemColor::yellow, "Update", {}}).hasButton());
        QVERIFY(!Strip({"updater", "m", SystemColor::yellow, std::nullopt, [] {}}).hasButton());
    }

    void sharedIsOneInstance() { QCOMPARE(&ProcessingStripManager::shared(), &ProcessingStripManager::shared()); }
};

QTEST_GUILESS_MAIN(TestProcessingStripManager)
#include "tst_processingstripmanager.moc"
