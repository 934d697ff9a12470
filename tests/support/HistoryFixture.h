#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace cadrix::test {

// Builds a browser history database with the real table layout of one browser family: Chromium
// ("History"), Safari ("History.db") or Firefox ("places.sqlite"). Times are given in seconds
// since 1970 and stored in the family's own time base.
class HistoryFixture {
public:
    enum class Layout { chromium, safari, firefox };

    struct Visit {
        double durationSeconds = 0;          // Chromium visit_duration
        std::optional<QString> categories;   // Chromium content_annotations.categories
        std::optional<QString> title;        // Safari: the visit's own title (default: the page's)

        static Visit lasting(double seconds) { Visit v; v.durationSeconds = seconds; return v; }
        static Visit categorised(const QString& text) { Visit v; v.categories = text; return v; }
        static Visit titled(const std::optional<QString>& text) { Visit v; v.title = text; return v; }
    };

    // Creates the database at `path` (its folder must exist). With `wal`, the database uses a
    // write-ahead log that is never checkpointed while the fixture is open, as a running browser's.
    HistoryFixture(Layout layout, const QString& path, bool wal = false);
    ~HistoryFixture();
    HistoryFixture(const HistoryFixture&) = delete;
    HistoryFixture& operator=(const HistoryFixture&) = delete;

    // A page; a missing url or title is stored as NULL (where the layout allows it).
    qint64 addPage(const std::optional<QString>& url, const std::optional<QString>& title = std::nullopt,
                   bool hidden = false);
    qint64 addVisit(qint64 page, double secondsSince1970, const Visit& visit);
    qint64 addVisit(qint64 page, double secondsSince1970) { return addVisit(page, secondsSince1970, Visit{}); }
    // A visit whose time column holds `raw` as it is.
    qint64 addRawVisit(qint64 page, const QVariant& raw, const Visit& visit);

    void begin();
    void commit();
    void exec(const QString& sql);
    // Closes the connection (the write-ahead log is then folded into the database).
    void close();
    QString path() const { return m_path; }

    // `seconds` since 1970 in the layout's time base.
    static QVariant rawTime(Layout layout, double seconds);

private:
    sqlite3_stmt* statement(int index, const char* sql);

    Layout m_layout;
    QString m_path;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statements[4] = {};
    QHash<qint64, std::optional<QString>> m_safariTitles; // Safari keeps titles on the visits
};

} // namespace cadrix::test
