#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

namespace cadrix {

// The model family used by the insight and to-do generators.
class AIModelSelection {
public:
    enum Value { grok, claudeSonnet, claudeHaiku };

    constexpr AIModelSelection(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    QString rawValue() const;
    static std::optional<AIModelSelection> fromRawValue(const QString& raw);
    static QList<AIModelSelection> allCases();

    // The choice for root administrators ("devAIModel") and for every other user
    // ("defaultAIModel"), read fresh at each call; grok when absent or not a raw value.
    static AIModelSelection devSelection();
    static AIModelSelection defaultSelection();

private:
    Value m_value;
};

inline size_t qHash(AIModelSelection selection, size_t seed = 0) noexcept { return ::qHash(int(selection), seed); }

} // namespace cadrix
