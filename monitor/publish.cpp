/*
 * Copies an evaluated measurement and its sensor's name into a FeedMeasurement for the feed;
 * EvaluateMeasurement must have filled in number, tolerance and verdict first.
 */
#include "monitor/publish.h"

#include "feed/feed.h"
#include "monitor/evaluation.h"
#include "recording/recording.h"

void PublishRecordedMeasurement(const Measurement& m) {
    const int sensor = m.sensor;
    if (sensor < 1 || sensor > SENSOR_COUNT)
        return;
    FeedMeasurement f;
    f.sensor = sensor;
    f.sensorName = RunSensorNames[static_cast<std::size_t>(sensor - 1)];
    f.number = m.number;
    // DATA7 holds the station's delta C, as in the row.
    f.data = m.data;
    f.tolerance = m.tolerance;
    f.outOfTolerance = m.outOfTolerance;
    FeedPublishMeasurement(f);
}
