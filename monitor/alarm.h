#pragma once
// The out-of-tolerance alarm of each sensor and the run's counts behind it. The marking of delta C
// and the charts follows every single measurement and may last a few milliseconds; the alarm is
// lit by the first out-of-tolerance measurement and stays lit, in the marking red, until the
// operator acknowledges it (a click on it, or Space or Enter while it has the focus). A later
// out-of-tolerance measurement lights it again. The counts are reset at run start and kept after
// the run, as the charts are.
#include "ui/panelset.h"

#include <cstddef>
#include <cstdint>

struct AlarmCounts {
    long long outOfTolerance = 0; // measurements out of tolerance in this run
    long long measurements = 0;   // measurements evaluated in this run
    long long longestRun = 0;     // longest run of consecutive out-of-tolerance measurements
    long long currentRun = 0;     // the run of them going on now (0 after one within tolerance)
    char lastTime[9] = "";        // HH:MM:SS of the last out-of-tolerance measurement; "" while none
    bool lit = false;             // the alarm is lit (not acknowledged since it was lit last)
};

// What happened to a sensor's alarm, for the modules that pass it on (the plant feed).
enum class AlarmEvent {
    Lit,          // an out-of-tolerance measurement lit the alarm (it was not lit before)
    Acknowledged, // the operator acknowledged the lit alarm
};
// Called right after the alarm of sensor (1..8) was lit or acknowledged, with the counts as they
// are then. Listeners run on the user-interface thread inside the acquisition loop: keep them short.
using AlarmListener = void (*)(int sensor, AlarmEvent event, const AlarmCounts& counts, void* context);
constexpr int MAX_ALARM_LISTENERS = 4;
// false when MAX_ALARM_LISTENERS are registered already. The same listener and context twice are
// registered once.
bool AddAlarmListener(AlarmListener listener, void* context);
void RemoveAlarmListener(AlarmListener listener, void* context);
void ClearAlarmListeners();

// Zeroes every sensor's counts, puts every alarm out and shows that (run start).
void ResetAlarms();
// Counts one evaluated measurement of sensor n with its verdict; an out-of-tolerance one lights
// the alarm. The counts text on the panels follows with ShowAlarmCounts.
void CountVerdict(int sensor, bool outOfTolerance);
// Puts sensor n's alarm out; the counts stay. Nothing happens when it is not lit.
void AcknowledgeAlarm(int sensor);
const AlarmCounts& AlarmCountsOf(int sensor);
// Sensors whose alarm is lit, and the out-of-tolerance measurements of this run on them.
int LitAlarmCount();
long long OutOfToleranceOnLitSensors();

// Brings the counts texts on both panels of every sensor up to date (only those that changed).
// Called by the status line's tick, at the end of a run, at a pause and before a panel picture.
void ShowAlarmCounts();
// "Out of tolerance: N on k sensors" while any alarm is lit, else "".
void AlarmStatusText(char* text, std::size_t size);
// The monitoring report's line for sensor n: "Out of tolerance: 3 of 385 (0.8 %), last at
// 12:34:56, longest run 2"; with none, "Out of tolerance: 0 of 385 (0.0 %)".
void AlarmReportLine(int sensor, char* text, std::size_t size);

// The alarm control's callback on both panels: a left click or Space/Enter acknowledges.
int CBF_IndicatorAlarm(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Counts and alarms back to their start-up values (listeners stay registered).
void ResetAlarmState();
