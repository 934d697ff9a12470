/*
 * Creates a frameless line edit with the given font and placeholder, colours it from the current
 * theme, and colours it again whenever the theme's colour scheme changes.
 */
#include "search/SearchField.h"

#include "ui/Color.h"

#include <QLineEdit>

namespace cadrix {

namespace {
// A transparent Base lets the parent's painting show through. The text colours are resolved at
// call time, which is why they are set again on a scheme change.
void applyColors(QLineEdit* field) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Color(SystemColor::label).resolve());
    palette.setColor(QPalette::PlaceholderText, Color(SystemColor::tertiaryLabel).resolve());
    field->setPalette(palette);
}
} // namespace

QLineEdit* makeSearchField(const QString& placeholder, const QFont& font, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setFrame(false);
    field->setFont(font);
    field->setPlaceholderText(placeholder);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    applyColors(field);
    // The field is the context of the connection, so the connection ends when the field is
    // destroyed.
    QObject::connect(&Theme::shared(), &Theme::colorSchemeChanged, field, [field] { applyColors(field); });
    return field;
}

} // namespace cadrix
