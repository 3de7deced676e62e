#pragma once
// Sensors that come back into the same run: a sensor whose link is lost during a run (its
// conversation closed, its serial device gone), or that could not be reached at Start and was
// gone on without, is tried again in the background while the others go on: first after a second,
// then with a pause that grows to ten seconds, until the run ends. An attempt never waits: the
// connect does not block, and the identification (and in the sensor-triggered mode the order to
// send) are exchanges looked at once per pass. A sensor that answers joins the run again at a
// point the loop chooses, and its rows go on in the same output file.
#include <cstdint>

// The site setting ([Link] Reconnect in Station.ini; on unless it says 0).
void SetReconnectEnabled(bool enabled);
bool ReconnectEnabled();

// From the start of a run's set-up until its end: attempts are made only in between. The end
// abandons every attempt still going on and closes its link.
void BeginReconnects();
void EndReconnects();

// Sensor k's link is lost (or was never made at Start): it is tried again, unless the setting is
// off or no run is going on. Its error indicators are lit and the listener hears of it.
void NoteSensorLost(int sensor);
// One look at every attempt (cheap when no sensor is away), and at every serial sensor in the run
// whether its device went away. Called on every pass of the loops.
void ServiceReconnects();
// Sensors whose attempt succeeded take part in the run again: their identification is shown,
// their indicators go out and the listener hears of it. Returns them as bits (1 << k).
unsigned RejoinReconnectedSensors();
// While the run's files are named and created and its start is published, sensors being tried
// again count as sensors of the run (their slots marked enabled), so they have their files; true
// marks them, false takes the mark back.
void IncludeAwaySensors(bool include);
// Whether sensor k is being tried again.
bool SensorAway(int sensor);
// Sensors being tried again: away from the run, but still counted among its sensors.
int SensorsAwayCount();
// The number of sensor k's attempt under way, or of the one that brought it back; 0 when it was
// not lost in this run.
int ReconnectAttempt(int sensor);

// Told when a sensor leaves the run (back false) and when it joins again (back true).
using SensorLinkListener = void (*)(int sensor, bool back);
void SetSensorLinkListener(SensorLinkListener listener);

void ResetReconnectState();
