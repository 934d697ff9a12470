/*
 * Maps each insight kind to its snake_case text by indexing a table with the enum value. Both
 * allCases() and fromRawValue() follow table order.
 */
#include "models/InsightKind.h"

#include "models/RawValue.h"

#include <array>

namespace cadrix {

namespace {
// The position in the table is the enum value, so the entries must stay in enum order. The assert
// only checks the count.
constexpr std::array<const char*, 24> kRawValues = {
    "rabbit_hole",      "looping_behavior", "context_switching", "deep_focus",         "topic_cluster",
    "bridge_connection", "emerging_interest", "dead_end_topic",  "peak_focus_window",  "energy_drop",
    "habit_loop",       "domain_dominance", "research_mode",     "exploration_mode",   "distracted_mode",
    "execution_mode",   "semantic_jump",    "reinforcement",     "bridge_creation",    "acceleration",
    "hidden_narrative", "predictive_insight", "idea_formation",  "behavior_reflection",
};
static_assert(kRawValues.size() == InsightKind::behaviorReflection + 1);
} // namespace

QString InsightKind::rawValue() const { return QString::fromLatin1(kRawValues[m_value]); }

// The list is built from indices, so its order matches the enum and the table.
QList<InsightKind> InsightKind::allCases() {
    QList<InsightKind> cases;
    for (int i = 0; i < int(kRawValues.size()); ++i)
        cases.append(Value(i));
    return cases;
}

std::optional<InsightKind> InsightKind::fromRawValue(const QString& raw) {
    return caseWithRawValue<InsightKind>(allCases(), raw);
}

} // namespace cadrix
