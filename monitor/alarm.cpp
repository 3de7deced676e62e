/*
 * Keeps one set of counts per sensor and derives the alarm lamp, the counts text and the listener
 * calls from it. CountVerdict feeds it one verdict per measurement; an out-of-tolerance verdict
 * that finds the lamp out goes through light, which redraws and then tells the listeners. Other
 * verdicts only change the numbers and flag the text as stale, for ShowAlarmCounts to write later.
 * Acknowledging clears the lit flag alone, so the next out-of-tolerance verdict lights the lamp
 * again.
 */
#include "monitor/alarm.h"

#include "runtime/files/files.h"
#include "runtime/ui/userint.h"
#include "ui/ids.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {
// The station's marking red: the alarm means the same as the marking, only it stays.
constexpr int ALARM_LIT_BACKGROUND = 0xFF0000;
constexpr int ALARM_LIT_TEXT = VAL_WHITE;
constexpr int ALARM_OUT_BACKGROUND = 0xE0E0E0; // the sensor panels' own colour
constexpr int ALARM_OUT_TEXT = 0x707070;
constexpr const char* ALARM_LIT_CAPTION = "ALARM";
constexpr const char* ALARM_OUT_CAPTION = "no alarm";

std::array<AlarmCounts, SENSOR_COUNT> g_counts;
// Counts changed since their text was last written; the text follows the screen, not the data rate.
std::array<bool, SENSOR_COUNT> g_countsChanged{};

struct Listener {
    AlarmListener function = nullptr;
    void* context = nullptr;
};
std::array<Listener, MAX_ALARM_LISTENERS> g_listeners{};

// There is no range check here: sensor 0 would become the largest size_t, so the number must
// already lie in 1..SENSOR_COUNT.
std::size_t index(int sensor) {
    return static_cast<std::size_t>(sensor - 1);
}

bool validSensor(int sensor) {
    return sensor >= 1 && sensor <= SENSOR_COUNT;
}

// Because of the copy, a listener removed during this round is still called in it, and one added
// waits for the next event. Each gets a reference to the live counts and must copy what it wants
// to keep.
void tell(int sensor, AlarmEvent event) {
    // A copy: a listener may register or remove listeners.
    const auto listeners = g_listeners;
    for (const Listener& l : listeners)
        if (l.function)
            l.function(sensor, event, g_counts[index(sensor)], l.context);
}

void showAlarm(int sensor) {
    const bool lit = g_counts[index(sensor)].lit;
    const int panels[] = {Panels.sensorPanels[index(sensor)], Panels.compactSensorPanels[index(sensor)]};
    // Same order as panels: control i belongs to panel i.
    const int controls[] = {PAGEPC4_ALARM, PAGEPC8_ALARM};
    for (int i = 0; i < 2; ++i) {
        if (panels[i] <= 0)
            continue;
        SetCtrlAttribute(panels[i], controls[i], ATTR_TEXT_BGCOLOR,
                         lit ? ALARM_LIT_BACKGROUND : ALARM_OUT_BACKGROUND);
        SetCtrlAttribute(panels[i], controls[i], ATTR_TEXT_COLOR, lit ? ALARM_LIT_TEXT : ALARM_OUT_TEXT);
        SetCtrlVal(panels[i], controls[i], lit ? ALARM_LIT_CAPTION : ALARM_OUT_CAPTION);
    }
}

// 3 of 385 gives 0.779, shown as 0.8. Without measurements the result is 0.0 instead of 0/0, which
// would print as NaN.
double sharePercent(const AlarmCounts& c) {
    return c.measurements > 0
               ? 100.0 * static_cast<double>(c.outOfTolerance) / static_cast<double>(c.measurements)
               : 0.0;
}

void showCounts(int sensor) {
    const AlarmCounts& c = g_counts[index(sensor)];
    char text[160];
    std::snprintf(text, sizeof text, "%lld of %lld (%.1f %%)\nlast %s\nlongest run %lld", c.outOfTolerance,
                  c.measurements, sharePercent(c), c.lastTime[0] ? c.lastTime : "-", c.longestRun);
    if (Panels.sensorPanels[index(sensor)] > 0)
        SetCtrlVal(Panels.sensorPanels[index(sensor)], PAGEPC4_ALARM_COUNTS, text);
    if (Panels.compactSensorPanels[index(sensor)] > 0)
        SetCtrlVal(Panels.compactSensorPanels[index(sensor)], PAGEPC8_ALARM_COUNTS, text);
    g_countsChanged[index(sensor)] = false;
}

// The flag comes first because showAlarm reads it; the listeners come last, when the panels
// already show the new state.
void light(int sensor) {
    AlarmCounts& c = g_counts[index(sensor)];
    c.lit = true;
    showAlarm(sensor);
    // The counts that lit it are seen at once, beside the alarm.
    showCounts(sensor);
    tell(sensor, AlarmEvent::Lit);
}

// Returns 0 for a panel that belongs to no sensor; AcknowledgeAlarm ignores that number.
int sensorOfPanel(int panel) {
    for (int n = 1; n <= SENSOR_COUNT; ++n)
        if (Panels.sensorPanels[index(n)] == panel || Panels.compactSensorPanels[index(n)] == panel)
            return n;
    return 0;
}
} // namespace

bool AddAlarmListener(AlarmListener listener, void* context) {
    if (!listener)
        return false;
    // The whole table is searched for the pair before a free slot is taken: removal leaves gaps,
    // so a free slot can stand ahead of the existing entry.
    for (const Listener& l : g_listeners)
        if (l.function == listener && l.context == context)
            return true;
    for (Listener& l : g_listeners)
        if (!l.function) {
            l = {listener, context};
            return true;
        }
    return false;
}

void RemoveAlarmListener(AlarmListener listener, void* context) {
    for (Listener& l : g_listeners)
        if (l.function == listener && l.context == context)
            l = {};
}

void ResetAlarms() {
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        g_counts[index(n)] = AlarmCounts{};
        showAlarm(n);
        showCounts(n);
    }
}

// Needs a sensor in 1..SENSOR_COUNT; EvaluateMeasurement checks it before calling. The verdicts
// out, out, within, out give 4 measurements, 3 out of tolerance, longest run 2 and current run 1.
void CountVerdict(int sensor, bool outOfTolerance) {
    AlarmCounts& c = g_counts[index(sensor)];
    ++c.measurements;
    g_countsChanged[index(sensor)] = true;
    if (!outOfTolerance) {
        c.currentRun = 0;
        return;
    }
    ++c.outOfTolerance;
    if (++c.currentRun > c.longestRun)
        c.longestRun = c.currentRun;
    // Stored before light runs, because light writes the counts text with this time in it.
    std::snprintf(c.lastTime, sizeof c.lastTime, "%s", TimeStr());
    if (!c.lit)
        light(sensor);
}

// The current run is not broken off: if the next measurement is out of tolerance too, it lengthens
// the run and lights the alarm again.
void AcknowledgeAlarm(int sensor) {
    if (!validSensor(sensor) || !g_counts[index(sensor)].lit)
        return;
    g_counts[index(sensor)].lit = false;
    showAlarm(sensor);
    tell(sensor, AlarmEvent::Acknowledged);
}

const AlarmCounts& AlarmCountsOf(int sensor) {
    static const AlarmCounts none{};
    return validSensor(sensor) ? g_counts[index(sensor)] : none;
}

int LitAlarmCount() {
    int lit = 0;
    for (const AlarmCounts& c : g_counts)
        lit += c.lit ? 1 : 0;
    return lit;
}

// Adds the whole run's count of each lit sensor, including what came before an acknowledgement: 5
// before it and 1 that lit the alarm again count as 6.
long long OutOfToleranceOnLitSensors() {
    long long out = 0;
    for (const AlarmCounts& c : g_counts)
        if (c.lit)
            out += c.outOfTolerance;
    return out;
}

void ShowAlarmCounts() {
    for (int n = 1; n <= SENSOR_COUNT; ++n)
        if (g_countsChanged[index(n)])
            showCounts(n);
}

void AlarmStatusText(char* text, std::size_t size) {
    const int lit = LitAlarmCount();
    if (lit == 0) {
        std::snprintf(text, size, "%s", "");
        return;
    }
    std::snprintf(text, size, "Out of tolerance: %lld on %d sensors", OutOfToleranceOnLitSensors(), lit);
}

// An invalid sensor number reads the all-zero entry and gives "0 of 0". The short form leaves out
// the time, which is still empty then.
void AlarmReportLine(int sensor, char* text, std::size_t size) {
    const AlarmCounts& c = AlarmCountsOf(sensor);
    if (c.outOfTolerance == 0) {
        std::snprintf(text, size, "Out of tolerance: 0 of %lld (0.0 %%)", c.measurements);
        return;
    }
    std::snprintf(text, size, "Out of tolerance: %lld of %lld (%.1f %%), last at %s, longest run %lld",
                  c.outOfTolerance, c.measurements, sharePercent(c), c.lastTime, c.longestRun);
}

int CBF_IndicatorAlarm(int panel, int, int event, void*, int eventData1, int) {
    const bool acknowledge =
        event == EVENT_LEFT_CLICK ||
        (event == EVENT_KEYPRESS && (eventData1 == VAL_SPACE_KEY || eventData1 == VAL_ENTER_KEY));
    if (acknowledge)
        AcknowledgeAlarm(sensorOfPanel(panel));
    return 0;
}

// Changes memory only; unlike ResetAlarms it redraws no panel.
void ResetAlarmState() {
    g_counts.fill(AlarmCounts{});
    g_countsChanged.fill(false);
}

void ClearAlarmListeners() {
    g_listeners.fill(Listener{});
}
