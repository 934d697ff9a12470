#pragma once

#include <QFont>
#include <QPointF>

class QPainter;

namespace cadrix {

// The product word "Norvo" as the first-run screens draw it.
class ProductWord {
public:
    static inline const QString text = QStringLiteral("Norvo");

    // The word in its custom font at the given size.
    static QFont font(qreal size);
    // Paints the word with its centre on `centre`, in the painter's pen.
    static void paint(QPainter& painter, const QFont& font, const QPointF& centre);
    static qreal width(const QFont& font);
};

} // namespace cadrix
