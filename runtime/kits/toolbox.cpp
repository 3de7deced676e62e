#include "runtime/kits/toolbox.h"

#include <cstdint>

namespace {
// SplitMix64: one 64-bit word of state, a fixed odd increment and a strong output mix. Every seed,
// 0 included, starts a full-period sequence of its own.
std::uint64_t randomState = 0;

std::uint64_t nextRandom() {
    std::uint64_t z = (randomState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
} // namespace

void SetRandomSeed(unsigned int seed) { randomState = seed; }

double Random(double min, double max) {
    if (!(max > min)) return min;
    // 53 random bits scaled onto [0, 1], both ends reachable.
    constexpr double scale = 1.0 / 9007199254740991.0;  // 1 / (2^53 - 1)
    double unit = static_cast<double>(nextRandom() >> 11) * scale;
    double value = min + (max - min) * unit;
    return value > max ? max : value;
}
