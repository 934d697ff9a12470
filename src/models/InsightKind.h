#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

namespace cadrix {

// The kinds of browsing pattern an insight describes. The snake_case raw value is the only text of
// a kind: it is what the insight prompt offers the model and what the insight store writes.
class InsightKind {
public:
    enum Value {
        rabbitHole,
        loopingBehavior,
        contextSwitching,
        deepFocus,
        topicCluster,
        bridgeConnection,
        emergingInterest,
        deadEndTopic,
        peakFocusWindow,
        energyDrop,
        habitLoop,
        domainDominance,
        researchMode,
        explorationMode,
        distractedMode,
        executionMode,
        semanticJump,
        reinforcement,
        bridgeCreation,
        acceleration,
        hiddenNarrative,
        predictiveInsight,
        ideaFormation,
        behaviorReflection,
    };

    constexpr InsightKind(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    QString rawValue() const;
    static std::optional<InsightKind> fromRawValue(const QString& raw);
    static QList<InsightKind> allCases();

private:
    Value m_value;
};

inline size_t qHash(InsightKind kind, size_t seed = 0) noexcept { return ::qHash(int(kind), seed); }

} // namespace cadrix
