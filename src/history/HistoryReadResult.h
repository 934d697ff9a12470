#pragma once

#include "history/BrowserHistoryError.h"
#include "models/HistoryEntry.h"

#include <QList>
#include <optional>

namespace cadrix {

// The outcome of reading a history: the entries, or the error that stopped the read.
struct HistoryReadResult {
    QList<HistoryEntry> entries;
    std::optional<BrowserHistoryError> error;

    bool ok() const { return !error.has_value(); }
    static HistoryReadResult failure(BrowserHistoryError e) { return {{}, std::move(e)}; }
};

} // namespace cadrix
