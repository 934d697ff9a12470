#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace cadrix {

// How alike two suggestion titles are, so that a generator does not suggest again what the user
// has already seen or dismissed. Characters are user-perceived characters (grapheme clusters).
class TitleSimilarity {
public:
    // Lower case; every scalar that is not a letter, mark or number becomes a space; runs of
    // spaces collapse and the ends are trimmed.
    static QString normalizedTitle(const QString& title);
    // From 0 to 1: the Dice coefficient of the character bigrams of the normalised titles; titles
    // of at most 3 characters score 1 when equal and 0 otherwise.
    static double similarity(const QString& a, const QString& b);

    // A title made ready for many comparisons: its normalised text, its length in characters and
    // how often each character bigram occurs in it. Comparing two prepared titles takes time in
    // proportion to their length.
    struct Prepared {
        QString normalized;
        qsizetype length = 0;
        qsizetype bigramCount = 0;
        QHash<QString, qsizetype> bigrams;
    };
    static Prepared prepare(const QString& title);
    static double similarity(const Prepared& a, const Prepared& b);

    static constexpr double duplicateThreshold = 0.6;
    static bool isDuplicate(const QString& a, const QString& b) { return similarity(a, b) >= duplicateThreshold; }
    static bool isDuplicate(const Prepared& a, const Prepared& b) { return similarity(a, b) >= duplicateThreshold; }
};

} // namespace cadrix
