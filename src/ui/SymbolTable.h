#pragma once

#include "ui/Fonts.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace cadrix {

// The name table of the system symbols: each symbol name the views use ("xmark", "lock.shield",
// "checkmark.circle.fill", ...) maps to an SVG icon compiled into the application (":/symbols/").
// The icons are stroked outlines; the table also says how a symbol is made from its icon (filled
// shapes, cut-outs, a badge) and turns a weight into a stroke width. Drawing lives in Symbols (ui).
class SymbolTable {
public:
    enum class Look { outline, filled, filledFirst, filledFirstKnockout, badged };

    struct Entry {
        QString name;
        QString file; // icon file name without ".svg"
        Look look;
    };

    // One pass of drawing a symbol: an SVG document in black, drawn over the earlier passes or, for
    // a knockout pass, cut out of them.
    struct Layer {
        QByteArray svg;
        bool knockout = false;
    };

    static const QList<Entry>& entries();
    static std::optional<Entry> entry(const QString& name);
    static QString resourcePath(const Entry& entry);

    // Stroke width in the icons' 24-unit grid for a weight (regular is the set's own 2).
    static qreal strokeWidth(FontWeight weight);

    // The passes that draw the symbol at the given stroke width; empty for an unknown name or an
    // icon that cannot be read.
    static QList<Layer> layers(const QString& name, qreal strokeWidth);
};

} // namespace cadrix
