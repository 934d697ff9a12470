/*
 * Builds a seeded permutation table once and evaluates two-dimensional simplex noise from it. The
 * input is skewed to find its triangular cell, each of the three corners adds a falloff-weighted
 * gradient term, and the table picks each corner's gradient. The table is doubled to 512 entries
 * because the index sums reach at most 255 + 1 + 255 = 511, so they need no wrap.
 */
#include "onboarding/SimplexNoise.h"

#include <cmath>
#include <numeric>
#include <utility>

namespace cadrix {

SimplexNoise::SimplexNoise(quint64 seed) {
    std::iota(m_perm.begin(), m_perm.begin() + 256, 0);
    quint64 state = seed;
    // A Fisher–Yates shuffle from the top down, taking j in 0...i from the generator's high bits.
    for (int i = 255; i >= 1; --i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL; // MMIX generator, modulo 2^64
        const int j = int((state >> 33) % quint64(i + 1));
        std::swap(m_perm[size_t(i)], m_perm[size_t(j)]);
    }
    std::copy(m_perm.begin(), m_perm.begin() + 256, m_perm.begin() + 256);
}

namespace {
constexpr float gradients[8][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};

inline float corner(int gradient, float x, float y) {
    // A corner contributes only within squared distance 0.5, and (0.5 − d²)⁴ falls smoothly to
    // zero at that edge.
    const float w = 0.5f - x * x - y * y;
    if (w <= 0.0f)
        return 0.0f;
    const float w2 = w * w;
    return w2 * w2 * (gradients[gradient][0] * x + gradients[gradient][1] * y);
}
} // namespace

float SimplexNoise::noise(float x, float y) const {
    constexpr float F = 0.36602542f;
    constexpr float G = 0.21132487f;
    // Non-finite input or input beyond the integer range has no cell; it gives silence.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e15f || std::fabs(y) > 1e15f)
        return 0.0f;
    const float s = (x + y) * F;
    const qint64 i = qint64(std::floor(x + s));
    const qint64 j = qint64(std::floor(y + s));
    const float u = float(i + j) * G;
    const float x0 = x - (float(i) - u);
    const float y0 = y - (float(j) - u);
    // Whichever offset is larger picks the lower or upper triangle of the cell, and so the middle
    // corner's step.
    const int i1 = x0 > y0 ? 1 : 0;
    const int j1 = x0 > y0 ? 0 : 1;
    const float x1 = x0 - float(i1) + G;
    const float y1 = y0 - float(j1) + G;
    // The far corner lies one step along both axes, and its unskew offset is twice G.
    const float x2 = x0 - 1.0f + 0.42264974f;
    const float y2 = y0 - 1.0f + 0.42264974f;
    // Masking wraps the lattice every 256 cells; this also works for negative cells.
    const int ii = int(i & 255);
    const int jj = int(j & 255);
    const auto& p = m_perm;
    // Taking the value modulo 8 picks one of the eight gradient directions.
    const int g0 = p[size_t(ii + p[size_t(jj)])] % 8;
    const int g1 = p[size_t(ii + i1 + p[size_t((jj + j1) & 255)])] % 8;
    const int g2 = p[size_t(ii + 1 + p[size_t((jj + 1) & 255)])] % 8;
    return 70.0f * (corner(g0, x0, y0) + corner(g1, x1, y1) + corner(g2, x2, y2));
}

} // namespace cadrix
