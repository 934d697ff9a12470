#pragma once

#include <QString>
#include <optional>

namespace cadrix {

// The proxy function and model identifier of one model family. Callers whose model follows the
// user's choice take both from here; every other caller uses a fixed model on kGrokProxyPath.
struct ModelRoute {
    QString path;
    QString model;

    static inline const QString kGrokProxyPath = QStringLiteral("/functions/v1/ai-proxy");
    static inline const QString kClaudeProxyPath = QStringLiteral("/functions/v1/claude-proxy");

    // The route of a model family by its raw value ("grok", "claude-sonnet", "claude-haiku").
    static std::optional<ModelRoute> forSelection(const QString& selectionRawValue);

    bool operator==(const ModelRoute&) const = default;
};

} // namespace cadrix
