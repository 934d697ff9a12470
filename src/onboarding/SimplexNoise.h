#pragma once

#include <QtGlobal>
#include <array>

namespace cadrix {

// Standard two-dimensional simplex noise in single precision, over a permutation of 0...255 shuffled
// by a seeded linear congruential generator, so that one seed always gives the same field.
class SimplexNoise {
public:
    explicit SimplexNoise(quint64 seed);

    // About -1...1; smooth in x and y.
    float noise(float x, float y) const;

    // 512 entries: the shuffled 0...255 followed by a copy of itself.
    const std::array<int, 512>& perm() const { return m_perm; }

private:
    std::array<int, 512> m_perm{};
};

} // namespace cadrix
