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
struct sqlite3_stmt;

namespace cadrix {

struct ChangedBytes;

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
    HistoryReadResult readEntries(sqlite3* db, const QDateTime& now) const {
        return readEntriesAfter(db, windowCutoff(now));
    }
    // The cut-off of the 180-day window before `now`, as the statement writes it.
    virtual QByteArray windowCutoff(const QDateTime& now) const = 0;
    // The entries of the reader's statement run with `cutoff` in the place of the window's. The
    // statement ends its conditions with "v.<time column> > " + `cutoff`, so a cut-off may carry a
    // further condition on the visits ("... AND v.<time column> <= <time>").
    virtual HistoryReadResult readEntriesAfter(sqlite3* db, const QByteArray& cutoff) const = 0;

    // How the layout keeps its visits, for reading only the days that changed.
    struct VisitTables {
        const char* visits;        // the visit table; its integer key is "id"
        const char* page;          // its column naming the page row
        const char* time;          // its time column
        const char* pages;         // the page table; its integer key is "id"
        const char* url;           // the page table's address column
        const char* title;         // the page table's title column; null when titles live on visits
        const char* hidden;        // the page table's hidden flag; null when there is none
        bool utcDays;              // entries group the visits of a UTC day (else of a local day)
        bool dwellFromNextVisit;   // a visit's time on page comes from the next visit of any page
        double (*seconds)(sqlite3_stmt* statement, int column); // a time column in seconds since 1970
        QByteArray (*cutoff)(qint64 seconds);                   // seconds since 1970 as a cut-off
        double (*rawTime)(double seconds);                      // seconds since 1970 in the time column's base
        // What else of a visit row the entries read ("v.<column>"; "NULL" for nothing): a rewrite
        // of it shows in the day's tally.
        const char* tallied;
        // The table of annotation rows keyed by "visit_id", with their "categories"; null when the
        // layout has none.
        const char* annotations;
    };
    virtual VisitTables visitTables() const = 0;

    // How many days back (today included) readChanges looks for visits rewritten since the last read.
    static constexpr int kTalliedDays = 7;

    // Where a full read of `db` that gave `entries` stands, for readChanges; none when the visits
    // table cannot be read.
    // With `changes` (a kept copy read again), the point also notes the copy's pages, so that the
    // next read of the same copy reads only the rows of the pages that changed since.
    std::optional<HistoryReadPoint> readPoint(sqlite3* db, const QDateTime& now, const QList<HistoryEntry>& entries,
                                              const ChangedBytes* changes = nullptr) const;
    // Reads only the days that changed since `point` (and, when the window moved past visits, the
    // day it now starts in), when `previous` (the entries read at `point`) allows it for certain,
    // and gives the whole new list with its change. A visit of the last kTalliedDays days
    // rewritten since (its duration, title or annotation) has its day read again. None when only a
    // full read can tell: visits removed, or their ids given to new visits, the window moved back
    // over a visit, a page hidden or shown, nothing read before.
    // With `changes` (what changed in a kept copy since `point` read it), the page rows and the
    // tallied visits are read only where their pages changed.
    std::optional<HistoryReadResult> readChanges(sqlite3* db, const QDateTime& now, const HistoryReadPoint& point,
                                                 const QList<HistoryEntry>& previous,
                                                 const ChangedBytes* changes = nullptr) const;

    // The reader of a browser: Safari's, Firefox's, or the Chromium one for every other browser.
    // `layout` picks the folder layout searched (the host's own unless a test says otherwise).
    static std::unique_ptr<BrowserHistoryReader> forBrowser(BrowserKind browser,
                                                            InstalledApps::HostSystem layout = InstalledApps::hostSystem());
};

} // namespace cadrix
