#pragma once

#include "history/BrowserHistoryReader.h"

namespace cadrix {

// Reads Safari's "History.db": single visits, grouped per URL and local day.
class SafariHistoryReader final : public BrowserHistoryReader {
public:
    BrowserKind browser() const override { return BrowserKind::safari; }
    // "Library/Safari/History.db" under the home folder when a file is visible there.
    std::optional<QString> historyFileURL(const QString& homeFolder) const override;
    QStringList searchedLocations(const QString& homeFolder) const override;
    HistoryReadResult readEntries(sqlite3* db, const QDateTime& now) const override;

    static QByteArray statement(const QDateTime& now);
};

} // namespace cadrix
