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

double TitleSimilarity::similarity(const QString& a, const QString& b) {
    const QString na = normalizedTitle(a);
    const QString nb = normalizedTitle(b);
    const QList<QStringView> ca = graphemes(na);
    const QList<QStringView> cb = graphemes(nb);
    if (ca.size() <= 3 || cb.size() <= 3)
        return na == nb ? 1.0 : 0.0;

    const auto bigrams = [](const QList<QStringView>& clusters) {
        QList<QString> out;
        out.reserve(clusters.size() - 1);
        for (qsizetype i = 0; i + 1 < clusters.size(); ++i)
            out.append(clusters[i].toString() + QChar(0x1F) + clusters[i + 1].toString());
        return out;
    };
    const QList<QString> first = bigrams(ca);
    const QList<QString> second = bigrams(cb);
    QList<bool> used(second.size(), false);
    qsizetype matches = 0;
    for (const QString& bigram : first) {
        for (qsizetype j = 0; j < second.size(); ++j) {
            if (!used[j] && second[j] == bigram) {
                used[j] = true;
                ++matches;
                break;
            }
        }
    }
    return 2.0 * double(matches) / double(first.size() + second.size());
}

} // namespace cadrix
