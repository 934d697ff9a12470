/*
 * Holds the state behind the knowledge graph view: it turns history entries into topic nodes
 * through the topic service, ranks and highlights topics for a search, tracks the selected node
 * and asks for to-do items for pages, emitting changed() after each visible change. Loading runs
 * appear/setEntries → startLoad → keyAndLoad → loadTopicGraph. Each coroutine keeps a QPointer and
 * a generation number taken at its start, and drops its result if the body is gone or a newer load
 * or search has begun. Services left unset in the constructor fall back to shared instances.
 * Progress strips are keyed by ids derived from the entries' key.
 */
#include "graphviews/KnowledgeGraphBody.h"

#include "platform/ProcessingStripManager.h"
#include "graph/AITopicService.h"
#include "history/BookmarkService.h"
#include "notifications/ToastNotificationManager.h"
#include "notifications/TodoService.h"
#include "platform/Clock.h"
#include "platform/ReleaseOnWorker.h"
#include "graph/AIGraphSearchService.h"

#include <QCoroTimer>
#include <QPointer>
#include <algorithm>

namespace cadrix {

namespace {

// Wait between the first nodes showing and the panel being marked ready, used by both the cached
// path and streamed loads.
constexpr auto kPanelReadyDelay = std::chrono::milliseconds(150);
// How long the "already created" strip stays before removeDuplicateStripLater hides it.
constexpr auto kDuplicateStripLife = std::chrono::seconds(2);
// Caps only the local ranking; an AI search answer replaces the list whole, whatever its length.
constexpr int kHighlightLimit = 5;

// A strip with the given id, message and tone, its last two fields left as nullopt and default.
ProcessingStripManager::Strip strip(const QString& id, const QString& message, ProcessingStripManager::Tone tone) {
    return {id, message, tone, std::nullopt, {}};
}

// The query's words: pieces between white space and punctuation, of at least two characters.
QSet<QString> words(const QString& text) {
    // Example: "a web-app" splits at the space and the dash into "a", "web" and "app"; "a" is too
    // short, giving {"web", "app"}.
    QSet<QString> out;
    QString current;
    const auto flush = [&] {
        if (current.size() >= 2)
            out.insert(current);
        current.clear();
    };
    for (const QChar c : text) {
        if (c.isSpace() || c.isPunct())
            flush();
        else
            current.append(c);
    }
    // Catches the last word when the text does not end in a separator.
    flush();
    return out;
}

// Default storeTodo: reads the whole shared list, appends, writes it back, raises the unseen count
// by one, saves and shows a toast for the item.
void storeTodoInList(const TodoItem& item) {
    TodoService& todos = TodoService::shared();
    QList<TodoItem> items = todos.items();
    items.append(item);
    todos.setItems(items);
    todos.setUnseenCount(todos.unseenCount() + 1);
    todos.saveItems();
    ToastNotificationManager::shared().showToasts({ToastDisplayable(item)}, NotificationType::userGenerated, {}, {}, {});
}

} // namespace

KnowledgeGraphBody::KnowledgeGraphBody(QList<HistoryEntry> entries, QString searchQuery, bool showProgressStrips,
                                       std::optional<QList<TopicNode>> cachedNodes, QObject* parent)
    : KnowledgeGraphBody(std::move(entries), std::move(searchQuery), showProgressStrips, std::move(cachedNodes), Services(), parent) {}

KnowledgeGraphBody::KnowledgeGraphBody(QList<HistoryEntry> entries, QString searchQuery, bool showProgressStrips,
                                       std::optional<QList<TopicNode>> cachedNodes, Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_entries(std::move(entries)), m_searchQuery(std::move(searchQuery)),
      m_showProgressStrips(showProgressStrips), m_cachedNodes(std::move(cachedNodes)) {
    // After these fallbacks every service is set, so later code dereferences them without checks.
    if (!m_services.clock)
        m_services.clock = &Clock::shared();
    if (!m_services.topics)
        m_services.topics = &AITopicService::shared();
    if (!m_services.search)
        m_services.search = &AIGraphSearchService::shared();
    if (!m_services.strips)
        m_services.strips = &ProcessingStripManager::shared();
    if (!m_services.bookmarks)
        m_services.bookmarks = &BookmarkService::shared();
    if (!m_services.recommend)
        m_services.recommend = [](QString url, QString title, QString topic, QString category) {
            return TodoService::shared().recommendForURL(std::move(url), std::move(title), std::move(topic), std::move(category));
        };
    if (!m_services.storeTodo)
        m_services.storeTodo = storeTodoInList;
}

KnowledgeGraphBody::~KnowledgeGraphBody() {
    // A body that goes away while the pointer rests on a to-do button leaves no hint behind.
    if (m_hintShown)
        m_services.strips->hide(kTodoHintStripId);
    // The week's entries and nodes are let go on a worker when this was their last holder.
    releaseOnWorker(std::move(m_entries));
    releaseOnWorker(std::move(m_topicNodes));
    releaseOnWorker(std::move(m_cachedNodes));
}

// ---- Derived values

QString KnowledgeGraphBody::graphLoadKey(const QList<HistoryEntry>& entries) { return AITopicService::idKey(entries); }

// Empty after the highlights are cleared, or when the index is out of range.
std::optional<QString> KnowledgeGraphBody::currentHighlightID() const {
    if (m_highlightIndex >= 0 && m_highlightIndex < m_highlightTopicIDs.size())
        return m_highlightTopicIDs[m_highlightIndex];
    return std::nullopt;
}

// Only the first 16 characters of the key are used, so keys sharing that prefix share a strip id.
QString KnowledgeGraphBody::loadingStripId(const QString& key) { return QStringLiteral("kg-loading-") + key.left(16); }
QString KnowledgeGraphBody::edgesStripId(const QString& key) { return QStringLiteral("kg-edges-") + key.left(16); }

// Example: query "Rust", topic "Rust async", category "Programming": topic contains query → 0.9;
// word score 1/1 × 0.8 = 0.8 stays below; two titles containing "rust" add 0.2 → 1.1. The highest
// possible is 1.0 + 0.3 = 1.3.
double KnowledgeGraphBody::topicScore(const QString& query, const TopicNode& node) {
    const QString q = query.toLower();
    const QSet<QString> queryWords = words(q);
    const QString t = node.topic.toLower();
    const QString c = node.category.toLower();
    double score = 0;
    if (t == q || c == q)
        score = 1.0;
    else if (t.contains(q))
        score = 0.9;
    else if (q.contains(t))
        score = 0.85;
    else if (c.contains(q))
        score = 0.7;
    // The word score replaces the substring score only when at least as high; e.g. two of three
    // query words found give 2/3 × 0.8 ≈ 0.53.
    if (!queryWords.isEmpty()) {
        const QSet<QString> nodeWords = words(t + QLatin1Char(' ') + c);
        const qsizetype found = std::count_if(queryWords.begin(), queryWords.end(),
                                              [&](const QString& w) { return nodeWords.contains(w); });
        const double wordScore = double(found) / double(queryWords.size()) * 0.8;
        if (wordScore >= score)
            score = wordScore;
    }
    const qsizetype titles = std::count_if(node.titles.begin(), node.titles.end(),
                                           [&](const QString& title) { return title.toLower().contains(q); });
    // At most three matching titles count, so titles add at most 0.3; titles alone can lift a node
    // above zero.
    return score + 0.1 * double(std::min<qsizetype>(titles, 3));
}

// A query that normalizes to empty yields no highlights. Nodes scoring zero are dropped, and the
// stable sort keeps node order among equal scores.
QList<TopicNode> KnowledgeGraphBody::rankTopicNodes(const QString& query, const QList<TopicNode>& nodes, int limit) {
    if (AIGraphSearchService::normalizedQuery(query).isEmpty())
        return {};
    QList<std::pair<double, int>> scored;
    for (int i = 0; i < nodes.size(); ++i)
        if (const double score = topicScore(query, nodes[i]); score > 0)
            scored.append({score, i});
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<TopicNode> ranked;
    for (int i = 0; i < scored.size() && i < limit; ++i)
        ranked.append(nodes[scored[i].second]);
    return ranked;
}

// ---- Loading

void KnowledgeGraphBody::appear() {
    // Only the first call starts a load; later calls do nothing.
    if (m_onScreen)
        return;
    m_onScreen = true;
    startLoad();
}

// Off screen the entries are only stored; appear() loads them later.
void KnowledgeGraphBody::setEntries(QList<HistoryEntry> entries) {
    m_entries = std::move(entries);
    if (m_onScreen)
        startLoad();
}

// The bumped generation makes any earlier keyAndLoad still awaiting its key drop its result.
void KnowledgeGraphBody::startLoad() { keyAndLoad(++m_keyGeneration); }

// The key of the entries of this moment, made on a worker; a load starts when it differs from the
// newest load's. Entries set again meanwhile make their own key, and only theirs counts.
QCoro::Task<void> KnowledgeGraphBody::keyAndLoad(quint64 keyGeneration) {
    QPointer<KnowledgeGraphBody> self(this);
    // A copy taken before the wait, so the key and the load describe the same entries even if
    // setEntries replaces them meanwhile.
    QList<HistoryEntry> entries = m_entries;
    QString key = co_await AITopicService::idKeyOnWorker(entries);
    // Entries with the same key as the newest started load do not restart extraction.
    if (!self || keyGeneration != m_keyGeneration || m_startedKey == key)
        co_return;
    m_startedKey = key;
    loadTopicGraph(++m_loadGeneration, std::move(entries), std::move(key));
}

QCoro::Task<void> KnowledgeGraphBody::loadTopicGraph(quint64 generation, QList<HistoryEntry> entries, QString key) {
    QPointer<KnowledgeGraphBody> self(this);
    // The run works with the host's values of this moment.
    const bool showStrips = m_showProgressStrips;
    const QString loadingStrip = loadingStripId(key);
    const QString edgesStrip = edgesStripId(key);
    ProcessingStripManager& strips = *m_services.strips;
    Clock& clock = *m_services.clock;

    // Non-empty cached nodes show at once: no extraction, no strips, no search-cache clearing or
    // selection reset, and edges count as ready.
    if (m_cachedNodes && !m_cachedNodes->isEmpty()) {
        const QList<TopicNode> cached = *m_cachedNodes;
        m_graphRenderStarted = false;
        m_graphPanelReady = false;
        m_topicNodes = cached;
        m_topicsUnnamed = false;
        m_isLoading = false;
        m_edgesReady = true;
        m_loadedKey = key;
        emit changed();
        co_await clock.sleep(kPanelReadyDelay);
        if (!self || generation != m_loadGeneration)
            co_return;
        m_graphPanelReady = true;
        // The text of now: a search typed or cleared while the load ran wins over the old one.
        if (!m_searchQuery.isEmpty())
            rankAndSearch(m_searchQuery, cached);
        emit changed();
        co_return;
    }
    // A key whose run already finished is not extracted again.
    if (m_loadedKey == key)
        co_return;

    // Node ids change from one graph to the next: the remembered answers no longer apply.
    m_services.search->clearCache();
    cancelSearch();
    m_isLoading = true;
    // The selection goes with the old nodes; selectedNodeChanged fires only if there was one.
    const bool hadSelection = m_selectedNode.has_value();
    m_selectedNode.reset();
    m_topicNodes.clear();
    m_topicsUnnamed = false;
    m_edgesReady = false;
    m_graphRenderStarted = false;
    m_graphPanelReady = false;
    emit changed();
    if (hadSelection)
        emit selectedNodeChanged();
    // The edges strip of an earlier run with the same key prefix is hidden, so only the orange
    // loading strip shows.
    if (showStrips) {
        strips.show(strip(loadingStrip, QStringLiteral("building daily nodes"), ProcessingStripManager::Tone::orange));
        strips.hide(edgesStrip);
    }

    // Let the reset state show before the extraction's work begins.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // If a newer load began during the yield, the stream is never opened, but the strip cleanup
    // below still runs.
    if (self && generation == m_loadGeneration) {
        bool nodesSeen = false;
        bool edgesSeen = false;
        TopicEventStream stream = m_services.topics->extractTopics(entries);
        // A nodesUpdated event replaces the whole node list; any other kind is taken as the start
        // of the edges phase, swapping the loading strip for the edges strip.
        QCORO_FOREACH(const TopicStreamEvent& event, stream) {
            if (!self || generation != self->m_loadGeneration)
                break;
            if (event.kind() == TopicStreamEvent::Kind::nodesUpdated) {
                m_isLoading = false;
                m_topicNodes = event.nodes();
                // The panel-ready delay is scheduled once per run, on the first nodes event.
                if (!nodesSeen)
                    schedulePanelReady(generation);
                // Nodes arriving after an edges event end the edges strip.
                if (edgesSeen && showStrips)
                    strips.hide(edgesStrip);
                nodesSeen = true;
                emit changed();
            } else {
                if (showStrips) {
                    strips.hide(loadingStrip);
                    strips.show(strip(edgesStrip, QStringLiteral("building daily edges"), ProcessingStripManager::Tone::red));
                }
                edgesSeen = true;
            }
        }
    }

    // The strip manager was captured at the start, so the strips are hidden even when the body is
    // gone or the run was superseded.
    if (showStrips) {
        strips.hide(loadingStrip);
        strips.hide(edgesStrip);
    }
    // A newer load (or the end of the body) owns the state now.
    if (!self || generation != m_loadGeneration)
        co_return;
    m_loadedKey = key;
    m_edgesReady = true;
    // The topic service tells whether the run that ended named any topic.
    m_topicsUnnamed = m_services.topics->topicsUnnamed();
    // A stream without any nodes ends the loading too: the empty state shows.
    m_isLoading = false;
    // The current search is ranked again against the final nodes.
    if (!m_searchQuery.isEmpty())
        rankAndSearch(m_searchQuery, m_topicNodes);
    emit changed();
}

// Marks the panel ready after the delay, unless a newer load started or the body is gone.
QCoro::Task<void> KnowledgeGraphBody::schedulePanelReady(quint64 generation) {
    QPointer<KnowledgeGraphBody> self(this);
    co_await m_services.clock->sleep(kPanelReadyDelay);
    if (!self || generation != m_loadGeneration)
        co_return;
    m_graphPanelReady = true;
    emit changed();
}

// ---- Topic search

void KnowledgeGraphBody::setSearchQuery(const QString& query) {
    // The same text does nothing; any other text cancels the running AI search first.
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    cancelSearch();
    // An empty query drops all highlights without searching.
    if (query.isEmpty()) {
        m_highlightTopicIDs.clear();
        m_highlightIndex = 0;
        emit changed();
        return;
    }
    rankAndSearch(query, m_topicNodes);
    emit changed();
}

// The local ranking at once, then the model's answer when it comes and nothing newer was started.
void KnowledgeGraphBody::rankAndSearch(const QString& query, const QList<TopicNode>& nodes) {
    // Local ranking shows at once; the AI search below may replace it.
    m_highlightTopicIDs.clear();
    for (const TopicNode& node : rankTopicNodes(query, nodes, kHighlightLimit))
        m_highlightTopicIDs.append(node.id);
    m_highlightIndex = 0;
    cancelSearch();
    // The generation is read after cancelSearch, and runAIGraphSearch compares against it when the
    // answer returns.
    runAIGraphSearch(query, nodes, m_searchGeneration);
}

QCoro::Task<void> KnowledgeGraphBody::runAIGraphSearch(QString query, QList<TopicNode> nodes, quint64 generation) {
    QPointer<KnowledgeGraphBody> self(this);
    const QStringList ids = co_await m_services.search->searchTopics(query, nodes);
    // An empty answer leaves the local ranking in place.
    if (!self || generation != m_searchGeneration || ids.isEmpty())
        co_return;
    m_highlightTopicIDs = ids;
    m_highlightIndex = 0;
    emit changed();
}

// ---- Graph area and node panel

void KnowledgeGraphBody::setGraphRenderStarted() {
    if (m_graphRenderStarted)
        return;
    m_graphRenderStarted = true;
    emit changed();
}

void KnowledgeGraphBody::setSelection(const std::optional<TopicNode>& node) {
    // Same means both empty or the same id; the new copy is stored either way, but signals fire
    // only on a real change.
    const bool same = node.has_value() == m_selectedNode.has_value() && (!node || node->id == m_selectedNode->id);
    m_selectedNode = node;
    if (!same) {
        emit selectedNodeChanged();
        emit changed();
    }
}

void KnowledgeGraphBody::setSelectedNode(const std::optional<TopicNode>& node) { setSelection(node); }

// The first node with that exact topic name wins; no match clears the selection.
void KnowledgeGraphBody::selectConnectedTopic(const QString& topic) {
    for (const TopicNode& node : std::as_const(m_topicNodes)) {
        if (node.topic == topic) {
            setSelection(node);
            return;
        }
    }
    setSelection(std::nullopt);
}

void KnowledgeGraphBody::previousHighlight() {
    // Stops at the first highlight without emitting.
    const int index = std::max(m_highlightIndex - 1, 0);
    if (index != m_highlightIndex) {
        m_highlightIndex = index;
        emit changed();
    }
}

void KnowledgeGraphBody::nextHighlight() {
    // Clamps to the last id, or to 0 with no ids; e.g. three ids at index 2 stay at 2 with no
    // signal.
    const int index = std::max(0, std::min(m_highlightIndex + 1, int(m_highlightTopicIDs.size()) - 1));
    if (index != m_highlightIndex) {
        m_highlightIndex = index;
        emit changed();
    }
}

// URLs and titles are paired by index up to the shorter list. Bookmarked rows move first, and the
// stable sort keeps first-appearance order within each group.
QList<std::pair<QString, QString>> KnowledgeGraphBody::pageRows(const TopicNode& node, const QSet<QString>& bookmarkedURLs) {
    QList<std::pair<QString, QString>> rows;
    const qsizetype count = std::min(node.urls.size(), node.titles.size());
    // A node lists a page once for every day it was visited; the panel lists it once, where it
    // first appears.
    QSet<QString> listed;
    listed.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        if (!listed.contains(node.urls[i])) {
            listed.insert(node.urls[i]);
            rows.append({node.urls[i], node.titles[i]});
        }
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        return bookmarkedURLs.contains(a.first) && !bookmarkedURLs.contains(b.first);
    });
    return rows;
}

// Counts distinct URLs, ignoring titles and repeat visits.
qsizetype KnowledgeGraphBody::pageCount(const TopicNode& node) {
    return QSet<QString>(node.urls.cbegin(), node.urls.cend()).size();
}

QList<std::pair<QString, QString>> KnowledgeGraphBody::pageRows(const TopicNode& node) const {
    return pageRows(node, m_services.bookmarks->bookmarkedURLs());
}

void KnowledgeGraphBody::createTodoForPage(const QString& url, const QString& title, const TopicNode& node) {
    // A URL already asked for shows the orange strip, removed after two seconds, and sends no
    // request.
    if (m_todoCreatedURLs.contains(url)) {
        m_services.strips->show(strip(kTodoDuplicateStripId, QStringLiteral("A todo item has already been created"), ProcessingStripManager::Tone::orange));
        removeDuplicateStripLater();
        return;
    }
    // Marked before the answer, so a second click during the request counts as a duplicate.
    m_todoCreatedURLs.insert(url);
    emit changed();
    requestTodo(url, title, node);
}

QCoro::Task<void> KnowledgeGraphBody::requestTodo(QString url, QString title, TopicNode node) {
    QPointer<KnowledgeGraphBody> self(this);
    // Taken before the wait, so an item answered after a reload is not stored.
    const quint64 generation = m_loadGeneration;
    const std::optional<TodoItem> item = co_await m_services.recommend(url, title, node.topic, node.category);
    // An answer for a graph that has been left, or loaded anew, is dropped like any late answer.
    if (!self)
        co_return;
    // Otherwise (no item, or the graph was reloaded) the URL is unmarked below.
    if (item && generation == m_loadGeneration) {
        m_services.storeTodo(*item);
        co_return;
    }
    // Nothing kept: the page may be asked for again.
    if (m_todoCreatedURLs.remove(url))
        emit changed();
}

// Reads no member after the wait: the strip is hidden even if the body is gone by then.
QCoro::Task<void> KnowledgeGraphBody::removeDuplicateStripLater() {
    ProcessingStripManager& strips = *m_services.strips;
    co_await m_services.clock->sleep(kDuplicateStripLife);
    strips.hide(kTodoDuplicateStripId);
}

void KnowledgeGraphBody::showTodoHint(bool hovering) {
    // Remembered so the destructor can hide the hint if the body goes while it shows.
    m_hintShown = hovering;
    if (hovering)
        m_services.strips->show(strip(kTodoHintStripId, QStringLiteral("Click to create a todo item for this"), ProcessingStripManager::Tone::purple));
    else
        m_services.strips->hide(kTodoHintStripId);
}

} // namespace cadrix
