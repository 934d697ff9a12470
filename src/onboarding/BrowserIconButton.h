#pragma once

#include "models/BrowserKind.h"
#include "ui/KeyboardButton.h"

#include <QPixmap>
#include <QPointer>
#include "ui/AnimatedValue.h"
#include <functional>

namespace cadrix {

// One tile of the browser picker: the browser's picture on an 80-point white rounded tile (ringed in
// the accent colour when selected), its name, and "Not installed" under a browser that is not. A tap
// on an installed browser's tile bounces it (0.85, then a spring back to 1) and runs the action; an
// uninstalled tile is dimmed and takes no taps. Tab reaches an installed browser's tile, which then
// shows a focus ring, and Space or Return choose it as a tap does.
class BrowserIconButton : public KeyboardButton {
    Q_OBJECT
public:
    BrowserIconButton(BrowserKind browser, std::function<void()> action, QWidget* parent = nullptr);

    using KeyboardButton::showsFocusRing;

    BrowserKind browser() const { return m_browser; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setInstalled(bool installed);
    bool isInstalled() const { return m_installed; }
    qreal reboundScale() const { return m_reboundScale; }

    // A tap, as the pointer makes it.
    void tap();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The whole tile takes clicks, not only the picture.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QRectF tileRect() const;

    BrowserKind m_browser;
    std::function<void()> m_action;
    bool m_selected = false;
    bool m_installed = false;
    qreal m_reboundScale = 1.0;
    QPixmap m_image;
    QPointer<AnimatedValue> m_rebound;
};

} // namespace cadrix
