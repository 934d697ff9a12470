#include "search/HistoryTextIndex.h"

#include <QHash>
#include <QThread>
#include <QtConcurrent>
#include <algorithm>
#include <cstring>
#include <numeric>
#include <ranges>
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace cadrix {

namespace {

// Appends `utf8` lower-cased as QString::toLower does it: ASCII bytes directly, anything else
// through the full Unicode mapping (which may change a text's length).
void appendLower(QByteArray& out, QByteArrayView utf8) {
    bool ascii = true;
    for (char c : utf8)
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (!ascii) {
        out += QString::fromUtf8(utf8).toLower().toUtf8();
        return;
    }
    const qsizetype start = out.size();
    out.append(utf8.data(), utf8.size());
    char* p = out.data() + start;
    for (qsizetype i = 0; i < utf8.size(); ++i)
        if (p[i] >= 'A' && p[i] <= 'Z')
            p[i] = char(p[i] + 32);
}

// The first occurrence of `needle` (at least two bytes) in `haystack`, or null. Candidates are the
// places where both the first and the last byte of the needle fit, found 16 at a time.
const char* find(const char* haystack, qsizetype size, const char* needle, qsizetype n) {
    const qsizetype last = size - n;
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i final = _mm_set1_epi8(needle[n - 1]);
    for (; i + 16 <= last + 1; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i + n - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (std::memcmp(haystack + i + bit + 1, needle + 1, size_t(n - 2)) == 0)
                return haystack + i + bit;
            mask &= mask - 1;
        }
    }
#endif
    for (; i <= last; ++i)
        if (haystack[i] == needle[0] && haystack[i + n - 1] == needle[n - 1] &&
            std::memcmp(haystack + i + 1, needle + 1, size_t(n - 2)) == 0)
            return haystack + i;
    return nullptr;
}

} // namespace

HistoryTextIndex::HistoryTextIndex(const QList<HistoryEntry>& entries) : m_entries(entries) {
    // A page record is shared by the entries of its URL: the same texts at the same addresses.
    // The pages are numbered first and their texts written after, into one block sized once with
    // room for what later changes add: a block that grows (or is moved into its room) after being
    // written is mapped in again page by page by the first search that reads it.
    QHash<std::pair<const char*, const char*>, quint32> pages;
    pages.reserve(entries.size());
    std::vector<const HistoryPage*> distinct;
    qsizetype textSize = 0;
    m_rows.reserve(size_t(entries.size() + entries.size() / 8 + 65536));
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const HistoryPage& page = entries.at(i).page();
        const QByteArrayView title = page.titleUtf8();
        const QByteArrayView url = page.urlUtf8();
        auto slot = pages.find({url.data(), title.data()});
        if (slot == pages.end()) {
            slot = pages.insert({url.data(), title.data()}, quint32(distinct.size()));
            distinct.push_back(&page);
            textSize += title.size() + url.size();
        }
        auto domainSlot = m_domainNumbers.find(page.domainNumber());
        if (domainSlot == m_domainNumbers.end()) {
            domainSlot = m_domainNumbers.insert(page.domainNumber(), quint32(m_domains.size()));
            m_domains.append(HistoryPage::interned(page.domainNumber()).toLower());
        }
        m_rows.push_back(Row{*slot, *domainSlot});
    }
    // Lower case may lengthen a text outside ASCII a little; the room covers that too.
    m_text.reserve(textSize + textSize / 4 + (2 << 20));
    m_ends.reserve(2 * distinct.size() + distinct.size() / 2 + 65536);
    for (const HistoryPage* page : distinct) {
        appendLower(m_text, page->titleUtf8());
        m_ends.push_back(m_text.size());
        appendLower(m_text, page->urlUtf8());
        m_ends.push_back(m_text.size());
    }
    m_builtText = m_text.size();
}

HistoryTextIndex::Row HistoryTextIndex::addRow(const HistoryEntry& entry,
                                               QHash<std::pair<const char*, const char*>, quint32>& pages) {
    const HistoryPage& page = entry.page();
    const QByteArrayView title = page.titleUtf8();
    const QByteArrayView url = page.urlUtf8();
    auto pageSlot = pages.find({url.data(), title.data()});
    if (pageSlot == pages.end()) {
        pageSlot = pages.insert({url.data(), title.data()}, quint32(m_ends.size() / 2));
        appendLower(m_text, title);
        m_ends.push_back(m_text.size());
        appendLower(m_text, url);
        m_ends.push_back(m_text.size());
    }
    auto domainSlot = m_domainNumbers.find(page.domainNumber());
    if (domainSlot == m_domainNumbers.end()) {
        domainSlot = m_domainNumbers.insert(page.domainNumber(), quint32(m_domains.size()));
        m_domains.append(HistoryPage::interned(page.domainNumber()).toLower());
    }
    return Row{*pageSlot, *domainSlot};
}

bool HistoryTextIndex::apply(const QList<HistoryEntry>& entries, const HistoryEntriesChange& change) {
    const qsizetype size = qsizetype(m_rows.size());
    const qsizetype removed = change.removed, inserted = change.inserted;
    const qsizetype removedAtEnd = change.removedAtEnd, insertedAtEnd = change.insertedAtEnd;
    if (removed < 0 || inserted < 0 || removedAtEnd < 0 || insertedAtEnd < 0 || removed + removedAtEnd > size ||
        inserted + insertedAtEnd > entries.size() || entries.size() != size - removed - removedAtEnd + inserted + insertedAtEnd)
        return false;
    for (qsizetype i : change.retitled)
        if (i < 0 || i >= entries.size())
            return false;
    // The texts of pages no entry refers to any more stay until the next full build; past a
    // quarter of the built texts, that build is due.
    if (m_appendedText > m_builtText / 4 + (1 << 20))
        return false;
    const qsizetype before = m_text.size();
    // Only pages of this change are looked up: an address seen before may by now belong to
    // another page record, so earlier ones are never matched by address.
    QHash<std::pair<const char*, const char*>, quint32> pages;
    // The rows run from the last entry to the first: the front of the list is the back of the rows.
    m_rows.resize(size_t(size - removed));
    if (removedAtEnd > 0 || insertedAtEnd > 0) {
        std::vector<Row> oldest;
        oldest.reserve(size_t(insertedAtEnd));
        for (qsizetype i = entries.size() - 1; i >= entries.size() - insertedAtEnd; --i)
            oldest.push_back(addRow(entries.at(i), pages));
        m_rows.erase(m_rows.begin(), m_rows.begin() + removedAtEnd);
        m_rows.insert(m_rows.begin(), oldest.begin(), oldest.end());
    }
    for (qsizetype i = inserted - 1; i >= 0; --i)
        m_rows.push_back(addRow(entries.at(i), pages));
    for (qsizetype i : change.retitled)
        m_rows[m_rows.size() - 1 - size_t(i)] = addRow(entries.at(i), pages);
    m_appendedText += m_text.size() - before;
    m_entries = entries;
    return true;
}

bool HistoryTextIndex::covers(const QList<HistoryEntry>& entries) const {
    return entries.size() == m_entries.size() && entries.constData() == m_entries.constData();
}

void HistoryTextIndex::scanPages(QByteArrayView needle, size_t firstPage, size_t endPage, char* hits) const {
    const char* text = m_text.constData();
    const qsizetype size = m_ends[2 * endPage - 1];
    const qsizetype n = needle.size();
    qsizetype at = firstPage == 0 ? 0 : m_ends[2 * firstPage - 1];
    size_t record = 2 * firstPage;
    while (at + n <= size) {
        const char* found = n == 1 ? static_cast<const char*>(std::memchr(text + at, needle[0], size_t(size - at)))
                                   : find(text + at, size - at, needle.data(), n);
        if (!found)
            break;
        const qsizetype start = found - text;
        while (m_ends[record] <= start)
            ++record;
        if (start + n <= m_ends[record]) {
            // Found inside one text: the page matches, go on with the next page.
            hits[record / 2] = 1;
            record = (record | 1) + 1;
            if (record >= 2 * endPage)
                break;
            at = m_ends[record - 1];
        } else {
            // Straddles the end of a text, which no text holds.
            at = start + 1;
        }
    }
}

std::vector<char> HistoryTextIndex::pageHits(const QString& lower) const {
    const size_t pages = m_ends.size() / 2;
    std::vector<char> hits(pages, 0);
    const QByteArray needle = lower.toUtf8();
    // A query that is not well-formed UTF-16 (a lone surrogate) is in no decoded text.
    if (pages == 0 || QString::fromUtf8(needle) != lower)
        return hits;
    // A large text is scanned in slices of whole pages side by side: the scan waits on memory,
    // which several cores read at once.
    const size_t slices = std::clamp<size_t>(size_t(m_text.size() >> 22), 1, size_t(std::max(1, QThread::idealThreadCount())));
    if (slices == 1) {
        scanPages(needle, 0, pages, hits.data());
        return hits;
    }
    QList<size_t> starts;
    for (size_t k = 0; k < slices; ++k)
        starts.append(pages * k / slices);
    QtConcurrent::blockingMap(starts, [&](size_t first) {
        const size_t k = size_t(starts.indexOf(first));
        const size_t end = k + 1 < slices ? starts[qsizetype(k + 1)] : pages;
        if (first < end)
            scanPages(needle, first, end, hits.data());
    });
    return hits;
}

std::vector<char> HistoryTextIndex::domainHits(const QString& lower) const {
    std::vector<char> hits(size_t(m_domains.size()), 0);
    for (qsizetype d = 0; d < m_domains.size(); ++d)
        hits[size_t(d)] = m_domains[d].contains(lower) ? 1 : 0;
    return hits;
}

template <typename Positions>
QList<qsizetype> HistoryTextIndex::collect(const QString& query, const Positions& positions) const {
    const QString lower = query.toLower();
    const std::vector<char> pages = pageHits(lower);
    const std::vector<char> domains = domainHits(lower);
    QList<qsizetype> out;
    for (qsizetype i : positions) {
        if (i < 0 || i >= qsizetype(m_rows.size()))
            continue;
        const Row row = rowAt(i);
        if (pages[row.page] || domains[row.domain])
            out.append(i);
    }
    return out;
}

QList<qsizetype> HistoryTextIndex::filteredEntries(const QString& query) const {
    const auto all = std::views::iota(qsizetype(0), qsizetype(m_rows.size()));
    if (query.isEmpty()) {
        QList<qsizetype> every(qsizetype(m_rows.size()));
        std::iota(every.begin(), every.end(), qsizetype(0));
        return every;
    }
    return collect(query, all);
}

QList<qsizetype> HistoryTextIndex::filteredEntries(const QString& query, const QList<qsizetype>& within) const {
    if (query.isEmpty())
        return filteredEntries(query);
    return collect(query, within);
}

} // namespace cadrix
