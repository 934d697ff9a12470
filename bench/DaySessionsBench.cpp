// cadrix-bench day-sessions: what the Day View computes when its entries change: the sessions of
// every local day, then the month grid and the colour bounds, from a generated history.
//
//   cadrix-bench day-sessions [--entries N] [--repeat N]
//
// N entries (200,000 by default) spread over the 180 days before now, newest first as the history
// service publishes them. The floor groups the same entries by UTC day number with no calendar at
// all. The fastest of the repeats is reported (the machine is shared and noisy).
#include "BenchRegistry.h"
#include "graphviews/BrowsingSession.h"
#include "graphviews/RollingSessionStats.h"
#include "graphviews/SessionCalendar.h"

#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <cstdio>
#include <random>

using namespace cadrix;

namespace {

QList<HistoryEntry> generate(qsizetype count, const QDateTime& now) {
    std::mt19937_64 random(20260313);
    const qint64 end = now.toMSecsSinceEpoch();
    std::uniform_int_distribution<qint64> when(end - qint64(180) * 86400000, end);
    std::uniform_int_distribution<int> visits(1, 12);
    QList<qint64> times;
    times.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        times.append(when(random));
    std::sort(times.begin(), times.end(), std::greater<>());
    QList<HistoryEntry> entries;
    entries.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QString url = QStringLiteral("https://site%1.example.com/page/%2").arg(i % 4000).arg(i);
        const QDateTime visit = QDateTime::fromMSecsSinceEpoch(times[i], Qt::UTC);
        entries.append(HistoryEntry{HistoryEntry::makeId(url, visit), url, QStringLiteral("Page %1").arg(i),
                                    QStringLiteral("site%1.example.com").arg(i % 4000), visit, visits(random),
                                    30.0, std::nullopt});
    }
    return entries;
}

double floorMs(const QList<HistoryEntry>& entries) {
    QElapsedTimer timer;
    timer.start();
    QHash<qint64, QList<HistoryEntry>> days;
    for (const HistoryEntry& entry : entries)
        days[entry.lastVisit().toMSecsSinceEpoch() / 86400000].append(entry);
    volatile qsizetype sink = days.size();
    (void)sink;
    return double(timer.nsecsElapsed()) / 1e6;
}

double sessionsMs(const QList<HistoryEntry>& entries, const QDateTime& now, qsizetype* sessionCount) {
    QElapsedTimer timer;
    timer.start();
    const QList<BrowsingSession> sessions = buildSessions(entries);
    const QList<std::optional<QDate>> grid = SessionCalendar::calendarDays(SessionCalendar::startOfMonth(now));
    const RollingSessionStats stats = RollingSessionStats::of(sessions);
    // The grid looks up each day's session and colours its count.
    int coloured = 0;
    for (const std::optional<QDate>& day : grid) {
        if (!day)
            continue;
        for (const BrowsingSession& session : sessions)
            if (session.date.toLocalTime().date() == *day) {
                coloured += int(stats.tone(double(session.visitTotal()), false));
                break;
            }
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *sessionCount = sessions.size() + (coloured < 0 ? 1 : 0);
    return ms;
}

int runDaySessions(const QStringList& args) {
    qsizetype count = 200000;
    int repeat = 5;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--entries"))
            count = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--repeat"))
            repeat = std::max(1, args[i + 1].toInt());
        else {
            std::fprintf(stderr, "usage: cadrix-bench day-sessions [--entries N] [--repeat N]\n");
            return 2;
        }
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QList<HistoryEntry> entries = generate(count, now);
    QList<HistoryEntry> shuffled = entries;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(7));

    double best = 1e18, bestShuffled = 1e18, bestFloor = 1e18;
    qsizetype sessions = 0;
    for (int r = 0; r < repeat; ++r) {
        bestFloor = std::min(bestFloor, floorMs(entries));
        best = std::min(best, sessionsMs(entries, now, &sessions));
        bestShuffled = std::min(bestShuffled, sessionsMs(shuffled, now, &sessions));
    }
    std::printf("benchmark=day-sessions\n");
    std::printf("entries=%lld\n", (long long)count);
    std::printf("sessions=%lld\n", (long long)sessions);
    std::printf("sessions_ms=%.2f\n", best);
    std::printf("sessions_shuffled_ms=%.2f\n", bestShuffled);
    std::printf("floor_ms=%.2f\n", bestFloor);
    std::printf("goal_ms=100\n");
    return 0;
}

} // namespace

CADRIX_BENCH("day-sessions", runDaySessions);
