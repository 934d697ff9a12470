/*
 * Tests for NotificationCenter::shared(). An observer is called only for posts of its exact name,
 * receives the posted map, and stops being called once its context object is destroyed.
 */
#include "platform/NotificationCenter.h"

#include <QtTest>

using namespace cadrix;

class TestNotificationCenter : public QObject {
    Q_OBJECT
private slots:
    void observersReceiveOnlyTheirName() {
        QObject context;
        QStringList seen;
        NotificationCenter::shared().observe("ordnexlabs099.Cadrix.startHistoryPipeline", &context,
                                             [&](const QVariantMap&) { seen << "pipeline"; });
        NotificationCenter::shared().observe("cadrixSwitchToTodoTab", &context,
                                             [&](const QVariantMap& info) { seen << info.value("tab").toString(); });
        NotificationCenter::shared().post("cadrixSwitchToTodoTab", {{"tab", "todo"}});
        NotificationCenter::shared().post("ordnexlabs099.Cadrix.startHistoryPipeline");
        NotificationCenter::shared().post("unrelated");
        // Delivery happens inside post: seen is checked right after with no event loop, in posting
        // order, and the unrelated post reaches neither callback.
        QCOMPARE(seen, QStringList({"todo", "pipeline"}));
    }

    void observerStopsWithItsContext() {
        int calls = 0;
        {
            QObject context;
            NotificationCenter::shared().observe("cadrixSwitchToTodoTab", &context, [&](const QVariantMap&) { ++calls; });
            NotificationCenter::shared().post("cadrixSwitchToTodoTab");
        }
        NotificationCenter::shared().post("cadrixSwitchToTodoTab");
        // The second post comes after context is destroyed, so calls stays at 1.
        QCOMPARE(calls, 1);
    }
};

QTEST_GUILESS_MAIN(TestNotificationCenter)
#include "tst_notificationcenter.moc"
