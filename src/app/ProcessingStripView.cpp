/*
 * Draws one progress strip: a pulsing dot, a monospaced message and an optional button, over the
 * window background. The constructor builds the child widgets once and setContent fills them, so a
 * strip can take new content in place. The dot's opacity pulse runs only while the view is shown:
 * showEvent starts a repeating animation, and hideEvent stops it and restores full opacity.
 */
#include "app/ProcessingStripView.h"

#include "ui/AnimatedValue.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/Label.h"

#include <QHBoxLayout>
#include <QPainter>

namespace cadrix {

namespace {

constexpr qreal dotSize = 6.0;

// The 6-point dot; it draws the strip's colour at the strip view's pulse opacity.
class Dot : public QWidget {
public:
    // The dot holds no colour of its own; the draw callback paints it. Changing the strip's colour
    // or pulse opacity and calling update() is therefore enough.
    explicit Dot(std::function<void(QPainter&, const QRectF&)> draw, QWidget* parent)
        : QWidget(parent), m_draw(std::move(draw)) {
        setFixedSize(int(dotSize), int(dotSize));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The whole widget rectangle is passed, so the ellipse fills the 6-by-6 square.
        m_draw(p, QRectF(rect()));
    }

private:
    std::function<void(QPainter&, const QRectF&)> m_draw;
};

} // namespace

ProcessingStripView::ProcessingStripView(const QString& message, const Color& color,
                                         const std::optional<QString>& actionLabel, std::function<void()> action,
                                         QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);

    // The callback reads m_color and m_pulseOpacity at paint time, so it always paints the current
    // content and pulse.
    m_dot = new Dot(
        [this](QPainter& p, const QRectF& r) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_color.opacity(m_pulseOpacity).resolve());
            p.drawEllipse(r);
        },
        this);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);

    m_message = new Label({}, Fonts::system(10, FontWeight::regular, FontDesign::monospaced),
                          SystemColor::secondaryLabel, this);
    m_message->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(m_message, 0, Qt::AlignVCenter);
    row->addStretch(1);

    m_button = new Button({}, Button::Style::bordered, Button::ControlSize::small,
                          Fonts::system(10, FontWeight::medium, FontDesign::monospaced), this);
    m_button->setAction([this] {
        // The action may replace this strip in place, and with it m_action: run a copy.
        if (const std::function<void()> action = m_action)
            action();
    });
    row->addWidget(m_button, 0, Qt::AlignVCenter);

    // Fixed vertical policy keeps the strip at its natural height; the section's Row animates its
    // own height around it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Appearance::repaintOnChange(this);
    // The constructor goes through the same path as later updates, so the button-visibility rule
    // lives only in setContent.
    setContent(message, color, actionLabel, std::move(action));
}

Color ProcessingStripView::dotColor(ProcessingStripManager::Tone tone) {
    using Tone = ProcessingStripManager::Tone;
    switch (tone) {
    case Tone::yellow:
        return SystemColor::yellow;
    case Tone::red:
        return SystemColor::red;
    case Tone::indigo:
        return SystemColor::indigo;
    case Tone::orange:
        return SystemColor::orange;
    case Tone::blue:
        return SystemColor::blue;
    case Tone::purple:
        return SystemColor::purple;
    }
    // Fallback for a tone outside the enum.
    return SystemColor::yellow;
}

void ProcessingStripView::setContent(const QString& message, const Color& color,
                                     const std::optional<QString>& actionLabel, std::function<void()> action) {
    m_message->setText(message);
    m_color = color;
    m_action = std::move(action);
    // The button needs both. A label with an empty action, or an action with no label, keeps it
    // hidden, and button() then returns nullptr.
    m_hasButton = actionLabel.has_value() && bool(m_action);
    // The text is cleared when there is no label, so a reused strip keeps no stale label.
    m_button->setText(actionLabel.value_or(QString()));
    m_button->setVisible(m_hasButton);
    // The dot repaints so a colour change shows at once, even between pulse steps.
    m_dot->update();
}

QString ProcessingStripView::message() const { return m_message->text(); }

void ProcessingStripView::setPulseOpacity(qreal opacity) {
    m_pulseOpacity = opacity;
    m_dot->update();
}

void ProcessingStripView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Stopping first keeps a repeated show from stacking a second animation on the dot.
    AnimatedValue::stop(m_pulse);
    setPulseOpacity(1.0);
    // Runs from 1.0 toward 0.2 over 0.7 s with ease-in-out, repeating; each step repaints the dot.
    m_pulse = AnimatedValue::run(this, Animation::easeInOut(0.7).repeatForever(true), 1.0, 0.2,
                                [this](qreal value) { setPulseOpacity(value); });
}

void ProcessingStripView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    AnimatedValue::stop(m_pulse);
    // Reset to 1.0 so a hidden strip reports full opacity.
    setPulseOpacity(1.0);
}

void ProcessingStripView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Filling with the window background makes the strip opaque over the screen beneath it.
    p.fillRect(rect(), Theme::shared().color(SystemColor::windowBackground));
}

} // namespace cadrix
