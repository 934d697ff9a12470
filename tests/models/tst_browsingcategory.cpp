/*
 * Tests BrowsingCategory. It checks the exact order and spelling of its twelve raw values, that
 * fromRawValue is case-sensitive, and that color() gives every category a distinct colour in both
 * light and dark modes.
 */
#include "models/BrowsingCategory.h"

#include <QSet>
#include <QtTest>

using namespace cadrix;

class TestBrowsingCategory : public QObject {
    Q_OBJECT
private slots:
    void rawValues() {
        QStringList raws;
        for (BrowsingCategory c : BrowsingCategory::allCases()) {
            raws << c.rawValue();
            QCOMPARE(BrowsingCategory::fromRawValue(c.rawValue()), std::optional(c));
        }
        QCOMPARE(raws, QStringList({"technology", "finance", "entertainment", "social", "shopping", "news", "health",
                                    "education", "work", "travel", "email", "other"}));
        QCOMPARE(BrowsingCategory::fromRawValue("Shopping"), std::nullopt);
    }

    void colours() {
        for (bool dark : {false, true}) {
            QSet<QRgb> colours;
            for (BrowsingCategory c : BrowsingCategory::allCases())
                colours.insert(c.color(dark).rgb());
            QCOMPARE(colours.size(), 12); // every category its own colour, the two greens included
        }
        // Fixes one exact colour, for shopping when color() is given no argument.
        QCOMPARE(BrowsingCategory(BrowsingCategory::shopping).color(), QColor(255, 204, 0));
    }
};

QTEST_GUILESS_MAIN(TestBrowsingCategory)
#include "tst_browsingcategory.moc"
