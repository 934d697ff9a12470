/*
 * Assembles the onboarding view. A grid layout puts the demonstration FadeStack and the front
 * column in one cell, and the confetti overlay floats above both as a free child. OnboardingFlow
 * holds the state: button clicks go to press(), and its signals switch screens through showScreen,
 * show and place the overlay, and start bursts. Every screen change builds a new demonstration
 * widget.
 */
#include "onboarding/OnboardingView.h"

#include "onboarding/MindmapAnimationView.h"
#include "onboarding/NorvoAnimationView.h"
#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingConfettiOverlay.h"
#include "onboarding/OnboardingHeader.h"
#include "onboarding/TodoAnimationView.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "ui/AnimatedValue.h"
#include "ui/Appearance.h"
#include "ui/Color.h"
#include "ui/FadeStack.h"
#include "ui/Fonts.h"
#include "ui/Label.h"

#include <QGridLayout>
#include <QPainter>
#include <QRadialGradient>
#include <QShowEvent>
#include <QVBoxLayout>

namespace cadrix {

namespace {
// The veil over the mind map: the window colour, strongest in the middle behind the texts.
class RadialVeil : public QWidget {
public:
    explicit RadialVeil(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    // Full 0.85 alpha inside a 60-point disc, fading to transparent at radius 340. The default pad
    // spread keeps the outside transparent.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor window = Color(SystemColor::windowBackground).resolve();
        QRadialGradient veil(QRectF(rect()).center(), 340);
        QColor inner = window, outer = window;
        inner.setAlphaF(0.85f);
        outer.setAlphaF(0.0f);
        veil.setColorAt(0.0, inner);
        veil.setColorAt(60.0 / 340.0, inner);
        veil.setColorAt(1.0, outer);
        p.fillRect(rect(), veil);
    }
};

// A demonstration inside insets of its own.
QWidget* inset(QWidget* content, int top, int bottom) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, top, 0, bottom);
    layout->addWidget(content);
    return holder;
}
} // namespace

OnboardingView::OnboardingView(BrowserHistoryService& historyService, QWidget* parent)
    : OnboardingView(historyService, {}, parent) {}

// The flow is parented to this view, so it is deleted with it.
OnboardingView::OnboardingView(BrowserHistoryService&, AnalyticsCapture capture, QWidget* parent)
    : QWidget(parent), m_flow(new OnboardingFlow(Clock::shared(), UserDefaults::shared(), std::move(capture), this)) {
    Appearance::repaintOnChange(this);
    auto* layers = new QGridLayout(this);
    layers->setContentsMargins(0, 0, 0, 0);

    // The stack goes into cell (0, 0) first, so the front column added later to the same cell lies
    // over it.
    m_demos = new FadeStack(this);
    layers->addWidget(m_demos, 0, 0);

    auto* front = new QWidget(this);
    auto* column = new QVBoxLayout(front);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new OnboardingHeader(front));
    m_title = new Label({}, Fonts::system(20, FontWeight::semibold, FontDesign::monospaced), SystemColor::label, front);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setContentsMargins(48, 0, 48, 0);
    column->addWidget(m_title);
    column->addStretch(1);

    m_body = new Label({}, Fonts::system(12, FontWeight::regular, FontDesign::monospaced), SystemColor::secondaryLabel, front);
    m_body->setAlignment(Qt::AlignCenter);
    m_body->setWordWrap(true);
    m_body->setContentsMargins(48, 0, 48, 0);
    m_body->setTextFormat(Qt::RichText); // for the line spacing of 4
    column->addWidget(m_body);
    column->addSpacing(16 - 6); // the button keeps 6 points of room for its shades
    m_button = new OnboardingButton(QString(), front);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    // 32 points below the button, less the 6 it already keeps for its shades.
    column->addSpacing(32 - 6);
    layers->addWidget(front, 0, 0);

    // Kept out of the layout, so it stays wherever placeConfetti moves it, overlapping the column.
    // It stays hidden until the flow turns the confetti on.
    m_confetti = new OnboardingConfettiOverlay(this);
    m_confetti->hide();

    connect(m_button, &QAbstractButton::clicked, m_flow, &OnboardingFlow::press);
    connect(m_flow, &OnboardingFlow::currentScreenChanged, this, [this](int screen) { showScreen(screen, true); });
    // Placed and raised each time it appears, so it follows the button and stays above the front
    // column.
    connect(m_flow, &OnboardingFlow::showConfettiChanged, this, [this](bool shown) {
        m_confetti->setVisible(shown);
        if (shown) {
            placeConfetti();
            m_confetti->raise();
        }
    });
    connect(m_flow, &OnboardingFlow::confettiBurst, m_confetti, &OnboardingConfettiOverlay::burst);
    // The first screen appears without fading. Its analytics event is sent from showEvent, not
    // here.
    showScreen(0, false);
}

// Each call makes a new widget. Screen 2, and any other value, gets the to-do demonstration.
QWidget* OnboardingView::makeDemonstration(int screen) {
    switch (screen) {
    case 0:
        return new NorvoAnimationView;
    case 1: {
        auto* holder = new QWidget;
        auto* grid = new QGridLayout(holder);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->addWidget(new MindmapAnimationView(holder), 0, 0);
        grid->addWidget(new RadialVeil(holder), 0, 0);
        return holder;
    }
    default:
        return inset(new TodoAnimationView, 100, 140);
    }
}

QWidget* OnboardingView::demonstration() const { return m_demos->currentWidget(); }

void OnboardingView::showScreen(int screen, bool animated) {
    const OnboardingFlow::ScreenText text = OnboardingFlow::screenText(screen);
    m_title->setText(text.title);
    // The body goes through rich text with a line height of font height + 4 px; a 15-high font
    // gives 19px. The text is escaped, so a "<" in it shows as itself.
    m_body->setText(QStringLiteral("<div style=\"line-height: %1px\">%2</div>")
                        .arg(QFontMetrics(m_body->font()).height() + 4)
                        .arg(text.body.toHtmlEscaped()));
    m_button->setText(m_flow->buttonTitle());
    // When animated, both labels fade in by running their colour's opacity from 0 to 1.
    if (animated) {
        // The texts come in over 0.3 s (ease-in-out).
        for (auto [label, color] : {std::pair{m_title, SystemColor::label}, std::pair{m_body, SystemColor::secondaryLabel}})
            AnimatedValue::run(label, Animation::easeInOut(0.3), 0.0, 1.0,
                              [label, color](qreal v) { label->setColor(Color(color).opacity(v)); });
    }
    // Without animation the new demonstration replaces the old one at once; with it, the swap
    // fades over 0.35 s.
    m_demos->setCurrentWidget(makeDemonstration(screen), animated ? std::optional(Animation::easeInOut(0.35)) : std::nullopt,
                              FadeStack::Outgoing::discard);
}

void OnboardingView::placeConfetti() {
    // Centres the overlay on the button's centre in view coordinates. A button centred at (300,
    // 500) puts the 320 × 130 overlay at (140, 435).
    const QPoint centre = m_button->mapTo(this, m_button->rect().center());
    m_confetti->move(centre - QPoint(m_confetti->width() / 2, m_confetti->height() / 2));
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore. Only the first
    // non-spontaneous show reports the appearance, and only once.
    if (event->spontaneous() || m_appeared)
        return;
    m_appeared = true;
    m_flow->appeared();
}

void OnboardingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The button moves with the layout, so the overlay is re-centred on it after each resize.
    placeConfetti();
}

void OnboardingView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Color(SystemColor::windowBackground).resolve());
}

} // namespace cadrix
