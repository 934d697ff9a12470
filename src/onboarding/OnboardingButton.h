#pragma once

#include "ui/KeyboardButton.h"

namespace cadrix {

// The button of the first-run screens: a 13-point monospaced medium label, 180 points wide, on a
// small rounded face in the window colour with two soft shades and a hairline edge. Ctrl+Return
// presses it while it is enabled; a disabled button is dimmed (label at half strength, the whole
// at 0.6, fainter shades). Tab reaches it (ringed in the accent colour) and Return or Space press it.
class OnboardingButton : public KeyboardButton {
    Q_OBJECT
public:
    explicit OnboardingButton(const QString& title, QWidget* parent = nullptr);

    using KeyboardButton::showsFocusRing;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The face, inside the room left around it for the shades.
    QRectF faceRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};

} // namespace cadrix
