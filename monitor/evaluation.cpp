/*
 * Turns each arriving measurement into panel readings, a tolerance verdict and one new point on
 * each of the sensor's three strip charts. EvaluateMeasurement does this with the set values that
 * TakeSetValues copied earlier, and writes its results back into the measurement. The arrays below
 * hold the state between calls, one entry per sensor. Clearing refills a history and plots it
 * whole, while a measurement adds the same point to history and chart, so the two stay in step.
 */
#include "monitor/evaluation.h"

#include "link/measurement.h"
#include "link/slots.h"
#include "monitor/alarm.h"
#include "monitor/runstate.h"
#include "recording/recording.h"
#include "runtime/core/eventloop.h"
#include "runtime/ui/userint.h"
#include "ui/ids.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::array<SensorHistories, SENSOR_COUNT> Histories;
std::array<double, SENSOR_COUNT> measurementCounter{};
std::array<SetValues, SENSOR_COUNT> SetValuesInForce{};

namespace {
constexpr int MARK_OUT_OF_TOLERANCE = 0xFF0000;

// Sensor 1 has entry 0. Sensor 0 would wrap to a huge index, so the functions that take a sensor
// number from outside check its range first.
std::size_t index(int sensor) {
    return static_cast<std::size_t>(sensor - 1);
}

void zeroHistories(SensorHistories& h) {
    h.deltaCHistory.fill(0);
    h.valueHistory.fill(0);
    h.dataHistory.fill(0);
    h.pointTime.fill(std::numeric_limits<double>::quiet_NaN());
    h.pointNumber.fill(0.0);
}

// A whole history plotted at run start and on clearing: 1001 points per screen, then the buffer
// from element 0, with the times and numbers of its points.
template <std::size_t N>
void plotHistory(int chartPage, const SlidingWindow<std::int32_t, N>& history, const SensorHistories& h) {
    SetCtrlAttribute(chartPage, CHART_GRAPH, ATTR_POINTS_PER_SCREEN, CHART_POINTS_PER_SCREEN);
    // N counts values over all traces, not points: the delta C history passes 2 * 1000 = 2000
    // values, but only 1000 times and numbers go with them.
    PlotStripChartTimed(chartPage, CHART_GRAPH, history.data(), static_cast<int>(N), 0, 0, VAL_INTEGER,
                        h.pointTime.data(), h.pointNumber.data());
}

void plotAllHistories(int sensor) {
    const auto& pages = Panels.chartPages[index(sensor)];
    const SensorHistories& h = Histories[index(sensor)];
    plotHistory(pages[0], h.deltaCHistory, h);
    plotHistory(pages[1], h.valueHistory, h);
    plotHistory(pages[2], h.dataHistory, h);
}

// Drops the oldest point's time and number and appends the new point's.
void pushTime(SensorHistories& h, double time, double number) {
    h.pointTime.push(&time, 1);
    h.pointNumber.push(&number, 1);
}

// Drops the oldest point of every trace and appends one. The chart keeps its own ring of points and
// takes only the new one, so it shows exactly the history's points; its drawing follows the screen
// rate, whatever the rate of measurements.
template <std::size_t N, std::size_t T>
void pushPoint(int chartPage, SlidingWindow<std::int32_t, N>& history,
               const std::array<std::int32_t, T>& point, const SensorHistories& h) {
    // T is the number of traces, so one value leaves and one joins each trace and the interleaving
    // holds. For delta C, elements 0 and 1 go and the new pair becomes 1998 and 1999.
    history.push(point.data(), T);
    PlotStripChartTimed(chartPage, CHART_GRAPH, point.data(), static_cast<int>(T), 0, 0, VAL_INTEGER,
                        &h.pointTime.back(), &h.pointNumber.back());
}

// The run-time ignores a marking equal to the one in force: most measurements keep the verdict of
// the previous one.
void markControl(int panel, int control, int color) {
    SetCtrlAttribute(panel, control, ATTR_MARK_COLOR, color);
}
} // namespace

// Differences of 3, 4 and 12 give sqrt(9 + 16 + 144) = 13.
std::int16_t ComputeDeltaC(int x, int y, int intensity, int setX, int setY, int setIntensity) {
    double d = std::sqrt(std::pow(static_cast<double>(x - setX), 2.0) +
                         std::pow(static_cast<double>(y - setY), 2.0) +
                         std::pow(static_cast<double>(intensity - setIntensity), 2.0));
    const std::int32_t truncated = std::min(static_cast<std::int32_t>(d), DELTA_C_DISTANCE_CAP);
    // A distance of 40000 passes the cap and reads as 40000 - 65536 = -25536; 70000 is held at
    // 65535 and reads as -1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(truncated & 0xFFFF));
}

bool OutOfTolerance(std::int16_t deltaC, std::int32_t tolerance) {
    // The limit itself passes: with a tolerance of 10, a delta C of 10 is in and 11 is out.
    return deltaC > tolerance || deltaC < 0;
}

void TakeSetValues(int sensor) {
    if (sensor < 1 || sensor > SENSOR_COUNT)
        return;
    const int panel = Panels.sensorPanels[index(sensor)];
    SetValues& s = SetValuesInForce[index(sensor)];
    GetCtrlVal(panel, PAGEPC4_SET_X, &s.x);
    GetCtrlVal(panel, PAGEPC4_SET_Y, &s.y);
    GetCtrlVal(panel, PAGEPC4_SET_INT, &s.intensity);
}

void PrepareDisplays() {
    for (int n = 1; n <= SENSOR_COUNT; ++n)
        TakeSetValues(n);
    TakeRecordingOptions();
}

void ClearRunDisplays() {
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        measurementCounter[index(n)] = 0.0;
        SetCtrlVal(Panels.sensorPanels[index(n)], PAGEPC4_COUNTER, 0.0);
        SetCtrlVal(Panels.compactSensorPanels[index(n)], PAGEPC8_COUNTER, 0.0);
        // The history is emptied before it is plotted, since the plot reads it straight from the
        // buffer.
        zeroHistories(Histories[index(n)]);
        plotAllHistories(n);
    }
    ResetAlarms();
}

void BreakChartLines() {
    for (const auto& pages : Panels.chartPages)
        for (int page : pages)
            BreakStripChartLine(page, CHART_GRAPH);
}

void EvaluateMeasurement(Measurement& m) {
    const int sensor = m.sensor;
    if (sensor < 1 || sensor > SENSOR_COUNT)
        return;
    const int panel = Panels.sensorPanels[index(sensor)];
    const int compact = Panels.compactSensorPanels[index(sensor)];
    const auto& pages = Panels.chartPages[index(sensor)];
    SensorHistories& h = Histories[index(sensor)];

    const SetValues& set = SetValuesInForce[index(sensor)];

    double& counter = measurementCounter[index(sensor)];
    counter += 1.0;
    SetCtrlVal(panel, PAGEPC4_COUNTER, counter);
    SetCtrlVal(compact, PAGEPC8_COUNTER, counter);

    SetCtrlVal(panel, PAGEPC4_ACT_X, static_cast<int>(m.DATA(4)));
    SetCtrlVal(panel, PAGEPC4_ACT_Y, static_cast<int>(m.DATA(5)));
    SetCtrlVal(panel, PAGEPC4_ACT_INT, static_cast<int>(m.DATA(6)));

    const std::int16_t deltaC = ComputeDeltaC(m.DATA(4), m.DATA(5), m.DATA(6), set.x, set.y, set.intensity);
    m.DATA(7) = deltaC;
    SetCtrlVal(panel, PAGEPC4_DELTA_C, static_cast<int>(deltaC));
    SetCtrlVal(compact, PAGEPC8_DELTA_C, static_cast<int>(deltaC));

    // Read anew per measurement, so a changed tolerance acts from the next one on, while changed
    // set values act only after TakeSetValues.
    const std::int32_t tolerance = ConfiguredTolerance(sensor);
    m.number = counter;
    m.tolerance = tolerance;
    // Once per measurement and ahead of the three pushPoint calls: they read the newest entry, and
    // a second push would shift the times against the points.
    pushTime(h, m.arrival, counter);
    pushPoint(pages[0], h.deltaCHistory, std::array<std::int32_t, DELTA_C_TRACES>{deltaC, tolerance}, h);

    const bool out = OutOfTolerance(deltaC, tolerance);
    m.outOfTolerance = out;
    CountVerdict(sensor, out);
    // The transparent colour takes an earlier marking away, so a mark lasts until the sensor's
    // next measurement within tolerance.
    const int mark = out ? MARK_OUT_OF_TOLERANCE : VAL_TRANSPARENT;
    for (int page : pages)
        markControl(page, CHART_GRAPH, mark);
    markControl(panel, PAGEPC4_DELTA_C, mark);
    markControl(compact, PAGEPC8_DELTA_C, mark);

    pushPoint(pages[1], h.valueHistory,
              std::array<std::int32_t, VALUE_TRACES>{m.DATA(4), m.DATA(5), m.DATA(6)}, h);
    pushPoint(pages[2], h.dataHistory, std::array<std::int32_t, DATA_TRACES>{m.DATA(1), m.DATA(2), m.DATA(3)},
              h);
}

void ClearSensorCharts(int sensor) {
    if (sensor < 1 || sensor > SENSOR_COUNT)
        return;
    // With the counter at 57, the charts start again from zeros and the next point carries number
    // 58.
    zeroHistories(Histories[index(sensor)]);
    plotAllHistories(sensor);
}

// Works on memory alone: unlike ClearRunDisplays it neither plots nor writes to a panel.
void ResetEvaluationState() {
    for (auto& h : Histories)
        zeroHistories(h);
    measurementCounter.fill(0.0);
    // Until TakeSetValues runs again, distances would be measured from 0, 0, 0.
    SetValuesInForce.fill(SetValues{});
}
