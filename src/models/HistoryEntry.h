#pragma once

#include "models/HistoryPage.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QTypeInfo>
#include <algorithm>
#include <limits>
#include <optional>

namespace cadrix {

// One URL visited on one local calendar day. A plain, immutable value: built once by the history
// readers and never changed; it has no stored form.
//
// A history holds hundreds of thousands of entries, so an entry is kept small (32 bytes): the URL,
// title, domain and topic id live in a page record shared by the entries of one URL across days,
// and the short texts that repeat everywhere (domains, the day part of ids, topic ids) are stored
// once per process. The accessors build the texts on demand.
class HistoryEntry {
public:
    HistoryEntry() = default;
    HistoryEntry(const QString& id, const QString& url, const QString& title, const QString& domain,
                 const QDateTime& lastVisit, qint64 visitCount, double timeOnPage,
                 const std::optional<QString>& freebaseMID = std::nullopt);
    // The readers' form: `idTail` is the id text after the URL (a HistoryPage::intern number).
    HistoryEntry(HistoryPage page, quint32 idTail, qint64 lastVisitMSecs, qint64 visitCount, double timeOnPage);

    // url + "_" + start of the local day of the last visit (see makeId); the identity in lists.
    QString id() const;
    // Appends the id to `out`, without a text of its own on the way (for keys of many ids).
    void appendId(QString& out) const;
    // Whether the entry's id is `idUtf8` (UTF-8), told without building the id: for scans of long
    // lists for a few ids.
    bool hasId(QByteArrayView idUtf8) const;
    // The page URL exactly as the browser stored it.
    QString url() const { return m_page.url(); }
    // The page title as the entry was built with it. The history readers put the domain here when
    // the page has none; an entry built with an empty title keeps it empty (callers that show one
    // choose their own stand-in).
    QString title() const { return m_page.title(); }
    // The URL's host without "www.", or the whole URL text when it has no host.
    QString domain() const { return m_page.domain(); }
    // The latest visit to the URL on this day (UTC); invalid only for a default-built entry.
    QDateTime lastVisit() const;
    // The same in milliseconds since 1970, for comparisons without building a date.
    qint64 lastVisitMSecs() const { return m_lastVisit; }
    // Visits on this day (kept in 32 bits; larger counts read as the largest 32-bit value).
    qint64 visitCount() const { return m_visitCount; }
    // Seconds spent on the page over this day's visits.
    double timeOnPage() const { return m_timeOnPage; }
    // The topic id of the browser's page annotations (Chromium family only).
    std::optional<QString> freebaseMID() const { return m_page.freebaseMID(); }

    // The shared page record (URL, title, domain).
    const HistoryPage& page() const { return m_page; }
    // The same entry with another record of its page (the page got another title).
    static HistoryEntry withPage(const HistoryEntry& entry, HistoryPage page) {
        HistoryEntry renamed = entry;
        renamed.m_page = std::move(page);
        return renamed;
    }

    // The id of a visit: url + "_" + start of the local day containing `visit` (seconds since 1970,
    // shortest round-trip decimal, always with a fraction).
    static QString makeId(const QString& url, const QDateTime& visit);
    // Seconds since 1970 of the start of the local calendar day containing `visit`.
    static double localDayStart(const QDateTime& visit);
    // Shortest decimal text that reads back to `value`, always carrying a fraction ("1700000000.0").
    static QString shortestDecimal(double value);

    // All eight fields equal: texts by content, times and counts by value (0 equals -0, a NaN time
    // on page equals nothing), an absent topic id equal only to an absent one.
    friend bool operator==(const HistoryEntry& a, const HistoryEntry& b) noexcept;
    friend bool operator!=(const HistoryEntry& a, const HistoryEntry& b) noexcept { return !(a == b); }
    friend size_t qHash(const HistoryEntry& entry, size_t seed) noexcept;

private:
    static constexpr qint64 kNoDate = std::numeric_limits<qint64>::min();
    // The high bit of m_idTail: the interned text is the whole id, not the part after the URL.
    static constexpr quint32 kWholeId = 0x80000000u;
    static qint32 saturated(qint64 count) {
        return qint32(std::clamp<qint64>(count, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
    }

    HistoryPage m_page;
    qint64 m_lastVisit = kNoDate;
    double m_timeOnPage = 0.0;
    qint32 m_visitCount = 0;
    quint32 m_idTail = 0;
};

size_t qHash(const HistoryEntry& entry, size_t seed = 0) noexcept;

} // namespace cadrix

// An entry moves by plain memory copy, so large lists of entries grow in place.
Q_DECLARE_TYPEINFO(cadrix::HistoryEntry, Q_RELOCATABLE_TYPE);
