#include "graphviews/GraphLoadingPlaceholder.h"

#include "platform/Json.h"
#include "ui/Fonts.h"
#include "ui/Label.h"
#include "ui/Theme.h"

#include <QDateTime>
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

void GraphLoadingPlaceholder::paintEvent(QPaintEvent*) {
    const double t = json::toReferenceSeconds(QDateTime::currentDateTimeUtc());
    const double p = pulse(t);
    const double W = width();
    const double H = height();
    const QColor primary = Theme::shared().color(SystemColor::label);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(primary, 0.35 * p), 1));
    for (const auto& [a, b] : kEdges)
        painter.drawLine(QPointF(kNodes[a].x * W, kNodes[a].y * H), QPointF(kNodes[b].x * W, kNodes[b].y * H));
    painter.setPen(QPen(withOpacity(primary, 0.45 * p), 1.5));
    painter.setBrush(withOpacity(primary, 0.18 * p));
    for (const PlaceholderNode& n : kNodes)
        painter.drawEllipse(QRectF(n.x * W - n.r, n.y * H - n.r, 2 * n.r, 2 * n.r));
}

} // namespace cadrix
