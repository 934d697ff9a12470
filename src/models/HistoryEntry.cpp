/*
 * Stores a history entry compactly: the shared page texts, the last visit in milliseconds, the
 * dwell time, a saturated visit count and an interned id tail. An id is normally the URL followed
 * by a tail such as "_" plus the local day start, and only the tail is interned. An id that does
 * not start with the URL is interned whole and flagged with kWholeId. id, appendId and hasId
 * rebuild or compare the id from these parts, while makeId and shortestDecimal produce the text of
 * new ids.
 */
#include "models/HistoryEntry.h"

#include <charconv>

namespace cadrix {

// An invalid lastVisit is stored as kNoDate, which lastVisit turns back into an invalid QDateTime.
HistoryEntry::HistoryEntry(const QString& id, const QString& url, const QString& title, const QString& domain,
                           const QDateTime& lastVisit, qint64 visitCount, double timeOnPage,
                           const std::optional<QString>& freebaseMID)
    : m_page(url, title, domain, freebaseMID),
      m_lastVisit(lastVisit.isValid() ? lastVisit.toMSecsSinceEpoch() : kNoDate), m_timeOnPage(timeOnPage),
      m_visitCount(saturated(visitCount)),
      m_idTail(id.startsWith(url) ? HistoryPage::intern(id.mid(url.size())) : HistoryPage::intern(id) | kWholeId) {}

HistoryEntry::HistoryEntry(HistoryPage page, quint32 idTail, qint64 lastVisitMSecs, qint64 visitCount,
                           double timeOnPage)
    : m_page(std::move(page)), m_lastVisit(lastVisitMSecs), m_timeOnPage(timeOnPage),
      m_visitCount(saturated(visitCount)), m_idTail(idTail) {}

QString HistoryEntry::id() const {
    if (m_idTail & kWholeId)
        return HistoryPage::interned(m_idTail & ~kWholeId);
    return m_page.url() + HistoryPage::interned(m_idTail);
}

void HistoryEntry::appendId(QString& out) const {
    if (m_idTail & kWholeId) {
        out.append(HistoryPage::interned(m_idTail & ~kWholeId));
        return;
    }
    const QByteArrayView url = m_page.urlUtf8();
    // An all-ASCII URL is appended as Latin-1 with no UTF-8 decode; any byte of 0x80 or above
    // takes the full decode.
    if (std::all_of(url.begin(), url.end(), [](char c) { return uchar(c) < 0x80; }))
        out.append(QLatin1StringView(url.data(), url.size()));
    else
        out.append(QString::fromUtf8(url));
    out.append(HistoryPage::interned(m_idTail));
}

bool HistoryEntry::hasId(QByteArrayView idUtf8) const {
    if (m_idTail & kWholeId)
        return HistoryPage::interned(m_idTail & ~kWholeId).toUtf8() == idUtf8;
    const QByteArrayView url = m_page.urlUtf8();
    // The URL bytes must match as a prefix before the tail is compared as text.
    if (!idUtf8.startsWith(url))
        return false;
    return HistoryPage::interned(m_idTail) == QString::fromUtf8(idUtf8.sliced(url.size()));
}

QDateTime HistoryEntry::lastVisit() const {
    return m_lastVisit == kNoDate ? QDateTime() : QDateTime::fromMSecsSinceEpoch(m_lastVisit, Qt::UTC);
}

double HistoryEntry::localDayStart(const QDateTime& visit) {
    // The day is the local calendar day, so the same instant gives different ids in different time
    // zones.
    const QDateTime local = visit.toLocalTime();
    return double(local.date().startOfDay().toMSecsSinceEpoch()) / 1000.0;
}

QString HistoryEntry::shortestDecimal(double value) {
    char buffer[400];
    // to_chars with no precision writes the shortest text that reads back to the same value. Fixed
    // format avoids exponent notation, which is why the buffer is so large.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    // A whole number gets ".0" appended, so 1700000000 becomes "1700000000.0"; the nan and inf
    // texts are left as they are.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('n')) && !text.contains(QLatin1Char('i')))
        text += QStringLiteral(".0");
    return text;
}

QString HistoryEntry::makeId(const QString& url, const QDateTime& visit) {
    return url + QLatin1Char('_') + shortestDecimal(localDayStart(visit));
}

bool operator==(const HistoryEntry& a, const HistoryEntry& b) noexcept {
    return a.m_idTail == b.m_idTail && a.m_lastVisit == b.m_lastVisit && a.m_visitCount == b.m_visitCount &&
           a.m_timeOnPage == b.m_timeOnPage && a.m_page == b.m_page;
}

size_t qHash(const HistoryEntry& e, size_t seed) noexcept {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, e.m_page);
    seed = combine(seed, e.m_idTail);
    seed = combine(seed, e.m_lastVisit);
    seed = combine(seed, e.m_visitCount);
    // +0.0 and -0.0 are equal under operator==, so both hash as 0.0 to keep the hashes of equal
    // entries equal.
    return combine(seed, e.m_timeOnPage == 0.0 ? 0.0 : e.m_timeOnPage);
}

} // namespace cadrix
// Any field that grows the entry past 32 bytes stops the build.
static_assert(sizeof(cadrix::HistoryEntry) == 32, "a history entry stays small");
