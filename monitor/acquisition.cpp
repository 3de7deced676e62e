#include "monitor/acquisition.h"

#include "config/configuration.h"
#include "link/exchange.h"
#include "link/frame.h"
#include "link/frame_reader.h"
#include "link/receive.h"
#include "link/slots.h"
#include "monitor/evaluation.h"
#include "monitor/publish.h"
#include "monitor/reconnect.h"
#include "monitor/runstate.h"
#include "recording/recording.h"
#include "runtime/core/eventloop.h"
#include "runtime/ui/userint.h"
#include "ui/ids.h"
#include "ui/panelset.h"
#include "ui/station_paths.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {
SensorSlot& slotOf(int k) {
    return Slots[static_cast<std::size_t>(k)];
}
std::size_t index(int sensor) {
    return static_cast<std::size_t>(sensor - 1);
}
bool triggeredMode() {
    return Run.recordMode == RECORD_MODE_TRIGGERED;
}

// Closing the main window ends the program once the run is over; a run whose set-up is still under
// way must not begin its loop then, or the close would be lost (the loop sets the run flag again).
bool closeRequested() {
    return QuitRequested();
}

// Frames that keep failing their checks for this long without a good one in between show the
// sensor's error indicators in the sensor-triggered mode, so a faulty sensor is visible.
constexpr double FAILING_SHOWN_AFTER = 1.0;
// Frames taken from one slot in one pass at most, so a long backlog cannot hold up the interface.
constexpr int MAX_FRAMES_PER_PASS = 256;
std::array<double, SLOT_COUNT> failingSince{};
// At the end of a sensor-triggered run the sensors are told to stop. What they sent before their
// answer is still taken; a frame of the order ORDER_AUTO_SEND after the order is that answer,
// whatever it carries, and nothing behind it is taken. A sensor that has not answered one frame gap
// after the order went out gets only the bytes that had reached the station by then, and further
// bytes only while its link stays full of a backlog (that the answer ends), so one that never
// answers or sends at its own pace gets no rows after Stop. The whole wait ends after
// STOP_WAIT_LIMIT.
constexpr double STOP_WAIT_LIMIT = 1.0;
// Bytes waiting on a link that mark it as still full of a backlog (about a hundred measurements).
constexpr int STOP_BACKLOG_BYTES = 4 * RX_BUFFER_SIZE;
std::array<bool, SLOT_COUNT> stopAcknowledged{};
// While the sensors are told to stop: the time after which a slot takes only what has reached the
// station (0: no such time), and whether that limit is in force.
std::array<double, SLOT_COUNT> takeUntil{};
std::array<bool, SLOT_COUNT> takeLimited{};

// Checked before every read of the slot's link, so a long pass of frames does not move the limit on.
void applyTakeDeadline(int k) {
    const auto i = static_cast<std::size_t>(k);
    if (takeUntil[i] <= 0.0 || takeLimited[i] || Timer() <= takeUntil[i])
        return;
    SensorSlot& slot = Slots[i];
    slot.rxTakeLimit = BytesWaitingOnLink(slot);
    takeLimited[i] = true;
}
bool stopSent = false;
bool loopActive = false;

// Sensors whose conversation closed while their last frames were being taken leave the run now.
void markClosedSensors() {
    for (int k = 1; k <= SENSOR_COUNT; ++k)
        if (slotOf(k).peerClosed == 1)
            MarkSlotDisconnected(k);
}

// A frame stopped arriving: its first byte is dropped and the slot goes on at the next start byte,
// so intact frames behind it are still found.
void discardStalled(SensorSlot& slot) {
    DiscardFailedFrame(slot);
}

void noteFailure(int k) {
    if (!triggeredMode())
        return;
    const double now = Timer();
    double& since = failingSince[static_cast<std::size_t>(k)];
    if (since == 0.0)
        since = now;
    else if (now - since >= FAILING_SHOWN_AFTER)
        ShowErrorIndicators(k, true);
}

void setIndicator(int panel, int control, bool visible) {
    int shown = 0;
    GetCtrlAttribute(panel, control, ATTR_VISIBLE, &shown);
    if ((shown != 0) != visible)
        SetCtrlAttribute(panel, control, ATTR_VISIBLE, visible ? 1 : 0);
}
} // namespace

void ShowErrorIndicators(int sensor, bool visible) {
    setIndicator(Panels.sensorPanels[index(sensor)], PAGEPC4_ERROR, visible);
    setIndicator(Panels.compactSensorPanels[index(sensor)], PAGEPC8_ERROR, visible);
}

void ShowSensorStatus(int sensor, const char* text) {
    SetCtrlVal(Panels.sensorPanels[index(sensor)], PAGEPC4_STATUS, text);
    SetCtrlVal(Panels.compactSensorPanels[index(sensor)], PAGEPC8_STATUS, text);
}

double CyclePeriodFor(std::uint16_t recordInterval) {
    return recordInterval == 0 ? MIN_CYCLE_PERIOD : static_cast<double>(recordInterval);
}

bool ConnectSensors() {
    stopSent = false;
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        SensorSlot& slot = slotOf(n);
        if (!slot.enabled)
            continue;
        if (closeRequested())
            return true;
        ShowSensorStatus(n, "TRY");
        OpenSlotLinkWaiting(slot);
        const Identification id = IdentifySensor(slot);
        ShowIdentification(id);
        if (id.ok) {
            ShowSensorStatus(n, id.text);
            continue;
        }
        ShowSensorStatus(n, "CONNECTION FAILURE");
        ShowErrorIndicators(n, true);
        if (closeRequested())
            return true;
        char name[NAME_LEN + 1] = {};
        GetCtrlVal(Panels.sensorPanels[index(n)], PAGEPC4_NAME, name);
        char question[NAME_LEN + 160];
        std::snprintf(
            question, sizeof question,
            "Can not establish connection to Sensor:\n%s\nPlease check connection or disable sensor.\n\n"
            "Do you want to proceed anyway?",
            name);
        if (!ConfirmPopup("ATTENTION!", question))
            return false;
        slot.enabled = 0;
        // Gone on without for now: it is tried again while the run goes on.
        NoteSensorLost(n);
    }
    return true;
}

void BroadcastFrame(const SensorRequest& request) {
    // A poll is answered by the frame that follows it, so in the cyclic modes whatever a slot holds
    // is stale. In the sensor-triggered mode the sensors keep sending: what they sent before this
    // order (pause, continue, stop) are measurements still to be taken.
    const bool keepReceived = triggeredMode();
    for (int k = 1; k <= SENSOR_COUNT; ++k) {
        SensorSlot& slot = slotOf(k);
        if (!slot.enabled)
            continue;
        SendOnLink(slot, request.data(), request.length, keepReceived);
        ProcessSystemEvents();
    }
}

void WaitForTick() {
    while (RunStatus.cycleWait == 1) {
        ProcessSystemEvents();
        ServiceReconnects();
        if (RunStatus.runFlag == 0)
            return;
    }
    while (RunStatus.pauseFlag == 1) {
        ProcessSystemEvents();
        ServiceReconnects();
        if (RunStatus.runFlag == 0)
            return;
    }
}

namespace {
// A frame was taken from sensor k's slot: the sensor's answer to the stop order, an acknowledgement
// without data, a frame spoilt by a port error, or a measurement, which is evaluated, recorded and
// published.
void useFrame(int k, const FrameRead& read) {
    SensorSlot& slot = slotOf(k);
    // After the stop order, a frame of its order is the sensor's answer, with or without data and
    // whatever its argument: never a measurement.
    if (stopSent && triggeredMode() && slot.answerOrder == ORDER_AUTO_SEND) {
        stopAcknowledged[static_cast<std::size_t>(k)] = true;
        return;
    }
    if (read.portError != 0) {
        // Used up all the same: the bytes were read, but cannot be trusted.
        noteFailure(k);
        if (!triggeredMode())
            ShowErrorIndicators(k, true);
        return;
    }
    // A frame without data (a sensor acknowledging an order) carries no measurement.
    if (slot.answerLength == 0)
        return;
    Measurement m = MeasurementOfFrame(slot, k, Timer());
    EvaluateMeasurement(m);
    // The feed's journal first: a station killed between the two then has every row of its files
    // on the way to the plant (and at most this one measurement more).
    PublishRecordedMeasurement(m);
    AppendRecordRow(m);
    failingSince[static_cast<std::size_t>(k)] = 0.0;
    ShowErrorIndicators(k, false);
}

// The cyclic modes' state of each sensor's answer within a cycle: its header is held, its data are
// still arriving.
std::array<bool, SLOT_COUNT> answerArriving{};

// Cyclic modes: reads sensor k's answer to this cycle's poll without waiting. Frames that fail a
// check are dropped, so an answer behind stray bytes is still found. lastLook false: an answer
// whose header is held but whose data are still arriving is looked at again after the other
// sensors (answerArriving); true: what has not arrived by now is missing.
void readCycleAnswer(int k, bool lastLook) {
    SensorSlot& slot = slotOf(k);
    const auto i = static_cast<std::size_t>(k);
    answerArriving[i] = false;
    for (int look = 0; look < MAX_FRAMES_PER_PASS; ++look) {
        const FrameRead read = ReadFrame(slot);
        if (read.look == FRAME_TAKEN) {
            useFrame(k, read);
            return;
        }
        if (read.look == FRAME_BAD)
            continue;
        if (!lastLook && slot.rxCount >= FRAME_HEADER_SIZE) {
            answerArriving[i] = true;
            return;
        }
        break;
    }
    ShowErrorIndicators(k, true);
}
} // namespace

void RunCyclicLoop() {
    if (closeRequested())
        return;
    RunStatus.cycleCounter = 0;
    RunStatus.runFlag = 1;
    loopActive = true;
    const SensorRequest poll = BuildSensorFrame(ORDER_GET_DATA, 0, 0, 0);
    SetCtrlAttribute(Panels.mainPanel, MAINP_TIMER, ATTR_INTERVAL, CyclePeriodFor(Run.recordInterval));
    SetCtrlAttribute(Panels.mainPanel, MAINP_TIMER, ATTR_ENABLED, 1);
    while (RunStatus.runFlag == 1) {
        RunStatus.cycleWait = 1;
        // A sensor that came back is polled from this cycle on.
        RejoinReconnectedSensors();
        BroadcastFrame(poll);
        // A return caused by Stop still reads this cycle's answers below.
        WaitForTick();
        for (int k = 1; k <= SENSOR_COUNT; ++k)
            if (slotOf(k).enabled)
                readCycleAnswer(k, false);
        for (int k = 1; k <= SENSOR_COUNT; ++k)
            if (slotOf(k).enabled && answerArriving[static_cast<std::size_t>(k)])
                readCycleAnswer(k, true);
        // A sensor that closed its conversation after answering has had its answer read: now it
        // leaves the run.
        markClosedSensors();
        ++RunStatus.cycleCounter;
        if (Run.recordMode == RECORD_MODE_FIXED_COUNT && RunStatus.cycleCounter == Run.recordCycles)
            RunStatus.runFlag = 0;
    }
    SetCtrlAttribute(Panels.mainPanel, MAINP_TIMER, ATTR_ENABLED, 0);
    loopActive = false;
    markClosedSensors();
}

bool AcquisitionLoopActive() {
    return loopActive;
}

void StartTriggeredSending() {
    failingSince.fill(0.0);
    stopAcknowledged.fill(false);
    stopSent = false;
    const SensorRequest startSending = BuildSensorFrame(ORDER_AUTO_SEND, 0, 1, 0);
    for (int k = 1; k <= SENSOR_COUNT; ++k) {
        SensorSlot& slot = slotOf(k);
        if (!slot.enabled)
            continue;
        if (!ExchangeFrame(slot, startSending).ok) {
            ShowSensorStatus(k, "CONNECTION FAILURE");
            ShowErrorIndicators(k, true);
            slot.enabled = 0;
            ClearReceived(slot);
        }
        // The answer is taken; a measurement the sensor sent right behind it stays in the buffer and
        // is the first one the loop reads.
    }
}

namespace {
// Sensor-triggered mode, one slot: every complete frame it holds, in order, and a look at what
// waits on its link after each, so a backlog after a pause, a stall or a busy machine is worked off.
// True when it needs more bytes (or has answered the stop order); false after MAX_FRAMES_PER_PASS.
bool takeSensorFrames(int k) {
    SensorSlot& slot = slotOf(k);
    bool drained = false;
    for (int look = 0; look < MAX_FRAMES_PER_PASS && slot.enabled; ++look) {
        if (stopAcknowledged[static_cast<std::size_t>(k)]) {
            drained = true;
            break;
        }
        applyTakeDeadline(k);
        const FrameRead read = ReadFrame(slot);
        if (read.look == FRAME_TAKEN) {
            useFrame(k, read);
            continue;
        }
        if (read.look == FRAME_BAD) {
            noteFailure(k);
            continue; // dropped: another frame may follow
        }
        // More bytes are needed.
        if (!FrameStalled(slot, Timer())) {
            drained = true;
            break;
        }
        // The frame stopped arriving half-way; it is dropped unless bytes that the station has not
        // yet taken from the system go on with it.
        if (PullReceivedBytes(slot, 1) > 0)
            continue;
        discardStalled(slot);
        noteFailure(k);
    }
    // The sensor closed its conversation: the frames it sent before are taken, now it leaves the run.
    if (slot.peerClosed == 1 && slot.enabled && drained)
        MarkSlotDisconnected(k);
    return drained;
}

// The end of a sensor-triggered run: the sensors are told to stop, and what they sent before their
// answer is taken, within the limits described at STOP_WAIT_LIMIT.
void takeFramesUntilStopped() {
    BroadcastStopSending();
    const double stopAt = Timer();
    for (int k = 1; k <= SENSOR_COUNT; ++k)
        takeUntil[static_cast<std::size_t>(k)] = stopAt + FrameGapLimit(slotOf(k));
    takeLimited.fill(false);
    for (;;) {
        bool waiting = false;
        for (int k = 1; k <= SENSOR_COUNT; ++k) {
            SensorSlot& slot = slotOf(k);
            const auto i = static_cast<std::size_t>(k);
            if (!slot.enabled || stopAcknowledged[i])
                continue;
            applyTakeDeadline(k);
            bool drained = takeSensorFrames(k);
            if (takeLimited[i] && drained && slot.rxTakeLimit == 0 && slot.enabled && !stopAcknowledged[i]) {
                // A backlog waiting again (more than a sensor sending at its own pace piles up while
                // the station works): the link is still full of what the sensor sent before it heard
                // the order, and its answer comes behind it.
                const int waitingNow = BytesWaitingOnLink(slot);
                if (waitingNow >= STOP_BACKLOG_BYTES) {
                    slot.rxTakeLimit = waitingNow;
                    drained = false;
                }
            }
            const bool allTaken = takeLimited[i] && drained && slot.rxTakeLimit == 0;
            waiting = waiting || (slot.enabled && !stopAcknowledged[i] && !allTaken);
        }
        if (!waiting || Timer() - stopAt >= STOP_WAIT_LIMIT)
            break;
        ProcessSystemEvents();
    }
    for (int k = 1; k <= SENSOR_COUNT; ++k)
        slotOf(k).rxTakeLimit = -1;
    takeUntil.fill(0.0);
}
} // namespace

namespace {
// Sensors back in a sensor-triggered run start afresh: no failures counted, no stop answered.
void rejoinSendingSensors() {
    const unsigned rejoined = RejoinReconnectedSensors();
    for (int k = 1; rejoined != 0 && k <= SENSOR_COUNT; ++k) {
        if ((rejoined & (1u << k)) == 0)
            continue;
        failingSince[static_cast<std::size_t>(k)] = 0.0;
        stopAcknowledged[static_cast<std::size_t>(k)] = false;
    }
}
} // namespace

void RunTriggeredLoop() {
    if (closeRequested())
        return;
    RunStatus.cycleCounter = 0;
    RunStatus.runFlag = 1;
    loopActive = true;
    StartTriggeredSending();
    RunStatus.sensorsSending = 1;
    // A pause chosen while the sensors were being connected only set the flag; now that they send,
    // they are told to hold.
    if (RunStatus.pauseFlag == 1 && RunStatus.runFlag == 1) {
        BroadcastFrame(BuildSensorFrame(ORDER_PAUSE, 0, 0, 0));
    }
    while (RunStatus.runFlag == 1) {
        for (int k = 1; k <= SENSOR_COUNT; ++k)
            if (slotOf(k).enabled)
                takeSensorFrames(k);
        while (RunStatus.pauseFlag == 1) {
            ProcessSystemEvents();
            ServiceReconnects();
            // Back during the pause: it is told to hold as it joins.
            rejoinSendingSensors();
            if (RunStatus.runFlag == 0)
                break;
        }
        ProcessSystemEvents();
        ServiceReconnects();
        rejoinSendingSensors();
    }
    RunStatus.sensorsSending = 0;
    // Measurements the sensors sent before they heard the stop are still recorded.
    takeFramesUntilStopped();
    loopActive = false;
    markClosedSensors();
}

void BroadcastStopSending() {
    if (!triggeredMode() || stopSent)
        return;
    stopSent = true;
    BroadcastFrame(BuildSensorFrame(ORDER_AUTO_SEND, 0, 0, 0));
}
