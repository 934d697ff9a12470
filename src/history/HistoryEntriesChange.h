#pragma once

#include <QList>
#include <QtGlobal>

namespace cadrix {

// How a new list of history entries differs from the one before it, when a reload read only the
// days that changed. The lists are ordered latest first, so the changed days are at the front: the
// first `removed` entries of the old list gave way to the first `inserted` entries of the new one.
// When the 180-day window moved on, its oldest day changed too: the last `removedAtEnd` entries of
// the old list gave way to the last `insertedAtEnd` of the new one. The rest are the old list's
// entries in their order, except those at `retitled` (positions in the new list) whose page got
// another title.
struct HistoryEntriesChange {
    qsizetype removed = 0;
    qsizetype inserted = 0;
    QList<qsizetype> retitled;
    qsizetype removedAtEnd = 0;
    qsizetype insertedAtEnd = 0;
};

} // namespace cadrix
