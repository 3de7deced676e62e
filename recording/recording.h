#pragma once
// Recording set-up and rows: product parameters of a run, output file names, file headers and the
// row appended for every evaluated measurement.
#include "link/measurement.h"
#include "runtime/files/files.h"
#include "ui/panelset.h"
#include "ui/station_paths.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Column titles are the labels of the save check boxes, cut to this length.
constexpr int COLUMN_NAME_LEN = 31;
// The longest output file name the platform can hold.
constexpr int OUTPUT_FILE_NAME_LEN = MAX_PATHNAME_LEN - 1;
// Memory per sensor for rows that wait while its output file cannot be written: more than an hour
// of rows at 100 measurements a second. Rows beyond it wait in a journal in the program directory.
constexpr std::size_t DEFAULT_WAITING_ROW_MEMORY = 64u * 1024 * 1024;

// The output file name of every sensor when saving is disabled.
inline constexpr const char* SAVING_DISABLED_TEXT = "Data saving is disabled";

struct RunParameter {
    std::int32_t enabled = 0;
    // Parameters 6 to 10: the title from the panel, used as the prompt and in the header.
    char name[NAME_LEN + 1] = {};
    // Parameters 1 to 5 typed in the panel, 6 to 10 answered at every run start; empty when disabled.
    char value[NAME_LEN + 1] = {};
};

struct RecordingOptions {
    std::int32_t savingEnabled = 0;
    std::array<std::int32_t, SAVE_DATA_COUNT> saveFlags{}; // saveFlags[k-1]: DATA k gets a column
};

// Station-wide texts of the last run start; they stay after the run (the monitoring report prints
// them). Index n-1 is parameter n or sensor n.
extern std::array<RunParameter, PRODUCT_PARAMETER_COUNT> RunProductParameters;
extern std::array<char[NAME_LEN + 1], SENSOR_COUNT> RunSensorNames;
extern std::array<char[MAX_PATHNAME_LEN], SENSOR_COUNT> OutputFileNames;
extern RecordingOptions RecordOptions;
// The same texts by number, "" out of range. The value of product parameter n (1..10) as the last
// run took it (prompted values included).
const char* ProductParameterValue(int n);
// The output file path of sensor n (1..8) built for the current or last run; empty before the
// first run or when saving is disabled. The printed monitoring report shows it.
const char* OutputFileName(int sensor);

// Collects and checks the product parameters of the run (prompts for parameters 6 to 10).
// false: a message has been shown and the run does not start. A cancelled prompt ends the set-up
// with "Recording aborted.".
bool AskProductParameters();
// Builds one output file name per enabled sensor (automatic, or chosen in a file dialog), asks
// before existing files are overwritten. false: no usable name, the run does not start.
// Before the question every sensor name, parameter value, the extension and the directory that go
// into a name are checked; a name longer than OUTPUT_FILE_NAME_LEN and two sensors with the same
// file name are refused. Those refusals show their own message (see LastFileNameFailureReported).
bool BuildOutputFileNames();
// Whether the last false of BuildOutputFileNames has already told the user why (a refused name);
// false after a cancelled dialog or a declined question, for which the caller shows its message.
bool LastFileNameFailureReported();
// Creates every enabled sensor's output file with its header. false: a file could not be made or
// its header not written.
bool CreateOutputFiles();
// After CreateOutputFiles returned false: the file that failed and the system's reason, on two
// lines.
const char* OutputFileFailureText();
// Writes the header for sensorName into the open file `file`. false when a write failed.
bool WriteFileHeader(int file, const char* sensorName);
// Takes the recording options (saving enabled, the sixteen save flags) from the output panel at
// run start, and forgets the unwritten rows of an earlier run.
void TakeRecordingOptions();
// Appends the evaluated measurement m as one row of its sensor's output file. A row that cannot be
// written waits, with its own date and time, and is written before the next row once the file can
// be written again; a row reaches the file whole or not at all. Rows wait in memory up to
// WaitingRowMemory() bytes per sensor, then in a journal in the program directory (one per output
// file); only when neither can take a row is it lost, and counted.
void AppendRecordRow(const Measurement& m);
// The memory that waiting rows of one sensor may take. A site sets it in Station.ini (see
// TakeWaitingRowSettings), tests set it directly; it counts from the next row that must wait.
void SetWaitingRowMemory(std::size_t bytesPerSensor);
std::size_t WaitingRowMemory();
// Reads the site's setting from the Station.ini at `path`: section "Rows waiting", key "Memory per
// sensor" in MiB (0 sends every waiting row to the journal at once). Missing or not a number from
// 0 to 4096: the default.
void TakeWaitingRowSettings(const char* path);
// Rows of sensor n that wait for its file (in memory and in its journal), those of them in the
// journal, the memory they hold, the journal's path ("" when there is none), and rows lost because
// neither could take them.
long long PendingRowCount(int sensor);
long long JournalRowCount(int sensor);
std::size_t PendingRowMemory(int sensor);
const char* JournalPath(int sensor);
long long LostRowCount(int sensor);
// Rows written to the output files since the last run start, and rows of all sensors now waiting.
long long RowsWrittenInRun();
long long PendingRowsOfAllSensors();
// At the end of a run (Stop, the last cycle, or the main window closed): tries the waiting rows once
// more; while rows still wait, asks, naming the files and counts, whether to retry, to write them
// into new files (each with its header) in another folder, or to discard them. Then tells the user
// of rows lost during the run because neither memory nor journal could take them, if any.
void ReportUnwrittenRows();
// At start-up: journals that an earlier station left in the program directory (it was killed, or
// the power failed, while rows waited) are offered: written now to the output files they belong to,
// written into new files in another folder, or kept for the next start.
void OfferRowsLeftWaiting();

// The output panel's directory as a path of its own: a relative one counts from the program
// directory. Empty when it does not fit.
void ConfiguredOutputDirectory(char* out, std::size_t size);

void ResetRecordingState();
