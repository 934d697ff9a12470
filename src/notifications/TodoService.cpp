/*
 * Holds the user's to-do list, the titles of dismissed toasts and the keys of analyzed topic
 * clusters, each loaded from a support file at construction and saved in the background after
 * changes. List edits (add, toggle, dismiss) emit itemsChanged, update the unseen count of active
 * to-dos and save. Recommendations go through a gate keyed by the topic cluster:
 * generateRecommendations builds the prompt on a worker, asks the model through SuggestionRequest,
 * decodes and drops known titles on a worker, and then processAnswer finishes the gate, saves the
 * analyzed keys and logs. After every await the coroutines check a QPointer to the service and
 * return nothing once it is gone.
 */
#include "notifications/TodoService.h"

#include "backend/SupabaseService.h"
#include "graph/TopicPrompts.h"
#include "notifications/NotificationLogManager.h"
#include "notifications/NotificationTuningConfig.h"
#include "notifications/SuggestionSupport.h"
#include "notifications/SuggestionRequest.h"
#include "notifications/TitleSimilarity.h"
#include "platform/ReleaseOnWorker.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/PageAddress.h"
#include "platform/SupportFolder.h"

#include <QFileInfo>
#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent>
#include <algorithm>

namespace cadrix {

namespace {

// Prefix of every log line written here.
const QString kTag = QStringLiteral("[TodoService]");

// The first `count` texts joined.
QString firstOf(const QList<QString>& list, qsizetype count, const QString& separator) {
    // A list shorter than `count` gives all of its texts; an empty list gives an empty string.
    return list.mid(0, count).join(separator);
}

// One element of the model's answer; every key is required.
std::optional<TodoItem> decodeAITodoItem(const QJsonValue& value, const QList<TopicNode>& nodes,
                                         const QHash<QString, QString>& nodeIDsByTopic, qint64 threshold,
                                         const QDateTime& now, bool& kept) {
    // Every key is read before ok() is checked once, so any one bad or missing key makes the whole
    // element nullopt.
    json::StrictObject o(value);
    TodoItem item;
    item.title = o.string(QStringLiteral("title"));
    item.detail = o.string(QStringLiteral("detail"));
    item.category = o.string(QStringLiteral("category"));
    const qint64 score = o.integer(QStringLiteral("score"));
    const QStringList sourceTopics = suggestions::capped(o.stringList(QStringLiteral("sourceTopics")));
    item.sourceURLs = o.stringList(QStringLiteral("sourceURLs"));
    if (!o.ok())
        return std::nullopt;
    item.title = suggestions::capped(item.title, suggestions::maxTitleLength);
    item.detail = suggestions::capped(item.detail, suggestions::maxDetailLength);
    item.category = suggestions::capped(item.category, suggestions::maxTitleLength);
    item.sourceURLs = suggestions::sourceAddresses(suggestions::capped(item.sourceURLs), nodes);
    // `kept` compares the raw score with the threshold, and the item is returned either way; the
    // clamp comes after, so a score of 14 passes a threshold of 7 and is stored as 10.
    kept = score >= threshold;
    item.id = QUuid::createUuid();
    item.sourceNodeIDs = suggestions::sourceNodeIDs(sourceTopics, nodeIDsByTopic);
    item.score = std::clamp<qint64>(score, 1, 10);
    item.createdAt = now;
    return item;
}

} // namespace

TodoService& TodoService::shared() {
    // Created on first use and never deleted, so it outlives every other static.
    static TodoService* service = new TodoService;
    return *service;
}

// A null clock or backend falls back to the shared one in clock() and backend(); a null toast
// presenter falls back to the live one.
TodoService::TodoService(Clock* clock, SupabaseService* backend, ToastPresenter::Show showToasts, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_backend(backend),
      m_showToasts(showToasts ? std::move(showToasts) : ToastPresenter::live()),
      m_itemsStore(supportFilePath(itemsFileName)),
      m_dismissedStore(supportFilePath(dismissedTitlesFileName)),
      m_clustersStore(supportFilePath(analyzedClustersFileName)),
      m_gate(recCooldown, {stripId, QStringLiteral("finding recommendations"), ProcessingStripManager::Tone::blue, std::nullopt, {}}) {
    // A link whose target is gone counts as a saved list too (it cannot be read, it is not empty).
    const QFileInfo stored(m_itemsStore.filePath());
    // exists() is false for a link whose target is gone, hence the separate isSymLink test.
    const bool saved = stored.exists() || stored.isSymLink();
    std::optional<QList<TodoItem>> loaded = m_itemsStore.load<QList<TodoItem>>(suggestions::decodeList<TodoItem>);
    // A saved list that cannot be read is not the user's list: say so, and let nobody act on its
    // absence (the reminders are not pruned against it). An undecodable one is kept aside at once.
    m_itemsLoadFailed = saved && !loaded;
    m_itemsKeptAside = m_itemsStore.keptAsideAtLoad();
    m_items = std::move(loaded).value_or(QList<TodoItem>());
    // Starts as the number of to-dos neither completed nor dismissed.
    m_unseenCount = activeItemCount();
    m_dismissedToastTitles = m_dismissedStore.load<QSet<QString>>(suggestions::decodeStringSet).value_or(QSet<QString>());
    m_gate.analyzedKeys() = m_clustersStore.load<QSet<QString>>(suggestions::decodeStringSet).value_or(QSet<QString>());
}

Clock& TodoService::clock() const { return m_clock ? *m_clock : Clock::shared(); }

SupabaseService& TodoService::backend() const { return m_backend ? *m_backend : SupabaseService::shared(); }

QDateTime TodoService::now() const { return clock().now(); }

// Seven days before now, in local time; to-dos created at or after it count as recent.
QDateTime TodoService::recentCutoff() const { return now().toLocalTime().addDays(-7); }

void TodoService::setItems(QList<TodoItem> items) {
    // An equal list changes nothing and emits nothing; the same holds for the two setters below.
    if (items == m_items)
        return;
    m_items = std::move(items);
    emit itemsChanged();
}

void TodoService::setUnseenCount(int count) {
    if (count == m_unseenCount)
        return;
    m_unseenCount = count;
    emit unseenCountChanged();
}

void TodoService::setAnalyzing(bool analyzing) {
    if (analyzing == m_isAnalyzing)
        return;
    m_isAnalyzing = analyzing;
    emit isAnalyzingChanged();
}

// --- The to-do list

void TodoService::addItem(const TodoItem& item) {
    // A to-do whose id is already listed is ignored: no signal, no count change, no save.
    if (std::any_of(m_items.cbegin(), m_items.cend(), [&](const TodoItem& i) { return i.id == item.id; }))
        return;
    m_items.append(item);
    emit itemsChanged();
    // Adds one rather than recounting; toggleCompleted and dismissItem recount from
    // activeItemCount.
    setUnseenCount(m_unseenCount + 1);
    saveItems();
}

void TodoService::recordDismissedToast(const TodoItem& item) {
    // A set, so a title dismissed twice is stored once; the whole set is written again each time.
    m_dismissedToastTitles.insert(item.title);
    saveDismissedTitles(m_dismissedToastTitles);
}

void TodoService::toggleCompleted(const QUuid& id) {
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const TodoItem& i) { return i.id == id; });
    if (it == m_items.end())
        return;
    it->isCompleted = !it->isCompleted;
    emit itemsChanged();
    refreshUnseenCount();
    saveItems();
}

void TodoService::dismissItem(const QUuid& id) {
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const TodoItem& i) { return i.id == id; });
    if (it == m_items.end())
        return;
    // A second dismissal emits nothing but still recounts and saves.
    if (!it->isDismissed) {
        it->isDismissed = true;
        emit itemsChanged();
    }
    refreshUnseenCount();
    saveItems();
}

int TodoService::activeItemCount() const {
    return int(std::count_if(m_items.cbegin(), m_items.cend(), [](const TodoItem& i) { return !i.isCompleted && !i.isDismissed; }));
}

void TodoService::refreshUnseenCount() { setUnseenCount(activeItemCount()); }

void TodoService::saveItems() { m_itemsStore.saveInBackground(suggestions::encodeList(m_items)); }

void TodoService::saveDismissedTitles(const QSet<QString>& titles) {
    // Said when a card leaves the screen, while the next one moves: the disk's wait stays off the
    // main thread.
    m_dismissedStore.saveInBackground(suggestions::encodeStringSet(titles));
}

void TodoService::saveAnalyzedClusters(const QSet<QString>& keys) {
    m_clustersStore.saveInBackground(suggestions::encodeStringSet(keys));
}

QCoro::Task<bool> TodoService::sendTestRecommendation() {
    // Clearing the analyzed keys lets the gate admit clusters already analyzed. The test shows a
    // toast only; the item is never added to the list, and the result is always true.
    m_gate.analyzedKeys().clear();
    TodoItem item;
    item.id = QUuid::createUuid();
    item.title = QStringLiteral("Test recommendation notification. Test recommendation notification. Test recommendation "
                                "notification. Test recommendation notification");
    item.detail = QStringLiteral("This is a debug test. Open Brain tab to generate real recommendations.");
    item.category = QStringLiteral("other");
    item.score = 7;
    item.createdAt = now();
    m_showToasts({ToastDisplayable(item)}, std::nullopt, {}, {}, {});
    co_return true;
}

QCoro::Task<std::optional<QByteArray>> TodoService::ask(QString systemPrompt, QString userText, QString failure) {
    // The callback may run after the service is gone; the guard keeps it from writing to it.
    const QPointer<TodoService> self(this);
    std::function<void(const QString&)> modelChosen = [self](const QString& model) {
        if (self)
            self->m_lastUsedModelName = model;
    };
    const QString failureLine = kTag + QLatin1Char(' ') + failure + QStringLiteral(" failed: ");
    QCoro::Task<std::optional<QByteArray>> request =
        SuggestionRequest::send(backend(), systemPrompt, userText, 0.2, std::move(modelChosen), failureLine);
    co_return co_await std::move(request);
}

QCoro::Task<std::optional<TodoItem>> TodoService::recommendForURL(QString url, QString title, QString topic,
                                                                  QString category) {
    // The page title is passed with the URL's query removed.
    const QString userText = QStringLiteral("URL: ") + url + QStringLiteral("\nPage title: ") + PageAddress::titleWithoutQuery(title, url) +
                             QStringLiteral("\nTopic cluster: ") + topic + QStringLiteral("\nCategory: ") + category;
    QCoro::Task<std::optional<QByteArray>> request = ask(singleURLSystemPrompt(), userText, QStringLiteral("Page recommendation"));
    const QPointer<TodoService> self(this);
    const std::optional<QByteArray> answer = co_await std::move(request);
    // No answer, or a service destroyed while waiting, gives no to-do.
    if (!answer || !self)
        co_return std::nullopt;
    // The answer is decoded on a worker; however large it is, the window keeps answering.
    QFuture<std::optional<TodoItem>> decoding = QtConcurrent::run([answer = *answer]() -> std::optional<TodoItem> {
        const std::optional<QJsonDocument> doc = json::parse(answer);
        json::StrictObject o(doc && doc->isObject() ? QJsonValue(doc->object()) : QJsonValue());
        TodoItem item;
        item.title = suggestions::capped(o.string(QStringLiteral("title")), suggestions::maxTitleLength);
        item.detail = suggestions::capped(o.string(QStringLiteral("detail")), suggestions::maxDetailLength);
        item.category = suggestions::capped(o.string(QStringLiteral("category")), suggestions::maxTitleLength);
        // Title, detail and category are required; a missing score falls back to the default, any
        // other is clamped to 1 to 10.
        const std::optional<qint64> score = o.optionalInteger(QStringLiteral("score"));
        if (!doc || !doc->isObject() || !o.ok())
            return std::nullopt;
        item.score = score ? std::clamp<qint64>(*score, 1, 10) : TodoItem::kDefaultScore;
        return item;
    });
    std::optional<TodoItem> decoded = co_await decoding;
    // Checked again because the service may have gone during the decoding.
    if (!self)
        co_return std::nullopt;
    if (!decoded) {
        logLine(kTag + QStringLiteral(" Page recommendation failed: the answer is not one to-do"));
        co_return std::nullopt;
    }
    TodoItem item = std::move(*decoded);
    // Id, sources and creation time are set here on the main thread; the topic string stands as
    // the only source node ID.
    item.id = QUuid::createUuid();
    item.sourceNodeIDs = {topic};
    item.sourceURLs = {url};
    item.createdAt = now();
    co_return item;
}

// --- Generation

QString TodoService::clusterKey(const QList<TopicNode>& nodes) { return suggestions::clusterKey(nodes); }

const QStringList& TodoService::authTopicWords() {
    // Matched as substrings of the lower-cased topic, so any topic containing one of these words
    // is left out of the prompt.
    static const QStringList words{
        QStringLiteral("login"),      QStringLiteral("log in"),         QStringLiteral("sign in"),
        QStringLiteral("signin"),     QStringLiteral("sign-in"),        QStringLiteral("authentication"),
        QStringLiteral("two-factor"), QStringLiteral("2fa"),            QStringLiteral("mfa"),
        QStringLiteral("oauth"),      QStringLiteral("sso"),            QStringLiteral("saml"),
        QStringLiteral("openid"),     QStringLiteral("verification"),   QStringLiteral("verify"),
    };
    return words;
}

NodeWeightBreakdown TodoService::computeNodeWeight(const TopicNode& node, const Inputs& inputs) {
    return NodeWeightScorer::compute(node, inputs, NodeWeightScorer::Windowed::plain);
}

QList<std::pair<TopicNode, double>> TodoService::sortNodesByWeight(const QList<TopicNode>& nodes, const Inputs& inputs) {
    return sortNodesByWeight(nodes, inputs, NotificationTuningConfig::shared().values());
}

// Topics with auth words are skipped, the rest are scored and kept above the threshold, then
// sorted by weight from high to low; stable_sort keeps equal weights in input order.
QList<std::pair<TopicNode, double>> TodoService::sortNodesByWeight(const QList<TopicNode>& nodes, const Inputs& inputs,
                                                                  const Tuning& tuning) {
    QList<std::pair<TopicNode, double>> kept;
    for (const TopicNode& node : nodes) {
        const QString topic = node.topic.toLower();
        if (std::any_of(authTopicWords().cbegin(), authTopicWords().cend(),
                        [&](const QString& word) { return topic.contains(word); }))
            continue;
        const double weight = NodeWeightScorer::compute(node, inputs, NodeWeightScorer::Windowed::plain, tuning).total();
        if (NodeWeightScorer::passesThreshold(weight, tuning.value(NotificationTuningConfig::nodeWeightThreshold)))
            kept.append({node, weight});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return kept;
}

QString TodoService::nodeBlock(const TopicNode& node, const Inputs& inputs, double weight) {
    const auto anyIn = [&](const QSet<QString>& set) {
        return std::any_of(node.urls.cbegin(), node.urls.cend(), [&](const QString& url) { return set.contains(url); });
    };
    // The most recent window wins: a node with a URL in the session and one from today is ACTIVE
    // SESSION.
    const QString window = anyIn(inputs.sessionURLs) ? QStringLiteral("ACTIVE SESSION")
                         : anyIn(inputs.sameDayURLs) ? QStringLiteral("TODAY")
                                                     : QStringLiteral("HISTORICAL");
    // At most 5 related topics, 3 titles and 3 URLs go into a block; a weight of 6.84 shows as
    // 6.8.
    return QStringLiteral("Topic: ") + node.topic + QStringLiteral(" | Category: ") + node.category +
           QStringLiteral(" | Pages: ") + QString::number(node.urls.size()) + QStringLiteral(" | Window: ") + window +
           QStringLiteral(" | Score: ") + QString::number(weight, 'f', 1) + QStringLiteral("\nConnected to: ") +
           firstOf(node.relatedTopics, 5, QStringLiteral(", ")) + QStringLiteral("\nTitles: ") +
           PageAddress::titlesWithoutQuery(node.titles.mid(0, 3), node.urls).join(QStringLiteral(" / ")) + QStringLiteral("\nURLs: ") +
           firstOf(node.urls, 3, QStringLiteral(", "));
}

// Completed or dismissed to-dos created in the last seven days, so the model is told not to
// suggest them again.
QStringList TodoService::closedTitles() const {
    const QDateTime cutoff = recentCutoff();
    QStringList closed;
    for (const TodoItem& item : m_items)
        if ((item.isCompleted || item.isDismissed) && item.createdAt >= cutoff)
            closed.append(item.title);
    return closed;
}

QString TodoService::buildRecommendationPrompt(const QList<TopicNode>& nodes, const Inputs& inputs) const {
    return buildRecommendationPrompt(nodes, inputs, NotificationTuningConfig::shared().values(), closedTitles());
}

QString TodoService::buildRecommendationPrompt(const QList<TopicNode>& nodes, const Inputs& inputs, const Tuning& tuning,
                                               const QStringList& closedTitles) {
    const QList<std::pair<TopicNode, double>> ordered = sortNodesByWeight(nodes, inputs, tuning);
    QStringList blocks;
    // Only the maxPromptNodes heaviest nodes go into the prompt.
    for (qsizetype i = 0; i < ordered.size() && i < maxPromptNodes; ++i)
        blocks.append(nodeBlock(ordered[i].first, inputs, ordered[i].second));
    QString prompt = QStringLiteral("Knowledge graph nodes:\n\n") + blocks.join(QStringLiteral("\n---\n"));
    // The "do not re-suggest" part is added only when there are closed titles.
    if (!closedTitles.isEmpty())
        prompt += QStringLiteral("\n\n---\nPreviously completed or dismissed (do not re-suggest these):\n- ") +
                  closedTitles.join(QStringLiteral("\n- "));
    return prompt;
}

std::optional<QList<TodoItem>> TodoService::parseProxyResponse(const QByteArray& answer, const QList<TopicNode>& nodes,
                                                               qint64 threshold) const {
    return parseAnswer(answer, nodes, threshold, now());
}

std::optional<QList<TodoItem>> TodoService::parseAnswer(const QByteArray& answer, const QList<TopicNode>& nodes,
                                                        qint64 threshold, const QDateTime& created) {
    // The whole answer must be a JSON array; one undecodable element makes the whole answer
    // nullopt, not just that element.
    const std::optional<QJsonDocument> doc = json::parse(answer);
    if (!doc || !doc->isArray())
        return std::nullopt;
    const QHash<QString, QString> nodeIDsByTopic = suggestions::nodeIDsByTopic(nodes);
    QList<TodoItem> kept;
    for (const QJsonValue& element : doc->array()) {
        bool passes = false;
        std::optional<TodoItem> item = decodeAITodoItem(element, nodes, nodeIDsByTopic, threshold, created, passes);
        if (!item)
            return std::nullopt;
        // The prompt asks for at most five; an answer of thousands makes no more than that.
        if (passes && kept.size() < maxAnswerItems)
            kept.append(std::move(*item));
    }
    return kept;
}

// Recent to-dos in any state, plus every dismissed toast title whatever its age.
QStringList TodoService::knownTitles() const {
    const QDateTime cutoff = recentCutoff();
    QStringList known;
    for (const TodoItem& item : m_items)
        if (item.createdAt >= cutoff)
            known.append(item.title);
    for (const QString& title : m_dismissedToastTitles)
        known.append(title);
    return known;
}

QList<TodoItem> TodoService::withoutKnownTitles(const QList<TodoItem>& candidates) const {
    return withoutTitles(candidates, knownTitles());
}

// Each known title is prepared once, then each candidate is dropped if it is a duplicate of any
// known title.
QList<TodoItem> TodoService::withoutTitles(const QList<TodoItem>& candidates, const QStringList& knownTitles) {
    QList<TitleSimilarity::Prepared> known;
    known.reserve(knownTitles.size());
    for (const QString& title : knownTitles)
        known.append(TitleSimilarity::prepare(title));
    QList<TodoItem> kept;
    for (const TodoItem& candidate : candidates) {
        const TitleSimilarity::Prepared title = TitleSimilarity::prepare(candidate.title);
        if (std::none_of(known.cbegin(), known.cend(),
                         [&](const TitleSimilarity::Prepared& k) { return TitleSimilarity::isDuplicate(title, k); }))
            kept.append(candidate);
    }
    return kept;
}

QList<TodoItem> TodoService::processAnswer(const QList<TodoItem>& kept, const QString& key, const QList<TopicNode>& nodes,
                                           const Inputs& inputs, qint64 threshold) {
    // The analyzing flag clears only when the gate reports it finished; the analyzed keys are
    // saved even when nothing was kept.
    if (m_gate.finish(key))
        setAnalyzing(false);
    saveAnalyzedClusters(m_gate.analyzedKeys());
    if (kept.isEmpty())
        return {};

    // One log entry per kept to-do, with the scores of its source nodes, the last model used and
    // the threshold.
    if (NotificationLogManager::isEnabled()) {
        const auto score = [&](const TopicNode& node) { return computeNodeWeight(node, inputs); };
        for (const TodoItem& item : kept)
            NotificationLogManager::shared().logRecommendationNotification(
                item.title, item.score, suggestions::scoreRows(item.sourceNodeIDs, nodes, score), m_lastUsedModelName, threshold);
    }
    // Only a non-empty result counts as delivered for the gate's cooldown.
    m_gate.delivered(now());
    return kept;
}

QCoro::Task<QList<TodoItem>> TodoService::generateRecommendations(QList<TopicNode> nodes, QList<HistoryEntry> sessionEntries,
                                                                  QList<HistoryEntry> sameDayEntries,
                                                                  QList<HistoryEntry> prevDayEntries,
                                                                  QList<HistoryEntry> sevenDayEntries,
                                                                  EngagementCache engagementCache) {
    // No nodes, or a cluster the gate does not admit now, ends the call before the gate is started
    // or anything is asked.
    if (nodes.isEmpty())
        co_return {};
    const QString key = clusterKey(nodes);
    if (!m_gate.admits(key, now()))
        co_return {};
    // Started before the first await, so a second call for the same cluster meanwhile sees it.
    m_gate.start(key);
    setAnalyzing(true);
    const QPointer<TodoService> self(this);

    // The per-node work (windows, weights, the prompt) runs on a worker with copies of what it
    // reads; the main thread only sends the request and puts the result in place.
    struct Built {
        Inputs inputs;
        QString prompt;
    };
    // The tuning and closed titles are read on the main thread and copied in, since the worker
    // must not touch the service's state.
    const Tuning tuning = NotificationTuningConfig::shared().values();
    QFuture<Built> building = QtConcurrent::run(
        [nodes, sessionEntries, sameDayEntries, prevDayEntries, sevenDayEntries, engagementCache, tuning,
         closed = closedTitles()] {
            Built b;
            b.inputs = Inputs::fromWindows(sessionEntries, sameDayEntries, prevDayEntries, sevenDayEntries, engagementCache);
            b.prompt = buildRecommendationPrompt(nodes, b.inputs, tuning, closed);
            return b;
        });
    Built built = co_await building;
    // The future keeps a copy of the inputs: only `built` holds them now, and a worker frees them.
    building = {};
    if (!self)
        co_return {};
    QCoro::Task<std::optional<QByteArray>> request = ask(systemPrompt(), built.prompt, QStringLiteral("Recommendation request"));
    const std::optional<QByteArray> answer = co_await std::move(request);
    if (!self)
        co_return {};
    // The threshold is read after the answer arrives.
    const qint64 threshold = NotificationTuningConfig::shared().grokScoreThreshold();
    QList<TodoItem> kept;
    if (answer) {
        // Decoding the answer and comparing its titles with the known ones also runs on a worker.
        QFuture<std::optional<QList<TodoItem>>> decoding = QtConcurrent::run(
            [answer = *answer, nodes, threshold, created = now(), known = knownTitles()]() -> std::optional<QList<TodoItem>> {
                std::optional<QList<TodoItem>> parsed = parseAnswer(answer, nodes, threshold, created);
                if (!parsed)
                    return std::nullopt;
                return withoutTitles(*parsed, known);
            });
        const auto fresh = co_await decoding;
        if (!self)
            co_return {};
        if (fresh)
            kept = *fresh;
        else
            logLine(kTag + QStringLiteral(" Recommendation answer is not a list of to-dos"));
    }
    // Reached also when there was no answer or it did not decode (with nothing kept), so the gate
    // is finished on each of those paths.
    QList<TodoItem> result = processAnswer(kept, key, nodes, built.inputs, threshold);
    releaseOnWorker(std::move(built.inputs));
    co_return result;
}

double TodoService::titleSimilarity(const QString& a, const QString& b) { return TitleSimilarity::similarity(a, b); }

QString TodoService::normalizedTitle(const QString& title) { return TitleSimilarity::normalizedTitle(title); }

const QString& TodoService::systemPrompt() {
    // Read once, on the first call; later changes to the file are not seen.
    static const QString prompt = readPrompt(QStringLiteral("todo_system_prompt.txt"));
    return prompt;
}

const QString& TodoService::singleURLSystemPrompt() {
    static const QString prompt = readPrompt(QStringLiteral("todo_single_url_system_prompt.txt"));
    return prompt;
}

} // namespace cadrix
