#include "monitor/acquisition.h"

#include "link/exchange.h"
#include "link/frame.h"
#include "link/slots.h"
#include "monitor/evaluation.h"
#include "monitor/runstate.h"
#include "recording/recording.h"
#include "runtime/core/eventloop.h"
#include "runtime/serial/rs232.h"
#include "runtime/tcp/tcpsupp.h"
#include "runtime/ui/userint.h"
#include "ui/ids.h"
#include "ui/panelset.h"
#include "ui/station_paths.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr unsigned TCP_WRITE_TIMEOUT_MS = 3000;

SensorSlot& slotOf(int k) {
    return Slots[static_cast<std::size_t>(k)];
}
std::size_t index(int sensor) {
    return static_cast<std::size_t>(sensor - 1);
}
char* rxChars(SensorSlot& slot, int offset) {
    return reinterpret_cast<char*>(slot.rxBuffer) + offset;
}
bool triggeredMode() {
    return Run.recordMode == RECORD_MODE_TRIGGERED;
}

// Closing the main window ends the program once the run is over; a run whose set-up is still under
// way must not begin its loop then, or the close would be lost (the loop sets the run flag again).
bool closeRequested() {
    return QuitRequested();
}

// A failed header check, or a header announcing more data than the receive buffer holds behind it:
// the slot drops what it has and looks for the next header.
void discardHeader(SensorSlot& slot) {
    linkError = 1;
    // The input queue belongs to the serial port; a TCP/IP slot's port number may name another
    // sensor's port, whose frames must not be thrown away.
    if (triggeredMode() && slot.protocol == PROTOCOL_RS232)
        FlushInQ(slot.comPort);
    std::memset(slot.rxBuffer, 0, sizeof slot.rxBuffer);
    slot.rxCount = 0;
    slot.headerReceived = 0;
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
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        SensorSlot& slot = slotOf(n);
        if (!slot.enabled)
            continue;
        if (closeRequested())
            return true;
        ShowSensorStatus(n, "TRY");
        CurrentSlot = n;
        if (slot.protocol == PROTOCOL_RS232)
            OpenSerialLink();
        else
            OpenTcpLink();
        IdentifySensor();
        if (IdentOk == 1) {
            ShowSensorStatus(n, IdentText);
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
    }
    return true;
}

void BroadcastFrame() {
    for (int k = 1; k <= SENSOR_COUNT; ++k) {
        SensorSlot& slot = slotOf(k);
        if (!slot.enabled)
            continue;
        std::memset(slot.rxBuffer, 0, sizeof slot.rxBuffer);
        if (slot.protocol == PROTOCOL_RS232) {
            FlushInQ(slot.comPort);
            FlushOutQ(slot.comPort);
            ComWrt(slot.comPort, reinterpret_cast<const char*>(TxFrame.data()), FRAME_HEADER_SIZE);
            ProcessSystemEvents();
        } else {
            slot.rxCount = 0;
            if (slot.tcpConnected == 1)
                ClientTCPWrite(slot.tcpHandle, TxFrame.data(), FRAME_HEADER_SIZE, TCP_WRITE_TIMEOUT_MS);
        }
    }
}

void WaitForTick() {
    while (RunStatus.cycleWait == 1) {
        ProcessSystemEvents();
        if (RunStatus.runFlag == 0)
            return;
    }
    while (RunStatus.pauseFlag == 1) {
        ProcessSystemEvents();
        if (RunStatus.runFlag == 0)
            return;
    }
}

void ReadAnswerHeader(int k) {
    SensorSlot& slot = slotOf(k);
    linkError = 0;
    slot.headerReceived = 0;
    if (slot.protocol == PROTOCOL_RS232) {
        slot.rxCount = GetInQLen(slot.comPort);
        if (slot.rxCount >= FRAME_HEADER_SIZE) {
            slot.headerReceived = 1;
            linkError = GetComStat(slot.comPort);
            ComRd(slot.comPort, rxChars(slot, 0), FRAME_HEADER_SIZE);
        }
    } else if (slot.rxCount >= FRAME_HEADER_SIZE) {
        slot.headerReceived = 1;
    }
    if (slot.headerReceived == 1) {
        CurrentSlot = k;
        // The data of a header that announces more than the receive buffer holds could never be
        // read (TCP/IP) or would be read past its end (RS-232): such a header counts as failed.
        if (CheckAnswerHeader() != 1 || slot.answerLength > MAX_ANSWER_DATA)
            discardHeader(slot);
    }
    if (slot.headerReceived == 1 && linkError <= 0)
        return;
    if (!triggeredMode())
        ShowErrorIndicators(k, true);
}

void ReadAnswerData(int k) {
    SensorSlot& slot = slotOf(k);
    const int length = slot.answerLength;
    linkError = 0;
    slot.dataReceived = 0;
    if (slot.protocol == PROTOCOL_RS232) {
        slot.rxCount = GetInQLen(slot.comPort);
        if (slot.rxCount >= length) {
            slot.dataReceived = 1;
            linkError = GetComStat(slot.comPort);
            if (length > 0)
                ComRd(slot.comPort, rxChars(slot, FRAME_HEADER_SIZE), length);
            // Whatever followed this frame is dropped.
            if (triggeredMode())
                FlushInQ(slot.comPort);
        }
    } else if (slot.rxCount >= length + FRAME_HEADER_SIZE) {
        slot.dataReceived = 1;
        slot.rxCount = 0; // the next bytes are stored from byte 0 again; the rest of this read is dropped
    }
    if (slot.dataReceived == 1 && ComputeCrc8(slot.rxBuffer, FRAME_HEADER_SIZE, length) != slot.answerCrc) {
        linkError = 1;
        std::memset(slot.rxBuffer, 0, sizeof slot.rxBuffer);
        slot.rxCount = 0;
    }
    if (slot.dataReceived == 1 && linkError == 0) {
        CopyDataWords(k);
        MirrorMeasurementWords();
        EvaluateMeasurement(k);
        AppendRecordRow(k);
        ShowErrorIndicators(k, false);
    } else if (!triggeredMode()) {
        ShowErrorIndicators(k, true);
    }
}

void RunCyclicLoop() {
    if (closeRequested())
        return;
    RunStatus.cycleCounter = 0;
    RunStatus.runFlag = 1;
    BuildSensorFrame(ORDER_GET_DATA, 0, 0, 0);
    SetCtrlAttribute(Panels.mainPanel, MAINP_TIMER, ATTR_INTERVAL, CyclePeriodFor(Run.recordInterval));
    SetCtrlAttribute(Panels.mainPanel, MAINP_TIMER, ATTR_ENABLED, 1);
    while (RunStatus.runFlag == 1) {
        RunStatus.cycleWait = 1;
        BroadcastFrame();
        // A return caused by Stop still reads this cycle's answers below.
        WaitForTick();
        for (int k = 1; k <= SENSOR_COUNT; ++k)
            if (slotOf(k).enabled)
                ReadAnswerHeader(k);
        for (int k = 1; k <= SENSOR_COUNT; ++k) {
            const SensorSlot& slot = slotOf(k);
            if (slot.enabled && slot.headerReceived == 1 && slot.answerLength > 0)
                ReadAnswerData(k);
        }
        ++RunStatus.cycleCounter;
        if (Run.recordMode == RECORD_MODE_FIXED_COUNT && RunStatus.cycleCounter == Run.recordCycles)
            RunStatus.runFlag = 0;
    }
    SetCtrlAttribute(Panels.mainPanel, MAINP_TIMER, ATTR_ENABLED, 0);
}

void StartTriggeredSending() {
    BuildSensorFrame(ORDER_AUTO_SEND, 0, 1, 0);
    for (int k = 1; k <= SENSOR_COUNT; ++k) {
        SensorSlot& slot = slotOf(k);
        if (!slot.enabled)
            continue;
        CurrentSlot = k;
        if (ExchangeFrame(FRAME_HEADER_SIZE) != 1) {
            ShowSensorStatus(k, "CONNECTION FAILURE");
            ShowErrorIndicators(k, true);
            slot.enabled = 0;
        }
        slot.rxCount = 0;
        slot.dataReceived = 1;
    }
}

void RunTriggeredLoop() {
    if (closeRequested())
        return;
    RunStatus.cycleCounter = 0;
    RunStatus.runFlag = 1;
    StartTriggeredSending();
    RunStatus.sensorsSending = 1;
    // A pause chosen while the sensors were being connected only set the flag; now that they send,
    // they are told to hold.
    if (RunStatus.pauseFlag == 1 && RunStatus.runFlag == 1) {
        BuildSensorFrame(ORDER_PAUSE, 0, 0, 0);
        BroadcastFrame();
    }
    while (RunStatus.runFlag == 1) {
        for (int k = 1; k <= SENSOR_COUNT; ++k) {
            const SensorSlot& slot = slotOf(k);
            if (slot.enabled && slot.dataReceived == 1)
                ReadAnswerHeader(k);
        }
        for (int k = 1; k <= SENSOR_COUNT; ++k) {
            const SensorSlot& slot = slotOf(k);
            if (slot.enabled && slot.headerReceived == 1)
                ReadAnswerData(k);
        }
        while (RunStatus.pauseFlag == 1) {
            ProcessSystemEvents();
            if (RunStatus.runFlag == 0)
                break;
        }
        ProcessSystemEvents();
    }
    RunStatus.sensorsSending = 0;
}

void BroadcastStopSending() {
    if (!triggeredMode())
        return;
    BuildSensorFrame(ORDER_AUTO_SEND, 0, 0, 0);
    BroadcastFrame();
}
