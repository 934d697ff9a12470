#pragma once

#include "models/HistoryEntry.h"

#include <QDateTime>
#include <QRectF>

class QPainter;

namespace cadrix {

// One page visited on one day, as a card of the history list: the title (or the domain) with the
// number of visits when there were two or more, the domain, and the visit time with a chevron when
// earlier visits can be shown. Drawn by the list into the rows on screen; the list handles clicks
// with handleTap.
class HistoryCardView {
public:
    // The card's height (without the list's padding around it).
    static qreal height();
    static void paint(QPainter& painter, const QRectF& card, const HistoryEntry& entry, bool isExpanded,
                      const QDateTime& now);

    // What a click on the card does: with two or more visits it asks for expansion (true); a single
    // visit opens the page in the default browser (false).
    static bool handleTap(const HistoryEntry& entry);
};

// A row for an earlier visit of an expanded card: "Previous visit" and the day of that visit; a
// click opens the page.
class SubVisitCard {
public:
    static qreal height();
    static void paint(QPainter& painter, const QRectF& row, const QDateTime& baseDate, const QDateTime& now);
    // When an earlier visit was. An entry holds the visits of one page on one day, and only the time
    // of the last: every earlier visit was on that day, before it. So the row names the day: "Today"
    // for today (the card's own label, a time, belongs to the last visit), else the card's label.
    static QString timeLabel(const QDateTime& baseDate, const QDateTime& now);
    static void openPage(const QString& url);
};

} // namespace cadrix
