/*
 * Normalises titles, splits them into grapheme clusters, counts the bigrams of adjacent clusters,
 * and scores two titles by the Dice coefficient. prepare does the per-title work once, so
 * similarity on two Prepared values only compares hash maps. The string overload prepares both
 * titles on every call.
 */
#include "notifications/TitleSimilarity.h"

#include <QList>
#include <algorithm>
#include <QStringView>
#include <QTextBoundaryFinder>

namespace cadrix {

namespace {
bool isAlphanumeric(char32_t c) {
    // The decision uses the Unicode general category. Marks count as well, so combining accents
    // stay inside their word.
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

QList<QStringView> graphemes(const QString& text) {
    QList<QStringView> clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // toNextBoundary returns -1 once past the last boundary. The end > start test skips empty
    // spans.
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start)
            clusters.append(QStringView(text).mid(start, end - start));
        start = end;
    }
    return clusters;
}
} // namespace

QString TitleSimilarity::normalizedTitle(const QString& title) {
    const QString lower = title.toLower();
    QString spaced;
    spaced.reserve(lower.size());
    // toUcs4 yields code points, so each surrogate pair is classified as a single scalar.
    for (const char32_t c : lower.toUcs4()) {
        if (isAlphanumeric(c))
            spaced.append(QString::fromUcs4(&c, 1));
        else
            spaced.append(QLatin1Char(' '));
    }
    // Splitting with SkipEmptyParts and joining with single spaces collapses runs of spaces and
    // trims both ends.
    return spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

TitleSimilarity::Prepared TitleSimilarity::prepare(const QString& title) {
    Prepared prepared;
    prepared.normalized = normalizedTitle(title);
    const QList<QStringView> clusters = graphemes(prepared.normalized);
    prepared.length = clusters.size();
    for (qsizetype i = 0; i + 1 < clusters.size(); ++i)
        ++prepared.bigrams[clusters[i].toString() + QChar(0x1F) + clusters[i + 1].toString()];
    // The max keeps an empty title at 0 instead of -1.
    prepared.bigramCount = std::max<qsizetype>(0, clusters.size() - 1);
    return prepared;
}

double TitleSimilarity::similarity(const Prepared& a, const Prepared& b) {
    // Past this test both titles have at least 3 bigrams, so the denominator below is at least 6.
    if (a.length <= 3 || b.length <= 3)
        return a.normalized == b.normalized ? 1.0 : 0.0;
    // Each bigram of one title matches at most one unused equal bigram of the other, so a bigram
    // matches as often as it occurs in the title that has fewer of it.
    const Prepared& smaller = a.bigrams.size() <= b.bigrams.size() ? a : b;
    const Prepared& larger = &smaller == &a ? b : a;
    qsizetype matches = 0;
    for (auto it = smaller.bigrams.cbegin(); it != smaller.bigrams.cend(); ++it)
        matches += std::min(it.value(), larger.bigrams.value(it.key()));
    // For example, "night" and "nacht" have bigrams ni, ig, gh, ht and na, ac, ch, ht. They share
    // only ht, so the score is 2*1/(4+4) = 0.25.
    return 2.0 * double(matches) / double(a.bigramCount + b.bigramCount);
}

double TitleSimilarity::similarity(const QString& a, const QString& b) { return similarity(prepare(a), prepare(b)); }

} // namespace cadrix
