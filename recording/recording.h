#pragma once
// Recording set-up and rows: product parameters of a run, output file names, file headers and the
// row appended for every evaluated measurement.

// Collects and checks the product parameters of the run (prompts for parameters 6 to 10).
// false: a message has been shown and the run does not start.
bool AskProductParameters();
// Builds one output file name per enabled sensor (automatic, or chosen in a file dialog), asks
// before existing files are overwritten. false: no usable name, the run does not start.
bool BuildOutputFileNames();
// Creates every enabled sensor's output file with its header. false: a file could not be made.
bool CreateOutputFiles();
// Takes the recording options (saving enabled, the sixteen save flags) from the output panel at
// run start.
void TakeRecordingOptions();
// Appends the measurement now in CurrentMeasurement as one row of sensor n's output file.
void AppendRecordRow(int sensor);
// At the end of a run: tells the user about rows that could not be written, if any.
void ReportUnwrittenRows();

void ResetRecordingState();
