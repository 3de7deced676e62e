#pragma once
// A recording run's acquisition: connecting and identifying the sensors, the cyclic loop (record
// modes 0 and 1) and the sensor-triggered loop (mode 2), which take the sensors' frames through the
// link's one reader, ReadFrame, and hand each measurement on as a value. Everything runs inside the Start
// command; other commands reach the loops only through the run-state flags, between two calls of
// ProcessSystemEvents.
#include <cstdint>

// Shortest period of the cycle timer. A record interval of 0 seconds asks for polling as fast as
// possible; a timer of period 0 would fire on every pass of the event loop, spin the processor and
// give no sensor time to answer, so 0 runs at this period instead.
constexpr double MIN_CYCLE_PERIOD = 0.1;

// Connects and identifies every enabled sensor (status "TRY", then the identification or
// "CONNECTION FAILURE" with the question whether to go on without it). false: the user chose to
// abort. When the main window has been closed meanwhile, no further sensor is tried or asked about.
bool ConnectSensors();
// Record modes 0 and 1: poll all enabled sensors once per timer tick until the run flag is 0.
void RunCyclicLoop();
// Record mode 2: start the sensors' own sending, then take what they send until the run flag is 0;
// then tell them to stop and take what they sent before their answer: no frame that reached the
// station later than one frame gap after the stop order, and nothing after a second in all.
void RunTriggeredLoop();
// ORDER_AUTO_SEND 1 to every enabled sensor in turn, each answer awaited; a sensor that fails is
// dropped for the run.
void StartTriggeredSending();
struct SensorRequest;
// Sends the request to every enabled sensor without waiting for answers.
void BroadcastFrame(const SensorRequest& request);
// The cyclic loop's wait for the next tick and for the end of a pause.
void WaitForTick();
// The end-of-run step that CloseAllLinks runs first: in the sensor-triggered mode, ORDER_AUTO_SEND 0
// to every enabled sensor so they stop sending, unless the loop has told them already.
void BroadcastStopSending();
// True while a loop reads the sensors' frames (from its start until its last read).
bool AcquisitionLoopActive();
// The cycle timer's period in seconds for a record interval.
double CyclePeriodFor(std::uint16_t recordInterval);
// Shows or hides the error indicators of sensor n on both its panels.
void ShowErrorIndicators(int sensor, bool visible);
// Puts a status text on both panels of sensor n.
void ShowSensorStatus(int sensor, const char* text);
