/*
 * Draws twelve spokes around the centre and fades each one by its age behind the newest. A timer
 * advances the newest spoke on every tick while the widget is shown, so a full turn takes about a
 * second. The diameter sets the size hint and caps the drawn size.
 */
#include "ui/ProgressSpinner.h"

#include "ui/Appearance.h"

#include <QPainter>
#include <QtMath>

namespace cadrix {

namespace {
constexpr int spokes = 12;
}

ProgressSpinner::ProgressSpinner(qreal diameter, QWidget* parent) : QWidget(parent), m_diameter(diameter) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Integer division gives 83 ms per spoke, so one turn takes 996 ms.
    m_timer.setInterval(1000 / spokes);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
    Appearance::repaintOnChange(this);
}

QSize ProgressSpinner::sizeHint() const { return QSize(qCeil(m_diameter), qCeil(m_diameter)); }

void ProgressSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer.start();
}

void ProgressSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer.stop();
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The smaller of the widget's side and the diameter, so a widget larger than the diameter does
    // not enlarge the spinner.
    const qreal side = qMin<qreal>(qMin(width(), height()), m_diameter);
    const qreal outer = side / 2.0;
    const qreal inner = outer * 0.45;
    const QColor base = Color(SystemColor::secondaryLabel).resolve();
    p.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < spokes; ++i) {
        // The newest spoke is the darkest; the others fade behind it.
        const int age = (m_step - i + spokes) % spokes;
        QColor color = base;
        // Opacity falls linearly, from the base alpha at age 0 to a quarter of it at age 11.
        color.setAlphaF(base.alphaF() * (1.0 - 0.75 * age / qreal(spokes - 1)));
        p.save();
        p.rotate(360.0 * i / spokes);
        p.setPen(QPen(color, qMax<qreal>(1.5, side / 11.0), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -inner), QPointF(0, -outer + side / 20.0));
        p.restore();
    }
}

} // namespace cadrix
