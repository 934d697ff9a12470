#include "notifications/TitleSimilarity.h"

#include <QList>
#include <QStringView>
#include <QTextBoundaryFinder>

namespace cadrix {

namespace {
bool isAlphanumeric(char32_t c) {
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
    for (const char32_t c : lower.toUcs4()) {
        if (isAlphanumeric(c))
            spaced.append(QString::fromUcs4(&c, 1));
        else
            spaced.append(QLatin1Char(' '));
    }
    return spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

TitleSimilarity::Prepared TitleSimilarity::prepare(const QString& title) {
    Prepared prepared;
    prepared.normalized = normalizedTitle(title);
    const QList<QStringView> clusters = graphemes(prepared.normalized);
    prepared.length = clusters.size();
    for (qsizetype i = 0; i + 1 < clusters.size(); ++i)
        prepared.bigrams.append(clusters[i].toString() + QChar(0x1F) + clusters[i + 1].toString());
    return prepared;
}

double TitleSimilarity::similarity(const Prepared& a, const Prepared& b) {
    if (a.length <= 3 || b.length <= 3)
        return a.normalized == b.normalized ? 1.0 : 0.0;
    QList<bool> used(b.bigrams.size(), false);
    qsizetype matches = 0;
    for (const QString& bigram : a.bigrams) {
        for (qsizetype j = 0; j < b.bigrams.size(); ++j) {
            if (!used[j] && b.bigrams[j] == bigram) {
                used[j] = true;
                ++matches;
                break;
            }
        }
    }
    return 2.0 * double(matches) / double(a.bigrams.size() + b.bigrams.size());
}

double TitleSimilarity::similarity(const QString& a, const QString& b) { return similarity(prepare(a), prepare(b)); }

} // namespace cadrix
