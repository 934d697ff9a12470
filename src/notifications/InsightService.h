#pragma once

#include "graph/TopicCacheCoding.h"
#include "models/HistoryEntry.h"
#include "models/InsightItem.h"
#include "models/TopicNode.h"
#include "notifications/NodeWeightScorer.h"
#include "notifications/SuggestionGate.h"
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

// The insights: after each graph build it asks the model for a few non-obvious observations about
// the user's browsing (at most once per node set, and not within 300 seconds of a run that stored
// some), keeps the ones that pass the acceptance rules and are not near-duplicates, and stores
// them for six hours unless acknowledged. Keeps "insights.json", "dismissed_insight_titles.json"
// and "analyzed_insight_clusters.json" in the support folder. Main thread.
class InsightService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<cadrix::InsightItem> insights READ insights NOTIFY insightsChanged)
    Q_PROPERTY(bool isAnalyzing READ isAnalyzing NOTIFY isAnalyzingChanged)
    Q_PROPERTY(int unseenCount READ unseenCount NOTIFY unseenCountChanged)
public:
    using NodeWeightBreakdown = cadrix::NodeWeightBreakdown;
    using Inputs = NodeWeightScorer::Inputs;
    using WeightedNode = NodeWeightScorer::WeightedNode;
    using Tuning = NodeWeightScorer::Tuning;

    static constexpr double insightCooldown = 300.0;
    static constexpr double unsavedRetention = 21600.0;
    static constexpr int maxPromptNodes = 30;
    // The most insights one answer gives (the prompt asks for at most three).
    static constexpr int maxAnswerItems = 3;
    static inline const QString insightsFileName = QStringLiteral("insights.json");
    static inline const QString dismissedTitlesFileName = QStringLiteral("dismissed_insight_titles.json");
    static inline const QString analyzedClustersFileName = QStringLiteral("analyzed_insight_clusters.json");
    static inline const QString stripId = QStringLiteral("insight-analysis");

    // One element of the model's answer.
    struct AIInsightItem {
        QString title;
        QString detail;
        QString category;
        QString kind;
        qint64 score = 0;
        QStringList sourceTopics;
        QStringList sourceURLs;

        // Every key is required.
        static std::optional<AIInsightItem> fromJson(const QJsonValue& value);
    };

    // The user prompt of a run and the session chain depth (the number of session entries).
    struct Prompt {
        QString text;
        int chainDepth = 0;
    };

    static InsightService& shared();

    // Loads the three files from the support folder and prunes expired insights. A null clock or
    // backend means the shared one at the time of use.
    explicit InsightService(Clock* clock = nullptr, SupabaseService* backend = nullptr, QObject* parent = nullptr);

    // Stored insights, oldest first.
    const QList<InsightItem>& insights() const { return m_insights; }
    bool isAnalyzing() const { return m_isAnalyzing; }
    int unseenCount() const { return m_unseenCount; }
    QString lastUsedModelName() const { return m_lastUsedModelName; }
    QSet<QString> analyzedClusterKeys() const { return m_gate.analyzedKeys(); }
    QSet<QString> dismissedToastTitles() const { return m_dismissedToastTitles; }
    std::optional<QDateTime> lastInsightNotificationDate() const { return m_gate.lastDelivery(); }

    // --- The store

    // Removes insights not acknowledged and older than six hours; recounts and saves when any went.
    void pruneExpiredInsights();
    // The insights not dismissed.
    void recountUnseen();
    void saveInsights();
    void saveAnalyzedClusters(const QSet<QString>& keys);
    void saveDismissedTitles(const QSet<QString>& titles);
    // Remembers the title of a dismissed insight toast.
    void recordDismissedToast(const InsightItem& item);

    // --- Generation

    // The insights one graph build stored, in answer order; empty when skipped or failed.
    QCoro::Task<QList<InsightItem>> generateInsights(QList<TopicNode> nodes, QList<HistoryEntry> entries,
                                                     QList<HistoryEntry> sessionEntries, QList<HistoryEntry> sameDayEntries,
                                                     QList<HistoryEntry> prevDayEntries, QList<HistoryEntry> sevenDayEntries,
                                                     EngagementCache engagement);

    static QString clusterKey(const QList<TopicNode>& nodes);
    static NodeWeightBreakdown computeNodeWeight(const TopicNode& node, const Inputs& inputs);
    static QList<WeightedNode> weightedNodes(const QList<TopicNode>& nodes, const Inputs& inputs);
    static void sortWeightedNodes(QList<WeightedNode>& nodes);

    Prompt buildInsightPrompt(const QList<TopicNode>& nodes, const QList<HistoryEntry>& entries,
                              const QList<HistoryEntry>& sessionEntries, const Inputs& inputs) const;
    // The same from copies (`dismissedTitles`: the dismissed insights of the last seven days);
    // runs on any thread.
    static Prompt buildInsightPrompt(const QList<TopicNode>& nodes, const QList<HistoryEntry>& entries,
                                     const QList<HistoryEntry>& sessionEntries, const Inputs& inputs, const Tuning& tuning,
                                     const QDateTime& now, const QStringList& dismissedTitles);
    QStringList recentlyDismissedTitles() const;
    // The stored insights of the last seven days.
    QList<InsightItem> recentInsights() const;
    static QString nodeBlock(const TopicNode& node, const NodeWeightBreakdown& breakdown, const EngagementCache& engagement,
                             const Inputs& inputs);
    // Reads the model's answer text into candidates: score at least `threshold`, accepted by
    // shouldRejectInsight, a known kind. nullopt when the text is not an array of complete items.
    std::optional<QList<InsightItem>> parseProxyResponse(const QByteArray& answer, const QList<TopicNode>& nodes,
                                                         int chainDepth, qint64 threshold) const;
    // The same on any thread; at most maxAnswerItems candidates, their texts capped.
    static std::optional<QList<InsightItem>> parseAnswer(const QByteArray& answer, const QList<TopicNode>& nodes,
                                                         int chainDepth, qint64 threshold, const QDateTime& created);
    static bool shouldRejectInsight(const AIInsightItem& item, int chainDepth);
    // The candidates that are neither close to a dismissed title nor duplicates of a recent insight.
    QList<InsightItem> withoutDuplicates(const QList<InsightItem>& candidates) const;
    static QList<InsightItem> withoutDuplicates(const QList<InsightItem>& candidates, const QList<InsightItem>& recentInsights,
                                                const QStringList& dismissedTitles);
    // Ends a run with the accepted insights: records its node set, stores them, logs and starts
    // the cooldown.
    QList<InsightItem> processAnswer(const QList<InsightItem>& accepted, const QString& clusterKey,
                                     const QList<TopicNode>& nodes, const Inputs& inputs, qint64 threshold);

    static double titleSimilarity(const QString& a, const QString& b);
    static QString normalizedTitle(const QString& title);
    static const QString& systemPrompt();

signals:
    void insightsChanged();
    void isAnalyzingChanged();
    void unseenCountChanged();

private:
    Clock& clock() const;
    SupabaseService& backend() const;
    QDateTime now() const;
    void setAnalyzing(bool analyzing);
    void setUnseenCount(int count);

    Clock* m_clock;
    SupabaseService* m_backend;
    JsonStore m_insightsStore;
    JsonStore m_dismissedStore;
    JsonStore m_clustersStore;

    QList<InsightItem> m_insights;
    bool m_isAnalyzing = false;
    int m_unseenCount = 0;
    QString m_lastUsedModelName = QStringLiteral("grok-4-1-fast-non-reasoning");
    QSet<QString> m_dismissedToastTitles;
    // The analysed node sets, the requests under way and the cooldown.
    SuggestionGate m_gate;
};

} // namespace cadrix

