#pragma once

#include <QAbstractButton>

namespace cadrix {

// A button the keyboard can use: Tab reaches it, Space or Return presses it, and while it holds the
// focus that Tab gave it, showsFocusRing() tells its painting to draw the ring.
class KeyboardButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit KeyboardButton(QWidget* parent = nullptr);

protected:
    bool showsFocusRing() const { return m_keyboardFocus && hasFocus(); }

    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_keyboardFocus = false;
};

} // namespace cadrix
