#pragma once

class QApplication;
class QWidget;

namespace cadrix {

// Puts the theme on the standard widgets of the application: the same widget style on every
// machine, the system font (body size) as the default font, and the palette of the current colour
// scheme, replaced whenever the scheme changes. Custom-drawn widgets resolve their colours through
// Theme/Color when they paint; repaintOnChange() makes a widget repaint when the scheme changes.
class Appearance {
public:
    static void install(QApplication& application);
    static void repaintOnChange(QWidget* widget);
};

} // namespace cadrix
