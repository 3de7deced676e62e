#pragma once
// Operations on whole-run chart controls (kind=runchart in a resource file): the rows of a recorded
// run over a time axis, with zoom, pan and a cursor readout of their own (runtime/ui/runchart.h).
#include "runtime/ui/run_data.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Gives the chart a copy of the rows: x[r] is row r's time in seconds since midnight of the first
// row's day, values[t] the rows of trace t (0-based; nullptr for a trace the run does not have).
// The chart shows the whole run. Returns 0 or a negative code.
int SetRunChartData(int panel, int control, std::size_t rows, const double* x,
                    const std::int16_t* const* values);
// The chart draws a run kept elsewhere (charts given the same run share it): trace t draws column
// columns[t] of run, or nothing for -1. The chart shows the whole run. Returns 0 or a negative code.
int SetRunChartRun(int panel, int control, std::shared_ptr<const rt::RunData> run, const int* columns);
// Several runs overlaid in one chart, kept elsewhere: trace t (0..count-1, at most 8) draws column 0
// of runs[t] with the legend text legends[t]. Returns 0 or a negative code.
int SetRunChartRuns(int panel, int control, int count, const std::shared_ptr<const rt::RunData>* runs,
                    const char* const* legends);
// A dashed horizontal line at value (the tolerance) with its legend text; visible 0 removes it.
int SetRunChartLevel(int panel, int control, int visible, double value, const char* legend);
// Shows the whole run again, the value axis fitted.
int ResetRunChartView(int panel, int control);
// The charts share one time axis and time cursor: zoom or pan one and all follow. A chart whose
// view a person changes raises EVENT_VAL_CHANGED on its control's callback.
int LinkRunChartTimeAxes(int panel, const int* controls, int count);
// The time range shown (seconds as given to SetRunChartData), and whether it is the whole run.
int GetRunChartView(int panel, int control, double* from, double* to, int* wholeRun);
// The rows of the first trace whose times lie in the range shown, its ends included: rows
// [*first, *end).
int GetRunChartViewRows(int panel, int control, std::size_t* first, std::size_t* end);
// Writes the pictures of the given controls one below the other into one image file, its format
// by the file name's extension (.png). Returns 0, or UIE_BAD_CONTROL / UIE_BAD_FILE.
int SaveCtrlsDisplayToFile(int panel, const int* controls, int count, const char* path);
