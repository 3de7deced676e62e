#pragma once
// One measurement as it travels from the frame reader through evaluation to the record row, the
// display and the plant feed: handed on by argument, never kept in a global.
#include <array>
#include <cstdint>

constexpr int MEASUREMENT_VALUE_COUNT = 16;

struct Measurement {
    // The sensor (1..8) whose frame it came from.
    int sensor = 0;
    // DATA1..DATA16: the first sixteen data words of the frame (zero beyond the frame's data).
    // Evaluation puts the station's delta C into DATA7, as the record row has it.
    std::array<std::int16_t, MEASUREMENT_VALUE_COUNT> data{};
    // Timer() when the frame was taken.
    double arrival = 0.0;
    // Set by evaluation: the measurement's number in the run, the tolerance it was judged by and
    // the verdict.
    double number = 0.0;
    std::int32_t tolerance = 0;
    bool outOfTolerance = false;

    std::int16_t& DATA(int n) { return data[static_cast<std::size_t>(n - 1)]; }
    std::int16_t DATA(int n) const { return data[static_cast<std::size_t>(n - 1)]; }
};
