#include "search/HistoryListing.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

namespace cadrix {

namespace {

// Whether `haystack` (UTF-8) holds `needle` (lower-case ASCII) in any letter case. Bytes of other
// characters never equal an ASCII byte, so the text need not be decoded.
bool containsAsciiFolded(QByteArrayView haystack, QByteArrayView needle) {
    const qsizetype n = needle.size();
    if (n == 0)
        return true;
    const char* h = haystack.data();
    const qsizetype last = haystack.size() - n;
    const char* k = needle.data();
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
    const char first = k[0];
    for (qsizetype i = 0; i <= last; ++i) {
        if (fold(h[i]) != first)
            continue;
        qsizetype j = 1;
        while (j < n && fold(h[i + j]) == k[j])
            ++j;
        if (j == n)
            return true;
    }
    return false;
}

bool isAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Tests entries against one query: title, then domain, then address. An ASCII query (the usual
// case) is matched on the stored UTF-8 texts directly; any other query on the decoded texts.
class KeywordMatcher {
public:
    explicit KeywordMatcher(const QString& query)
        : m_lower(query.toLower()), m_ascii(isAscii(m_lower)), m_needle(m_lower.toUtf8()) {}

    bool matches(const HistoryEntry& entry) {
        const HistoryPage& page = entry.page();
        if (m_ascii)
            return containsAsciiFolded(page.titleUtf8(), m_needle) || domainMatches(page.domainNumber()) ||
                   containsAsciiFolded(page.urlUtf8(), m_needle);
        return entry.title().toLower().contains(m_lower) || domainMatches(page.domainNumber()) ||
               entry.url().toLower().contains(m_lower);
    }

private:
    // Domains repeat across the history: each is tested once per query.
    bool domainMatches(quint32 domain) {
        auto found = m_domains.constFind(domain);
        if (found == m_domains.constEnd())
            found = m_domains.insert(domain, HistoryPage::interned(domain).toLower().contains(m_lower));
        return *found;
    }

    QString m_lower;
    bool m_ascii;
    QByteArray m_needle;
    QHash<quint32, bool> m_domains;
};

} // namespace

QList<qsizetype> HistoryListing::filteredEntries(const QList<HistoryEntry>& entries, const QString& query) {
    QList<qsizetype> out;
    if (query.isEmpty()) {
        out.resize(entries.size());
        for (qsizetype i = 0; i < entries.size(); ++i)
            out[i] = i;
        return out;
    }
    KeywordMatcher matcher(query);
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (matcher.matches(entries[i]))
            out.append(i);
    return out;
}

QList<qsizetype> HistoryListing::filteredEntries(const QList<HistoryEntry>& entries, const QString& query,
                                                 const QList<qsizetype>& within) {
    if (query.isEmpty())
        return filteredEntries(entries, query);
    KeywordMatcher matcher(query);
    QList<qsizetype> out;
    for (qsizetype i : within)
        if (i < entries.size() && matcher.matches(entries[i]))
            out.append(i);
    return out;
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
    if (isSearching && !hasResults)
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
