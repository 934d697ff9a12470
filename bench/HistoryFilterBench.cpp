// cadrix-bench history-filter: one keystroke of the History tab's keyword filter and day grouping
// over the whole history, as the tab runs it on every change of the search text.
//
//   cadrix-bench history-filter [--entries N] [--repeat N] [--threads N]
//
// Generates N entries (200,000 by default) over N/4 pages of a few thousand domains within 180
// days, with titles in several scripts. For each of a set of queries (one letter, a word, a word
// that matches nothing, a non-ASCII word) it times a full filter plus grouping, the fastest of
// --repeat runs (default 5). filter_ms is the slowest query by the tab's text index;
// plain_filter_ms the same read from the entries' page records (the tab's way until its index is
// built); index_build_ms the index's one-off build; narrow_ms is one more letter typed after a
// word (the tab then filters only the earlier matches).
#include "BenchRegistry.h"
#include "GeneratedHistory.h"
#include "search/HistoryListing.h"
#include "search/HistoryTextIndex.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <cstdio>
#include <memory>
#include <random>

using namespace cadrix;

namespace {

double timeOnce(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

int runHistoryFilter(const QStringList& args) {
    qsizetype count = 200000;
    int repeat = 5;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        bool ok = false;
        if (args[i] == QLatin1String("--entries"))
            count = args[i + 1].toLongLong(&ok);
        else if (args[i] == QLatin1String("--repeat"))
            repeat = args[i + 1].toInt(&ok);
        else if (args[i] == QLatin1String("--threads")) {
            const int threads = args[i + 1].toInt(&ok);
            ok = ok && threads > 0;
            if (ok)
                QThreadPool::globalInstance()->setMaxThreadCount(threads);
        }
        if (!ok || count < 1 || repeat < 1) {
            std::fprintf(stderr, "usage: cadrix-bench history-filter [--entries N] [--repeat N] [--threads N]\n");
            return 2;
        }
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QList<HistoryEntry> entries = bench::generatedEntries(count, now);

    // The floor: reading every entry's page texts once, as any filter must.
    double floor = 1e12;
    qsizetype bytes = 0;
    for (int r = 0; r < repeat; ++r)
        floor = std::min(floor, timeOnce([&] {
            bytes = 0;
            for (const HistoryEntry& entry : entries)
                bytes += entry.page().titleUtf8().size() + entry.page().urlUtf8().size() + (entry.page().titleUtf8().isEmpty() ? 0 : entry.page().titleUtf8()[0]);
        }));
    std::printf("floor_ms=%.2f (one pass over %lld bytes of text, one thread)\n", floor, qlonglong(bytes));

    // The tab's index of the entries' texts, built once per published list on a worker.
    std::unique_ptr<HistoryTextIndex> index;
    const double indexMs = timeOnce([&] { index = std::make_unique<HistoryTextIndex>(entries); });
    std::printf("index_build_ms=%.2f (once per published list, off the main thread)\n", indexMs);

    // One keystroke: the filter and the grouping, by the index and (for comparison) by reading the
    // entries' page records as the tab does before its index is ready.
    double slowest = 0;
    double slowestPlain = 0;
    for (const QString& query : {QStringLiteral("g"), QStringLiteral("recipe"), QStringLiteral("zzzq"), QStringLiteral("東京")}) {
        double best = 1e12;
        double bestPlain = 1e12;
        qsizetype matched = 0;
        qsizetype matchedPlain = 0;
        for (int r = 0; r < repeat; ++r) {
            best = std::min(best, timeOnce([&] {
                const QList<qsizetype> filtered = index->filteredEntries(query);
                HistoryListing::groupedEntries(entries, filtered, now);
                matched = filtered.size();
            }));
            bestPlain = std::min(bestPlain, timeOnce([&] {
                const QList<qsizetype> filtered = HistoryListing::filteredEntries(entries, query);
                HistoryListing::groupedEntries(entries, filtered, now);
                matchedPlain = filtered.size();
            }));
        }
        std::printf("query=%s matches=%lld ms=%.2f plain_matches=%lld plain_ms=%.2f\n", qPrintable(query),
                    qlonglong(matched), best, qlonglong(matchedPlain), bestPlain);
        if (matched != matchedPlain) {
            std::fprintf(stderr, "the index and the entries disagree on %s\n", qPrintable(query));
            return 1;
        }
        slowest = std::max(slowest, best);
        slowestPlain = std::max(slowestPlain, bestPlain);
    }
    const QList<qsizetype> word = index->filteredEntries(QStringLiteral("recip"));
    double narrow = 1e12;
    for (int r = 0; r < repeat; ++r)
        narrow = std::min(narrow, timeOnce([&] {
            const QList<qsizetype> filtered = index->filteredEntries(QStringLiteral("recipe"), word);
            HistoryListing::groupedEntries(entries, filtered, now);
        }));
    std::printf("entries=%lld\nfilter_ms=%.2f\nplain_filter_ms=%.2f\nnarrow_ms=%.2f\n", qlonglong(count), slowest,
                slowestPlain, narrow);
    return 0;
}

} // namespace

CADRIX_BENCH("history-filter", runHistoryFilter);
