#pragma once

#include "history/HistoryReadResult.h"
#include "models/BrowserKind.h"
#include "platform/InstalledApps.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct sqlite3;

namespace cadrix {

// Reads one database layout. A reader finds its browser's history file under a home folder and
// turns an open, read-only connection to a copy of that file into entries of the last 180 days.
class BrowserHistoryReader {
public:
    virtual ~BrowserHistoryReader() = default;

    virtual BrowserKind browser() const = 0;
    // The history database under `homeFolder`, or none when there is none.
    virtual std::optional<QString> historyFileURL(const QString& homeFolder) const = 0;
    // Where historyFileURL looks, for the line that reports a missing file ("*" and "{...}" stand
    // for the folders and names it tries).
    virtual QStringList searchedLocations(const QString& homeFolder) const {
        Q_UNUSED(homeFolder);
        return {};
    }
    // The entries of the 180 days before `now`, or queryFailed.
    virtual HistoryReadResult readEntries(sqlite3* db, const QDateTime& now) const = 0;

    // The reader of a browser: Safari's, Firefox's, or the Chromium one for every other browser.
    // `layout` picks the folder layout searched (the host's own unless a test says otherwise).
    static std::unique_ptr<BrowserHistoryReader> forBrowser(BrowserKind browser,
                                                            InstalledApps::HostSystem layout = InstalledApps::hostSystem());
};

} // namespace cadrix
