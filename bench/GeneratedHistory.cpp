/*
 * Builds repeatable benchmark data and reads this process's memory figures. generateHistory writes
 * every page, then the visits, into a HistoryFixture between begin and commit, drawing from
 * fixed-seed generators so each run with the same arguments and `now` gives the same history.
 * generatedEntries makes entries in memory with no database. The memory helpers read VmRSS and
 * VmHWM from /proc/self/status, and resetPeakResident clears the high-water mark so a later
 * peakResidentBytes covers only what came after it.
 */
#include "GeneratedHistory.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <malloc.h>
#include <random>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace cadrix::bench {

// One page per five visits, never fewer than 1, so the page distribution below always has a valid
// range.
qint64 generatedPages(qint64 visits) { return std::max<qint64>(1, visits / 5); }

void generateHistory(test::HistoryFixture& fixture, qint64 visits, const QDateTime& now, int days, int pagesPerTopic) {
    std::mt19937_64 random(20240601);
    const qint64 pages = generatedPages(visits);
    const double end = double(now.toSecsSinceEpoch());
    std::uniform_real_distribution<double> when(end - (double(days) - 0.1) * 86400.0, end);
    std::uniform_int_distribution<qint64> page(1, pages);
    std::uniform_real_distribution<double> duration(0.0, 300.0);
    std::uniform_real_distribution<double> later(60.0, 1800.0);
    std::uniform_int_distribution<int> percent(0, 99);
    fixture.begin();
    for (qint64 i = 0; i < pages; ++i) {
        // Grouped by subject, a site holds pages of many subjects, as the sites a person reads do.
        const qint64 site = pagesPerTopic > 0 ? i % std::max<qint64>(1, pages / 40) : i % 20000;
        const QString host = QStringLiteral("%1site%2.example.com").arg(i % 3 == 0 ? "www." : "").arg(site);
        const QString url = QStringLiteral("https://%1/articles/%2/reading-notes?ref=home").arg(host).arg(i);
        const bool titled = percent(random) < 95;
        // The subject is the page number modulo pages/pagesPerTopic: 1,500 pages at 15 per topic
        // give 100 subjects, and page 250 falls in Topic 50.
        const QString title = pagesPerTopic > 0
                                  ? QStringLiteral("Topic %1 article %2 worth reading").arg(i % std::max<qint64>(1, pages / pagesPerTopic)).arg(i)
                                  : QStringLiteral("Article %1 about a topic worth reading").arg(i);
        fixture.addPage(url, titled ? std::optional(title) : std::nullopt);
    }
    qint64 made = 0;
    while (made < visits) {
        // One sitting with a page: a first visit and, 46 % of the time each, one more a little later.
        const qint64 p = page(random);
        double t = when(random);
        // Each sitting adds at least one visit and repeats with a 46 % chance, about 1/(1 − 0.46)
        // ≈ 1.85 visits per sitting; the made < visits test stops at exactly the requested count.
        do {
            test::HistoryFixture::Visit visit;
            visit.durationSeconds = duration(random);
            // The browser's topic annotations describe the page, so they stay with it.
            if (p % 10 < 3)
                visit.categories = QStringLiteral("/m/0%1:80,/m/0%2:20").arg(p % 5000, 0, 36).arg(p % 700, 0, 36);
            // Later visits of a sitting can pass now, so the time is clamped to one second before
            // `end`.
            fixture.addVisit(p, std::min(t, end - 1.0), visit);
            ++made;
            t += later(random);
        } while (made < visits && percent(random) < 46);
    }
    fixture.commit();
}

QList<HistoryEntry> generatedEntries(qsizetype count, const QDateTime& now) {
    static const QStringList words{"sourdough", "recipe", "github", "pull", "request", "weather", "news", "qt",
                                   "widgets", "flight", "berlin", "invoice", "東京", "Москва", "القاهرة", "docs",
                                   "music", "video", "review", "camera"};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> word(0, int(words.size()) - 1);
    std::uniform_int_distribution<int> domain(0, 2999);
    std::uniform_real_distribution<double> age(0, 180.0 * 86400.0);
    // About four entries per page: entry i belongs to page i % pages.
    const qsizetype pages = std::max<qsizetype>(1, count / 4);
    QList<HistoryEntry> entries;
    entries.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype page = i % pages;
        // Seeding by the page number gives each entry of a page the same host, title and URL,
        // while visit times come from the shared generator.
        std::mt19937 pageRandom{quint32(page)};
        const QString host = QStringLiteral("site%1.example").arg(domain(pageRandom));
        const QString title = words[word(pageRandom)] + QLatin1Char(' ') + words[word(pageRandom)] +
                              QStringLiteral(" — page %1 of the long title that browsers keep").arg(page);
        const QString url = QStringLiteral("https://www.%1/articles/%2/%3?ref=home").arg(host).arg(page).arg(words[word(pageRandom)]);
        const QDateTime visit = now.addMSecs(-qint64(age(random) * 1000.0));
        // Visit counts cycle through 1 to 5 with the entry index.
        entries.append(HistoryEntry(HistoryEntry::makeId(url, visit), url, title, host, visit, 1 + i % 5, 30.0));
    }
    // The service publishes the newest first.
    std::sort(entries.begin(), entries.end(), [](const HistoryEntry& a, const HistoryEntry& b) {
        return a.lastVisitMSecs() > b.lastVisitMSecs();
    });
    return entries;
}

void settle(const QString& path, qint64 secondsAgo) {
    // To the nanosecond, as a write sets it: two changes within one second that leave the file's
    // size as it was still differ in their time, as they would for the browser's writes.
    timespec t {};
    // Both access and modification times get the same realtime value, its nanoseconds kept.
    clock_gettime(CLOCK_REALTIME, &t);
    t.tv_sec -= secondsAgo;
    const timespec times[2] = {t, t};
    utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

namespace {
qint64 procStatus(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    // -1 when /proc cannot be read or the field is not found.
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}
} // namespace

qint64 residentBytes() {
    // malloc_trim hands freed heap memory back first, so the reading leaves out memory already
    // freed.
    malloc_trim(0);
    return procStatus("VmRSS:");
}

qint64 residentBytesUntrimmed() { return procStatus("VmRSS:"); }

// VmHWM is the peak since the process started or since the last resetPeakResident.
qint64 peakResidentBytes() { return procStatus("VmHWM:"); }

void resetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

qint64 distinctTextBytes(const QList<HistoryEntry>& entries) {
    // The set stores each text once, however many entries share it.
    QSet<QByteArray> texts;
    for (const HistoryEntry& e : entries) {
        texts.insert(e.page().urlUtf8().toByteArray());
        texts.insert(e.page().titleUtf8().toByteArray());
    }
    qint64 bytes = 0;
    for (const QByteArray& text : std::as_const(texts))
        bytes += text.size();
    return bytes;
}

} // namespace cadrix::bench
