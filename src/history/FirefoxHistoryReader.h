#pragma once

#include "history/BrowserHistoryReader.h"

namespace cadrix {

// Reads Firefox's "places.sqlite": single visits, grouped per URL and local day.
class FirefoxHistoryReader final : public BrowserHistoryReader {
public:
    explicit FirefoxHistoryReader(InstalledApps::HostSystem layout = InstalledApps::hostSystem()) : m_layout(layout) {}

    BrowserKind browser() const override { return BrowserKind::firefox; }
    // The newest "places.sqlite" among the profile folders (hidden entries skipped, listed by
    // name); ties go to the earlier profile root, then the earlier entry.
    std::optional<QString> historyFileURL(const QString& homeFolder) const override;
    QStringList searchedLocations(const QString& homeFolder) const override;
    QByteArray windowCutoff(const QDateTime& now) const override;
    HistoryReadResult readEntriesAfter(sqlite3* db, const QByteArray& cutoff) const override;
    VisitTables visitTables() const override;

    static QByteArray statement(const QDateTime& now);
    // The statement with `cutoff` (in the layout's time base) in the place of the window's.
    static QByteArray statementAfter(const QByteArray& cutoff);

private:
    InstalledApps::HostSystem m_layout;
};

} // namespace cadrix
