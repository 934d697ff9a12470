// cadrix-bench history-load: the whole history load (copy, open, read, build entries) against the
// floor of stepping the same statement through SQLite with no conversion, and the load's peak
// memory against the size of the entries' own text.
//
//   cadrix-bench history-load [--browser chrome|safari|firefox|...] [--db PATH | --home DIR]
//                             [--visits N] [--repeat N] [--dump FILE]
//
// Without --db or --home it generates a database of N visits (1,000,000 by default) over N/5 URLs
// within 180 days. Run with no arguments at all (as "cadrix-bench all" does), it measures the
// three layouts on 100,000 visits each. With --repeat, the floor and the load run N times each,
// alternately, and the fastest of each is reported (the machine is shared and noisy).
#include "BenchRegistry.h"
#include "GeneratedHistory.h"
#include "FixedPathReader.h"
#include "HistoryFixture.h"
#include "history/BrowserHistoryService.h"
#include "history/ChromiumHistoryReader.h"
#include "history/FirefoxHistoryReader.h"
#include "history/SafariHistoryReader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>
#include <random>
#include <sqlite3.h>

using namespace cadrix;
using test::HistoryFixture;

namespace {

using Layout = HistoryFixture::Layout;

// Safari and Firefox get their own layouts; every other kind, Chrome included, takes the Chromium
// layout.
Layout layoutOf(BrowserKind browser) {
    return browser == BrowserKind::safari ? Layout::safari : browser == BrowserKind::firefox ? Layout::firefox : Layout::chromium;
}

// The generated database takes the file name its layout uses, so each reader meets the name it
// expects.
QString databaseName(Layout layout) {
    return layout == Layout::chromium ? "History" : layout == Layout::safari ? "History.db" : "places.sqlite";
}

// The floor steps the very statement its reader uses, with the same now, so the floor and the load
// cover the same rows.
QByteArray statementFor(BrowserKind browser, const QDateTime& now) {
    switch (layoutOf(browser)) {
    case Layout::chromium: return ChromiumHistoryReader::statement(now);
    case Layout::safari: return SafariHistoryReader::statement(now);
    case Layout::firefox: return FirefoxHistoryReader::statement(now);
    }
    // An empty statement does not prepare to a statement that yields rows, so the floor then
    // counts no rows.
    return {};
}

// Steps the statement to its end, reading nothing: the floor of any reader.
double sqliteFloorMs(const QString& path, const QByteArray& statement, qint64* rows) {
    // The timer covers the open, the prepare, the steps and the close, as the load also pays for
    // opening.
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    *rows = 0;
    // The statement's size is passed, so the QByteArray needs no terminating NUL to be read
    // correctly.
    if (sqlite3_prepare_v2(db, statement.constData(), int(statement.size()), &query, nullptr) == SQLITE_OK)
        while (sqlite3_step(query) == SQLITE_ROW)
            ++*rows;
    // SQLite treats finalizing and closing a null handle as no-ops, so this cleanup also holds
    // after a failed prepare.
    sqlite3_finalize(query);
    sqlite3_close(db);
    return double(timer.nsecsElapsed()) / 1e6;
}

void appendJsonString(QByteArray& out, const QString& text) {
    // Whole text to UTF-8 first: characters beyond the basic plane are two UTF-16 units.
    out += '"';
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (uchar(c) < 0x20) {
            out += QByteArray("\\u00") + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    out += '"';
}

// Writes one JSON object per line, in a fixed key order. lastVisit is seconds since the epoch with
// the milliseconds as a fraction, so 1700000000123 ms becomes 1700000000.123. It returns false if
// the file cannot be opened or the final flush fails.
bool dump(const QString& path, const QList<HistoryEntry>& entries) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray line;
    for (const HistoryEntry& e : entries) {
        line.clear();
        line += "{\"id\":";
        appendJsonString(line, e.id());
        line += ",\"url\":";
        appendJsonString(line, e.url());
        line += ",\"title\":";
        appendJsonString(line, e.title());
        line += ",\"domain\":";
        appendJsonString(line, e.domain());
        line += ",\"lastVisit\":" + HistoryEntry::shortestDecimal(double(e.lastVisit().toMSecsSinceEpoch()) / 1000.0).toLatin1();
        line += ",\"visitCount\":" + QByteArray::number(e.visitCount());
        line += ",\"timeOnPage\":" + HistoryEntry::shortestDecimal(e.timeOnPage()).toLatin1();
        line += ",\"freebaseMID\":";
        // An entry with no freebaseMID is written as JSON null, not as an empty string.
        if (e.freebaseMID())
            appendJsonString(line, *e.freebaseMID());
        else
            line += "null";
        line += "}\n";
        file.write(line);
    }
    return file.flush();
}

// Empty db and home mean a database of visits is generated. repeat counts alternating floor and
// load runs.
struct Options {
    BrowserKind browser = BrowserKind::chrome;
    QString db;
    QString home;
    QString dumpPath;
    qint64 visits = 1000000;
    int repeat = 1;
};

// Three sources decide where the load reads from. With --home the reader finds the file under that
// folder itself, and if --db is also given, --home wins. With --db the file is copied first.
// Without either, a database is generated. In the last two cases the reader is swapped for a
// FixedPathReader on the prepared path.
int measure(const Options& options) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The scratch folder lives until measure returns, so the copy and the generated database
    // remain readable through every run and are removed afterwards.
    QTemporaryDir scratch;
    HistoryLoadEnvironment environment = HistoryLoadEnvironment::current();
    environment.now = now;
    std::unique_ptr<BrowserHistoryReader> reader = BrowserHistoryReader::forBrowser(options.browser);
    QString path;
    if (!options.home.isEmpty()) {
        environment.homeFolder = options.home;
        // When no history file is found, path stays empty and every run's floor is taken as 0.
        path = reader->historyFileURL(options.home).value_or(QString());
        std::printf("history file: %s\n", path.isEmpty() ? "none" : qPrintable(path));
    } else {
        path = options.db;
        if (!path.isEmpty()) {
            // Never opened in place: a live database's companions must not be touched.
            const QString copy = scratch.filePath(QFileInfo(path).fileName());
            if (const auto error = BrowserHistoryService::copyHistoryDatabase(path, copy, options.browser)) {
                std::fprintf(stderr, "cannot copy %s: %s\n", qPrintable(path), qPrintable(error->message()));
                return 1;
            }
            for (const QString& side : BrowserHistoryService::sideFileURLs(path))
                if (QFileInfo::exists(side))
                    BrowserHistoryService::copyHistoryDatabase(side, scratch.filePath(QFileInfo(side).fileName()), options.browser);
            path = copy;
        } else {
            path = scratch.filePath(databaseName(layoutOf(options.browser)));
            QElapsedTimer timer;
            timer.start();
            {
                HistoryFixture fixture(layoutOf(options.browser), path);
                bench::generateHistory(fixture, options.visits, now);
            }
            std::printf("generated: %lld visits over %lld URLs, %.1f MB, in %.0f ms\n", qlonglong(options.visits),
                        qlonglong(bench::generatedPages(options.visits)), double(QFileInfo(path).size()) / 1e6,
                        double(timer.elapsed()));
        }
        reader = std::make_unique<test::FixedPathReader>(std::move(reader), path);
    }

    qint64 rows = 0;
    double floorMs = 0.0;
    double loadMs = 0.0;
    qint64 baseline = 0;
    qint64 peak = 0;
    qint64 retained = 0;
    HistoryReadResult result;
    // Floor and load take turns each run, and only the fastest of each is kept. The memory figures
    // and the result come from the last run alone.
    for (int run = 0; run < options.repeat; ++run) {
        const double f = path.isEmpty() ? 0.0 : sqliteFloorMs(path, statementFor(options.browser, now), &rows);
        floorMs = run == 0 ? f : std::min(floorMs, f);

        // The previous run's entries are released before the baseline is read, so they do not
        // count against this run.
        result = {};
        baseline = bench::residentBytes();
        // The peak is reset after the baseline, so it tracks only this load.
        bench::resetPeakResident();
        QElapsedTimer timer;
        timer.start();
        result = BrowserHistoryService::loadHistory(*reader, environment);
        const double l = double(timer.nsecsElapsed()) / 1e6;
        loadMs = run == 0 ? l : std::min(loadMs, l);
        peak = bench::peakResidentBytes();
        // Read while result still holds the entries, so retained minus baseline is what the loaded
        // list keeps.
        retained = bench::residentBytes();
    }

    if (!result.ok()) {
        std::printf("error: %s\n", qPrintable(result.error->message()));
        return 1;
    }
    // distinctTextBytes is the denominator of memory_ratio below.
    const qint64 text = bench::distinctTextBytes(result.entries);
    std::printf("entries: %lld (statement rows: %lld)\n", qlonglong(result.entries.size()), qlonglong(rows));
    std::printf("load_ms: %.1f\n", loadMs);
    std::printf("sqlite_ms: %.1f\n", floorMs);
    // For example, a load of 125 ms over a floor of 100 ms gives 1.25, which meets the Chromium
    // goal. With no floor, 0 is printed.
    std::printf("ratio: %.2f (goal %.2f)\n", floorMs > 0 ? loadMs / floorMs : 0.0,
                layoutOf(options.browser) == Layout::chromium ? 1.25 : 1.5);
    std::printf("peak_memory_mb: %.1f (during the load: %.1f over %.1f before)\n", double(peak) / 1e6,
                double(peak - baseline) / 1e6, double(baseline) / 1e6);
    std::printf("retained_mb=%.1f\n", double(retained - baseline) / 1e6);
    std::printf("distinct_text_mb=%.1f\n", double(text) / 1e6);
    // Resident bytes the loaded entries hold over the UTF-8 bytes of their distinct URLs and titles.
    std::printf("memory_ratio=%.2f (goal at most 2.5)\n", text > 0 ? double(retained - baseline) / double(text) : 0.0);
    // Flushed before the dump, so the figures appear even if writing the dump fails or takes long.
    std::fflush(stdout);

    if (!options.dumpPath.isEmpty() && !dump(options.dumpPath, result.entries)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(options.dumpPath));
        return 1;
    }
    return 0;
}

// With no arguments, each of the three layouts is measured on 100,000 visits with three runs each.
// The return codes are ORed, so any failure makes the result 1.
int runHistoryLoad(const QStringList& args) {
    if (args.isEmpty()) {
        int rc = 0;
        for (BrowserKind browser : {BrowserKind::chrome, BrowserKind::safari, BrowserKind::firefox}) {
            std::printf("-- %s, 100,000 visits\n", qPrintable(browser.rawValue()));
            Options options;
            options.browser = browser;
            options.visits = 100000;
            options.repeat = 3;
            rc |= measure(options);
        }
        return rc;
    }
    Options options;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const QString value = i + 1 < args.size() ? args[i + 1] : QString();
        if (arg == QLatin1String("--browser") && BrowserKind::fromRawValue(value))
            options.browser = *BrowserKind::fromRawValue(value);
        else if (arg == QLatin1String("--db"))
            options.db = value;
        else if (arg == QLatin1String("--home"))
            options.home = value;
        else if (arg == QLatin1String("--dump"))
            options.dumpPath = value;
        else if (arg == QLatin1String("--visits") && value.toLongLong() > 0)
            options.visits = value.toLongLong();
        else if (arg == QLatin1String("--repeat") && value.toInt() > 0)
            options.repeat = value.toInt();
        else {
            std::fprintf(stderr, "usage: cadrix-bench history-load [--browser KIND] [--db PATH | --home DIR] "
                                 "[--visits N] [--repeat N] [--dump FILE]\n");
            return 2;
        }
        ++i;
    }
    return measure(options);
}

} // namespace

// Registers the run under the name history-load, which is also what the usage lines print.
CADRIX_BENCH("history-load", runHistoryLoad);
