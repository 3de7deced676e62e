/*
 * Brings lost sensors back by a small state machine per sensor, moved on a step at a time so that
 * the run is not held up. NoteSensorLost starts the waiting, repeated calls of ServiceReconnects
 * take the sensor through connecting, stopping, identifying and, in the triggered mode, starting,
 * and RejoinReconnectedSensors puts a ready one back into the run. A failed connect,
 * identification or start order closes the link and waits again. BeginReconnects empties the table
 * of attempts these functions share, and EndReconnects drops what is left in it.
 */
#include "monitor/reconnect.h"

#include "link/exchange.h"
#include "link/frame.h"
#include "link/receive.h"
#include "link/slots.h"
#include "monitor/acquisition.h"
#include "monitor/runstate.h"
#include "runtime/core/eventloop.h"
#include "ui/panelset.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {
constexpr double FIRST_PAUSE = 1.0;
constexpr double LONGEST_PAUSE = 10.0;
// How often a serial sensor's port is asked whether its device went away.
constexpr double SERIAL_LOOK_PERIOD = 0.5;
constexpr double CONNECT_TIMEOUT = TCP_TIMEOUT_MS / 1000.0;

// None means not being tried. A sensor in any other phase counts as away, Ready included, until it
// rejoins.
enum class Phase { None, Waiting, Connecting, Stopping, Identifying, Starting, Ready };

struct Attempt {
    Phase phase = Phase::None;
    int count = 0;
    // While Waiting, the time of the next attempt; while Connecting, the deadline of the connect.
    double nextAt = 0.0;
    PendingExchange exchange;
    Identification id;
};

bool g_enabled = true;
bool g_active = false;
std::array<Attempt, SLOT_COUNT> g_attempts{};
// Count of the phases other than None, kept so that passes with no sensor away can return early.
int g_away = 0;
double g_nextSerialLook = 0.0;
SensorLinkListener g_listener = nullptr;

SensorSlot& slotOf(int k) {
    return Slots[static_cast<std::size_t>(k)];
}
Attempt& attemptOf(int k) {
    return g_attempts[static_cast<std::size_t>(k)];
}

// The pause before attempt n: one second, doubled with each failure up to ten seconds.
double pauseBefore(int n) {
    double pause = FIRST_PAUSE;
    // Gives 1, 2, 4 and 8 seconds before attempts 1 to 4; for attempt 5 the 16 is cut to 10.
    // Stopping at the limit keeps the loop short however large n gets.
    for (int i = 1; i < n && pause < LONGEST_PAUSE; ++i)
        pause *= 2.0;
    return std::min(pause, LONGEST_PAUSE);
}

void countAway() {
    g_away = 0;
    for (int k = 1; k <= SENSOR_COUNT; ++k)
        if (attemptOf(k).phase != Phase::None)
            ++g_away;
}

// The attempt failed: its link closes and the next one waits its pause.
void failAttempt(int k) {
    Attempt& a = attemptOf(k);
    CloseSlotLink(slotOf(k));
    a.phase = Phase::Waiting;
    // count already includes the failed attempt: after the first one it is 1, and pauseBefore(2)
    // gives 2 seconds.
    a.nextAt = Timer() + pauseBefore(a.count + 1);
}

void startAttempt(int k) {
    Attempt& a = attemptOf(k);
    ++a.count;
    char text[32];
    std::snprintf(text, sizeof text, "Reconnecting (%d)", a.count);
    ShowSensorStatus(k, text);
    // Success here means only that the connect was begun; advance learns the outcome from
    // SlotLinkOpenState.
    if (!BeginOpenSlotLink(slotOf(k)).ok()) {
        failAttempt(k);
        return;
    }
    a.phase = Phase::Connecting;
    a.nextAt = Timer() + CONNECT_TIMEOUT;
}

// The steps of an identification as IdentifySensor makes them, each looked at once.
void advance(int k) {
    Attempt& a = attemptOf(k);
    SensorSlot& slot = slotOf(k);
    switch (a.phase) {
    case Phase::Waiting:
        if (Timer() >= a.nextAt)
            startAttempt(k);
        return;
    case Phase::Connecting: {
        const int state = SlotLinkOpenState(slot);
        // Negative is failure, 0 still pending, positive open. The deadline is held against a
        // pending connect only, so one found open late still counts.
        if (state < 0 || (state == 0 && Timer() > a.nextAt)) {
            failAttempt(k);
        } else if (state > 0) {
            a.exchange = BeginExchange(slot, BuildSensorFrame(ORDER_AUTO_SEND, 0, 0, 0));
            a.phase = Phase::Stopping;
        }
        return;
    }
    case Phase::Stopping:
        // As in the identification at Start, the answer to the stop order is not required.
        if (PollExchange(slot, a.exchange) == ExchangeState::Waiting)
            return;
        // Comes after a failed exchange as well as an answered one; the identification is the step
        // that must succeed.
        a.exchange = BeginExchange(slot, BuildSensorFrame(ORDER_IDENTIFY, 0, 0, 0));
        a.phase = Phase::Identifying;
        return;
    case Phase::Identifying: {
        const ExchangeState state = PollExchange(slot, a.exchange);
        if (state == ExchangeState::Failed) {
            failAttempt(k);
        } else if (state == ExchangeState::Answered) {
            a.id = IdentificationOfAnswer(slot);
            if (Run.recordMode == RECORD_MODE_TRIGGERED) {
                a.exchange = BeginExchange(slot, BuildSensorFrame(ORDER_AUTO_SEND, 0, 1, 0));
                a.phase = Phase::Starting;
            } else {
                a.phase = Phase::Ready;
            }
        }
        return;
    }
    case Phase::Starting: {
        // The answer is taken; a measurement right behind it stays for the loop's first read.
        const ExchangeState state = PollExchange(slot, a.exchange);
        if (state == ExchangeState::Failed)
            failAttempt(k);
        else if (state == ExchangeState::Answered)
            a.phase = Phase::Ready;
        return;
    }
    default:
        return;
    }
}

void lookForLostSerialSensors() {
    const double now = Timer();
    if (now < g_nextSerialLook)
        return;
    g_nextSerialLook = now + SERIAL_LOOK_PERIOD;
    for (int k = 1; k <= SENSOR_COUNT; ++k) {
        SensorSlot& slot = slotOf(k);
        if (!slot.enabled || slot.protocol != PROTOCOL_RS232 || !SerialLinkGone(slot))
            continue;
        // Cleared before the loss is reported, so the listener finds the sensor out of the run and
        // the next look does not report it again.
        slot.enabled = 0;
        ShowSensorStatus(k, "Sensor is Disconnected");
        NoteSensorLost(k);
    }
}
} // namespace

void SetReconnectEnabled(bool enabled) {
    g_enabled = enabled;
}

bool ReconnectEnabled() {
    return g_enabled;
}

void BeginReconnects() {
    g_attempts.fill(Attempt{});
    g_away = 0;
    g_nextSerialLook = 0.0;
    g_active = true;
}

void EndReconnects() {
    // The ending run's record mode must still be in force here, as it decides whether stop orders
    // are sent.
    const bool triggered = Run.recordMode == RECORD_MODE_TRIGGERED;
    for (int k = 1; k <= SENSOR_COUNT; ++k) {
        Attempt& a = attemptOf(k);
        if (a.phase == Phase::None)
            continue;
        // Told to send already, but not back in the run: told to stop again before its link closes.
        if (triggered && (a.phase == Phase::Starting || a.phase == Phase::Ready)) {
            const SensorRequest stop = BuildSensorFrame(ORDER_AUTO_SEND, 0, 0, 0);
            SendOnLink(slotOf(k), stop.data(), stop.length, true);
        }
        CloseSlotLink(slotOf(k));
        a = Attempt{};
    }
    g_away = 0;
    g_active = false;
}

void NoteSensorLost(int k) {
    if (k < 1 || k > SENSOR_COUNT)
        return;
    ShowErrorIndicators(k, true);
    if (!g_enabled || !g_active)
        return;
    // The link an attempt had just made is gone again: the attempt has failed.
    if (attemptOf(k).phase != Phase::None) {
        // A repeated report during the pause changes nothing, so it does not lengthen the wait.
        if (attemptOf(k).phase != Phase::Waiting)
            failAttempt(k);
        return;
    }
    Attempt& a = attemptOf(k);
    // Starts the count at zero again, so a sensor lost a second time is tried after one second,
    // whatever its earlier attempts took.
    a = Attempt{};
    a.phase = Phase::Waiting;
    a.nextAt = Timer() + pauseBefore(1);
    CloseSlotLink(slotOf(k));
    countAway();
    if (g_listener)
        g_listener(k, false);
}

void ServiceReconnects() {
    if (!g_active || !g_enabled)
        return;
    lookForLostSerialSensors();
    // Tested after the serial look, since that can add a sensor.
    if (g_away == 0)
        return;
    for (int k = 1; k <= SENSOR_COUNT; ++k)
        if (attemptOf(k).phase != Phase::None)
            advance(k);
}

unsigned RejoinReconnectedSensors() {
    if (g_away == 0)
        return 0;
    unsigned rejoined = 0;
    for (int k = 1; k <= SENSOR_COUNT; ++k) {
        Attempt& a = attemptOf(k);
        if (a.phase != Phase::Ready)
            continue;
        SensorSlot& slot = slotOf(k);
        slot.enabled = 1;
        // A sensor-triggered run that is paused holds this sensor too.
        if (Run.recordMode == RECORD_MODE_TRIGGERED && RunStatus.pauseFlag == 1) {
            const SensorRequest pause = BuildSensorFrame(ORDER_PAUSE, 0, 0, 0);
            SendOnLink(slot, pause.data(), pause.length, true);
        }
        ShowSensorStatus(k, a.id.text);
        ShowErrorIndicators(k, false);
        // The number of attempts it took stays until the sensor is lost again.
        a.phase = Phase::None;
        // Sensors 1 and 3 give 2 + 8 = 10; bit 0 stays clear.
        rejoined |= 1u << k;
        if (g_listener)
            g_listener(k, true);
    }
    countAway();
    return rejoined;
}

void IncludeAwaySensors(bool include) {
    for (int k = 1; k <= SENSOR_COUNT; ++k)
        if (attemptOf(k).phase != Phase::None)
            slotOf(k).enabled = include ? 1 : 0;
}

bool SensorAway(int k) {
    return k >= 1 && k <= SENSOR_COUNT && attemptOf(k).phase != Phase::None;
}

int SensorsAwayCount() {
    return g_away;
}

// The count outlives the return to None, which is why it still answers after the sensor rejoined.
int ReconnectAttempt(int k) {
    return k >= 1 && k <= SENSOR_COUNT ? attemptOf(k).count : 0;
}

void SetSensorLinkListener(SensorLinkListener listener) {
    g_listener = listener;
}

// Drops the listener as well, so it has to be registered again afterwards; closes no link.
void ResetReconnectState() {
    g_enabled = true;
    g_active = false;
    g_attempts.fill(Attempt{});
    g_away = 0;
    g_nextSerialLook = 0.0;
    g_listener = nullptr;
}
