/*
 * Maps the raw value of the user's model choice to the proxy path and model identifier a request
 * uses; an unrecognised value yields no route.
 */
#include "backend/ModelRoute.h"

namespace cadrix {

std::optional<ModelRoute> ModelRoute::forSelection(const QString& selectionRawValue) {
    if (selectionRawValue == QLatin1String("grok"))
        return ModelRoute{kGrokProxyPath, QStringLiteral("grok-4-1-fast-non-reasoning")};
    if (selectionRawValue == QLatin1String("claude-sonnet"))
        return ModelRoute{kClaudeProxyPath, QStringLiteral("claude-sonnet-4-6")};
    if (selectionRawValue == QLatin1String("claude-haiku"))
        return ModelRoute{kClaudeProxyPath, QStringLiteral("claude-haiku-4-5-20251001")};
    // Matching is exact and case-sensitive, so any other text falls through to here.
    return std::nullopt;
}

} // namespace cadrix
