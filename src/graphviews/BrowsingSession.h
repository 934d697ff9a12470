#pragma once

#include "models/HistoryEntry.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QUuid>

namespace cadrix {

// One day's browsing in the Day View: every entry last visited on that local calendar day, at least
// two of them. Sessions are made afresh (with new ids) each time they are built.
struct BrowsingSession {
    QUuid id;
    QDateTime date; // 00:00 of the day (its first moment when a time change skips midnight)
    QList<HistoryEntry> entries;

    // The sum of the entries' visit counts.
    qint64 visitTotal() const;
};

// The entries grouped by the start of the local calendar day of their last visit; each day keeps
// the input order. The hash has no order of its own. Pure; safe on any thread.
QHash<QDateTime, QList<HistoryEntry>> groupEntriesByDay(const QList<HistoryEntry>& entries);

// One session for each day with two or more entries, newest day first. Pure; built off the main
// thread.
QList<BrowsingSession> buildSessions(const QList<HistoryEntry>& entries);

} // namespace cadrix
