#include "search/HistoryListing.h"

#include <QCoreApplication>
#include <QtConcurrent>
#include <numeric>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <QRegularExpression>

namespace cadrix {

namespace {

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Whether `haystack` (UTF-8) holds `needle` (UTF-8 whose ASCII letters are lower-case) with ASCII
// letters in any case and every other byte exactly. Candidates for the first byte are found 16
// bytes at a time.
bool containsAsciiFolded(QByteArrayView haystack, QByteArrayView needle) {
    const qsizetype n = needle.size();
    if (n == 0)
        return true;
    const char* h = haystack.data();
    const qsizetype last = haystack.size() - n;
    const char* k = needle.data();
    const char first = k[0];
    const bool letter = first >= 'a' && first <= 'z';
    auto matchesAt = [&](qsizetype i) {
        qsizetype j = 1;
        while (j < n && foldAscii(h[i + j]) == k[j])
            ++j;
        return j == n;
    };
    qsizetype i = 0;
#ifdef __SSE2__
    // A letter matches in either case: OR-ing 0x20 folds exactly the two cases of an ASCII letter
    // onto the lower one and never makes another byte equal to a lower-case letter.
    const __m128i fold = _mm_set1_epi8(letter ? 0x20 : 0);
    const __m128i wanted = _mm_set1_epi8(first);
    for (; i + 16 <= last + 1; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(chunk, fold), wanted)));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (matchesAt(i + bit))
                return true;
            mask &= mask - 1;
        }
    }
#endif
    for (; i <= last; ++i)
        if ((letter ? char(h[i] | 0x20) : h[i]) == first && matchesAt(i))
            return true;
    return false;
}

// Whether a lower-cased query can be matched on the stored bytes: it holds no character with
// another case form outside ASCII (Latin, Greek and Cyrillic letters have one; CJK, Arabic and
// digits do not).
bool bytesSuffice(const QString& lower) {
    for (QChar c : lower)
        if (c.unicode() >= 0x80 && (c.toUpper() != c || c.toLower() != c))
            return false;
    return true;
}

// Tests entries against one query: title, then domain, then address. Most queries are matched on
// the stored UTF-8 texts directly; one with non-ASCII letters that have a case on the decoded texts.
class KeywordMatcher {
public:
    explicit KeywordMatcher(const QString& query)
        : m_lower(query.toLower()), m_onBytes(bytesSuffice(m_lower)), m_needle(m_lower.toUtf8()) {}

    bool matches(const HistoryEntry& entry) {
        const HistoryPage& page = entry.page();
        if (m_onBytes)
            return containsAsciiFolded(page.titleUtf8(), m_needle) || domainMatches(page.domainNumber()) ||
                   containsAsciiFolded(page.urlUtf8(), m_needle);
        return entry.title().toLower().contains(m_lower) || domainMatches(page.domainNumber()) ||
               entry.url().toLower().contains(m_lower);
    }

private:
    // Domains repeat across the history: each is tested once per query.
    bool domainMatches(quint32 domain) {
        if (domain >= m_domains.size())
            m_domains.resize(domain + 1, unknown);
        qint8& known = m_domains[domain];
        if (known == unknown)
            known = HistoryPage::interned(domain).toLower().contains(m_lower) ? 1 : 0;
        return known == 1;
    }
    static constexpr qint8 unknown = -1;

    QString m_lower;
    bool m_onBytes;
    QByteArray m_needle;
    std::vector<qint8> m_domains;
};

// The positions among `count` (or among `within`, when given) whose entries match, in order. A
// long list is cut into slices filtered on the thread pool at once: the work is mostly waiting on
// memory, which several cores do side by side.
QList<qsizetype> filterPositions(const QList<HistoryEntry>& entries, const QString& query, const QList<qsizetype>* within,
                                 bool sideBySide = true) {
    const qsizetype total = within ? within->size() : entries.size();
    const qsizetype sliceSize = 16384;
    const qsizetype slices = (total + sliceSize - 1) / sliceSize;
    QList<QList<qsizetype>> found(slices);
    auto filterSlice = [&](qsizetype slice) {
        KeywordMatcher matcher(query);
        QList<qsizetype>& out = found[slice];
        const qsizetype end = std::min(total, (slice + 1) * sliceSize);
        for (qsizetype k = slice * sliceSize; k < end; ++k) {
            const qsizetype i = within ? (*within)[k] : k;
            if (i < entries.size() && matcher.matches(entries[i]))
                out.append(i);
        }
    };
    if (slices <= 1 || !sideBySide) {
        for (qsizetype slice = 0; slice < slices; ++slice)
            filterSlice(slice);
    } else {
        QList<qsizetype> indexes(slices);
        std::iota(indexes.begin(), indexes.end(), qsizetype(0));
        QtConcurrent::blockingMap(indexes, filterSlice);
    }
    QList<qsizetype> out;
    qsizetype size = 0;
    for (const QList<qsizetype>& part : found)
        size += part.size();
    out.reserve(size);
    for (const QList<qsizetype>& part : found)
        out.append(part);
    return out;
}

} // namespace

QList<qsizetype> HistoryListing::filteredEntries(const QList<HistoryEntry>& entries, const QString& query) {
    if (query.isEmpty()) {
        QList<qsizetype> out(entries.size());
        std::iota(out.begin(), out.end(), qsizetype(0));
        return out;
    }
    return filterPositions(entries, query, nullptr);
}

QList<qsizetype> HistoryListing::filteredEntriesOnOneThread(const QList<HistoryEntry>& entries, const QString& query) {
    if (query.isEmpty())
        return filteredEntries(entries, query);
    return filterPositions(entries, query, nullptr, false);
}

QList<qsizetype> HistoryListing::filteredEntries(const QList<HistoryEntry>& entries, const QString& query,
                                                 const QList<qsizetype>& within) {
    if (query.isEmpty())
        return filteredEntries(entries, query);
    return filterPositions(entries, query, &within);
}

QList<HistoryListing::Section> HistoryListing::groupedEntries(const QList<HistoryEntry>& entries,
                                                              const QList<qsizetype>& filtered, const QDateTime& now) {
    const HistoryGroup::Classifier classifier(now, now);
    QList<qsizetype> buckets[5];
    for (qsizetype i : filtered)
        buckets[int(classifier.group(entries[i].lastVisitMSecs()))].append(i);
    QList<Section> sections;
    for (HistoryGroup group : HistoryGroup::allCases())
        if (!buckets[int(group)].isEmpty())
            sections.append(Section{group, std::move(buckets[int(group)])});
    return sections;
}

HistoryListing::Grouping HistoryListing::grouping(const QList<HistoryEntry>& entries, const QList<qsizetype>* filtered,
                                                 const QDateTime& now, bool latestFirst) {
    Grouping out;
    const qsizetype count = filtered ? filtered->size() : entries.size();
    const auto position = [&](qsizetype k) { return filtered ? filtered->at(k) : k; };
    // A visit later than today (a clock set back) counts to This Week and so breaks the runs.
    const qint64 tomorrow = now.toLocalTime().date().addDays(1).startOfDay().toMSecsSinceEpoch();
    if (latestFirst && (count == 0 || entries.at(position(0)).lastVisitMSecs() < tomorrow)) {
        const HistoryGroup::Classifier classifier(now, now);
        if (filtered)
            out.order = *filtered;
        out.identity = !filtered;
        qsizetype begin = 0;
        for (HistoryGroup group : HistoryGroup::allCases()) {
            // The first filtered position past this bucket.
            qsizetype low = begin, high = count;
            while (low < high) {
                const qsizetype mid = low + (high - low) / 2;
                if (int(classifier.group(entries.at(position(mid)).lastVisitMSecs())) <= int(group))
                    low = mid + 1;
                else
                    high = mid;
            }
            if (low > begin)
                out.spans.append(Grouping::Span{group, begin, low});
            begin = low;
        }
        return out;
    }
    const QList<Section> sections = groupedEntries(entries, filtered ? *filtered : filteredEntries(entries, QString()), now);
    out.order.reserve(count);
    for (const Section& section : sections) {
        out.spans.append(Grouping::Span{section.group, out.order.size(), out.order.size() + section.rows.size()});
        out.order.append(section.rows);
    }
    return out;
}

bool HistoryListing::isLatestFirst(const QList<HistoryEntry>& entries, qsizetype from, qsizetype to) {
    if (to < 0 || to > entries.size())
        to = entries.size();
    for (qsizetype i = qMax<qsizetype>(from, 1); i < to; ++i)
        if (entries[i].lastVisitMSecs() > entries[i - 1].lastVisitMSecs())
            return false;
    return true;
}

bool HistoryListing::showsAIResults(const QString& query, bool isSearching, bool hasResults, bool hasError) {
    return !query.isEmpty() && (isSearching || hasResults || hasError);
}

HistoryListing::Content HistoryListing::content(bool showsAIResults, bool isLoading, bool hasEntries, bool hasLoadError,
                                                 bool hasFilteredEntries) {
    if (showsAIResults)
        return Content::aiResults;
    if (isLoading && !hasEntries)
        return Content::loading;
    if (hasLoadError)
        return Content::loadError;
    if (hasFilteredEntries)
        return Content::list;
    return Content::empty;
}

HistoryListing::AIPanel HistoryListing::aiPanel(bool isSearching, bool hasResults) {
    // Results still published while a new search runs answer the question before; the new one
    // shows that it is being worked on.
    if (isSearching)
        return AIPanel::searching;
    if (hasResults)
        return AIPanel::results;
    return AIPanel::noResults;
}

QString HistoryListing::visitTimeLabel(const QDateTime& date, const QDateTime& now, const QLocale& locale) {
    if (!date.isValid())
        return {};
    const QDateTime local = date.toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    const QDate day = local.date();
    if (day == localNow.date()) {
        // Hours and minutes in the locale's own short style, without seconds where it has them.
        QString format = locale.timeFormat(QLocale::ShortFormat);
        static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
        format.remove(seconds);
        return locale.toString(local.time(), format);
    }
    if (day == localNow.date().addDays(-1))
        return QCoreApplication::translate("HistoryListing", "Yesterday");
    // Whole days between the two instants, by the calendar (a day across a clock change is still one).
    qint64 days = day.daysTo(localNow.date());
    if (days > 0 && local.addDays(days) > localNow)
        --days;
    if (days >= 0 && days < 7)
        return QCoreApplication::translate("HistoryListing", "%1d ago").arg(days);
    // The abbreviated month and the day, in the order of the locale's own short dates.
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    const bool dayFirst = shortFormat.indexOf(QLatin1Char('d')) >= 0 &&
                          shortFormat.indexOf(QLatin1Char('d')) < shortFormat.indexOf(QLatin1Char('M'));
    return locale.toString(day, dayFirst ? QStringLiteral("d MMM") : QStringLiteral("MMM d"));
}

QString HistoryListing::resultCountLine(qsizetype count) {
    const QString number = QLocale().toString(count);
    return (count == 1 ? QCoreApplication::translate("HistoryListing", "%1 result")
                       : QCoreApplication::translate("HistoryListing", "%1 results"))
        .arg(number)
        .toUpper();
}

} // namespace cadrix
