#pragma once

#include <QString>
#include <initializer_list>
#include <optional>

namespace cadrix {

// The case of a raw-value enumeration whose raw value is exactly `raw` (case-sensitive), if any.
template <typename Enum, typename Cases>
std::optional<Enum> caseWithRawValue(const Cases& cases, const QString& raw) {
    for (Enum value : cases)
        if (value.rawValue() == raw)
            return value;
    return std::nullopt;
}

template <typename Enum>
std::optional<Enum> caseWithRawValue(std::initializer_list<Enum> cases, const QString& raw) {
    return caseWithRawValue<Enum, std::initializer_list<Enum>>(cases, raw);
}

} // namespace cadrix
