/*
 * Runs a timed confetti burst over a widget. The particles are generated once, in the constructor.
 * The first show starts run(), a coroutine that sleeps for the start delay, stamps the start time,
 * drives repaints with a 16 ms timer, and stops after duration plus the settle time. paintEvent
 * places each particle from the elapsed time alone. Time comes from the injected clock, or from
 * the shared clock when none is given.
 */
#include "notifications/ConfettiOverlay.h"

#include "platform/Clock.h"
#include "ui/Color.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace cadrix {

ConfettiOverlay::ConfettiOverlay(const QColor& accentColor, int particleCount, const QSizeF& canvasSize, double duration,
                                 double startDelay, Clock* clock, QWidget* parent)
    : QWidget(parent),
      m_accentColor(accentColor),
      m_canvasSize(canvasSize),
      m_duration(duration),
      m_startDelay(startDelay),
      m_clock(clock),
      m_particles(ConfettiParticle::burst(particleCount, canvasSize.width(), canvasSize.height(), duration)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // At most 60 frames a second while the burst runs.
    m_frames.setInterval(16);
    // qOverload picks the argument-less update(), since QWidget::update has several overloads.
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

ConfettiOverlay::~ConfettiOverlay() = default;

Clock& ConfettiOverlay::clock() const { return m_clock ? *m_clock : Clock::shared(); }

double ConfettiOverlay::elapsed() const {
    if (!m_startedAt)
        return -1;
    // Measured on the continuous clock from the stamped start, so it cannot run backwards.
    return std::chrono::duration<double>(clock().continuousNow() - *m_startedAt).count();
}

void ConfettiOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The burst is scheduled only once per widget: hiding and showing it again does not restart
    // it.
    if (!m_scheduled) {
        m_scheduled = true;
        run();
    }
}

QCoro::Task<void> ConfettiOverlay::run() {
    QPointer<ConfettiOverlay> self(this);
    Clock& clock = this->clock();
    const auto ms = [](double seconds) { return std::chrono::milliseconds(qint64(seconds * 1000)); };
    co_await clock.sleep(ms(m_startDelay));
    // The widget may be destroyed while the coroutine sleeps, so after every wait it checks the
    // guarded pointer before touching a member.
    if (!self)
        co_return;
    m_startedAt = clock.continuousNow();
    // With no particles there is nothing to animate, so no frame timer runs.
    if (!m_particles.isEmpty())
        m_frames.start();
    // Timed from the start, not from the show. With a duration of 1.2 s and a 0.5 s delay, drawing
    // ends 2.0 s after the show.
    co_await clock.sleep(ms(m_duration + settleSeconds));
    if (!self)
        co_return;
    m_finished = true;
    m_frames.stop();
    update();
}

void ConfettiOverlay::paintEvent(QPaintEvent*) {
    const double t = elapsed();
    // Before the start (-1) or after it finishes, the overlay paints nothing.
    if (t < 0 || m_finished)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Centres the particle canvas in the widget, whatever size the widget is.
    p.translate((width() - m_canvasSize.width()) / 2, (height() - m_canvasSize.height()) / 2);
    for (const ConfettiParticle& particle : m_particles) {
        const double opacity = particle.opacityAt(t);
        // Particles past their life have opacity 0 and are skipped without saving the painter
        // state.
        if (opacity <= 0)
            continue;
        p.save();
        p.translate(particle.centerAt(t));
        p.rotate(particle.rotationAt(t));
        p.setOpacity(opacity);
        p.setBrush(Color(particle.color).resolve());
        // A rectangle 0.6 times as tall as it is wide, centred on the origin so the rotation spins
        // it about its middle. A size of 5 gives a 5 by 3 piece.
        const QRectF shape(-particle.size / 2, -0.3 * particle.size, particle.size, 0.6 * particle.size);
        p.drawRoundedRect(shape, 1, 1);
        p.restore();
    }
}

} // namespace cadrix
