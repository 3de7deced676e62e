#pragma once
// Axis scales of the charts: the step between grid lines, the grid lines of a range, and the texts
// the axes are labelled with. Both charts take their steps from here, so a range gets the same
// grid lines on the live chart and in the review.
#include <QString>

namespace rt::chart {

// Grid step for a range divided into about `intervals` parts: 1, 2 or 5 times a power of ten,
// whichever is nearest to range / intervals (at most 1.5 times more lines than asked for, at most
// 1.5 times fewer), so the labels read as round numbers. 1 for an empty or unusable range.
double NiceStep(double range, int intervals);

// The grid lines of lo..hi at step: line k lies at k * step, for k from first to last.
struct GridLines {
    long long first = 0;
    long long last = -1;
};
GridLines GridLinesOf(double lo, double hi, double step);

// A value label at a grid line of step: no "-1.4e-17" for the line at zero.
QString ValueLabel(double value, double step);
// Seconds before the newest point, in minutes when the step is whole minutes ("-30 s", "-2 min").
QString SecondsLabel(double seconds, double step);
// A clock time in seconds since midnight of the run's first day: "HH:MM:SS", with tenths when
// asked, and "+Nd " before it on a later day. Cut, not rounded, to what the label shows.
QString ClockLabel(double secondsSinceMidnight, bool tenths);
// The step of a clock-time axis: the first of the usual clock steps (0.1 s to a week) whose labels
// stand at least `spacing` pixels apart when `span` seconds take `pixels`.
double ClockStep(double span, int pixels, int spacing);

} // namespace rt::chart
