#pragma once

#include "models/BrowserKind.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace cadrix {

// The pictures named "browser_" plus a browser's raw value, shared by the browser picker and the
// settings screen. On Linux an installed browser shows its own icon, the one its desktop entry names
// with "Icon=" (a theme icon name or a file path); a browser without one (Safari, Arc and Dia have
// no Linux build) shows a drawn badge of our own: its initial on a disc of its own colour.
class BrowserImages {
public:
    // The picture fitted into a square of `side` points.
    static QPixmap pixmap(BrowserKind browser, qreal side, qreal devicePixelRatio);

    // The "Icon=" value of the browser's installed desktop entry; empty when there is none.
    static QString desktopEntryIcon(BrowserKind browser);
    // The icon a desktop entry's "Icon=" value names; null when it cannot be found.
    static QIcon iconNamed(const QString& iconValue);
    static QPixmap badge(BrowserKind browser, qreal side, qreal devicePixelRatio);
};

} // namespace cadrix
