#include "monitor/publish.h"

#include "feed/feed.h"
#include "link/exchange.h"
#include "monitor/evaluation.h"
#include "recording/recording.h"

void PublishRecordedMeasurement(int sensor) {
    if (sensor < 1 || sensor > SENSOR_COUNT)
        return;
    const std::size_t i = static_cast<std::size_t>(sensor - 1);
    FeedMeasurement m;
    m.sensor = sensor;
    m.sensorName = RunSensorNames[i];
    m.number = measurementCounter[i];
    // DATA7 is the station's delta C by now, as in the row.
    m.data = CurrentMeasurement.data;
    m.tolerance = ConfiguredTolerance(sensor);
    m.outOfTolerance = OutOfTolerance(CurrentMeasurement.DATA(7), m.tolerance);
    FeedPublishMeasurement(m);
}
