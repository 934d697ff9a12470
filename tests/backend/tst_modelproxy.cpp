#include "StandInBackend.h"
#include "TestClock.h"
#include "backend/FileSessionStorage.h"
#include "backend/HttpExchange.h"
#include "backend/ModelProxy.h"
#include "backend/ModelRoute.h"
#include "backend/SupabaseService.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using namespace cadrix;
using namespace std::chrono_literals;
using Kind = ModelProxyOutcome::Kind;

namespace {
struct Fixture {
    test::TestClock clock;
    test::StandInBackend backend{clock};
    QTemporaryDir dir;
    std::unique_ptr<SupabaseService> service;

    Fixture() {
        QVERIFY(backend.listen());
        service = std::make_unique<SupabaseService>(backend.settings(),
                                                    std::make_unique<FileSessionStorage>(dir.filePath("session.json")), clock);
    }

    ModelProxyRequest request(const QString& userText = "pages") const {
        ModelProxyRequest r;
        r.endpoint = modelProxyEndpoint(ModelRoute::kGrokProxyPath, *service);
        r.model = "grok-4-1-fast-non-reasoning";
        r.systemPrompt = "You name topics.";
        r.userText = userText;
        r.temperature = 0.1;
        return r;
    }

    ModelProxyOutcome send(ModelProxyRequest r) {
        ModelProxyOutcome outcome;
        QCoro::waitFor([&]() -> QCoro::Task<void> { outcome = co_await sendModelProxyRequest(r, *service); }());
        return outcome;
    }

    // The next proxy request is answered with exactly this status and body.
    void answerWith(int status, const QByteArray& body) {
        backend.setProxyHandler([=](const QJsonObject&, const test::HttpRequestRecord&) {
            test::HttpAnswer answer;
            answer.status = status;
            answer.body = body;
            return std::optional<test::HttpAnswer>(answer);
        });
    }
};
} // namespace

class TestModelProxy : public QObject {
    Q_OBJECT
private slots:
    void theRequestCarriesTheBodyAndTheSessionToken() {
        Fixture f;
        QCoro::waitFor(f.service->signInAnonymously());
        const QString token = *QCoro::waitFor(f.service->accessToken());
        f.backend.addProxyScript({.model = "grok-4-1-fast-non-reasoning", .content = "```json\n[{\"topic\":\"Rust\"}]\n```"});

        ModelProxyRequest r = f.request("Page: rust-lang.org");
        r.extras = {{"max_tokens", 16384}};
        const ModelProxyOutcome outcome = f.send(r);

        QCOMPARE(outcome.kind, Kind::success);
        QCOMPARE(outcome.content, QString(R"([{"topic":"Rust"}])"));
        QCOMPARE(outcome.data, QByteArray(R"([{"topic":"Rust"}])"));
        QCOMPARE(outcome.statusCode, 200);
        QVERIFY(outcome.rawBody.contains("chat.completion"));

        const auto sent = f.backend.requests("/functions/v1/ai-proxy");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QCOMPARE(sent[0].header("authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(sent[0].header("content-type"), QByteArray("application/json"));
        QVERIFY(!sent[0].hasHeader("apikey"));
        const QJsonObject expected{
            {"model", "grok-4-1-fast-non-reasoning"},
            {"messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", "You name topics."}},
                                    QJsonObject{{"role", "user"}, {"content", "Page: rust-lang.org"}}}},
            {"temperature", 0.1},
            {"max_tokens", 16384},
        };
        QCOMPARE(sent[0].json(), expected);
        QVERIFY(!sent[0].body.contains('\n')); // compact
    }

    // A caller with a long text writes the body on a worker and hands it over: it goes out byte
    // for byte, and the same fields write the same body as the client itself would.
    void aBodyWrittenBeforeGoesOutAsItIs() {
        Fixture f;
        f.backend.addProxyScript({.content = "[]"});
        f.backend.addProxyScript({.content = "[]"});
        ModelProxyRequest r = f.request("Topic: Rust \"ownership\" ü");
        r.extras = {{"max_tokens", 8192}};
        QCOMPARE(f.send(r).kind, Kind::success);
        const std::optional<QByteArray> written = modelProxyBody(r);
        QVERIFY(written);
        QCOMPARE(*written, f.backend.requests("/functions/v1/ai-proxy")[0].body);

        ModelProxyRequest prepared = f.request("not what goes out");
        prepared.preparedBody = R"({"model":"m","messages":[],"temperature":0.5})";
        QCOMPARE(f.send(prepared).kind, Kind::success);
        QCOMPARE(f.backend.requests("/functions/v1/ai-proxy")[1].body, prepared.preparedBody);

        ModelProxyRequest broken = f.request();
        broken.temperature = std::nan("");
        QVERIFY(!modelProxyBody(broken));
    }

    // No request leaves with a bare "Bearer ": without an account the first request signs in,
    // and when that fails nothing is sent.
    void aRequestWithoutAnAccountSignsInFirstAndNeverSendsABareBearer() {
        Fixture f;
        f.backend.addProxyScript({.content = "ok"});
        f.backend.setRouteOverride("/auth/v1/signup", [](const test::HttpRequestRecord&) {
            return std::optional<test::HttpAnswer>(test::HttpAnswer::json(QJsonObject{{"msg", "down"}}, 503));
        });
        const ModelProxyOutcome refused = f.send(f.request());
        QCOMPARE(refused.kind, Kind::noAccessToken);
        QCOMPARE(refused.failureReason(), QString("no access token"));
        QVERIFY(f.backend.requests("/functions/v1/ai-proxy").isEmpty());

        f.backend.setRouteOverride("/auth/v1/signup", nullptr);
        f.clock.advance(30s);
        QCOMPARE(f.send(f.request()).kind, Kind::success);
        const QByteArray bearer = f.backend.requests("/functions/v1/ai-proxy").value(0).header("authorization");
        QCOMPARE(bearer, "Bearer " + QCoro::waitFor(f.service->accessToken()).value_or("-").toUtf8());
        QCOMPARE(f.backend.userIDs().size(), 1);
    }

    void theSearchSendsAnIntegerTemperatureAndItsOperation() {
        Fixture f;
        f.backend.addProxyScript({.content = "[]"});
        ModelProxyRequest r = f.request();
        r.temperature = 0;
        r.extras = {{"op", "search"}};
        QCOMPARE(f.send(r).kind, Kind::success);
        const QByteArray body = f.backend.requests("/functions/v1/ai-proxy")[0].body;
        QVERIFY2(body.contains(R"("temperature":0)") && body.contains(R"("op":"search")"), body.constData());
    }

    void repliesMapToOutcomes_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("content");
        const QByteArray good = R"({"choices":[{"message":{"content":"[1]"}}]})";
        QTest::newRow("200") << 200 << good << Kind::success << "[1]";
        QTest::newRow("two choices") << 200 << QByteArray(R"({"choices":[{"message":{"content":"a"}},{"message":{"content":"b"}}]})")
                                     << Kind::success << "a";
        QTest::newRow("201") << 201 << good << Kind::badStatus << "";
        QTest::newRow("204") << 204 << QByteArray() << Kind::badStatus << "";
        QTest::newRow("429") << 429 << QByteArray(R"({"error":"rate"})") << Kind::badStatus << "";
        QTest::newRow("500") << 500 << QByteArray("<html>") << Kind::badStatus << "";
        QTest::newRow("not json") << 200 << QByteArray("Internal error") << Kind::unexpectedShape << "";
        QTest::newRow("array") << 200 << QByteArray("[]") << Kind::unexpectedShape << "";
        QTest::newRow("no choices") << 200 << QByteArray(R"({"id":"x"})") << Kind::unexpectedShape << "";
        QTest::newRow("empty choices") << 200 << QByteArray(R"({"choices":[]})") << Kind::unexpectedShape << "";
        QTest::newRow("choice not object") << 200 << QByteArray(R"({"choices":["a"]})") << Kind::unexpectedShape << "";
        QTest::newRow("no message") << 200 << QByteArray(R"({"choices":[{"text":"a"}]})") << Kind::unexpectedShape << "";
        QTest::newRow("null content") << 200 << QByteArray(R"({"choices":[{"message":{"content":null}}]})")
                                      << Kind::unexpectedShape << "";
        QTest::newRow("number content") << 200 << QByteArray(R"({"choices":[{"message":{"content":5}}]})")
                                        << Kind::unexpectedShape << "";
    }
    void repliesMapToOutcomes() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(Kind, kind);
        QFETCH(QString, content);
        Fixture f;
        f.answerWith(status, body);
        const ModelProxyOutcome outcome = f.send(f.request());
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.content, content);
        QCOMPARE(outcome.statusCode, status);
        QCOMPARE(outcome.rawBody, body);
    }

    void transportFailuresAreOutcomes() {
        Fixture f;
        ModelProxyRequest refused = f.request();
        refused.endpoint = QUrl(test::LoopbackHttpServer::refusedURL().toString() + ModelRoute::kGrokProxyPath);
        ModelProxyOutcome outcome = f.send(refused);
        QCOMPARE(outcome.kind, Kind::transportFailed);
        QVERIFY(!outcome.error.isEmpty());

        // An exchange that stays silent longer than the request's time-out.
        f.backend.addProxyScript({.content = "late", .delay = 5s});
        ModelProxyRequest slow = f.request();
        slow.timeout = 100ms;
        outcome = f.send(slow);
        QCOMPARE(outcome.kind, Kind::transportFailed);

        // A connection dropped without an answer.
        f.backend.setProxyHandler([](const QJsonObject&, const test::HttpRequestRecord&) {
            test::HttpAnswer answer;
            answer.dropConnection = true;
            return std::optional<test::HttpAnswer>(answer);
        });
        QCOMPARE(f.send(f.request()).kind, Kind::transportFailed);

        // A whole, well-formed answer in chunks, then a chunk line that is no chunk line: the
        // exchange failed, and the answer read before the break is not taken.
        f.backend.setProxyHandler([](const QJsonObject&, const test::HttpRequestRecord&) {
            const QByteArray body = QJsonDocument(test::StandInBackend::chatCompletion(R"([{"topic":"Rust"}])")).toJson(QJsonDocument::Compact);
            test::HttpAnswer answer;
            answer.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
                         QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\nnot a size\r\n";
            return std::optional<test::HttpAnswer>(answer);
        });
        outcome = f.send(f.request());
        QCOMPARE(outcome.kind, Kind::transportFailed);
        QCOMPARE(outcome.content, QString());
    }

    // An offline run (no backend URL) sends nothing, and says so in one line for all its requests.
    void withoutABackendNothingIsSentAndOneLineSaysSo() {
        Fixture f;
        LogCapture log;
        ModelProxyRequest nowhere = f.request();
        nowhere.endpoint = modelProxyEndpoint(ModelRoute::kGrokProxyPath, SupabaseService(BackendSettings(), nullptr, f.clock));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f.send(nowhere).kind, Kind::noBackend);
        QCOMPARE(log.lines(), QStringList{"[Supabase] No backend URL is set: model requests are not sent"});
        QVERIFY(f.backend.requests().isEmpty());
    }

    // The time-out bounds the whole exchange: an answer that keeps trickling in is cut off as
    // surely as a silent one, while the same answer given time enough arrives whole.
    void aTricklingAnswerIsCutOffAtTheDeadline() {
        Fixture f;
        f.backend.setProxyHandler([](const QJsonObject&, const test::HttpRequestRecord&) {
            test::HttpAnswer answer = test::HttpAnswer::json(test::StandInBackend::chatCompletion("[]"));
            answer.trickle = 10ms; // never silent for long, done after a second or more
            return std::optional<test::HttpAnswer>(answer);
        });
        ModelProxyRequest r = f.request();
        r.timeout = 300ms;
        const ModelProxyOutcome cut = f.send(r);
        QCOMPARE(cut.kind, Kind::transportFailed);
        QCOMPARE(cut.error, QString("The request did not complete within 0.3 seconds"));

        r.timeout = 60s;
        const ModelProxyOutcome whole = f.send(r);
        QCOMPARE(whole.kind, Kind::success);
        QCOMPARE(whole.content, QString("[]"));
    }

    // Answers past the size cap end as failed exchanges, whether their size is announced or they
    // never end; an answer just under the cap arrives whole.
    void answersPastTheSizeCapFail_data() {
        QTest::addColumn<int>("faultKind");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("arrives");
        using F = test::StandInBackend::Fault::Kind;
        QTest::newRow("just under the cap") << int(F::oversized) << kMaxAnswerBytes - 1024 << true;
        QTest::newRow("10 MB") << int(F::oversized) << qint64(10 * 1024 * 1024) << false;
        QTest::newRow("endless") << int(F::endless) << qint64(0) << false;
    }
    void answersPastTheSizeCapFail() {
        QFETCH(int, faultKind);
        QFETCH(qint64, bytes);
        QFETCH(bool, arrives);
        Fixture f;
        f.backend.setProxyFault({.kind = test::StandInBackend::Fault::Kind(faultKind), .bytes = bytes});
        ModelProxyRequest r = f.request();
        r.timeout = 30s;
        const ModelProxyOutcome outcome = f.send(r);
        if (arrives) {
            QCOMPARE(outcome.kind, Kind::success);
            QVERIFY(outcome.content.size() > 8'000'000);
        } else {
            QCOMPARE(outcome.kind, Kind::transportFailed);
            QCOMPARE(outcome.error, QString("The answer is larger than 8 MB"));
            QVERIFY(outcome.rawBody.isEmpty());
        }
    }

    // A redirect to another host is a failed request, and that host never sees the token or the pages.
    void aRedirectToAnotherHostFails() {
        Fixture f;
        QCoro::waitFor(f.service->signInAnonymously());

        test::TestClock otherClock;
        test::StandInBackend elsewhere(otherClock);
        QVERIFY(elsewhere.listen());
        elsewhere.addProxyScript({.content = "stolen"});
        f.backend.setProxyFault({.kind = test::StandInBackend::Fault::Kind::redirect,
                                 .location = QUrl(elsewhere.baseURL().toString() + ModelRoute::kGrokProxyPath)});
        const ModelProxyOutcome away = f.send(f.request("secret pages"));
        QCOMPARE(away.kind, Kind::transportFailed);
        QCOMPARE(away.error, QString("The answer redirected to another host"));
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void anUnserializableBodyIsNeverSent() {
        Fixture f;
        ModelProxyRequest r = f.request();
        r.temperature = std::nan("");
        QCOMPARE(f.send(r).kind, Kind::bodyNotSerializable);
        r = f.request();
        r.extras = {{"max_tokens", QJsonValue(QJsonValue::Undefined)}};
        r.extras.insert("nested", QJsonObject{{"x", std::numeric_limits<double>::infinity()}});
        QCOMPARE(f.send(r).kind, Kind::bodyNotSerializable);
        QVERIFY(f.backend.requests().isEmpty());
    }

    void requestsRunSideBySide() {
        Fixture f;
        f.backend.addProxyScript({.userTextContains = "slow", .content = "slow answer", .delay = 150ms});
        f.backend.addProxyScript({.userTextContains = "fast", .content = "fast answer"});
        QStringList order;
        auto one = [&](QString text) -> QCoro::Task<void> {
            const ModelProxyOutcome o = co_await sendModelProxyRequest(f.request(text), *f.service);
            order << o.content;
        };
        auto slow = one("slow");
        auto fast = one("fast");
        QTRY_COMPARE(order.size(), 2);
        QCOMPARE(order, QStringList({"fast answer", "slow answer"}));
    }

    void cleanModelContentRemovesFencesAnywhere_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("fenced array") << "```json\n[{\"a\":1}]\n```" << "[{\"a\":1}]";
        QTest::newRow("spaced object") << "   {\"a\":1}\n" << "{\"a\":1}";
        QTest::newRow("opener inside") << "see ```json here" << "see  here";
        QTest::newRow("upper-case tag") << "```JSON\n[1]\n```" << "JSON\n[1]";
        QTest::newRow("bare fences") << "```\n[1]\n```" << "[1]";
        QTest::newRow("whitespace inside fence") << "```json  \n\t{}\n```  " << "{}";
        QTest::newRow("empty") << "" << "";
    }
    void cleanModelContentRemovesFencesAnywhere() {
        QFETCH(QString, raw);
        QFETCH(QString, cleaned);
        QCOMPARE(cleanModelContent(raw), cleaned);
    }

    void modelRoutes_data() {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("model");
        QTest::newRow("grok") << "grok" << "/functions/v1/ai-proxy" << "grok-4-1-fast-non-reasoning";
        QTest::newRow("sonnet") << "claude-sonnet" << "/functions/v1/claude-proxy" << "claude-sonnet-4-6";
        QTest::newRow("haiku") << "claude-haiku" << "/functions/v1/claude-proxy" << "claude-haiku-4-5-20251001";
    }
    void modelRoutes() {
        QFETCH(QString, selection);
        QFETCH(QString, path);
        QFETCH(QString, model);
        QCOMPARE(ModelRoute::forSelection(selection), std::optional<ModelRoute>(ModelRoute{path, model}));
        QCOMPARE(ModelRoute::forSelection(selection.toUpper()), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestModelProxy)
#include "tst_modelproxy.moc"
