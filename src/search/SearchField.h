#pragma once

#include <QFont>
#include <QString>

class QLineEdit;
class QWidget;

namespace cadrix {

// A borderless single-line text field on a clear background, in the label colour of the theme,
// with a placeholder; the text fields of the search, mini and nickname bars.
QLineEdit* makeSearchField(const QString& placeholder, const QFont& font, QWidget* parent);

} // namespace cadrix
