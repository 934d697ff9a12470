#include "search/HistoryListing.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace cadrix {

namespace {
bool entryContains(const HistoryEntry& entry, QStringView needle) {
    return QStringView(entry.title).contains(needle, Qt::CaseInsensitive) ||
           QStringView(entry.domain).contains(needle, Qt::CaseInsensitive) ||
           QStringView(entry.url).contains(needle, Qt::CaseInsensitive);
}
} // namespace

QList<qsizetype> HistoryListing::filteredEntries(const QList<HistoryEntry>& entries, const QString& query) {
    QList<qsizetype> out;
    if (query.isEmpty()) {
        out.resize(entries.size());
        for (qsizetype i = 0; i < entries.size(); ++i)
            out[i] = i;
        return out;
    }
    const QString needle = query.toLower();
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entryContains(entries[i], needle))
            out.append(i);
    return out;
}

QList<qsizetype> HistoryListing::filteredEntries(const QList<HistoryEntry>& entries, const QString& query,
                                                 const QList<qsizetype>& within) {
    if (query.isEmpty())
        return filteredEntries(entries, query);
    const QString needle = query.toLower();
    QList<qsizetype> out;
    for (qsizetype i : within)
        if (i < entries.size() && entryContains(entries[i], needle))
            out.append(i);
    return out;
}

QList<HistoryListing::Section> HistoryListing::groupedEntries(const QList<HistoryEntry>& entries,
                                                              const QList<qsizetype>& filtered, const QDateTime& now) {
    const HistoryGroup::Classifier classifier(now, now);
    QList<qsizetype> buckets[5];
    for (qsizetype i : filtered)
        buckets[int(classifier.group(entries[i].lastVisit))].append(i);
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
