/*
 * Picks an accent colour from a category's text, falling back to the system accent colour.
 */
#include "notifications/CategoryAccent.h"

#include "models/BrowsingCategory.h"

namespace cadrix {

QColor categoryAccentColor(const QString& category, ColorScheme scheme) {
    // The text is lower-cased first because fromRawValue compares exactly.
    if (const std::optional<BrowsingCategory> known = BrowsingCategory::fromRawValue(category.toLower()))
        return known->color(scheme == ColorScheme::dark);
    return Theme::systemColor(SystemColor::accent, scheme);
}

} // namespace cadrix
