#pragma once
// Evaluation and display of every measurement: the present values beside the set values, the
// colour distance delta C with its tolerance verdict, the measurement counters and the three strip
// charts of each sensor. Also what a run takes from the panels when it starts.
#include "link/measurement.h"
#include "ui/panelset.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

// Points kept per trace; a chart shows one more, so the newest point of the previous plot stays
// in view at its left edge.
constexpr int HISTORY_POINTS = 1000;
constexpr int CHART_POINTS_PER_SCREEN = HISTORY_POINTS + 1;
constexpr int DELTA_C_TRACES = 2; // delta C, tolerance
constexpr int VALUE_TRACES = 3;   // DATA4, DATA5, DATA6
constexpr int DATA_TRACES = 3;    // DATA1, DATA2, DATA3

// The newest N values of a stream, oldest first, read as one array of N. They sit in a buffer of
// twice that size: appending writes behind them and moves the window on, and only when the buffer's
// end is reached are they moved back to its start, once per about N appended values, in place of a
// move of all N at every append.
template <typename T, std::size_t N> class SlidingWindow {
  public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    static constexpr std::size_t size() { return N; }
    T* data() { return buffer_.data() + start_; }
    const T* data() const { return buffer_.data() + start_; }
    T* begin() { return data(); }
    T* end() { return data() + N; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + N; }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    T& back() { return data()[N - 1]; }
    const T& back() const { return data()[N - 1]; }
    void fill(const T& value) {
        start_ = 0;
        std::fill(buffer_.begin(), buffer_.begin() + N, value);
    }
    // Drops the oldest count values and appends values[0..count).
    void push(const T* values, std::size_t count) {
        if (start_ + N + count > 2 * N) {
            std::copy(data() + count, data() + N, buffer_.data());
            start_ = 0;
            std::copy(values, values + count, buffer_.data() + (N - count));
            return;
        }
        std::copy(values, values + count, buffer_.data() + start_ + N);
        start_ += count;
    }
    friend bool operator==(const SlidingWindow& a, const SlidingWindow& b) {
        return std::equal(a.begin(), a.end(), b.begin());
    }

  private:
    std::array<T, 2 * N> buffer_{};
    std::size_t start_ = 0;
};

// The three chart histories of one sensor, traces interleaved: point p (0 oldest) of trace t is
// element p * traces + t. Beside them, one entry per point p for all three charts (a measurement
// adds one point to each): the time it arrived (seconds on the Timer clock; NaN for a point that
// was not measured, the zeros of a run start or a clearing) and its measurement number (0: none).
// The charts draw over that time and read both out under the mouse.
struct SensorHistories {
    SlidingWindow<std::int32_t, DELTA_C_TRACES * HISTORY_POINTS> deltaCHistory;
    SlidingWindow<std::int32_t, VALUE_TRACES * HISTORY_POINTS> valueHistory;
    SlidingWindow<std::int32_t, DATA_TRACES * HISTORY_POINTS> dataHistory;
    SlidingWindow<double, HISTORY_POINTS> pointTime;
    SlidingWindow<double, HISTORY_POINTS> pointNumber;
};

// Sensor n owns entry n - 1. Both live for the station's life and are zeroed at every run start.
extern std::array<SensorHistories, SENSOR_COUNT> Histories;
extern std::array<double, SENSOR_COUNT> measurementCounter;

// The set values X, Y, INT that the evaluation compares with, as the sensor panel's three set-value
// fields hold them. A working copy, so that no field is read per measurement: it is taken at run
// start and again whenever the fields change (typed, taught, or set from the configuration).
struct SetValues {
    short x = 0;
    short y = 0;
    short intensity = 0;
};
extern std::array<SetValues, SENSOR_COUNT> SetValuesInForce;
// Takes sensor n's set-value fields into SetValuesInForce; call after every change of the fields.
void TakeSetValues(int sensor);

// Takes the record mode, interval and cycle count of the working configuration into the run, and
// every sensor's link settings (enable included) from its configured row into its link slot.
void TakeRunSettings();
// Takes every sensor's set values and the recording options for a run being set up. The last
// run's counters and charts stay on the panels: a start that is declined or fails keeps them.
void PrepareDisplays();
// Zeroes every counter and history and plots the empty histories: the run really begins.
void ClearRunDisplays();
// A run goes on after a pause: every chart's next point follows a gap, not a line across the pause.
void BreakChartLines();
// Evaluates and shows measurement m of sensor m.sensor (1..8): puts the station's delta C into its
// DATA7 (as the record row has it) and its number in the run, tolerance and verdict into it.
void EvaluateMeasurement(Measurement& m);
// Zeroes sensor n's three histories and plots them; its counter and the run go on untouched.
void ClearSensorCharts(int sensor);

// The largest truncated distance that keeps its place in 16 bits. Beyond it the low 16 bits would
// wrap round to a small value that could pass the tolerance, so a larger distance is held here and
// reads as -1 (out of tolerance).
constexpr std::int32_t DELTA_C_DISTANCE_CAP = 65535;
// The station's delta C: the distance between present and set values, computed in double and
// truncated toward zero, held at DELTA_C_DISTANCE_CAP, then its low 16 bits read as signed. A
// distance from 32768 on thus comes out negative, as the files' readers expect.
std::int16_t ComputeDeltaC(int x, int y, int intensity, int setX, int setY, int setIntensity);
// Out of tolerance: above the tolerance or negative (a distance beyond 32767).
bool OutOfTolerance(std::int16_t deltaC, std::int32_t tolerance);
// The sensor's delta C tolerance and whether its set values are fixed, from the configuration's
// set-value table (its working copy of the sensor rows).
std::int32_t ConfiguredTolerance(int sensor);
bool ConfiguredSetValuesFixed(int sensor);

void ResetEvaluationState();
