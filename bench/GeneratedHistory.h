#pragma once

#include "HistoryFixture.h"
#include "models/HistoryEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>

// What the history benchmarks share: a generated history of the real table layout, and memory
// figures of this process.
namespace cadrix::bench {

// Writes a history of `visits` visits over generatedPages(visits) pages within the `days` days
// (180 unless said) before `now`. Visits come as a person makes them: a page is opened a few times within a day (1.85 times
// on average), so a million visits give about 540,000 entries. With `pagesPerTopic` above 0 the
// titles begin with one of generatedPages(visits) / pagesPerTopic subjects ("Topic 12 …"), as a
// model groups a week of pages into topics, on sites of forty pages each; otherwise every page has
// a subject of its own.
void generateHistory(test::HistoryFixture& fixture, qint64 visits, const QDateTime& now, int days = 180,
                     int pagesPerTopic = 0);
qint64 generatedPages(qint64 visits);

// `count` entries over count/4 pages of a few thousand domains within the 180 days before `now`,
// with titles in several scripts, latest first as the service publishes them (no database).
QList<HistoryEntry> generatedEntries(qsizetype count, const QDateTime& now);

// Sets the file's access and modification times to now, `secondsAgo` seconds back.
void settle(const QString& path, qint64 secondsAgo);

// Resident memory of this process now, in bytes, after handing freed memory back (Linux).
qint64 residentBytes();
// The same without handing anything back first.
qint64 residentBytesUntrimmed();
// The high-water mark of resident memory, and its reset.
qint64 peakResidentBytes();
void resetPeakResident();

// The UTF-8 bytes of the distinct URLs and titles of `entries`, each text counted once.
qint64 distinctTextBytes(const QList<HistoryEntry>& entries);

} // namespace cadrix::bench
