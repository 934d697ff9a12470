#pragma once

#include "ui/Theme.h"

#include <QColor>
#include <QString>

namespace cadrix {

// The accent colour of a to-do, reminder or insight by its category text: the colour of the browsing
// category it names in any letter case, else the system accent colour.
QColor categoryAccentColor(const QString& category, ColorScheme scheme);

} // namespace cadrix
