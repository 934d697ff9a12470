/*
 * Exercises AISessionService's session summaries: the request sent through the AI proxy, the fixed
 * system prompt, how answers are decoded, and the domain-based fallback used when a request or
 * decode fails. Fixture adds one proxy script per answer, tied to AISessionService::model and a
 * status code, then summarize waits on the shared service's coroutine. Tests compare the returned
 * SessionSummary and the lines logged under "[AISessionService]". Pure helpers such as sessionText
 * and fallbackSessionSummary are called directly, without any request.
 */
#include "TopicGraphTesting.h"
#include "graph/AISessionService.h"
#include "graph/TopicPrompts.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QtTest>

using namespace cadrix;
using Backend = test::StandInBackend;

namespace {

const QString kProxy = "/functions/v1/ai-proxy";

struct Fixture {
    test::TopicGraphBackend stand;

    // The status defaults to 200. Any other value makes the backend answer with that status, which
    // summarize must turn into a fallback.
    void answer(const QString& content, int status = 200) {
        Backend::ProxyScript script;
        script.model = AISessionService::model;
        script.content = content;
        script.status = status;
        stand.backend.addProxyScript(script);
    }
    // Defaults to one page so callers that only vary domains still send a non-empty page list.
    SessionSummary summarize(const QStringList& domains, const QStringList& pages = {"A page"}) {
        return QCoro::waitFor(AISessionService::shared().summarizeSession(domains, pages));
    }
};

// Fills pattern's %1 with 1 through count: numbered("site%1.com", 3) gives site1.com, site2.com,
// site3.com. A count of zero or less gives an empty list.
QStringList numbered(const QString& pattern, int count) {
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << pattern.arg(i);
    return out;
}

// The fallback summary expected for the single domain answers() summarizes whenever the answer is
// refused.
const SessionSummary kEntertainment{"Watched videos and streamed content.", "Entertainment"};

} // namespace

// Needed so SessionSummary can be a QTest data column.
Q_DECLARE_METATYPE(SessionSummary)

class TestSessionSummaries : public QObject {
    Q_OBJECT
private slots:
    void init() { UserDefaults::useTestStore(); }

    void theRequestCarriesTheExactBody() {
        Fixture f;
        // The extra "mood" key is ignored; only summary and tag are kept.
        f.answer("{\"summary\":\"Compared twelve sites.\",\"tag\":\"Research\",\"mood\":\"calm\"}");
        const QStringList domains = numbered("site%1.com", 12);
        const QStringList pages = numbered("Page %1", 16);
        QCOMPARE(f.summarize(domains, pages), (SessionSummary{"Compared twelve sites.", "Research"}));

        const auto sent = f.stand.backend.requests(kProxy);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        // Twelve domains were given but ten are listed, joined by ", ". Sixteen pages were given
        // but fifteen are listed as "- " lines, with no trailing newline.
        const QString userText = "Browsing session:\nDomains: site1.com, site2.com, site3.com, site4.com, site5.com, "
                                 "site6.com, site7.com, site8.com, site9.com, site10.com\n\nPages visited:\n"
                                 "- Page 1\n- Page 2\n- Page 3\n- Page 4\n- Page 5\n- Page 6\n- Page 7\n- Page 8\n"
                                 "- Page 9\n- Page 10\n- Page 11\n- Page 12\n- Page 13\n- Page 14\n- Page 15";
        const QJsonObject expected{
            {"model", "grok-4-1-fast-reasoning"},
            {"messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", sessionSystemPrompt()}},
                                    QJsonObject{{"role", "user"}, {"content", userText}}}},
            {"temperature", 0.3},
        };
        // Temperature is 0.3 here, and there is no max_tokens key, unlike the page-topic request.
        QCOMPARE(sent[0].json(), expected);

        // The prompt is pinned by its UTF-8 size, its start, a phrase containing a non-ASCII dash,
        // and its end. An edit anywhere changes at least the size.
        QCOMPARE(sessionSystemPrompt().toUtf8().size(), 319);
        QVERIFY(sessionSystemPrompt().startsWith("You analyze browsing sessions and return exactly one JSON object.\nKeys: "));
        QVERIFY(sessionSystemPrompt().contains(QString::fromUtf8("\"tag\" (1\u20132 words, e.g. Coding,")));
        QVERIFY(sessionSystemPrompt().endsWith("\nReturn ONLY valid JSON. No markdown, no extra text."));
    }

    void fewerDomainsAndPagesUseAll() {
        // With no pages the text ends right after "Pages visited:\n".
        QCOMPARE(AISessionService::sessionText({"a.com"}, {}), QString("Browsing session:\nDomains: a.com\n\nPages visited:\n"));
        // With no domains, "Domains: " is left empty.
        QCOMPARE(AISessionService::sessionText({}, {"One", "Two"}), QString("Browsing session:\nDomains: \n\nPages visited:\n- One\n- Two"));
    }

    // Every failure leaves one line saying why, and the local summary stands in.
    void answers_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("status");
        QTest::addColumn<SessionSummary>("expected");
        QTest::addColumn<QString>("line");
        // Every undecodable answer leaves this same line, whatever the reason.
        const QString undecodable = "[AISessionService] Session summary answer could not be decoded; the local summary stands in";
        QTest::newRow("object") << "{\"summary\":\"Watched a talk.\",\"tag\":\"Learning\"}" << 200
                                << SessionSummary{"Watched a talk.", "Learning"} << "";
        // Summary and tag are kept as sent: surrounding spaces are not trimmed and an empty tag is
        // accepted.
        QTest::newRow("fenced, texts kept as sent") << "```json\n{\"summary\":\"  Spaced. \",\"tag\":\"\"}\n```" << 200
                                                    << SessionSummary{"  Spaced. ", ""} << "";
        // Each of these rows lacks a usable text summary or tag, or is not a single JSON object.
        // Each yields the fallback and the undecodable line.
        QTest::newRow("no tag") << "{\"summary\":\"Watched a talk.\"}" << 200 << kEntertainment << undecodable;
        QTest::newRow("tag not text") << "{\"summary\":\"Watched a talk.\",\"tag\":[\"Learning\"]}" << 200 << kEntertainment
                                      << undecodable;
        QTest::newRow("summary null") << "{\"summary\":null,\"tag\":\"Learning\"}" << 200 << kEntertainment << undecodable;
        QTest::newRow("array") << "[{\"summary\":\"Watched a talk.\",\"tag\":\"Learning\"}]" << 200 << kEntertainment
                               << undecodable;
        QTest::newRow("prose") << "The user watched videos." << 200 << kEntertainment << undecodable;
        QTest::newRow("cut off") << "{\"summary\":\"Watched a ta" << 200 << kEntertainment << undecodable;
        // A failed status leaves its own line with the status. The body is not decoded even though
        // it is a valid answer.
        QTest::newRow("server error") << "{\"summary\":\"Watched a talk.\",\"tag\":\"Learning\"}" << 500 << kEntertainment
                                      << "[AISessionService] Session summary request failed: status 500";
    }
    void answers() {
        QFETCH(QString, content);
        QFETCH(int, status);
        QFETCH(SessionSummary, expected);
        QFETCH(QString, line);
        Fixture f;
        f.answer(content, status);
        LogCapture log;
        QCOMPARE(f.summarize({"www.YouTube.com"}), expected);
        // Only the service's own lines are compared, so lines from other parts of the program
        // cannot break the test.
        QCOMPARE(log.lines().filter("[AISessionService]"), line.isEmpty() ? QStringList() : QStringList{line});
    }

    void noAnswerIsKept() {
        Fixture f;
        f.answer("{\"summary\":\"Watched a talk.\",\"tag\":\"Learning\"}");
        const SessionSummary first = f.summarize({"youtube.com"});
        QCOMPARE(f.summarize({"youtube.com"}), first);
        // The same domains twice make two proxy requests, so no summary is remembered between
        // calls.
        QCOMPARE(f.stand.backend.requests(kProxy).size(), 2);
    }

    void fallback_data() {
        QTest::addColumn<QStringList>("domains");
        QTest::addColumn<QString>("tag");
        // Two domains match different rules, and the expected tag comes from the second one. So
        // the choice is not simply the first domain's.
        QTest::newRow("categories before domains") << QStringList{"youtube.com", "github.com"} << "Coding";
        // Matching ignores case: "Docs.Python.org" still counts as a "docs." prefix.
        QTest::newRow("docs. prefix") << QStringList{"Docs.Python.org"} << "Coding";
        // "docs." counts only at the start of the domain.
        QTest::newRow("docs. not at the start") << QStringList{"api.docs.example.org"} << "Browsing";
        // A match inside the name counts: "workshop.dev" is tagged Shopping.
        QTest::newRow("substring") << QStringList{"workshop.dev"} << "Shopping";
        QTest::newRow("mail.") << QStringList{"mail.proton.me"} << "Email";
        QTest::newRow("short social domain") << QStringList{"x.com"} << "Social";
        QTest::newRow("finance") << QStringList{"mybank.example"} << "Finance";
        QTest::newRow("work") << QStringList{"app.slack.com"} << "Work";
        QTest::newRow("nothing matches") << QStringList{"example.org"} << "Browsing";
        // With no domains, or none that match, the tag is Browsing.
        QTest::newRow("no domains") << QStringList{} << "Browsing";
        // The matching domain is the twelfth, so the fallback reads past the ten domains the
        // request text lists.
        QTest::newRow("eleventh domain counts") << (numbered("site%1.org", 11) << "reddit.com") << "Social";
    }
    void fallback() {
        QFETCH(QStringList, domains);
        QFETCH(QString, tag);
        QCOMPARE(AISessionService::fallbackSessionSummary(domains).tag, tag);
    }

    void fallbackSummaries() {
        QCOMPARE(AISessionService::fallbackSessionSummary({}),
                 (SessionSummary{"General browsing session across multiple sites.", "Browsing"}));
        // The summary text follows the chosen tag.
        QCOMPARE(AISessionService::fallbackSessionSummary({"github.com"}),
                 (SessionSummary{"Browsed developer resources and technical documentation.", "Coding"}));
    }

    // On a 502, the fallback finds the coding domain listed after eleven others.
    void aFailedRequestLooksAtAllDomains() {
        Fixture f;
        f.answer("{}", 502);
        QStringList domains = numbered("site%1.org", 11);
        domains << "github.com";
        QCOMPARE(f.summarize(domains).tag, QString("Coding"));
    }
};

QTEST_GUILESS_MAIN(TestSessionSummaries)
#include "tst_sessionsummaries.moc"
