#pragma once

#include "models/HistoryEntry.h"
#include "models/TodoItem.h"
#include "models/TopicNode.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

namespace cadrix {

class AIGraphSearchService;
class AITopicService;
class BookmarkService;
class Clock;
class ProcessingStripManager;

// The state and behaviour of the knowledge graph body, without a widget: which nodes it shows
// (nodes handed over by its host, or the topic extraction of its entries as it streams), whether it
// is loading, the progress strips of the extraction, the topic search (a local ranking at once, the
// model's choice when it answers), the selected node, and the to-do requests of the node panel.
// Main thread. Answers that arrive after the body moved on (a new load, a new search text) are
// dropped.
class KnowledgeGraphBody : public QObject {
    Q_OBJECT
public:
    using Recommend = std::function<QCoro::Task<std::optional<TodoItem>>(QString url, QString title, QString topic, QString category)>;
    using StoreTodo = std::function<void(const TodoItem&)>;

    // What the body works with; an empty member means the application's own.
    struct Services {
        Clock* clock = nullptr;
        AITopicService* topics = nullptr;
        AIGraphSearchService* search = nullptr;
        ProcessingStripManager* strips = nullptr;
        BookmarkService* bookmarks = nullptr;
        // Asks for one to-do about a page (TodoService::recommendForURL).
        Recommend recommend;
        // Keeps a page's new to-do: appended to the to-do list, counted as unseen, saved, and shown
        // as a user-generated toast.
        StoreTodo storeTodo;
    };

    static inline const QString kTodoHintStripId = QStringLiteral("todo-hint");
    static inline const QString kTodoDuplicateStripId = QStringLiteral("todo-duplicate");

    KnowledgeGraphBody(QList<HistoryEntry> entries, QString searchQuery, bool showProgressStrips,
                       std::optional<QList<TopicNode>> cachedNodes, QObject* parent = nullptr);
    KnowledgeGraphBody(QList<HistoryEntry> entries, QString searchQuery, bool showProgressStrips,
                       std::optional<QList<TopicNode>> cachedNodes, Services services, QObject* parent = nullptr);
    ~KnowledgeGraphBody() override;

    // ---- Host

    // Starts the load when the body first comes on screen.
    void appear();
    // A set of entries with another load key loads again (the key is made on a worker).
    void setEntries(QList<HistoryEntry> entries);
    // Ranks the nodes for the new text at once and asks the model (an empty text clears the
    // highlights).
    void setSearchQuery(const QString& query);

    // ---- State

    Clock& clock() const { return *m_services.clock; }
    const QList<HistoryEntry>& entries() const { return m_entries; }
    QString searchQuery() const { return m_searchQuery; }
    bool showProgressStrips() const { return m_showProgressStrips; }
    const QList<TopicNode>& topicNodes() const { return m_topicNodes; }
    bool isLoading() const { return m_isLoading; }
    bool edgesReady() const { return m_edgesReady; }
    bool graphRenderStarted() const { return m_graphRenderStarted; }
    bool graphPanelReady() const { return m_graphPanelReady; }
    const std::optional<TopicNode>& selectedNode() const { return m_selectedNode; }
    const QStringList& highlightTopicIDs() const { return m_highlightTopicIDs; }
    int highlightIndex() const { return m_highlightIndex; }
    // The load key of the last set of entries loaded; none before the first load (an empty set of
    // entries has an empty key and still loads).
    std::optional<QString> loadedKey() const { return m_loadedKey; }
    const QSet<QString>& todoCreatedURLs() const { return m_todoCreatedURLs; }
    // Whether the nodes shown come from an extraction that got no topic from the AI service, so that
    // they are named after the pages' domains. Known when the extraction has ended; false for the
    // host's nodes.
    bool topicsUnnamed() const { return m_topicsUnnamed; }

    // Whether the loading placeholder covers the graph area: until the panel is ready, the edges
    // are known and the canvas has drawn.
    bool graphPlaceholderShown() const { return !(m_graphPanelReady && m_edgesReady && m_graphRenderStarted); }

    // The entry ids sorted and joined: equal sets of entries give equal keys. A load makes it once,
    // on a worker.
    static QString graphLoadKey(const QList<HistoryEntry>& entries);
    std::optional<QString> currentHighlightID() const;
    // The progress strips of the load of `key`.
    static QString loadingStripId(const QString& key);
    static QString edgesStripId(const QString& key);

    // The local topic search: nodes whose topic, category, words or titles match `query`, best
    // first, at most `limit`; equal scores keep the node order.
    static QList<TopicNode> rankTopicNodes(const QString& query, const QList<TopicNode>& nodes, int limit);
    // A node's score for a query: 1.0 for the topic or category itself, 0.9 when the topic contains
    // the query, 0.85 when the query contains the topic, 0.7 for the category, or the share of query
    // words among the node's words × 0.8 when higher; plus 0.1 for each of up to three titles holding
    // the query. Above 0 means a match.
    static double topicScore(const QString& query, const TopicNode& node);

    // ---- Graph area and node panel

    void setGraphRenderStarted();
    // Selection from the canvas (click, highlight) or the panel's close button (none).
    void setSelectedNode(const std::optional<TopicNode>& node);
    // A connection chip: the first node of that topic, or none (the panel closes).
    void selectConnectedTopic(const QString& topic);
    // The highlight navigator's chevrons; stepping stays within the highlights.
    void previousHighlight();
    void nextHighlight();

    // A node's pages (url, title), each page once, bookmarked pages first, each group in the node's
    // order; when the node has fewer titles than URLs the list stops at the shorter.
    QList<std::pair<QString, QString>> pageRows(const TopicNode& node) const;
    // The number of distinct pages of a node (a page visited on several days counts once), titled
    // or not.
    static qsizetype pageCount(const TopicNode& node);
    static QList<std::pair<QString, QString>> pageRows(const TopicNode& node, const QSet<QString>& bookmarkedURLs);

    // The to-do button of a page: asks for a to-do once; a page already asked for shows the
    // "todo-duplicate" strip for 2 seconds. An answer that comes after the body has gone or loaded
    // another graph is dropped; a dropped or failed request leaves the page free to ask again.
    void createTodoForPage(const QString& url, const QString& title, const TopicNode& node);
    // The pointer over a to-do button shows the "todo-hint" strip; leaving it removes the strip.
    void showTodoHint(bool hovering);

signals:
    // Any state above changed.
    void changed();
    void selectedNodeChanged();

private:
    QCoro::Task<void> keyAndLoad(quint64 keyGeneration);
    QCoro::Task<void> loadTopicGraph(quint64 generation, QList<HistoryEntry> entries, QString key);
    QCoro::Task<void> schedulePanelReady(quint64 generation);
    QCoro::Task<void> runAIGraphSearch(QString query, QList<TopicNode> nodes, quint64 generation);
    QCoro::Task<void> requestTodo(QString url, QString title, TopicNode node);
    QCoro::Task<void> removeDuplicateStripLater();
    void startLoad();
    void rankAndSearch(const QString& query, const QList<TopicNode>& nodes);
    void cancelSearch() { ++m_searchGeneration; }
    void setSelection(const std::optional<TopicNode>& node);

    Services m_services;
    QList<HistoryEntry> m_entries;
    QString m_searchQuery;
    bool m_showProgressStrips;
    std::optional<QList<TopicNode>> m_cachedNodes;

    bool m_onScreen = false;
    QList<TopicNode> m_topicNodes;
    bool m_isLoading = true;
    bool m_edgesReady = false;
    bool m_graphRenderStarted = false;
    bool m_graphPanelReady = false;
    std::optional<TopicNode> m_selectedNode;
    QStringList m_highlightTopicIDs;
    int m_highlightIndex = 0;
    std::optional<QString> m_loadedKey;
    // The key of the newest load started: entries with the same key change nothing.
    std::optional<QString> m_startedKey;
    QSet<QString> m_todoCreatedURLs;
    bool m_topicsUnnamed = false;
    bool m_hintShown = false;

    quint64 m_keyGeneration = 0;
    quint64 m_loadGeneration = 0;
    quint64 m_searchGeneration = 0;
};

} // namespace cadrix
