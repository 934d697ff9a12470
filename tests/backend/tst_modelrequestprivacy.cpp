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
// "^" and spaces included). Some have no title, some hold their own address or its query in the title.
const QList<std::pair<QString, QString>> kPages{
    {"https://app.example/dashboard#access_token=SECRET1", ""},
    {"https://mail.example/inbox?auth=SECRET2", ""},
    {"https://www.video.example/watch?v=SECRET3", "https://www.video.example/watch?v=SECRET3"},
    {"https://fonts.example/css?family=A|B&key=SECRET4", "Fonts"},
    {"https://shop.example/list?filter={\"a\":1}&session=SECRET5", "Shop list"},
    {"https://s.example/my file?token=SECRET6", ""},
    {"https://s.example/q?x=a^b c&token=SECRET7", "Search q"},
    // Pages without a title of their own, named by their address without the scheme.
    {"https://m.video.test/watch?v=SECRET8&t=145", "m.video.test/watch?v=SECRET8&t=145"},
    {"http://127.0.0.1:18080/notes/3#SECRET9", "127.0.0.1:18080/notes/3#SECRET9"},
    {"https://files.example/report.pdf?sig=SECRET10", "files.example/report.pdf?sig=SECRET10"},
    {"http://localhost:8080/api?token=SECRET11", "localhost:8080/api?token=SECRET11"},
    {"http://[::1]:8080/x?token=SECRET12", "[::1]:8080/x?token=SECRET12"},
    {"https://www.docs.example/guide/#SECRET13", "docs.example/guide/#SECRET13"},
    {"http://intranet/wiki?sid=SECRET14", "intranet/wiki?sid=SECRET14"},
    {"https://dl.example/a%20b.zip?key=SECRET15", "dl.example/a b.zip?key=SECRET15"},
    // A password in the address; titles that hold their page's address after other words.
    {"https://alice:SECRET16@host.example/p?token=SECRET17", ""},
    {"https://bob:SECRET18@host.example/q", "bob:SECRET18@host.example/q"},
    {"https://api.example/v1/items?$filter=SECRET19", "Export api.example/v1/items?$filter=SECRET19"},
    {"https://files.example/s.pdf?sig=SECRET20", "Shared:files.example/s.pdf?sig=SECRET20"},
    {"https://q.example/r?id=SECRET21", "Lien «q.example/r?id=SECRET21»"},
    {"https://d.example/r?id=SECRET22", "Notes—d.example/r?id=SECRET22"},
    {"https://t.example/r?id=SECRET23", "“t.example/r?id=SECRET23”"},
    {"https://news.example/b#:~:text=SECRET24", "Quote news.example/b#:~:text=SECRET24"},
    {"http://intranet/notes?sid=SECRET25", "Notes intranet/notes?sid=SECRET25"},
    {"https://dl.example/files/get?name=a%20b&sig=SECRET26", "get?name=a b&sig=SECRET26"},
};

QList<HistoryEntry> entries() {
    QList<HistoryEntry> list;
    for (qsizetype i = 0; i < kPages.size(); ++i)
        list.append(makeEntry(kPages[i].first, kPages[i].second, testVisit(0, int(i) * 5), 6, 300));
    return list;
}

// The pages in groups small enough that every request names each of them: three topics of at most
// three pages (a request describes three titles and addresses of a topic, a session fifteen pages).
QList<QList<HistoryEntry>> pageGroups() {
    const QList<HistoryEntry> all = entries();
    QList<QList<HistoryEntry>> groups;
    for (qsizetype i = 0; i < all.size(); i += 9)
        groups.append(all.mid(i, 9));
    return groups;
}

// The nodes the pipeline builds from the pages (a page without title is named by its address),
// related to one another so that every generator describes them.
QList<TopicNode> nodes(const QList<HistoryEntry>& pages) {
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

using Send = std::function<void(Stand&, const QList<HistoryEntry>& pages)>;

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
        // Addresses written without their scheme, as browsers name a page without a title.
        QTest::newRow("host, path and query") << "Title: m.video.test/watch?v=S&t=145\nnext" << "Title: m.video.test/watch\nnext";
        QTest::newRow("address and port, fragment") << "Title: 127.0.0.1:18080/notes/3#section-4" << "Title: 127.0.0.1:18080/notes/3";
        QTest::newRow("name and port") << "localhost:8080/api?token=S" << "localhost:8080/api";
        QTest::newRow("localhost") << "localhost/api?token=S" << "localhost/api";
        QTest::newRow("IPv6") << "[::1]:8080/x?token=S" << "[::1]:8080/x";
        QTest::newRow("query right after the host") << "shop.example?ref=S" << "shop.example";
        QTest::newRow("query with spaces runs to the end of the line") << "files.example/r.pdf?sig=a b c\nTitle: Q&A"
                                                                       << "files.example/r.pdf\nTitle: Q&A";
        QTest::newRow("in a list") << "Titles: Fonts / files.example/r.pdf?sig=S" << "Titles: Fonts / files.example/r.pdf";
        QTest::newRow("quoted") << "\"title\":\"files.example/r.pdf?sig=S\"" << "\"title\":\"files.example/r.pdf";
        QTest::newRow("a query holding a word shaped as an address")
            << "https://a.example/?q=see b.example/x&token=S" << "https://a.example/";
        QTest::newRow("hash-bang fragment") << "mail.example/#!/inbox/S" << "mail.example/";
        QTest::newRow("text fragment") << "news.example/b#:~:text=S" << "news.example/b";
        QTest::newRow("query opening with $") << "Export api.example/v1/items?$filter=S" << "Export api.example/v1/items";
        QTest::newRow("after a colon") << "Shared:files.example/s.pdf?sig=S" << "Shared:files.example/s.pdf";
        QTest::newRow("after a dash") << "Notes—d.example/r?id=S" << "Notes—d.example/r";
        QTest::newRow("in guillemets") << "Lien «q.example/r?id=S»" << "Lien «q.example/r";
        QTest::newRow("in typographic quotes") << "“t.example/r?id=S” ‘u.example/?k=S’" << "“t.example/r";
        QTest::newRow("host without a dot, with a query") << "Notes intranet/notes?sid=S" << "Notes intranet/notes";
        QTest::newRow("user and password") << "Open https://alice:S@host.example/p?token=S, ftp://bob@[::1]/f"
                                           << "Open https://host.example/p, ftp://[::1]/f";
        QTest::newRow("an address with its host only keeps the text after it") << "https://host.example me@x.example"
                                                                               << "https://host.example me@x.example";
        // Ordinary titles stay as they are.
        for (const char* title : {"What is 2+2? #math", "C# / .NET guide", "Q&A", "v1.2?", "Node.js?", "Node.js? A guide",
                                  "ASP.NET#", "e.g./i.e.", "Vue.js/React? Which one", "Python 3.12#", "AC/DC#1 hits",
                                  "Chapter 1:2/3?x", "me@files.example/r?x", "50% off! Shop now?", "TCP/IP? Explained",
                                  "and/or?", "Re:Node.js?", "«Node.js?»", "“Why?”", "Q&A: C#/.NET?", "Price: $5/mo?",
                                  "Time 10:30/11:00?", "Is it worth it?$5 a month", "Item #:42"})
            QTest::newRow(title) << title << title;
    }
    void cutsAnAddressInAText() {
        QFETCH(QString, text);
        QFETCH(QString, sent);
        QCOMPARE(PageAddress::withoutQueries(text), sent);
    }

    // A title that repeats its page's address loses the query and fragment the address has.
    void cutsATitleThatIsItsPagesAddress_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("sent");
        QTest::newRow("whole address") << "files.example/report.pdf?sig=S" << "https://files.example/report.pdf?sig=S"
                                       << "files.example/report.pdf";
        QTest::newRow("host without a dot") << "intranet/wiki?sid=S" << "http://intranet/wiki?sid=S" << "intranet/wiki";
        QTest::newRow("with its scheme") << "http://intranet/wiki?sid=S" << "http://intranet/wiki?sid=S" << "http://intranet/wiki";
        QTest::newRow("www. left out") << "docs.example/guide/#S" << "https://www.docs.example/guide/#S" << "docs.example/guide/";
        QTest::newRow("root without its slash") << "router?pw=S" << "http://router/?pw=S" << "router";
        QTest::newRow("user name left out") << "router/admin?pw=S" << "http://me:pw@router/admin?pw=S" << "router/admin";
        QTest::newRow("escapes decoded") << "dl/a b.zip?key=S c" << "https://dl/a%20b.zip?key=S%20c" << "dl/a b.zip";
        QTest::newRow("text after the address stays") << "router/a?pw=S - Viewer" << "http://router/a?pw=S" << "router/a - Viewer";
        QTest::newRow("query written otherwise: the rest goes") << "router/a?pw=S&x" << "http://router/a?pw=T" << "router/a";
        QTest::newRow("another page's title") << "router/a?pw=S" << "http://router/b?pw=T" << "router/a?pw=S";
        QTest::newRow("a question") << "What is this?" << "https://what.example/?q=1" << "What is this?";
        QTest::newRow("a title that only starts like the address") << "intranet/wikipedia?x" << "http://intranet/wiki?sid=S"
                                                                   << "intranet/wikipedia?x";
        // The address anywhere in the title, in any punctuation.
        QTest::newRow("after other words") << "Export api.example/v1/items?$filter=S" << "https://api.example/v1/items?$filter=S"
                                           << "Export api.example/v1/items";
        QTest::newRow("after a colon") << "Shared:files.example/s.pdf?sig=S" << "https://files.example/s.pdf?sig=S"
                                       << "Shared:files.example/s.pdf";
        QTest::newRow("in guillemets") << "Lien «q.example/r?id=S» – Site" << "https://q.example/r?id=S" << "Lien «q.example/r» – Site";
        QTest::newRow("in brackets, written otherwise") << "Notes [intranet/a?sid=T&x] old" << "http://intranet/a?sid=S"
                                                        << "Notes [intranet/a";
        QTest::newRow("text fragment") << "Quote: news.example/b#:~:text=S" << "https://news.example/b#:~:text=S"
                                       << "Quote: news.example/b";
        QTest::newRow("user and password") << "Login alice:S@host.example/p?token=S" << "https://alice:S@host.example/p?token=S"
                                           << "Login host.example/p";
        QTest::newRow("user and password escaped") << "Login alice%3AS%40host.example/p" << "https://alice:S@host.example/p"
                                                   << "Login host.example/p";
        // The page's own query or fragment, wherever it stands and however its escapes are written.
        QTest::newRow("the query alone") << "get?name=a b&sig=S (2)" << "https://dl.example/files/get?name=a%20b&sig=S"
                                         << "get (2)";
        QTest::newRow("escaped in the title only") << "dl.example/a%20b.zip?key=S%20c" << "https://dl.example/a b.zip?key=S c"
                                                   << "dl.example/a%20b.zip";
        QTest::newRow("the fragment without the query") << "Docs: a.example/p#sec-S" << "https://a.example/p?lang=en#sec-S"
                                                        << "Docs: a.example/p";
        QTest::newRow("a short fragment in words") << "Q&A #1 – C#1" << "https://a.example/p#1" << "Q&A #1 – C#1";
        QTest::newRow("a plain fragment in words") << "#general | Chat" << "https://chat.example/#general" << "#general | Chat";
        QTest::newRow("a longer query that starts alike") << "intranet/wiki?sid=S2" << "http://intranet/a?sid=S"
                                                          << "intranet/wiki?sid=S2";
        QTest::newRow("a question that holds the host") << "Is what.example down?" << "https://what.example/?q=1"
                                                       << "Is what.example down?";
    }
    void cutsATitleThatIsItsPagesAddress() {
        QFETCH(QString, title);
        QFETCH(QString, address);
        QFETCH(QString, sent);
        QCOMPARE(PageAddress::titleWithoutQuery(title, address), sent);
        QCOMPARE(PageAddress::titleWithoutQuery(title, QStringList{"https://other.example/", address}), sent);
    }

    // A log line shows no more of a page than its domain, however the page is written.
    void logLinesShowOnlyTheDomain_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("address without scheme") << "HTTP 500: files.example/report.pdf?sig=S" << "HTTP 500: files.example";
        QTest::newRow("with a port") << "127.0.0.1:18080/notes/3#S\nlocalhost:8080/api?t=S" << "127.0.0.1\nlocalhost";
        QTest::newRow("in JSON") << "[{\"url\":\"www.files.example/r.pdf?sig=S\",\"title\":\"files.example/r.pdf?sig=S\"}]"
                                 << "[{\"url\":\"files.example\",\"title\":\"…\"}]";
        QTest::newRow("ordinary text") << "What is 2+2? #math, Node.js?" << "What is 2+2? #math, Node.js?";
        QTest::newRow("a name and a slash in JSON") << "{\"primaryTopic\":\"CI/CD\",\"url\":\"x.example/p?k=S\"}"
                                                   << "{\"primaryTopic\":\"CI/CD\",\"url\":\"x.example\"}";
    }
    void logLinesShowOnlyTheDomain() {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QCOMPARE(PageAddress::forLog(text, false), logged);
        QCOMPARE(PageAddress::forLog(text, true), text);
    }

    // Whatever request carries them, the pages go to the model without query and fragment.
    void noRequestCarriesAQueryOrFragment_data() {
        QTest::addColumn<Send>("send");
        QTest::newRow("page topics") << Send([](Stand&, const QList<HistoryEntry>& pages) {
            AITopicService service;
            const auto answers = QCoro::waitFor(service.extractURLTopics(pages));
            QVERIFY(answers);
            QCOMPARE(answers->size(), pages.size()); // every page is matched to the answer about what was sent
        });
        QTest::newRow("edges") << Send([](Stand&, const QList<HistoryEntry>& pages) {
            AITopicService service;
            QVERIFY(QCoro::waitFor(service.resolveEdges(nodes(pages), pages)));
        });
        QTest::newRow("to-dos") << Send([](Stand& s, const QList<HistoryEntry>& pages) {
            TodoService todos(&s.suggestions.clock, &s.suggestions.service(), s.toasts.show());
            QCoro::waitFor(todos.generateRecommendations(nodes(pages), pages, pages, {}, {}, {}));
        });
        QTest::newRow("insights") << Send([](Stand& s, const QList<HistoryEntry>& pages) {
            InsightService insights(&s.suggestions.clock, &s.suggestions.service());
            QCoro::waitFor(insights.generateInsights(nodes(pages), pages, pages, pages, {}, pages, {}));
        });
        QTest::newRow("single-page to-do") << Send([](Stand& s, const QList<HistoryEntry>& pages) {
            TodoService todos(&s.suggestions.clock, &s.suggestions.service(), s.toasts.show());
            for (const HistoryEntry& page : pages)
                QVERIFY(QCoro::waitFor(todos.recommendForURL(page.url(), page.title(), "Mail", "work")));
        });
        QTest::newRow("history search") << Send([](Stand& s, const QList<HistoryEntry>& pages) {
            AISearchService search(s.suggestions.service());
            QCoro::waitFor(search.search("example", pages));
        });
        QTest::newRow("topic search") << Send([](Stand&, const QList<HistoryEntry>& pages) {
            AIGraphSearchService search;
            QCoro::waitFor(search.searchTopics("videos", nodes(pages)));
        });
        QTest::newRow("session summary") << Send([](Stand&, const QList<HistoryEntry>& pages) {
            const BrowsingSession session{QUuid::createUuid(), testVisit(0), pages};
            QCoro::waitFor(AISessionService::shared().summarizeSession(SessionDetailController::topDomains(session),
                                                                       SessionDetailController::summaryPages(session)));
        });
    }
    void noRequestCarriesAQueryOrFragment() {
        QFETCH(Send, send);
        for (const QList<HistoryEntry>& pages : pageGroups()) {
            Stand stand;
            send(stand, pages);
            const QList<test::HttpRequestRecord> sent = stand.modelRequests();
            QVERIFY(!sent.isEmpty());
            for (const test::HttpRequestRecord& request : sent) {
                QVERIFY2(!request.body.contains("SECRET"), request.body.constData());
            }
        }
    }

    // The model names the pages as it saw them; a suggestion keeps their whole address (the Todo
    // tab opens it).
    void suggestionsNameThePagesByTheirWholeAddress() {
        const QStringList whole = [] {
            QStringList urls;
            for (const auto& page : kPages)
                urls.append(page.first);
            return urls;
        }();
        for (const QList<HistoryEntry>& pages : pageGroups()) {
            Stand stand;
            TodoService todos(&stand.suggestions.clock, &stand.suggestions.service(), stand.toasts.show());
            const QList<TodoItem> made = QCoro::waitFor(todos.generateRecommendations(nodes(pages), pages, pages, {}, {}, {}));
            QVERIFY(!made.isEmpty());
            for (const TodoItem& item : made) {
                QVERIFY(!item.sourceURLs.isEmpty());
                for (const QString& url : item.sourceURLs)
                    QVERIFY2(whole.contains(url), qPrintable(url));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestModelRequestPrivacy)
#include "tst_modelrequestprivacy.moc"
