#include "StandInGraphSearchModel.h"
#include "StandInSessionModel.h"
#include "SuggestionTesting.h"
#include "ToastRecorder.h"
#include "graph/AISessionService.h"
#include "notifications/TodoService.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;

// The stand-in backend that developers run the application against answers what the application
// asks, as slowly as it is told to.
class TestStandInBackend : public QObject {
    Q_OBJECT
private slots:
    void answersTheSessionSummary() {
        test::SuggestionStand stand;
        test::StandInSessionModel sessions(stand.backend);
        const SessionSummary summary =
            QCoro::waitFor(AISessionService::shared().summarizeSession({"github.com", "docs.rs"}, {"Rust book", "Issues"}));
        QCOMPARE(summary, (SessionSummary{"Browsed 2 pages on github.com, docs.rs.", "Coding"}));
        QCOMPARE(sessions.requests().value(0).pages, QStringList({"Rust book", "Issues"}));
    }

    // Every model answer waits, whichever model gives it; a fault too.
    void everyModelAnswerWaitsTheLatency_data() {
        QTest::addColumn<bool>("fault");
        QTest::newRow("a to-do") << false;
        QTest::newRow("a fault") << true;
    }
    void everyModelAnswerWaitsTheLatency() {
        QFETCH(bool, fault);
        test::SuggestionStand stand;
        test::ToastRecorder toasts;
        stand.backend.setModelLatency(300ms);
        if (fault)
            stand.backend.setProxyFault({.kind = test::StandInBackend::Fault::Kind::oversized, .bytes = 1000});
        TodoService todos(&stand.clock, &stand.service(), toasts.show());
        QElapsedTimer timer;
        timer.start();
        const std::optional<TodoItem> item = QCoro::waitFor(todos.recommendForURL("https://a.example/", "A", "A", "work"));
        QCOMPARE(item.has_value(), !fault);
        // Only a lower bound is checked: even the failing answer must arrive no sooner than the
        // 300 ms latency.
        QCOMPARE_GE(timer.elapsed(), 300);
    }
};

QTEST_GUILESS_MAIN(TestStandInBackend)
#include "tst_standinbackend.moc"
