#pragma once

#include <QRandomGenerator>

namespace cadrix {

// Uniform random numbers in closed ranges, as the animations draw them: a single-precision value
// from an integer k drawn from 0...2^24 (a + (b - a) * k / 2^24). Seeded from the system's secure
// source unless a seed is given (tests and benchmarks).
class UniformRandom {
public:
    UniformRandom() : m_generator(QRandomGenerator::securelySeeded()) {}
    explicit UniformRandom(quint32 seed) : m_generator(seed) {}

    float uniform(float a, float b) {
        constexpr quint32 steps = 1u << 24;
        const quint32 k = m_generator.bounded(steps + 1);
        return a + (b - a) * (float(k) / float(steps));
    }
    double uniform(double a, double b) {
        constexpr quint32 steps = 1u << 24;
        return a + (b - a) * (double(m_generator.bounded(steps + 1)) / double(steps));
    }
    int bounded(int count) { return int(m_generator.bounded(quint32(count))); }

private:
    QRandomGenerator m_generator;
};

} // namespace cadrix
