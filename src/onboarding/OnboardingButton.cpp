/*
 * Makes and paints the first-run button on top of KeyboardButton. The constructor sets the title,
 * font, fixed size policy and two window-wide shortcuts. sizeHint adds shadeRoom on every side,
 * faceRect takes it back off, and paintEvent draws shades, face, label, edge and focus ring around
 * that face.
 */
#include "onboarding/OnboardingButton.h"

#include "ui/Appearance.h"
#include "ui/Color.h"
#include "ui/Fonts.h"
#include "ui/SoftShadow.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QShortcut>

namespace cadrix {

namespace {
// Room on each side for the shades and for the focus ring, which reaches 2 beyond the face.
constexpr qreal shadeRoom = 6.0;
constexpr qreal faceWidth = 180.0;
constexpr qreal cornerRadius = 4.0;
constexpr qreal focusRingWidth = 2.0;
} // namespace

OnboardingButton::OnboardingButton(const QString& title, QWidget* parent) : KeyboardButton(parent) {
    setText(title);
    setFont(Fonts::system(13, FontWeight::medium, FontDesign::monospaced));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Both the main Return key and the keypad Enter count. With window context the shortcut fires
    // from anywhere in the window, so the lambda checks enabled and visible before clicking.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (isEnabled() && isVisible())
                click();
        });
    }
    Appearance::repaintOnChange(this);
}

QSize OnboardingButton::sizeHint() const {
    const qreal textHeight = QFontMetricsF(font()).height();
    // For a text height of 16 this gives 192 × 44: 180 plus 12 wide, and 16 + 16 + 12 high.
    return QSizeF(faceWidth + 2 * shadeRoom, textHeight + 16 + 2 * shadeRoom).toSize();
}

QRectF OnboardingButton::faceRect() const { return QRectF(rect()).adjusted(shadeRoom, shadeRoom, -shadeRoom, -shadeRoom); }

void OnboardingButton::changeEvent(QEvent* event) {
    KeyboardButton::changeEvent(event);
    // Enabling or disabling changes the dimming, so the button repaints.
    if (event->type() == QEvent::EnabledChange)
        update();
}

void OnboardingButton::paintEvent(QPaintEvent*) {
    const bool enabled = isEnabled();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pressed button is drawn at 0.7 and a disabled one at 0.6. This opacity applies to
    // everything below until the focus ring sets it back to 1.
    p.setOpacity(enabled ? (isDown() ? 0.7 : 1.0) : 0.6);
    const QRectF face = faceRect();
    SoftShadow::paint(p, face, cornerRadius, {Color(Qt::black).opacity(enabled ? 0.12 : 0.04), 1, 0, 1});
    SoftShadow::paint(p, face, cornerRadius, {Color(Qt::black).opacity(enabled ? 0.06 : 0.02), 3, 0, 2});
    p.setPen(Qt::NoPen);
    p.setBrush(Color(SystemColor::windowBackground).resolve());
    p.drawRoundedRect(face, cornerRadius, cornerRadius);

    p.setFont(font());
    p.setPen(Color(SystemColor::secondaryLabel).opacity(enabled ? 1.0 : 0.5).resolve());
    p.drawText(face, Qt::AlignCenter, text());

    QPen edge(Color(SystemColor::separator).opacity(0.3).resolve(), 0.5);
    p.setPen(edge);
    p.setBrush(Qt::NoBrush);
    // Inset by a quarter point, half the pen width, so the hairline stays inside the face.
    p.drawRoundedRect(face.adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius, cornerRadius);

    // The ring is drawn 2 outside the face with its radius grown by 2, keeping its corners
    // concentric with the face's.
    if (showsFocusRing()) {
        p.setOpacity(1.0);
        p.setPen(QPen(Color(SystemColor::accent).resolve(), focusRingWidth));
        p.drawRoundedRect(face.adjusted(-2, -2, 2, 2), cornerRadius + 2, cornerRadius + 2);
    }
}

} // namespace cadrix
