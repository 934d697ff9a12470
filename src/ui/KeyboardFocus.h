#pragma once

class QFocusEvent;

namespace cadrix {

// Whether a focus change came from the user's keyboard: a Tab or Backtab focus while the last input
// of the application was a key press. Qt also gives the Tab reason when the focused widget is
// hidden or removed after a click, and a control must not show its focus ring then.
// Main thread only.
bool isKeyboardFocus(const QFocusEvent* event);

// Starts watching the application's input for isKeyboardFocus(); a widget that asks it calls this
// when it is made, so that the first Tab already counts.
void watchInputForKeyboardFocus();

} // namespace cadrix
