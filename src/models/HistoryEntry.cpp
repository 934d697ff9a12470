#include "models/HistoryEntry.h"

#include <charconv>

namespace cadrix {

double HistoryEntry::localDayStart(const QDateTime& visit) {
    const QDateTime local = visit.toLocalTime();
    return double(local.date().startOfDay().toMSecsSinceEpoch()) / 1000.0;
}

QString HistoryEntry::shortestDecimal(double value) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('n')) && !text.contains(QLatin1Char('i')))
        text += QStringLiteral(".0");
    return text;
}

QString HistoryEntry::makeId(const QString& url, const QDateTime& visit) {
    return url + QLatin1Char('_') + shortestDecimal(localDayStart(visit));
}

size_t qHash(const HistoryEntry& e, size_t seed) noexcept {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, e.id);
    seed = combine(seed, e.url);
    seed = combine(seed, e.title);
    seed = combine(seed, e.domain);
    seed = combine(seed, e.lastVisit.toMSecsSinceEpoch());
    seed = combine(seed, e.visitCount);
    seed = combine(seed, e.timeOnPage == 0.0 ? 0.0 : e.timeOnPage);
    seed = combine(seed, e.freebaseMID.has_value());
    if (e.freebaseMID)
        seed = combine(seed, *e.freebaseMID);
    return seed;
}

} // namespace cadrix
