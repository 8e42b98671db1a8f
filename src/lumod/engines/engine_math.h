// Small helpers shared by the engines' sources.
#ifndef LUMOD_ENGINES_ENGINE_MATH_H
#define LUMOD_ENGINES_ENGINE_MATH_H

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace engines {

// 1.0 in the parametric engine's 8.24 fixed point.
constexpr int kFixedOne = 0x1000000;

inline float signOf(float x)
{
    return x < 0.0f ? -1.0f : 1.0f;
}

// Truncation toward zero to an integer type: NaN gives 0, values beyond the
// type's range its limits.
template <typename Int>
Int truncTo(double v)
{
    if (std::isnan(v))
        return 0;
    const double lo = static_cast<double>(std::numeric_limits<Int>::min());
    const double hi = static_cast<double>(std::numeric_limits<Int>::max());
    return static_cast<Int>(std::clamp(std::trunc(v), lo, hi));
}

inline bool isOneOf(int v, std::initializer_list<int> set)
{
    return std::find(set.begin(), set.end(), v) != set.end();
}

// SMPTE ST 2084 with its standard constants, in single precision.
namespace pq {
constexpr float m1 = 0.1593017578125f;
constexpr float m2 = 78.84375f;
constexpr float c1 = 0.8359375f;
constexpr float c2 = 18.8515625f;
constexpr float c3 = 18.6875f;

// cd/m² (magnitude) to signal.
inline float encode(float nits)
{
    const float ym = std::pow(std::fabs(nits) / 10000.0f, m1);
    return std::pow((c1 + c2 * ym) / (1.0f + c3 * ym), m2);
}

// Signal (magnitude) to cd/m²; 1/m2 and 1/m1 as 0.012683313 and 6.277395.
inline float decode(float signal)
{
    const float n = std::pow(std::fabs(signal), 0.012683313f);
    return 10000.0f * std::pow(std::max(n - c1, 0.0f) / (c2 - c3 * n), 6.277395f);
}
} // namespace pq

} // namespace engines

#endif
