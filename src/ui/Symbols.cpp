/*
 * Renders a symbol's SymbolTable passes into a black alpha mask, caches that mask, and tints a
 * copy of it in the requested colour. paint() takes the pixel ratio from the painter's device,
 * centres the tinted image in the rectangle and snaps it to whole device pixels. Unknown or
 * unreadable names yield null images and one warning per name.
 */
#include "ui/Symbols.h"

#include "ui/SymbolTable.h"

#include <QCache>
#include <QPaintDevice>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QtMath>

namespace cadrix {

namespace {

// The black mask of a symbol, `side` device pixels square.
QImage renderMask(const QString& name, int side, FontWeight weight) {
    const auto layers = SymbolTable::layers(name, SymbolTable::strokeWidth(weight));
    if (layers.isEmpty())
        return {};
    QImage mask(side, side, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    // The passes draw in order onto one image. A knockout pass uses DestinationOut to clear what
    // earlier passes drew. A pass whose SVG fails to parse discards the whole mask.
    for (const auto& layer : layers) {
        QSvgRenderer renderer(layer.svg);
        if (!renderer.isValid())
            return {};
        p.setCompositionMode(layer.knockout ? QPainter::CompositionMode_DestinationOut
                                            : QPainter::CompositionMode_SourceOver);
        renderer.render(&p, QRectF(0, 0, side, side));
    }
    return mask;
}

QImage cachedMask(const QString& name, int side, FontWeight weight) {
    // Main thread only, like all painting.
    static QCache<QString, QImage> masks(8 * 1024 * 1024);
    const QString key = name + QLatin1Char('/') + QString::number(side) + QLatin1Char('/') +
                        QString::number(int(weight));
    if (const QImage* hit = masks.object(key))
        return *hit;
    const QImage mask = renderMask(name, side, weight);
    // Failures are not cached, so an unknown name is rendered again on every call, although the
    // warning prints only once.
    if (mask.isNull()) {
        static QSet<QString> reported;
        if (!reported.contains(name)) {
            reported.insert(name);
            qWarning("Unknown or unreadable symbol \"%s\"", qPrintable(name));
        }
        return {};
    }
    masks.insert(key, new QImage(mask), int(mask.sizeInBytes()));
    return mask;
}

} // namespace

bool Symbols::contains(const QString& name) { return SymbolTable::entry(name).has_value(); }

qreal Symbols::boxSize(qreal pointSize) { return pointSize * 1.2; }

QImage Symbols::image(const QString& name, qreal pointSize, FontWeight weight, const QColor& color, qreal dpr) {
    // The pixel side is the box size times the ratio, rounded and at least 1. For 13 points at
    // ratio 2 that is 13 × 1.2 × 2 = 31.2, giving 31 pixels.
    const int side = qMax(1, qRound(boxSize(pointSize) * dpr));
    QImage img = cachedMask(name, side, weight);
    if (img.isNull())
        return {};
    // The returned mask shares data with the cached copy; detaching first keeps the tint out of
    // the cache.
    img.detach();
    {
        QPainter p(&img);
        // SourceIn keeps the mask's alpha and replaces its colour, so antialiased edges keep their
        // coverage.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(img.rect(), color);
    }
    img.setDevicePixelRatio(dpr);
    return img;
}

QPixmap Symbols::pixmap(const QString& name, qreal pointSize, FontWeight weight, const QColor& color, qreal dpr) {
    return QPixmap::fromImage(image(name, pointSize, weight, color, dpr));
}

void Symbols::paint(QPainter& painter, const QRectF& rect, const QString& name, qreal pointSize, FontWeight weight,
                    const Color& color) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage img = image(name, pointSize, weight, color.resolve(), dpr);
    if (img.isNull())
        return;
    const QSizeF size = img.deviceIndependentSize();
    const QPointF topLeft(rect.center().x() - size.width() / 2.0, rect.center().y() - size.height() / 2.0);
    // Whole device pixels keep the strokes as sharp as the icon allows.
    const QPointF snapped(qRound(topLeft.x() * dpr) / dpr, qRound(topLeft.y() * dpr) / dpr);
    painter.drawImage(snapped, img);
}

} // namespace cadrix
