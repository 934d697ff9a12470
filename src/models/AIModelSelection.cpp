/*
 * Maps the three model choices to their stored raw texts, and reads the dev and default choices
 * from user defaults.
 */
#include "models/AIModelSelection.h"

#include "models/RawValue.h"

#include "platform/UserDefaults.h"

namespace cadrix {

namespace {
AIModelSelection storedSelection(const QString& key) {
    const QString stored = UserDefaults::shared().stringValue(key, QStringLiteral("grok"));
    // A stored text that names no case falls back to grok, just as a missing key does.
    return AIModelSelection::fromRawValue(stored).value_or(AIModelSelection::grok);
}
} // namespace

QString AIModelSelection::rawValue() const {
    switch (m_value) {
    case grok: return QStringLiteral("grok");
    case claudeSonnet: return QStringLiteral("claude-sonnet");
    case claudeHaiku: return QStringLiteral("claude-haiku");
    }
    // Reached only for a value outside the enum, which gives empty text.
    return {};
}

QList<AIModelSelection> AIModelSelection::allCases() { return {grok, claudeSonnet, claudeHaiku}; }

std::optional<AIModelSelection> AIModelSelection::fromRawValue(const QString& raw) {
    return caseWithRawValue<AIModelSelection>(allCases(), raw);
}

AIModelSelection AIModelSelection::devSelection() { return storedSelection(QStringLiteral("devAIModel")); }

AIModelSelection AIModelSelection::defaultSelection() { return storedSelection(QStringLiteral("defaultAIModel")); }

} // namespace cadrix
