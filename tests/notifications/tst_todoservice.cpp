#include "SuggestionTesting.h"
#include "ToastRecorder.h"
#include "TopicGraphTesting.h"
#include "platform/ProcessingStripManager.h"
#include "notifications/NotificationLogManager.h"
#include "notifications/NotificationTuningConfig.h"
#include "notifications/SuggestionSupport.h"
#include "notifications/TodoService.h"
#include "backend/SupabaseService.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QCoroTask>
#include "platform/JsonStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace cadrix;
using namespace std::chrono_literals;
using test::makeEntry;
using test::makeNode;
using Kind = test::StandInSuggestionModel::Kind;

namespace {

struct Fixture {
    // signIn and backendUp go to the stand, so a test can start signed out or with the backend
    // unreachable.
    explicit Fixture(bool signIn = true, bool backendUp = true) : stand(signIn, backendUp) {}
    test::SuggestionStand stand;
    test::ToastRecorder toasts;
    // Members are initialised in declaration order, so stand and toasts already exist when make
    // runs here.
    std::unique_ptr<TodoService> todos = make();

    // Each call builds another service over the same stand, which is how tests check what a
    // restart would read back.
    std::unique_ptr<TodoService> make() {
        return std::make_unique<TodoService>(&stand.clock, &stand.service(), toasts.show());
    }
    QList<TodoItem> run(const QList<TopicNode>& nodes, const QList<HistoryEntry>& session = {},
                        const QList<HistoryEntry>& sameDay = {}) {
        // Blocks until the coroutine ends and returns what was generated; the three trailing
        // arguments stay empty in every run here.
        return QCoro::waitFor(todos->generateRecommendations(nodes, session, sameDay, {}, {}, {}));
    }
    void answerTodos(const QString& content) {
        // Every to-do request is answered with the given content as the model's reply, whatever
        // the request holds.
        stand.model.setScript(Kind::todos, [content](const auto&) { return test::StandInSuggestionModel::content(content); });
    }
    // Counts the to-do requests the model has received so far, which tells whether a gate let a
    // run through.
    qsizetype todoRequests() const { return stand.model.requests(Kind::todos).size(); }
    // The file as the disk holds it once the saves asked for so far are written.
    QByteArray file(const QString& name) const {
        // Saves run in the background, so reading before they finish could see an older file.
        JsonStore::waitForBackgroundSaves();
        QFile f(stand.folder.filePath(name));
        // A missing or unreadable file reads as empty bytes.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Builds a stored to-do with a fresh id; created sets its age against the test clock, and the two
// flags set its state.
TodoItem todo(const QString& title, const QDateTime& created, bool completed = false, bool dismissed = false) {
    TodoItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.detail = "d";
    item.category = "other";
    item.createdAt = created;
    item.isCompleted = completed;
    item.isDismissed = dismissed;
    return item;
}

// Builds a model reply, a compact JSON array holding one complete item; extra names a key to drop,
// e.g. "sourceURLs" for an answer that lacks a required field.
QString answer(const QString& title, int score, const QStringList& topics = {"Flights"}, const QString& extra = {}) {
    QJsonObject o{{"title", title}, {"detail", "because"}, {"category", "travel"}, {"score", score},
                  {"sourceTopics", QJsonArray::fromStringList(topics)}, {"sourceURLs", QJsonArray{"https://air.com/a"}}};
    if (!extra.isEmpty())
        o.remove(extra);
    return QString::fromUtf8(QJsonDocument(QJsonArray{o}).toJson(QJsonDocument::Compact));
}

// One node, n1, titled "Flights", with one URL and ten related topics; at 0.3 each these ten reach
// the connectivity cap of 3.0, as the scoring log shows.
const QList<TopicNode> kNodes{makeNode("n1", "Flights", {"https://air.com/a"}, QStringList(10, "r"), "travel")};

} // namespace

class TestTodoService : public QObject {
    Q_OBJECT
private slots:
    // --- The list and its files

    void startsEmptyWithoutFiles() {
        // A fresh folder gives an empty list, and construction alone writes no file.
        Fixture f;
        QVERIFY(f.todos->items().isEmpty());
        QCOMPARE(f.todos->unseenCount(), 0);
        QVERIFY(f.todos->analyzedClusterKeys().isEmpty());
        QVERIFY(f.todos->dismissedToastTitles().isEmpty());
        QVERIFY(!QFile::exists(f.stand.folder.filePath("todos.json")));
    }

    void listOperationsAreKept() {
        Fixture f;
        const QDateTime now = f.stand.clock.now();
        const TodoItem a = todo("A", now), b = todo("B", now), c = todo("C", now);
        // Each add raises the unseen count by one and signals it, three signals for three items.
        QSignalSpy unseen(f.todos.get(), &TodoService::unseenCountChanged);
        for (const TodoItem& item : {a, b, c})
            f.todos->addItem(item);
        QCOMPARE(f.todos->unseenCount(), 3);
        QCOMPARE(unseen.size(), 3);

        // The same id again changes and writes nothing.
        QFile::remove(f.stand.folder.filePath("todos.json"));
        f.todos->addItem(a);
        QCOMPARE(f.todos->items().size(), 3);
        QVERIFY(!QFile::exists(f.stand.folder.filePath("todos.json")));

        f.todos->setUnseenCount(0);
        // Setting 0 first shows the count is rebuilt from the list: with a completed, b and c stay
        // open, so 2.
        f.todos->toggleCompleted(a.id);
        QCOMPARE(f.todos->unseenCount(), 2); // recounted as the open to-dos
        // toggleCompleted flips the flag, so this second call reopens a.
        f.todos->toggleCompleted(a.id);
        QVERIFY(!f.todos->items()[0].isCompleted);
        f.todos->toggleCompleted(a.id);
        f.todos->dismissItem(b.id);
        // Dismissing twice keeps b dismissed rather than toggling it back.
        f.todos->dismissItem(b.id);
        QVERIFY(f.todos->items()[1].isDismissed);
        // a is completed again and b dismissed, so only c is active.
        QCOMPARE(f.todos->activeItemCount(), 1);
        f.todos->toggleCompleted(QUuid::createUuid()); // unknown: nothing
        f.todos->recordDismissedToast(todo("Gone", now));
        // The same title recorded twice is kept once.
        f.todos->recordDismissedToast(todo("Gone", now));

        // A new service reads the same state; the open count is the unseen count.
        const auto again = f.make();
        QCOMPARE(again->items(), f.todos->items());
        QCOMPARE(again->unseenCount(), 1);
        QCOMPARE(again->dismissedToastTitles(), QSet<QString>({"Gone"}));
        QCOMPARE(f.file("dismissed_rec_titles.json"), QByteArray("[\"Gone\"]"));
        const QJsonArray stored = QJsonDocument::fromJson(f.file("todos.json")).array();
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored[0].toObject().value("id").toString(), json::uuidText(a.id));
    }

    // One bad record makes the whole file undecodable: it is kept aside (and said) at load, and the
    // next save keeps what the user has now.
    void corruptFileIsSetAside() {
        test::SuggestionStand stand;
        // The record has an id and a title but none of the other fields, which is enough to fail
        // the whole file.
        const QByteArray broken = R"([{"id":"6F1C3C1E-1D6B-4C64-9C35-1B2A4E0D9F10","title":"kept?"}])";
        QVERIFY(stand.folder.write("todos.json", broken));
        test::ToastRecorder toasts;
        LogCapture log; // the load says it at once
        TodoService todos(&stand.clock, &stand.service(), toasts.show());
        QVERIFY(todos.items().isEmpty());
        // itemsLoadFailed tells a failed load apart from a list that is simply empty.
        QVERIFY(todos.itemsLoadFailed());
        QVERIFY(log.contains("todos.json could not be decoded; kept it as todos.json.corrupt"));
        // This first save writes the current list and leaves the copy set aside byte for byte as
        // it was.
        todos.addItem(todo("New", stand.clock.now()));
        QFile aside(stand.folder.filePath("todos.json.corrupt"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), broken);
        // A new service reads the file that save wrote, holding only the new item.
        TodoService reread(&stand.clock, &stand.service(), toasts.show());
        QCOMPARE(reread.items().size(), 1);
    }

    void testRecommendation() {
        Fixture f;
        // An empty answer still records the node set as analysed, giving one key.
        f.answerTodos("[]");
        f.run(kNodes);
        QCOMPARE(f.todos->analyzedClusterKeys().size(), 1);
        // The test recommendation clears the analysed keys and shows one toast batch with a single
        // item and no callbacks or type override; nothing is stored in the list.
        QVERIFY(QCoro::waitFor(f.todos->sendTestRecommendation()));
        QVERIFY(f.todos->analyzedClusterKeys().isEmpty());
        QCOMPARE(f.toasts.batches.size(), 1);
        const test::ToastRecorder::Batch& batch = f.toasts.batches[0];
        QCOMPARE(batch.items.size(), 1);
        const TodoItem* item = batch.items[0].as<TodoItem>();
        QVERIFY(item);
        QCOMPARE(item->title.size(), 134);
        QCOMPARE(item->score, 7);
        QCOMPARE(item->category, "other");
        QVERIFY(!batch.typeOverride && !batch.onAdd && !batch.onDismiss && !batch.onReminder);
        QVERIFY(f.todos->items().isEmpty());
        // The node set is analysed again.
        f.run(kNodes);
        // Since the keys were cleared, the same node set sends a second request.
        QCOMPARE(f.todoRequests(), 2);
    }

    // --- Generation: the gates

    void gates() {
        Fixture f;
        QSignalSpy strips(&ProcessingStripManager::shared(), &ProcessingStripManager::stripsChanged);
        // An empty node list returns at once, with no request and no processing strip.
        QVERIFY(f.run({}).isEmpty());
        QCOMPARE(f.todoRequests(), 0);
        QCOMPARE(strips.size(), 0);

        // A failed run records its node set: the same ids in another order are not asked again.
        f.stand.model.setScript(Kind::todos, [](const auto&) { return test::StandInSuggestionModel::content("not json"); });
        const QList<TopicNode> two{makeNode("b", "B", {}), makeNode("a", "A", {})};
        QVERIFY(f.run(two).isEmpty());
        QVERIFY(f.run({two[1], two[0]}).isEmpty());
        QCOMPARE(f.todoRequests(), 1);
        QVERIFY(f.todos->analyzedClusterKeys().contains("ab"));
        QVERIFY(!f.todos->isAnalyzing());
        // After the failed run no strip with the service's id is left behind.
        QVERIFY(ProcessingStripManager::shared().strips([](const QString& id) { return id == TodoService::stripId; }).isEmpty());

        // A run that handed nothing back starts no cooldown; one that did, 300 seconds of it.
        f.answerTodos(answer("Book the flight", 8));
        // kNodes is a new key, so it is asked and returns one item, and that starts the 300-second
        // cooldown; the failed run before it started none.
        QCOMPARE(f.run(kNodes).size(), 1);
        f.stand.clock.advance(299s);
        // At 299 s even a node set never seen is held back: the request count stays at 2.
        QVERIFY(f.run({makeNode("x", "X", {})}).isEmpty());
        QCOMPARE(f.todoRequests(), 2);
        f.stand.clock.advance(1s);
        // At exactly 300 s the cooldown is over and the third request goes out.
        f.run({makeNode("x", "X", {})});
        QCOMPARE(f.todoRequests(), 3);
    }

    // A second build for the same node set while the first request is under way asks nothing.
    void nodeSetInFlightIsSkipped() {
        Fixture f;
        f.answerTodos(answer("Book the flight", 8));
        // The model holds its replies, so the first run stays in flight until releaseAll.
        f.stand.model.setHoldAnswers(true);
        QSignalSpy analyzing(f.todos.get(), &TodoService::isAnalyzingChanged);
        QCoro::Task<QList<TodoItem>> first = f.todos->generateRecommendations(kNodes, {}, {}, {}, {}, {});
        // Waits until the first request has reached the model and is being held.
        QTRY_COMPARE(f.stand.model.heldCount(), 1);
        QVERIFY(f.todos->isAnalyzing());
        const auto strips = ProcessingStripManager::shared().strips();
        QVERIFY(std::any_of(strips.cbegin(), strips.cend(), [](const auto& s) {
            return s.id == TodoService::stripId && s.message == "finding recommendations";
        }));
        // The same node set while the first is in flight returns empty and sends no request.
        QVERIFY(f.run(kNodes).isEmpty());
        f.stand.model.releaseAll();
        QCOMPARE(QCoro::waitFor(std::move(first)).size(), 1);
        QCOMPARE(f.todoRequests(), 1);
        QVERIFY(!f.todos->isAnalyzing());
        // isAnalyzing changed twice: on when the first run started, off when it ended.
        QCOMPARE(analyzing.size(), 2);
    }

    // --- The request

    void requestBody() {
        Fixture f;
        f.answerTodos("[]");
        f.run(kNodes);
        const test::StandInSuggestionModel::Request r = f.stand.model.requests(Kind::todos).value(0);
        QCOMPARE(r.path, "/functions/v1/ai-proxy");
        // The body carries exactly three keys, with a temperature of 0.2 and a system message
        // followed by one user message.
        QCOMPARE(r.body.keys(), QStringList({"messages", "model", "temperature"}));
        QCOMPARE(r.model, "grok-4-1-fast-non-reasoning");
        QCOMPARE(r.body.value("temperature").toDouble(), 0.2);
        const QJsonArray messages = r.body.value("messages").toArray();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0].toObject(), (QJsonObject{{"role", "system"}, {"content", TodoService::systemPrompt()}}));
        QCOMPARE(messages[1].toObject().value("role").toString(), "user");
        // "Bearer " is 7 characters, so a header longer than 20 has a token after it.
        QVERIFY(r.authorization.startsWith("Bearer ") && r.authorization.size() > 20);
        // Pinning the byte sizes of both system prompts makes any change to their text fail here.
        QCOMPARE(TodoService::systemPrompt().toUtf8().size(), 1854);
        QCOMPARE(TodoService::singleURLSystemPrompt().toUtf8().size(), 881);
    }

    void modelChoice_data() {
        QTest::addColumn<bool>("rootAdmin");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("model");
        // Each setting holds a short name that maps to the full model id and proxy path in the
        // row; a root admin reads devAIModel, everyone else defaultAIModel.
        QTest::newRow("user: defaultAIModel") << false << "/functions/v1/claude-proxy" << "claude-sonnet-4-6";
        QTest::newRow("root: devAIModel") << true << "/functions/v1/claude-proxy" << "claude-haiku-4-5-20251001";
    }
    void modelChoice() {
        QFETCH(bool, rootAdmin);
        QFETCH(QString, path);
        QFETCH(QString, model);
        Fixture f;
        // Both settings are set in every row, so only the admin role decides which one is read.
        UserDefaults::shared().setString("defaultAIModel", "claude-sonnet");
        UserDefaults::shared().setString("devAIModel", "claude-haiku");
        if (rootAdmin)
            f.stand.makeRootAdmin();
        f.answerTodos("[]");
        f.run(kNodes);
        const test::StandInSuggestionModel::Request r = f.stand.model.requests(Kind::todos).value(0);
        QCOMPARE(r.path, path);
        QCOMPARE(r.model, model);
        // lastUsedModelName reports the full id that was sent, not the short setting.
        QCOMPARE(f.todos->lastUsedModelName(), model);
    }

    // A start while the backend is unreachable: the start-up sign-in fails and a run fails with one
    // line, sending nothing. Once the backend is back, a run within 30 seconds of the failed sign-in
    // still sends nothing (no request leaves without a token); the next one after that signs in and
    // succeeds, without a restart.
    void aStartDuringAnOutageHealsOnceTheBackendIsBack() {
        // Signed out, with the backend down from the start.
        Fixture f(false, false);
        LogCapture log;
        // The failed sign-in writes exactly one log line, with the auth error prefix.
        QCoro::waitFor(f.stand.service().signInAnonymously());
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines()[0].startsWith("[Supabase] Auth error: "), qPrintable(log.lines()[0]));
        f.answerTodos(answer("Book the flight", 9));
        // Each run uses a node id not seen before (n1, n2, n3), so the failed-set gate never
        // decides what is sent; without a token this one fails at once and logs why.
        QVERIFY(f.run({makeNode("n1", "Flights", {"https://air.com/a"}, QStringList(10, "r"), "travel")}).isEmpty());
        QVERIFY(log.contains("[TodoService] Recommendation request failed: no access token"));

        // The backend is back, but only 20 s have passed since the failed sign-in.
        f.stand.bringBackendUp();
        f.stand.clock.advance(20s);
        QVERIFY(f.run({makeNode("n2", "Trains", {"https://rail.com/a"}, QStringList(10, "r"), "travel")}).isEmpty());
        // Not a single request reached the backend, sign-in included.
        QVERIFY(f.stand.backend.requests().isEmpty());

        // 30 s after the failed sign-in the run signs in again, creating one anonymous user, and
        // its request succeeds.
        f.stand.clock.advance(10s);
        log.clear();
        const QList<TodoItem> items = f.run({makeNode("n3", "Flights", {"https://air.com/a"}, QStringList(10, "r"), "travel")});
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].title, QString("Book the flight"));
        QCOMPARE(f.stand.backend.userIDs().size(), 1);
        // The log shows the created user id in upper case.
        QVERIFY(log.contains("[Supabase] New anonymous user created: " + f.stand.backend.userIDs()[0].toUpper()));
        const QList<test::HttpRequestRecord> sent = f.stand.backend.requests();
        QVERIFY(!sent.isEmpty());
        for (const test::HttpRequestRecord& request : sent)
            if (request.path.startsWith("/functions/"))
                QVERIFY2(request.header("authorization").size() > 7, request.header("authorization").constData());
    }

    void failedRequestLogsItsStatus() {
        Fixture f;
        // The model replies with an empty object and status 502.
        f.stand.model.setScript(Kind::todos, [](const auto&) { return test::HttpAnswer::json(QJsonObject{}, 502); });
        LogCapture log;
        QVERIFY(f.run(kNodes).isEmpty());
        QVERIFY(log.contains("[TodoService] Recommendation request failed: status 502"));
        // A failed request still records its node set, so that set is not asked again.
        QVERIFY(f.todos->analyzedClusterKeys().contains("n1"));
    }

    // The user prompt: the described nodes, heaviest first, then the recently done to-dos.
    void userPrompt() {
        Fixture f;
        // Numbers are written with a point whatever the user's locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Even with the weight threshold at 0, SSO setup does not appear in the prompt.
        NotificationTuningConfig::shared().setValue(NotificationTuningConfig::nodeWeightThreshold, 0.0);
        const QDateTime now = f.stand.clock.now();
        // Only the item completed a day ago is listed; the one dismissed 8 days ago and the open
        // one are not.
        for (const TodoItem& item : {todo("Renew passport", now.addDays(-1), true), todo("Old thing", now.addDays(-8), false, true),
                                     todo("Open one", now)})
            f.todos->addItem(item);
        const QList<TopicNode> nodes{
            makeNode("n2", "Hotels", {"https://inn.com/x"}, {"Flight booking"}, "travel"),
            makeNode("n3", "SSO setup", {"https://id.com/"}, QStringList(20, "r")),
            makeNode("n1", "Flight booking", {"https://air.com/a", "https://air.com/b", "https://fly.com/c", "https://fly.com/d"},
                     {"Hotels", "Visas"}, "travel"),
        };
        // The session visit to air.com/a marks Flight booking as ACTIVE SESSION; the earlier
        // same-day visit to inn.com/x marks Hotels as TODAY.
        const QList<HistoryEntry> session{makeEntry("https://air.com/a", "A", now, 2, 60)};
        const QList<HistoryEntry> sameDay{makeEntry("https://inn.com/x", "X", now.addSecs(-3600), 1, 0)};
        f.answerTodos("[]");
        // Flight booking, scoring 1.8, comes ahead of Hotels at 0.7, and only three of its four
        // URLs are listed.
        f.run(nodes, session, sameDay);
        QCOMPARE(f.stand.model.requests(Kind::todos).value(0).userText,
                 "Knowledge graph nodes:\n\n"
                 "Topic: Flight booking | Category: travel | Pages: 4 | Window: ACTIVE SESSION | Score: 1.8\n"
                 "Connected to: Hotels, Visas\n"
                 "Titles: Flight booking page / Flight booking page / Flight booking page\n"
                 "URLs: https://air.com/a, https://air.com/b, https://fly.com/c\n"
                 "---\n"
                 "Topic: Hotels | Category: travel | Pages: 1 | Window: TODAY | Score: 0.7\n"
                 "Connected to: Flight booking\n"
                 "Titles: Hotels page\n"
                 "URLs: https://inn.com/x\n\n"
                 "---\nPreviously completed or dismissed (do not re-suggest these):\n"
                 "- Renew passport");
        // The default locale is put back, so later tests format numbers as before.
        QLocale::setDefault(QLocale::c());
    }

    void promptWithoutNodes() {
        Fixture f;
        f.answerTodos("[]");
        // A node with no URLs and no related topics is left out, yet the request is still sent,
        // holding only the header.
        f.run({makeNode("n", "Tiny", {})});
        QCOMPARE(f.stand.model.requests(Kind::todos).value(0).userText, "Knowledge graph nodes:\n\n");
    }

    void thirtyNodesAtMost() {
        Fixture f;
        // Raising the connectivity cap to 100 lets the related-topic counts of 10 to 40 give
        // thirty-one different weights.
        NotificationTuningConfig::shared().setValue(NotificationTuningConfig::connectivityCap, 100.0);
        QList<TopicNode> nodes;
        for (int i = 0; i < 31; ++i)
            nodes.append(makeNode(QString("n%1").arg(i), QString("Topic %1").arg(i), {}, QStringList(10 + i, "r")));
        f.answerTodos("[]");
        f.run(nodes);
        const QString text = f.stand.model.requests(Kind::todos).value(0).userText;
        QCOMPARE(text.count("Topic: "), 30);
        // The lightest node, Topic 0 with ten related topics, is the one dropped; the trailing "
        // |" keeps "Topic 0" from matching Topic 10 to Topic 30.
        QVERIFY(!text.contains("Topic: Topic 0 |"));
    }

    // --- The answer

    void answers_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<qint64>>("scores");
        QTest::addColumn<QStringList>("nodeIDs"); // of the first
        const QString one = answer("Book the flight", 8);
        QTest::newRow("plain") << one << QStringList{"Book the flight"} << QList<qint64>{8} << QStringList{"n1"};
        // An answer wrapped in a json code fence is unwrapped before parsing.
        QTest::newRow("fenced") << "```json\n" + one + "\n```" << QStringList{"Book the flight"} << QList<qint64>{8}
                                << QStringList{"n1"};
        // One missing key rejects the item.
        QTest::newRow("one key missing") << answer("Book", 8, {"Flights"}, "sourceURLs") << QStringList{} << QList<qint64>{}
                                         << QStringList{};
        // A score above 10 is clamped to 10.
        QTest::newRow("clamped to 10") << answer("Book the flight", 12) << QStringList{"Book the flight"} << QList<qint64>{10}
                                       << QStringList{"n1"};
        // With the default threshold a score of 6 is dropped, while scoringLog lowers the
        // threshold to 5 and lets it pass.
        QTest::newRow("below threshold") << answer("Book the flight", 6) << QStringList{} << QList<qint64>{} << QStringList{};
        // Topic names match node titles in any case, so FLIGHTS maps to n1, and Cruises, matching
        // nothing, is ignored.
        QTest::newRow("topics any case, unknown left out")
            << answer("Book the flight", 9, {"FLIGHTS", "Cruises"}) << QStringList{"Book the flight"} << QList<qint64>{9}
            << QStringList{"n1"};
        QTest::newRow("an object, not an array") << R"({"title":"x"})" << QStringList{} << QList<qint64>{} << QStringList{};
        // Replacing 8 with 7.5 gives a fractional score, which rejects the item.
        QTest::newRow("score not a whole number") << answer("Book", 8).replace("8", "7.5") << QStringList{}
                                                  << QList<qint64>{} << QStringList{};
    }
    void answers() {
        QFETCH(QString, content);
        QFETCH(QStringList, titles);
        QFETCH(QList<qint64>, scores);
        QFETCH(QStringList, nodeIDs);
        Fixture f;
        f.answerTodos(content);
        const QList<TodoItem> todos = f.run(kNodes);
        QStringList gotTitles;
        QList<qint64> gotScores;
        for (const TodoItem& t : todos) {
            gotTitles << t.title;
            gotScores << t.score;
            // Each item is stamped with the test clock's current time and a new id.
            QCOMPARE(t.createdAt, f.stand.clock.now());
            QVERIFY(!t.id.isNull() && !t.isCompleted && !t.isDismissed);
        }
        QCOMPARE(gotTitles, titles);
        QCOMPARE(gotScores, scores);
        if (!todos.isEmpty())
            QCOMPARE(todos[0].sourceNodeIDs, nodeIDs);
        // Whatever the answer, the node set is recorded as analysed.
        QVERIFY(f.todos->analyzedClusterKeys().contains("n1"));
        // Generated items only come back to the caller; none of them enters the list.
        QVERIFY(f.todos->items().isEmpty()); // generation stores nothing
    }

    // Near-duplicates of recent or dismissed titles go; new near-duplicates of each other stay.
    // An answer of thousands of to-dos with endless titles gives at most five, each cut to a sane
    // size (the title, its detail and its lists), so that a toast batch stays a handful and no later
    // comparison has to wade through it.
    void oversizedAnswersAreBounded() {
        Fixture f;
        QJsonArray items;
        QJsonArray manyPages;
        for (int i = 0; i < 1000; ++i)
            manyPages.append(QStringLiteral("https://air.com/%1").arg(i));
        // The first item is oversized in every field: a 200000-character title, a 50000-character
        // detail and 1000 URLs.
        items.append(QJsonObject{{"title", QString(200000, 't')}, {"detail", QString(50000, 'd')}, {"category", "travel"},
                                 {"score", 9}, {"sourceTopics", QJsonArray{"Flights"}}, {"sourceURLs", manyPages}});
        // 5000 ordinary items follow, so the limit on the count is tested too.
        for (int i = 0; i < 5000; ++i)
            items.append(QJsonDocument::fromJson(answer(QStringLiteral("Errand number %1 today").arg(i), 9).toUtf8())
                             .array()
                             .first());
        f.answerTodos(QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact)));
        const QList<TodoItem> todos = f.run(kNodes);
        QCOMPARE(todos.size(), TodoService::maxAnswerItems);
        // The title is cut to 300 characters, the detail to 2000 and the URLs to 10, and the next
        // item is the first errand.
        QCOMPARE(todos[0].title, QString(300, 't'));
        QCOMPARE(todos[0].detail.size(), 2000);
        QCOMPARE(todos[0].sourceURLs.size(), 10);
        QCOMPARE(todos[1].title, QString("Errand number 0 today"));
    }

    void duplicates() {
        Fixture f;
        const QDateTime now = f.stand.clock.now();
        // "Renew passport!" is then dropped as a near-duplicate of this lower-case dismissed
        // title.
        f.todos->recordDismissedToast(todo("renew passport", now));
        // Added 6 days ago, "Pay the rent" still blocks "Pay rent"; "Call the bank", 8 days old,
        // no longer blocks the same title.
        f.todos->addItem(todo("Pay the rent", now.addDays(-6)));
        f.todos->addItem(todo("Call the bank", now.addDays(-8)));
        QJsonArray items;
        for (const char* title : {"Renew passport!", "Pay rent", "Call the bank", "Compare laptops", "Compare laptop"})
            items.append(QJsonObject{{"title", title}, {"detail", ""}, {"category", "other"}, {"score", 8},
                                     {"sourceTopics", QJsonArray{}}, {"sourceURLs", QJsonArray{}}});
        f.answerTodos(QString::fromUtf8(QJsonDocument(items).toJson()));
        QStringList titles;
        for (const TodoItem& t : f.run(kNodes))
            titles << t.title;
        // Compare laptops and Compare laptop are near-duplicates of each other, yet both stay.
        QCOMPARE(titles, QStringList({"Call the bank", "Compare laptops", "Compare laptop"}));
        // Returning at least one item sets the last notification date, which starts the cooldown.
        QVERIFY(f.todos->lastRecNotificationDate().has_value());
    }

    void allDuplicatesStartNoCooldown() {
        Fixture f;
        f.todos->recordDismissedToast(todo("Book the flight", f.stand.clock.now()));
        f.answerTodos(answer("Book the flight!", 9));
        QVERIFY(f.run(kNodes).isEmpty());
        // When every item is filtered out as a duplicate, no date is set and no cooldown starts.
        QVERIFY(!f.todos->lastRecNotificationDate());
    }

    // The scoring log states the threshold that was applied.
    void scoringLog() {
        Fixture f;
        // Turning showNotificationLogs on makes the run write notification_logs.md.
        UserDefaults::shared().setBool("showNotificationLogs", true);
        // With the threshold lowered to 5, a score of 6 passes and the log states ">= 5".
        NotificationTuningConfig::shared().setGrokScoreThreshold(5);
        f.answerTodos(answer("Book the flight", 6));
        QCOMPARE(f.run(kNodes).size(), 1);
        const QString log = QString::fromUtf8(f.file("notification_logs.md"));
        QVERIFY(log.startsWith("## Recommendation Notification\n\n**Time:** "));
        QVERIFY(log.contains("**Model:** grok-4-1-fast-non-reasoning  \n**Title:** Book the flight\n\n### Node Weight Scoring\n\n"
                             "**Topic:** Flights\n```\n"));
        // Ten related topics at 0.3 each give 3.0, equal to the cap, so connectivity is 3.00.
        QVERIFY(log.contains("connectivity = min(3.0, relatedTopics.count * 0.3)                    = 3.00\n"));
        QVERIFY(log.contains("- AI quality score (1-10): **6**\n- Threshold: >= 5 to surface\n- Result: **PASSED**\n"));
        QVERIFY(log.endsWith("**Total Score: 6/10**\n\n---\n"));
    }

    // --- One page

    void singlePage_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("given");
        QTest::addColumn<qint64>("score");
        // With no score the item gets 7, a score of 0 is raised to 1, and 15, inside a fence, is
        // lowered to 10.
        QTest::newRow("no score") << R"({"title":"Read it","detail":"d","category":"education"})" << true << qint64(7);
        QTest::newRow("score 0") << R"({"title":"Read it","detail":"d","category":"education","score":0})" << true << qint64(1);
        QTest::newRow("score 15") << "```json\n{\"title\":\"Read it\",\"detail\":\"d\",\"category\":\"education\",\"score\":15}\n```"
                                  << true << qint64(10);
        // A single-page answer must be one object; an array or a missing detail gives nothing.
        QTest::newRow("an array") << R"([{"title":"Read it","detail":"d","category":"education"}])" << false << qint64(0);
        QTest::newRow("no detail") << R"({"title":"Read it","category":"education"})" << false << qint64(0);
    }
    void singlePage() {
        QFETCH(QString, content);
        QFETCH(bool, given);
        QFETCH(qint64, score);
        Fixture f;
        // Single-page requests are answered by their own script kind, apart from the to-do
        // requests.
        f.stand.model.setScript(Kind::singlePage, [content](const auto&) { return test::StandInSuggestionModel::content(content); });
        const std::optional<TodoItem> item =
            QCoro::waitFor(f.todos->recommendForURL("https://air.com/a", "Cheap flights", "Flight booking", "travel"));
        const auto r = f.stand.model.requests(Kind::singlePage).value(0);
        QCOMPARE(r.userText, "URL: https://air.com/a\nPage title: Cheap flights\nTopic cluster: Flight booking\nCategory: travel");
        QCOMPARE(r.body.keys(), QStringList({"messages", "model", "temperature"}));
        QCOMPARE(r.body.value("temperature").toDouble(), 0.2);
        QCOMPARE(item.has_value(), given);
        if (item) {
            QCOMPARE(item->title, "Read it");
            QCOMPARE(item->score, score);
            // The topic cluster name is kept as the source node id, and the page URL as the only
            // source URL.
            QCOMPARE(item->sourceNodeIDs, QStringList{"Flight booking"});
            QCOMPARE(item->sourceURLs, QStringList{"https://air.com/a"});
        }
        // Like generation, a single-page recommendation stores nothing and leaves isAnalyzing off.
        QVERIFY(f.todos->items().isEmpty());
        QVERIFY(!f.todos->isAnalyzing());
    }
};

// Runs the tests without a GUI application, since no widget is shown here.
QTEST_GUILESS_MAIN(TestTodoService)
#include "tst_todoservice.moc"
