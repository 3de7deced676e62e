#include "monitor/runstate.h"

#include "link/receive.h"
#include "link/slots.h"
#include "monitor/acquisition.h"
#include "monitor/alarm.h"
#include "monitor/evaluation.h"
#include "monitor/reconnect.h"

RunSettings Run;
RunState RunStatus;

void ResetRunState() {
    Run = RunSettings{};
    RunStatus = RunState{};
    ResetEvaluationState();
    ResetAlarmState();
    ResetReconnectState();
    // The link closes every run's links; in the sensor-triggered mode the sensors are told to stop
    // sending first, which only the acquisition knows how to do.
    SetEndOfRunBroadcast(BroadcastStopSending);
    // A sensor that closes its conversation is shown by its status text and, from a distance, by
    // its error indicators.
    SetDisconnectHooks(
        [](int sensor) {
            // A sensor being tried again keeps showing its attempt.
            if (!SensorAway(sensor))
                ShowSensorStatus(sensor, "Sensor is Disconnected");
            ShowErrorIndicators(sensor, true);
            NoteSensorLost(sensor);
        },
        AcquisitionLoopActive);
}
