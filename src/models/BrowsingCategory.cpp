/*
 * Keeps each category's raw text and its light and dark colours in one table indexed by the enum
 * value, so rawValue, color and allCases all read the same rows.
 */
#include "models/BrowsingCategory.h"

#include "models/RawValue.h"

#include <array>

namespace cadrix {

namespace {
struct CategoryLook {
    const char* rawValue;
    QRgb light;
    QRgb dark;
};

// Rows must stay in enum order, because rawValue and color index the table by m_value.
constexpr std::array<CategoryLook, 12> kLooks = {{
    {"technology", qRgb(0, 122, 255), qRgb(10, 132, 255)},    // blue
    {"finance", qRgb(0, 199, 190), qRgb(99, 230, 226)},       // mint
    {"entertainment", qRgb(255, 59, 48), qRgb(255, 69, 58)},  // red
    {"social", qRgb(175, 82, 222), qRgb(191, 90, 242)},       // purple
    {"shopping", qRgb(255, 204, 0), qRgb(255, 214, 10)},      // system yellow
    {"news", qRgb(48, 176, 199), qRgb(64, 200, 224)},         // teal
    {"health", qRgb(40, 205, 65), qRgb(50, 215, 75)},         // system green
    {"education", qRgb(88, 86, 214), qRgb(94, 92, 230)},      // indigo
    {"work", qRgb(52, 199, 89), qRgb(48, 209, 88)},           // green
    {"travel", qRgb(50, 173, 230), qRgb(100, 210, 255)},      // cyan
    {"email", qRgb(255, 149, 0), qRgb(255, 159, 10)},         // orange
    {"other", qRgb(142, 142, 147), qRgb(142, 142, 147)},      // gray
}};
// Checks that the table has one row per enum value, provided other stays the last case.
static_assert(kLooks.size() == BrowsingCategory::other + 1);
} // namespace

QString BrowsingCategory::rawValue() const { return QString::fromLatin1(kLooks[m_value].rawValue); }

QColor BrowsingCategory::color(bool darkAppearance) const {
    return QColor(darkAppearance ? kLooks[m_value].dark : kLooks[m_value].light);
}

// Cases are built from table indices, so they come out in enum order.
QList<BrowsingCategory> BrowsingCategory::allCases() {
    QList<BrowsingCategory> cases;
    for (int i = 0; i < int(kLooks.size()); ++i)
        cases.append(Value(i));
    return cases;
}

std::optional<BrowsingCategory> BrowsingCategory::fromRawValue(const QString& raw) {
    // Matching is on the exact raw text, so a capitalised label must be lower-cased first.
    return caseWithRawValue<BrowsingCategory>(allCases(), raw);
}

} // namespace cadrix
