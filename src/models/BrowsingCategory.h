#pragma once

#include <QColor>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

namespace cadrix {

// The category vocabulary of domains, with the colour each is drawn in. The raw values are lower
// case; the model writes labels capitalised ("Technology"), so views lower-case a label before
// reading it back.
class BrowsingCategory {
public:
    enum Value { technology, finance, entertainment, social, shopping, news, health, education, work, travel, email, other };

    constexpr BrowsingCategory(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    QString rawValue() const;
    static std::optional<BrowsingCategory> fromRawValue(const QString& raw);
    static QList<BrowsingCategory> allCases();

    // The standard colours of the interface, in their light or dark appearance. `shopping` and
    // `health` use the window system's own yellow and green, so `health` and `work` are two
    // different greens.
    QColor color(bool darkAppearance = false) const;

private:
    Value m_value;
};

inline size_t qHash(BrowsingCategory category, size_t seed = 0) noexcept { return ::qHash(int(category), seed); }

} // namespace cadrix
