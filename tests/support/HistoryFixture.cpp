#include "HistoryFixture.h"

#include <cmath>
#include <sqlite3.h>

namespace cadrix::test {

namespace {
const char* chromiumSchema =
    "CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT,url LONGVARCHAR,title LONGVARCHAR,"
    "visit_count INTEGER DEFAULT 0 NOT NULL,typed_count INTEGER DEFAULT 0 NOT NULL,"
    "last_visit_time INTEGER NOT NULL,hidden INTEGER DEFAULT 0 NOT NULL);"
    "CREATE INDEX urls_url_index ON urls (url);"
    "CREATE TABLE visits(id INTEGER PRIMARY KEY AUTOINCREMENT,url INTEGER NOT NULL,visit_time INTEGER NOT NULL,"
    "from_visit INTEGER,external_referrer_url TEXT,transition INTEGER DEFAULT 0 NOT NULL,segment_id INTEGER,"
    "visit_duration INTEGER DEFAULT 0 NOT NULL,incremented_omnibox_typed_score BOOLEAN DEFAULT FALSE NOT NULL,"
    "opener_visit INTEGER,originator_cache_guid TEXT,originator_visit_id INTEGER,originator_from_visit INTEGER,"
    "originator_opener_visit INTEGER,is_known_to_sync BOOLEAN DEFAULT FALSE NOT NULL,"
    "consider_for_ntp_most_visited BOOLEAN DEFAULT FALSE NOT NULL,visited_link_id INTEGER DEFAULT 0 NOT NULL,"
    "app_id TEXT);"
    "CREATE INDEX visits_url_index ON visits (url);"
    "CREATE INDEX visits_from_index ON visits (from_visit);"
    "CREATE INDEX visits_time_index ON visits (visit_time);"
    "CREATE TABLE content_annotations(visit_id INTEGER PRIMARY KEY,visibility_score NUMERIC,"
    "floc_protected_score NUMERIC,categories VARCHAR,page_topics_model_version INTEGER,"
    "annotation_flags INTEGER NOT NULL,entities VARCHAR,related_searches VARCHAR,search_normalized_url VARCHAR,"
    "search_terms LONGVARCHAR,alternative_title VARCHAR,page_language VARCHAR,"
    "password_state INTEGER DEFAULT 0 NOT NULL,has_url_keyed_image BOOLEAN NOT NULL);";

const char* safariSchema =
    "CREATE TABLE history_items (id INTEGER PRIMARY KEY AUTOINCREMENT,url TEXT NOT NULL UNIQUE,"
    "domain_expansion TEXT NULL,visit_count INTEGER NOT NULL,daily_visit_counts BLOB NOT NULL,"
    "weekly_visit_counts BLOB NULL,autocomplete_triggers BLOB NULL,"
    "should_recompute_derived_visit_counts INTEGER NOT NULL,visit_count_score INTEGER NOT NULL,"
    "status_code INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE history_visits (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "history_item INTEGER NOT NULL REFERENCES history_items(id) ON DELETE CASCADE,visit_time REAL NOT NULL,"
    "title TEXT NULL,load_successful BOOLEAN NOT NULL DEFAULT 1,http_non_get BOOLEAN NOT NULL DEFAULT 0,"
    "synthesized BOOLEAN NOT NULL DEFAULT 0,"
    "redirect_source INTEGER NULL UNIQUE REFERENCES history_visits(id) ON DELETE CASCADE,"
    "redirect_destination INTEGER NULL UNIQUE REFERENCES history_visits(id) ON DELETE CASCADE,"
    "origin INTEGER NOT NULL DEFAULT 0,generation INTEGER NOT NULL DEFAULT 0,attributes INTEGER NOT NULL DEFAULT 0,"
    "score INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX history_visits__last_visit ON history_visits (history_item, visit_time DESC, synthesized ASC);"
    "CREATE INDEX history_visits__origin ON history_visits (origin, generation);";

const char* firefoxSchema =
    "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host LONGVARCHAR,"
    " visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL,"
    " frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER , guid TEXT,"
    " foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER DEFAULT 0 NOT NULL , description TEXT,"
    " preview_image_url TEXT, site_name TEXT, origin_id INTEGER, recalc_frecency INTEGER NOT NULL DEFAULT 0,"
    " alt_frecency INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER,"
    " visit_date INTEGER, visit_type INTEGER, session INTEGER, source INTEGER DEFAULT 0 NOT NULL,"
    " triggeringPlaceId INTEGER);"
    "CREATE INDEX moz_places_url_hashindex ON moz_places (url_hash);"
    "CREATE INDEX moz_places_hostindex ON moz_places (rev_host);"
    "CREATE INDEX moz_places_visitcount ON moz_places (visit_count);"
    "CREATE INDEX moz_places_frecencyindex ON moz_places (frecency);"
    "CREATE INDEX moz_places_lastvisitdateindex ON moz_places (last_visit_date);"
    "CREATE UNIQUE INDEX moz_places_guid_uniqueindex ON moz_places (guid);"
    "CREATE INDEX moz_historyvisits_placedateindex ON moz_historyvisits (place_id, visit_date);"
    "CREATE INDEX moz_historyvisits_fromindex ON moz_historyvisits (from_visit);"
    "CREATE INDEX moz_historyvisits_dateindex ON moz_historyvisits (visit_date);";

void bindText(sqlite3_stmt* s, int index, const std::optional<QString>& text) {
    if (!text) {
        sqlite3_bind_null(s, index);
        return;
    }
    const QByteArray bytes = text->toUtf8();
    sqlite3_bind_text(s, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

void bindVariant(sqlite3_stmt* s, int index, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        sqlite3_bind_null(s, index);
    else if (value.typeId() == QMetaType::Double)
        sqlite3_bind_double(s, index, value.toDouble());
    else if (value.typeId() == QMetaType::QString)
        bindText(s, index, value.toString());
    else
        sqlite3_bind_int64(s, index, value.toLongLong());
}

qint64 run(sqlite3* db, sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE)
        qFatal("fixture insert failed: %s", sqlite3_errmsg(db));
    return sqlite3_last_insert_rowid(db);
}
} // namespace

HistoryFixture::HistoryFixture(Layout layout, const QString& path, bool wal) : m_layout(layout), m_path(path) {
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        qFatal("cannot create fixture %s", qPrintable(path));
    exec(QStringLiteral("PRAGMA synchronous=OFF;")); // fixtures need no durability, and fsyncs are slow
    if (wal)
        exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"));
    exec(QString::fromLatin1(layout == Layout::chromium ? chromiumSchema
                             : layout == Layout::safari ? safariSchema
                                                        : firefoxSchema));
}

HistoryFixture::~HistoryFixture() { close(); }

void HistoryFixture::close() {
    for (sqlite3_stmt*& s : m_statements) {
        sqlite3_finalize(s);
        s = nullptr;
    }
    if (m_db) {
        // Keep the write-ahead log when closing, so a WAL fixture's file stays as a browser left it.
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

void HistoryFixture::exec(const QString& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QByteArray message(error ? error : "unknown");
        sqlite3_free(error);
        qFatal("fixture statement failed: %s", message.constData());
    }
}

void HistoryFixture::begin() { exec(QStringLiteral("BEGIN")); }
void HistoryFixture::commit() { exec(QStringLiteral("COMMIT")); }

sqlite3_stmt* HistoryFixture::statement(int index, const char* sql) {
    if (!m_statements[index] && sqlite3_prepare_v2(m_db, sql, -1, &m_statements[index], nullptr) != SQLITE_OK)
        qFatal("fixture prepare failed: %s", sqlite3_errmsg(m_db));
    return m_statements[index];
}

QVariant HistoryFixture::rawTime(Layout layout, double seconds) {
    switch (layout) {
    case Layout::chromium: return qint64(std::llround((seconds + 11644473600.0) * 1000000.0));
    case Layout::safari: return seconds - 978307200.0;
    case Layout::firefox: return qint64(std::llround(seconds * 1000000.0));
    }
    return {};
}

qint64 HistoryFixture::addPage(const std::optional<QString>& url, const std::optional<QString>& title, bool hidden) {
    if (m_layout == Layout::safari) {
        sqlite3_stmt* s = statement(0, "INSERT INTO history_items(url, visit_count, daily_visit_counts,"
                                       " should_recompute_derived_visit_counts, visit_count_score)"
                                       " VALUES (?, 0, x'', 0, 0)");
        bindText(s, 1, url);
        const qint64 id = run(m_db, s);
        m_safariTitles.insert(id, title);
        return id;
    }
    sqlite3_stmt* s = statement(0, m_layout == Layout::chromium
                                       ? "INSERT INTO urls(url, title, hidden, last_visit_time) VALUES (?, ?, ?, 0)"
                                       : "INSERT INTO moz_places(url, title, hidden) VALUES (?, ?, ?)");
    bindText(s, 1, url);
    bindText(s, 2, title);
    sqlite3_bind_int(s, 3, hidden);
    return run(m_db, s);
}

qint64 HistoryFixture::addVisit(qint64 page, double seconds, const Visit& visit) {
    return addRawVisit(page, rawTime(m_layout, seconds), visit);
}

qint64 HistoryFixture::addRawVisit(qint64 page, const QVariant& raw, const Visit& visit) {
    sqlite3_stmt* s = nullptr;
    switch (m_layout) {
    case Layout::chromium: {
        s = statement(1, "INSERT INTO visits(url, visit_time, visit_duration) VALUES (?, ?, ?)");
        sqlite3_bind_int64(s, 1, page);
        bindVariant(s, 2, raw);
        sqlite3_bind_int64(s, 3, std::llround(visit.durationSeconds * 1000000.0));
        const qint64 id = run(m_db, s);
        if (visit.categories) {
            sqlite3_stmt* a = statement(2, "INSERT INTO content_annotations(visit_id, categories, annotation_flags,"
                                           " has_url_keyed_image) VALUES (?, ?, 0, 0)");
            sqlite3_bind_int64(a, 1, id);
            bindText(a, 2, visit.categories);
            run(m_db, a);
        }
        return id;
    }
    case Layout::safari: {
        s = statement(1, "INSERT INTO history_visits(history_item, visit_time, title) VALUES (?, ?, ?)");
        sqlite3_bind_int64(s, 1, page);
        bindVariant(s, 2, raw);
        bindText(s, 3, visit.title ? visit.title : m_safariTitles.value(page));
        return run(m_db, s);
    }
    case Layout::firefox:
        s = statement(1, "INSERT INTO moz_historyvisits(place_id, visit_date, visit_type) VALUES (?, ?, 1)");
        sqlite3_bind_int64(s, 1, page);
        bindVariant(s, 2, raw);
        return run(m_db, s);
    }
    return -1;
}

} // namespace cadrix::test
