#pragma once

#include <QList>

class QFocusEvent;
class QWidget;

namespace cadrix {

// Whether a focus change came from the user's keyboard: a Tab or Backtab focus while the last input
// of the application was a key press. Qt also gives the Tab reason when the focused widget is
// hidden or removed after a click, and a control must not show its focus ring then.
// Main thread only.
bool isKeyboardFocus(const QFocusEvent* event);

// Starts watching the application's input for isKeyboardFocus(); a widget that asks it calls this
// when it is made, so that the first Tab already counts.
void watchInputForKeyboardFocus();

// A widget given a parent joins the end of its window's Tab order, after every widget made before
// it, wherever it stands on screen. These put a widget made later back in its place.
// The widget and its descendants, in their present Tab order.
QList<QWidget*> tabOrderOf(QWidget* widget);
// Puts `widgets`, in their order, right after `after` in the Tab order (all in one window), also
// those that take no focus now.
void placeInTabOrder(QWidget* after, const QList<QWidget*>& widgets);

} // namespace cadrix
