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
    QByteArray windowCutoff(const QDateTime& now) const override;
    HistoryReadResult readEntriesAfter(sqlite3* db, const QByteArray& cutoff) const override;
    VisitTables visitTables() const override;

    static QByteArray statement(const QDateTime& now);
    // The statement with `cutoff` (in the layout's time base) in the place of the window's.
    static QByteArray statementAfter(const QByteArray& cutoff);
};

} // namespace cadrix
