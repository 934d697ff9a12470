#pragma once

#include "history/BrowserHistoryError.h"
#include "history/HistoryEntriesChange.h"
#include "history/HistoryReadPoint.h"
#include "history/HistorySourceStamp.h"
#include "models/HistoryEntry.h"

#include <QList>
#include <optional>

namespace cadrix {

// The outcome of reading a history: the entries, or the error that stopped the read. A load that
// was told the stamp of the previous one and found it unchanged reads nothing: `unchanged`; a load
// that read only the changed days and found the same entries is `unchanged` as well.
struct HistoryReadResult {
    QList<HistoryEntry> entries;
    std::optional<BrowserHistoryError> error;
    // What the entries were read from, taken before the copy (so a change during the copy shows
    // in the next stamp).
    std::optional<HistorySourceStamp> source{};
    bool unchanged = false;
    // Where the read stood in the database (a successful read of the real database), for the next
    // read to read only what changed since.
    std::optional<HistoryReadPoint> point{};
    // Set when only the changed days were read: how `entries` differs from the list it was built on.
    std::optional<HistoryEntriesChange> change{};

    bool ok() const { return !error.has_value(); }
    static HistoryReadResult failure(BrowserHistoryError e) { return {{}, std::move(e)}; }
};

} // namespace cadrix
