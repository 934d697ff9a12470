#include "StandInGraphSearchModel.h"
#include "StandInSearchModel.h"
#include "StandInSessionModel.h"
#include "StandInTopicModel.h"
#include "SuggestionTesting.h"
#include "ToastRecorder.h"
#include "TopicGraphTesting.h"
#include "graph/AIGraphSearchService.h"
#include "graph/AISessionService.h"
#include "graph/AITopicService.h"
#include "backend/ModelRoute.h"
#include "graphviews/BrowsingSession.h"
#include "graphviews/SessionDetailController.h"
#include "notifications/InsightService.h"
#include "notifications/TodoService.h"
#include "platform/PageAddress.h"
#include "search/AISearchService.h"

#include <QCoroTask>
#include <QtTest>

using namespace cadrix;
using test::makeEntry;
using test::testVisit;

namespace {

// Pages whose query or fragment holds a secret, as browsers keep them (unescaped "|", "{", quotes,
// "^" and spaces included). Some have no title, one is titled with its own address.
const QList<std::pair<QString, QString>> kPages{
    {"https://app.example/dashboard#access_token=SECRET1", ""},
    {"https://mail.example/inbox?auth=SECRET2", ""},
    {"https://www.video.example/watch?v=SECRET3", "https://www.video.example/watch?v=SECRET3"},
    {"https://fonts.example/css?family=A|B&key=SECRET4", "Fonts"},
    {"https://shop.example/list?filter={\"a\":1}&session=SECRET5", "Shop list"},
    {"https://s.example/my file?token=SECRET6", ""},
    {"https://s.example/q?x=a^b c&token=SECRET7", "Search q"},
};

QList<HistoryEntry> entries() {
    QList<HistoryEntry> list;
    for (qsizetype i = 0; i < kPages.size(); ++i)
        list.append(makeEntry(kPages[i].first, kPages[i].second, testVisit(0, int(i) * 5), 6, 300));
    return list;
}

// The nodes the pipeline builds from the pages (a page without title is named by its address),
// related to one another so that every generator describes them.
QList<TopicNode> nodes() {
    const QList<HistoryEntry> pages = entries();
    QList<URLTopicResponse> answers;
    const QStringList topics{"Dashboards", "Mail", "Videos"};
    for (qsizetype i = 0; i < pages.size(); ++i)
        answers.append(URLTopicResponse{pages[i].url(), topics[i % topics.size()], {}, "Technology", pages[i].title()});
    QList<TopicNode> built = AITopicService::buildNodes(answers, AITopicService::latestVisits(pages));
    for (TopicNode& node : built)
        node.relatedTopics = QStringList(10, "related");
    return built;
}

// The stand-in with a model for every request kind, and a signed-in backend service.
struct Stand {
    test::SuggestionStand suggestions;
    test::StandInTopicModel topics{suggestions.backend};
    test::StandInSearchModel search{suggestions.backend};
    test::StandInGraphSearchModel graphSearch{suggestions.backend};
    test::StandInSessionModel sessions{suggestions.backend};
    test::ToastRecorder toasts;

    QList<test::HttpRequestRecord> modelRequests() const {
        return suggestions.backend.requests(ModelRoute::kGrokProxyPath) + suggestions.backend.requests(ModelRoute::kClaudeProxyPath);
    }
};

using Send = std::function<void(Stand&)>;

} // namespace

Q_DECLARE_METATYPE(Send)

class TestModelRequestPrivacy : public QObject {
    Q_OBJECT
private slots:
    void cutsAnAddressInAText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sent");
        QTest::newRow("no address") << "Why? C# #1" << "Why? C# #1";
        QTest::newRow("a line each") << "URL: https://a.example/p?k=S\nTitle: What?" << "URL: https://a.example/p\nTitle: What?";
        QTest::newRow("a list") << "URLs: https://a.example/?k=S, http://b.example/#t=S, https://c.example/x"
                                << "URLs: https://a.example/, http://b.example/, https://c.example/x";
        QTest::newRow("parted by spaces") << "https://a.example/?k=S https://b.example/" << "https://a.example/ https://b.example/";
        QTest::newRow("a query holding separators runs on") << "https://a.example/?q=a, b | c&k=S, https://b.example/"
                                                            << "https://a.example/, https://b.example/";
        QTest::newRow("text after an address without query stays") << "Titles: https://a.example/p / C# guide / Why?"
                                                                    << "Titles: https://a.example/p / C# guide / Why?";
        QTest::newRow("space in the path") << "- https://s.example/my file?token=S" << "- https://s.example/my file";
        QTest::newRow("a list parted by signs") << "https://a.example/?k=S → https://b.example/#S | https://c.example/"
                                                << "https://a.example/ → https://b.example/ | https://c.example/";
        QTest::newRow("a query runs to the end of the line") << "https://a.example/?k=S (a.example) → Next\nnext"
                                                             << "https://a.example/\nnext";
        QTest::newRow("other schemes") << "about:blank#S mailto:me@x.example?subject=S file:///home/me/a.pdf#page=S"
                                       << "about:blank mailto:me@x.example file:///home/me/a.pdf";
    }
    void cutsAnAddressInAText() {
        QFETCH(QString, text);
        QFETCH(QString, sent);
        QCOMPARE(PageAddress::withoutQueries(text), sent);
    }

    // Whatever request carries them, the pages go to the model without query and fragment.
    void noRequestCarriesAQueryOrFragment_data() {
        QTest::addColumn<Send>("send");
        QTest::newRow("page topics") << Send([](Stand&) {
            AITopicService service;
            QVERIFY(QCoro::waitFor(service.extractURLTopics(entries())));
        });
        QTest::newRow("edges") << Send([](Stand&) {
            AITopicService service;
            QVERIFY(QCoro::waitFor(service.resolveEdges(nodes(), entries())));
        });
        QTest::newRow("to-dos") << Send([](Stand& s) {
            TodoService todos(&s.suggestions.clock, &s.suggestions.service(), s.toasts.show());
            QCoro::waitFor(todos.generateRecommendations(nodes(), entries(), entries(), {}, {}, {}));
        });
        QTest::newRow("insights") << Send([](Stand& s) {
            InsightService insights(&s.suggestions.clock, &s.suggestions.service());
            QCoro::waitFor(insights.generateInsights(nodes(), entries(), entries(), entries(), {}, entries(), {}));
        });
        QTest::newRow("single-page to-do") << Send([](Stand& s) {
            TodoService todos(&s.suggestions.clock, &s.suggestions.service(), s.toasts.show());
            for (const HistoryEntry& page : entries())
                QVERIFY(QCoro::waitFor(todos.recommendForURL(page.url(), page.title(), "Mail", "work")));
        });
        QTest::newRow("history search") << Send([](Stand& s) {
            AISearchService search(s.suggestions.service());
            QCoro::waitFor(search.search("example", entries()));
        });
        QTest::newRow("topic search") << Send([](Stand&) {
            AIGraphSearchService search;
            QCoro::waitFor(search.searchTopics("videos", nodes()));
        });
        QTest::newRow("session summary") << Send([](Stand&) {
            const BrowsingSession session{QUuid::createUuid(), testVisit(0), entries()};
            QCoro::waitFor(AISessionService::shared().summarizeSession(SessionDetailController::topDomains(session),
                                                                       SessionDetailController::summaryPages(session)));
        });
    }
    void noRequestCarriesAQueryOrFragment() {
        QFETCH(Send, send);
        Stand stand;
        send(stand);
        const QList<test::HttpRequestRecord> sent = stand.modelRequests();
        QVERIFY(!sent.isEmpty());
        for (const test::HttpRequestRecord& request : sent) {
            QVERIFY2(!request.body.contains("SECRET"), request.body.constData());
        }
    }

    // The model names the pages as it saw them; a suggestion keeps their whole address (the Todo
    // tab opens it).
    void suggestionsNameThePagesByTheirWholeAddress() {
        Stand stand;
        TodoService todos(&stand.suggestions.clock, &stand.suggestions.service(), stand.toasts.show());
        const QList<TodoItem> made = QCoro::waitFor(todos.generateRecommendations(nodes(), entries(), entries(), {}, {}, {}));
        QVERIFY(!made.isEmpty());
        const QStringList whole = [] {
            QStringList urls;
            for (const auto& page : kPages)
                urls.append(page.first);
            return urls;
        }();
        for (const TodoItem& item : made) {
            QVERIFY(!item.sourceURLs.isEmpty());
            for (const QString& url : item.sourceURLs)
                QVERIFY2(whole.contains(url), qPrintable(url));
        }
    }
};

QTEST_GUILESS_MAIN(TestModelRequestPrivacy)
#include "tst_modelrequestprivacy.moc"
