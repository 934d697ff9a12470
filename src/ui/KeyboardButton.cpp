/*
 * Makes a Qt button reachable by Tab and pressable by Return or Enter as well as Space. On each
 * focus-in it records whether the keyboard brought the focus, which showsFocusRing() reads.
 */
#include "ui/KeyboardButton.h"

#include "ui/KeyboardFocus.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace cadrix {

KeyboardButton::KeyboardButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    watchInputForKeyboardFocus();
}

void KeyboardButton::keyPressEvent(QKeyEvent* event) {
    // Return presses the focused button, as Space does.
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // animateClick shows the pressed state briefly and then clicks, as Space would;
        // auto-repeat is ignored so holding Return does not click repeatedly.
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void KeyboardButton::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = isKeyboardFocus(event);
    QAbstractButton::focusInEvent(event);
}

void KeyboardButton::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

} // namespace cadrix
