#pragma once

#include "graph/TopicCacheCoding.h"
#include "models/HistoryEntry.h"
#include "models/TodoItem.h"
#include "models/TopicNode.h"
#include "notifications/NodeWeightScorer.h"
#include "notifications/SuggestionGate.h"
#include "notifications/ToastPresenter.h"
#include "platform/JsonStore.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

namespace cadrix {

class Clock;
class SupabaseService;

// The to-do list and the to-do recommendations. After each graph build it asks the model for a
// few concrete to-dos about what the user is browsing now (at most once per node set, and not
// within 300 seconds of a run that suggested something), drops near-duplicates of recent and
// dismissed ones, and hands the rest back for the toast panel. A to-do enters the list only when
// the user adds it. Keeps "todos.json", "dismissed_rec_titles.json" and
// "analyzed_rec_clusters.json" in the support folder. Main thread.
class TodoService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<cadrix::TodoItem> items READ items WRITE setItems NOTIFY itemsChanged)
    Q_PROPERTY(bool isAnalyzing READ isAnalyzing NOTIFY isAnalyzingChanged)
    Q_PROPERTY(int unseenCount READ unseenCount WRITE setUnseenCount NOTIFY unseenCountChanged)
public:
    using NodeWeightBreakdown = cadrix::NodeWeightBreakdown;
    using Inputs = NodeWeightScorer::Inputs;
    using Tuning = NodeWeightScorer::Tuning;

    static constexpr double recCooldown = 300.0;
    static constexpr int maxPromptNodes = 30;
    // The most to-dos one answer gives (the prompt asks for at most five).
    static constexpr int maxAnswerItems = 5;
    static inline const QString itemsFileName = QStringLiteral("todos.json");
    static inline const QString dismissedTitlesFileName = QStringLiteral("dismissed_rec_titles.json");
    static inline const QString analyzedClustersFileName = QStringLiteral("analyzed_rec_clusters.json");
    static inline const QString stripId = QStringLiteral("todo-analysis");

    // The process-wide service, loaded from the support folder on first use.
    static TodoService& shared();

    // Loads the three files from the support folder. A null clock or backend means the shared one
    // at the time of use; an empty presenter shows through the toast panel.
    explicit TodoService(Clock* clock = nullptr, SupabaseService* backend = nullptr, ToastPresenter::Show showToasts = {},
                         QObject* parent = nullptr);

    // The to-do list, in the order the to-dos were added.
    const QList<TodoItem>& items() const { return m_items; }
    // Replaces the list (without saving it; see saveItems()).
    void setItems(QList<TodoItem> items);
    bool isAnalyzing() const { return m_isAnalyzing; }
    // Whether "todos.json" existed at start but could not be read or decoded: the list in memory
    // is then not the saved one (for the whole run, even after a save).
    bool itemsLoadFailed() const { return m_itemsLoadFailed; }
    // Whether that file was undecodable and is kept aside as "todos.json.corrupt".
    bool itemsKeptAside() const { return m_itemsKeptAside; }
    // To-dos the user has not looked at yet: the open ones at start and after each completion or
    // dismissal, plus one for each to-do added since. The Todo tab sets it to 0 when it shows.
    int unseenCount() const { return m_unseenCount; }
    void setUnseenCount(int count);

    QString lastUsedModelName() const { return m_lastUsedModelName; }
    QSet<QString> analyzedClusterKeys() const { return m_gate.analyzedKeys(); }
    QSet<QString> dismissedToastTitles() const { return m_dismissedToastTitles; }
    // When a run last handed back a to-do; none before the first.
    std::optional<QDateTime> lastRecNotificationDate() const { return m_gate.lastDelivery(); }

    // --- The to-do list

    // Appends a to-do added from its toast, unless one with its id is already listed.
    void addItem(const TodoItem& item);
    // Remembers the title of a dismissed recommendation toast.
    void recordDismissedToast(const TodoItem& item);
    // Completes or reopens the to-do with this id; an unknown id does nothing.
    void toggleCompleted(const QUuid& id);
    // Marks the to-do with this id dismissed (it stays in the list); an unknown id does nothing.
    void dismissItem(const QUuid& id);
    // To-dos neither completed nor dismissed.
    int activeItemCount() const;
    void refreshUnseenCount();
    void saveItems();
    void saveDismissedTitles(const QSet<QString>& titles);
    void saveAnalyzedClusters(const QSet<QString>& keys);

    // The Todo tab's developer test: forgets the analysed node sets (in memory) so the next build
    // asks again, and shows a test to-do alone as a toast without handlers. Returns true.
    QCoro::Task<bool> sendTestRecommendation();
    // Asks the model for one to-do about one page. Stores nothing; nothing on any failure.
    QCoro::Task<std::optional<TodoItem>> recommendForURL(QString url, QString title, QString topic, QString category);

    // --- Generation

    // The new to-do suggestions of one graph build, not stored; empty when the run is skipped or
    // fails. Never throws.
    QCoro::Task<QList<TodoItem>> generateRecommendations(QList<TopicNode> nodes, QList<HistoryEntry> sessionEntries,
                                                         QList<HistoryEntry> sameDayEntries,
                                                         QList<HistoryEntry> prevDayEntries,
                                                         QList<HistoryEntry> sevenDayEntries, EngagementCache engagementCache);

    // The ids of the nodes, sorted and joined without separator.
    static QString clusterKey(const QList<TopicNode>& nodes);
    static const QStringList& authTopicWords();
    static NodeWeightBreakdown computeNodeWeight(const TopicNode& node, const Inputs& inputs);
    // The nodes worth describing (no sign-in topic, weight at least "nodeWeightThreshold"),
    // heaviest first, with their weights.
    static QList<std::pair<TopicNode, double>> sortNodesByWeight(const QList<TopicNode>& nodes, const Inputs& inputs);
    static QList<std::pair<TopicNode, double>> sortNodesByWeight(const QList<TopicNode>& nodes, const Inputs& inputs,
                                                                 const Tuning& tuning);
    static QString nodeBlock(const TopicNode& node, const Inputs& inputs, double weight);
    QString buildRecommendationPrompt(const QList<TopicNode>& nodes, const Inputs& inputs) const;
    // The same from copies (`closedTitles`: the to-dos completed or dismissed in the last seven
    // days); runs on any thread.
    static QString buildRecommendationPrompt(const QList<TopicNode>& nodes, const Inputs& inputs, const Tuning& tuning,
                                             const QStringList& closedTitles);
    QStringList closedTitles() const;
    // Reads the model's answer text: the to-dos scoring at least `threshold` (at most
    // maxAnswerItems, their texts capped), linked to the nodes their topics name. nullopt when the
    // text is not an array of complete to-dos. The static form runs on any thread.
    std::optional<QList<TodoItem>> parseProxyResponse(const QByteArray& answer, const QList<TopicNode>& nodes,
                                                      qint64 threshold) const;
    static std::optional<QList<TodoItem>> parseAnswer(const QByteArray& answer, const QList<TopicNode>& nodes,
                                                      qint64 threshold, const QDateTime& created);
    // The to-dos whose title is not close to a recent or dismissed one.
    QList<TodoItem> withoutKnownTitles(const QList<TodoItem>& candidates) const;
    // The titles of recent to-dos and of dismissed suggestions.
    QStringList knownTitles() const;
    static QList<TodoItem> withoutTitles(const QList<TodoItem>& candidates, const QStringList& knownTitles);
    // Ends a run with the new to-dos that survived the duplicate check: records its node set,
    // logs and starts the cooldown when something is left.
    QList<TodoItem> processAnswer(const QList<TodoItem>& kept, const QString& clusterKey, const QList<TopicNode>& nodes,
                                  const Inputs& inputs, qint64 threshold);

    static double titleSimilarity(const QString& a, const QString& b);
    static QString normalizedTitle(const QString& title);
    static const QString& systemPrompt();
    static const QString& singleURLSystemPrompt();

signals:
    void itemsChanged();
    void isAnalyzingChanged();
    void unseenCountChanged();

private:
    Clock& clock() const;
    SupabaseService& backend() const;
    QDateTime now() const;
    QDateTime recentCutoff() const;
    void setAnalyzing(bool analyzing);
    QCoro::Task<std::optional<QByteArray>> ask(QString systemPrompt, QString userText, QString failure);

    Clock* m_clock;
    SupabaseService* m_backend;
    ToastPresenter::Show m_showToasts;
    JsonStore m_itemsStore;
    JsonStore m_dismissedStore;
    JsonStore m_clustersStore;

    QList<TodoItem> m_items;
    bool m_itemsLoadFailed = false;
    bool m_itemsKeptAside = false;
    bool m_isAnalyzing = false;
    int m_unseenCount = 0;
    QString m_lastUsedModelName = QStringLiteral("grok-4-1-fast-non-reasoning");
    QSet<QString> m_dismissedToastTitles;
    // The analysed node sets, the requests under way and the cooldown.
    SuggestionGate m_gate;
};

} // namespace cadrix

