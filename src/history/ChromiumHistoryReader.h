#pragma once

#include "history/BrowserHistoryReader.h"

namespace cadrix {

// Reads the "History" database of the Chromium family (Chrome, Arc, Brave, Dia, Vivaldi, Opera,
// Helium). SQLite groups the visits per URL and UTC day; the entries keep its order, latest first.
class ChromiumHistoryReader final : public BrowserHistoryReader {
public:
    explicit ChromiumHistoryReader(BrowserKind browser, InstalledApps::HostSystem layout = InstalledApps::hostSystem())
        : m_browser(browser), m_layout(layout) {}

    BrowserKind browser() const override { return m_browser; }
    // The newest "History" file of the browser's data folders and profiles ("Default", then
    // "Profile 1" to "Profile 10"); ties go to the earlier folder, then the earlier profile.
    std::optional<QString> historyFileURL(const QString& homeFolder) const override;
    QStringList searchedLocations(const QString& homeFolder) const override;
    QByteArray windowCutoff(const QDateTime& now) const override;
    HistoryReadResult readEntriesAfter(sqlite3* db, const QByteArray& cutoff) const override;
    VisitTables visitTables() const override;

    // The statement run for the 180 days before `now`.
    static QByteArray statement(const QDateTime& now);
    // The statement with `cutoff` (in the layout's time base) in the place of the window's.
    static QByteArray statementAfter(const QByteArray& cutoff);
    static QStringList profileNames();

private:
    BrowserKind m_browser;
    InstalledApps::HostSystem m_layout;
};

} // namespace cadrix
