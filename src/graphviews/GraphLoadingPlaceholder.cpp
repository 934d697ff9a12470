#include "graphviews/GraphLoadingPlaceholder.h"

#include "platform/Json.h"
#include "platform/PrivateThreadPool.h"
#include "ui/BandedPaint.h"
#include "ui/Fonts.h"
#include "ui/Label.h"
#include "ui/Theme.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace cadrix {

namespace {

struct PlaceholderNode {
    double x;
    double y;
    double r;
};

constexpr PlaceholderNode kNodes[] = {
    {0.50, 0.38, 44}, {0.28, 0.52, 34}, {0.72, 0.55, 36}, {0.40, 0.68, 26}, {0.62, 0.25, 28},
    {0.18, 0.33, 22}, {0.80, 0.72, 20}, {0.55, 0.78, 24}, {0.35, 0.22, 20}, {0.75, 0.42, 22},
};
constexpr std::pair<int, int> kEdges[] = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 6}, {2, 7}, {3, 7}, {4, 9}, {5, 8}};

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// The circles and lines at full strength (a frame scales them by the pulse) on a transparent image of
// `pixels`, for a widget of `size` points.
QImage drawPicture(QSize pixels, QSizeF size, qreal ratio, QColor primary) {
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    const double W = size.width();
    const double H = size.height();
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Band by band: the picture is drawn on a worker, but the raster engine would still hand a taller
    // fill to the global pool and wait for it.
    for (int top = 0; top < H; top += paintBandHeight(ratio)) {
        painter.setClipRect(QRectF(0, top, W, paintBandHeight(ratio)));
        painter.setPen(QPen(withOpacity(primary, 0.35), 1));
        painter.setBrush(Qt::NoBrush);
        for (const auto& [a, b] : kEdges)
            painter.drawLine(QPointF(kNodes[a].x * W, kNodes[a].y * H), QPointF(kNodes[b].x * W, kNodes[b].y * H));
        painter.setPen(QPen(withOpacity(primary, 0.45), 1.5));
        painter.setBrush(withOpacity(primary, 0.18));
        for (const PlaceholderNode& n : kNodes)
            painter.drawEllipse(QRectF(n.x * W - n.r, n.y * H - n.r, 2 * n.r, 2 * n.r));
    }
    return picture;
}

// Pictures are drawn on a thread of their own (a picture costs a frame's time or more); the global pool
// may be held by long work.
QThreadPool& picturePool() {
    static QThreadPool* pool = newPrivateThreadPool(1);
    return *pool;
}

} // namespace

GraphLoadingPlaceholder::GraphLoadingPlaceholder(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 40);
    column->addStretch(1);
    column->addWidget(new Label(QStringLiteral("Building knowledge graph…"),
                                Fonts::system(12, FontWeight::regular, FontDesign::monospaced), SystemColor::secondaryLabel, this),
                      0, Qt::AlignHCenter);
}

double GraphLoadingPlaceholder::pulse(double t) { return std::sin(1.6 * t) * 0.2 + 0.35; }

void GraphLoadingPlaceholder::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer->start();
}

void GraphLoadingPlaceholder::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer->stop();
}

// The picture for the widget's size and colours; until it is drawn, the last one (or none).
const QImage& GraphLoadingPlaceholder::picture() {
    const QColor primary = Theme::shared().color(SystemColor::label);
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    const bool current = m_picture.size() == pixels && m_pictureColor == primary && m_picture.devicePixelRatio() == ratio;
    if (current || (m_drawing && m_drawingSize == pixels && m_drawingColor == primary))
        return m_picture;
    m_drawing = true;
    m_drawingSize = pixels;
    m_drawingColor = primary;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, pixels, primary] {
        watcher->deleteLater();
        if (pixels != m_drawingSize || primary != m_drawingColor)
            return; // a newer picture is on its way
        m_drawing = false;
        m_picture = watcher->result();
        m_pictureColor = primary;
        update();
    });
    watcher->setFuture(QtConcurrent::run(&picturePool(), drawPicture, pixels, QSizeF(size()), ratio, primary));
    return m_picture;
}

void GraphLoadingPlaceholder::paintEvent(QPaintEvent* event) {
    const double t = json::toReferenceSeconds(QDateTime::currentDateTimeUtc());
    const QImage& image = picture();
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.setOpacity(pulse(t));
    drawImageInBands(painter, QPointF(0, 0), image, event->rect());
}

} // namespace cadrix
