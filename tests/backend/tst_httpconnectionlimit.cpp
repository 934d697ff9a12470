#include "LoopbackHttpServer.h"
#include "backend/HttpCancellation.h"
#include "backend/HttpTransfer.h"

#include <QCoroTask>
#include <QProcess>
#include <QtTest>
#include <cstdio>
#include <optional>
#include <vector>

using namespace cadrix;
using namespace std::chrono_literals;

namespace {
constexpr int kLimit = kHttpConnectionsPerOrigin;
constexpr auto kNetworkWait = 30'000;

using Replies = std::shared_ptr<std::vector<std::optional<HttpTransfer>>>;

// Starts a GET of `url` and keeps its end in (*replies)[index].
QCoro::Task<void> fetch(QUrl url, Replies replies, size_t index, HttpTransferOptions options = {}) {
    options.maxBytes = 1024;
    (*replies)[index] = co_await transferHttp(QNetworkRequest(url), "GET", {}, std::move(options));
}

// A server that holds every answer until the test lets it go, and keeps the paths of the
// requests in the order they came.
class HoldingServer {
public:
    HoldingServer() : m_server([this](const test::HttpRequestRecord& request) { return hold(request); }) {}

    bool listen() { return m_server.listen(); }
    QUrl url(const QString& path) const { return m_server.url().resolved(QUrl(path)); }
    int held() const { return int(m_held.size()); }

    // Answers the request that has waited longest, with its path as the body.
    void answerOldest() {
        const auto [path, deferred] = m_held.takeFirst();
        test::HttpAnswer answer;
        answer.body = path.toUtf8();
        deferred->send(answer);
    }

    QStringList arrivals;
    // The most requests the server held at once.
    int mostHeld = 0;

private:
    test::HttpAnswer hold(const test::HttpRequestRecord& request) {
        arrivals << request.path;
        auto deferred = std::make_shared<test::DeferredAnswer>();
        m_held.append({request.path, deferred});
        mostHeld = std::max(mostHeld, held());
        test::HttpAnswer answer;
        answer.deferred = deferred;
        return answer;
    }

    QList<QPair<QString, std::shared_ptr<test::DeferredAnswer>>> m_held;
    test::LoopbackHttpServer m_server; // last: its handler uses the members above
};

QString pathOf(int index) { return QStringLiteral("/%1").arg(index); }

constexpr const char* kQuitChild = "CADRIX_TEST_QUIT_WITH_QUEUED_EXCHANGES";

// The application quits while the limit's worth of exchanges wait for their answers and more wait
// for a place. Returns the process's exit code.
int quitWithQueuedExchanges(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    HoldingServer server;
    if (!server.listen())
        return 2;
    const int count = kLimit + 3;
    auto replies = std::make_shared<std::vector<std::optional<HttpTransfer>>>(count);
    for (int i = 0; i < count; ++i)
        fetch(server.url(pathOf(i)), replies, size_t(i));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (server.held() < kLimit)
            return;
        if (std::none_of(replies->begin(), replies->end(), [](const auto& reply) { return reply.has_value(); }))
            std::puts("waiting at quit");
        QCoreApplication::quit();
    });
    poll.start(10ms);
    const int code = app.exec();
    if (std::any_of(replies->begin(), replies->end(), [](const auto& reply) { return reply.has_value(); }))
        std::puts("a caller came back after the quit");
    std::fflush(stdout);
    return code;
}
} // namespace

class TestHttpConnectionLimit : public QObject {
    Q_OBJECT
private slots:
    // Requests sent at once to one origin: no more than the limit reach it before an answer frees
    // a place, the others go in the order they were made, every one gets its own answer, and
    // another origin is not held up by the first.
    void manyRequestsAtOnceTakeTurnsWithinTheLimit() {
        HoldingServer server;
        HoldingServer other;
        QVERIFY(server.listen());
        QVERIFY(other.listen());
        const int count = 3 * kLimit;
        auto replies = std::make_shared<std::vector<std::optional<HttpTransfer>>>(count + 1);
        for (int i = 0; i < count; ++i)
            fetch(server.url(pathOf(i)), replies, size_t(i));

        QTRY_COMPARE_WITH_TIMEOUT(server.held(), kLimit, kNetworkWait);
        fetch(other.url(QStringLiteral("/other")), replies, size_t(count));
        QTRY_COMPARE_WITH_TIMEOUT(other.held(), 1, kNetworkWait);
        other.answerOldest();
        QTRY_VERIFY_WITH_TIMEOUT((*replies)[size_t(count)].has_value(), kNetworkWait);

        for (int answered = 0; answered < count; ++answered) {
            QTRY_VERIFY_WITH_TIMEOUT(server.held() >= std::min(kLimit, count - answered), kNetworkWait);
            server.answerOldest();
        }
        for (int i = 0; i < count; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT((*replies)[size_t(i)].has_value(), kNetworkWait);
            const HttpTransfer& reply = *(*replies)[size_t(i)];
            QCOMPARE(reply.error, QNetworkReply::NoError);
            QCOMPARE(reply.head.status, 200);
            QCOMPARE(reply.body, pathOf(i).toUtf8());
        }
        QCOMPARE(server.mostHeld, kLimit);
        QStringList first = server.arrivals.mid(0, kLimit);
        first.sort();
        QStringList expected;
        for (int i = 0; i < count; ++i)
            expected << pathOf(i);
        QStringList firstExpected = expected.mid(0, kLimit);
        firstExpected.sort();
        QCOMPARE(first, firstExpected);
        QCOMPARE(server.arrivals.mid(kLimit), expected.mid(kLimit));
    }

    // An exchange that waits for a place: its deadline counts from when it gets one, and a
    // cancellation while it waits ends it at once, with nothing sent.
    void aWaitingExchangeSpendsNoDeadlineAndCancelsWithNothingSent() {
        HoldingServer server;
        QVERIFY(server.listen());
        auto replies = std::make_shared<std::vector<std::optional<HttpTransfer>>>(kLimit + 2);
        for (int i = 0; i < kLimit; ++i)
            fetch(server.url(pathOf(i)), replies, size_t(i));
        QTRY_COMPARE_WITH_TIMEOUT(server.held(), kLimit, kNetworkWait);

        const auto deadline = 1500ms;
        HttpTransferOptions withDeadline;
        withDeadline.deadline = deadline;
        auto cancellation = std::make_shared<HttpCancellation>();
        HttpTransferOptions cancellable;
        cancellable.cancellation = cancellation;
        fetch(server.url(QStringLiteral("/cancelled")), replies, size_t(kLimit), cancellable);
        fetch(server.url(QStringLiteral("/deadline")), replies, size_t(kLimit + 1), withDeadline);

        cancellation->cancel();
        QTRY_VERIFY_WITH_TIMEOUT((*replies)[size_t(kLimit)].has_value(), kNetworkWait);
        QVERIFY((*replies)[size_t(kLimit)]->cancelled);
        QCOMPARE((*replies)[size_t(kLimit)]->error, QNetworkReply::OperationCanceledError);

        // Longer than the deadline in the line; nothing more reaches the server meanwhile.
        QTest::qWait(int((deadline + 500ms).count()));
        QCOMPARE(server.held(), kLimit);
        QVERIFY(!(*replies)[size_t(kLimit + 1)].has_value());

        server.answerOldest();
        QTRY_COMPARE_WITH_TIMEOUT(server.arrivals.size(), kLimit + 1, kNetworkWait);
        QCOMPARE(server.arrivals.last(), QStringLiteral("/deadline"));
        while (server.held() > 0)
            server.answerOldest();
        QTRY_VERIFY_WITH_TIMEOUT((*replies)[size_t(kLimit + 1)].has_value(), kNetworkWait);
        const HttpTransfer& late = *(*replies)[size_t(kLimit + 1)];
        QVERIFY(!late.pastDeadline);
        QCOMPARE(late.error, QNetworkReply::NoError);
        QCOMPARE(late.body, QByteArray("/deadline"));
        QVERIFY(!server.arrivals.contains(QStringLiteral("/cancelled")));
    }

    // Quitting with exchanges open and others waiting for a place ends them all, cleanly.
    void quittingEndsWaitingExchanges() {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kQuitChild, "1");
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(kNetworkWait));
        const QByteArray out = child.readAllStandardOutput();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(out.contains("waiting at quit"), out.constData());
        QVERIFY2(!out.contains("came back"), out.constData());
        QCOMPARE(child.readAllStandardError(), QByteArray());
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kQuitChild))
        return quitWithQueuedExchanges(argc, argv);
    QCoreApplication app(argc, argv);
    TestHttpConnectionLimit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_httpconnectionlimit.moc"
