/*
 * Exercises AITopicService's page-topic extraction against a scripted topic model behind a local
 * test backend. The tests cover the exact request body, the text listing the pages, addresses sent
 * without their query, strict decoding of the model's answer, and the log lines each success or
 * failure leaves. Each test builds a Fixture, scripts the answer to every page-topic request, runs
 * extractURLTopics to completion, then inspects the recorded requests and the captured log. init
 * and cleanup both clear CADRIX_LOG_PAGES, so a test that sets it cannot change how the next one's
 * log is redacted.
 */
#include "AddressesWithSecrets.h"
#include "TestSupportFolder.h"
#include "TopicGraphTesting.h"
#include "backend/FileSessionStorage.h"
#include "backend/SupabaseService.h"
#include "graph/AITopicService.h"
#include "graph/TopicPrompts.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QtTest>

using namespace cadrix;
using test::makeEntry;
using test::StandInTopicModel;
using test::testVisit;

namespace {
// kPage carries every field the decoder insists on. kPageWithoutTitle lacks "title", which is
// enough to make a whole answer fail.
const QByteArray kPage = "{\"url\":\"https://a.com/p\",\"primaryTopic\":\"Rust\",\"category\":\"Technology\",\"title\":\"Rust book\"}";
const QByteArray kPageWithoutTitle = "{\"url\":\"https://b.com/\",\"primaryTopic\":\"Go\",\"category\":\"Technology\"}";

// Members are built in declaration order, so the service is constructed after the support folder
// and the backend it talks to, and is destroyed before them.
struct Fixture {
    test::TestSupportFolder folder;
    test::TopicGraphBackend stand;
    AITopicService service;

    // Blocks on the coroutine until it finishes. An empty optional means the extraction failed; an
    // empty list is still a valid answer.
    std::optional<QList<URLTopicResponse>> extract(const QList<HistoryEntry>& batch) {
        return QCoro::waitFor(service.extractURLTopics(batch));
    }
    // Every page topic request is answered with `answer`.
    void answerWith(const test::HttpAnswer& answer) {
        // The answer is captured by value, so the script stays valid after answerWith returns. The
        // request itself is ignored.
        stand.model.setPageTopicScript([answer](const StandInTopicModel::Request&) { return std::optional(answer); });
    }
};
} // namespace

class TestPageTopics : public QObject {
    Q_OBJECT
private slots:
    // Points the user defaults at a test store so no test reads or changes real settings.
    void init() {
        UserDefaults::useTestStore();
        qunsetenv("CADRIX_LOG_PAGES");
    }
    void cleanup() { qunsetenv("CADRIX_LOG_PAGES"); }

    // One batch with three entries shows three rules. The query and fragment are cut from the
    // first address ("?x=1#frag" is gone). An empty title is sent as "(no title)". A one-space
    // title is sent unchanged, giving "Title:  ". "---" separators go only between pages, so
    // nothing follows the last one.
    void theRequestCarriesTheExactBody() {
        Fixture f;
        f.answerWith(StandInTopicModel::content("[" + kPage + "]"));
        const auto result = f.extract({makeEntry("https://a.com/p?x=1#frag", "Rust book", testVisit(0)),
                                       makeEntry("https://b.com/", "", testVisit(0)),
                                       makeEntry("https://c.com/", " ", testVisit(0))});
        QVERIFY(result);

        // The whole batch goes out in a single proxy request.
        const auto sent = f.stand.backend.requests("/functions/v1/ai-proxy");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QVERIFY(sent[0].header("authorization").startsWith("Bearer ey"));
        QCOMPARE(sent[0].header("content-type"), QByteArray("application/json"));
        // The expected body includes the model name, the shared system prompt from
        // topicSystemPrompt, and the sampling settings.
        const QJsonObject expected{
            {"model", "grok-4-1-fast-non-reasoning"},
            {"messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", topicSystemPrompt()}},
                                    QJsonObject{{"role", "user"},
                                                {"content", "Pages visited:\n\n"
                                                            "URL: https://a.com/p\nTitle: Rust book\n---\n"
                                                            "URL: https://b.com/\nTitle: (no title)\n---\n"
                                                            "URL: https://c.com/\nTitle:  "}}}},
            {"temperature", 0.1},
            {"max_tokens", 16384},
        };
        // Comparing parsed JSON cannot tell how numbers were written. The raw-body checks that
        // follow pin the exact text of max_tokens and temperature.
        QCOMPARE(sent[0].json(), expected);
        QVERIFY(sent[0].body.contains("\"max_tokens\":16384"));
        QVERIFY(sent[0].body.contains("\"temperature\":0.1"));
    }

    void pageListText_data() {
        QTest::addColumn<QList<HistoryEntry>>("batch");
        QTest::addColumn<QString>("text");
        // An empty batch still yields the header and its blank line.
        QTest::newRow("empty batch") << QList<HistoryEntry>() << "Pages visited:\n\n";
        QTest::newRow("one page, no separator")
            << QList<HistoryEntry>{makeEntry("https://a.com/x", "A", testVisit(0))} << "Pages visited:\n\nURL: https://a.com/x\nTitle: A";
        // The query cut does not depend on the address parsing as a URL: "a b?c" is sent as "a b".
        QTest::newRow("address that is no URL is cut at its query too")
            << QList<HistoryEntry>{makeEntry("a b?c", "T", testVisit(0), 1, 0, "a b")} << "Pages visited:\n\nURL: a b\nTitle: T";
    }
    void pageListText() {
        QFETCH(QList<HistoryEntry>, batch);
        QFETCH(QString, text);
        QCOMPARE(AITopicService::pageListText(batch), text);
    }

    // Each row supplies an address holding a secret and the text expected to reach the model in
    // its place.
    void addressesGoWithoutTheirQuery_data() { test::addAddressesWithSecrets(); }
    void addressesGoWithoutTheirQuery() {
        QFETCH(QString, address);
        QFETCH(QString, sent);
        Fixture f;
        f.answerWith(StandInTopicModel::content("[]"));
        QVERIFY(f.extract({makeEntry(address, "Page", testVisit(0), 1, 0, "example")}));
        const auto requests = f.stand.model.requests();
        QCOMPARE(requests.size(), 1);
        // The model records each page as a pair of the sent address and the title.
        QCOMPARE(requests[0].pages, (QList<std::pair<QString, QString>>{{sent, "Page"}}));
        // The raw proxy body is checked as well, so the secret cannot travel in any other field.
        QVERIFY(!f.stand.backend.requests("/functions/v1/ai-proxy")[0].body.contains("SECRET"));
    }

    void answersDecodeStrictly_data() {
        QTest::addColumn<QString>("content");
        // In the pages column, -1 stands for extraction returning no result at all.
        QTest::addColumn<int>("pages"); // -1: no result
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("plain array") << QString("[" + kPage + "]") << 1 << "📦";
        // A fence labelled with lower-case "json" is unwrapped before decoding.
        QTest::newRow("fenced block") << QString("```json\n[" + kPage + "]\n```") << 1 << "📦";
        QTest::newRow("empty array is an answer") << "[]" << 0 << "📦";
        // One bad record loses the whole batch. The index in the error is zero-based, so "Page 1"
        // is the second record.
        QTest::newRow("one page without title loses the batch")
            << QString("[" + kPage + "," + kPageWithoutTitle + "]") << -1 << "❌ [AITopicService] Error: Page 1 of the answer has no \"title\"";
        QTest::newRow("a number for a topic")
            << "[{\"url\":\"u\",\"primaryTopic\":3,\"category\":\"c\",\"title\":\"t\"}]" << -1
            << "❌ [AITopicService] Error: Page 0 of the answer has no text for \"primaryTopic\"";
        // A single object at the top level is refused; the answer must be an array.
        QTest::newRow("an object, not an array") << QString(kPage) << -1 << "❌ [AITopicService] Error: The answer is not a JSON array of pages";
        // An upper-case "JSON" label is not stripped, so its letters spoil the parse. Only the
        // "Error: " prefix is fixed, because the parser's message follows it.
        QTest::newRow("upper-case fence keeps its letters") << QString("```JSON\n[" + kPage + "]\n```") << -1 << "❌ [AITopicService] Error: ";
    }
    void answersDecodeStrictly() {
        QFETCH(QString, content);
        QFETCH(int, pages);
        QFETCH(QString, lastLine);
        Fixture f;
        f.answerWith(StandInTopicModel::content(content));
        LogCapture log;
        const auto result = f.extract({makeEntry("https://a.com/p", "Rust book", testVisit(0))});
        // Comparing the page count, or -1 when there is no result, covers success and failure in
        // one check.
        QCOMPARE(result ? int(result->size()) : -1, pages);
        if (result && pages == 1)
            QCOMPARE(result->first(), (URLTopicResponse{"https://a.com/p", "Rust", {}, "Technology", "Rust book"}));
        // On success the last line is the content-length line marked 📦. On failure it is the error
        // line.
        QVERIFY2(log.lines().last().startsWith(lastLine), qPrintable(log.lines().last()));
    }

    // Backticks inside text are stripped as well, not only the fence around the answer: "The
    // ```go``` tour" becomes "The go tour".
    void backticksInsideTextAreRemovedToo() {
        Fixture f;
        f.answerWith(StandInTopicModel::content(
            "[{\"url\":\"https://go.dev/tour\",\"primaryTopic\":\"Go\",\"category\":\"Technology\",\"title\":\"The ```go``` tour\"}]"));
        const auto result = f.extract({makeEntry("https://go.dev/tour", "Tour", testVisit(0))});
        QVERIFY(result);
        QCOMPARE(result->first().title, QString("The go tour"));
    }

    // The tail shows page titles and addresses only when the developer asks; otherwise the
    // addresses are cut to their domain and the titles left out.
    void successLogsTheBodySizeAndTheContentTail_data() {
        QTest::addColumn<bool>("showPages");
        QTest::addColumn<QString>("tail");
        // The last 100 characters are 96 "x", the emoji counted as one character, and the closing
        // `"}]`.
        QTest::newRow("pages asked for") << true << QString("x").repeated(96) + "👍🏽\"}]";
        QTest::newRow("by default") << false << "[{\"url\":\"a.com\",\"primaryTopic\":\"p\",\"category\":\"c\",\"title\":\"…\"}]";
    }
    void successLogsTheBodySizeAndTheContentTail() {
        QFETCH(bool, showPages);
        QFETCH(QString, tail);
        if (showPages)
            qputenv("CADRIX_LOG_PAGES", "1");
        Fixture f;
        // A skin-toned emoji is one character of four UTF-16 units.
        const QString title = QString("x").repeated(150) + "👍🏽";
        const QString content = "[{\"url\":\"https://www.a.com/p\",\"primaryTopic\":\"p\",\"category\":\"c\",\"title\":\"" + title + "\"}]";
        const test::HttpAnswer answer = StandInTopicModel::content(content);
        f.answerWith(answer);
        LogCapture log;
        QVERIFY(f.extract({makeEntry("https://a.com/p", "A", testVisit(0))}));
        // content.size() counts UTF-16 units. The emoji is four units but one character, so the
        // logged length is size − 3.
        const qsizetype characters = content.size() - 3;
        QCOMPARE(log.lines(),
                 QStringList({"✅ [AITopicService] HTTP 200 — " + QString::number(answer.body.size()) + " bytes",
                              "📦 [AITopicService] Grok content length: " + QString::number(characters) +
                                  " chars, last 100: " + tail}));
    }

    void failuresGiveNoResultAndOneLine_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("lines");
        const QByteArray page = "[" + kPage + "]";
        // A non-200 status gives no result and a single line holding the body.
        QTest::newRow("500") << 500 << QByteArray("{\"error\":\"down\"}") << QStringList{"❌ [AITopicService] HTTP 500: {\"error\":\"down\"}"};
        // Any status other than 200 is refused, even 201 with a valid page array. The logged body
        // is redacted like the content tail.
        QTest::newRow("201 with a good body: no page title or address in the log")
            << 201 << page
            << QStringList{"❌ [AITopicService] HTTP 201: "
                           "[{\"url\":\"a.com\",\"primaryTopic\":\"Rust\",\"category\":\"Technology\",\"title\":\"…\"}]"};
        QTest::newRow("204") << 204 << QByteArray() << QStringList{"❌ [AITopicService] HTTP 204: "};
        // A body that is not valid UTF-8 is logged as "(unreadable)".
        QTest::newRow("body not UTF-8") << 502 << QByteArray("\xff\xfe") << QStringList{"❌ [AITopicService] HTTP 502: (unreadable)"};
        // With status 200 the success line is logged first, then the parse error. That makes two
        // lines, where a refused status gives one.
        QTest::newRow("body not JSON") << 200 << QByteArray("oops")
                                       << QStringList{"✅ [AITopicService] HTTP 200 — 4 bytes", "❌ [AITopicService] Error: illegal value"};
        // A well-formed body without choices logs the whole body as an unexpected shape.
        QTest::newRow("no choices") << 200 << QByteArray("{\"choices\":[]}")
                                    << QStringList{"✅ [AITopicService] HTTP 200 — 14 bytes",
                                                   "❌ [AITopicService] Unexpected JSON shape: {\"choices\":[]}"};
    }
    void failuresGiveNoResultAndOneLine() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, lines);
        Fixture f;
        f.answerWith(StandInTopicModel::status(status, body));
        LogCapture log;
        QVERIFY(!f.extract({makeEntry("https://a.com/p", "A", testVisit(0))}));
        QCOMPARE(log.lines(), lines);
    }

    // A refused answer's body goes into the log cut after 2,000 characters, with its whole size.
    void aLongErrorBodyIsCutInTheLog_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logged");
        const QByteArray x2000(2000, 'x');
        const QString thumbs = QString("👍🏽").repeated(2000);
        // At exactly 2,000 characters the body is logged whole, with no size note.
        QTest::newRow("2,000 characters: whole") << x2000 << QString(x2000);
        // At 2,001 characters the first 2,000 are kept, then "…" and the size of the whole body.
        QTest::newRow("2,001 characters") << x2000 + "y" << QString(x2000) + "… (2001 bytes in all)";
        // (A body past the client's 8 MB cap never arrives: the exchange fails as a transport error.)
        QTest::newRow("7 MB") << QByteArray(7 * 1024 * 1024, 'x') << QString(x2000) + "… (7340032 bytes in all)";
        // Each emoji is four UTF-16 units but one character, so all 2,000 are kept and only "tail"
        // is cut. The size note counts UTF-8 bytes, not characters.
        QTest::newRow("characters of several units") << (thumbs + "tail").toUtf8()
                                                     << thumbs + "… (" + QString::number((thumbs + "tail").toUtf8().size()) + " bytes in all)";
        // A single bad byte at the very end makes the whole body "(unreadable)", so the entire
        // body is checked before it is cut.
        QTest::newRow("not UTF-8 at the very end") << QByteArray(5 * 1024 * 1024, 'x') + "\xff" << QString("(unreadable)");
    }
    void aLongErrorBodyIsCutInTheLog() {
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        Fixture f;
        f.answerWith(StandInTopicModel::status(500, body));
        LogCapture log;
        QVERIFY(!f.extract({makeEntry("https://a.com/p", "A", testVisit(0))}));
        QCOMPARE(log.lines(), QStringList{"❌ [AITopicService] HTTP 500: " + logged});
    }

    // An unreachable backend: no account can sign in, so the batch fails without being sent.
    void aRefusedConnectionFailsTheBatch() {
        Fixture f;
        QTemporaryDir dir;
        // The service is given an address that refuses connections and its own session file in a
        // temporary folder. It therefore cannot sign in. It shares the backend's clock.
        SupabaseService refused(BackendSettings::fromTexts(test::LoopbackHttpServer::refusedURL().toString(), "key", {}),
                                std::make_unique<FileSessionStorage>(dir.filePath("s.json")), f.stand.clock);
        // Replaces the process-wide service for the extraction.
        SupabaseService::setShared(&refused);
        LogCapture log;
        QVERIFY(!f.extract({makeEntry("https://a.com/p", "A", testVisit(0))}));
        // Reset before any QCOMPARE: a failing QCOMPARE returns from the test, which would leave
        // the shared pointer aimed at a destroyed local.
        SupabaseService::setShared(nullptr);
        // There is no HTTP line, because nothing was sent: only the sign-in error and the
        // missing-token error appear.
        QCOMPARE(log.lines().size(), 2);
        QVERIFY(log.lines()[0].startsWith("[Supabase] Auth error: "));
        QCOMPARE(log.lines()[1], QString("❌ [AITopicService] Error: no access token"));
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestPageTopics)
#include "tst_pagetopics.moc"
