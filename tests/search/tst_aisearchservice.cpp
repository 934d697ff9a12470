/*
 * Exercises AISearchService against a local backend whose chat model answers are scripted per
 * test. It covers how candidates are picked from the history, what the request body holds, how
 * model answers are decoded, the keyword fallback on failure, and what happens when a search is
 * superseded, cancelled or cleared. Each test builds a test::SearchBackend, which makes its
 * service the shared one while it lives. It then runs a search through QCoro::waitFor and reads
 * results, error and candidateCount, along with the requests the backend recorded. The helpers
 * build histories listed newest first, whose matching pages are the oldest, and answer items in
 * the model's JSON form.
 */
#include "AddressesWithSecrets.h"
#include "SearchTesting.h"
#include "graph/TopicPrompts.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "search/AISearchService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;
using test::HttpAnswer;

namespace {

// The backend route that model requests reach; counting its recorded requests shows whether the
// service asked the model at all.
const QString kProxy = "/functions/v1/ai-proxy";

// `total` entries, entry i visited i minutes before the start; the `matches` oldest are about
// sourdough on a recipes site, the others are news pages.
QList<HistoryEntry> history(int total, int matches) {
    QList<HistoryEntry> entries;
    for (int i = 0; i < total; ++i) {
        // Matches take the last `matches` indices, so they are the oldest. For example, total 300
        // and matches 19 make i 281..299 sourdough pages and i 0..280 news pages. Since i counts
        // minutes back, the list is newest first.
        const bool match = i >= total - matches;
        entries.append(match ? test::entryAt(QString("https://recipes.example/bake/%1").arg(i), QString("Sourdough %1").arg(i), i)
                             : test::entryAt(QString("https://news.example/story/%1").arg(i), QString("Story %1").arg(i), i));
    }
    return entries;
}

// Result ids in result order, so comparing two lists also checks their order.
QStringList ids(const QList<SearchResult>& results) {
    QStringList out;
    for (const SearchResult& r : results)
        out.append(r.id);
    return out;
}

QStringList ids(const QList<HistoryEntry>& entries) {
    QStringList out;
    for (const HistoryEntry& e : entries)
        out.append(e.id());
    return out;
}

// One answer item in the model's JSON form, with every key the decoder needs. The default snippet
// has both a match and a context, and the 0.9 confidence is what `answers` reads back.
QString item(const QString& id, const QString& snippets = R"([{"match":"A line.","context":"Next line."}])") {
    return QString(R"({"id":"%1","relevanceReason":"Because.","matchSnippets":%2,"confidenceScore":0.9})").arg(id, snippets);
}

// Runs a search in the background and marks its end.
QCoro::Task<void> searchInBackground(AISearchService* search, QString query, QList<HistoryEntry> entries, bool* done) {
    // The caller never awaits this task; it polls `done` with QTRY to see when the search has
    // returned, including after that search was superseded or cancelled.
    co_await search->search(query, entries);
    *done = true;
}

} // namespace

class TestAISearchService : public QObject {
    Q_OBJECT
private slots:
    // Every test starts from a fresh test store, which starts empty, so nothing an earlier test
    // wrote to the settings carries over.
    void init() { UserDefaults::useTestStore(); }

    void theSystemPromptIsTheSearchPrompt() {
        // Both the UTF-8 byte count and the UTF-16 length are pinned, and they differ by two, so
        // the prompt holds non-ASCII text. An edit that changes either length fails here, and the
        // start and end checks pin the wording at both ends.
        QCOMPARE(searchSystemPrompt().toUtf8().size(), 1280);
        QCOMPARE(searchSystemPrompt().size(), 1278);
        QVERIFY(searchSystemPrompt().startsWith("You are the search engine for Cadrix, a personal browser history app.\n\n"));
        QVERIFY(searchSystemPrompt().endsWith("    \"confidenceScore\": 0.0\n  }\n]"));
    }

    void candidates_data() {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("matches");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("onlyMatches");
        QTest::addColumn<int>("expected");

        // Twenty matches is the dividing line: with 19 the service sends the 200 newest entries of
        // any kind, and with 20 it sends only the matches.
        QTest::newRow("19 matches send the newest of all") << 300 << 19 << "sourdough" << false << 200;
        QTest::newRow("20 matches send only them") << 300 << 20 << "sourdough" << true << 20;
        // The upper-case query still finds the lower-case titles, and the 250 matches are cut to
        // the 200 newest of them.
        QTest::newRow("matches beyond 200 are cut") << 500 << 250 << "SOURDOUGH" << true << 200;
        // "bread" is in no title or address, but "Recipes" after the doubled space finds the
        // recipes.example domain. So all 25 such pages match, and only they are sent.
        QTest::newRow("double space: the second word finds the domain") << 60 << 25 << "bread  Recipes" << true << 25;
        // A blank query has no words and so no matches, which means the 200 newest entries are
        // sent.
        QTest::newRow("spaces only have no words") << 300 << 50 << "   " << false << 200;
        // 12 entries with 3 matches is below both 20 matches and 200 entries, so all 12 go.
        QTest::newRow("fewer entries than 200") << 12 << 3 << "sourdough" << false << 12;
        QTest::newRow("no entries") << 0 << 0 << "sourdough" << false << 0;
    }
    void candidates() {
        QFETCH(int, total);
        QFETCH(int, matches);
        QFETCH(QString, query);
        QFETCH(bool, onlyMatches);
        QFETCH(int, expected);

        QList<HistoryEntry> entries = history(total, matches);
        std::reverse(entries.begin(), entries.end()); // oldest first: the service sorts
        // candidates is static and pure, so these rows need no backend.
        const QList<HistoryEntry> picked = AISearchService::candidates(query, entries);
        QCOMPARE(picked.size(), expected);
        for (qsizetype i = 1; i < picked.size(); ++i)
            QVERIFY(picked[i - 1].lastVisit() >= picked[i].lastVisit());
        // When onlyMatches is false this comparison holds for any page, so the loop only
        // constrains the rows that send matches alone.
        for (const HistoryEntry& e : picked)
            QCOMPARE(e.domain() == "recipes.example", onlyMatches || e.domain() == "recipes.example");
        // With mixed candidates the newest entry (i = 0) leads: "Story 0" when news pages exist,
        // otherwise "Sourdough 0".
        if (!onlyMatches && expected > 0)
            QCOMPARE(picked.first().title(), total - matches > 0 ? QString("Story 0") : QString("Sourdough 0"));
    }

    void theRequestSendsAddressesWithoutQueries() {
        test::SearchBackend stand;
        AISearchService search;
        // Visited one minute before the start, with three visits. Its query and fragment must not
        // appear in the request.
        const HistoryEntry page =
            test::entryAt("https://shop.example/item?id=5&token=abc#reviews", "Cast iron pan", 1, 3);
        QCoro::waitFor(search.search("Where is the pan?", {page}));

        const auto sent = stand.backend.requests(kProxy);
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sent[0].json();
        // QJsonObject returns its keys sorted, so this pins the exact set of four keys and nothing
        // else.
        QCOMPARE(body.keys(), (QStringList{"messages", "model", "op", "temperature"}));
        QCOMPARE(body["model"].toString(), QString("grok-4-1-fast-reasoning"));
        QCOMPARE(body["op"].toString(), QString("search"));
        // Checked on the raw body text, which pins how the zero is written rather than only its
        // parsed value.
        QVERIFY(sent[0].body.contains("\"temperature\":0"));
        const QJsonArray messages = body["messages"].toArray();
        QCOMPARE(messages[0].toObject()["role"].toString(), QString("system"));
        QCOMPARE(messages[0].toObject()["content"].toString(), searchSystemPrompt());
        QCOMPARE(messages[1].toObject()["role"].toString(), QString("user"));
        // ID is the entry's place among the candidates (1 here), and the URL drops everything from
        // the `?` onward. Visited is 12:00 UTC less one minute.
        QCOMPARE(messages[1].toObject()["content"].toString(),
                 QString("Query: \"Where is the pan?\"\n\nHistory entries:\n---\nID: 1"
                         "\nURL: https://shop.example/item\nTitle: Cast iron pan\nVisited: 2026-01-15T11:59:00Z\n"
                         "Domain: shop.example\n(no page content available)"));
        QVERIFY(!sent[0].body.contains("token=abc"));
        QVERIFY(!sent[0].body.contains("reviews"));
        // A header longer than the bare prefix means a token from the signed-in session was
        // attached.
        QVERIFY(sent[0].header("authorization").size() > QByteArray("Bearer ").size());
        QCOMPARE(search.candidateCount(), 1);
    }

    void malformedAddressesGoWithoutTheirQuery_data() { test::addAddressesWithSecrets(); }
    void malformedAddressesGoWithoutTheirQuery() {
        QFETCH(QString, address);
        QFETCH(QString, sent);
        test::SearchBackend stand;
        AISearchService search;
        QCoro::waitFor(search.search("pan", {test::entryAt(address, "Cast iron pan", 1)}));
        const auto requests = stand.backend.requests(kProxy);
        QCOMPARE(requests.size(), 1);
        // Each row gives an address and the form expected in the user text. The line breaks on
        // both sides make the match exact rather than a prefix.
        QVERIFY(stand.model.requests()[0].userText.contains("\nURL: " + sent + "\nTitle: "));
        QVERIFY(!requests[0].body.contains("SECRET"));
    }

    void anEmptyHistoryStillAsks() {
        test::SearchBackend stand;
        AISearchService search;
        // With no entries, the request still goes out.
        QCoro::waitFor(search.search("anything", {}));
        QCOMPARE(stand.model.requests().size(), 1);
        // Nothing follows the header when the history is empty, and the call sets no error.
        QVERIFY(stand.model.requests()[0].userText.endsWith("History entries:\n"));
        QVERIFY(search.error().isNull());
        QCOMPARE(search.candidateCount(), 0);
    }

    void answers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("expected"); // result ids; "candidates" for the failure set
        QTest::addColumn<bool>("failed");

        // After the renaming in `answers`, B is id 1 and A is id 2. "3" points past the two
        // candidates, "01" is not spelled as a sent id, and "nowhere" is no id at all. That leaves
        // B then A, in the model's order.
        QTest::newRow("model order, unknown ids dropped")
            << 200 << "[" + item("B") + "," + item("nowhere") + "," + item("3") + "," + item("01") + "," + item("A") + "]"
            << QStringList{"B", "A"} << false;
        QTest::newRow("a page answered twice is shown once")
            << 200 << "[" + item("A") + "," + item("B") + "," + item("A") + "," + item("B") + "]" << QStringList{"A", "B"} << false;
        QTest::newRow("empty array") << 200 << "[]" << QStringList{} << false;
        // A null context and a missing context are both accepted, and both read as no context.
        QTest::newRow("null and missing context") << 200
                                                  << "[" + item("A", R"([{"match":"x","context":null},{"match":"y"}])") + "]"
                                                  << QStringList{"A"} << false;
        // Any text around the bare array, whether a code fence or a lead-in, makes the whole
        // answer undecodable.
        QTest::newRow("code fence") << 200 << "```json\n[" + item("A") + "]\n```" << QStringList{"candidates"} << true;
        QTest::newRow("text before the array") << 200 << "Here you go: [" + item("A") + "]" << QStringList{"candidates"} << true;
        // A snippet needs its match and an item needs relevanceReason. Lacking either fails the
        // whole answer, not just that item.
        QTest::newRow("snippet without match") << 200 << "[" + item("A", R"([{"context":"y"}])") + "]" << QStringList{"candidates"} << true;
        QTest::newRow("missing key") << 200 << R"([{"id":"A","matchSnippets":[],"confidenceScore":1}])" << QStringList{"candidates"} << true;
        QTest::newRow("status 500") << 500 << "[" + item("A") + "]" << QStringList{"candidates"} << true;
    }
    void answers() {
        QFETCH(int, status);
        QFETCH(QString, content);
        QFETCH(QStringList, expected);
        QFETCH(bool, failed);

        test::SearchBackend stand;
        // A was visited 30 minutes back and B 5, so B is newer and becomes candidate 1.
        const QList<HistoryEntry> entries{test::entryAt("https://a.example/", "Older A", 30), test::entryAt("https://b.example/", "Newer B", 5)};
        // The model names entries by the ids it was sent: their places among the candidates, newest first.
        content.replace("\"A\"", "\"2\"").replace("\"B\"", "\"1\"");
        stand.model.setScript([&](const test::StandInSearchModel::Request&) -> std::optional<HttpAnswer> {
            return HttpAnswer::json(test::StandInBackend::chatCompletion(content), status);
        });
        AISearchService search;
        QSignalSpy searching(&search, &AISearchService::isSearchingChanged);
        LogCapture log;
        QCoro::waitFor(search.search("pan", entries));

        // isSearchingChanged fires once going on and once going off, whatever the outcome.
        QCOMPARE(searching.count(), 2);
        QVERIFY(!search.isSearching());
        QCOMPARE(search.candidateCount(), 2);
        // Each failure leaves one line saying why.
        const QStringList lines = log.lines().filter("[AISearchService]");
        if (!failed)
            QCOMPARE(lines, QStringList());
        else if (status != 200)
            QCOMPARE(lines, QStringList{"[AISearchService] Search request failed: status " + QString::number(status)});
        else
            QCOMPARE(lines, QStringList{"[AISearchService] Search answer could not be decoded"});
        // On failure the service falls back to keyword matches, and for "pan" there are none.
        if (failed) {
            QVERIFY(!search.error().isEmpty());
            QVERIFY(search.results().isEmpty()); // neither page holds "pan"
            return;
        }
        QVERIFY(search.error().isNull());
        QStringList want;
        // Turns the row's letters into the entries' own ids.
        for (const QString& id : expected)
            want.append(id == "A" ? entries[0].id() : entries[1].id());
        QCOMPARE(ids(search.results()), want);
        // Only this row checks the decoded fields of a result in detail.
        if (QByteArray(QTest::currentDataTag()) == "null and missing context") {
            const SearchResult& r = search.results().first();
            QCOMPARE(r.entry, entries[0]);
            QCOMPARE(r.matchSnippets.size(), 2);
            QVERIFY(!r.matchSnippets[0].context && !r.matchSnippets[1].context);
            QCOMPARE(r.confidenceScore, 0.9);
        }
    }

    // A failed search shows only the pages that hold a word of the question, newest first, however
    // many newer pages were sent to the model.
    void aFailedSearchShowsTheKeywordMatches_data() {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("matches");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("shown");

        // `sent` follows the candidate rules, while `shown` counts only matches. Here 200 newest
        // entries go to the model, but just the 3 matches are shown.
        QTest::newRow("fewer than 20 matches") << 300 << 3 << "sourdough" << 200 << 3;
        QTest::newRow("no match") << 300 << 0 << "weather" << 200 << 0;
        // At 20 or more matches only the matches are sent, so every candidate is shown.
        QTest::newRow("20 or more matches") << 300 << 25 << "sourdough" << 25 << 25;
        QTest::newRow("more than 200 matches") << 500 << 250 << "sourdough" << 200 << 200;
        // A blank query matches nothing, so nothing is shown even though 200 entries were sent.
        QTest::newRow("spaces only") << 300 << 50 << "   " << 200 << 0;
    }
    void aFailedSearchShowsTheKeywordMatches() {
        QFETCH(int, total);
        QFETCH(int, matches);
        QFETCH(QString, query);
        QFETCH(int, sent);
        QFETCH(int, shown);

        test::SearchBackend stand;
        stand.model.setScript([](const test::StandInSearchModel::Request&) -> std::optional<HttpAnswer> {
            // Every model request gets the same 503 answer.
            return HttpAnswer::json(QJsonObject{{"error", "down"}}, 503);
        });
        QList<HistoryEntry> entries = history(total, matches);
        std::reverse(entries.begin(), entries.end());
        AISearchService search;
        LogCapture log;
        QCoro::waitFor(search.search(query, entries));

        QCOMPARE(log.lines().filter("[AISearchService]"), QStringList{"[AISearchService] Search request failed: status 503"});
        QCOMPARE(stand.model.requests().size(), 1);
        QCOMPARE(stand.model.requests()[0].entries.size(), sent);
        QCOMPARE(search.candidateCount(), sent);
        QVERIFY(!search.error().isEmpty());
        QCOMPARE(search.results().size(), shown);
        for (qsizetype i = 0; i < search.results().size(); ++i) {
            const SearchResult& r = search.results()[i];
            QCOMPARE(r.entry.domain(), QString("recipes.example"));
            QVERIFY(i == 0 || search.results()[i - 1].entry.lastVisit() >= r.entry.lastVisit());
            // Fallback results carry no reason or snippets, and their confidence is zero.
            QVERIFY(r.relevanceReason.isEmpty() && r.matchSnippets.isEmpty());
            QCOMPARE(r.confidenceScore, 0.0);
        }
    }

    // However many items the model answers, each page shows once and never more than were sent.
    void thousandsOfAnswersGiveAtMostTheCandidates() {
        test::SearchBackend stand;
        QStringList items;
        // The ids cycle through 1..30, each appearing about 167 times. Ids 26..30 point past the
        // 25 candidates and are dropped, and repeats collapse, leaving each candidate once.
        for (int i = 0; i < 5000; ++i)
            items.append(item(QString::number(1 + i % 30)));
        const QString content = "[" + items.join(",") + "]";
        stand.model.setScript([&](const test::StandInSearchModel::Request&) -> std::optional<HttpAnswer> {
            return HttpAnswer::json(test::StandInBackend::chatCompletion(content));
        });
        const QList<HistoryEntry> entries = history(25, 25);
        AISearchService search;
        QCoro::waitFor(search.search("sourdough", entries));
        QVERIFY(search.error().isNull());
        QCOMPARE(search.candidateCount(), 25);
        QCOMPARE(search.results().size(), 25);
        const QStringList shown = ids(search.results());
        QCOMPARE(QSet<QString>(shown.begin(), shown.end()).size(), 25);
        // Item "1" comes first in the answer, and candidate 1 is the newest entry, which `history`
        // lists first.
        QCOMPARE(search.results().first().entry, entries.first());
    }

    void withoutATokenNothingIsSent() {
        // No session is made up front, so the service has to sign up itself.
        test::SearchBackend stand(false);
        // No account to be had: the backend refuses the sign-up.
        stand.backend.setRouteOverride("/auth/v1/signup", [](const test::HttpRequestRecord&) {
            return std::optional<test::HttpAnswer>(test::HttpAnswer::json(QJsonObject{{"msg", "down"}}, 503));
        });
        AISearchService search;
        const QList<HistoryEntry> entries{test::entryAt("https://a.example/", "A page", 1)};
        QCoro::waitFor(search.search("page", entries));
        // Without a token the model is never asked.
        QVERIFY(stand.backend.requests(kProxy).isEmpty());
        QVERIFY(!search.error().isEmpty());
        // The error is set, and the fallback still shows the keyword match: "page" is in the title
        // "A page".
        QCOMPARE(ids(search.results()), ids(entries));
    }

    void clearEmptiesTheOutcome() {
        test::SearchBackend stand(false);
        AISearchService search;
        QCoro::waitFor(search.search("page", {test::entryAt("https://a.example/", "A page", 1)}));
        search.clear();
        QVERIFY(search.results().isEmpty());
        // The error is null rather than merely empty, so clear returns the service to its
        // never-searched state.
        QVERIFY(search.error().isNull());
        QCOMPARE(search.candidateCount(), 0);
    }

    void onlyTheNewestSearchPublishes() {
        test::SearchBackend stand;
        const QList<HistoryEntry> entries{test::entryAt("https://a.example/", "Alpha", 1), test::entryAt("https://b.example/", "Beta", 2)};
        // The first question waits a while at the model; the second is answered at once.
        stand.model.setScript([](const test::StandInSearchModel::Request& request) -> std::optional<HttpAnswer> {
            HttpAnswer answer = HttpAnswer::json(test::StandInBackend::chatCompletion(test::StandInSearchModel::defaultAnswer(request)));
            if (request.query == "alpha")
                answer.delay = 300ms;
            return answer;
        });
        AISearchService search;
        bool firstDone = false;
        searchInBackground(&search, "alpha", entries, &firstDone);
        // Waits until alpha has reached the model, so beta starts while alpha is still pending.
        QTRY_COMPARE(stand.model.requests().size(), 1);
        QCoro::waitFor(search.search("beta", entries));
        QCOMPARE(ids(search.results()), QStringList{entries[1].id()});
        QTRY_VERIFY(firstDone);
        // Alpha's late answer has arrived by now, yet beta's results stay, so the older search
        // published nothing.
        QCOMPARE(ids(search.results()), QStringList{entries[1].id()});
        QVERIFY(search.error().isNull());
    }

    // A search typed past, cancelled or cleared gives up its model request at once.
    void aSupersededSearchAbortsItsRequest_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("a new search") << "search";
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("clear") << "clear";
    }
    void aSupersededSearchAbortsItsRequest() {
        QFETCH(QString, how);
        test::SearchBackend stand;
        auto held = std::make_shared<test::DeferredAnswer>();
        // Only alpha is held. Its DeferredAnswer never receives an answer, so the request stays
        // open until the service gives it up.
        stand.model.setScript([held](const test::StandInSearchModel::Request& request) -> std::optional<HttpAnswer> {
            if (request.query != "alpha")
                return std::nullopt;
            HttpAnswer answer;
            answer.deferred = held;
            return answer;
        });
        const QList<HistoryEntry> entries{test::entryAt("https://a.example/", "Alpha", 1), test::entryAt("https://b.example/", "Beta", 2)};
        AISearchService search;
        bool firstDone = false;
        searchInBackground(&search, "alpha", entries, &firstDone);
        QTRY_COMPARE(stand.model.requests().size(), 1);
        QVERIFY(search.isSearching());

        if (how == "search")
            QCoro::waitFor(search.search("beta", entries));
        else if (how == "cancel")
            search.cancel();
        else
            search.clear();
        QTRY_VERIFY(firstDone);
        // isAbandoned shows that the service itself closed the held request rather than waiting on
        // it.
        QTRY_VERIFY(held->isAbandoned());
        QVERIFY(search.error().isNull());
        // A new search publishes its own results, while cancel and clear leave none.
        QCOMPARE(ids(search.results()), how == "search" ? QStringList{entries[1].id()} : QStringList{});
        QVERIFY(!search.isSearching());
    }

    void aCancelledSearchEndsQuietly() {
        test::SearchBackend stand;
        stand.model.setScript([](const test::StandInSearchModel::Request&) -> std::optional<HttpAnswer> {
            // A failure that arrives 200 ms late, after the cancel below.
            HttpAnswer answer = HttpAnswer::json(QJsonObject{{"error", "late"}}, 500);
            answer.delay = 200ms;
            return answer;
        });
        AISearchService search;
        QSignalSpy errors(&search, &AISearchService::errorChanged);
        QSignalSpy results(&search, &AISearchService::resultsChanged);
        bool done = false;
        const QList<HistoryEntry> entries{test::entryAt("https://a.example/", "A pan", 1)};
        searchInBackground(&search, "pan", entries, &done);
        QTRY_COMPARE(stand.model.requests().size(), 1);
        search.cancel();
        // isSearching drops as soon as cancel returns, before the awaited coroutine has ended.
        QVERIFY(!search.isSearching());
        QTRY_VERIFY(done);
        QVERIFY(search.error().isNull());
        QCOMPARE(errors.count(), 0);
        // Neither signal fires, so the late failure is swallowed rather than published.
        QCOMPARE(results.count(), 0);
    }
};

// Runs the tests under a GUI-less application object.
QTEST_GUILESS_MAIN(TestAISearchService)
#include "tst_aisearchservice.moc"
