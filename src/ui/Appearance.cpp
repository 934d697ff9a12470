/*
 * Applies the Fusion style, the body font and the current scheme's palette across the application.
 * It then keeps that palette in step with Theme's scheme signal; single widgets opt into repaints
 * on their own.
 */
#include "ui/Appearance.h"

#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

namespace cadrix {

void Appearance::install(QApplication& application) {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setFont(TextStyle(TextStyle::body).font());
    Theme& theme = Theme::shared();
    QApplication::setPalette(theme.palette());
    // The connection lasts as long as the application object, so every later scheme change
    // replaces the palette.
    QObject::connect(&theme, &Theme::colorSchemeChanged, &application,
                     [](ColorScheme scheme) { QApplication::setPalette(Theme::palette(scheme)); });
}

void Appearance::repaintOnChange(QWidget* widget) {
    QObject::connect(&Theme::shared(), &Theme::colorSchemeChanged, widget, [widget] { widget->update(); });
}

} // namespace cadrix
