#pragma once

#include "models/HistoryEntry.h"
#include "models/MatchSnippet.h"

#include <QList>
#include <QString>

namespace cadrix {

// One history entry matched by a natural-language search, with the model's reasons; identified in
// the result list by `id`, the entry id the model named.
struct SearchResult {
    QString id;
    HistoryEntry entry;
    QString relevanceReason;
    // Best first.
    QList<MatchSnippet> matchSnippets;
    double confidenceScore = 0.0;
};

} // namespace cadrix
