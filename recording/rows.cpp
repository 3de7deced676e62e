// The row appended to a sensor's output file for every evaluated measurement, and the rows kept
// while that file cannot be written.
#include "config/config_model.h"
#include "recording/recording.h"
#include "recording/recording_internal.h"
#include "recording/waiting_rows.h"
#include "runtime/ui/userint.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <cstdio>
#include <cstring>

using recording_detail::ALL_WAITING_ROWS;
using recording_detail::CopyText;
using recording_detail::FileNamePart;
using recording_detail::TextBuilder;
using recording_detail::WaitingRows;
using recording_detail::WriteWholeRows;

RecordingOptions RecordOptions;

namespace {

// Date, time, sixteen values of "-32768" and a TAB each, CR LF: well below this.
constexpr std::size_t ROW_TEXT_LEN = 256;
constexpr std::size_t STATUS_LEN = 256;
// Waiting rows written before a new row, at most, so that a long backlog goes out over several
// rows and the station stays responsive meanwhile.
constexpr std::size_t BACKLOG_SLICE = 1024 * 1024;

struct SensorRows {
    WaitingRows waiting;
    long long lost = 0;
    // After a failed write that could not be cut back: the file length to restore at the next open.
    long long cutBackTo = -1;
    // The panels' status texts while this sensor's waiting rows are shown there.
    bool showing = false;
    char shown[STATUS_LEN];
    char savedFull[STATUS_LEN];
    char savedCompact[STATUS_LEN];
};

// Fixed for the station's life; a run only moves the counters. Memory for waiting rows is taken
// only while rows wait.
std::array<SensorRows, SENSOR_COUNT> g_rows;
std::size_t g_memoryBudget = DEFAULT_WAITING_ROW_MEMORY;
// Rows that reached an output file since the run started, waiting rows written late included.
long long g_rowsWritten = 0;
char g_rowText[ROW_TEXT_LEN];
char g_report[4096];

SensorRows& RowsOf(int sensor) {
    return g_rows[static_cast<std::size_t>(sensor - 1)];
}

std::size_t FormatRow(const char* date, const char* time, const std::array<std::int16_t, 16>& data) {
    TextBuilder row(g_rowText, sizeof g_rowText);
    row.add(date).add('\t').add(time).add('\t');
    for (std::size_t k = 0; k < data.size(); ++k)
        if (RecordOptions.saveFlags[k])
            row.addInt(data[k]).add('\t');
    row.add("\r\n");
    return row.length();
}

int OpenForAppend(int sensor, SensorRows& rows) {
    const char* path = OutputFileNames[static_cast<std::size_t>(sensor - 1)];
    if (!path[0])
        return -1;
    int file = CVI_OpenFile(path, VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
    if (file < 0)
        return -1;
    if (rows.cutBackTo >= 0) {
        long long size = CVI_FileSize(file);
        if (size > rows.cutBackTo && CVI_TruncateFile(file, rows.cutBackTo) != 0) {
            CVI_CloseFile(file);
            return -1;
        }
        rows.cutBackTo = -1;
    }
    return file;
}

// Writes waiting rows in order, up to maxBytes of them, until one fails. true when none is left.
bool WritePending(int file, SensorRows& rows, std::size_t maxBytes) {
    if (rows.waiting.count() == 0)
        return true;
    long long written = 0;
    const bool ok = rows.waiting.writeInto(file, maxBytes, &written, &rows.cutBackTo);
    g_rowsWritten += written;
    return ok && rows.waiting.count() == 0;
}

// Gives the status texts back, unless something else has written them meanwhile.
void RestoreStatus(int sensor, SensorRows& rows) {
    if (!rows.showing)
        return;
    rows.showing = false;
    int full = Panels.sensorPanels[static_cast<std::size_t>(sensor - 1)];
    int compact = Panels.compactSensorPanels[static_cast<std::size_t>(sensor - 1)];
    if (full <= 0 || compact <= 0)
        return;
    char now[STATUS_LEN] = {};
    GetCtrlVal(full, PAGEPC4_STATUS, now);
    if (std::strcmp(now, rows.shown) == 0)
        SetCtrlVal(full, PAGEPC4_STATUS, rows.savedFull);
    GetCtrlVal(compact, PAGEPC8_STATUS, now);
    if (std::strcmp(now, rows.shown) == 0)
        SetCtrlVal(compact, PAGEPC8_STATUS, rows.savedCompact);
}

// Shows on both panels of the sensor that rows wait or were lost; gives the old texts back when
// neither is the case any more.
void ShowRowState(int sensor, SensorRows& rows) {
    char text[STATUS_LEN];
    const long long waiting = rows.waiting.count();
    if (waiting > 0 && rows.lost > 0)
        std::snprintf(text, sizeof text, "Output file not writable: %lld rows waiting, %lld rows lost",
                      waiting, rows.lost);
    else if (waiting > 0)
        std::snprintf(text, sizeof text, "Output file not writable: %lld rows waiting", waiting);
    else if (rows.lost > 0)
        std::snprintf(text, sizeof text, "Output file was not writable: %lld rows lost", rows.lost);
    else
        return RestoreStatus(sensor, rows);

    int full = Panels.sensorPanels[static_cast<std::size_t>(sensor - 1)];
    int compact = Panels.compactSensorPanels[static_cast<std::size_t>(sensor - 1)];
    if (full <= 0 || compact <= 0)
        return;
    if (!rows.showing) {
        GetCtrlVal(full, PAGEPC4_STATUS, rows.savedFull);
        GetCtrlVal(compact, PAGEPC8_STATUS, rows.savedCompact);
        rows.showing = true;
    }
    CopyText(rows.shown, sizeof rows.shown, text);
    SetCtrlVal(full, PAGEPC4_STATUS, text);
    SetCtrlVal(compact, PAGEPC8_STATUS, text);
}

void ForgetRows(int sensor, SensorRows& rows) {
    RestoreStatus(sensor, rows);
    rows.waiting.forget();
    rows.lost = 0;
    rows.cutBackTo = -1;
}
} // namespace

void recording_detail::ResetRowState() {
    RecordOptions = RecordingOptions{};
    g_rowsWritten = 0;
    g_memoryBudget = DEFAULT_WAITING_ROW_MEMORY;
    for (SensorRows& rows : g_rows) {
        rows.waiting.forget();
        rows.lost = 0;
        rows.cutBackTo = -1;
        rows.showing = false;
        rows.shown[0] = rows.savedFull[0] = rows.savedCompact[0] = '\0';
    }
}

void SetWaitingRowMemory(std::size_t bytesPerSensor) {
    g_memoryBudget = bytesPerSensor;
}
std::size_t WaitingRowMemory() {
    return g_memoryBudget;
}

void TakeRecordingOptions() {
    const OutputOptions& options = WorkingConfiguration().output;
    RecordOptions.savingEnabled = options.saveData ? 1 : 0;
    for (std::size_t k = 0; k < RecordOptions.saveFlags.size(); ++k)
        RecordOptions.saveFlags[k] = options.saveDataWord[k] ? 1 : 0;
    for (int n = 1; n <= SENSOR_COUNT; ++n)
        ForgetRows(n, RowsOf(n));
    g_rowsWritten = 0;
}

void AppendRecordRow(const Measurement& m) {
    const int sensor = m.sensor;
    if (!RecordOptions.savingEnabled || sensor < 1 || sensor > SENSOR_COUNT)
        return;
    SensorRows& rows = RowsOf(sensor);
    const long long waitingBefore = rows.waiting.count(), lostBefore = rows.lost;
    const std::size_t length = FormatRow(DateStr(), TimeStr(), m.data);

    bool written = false;
    int file = OpenForAppend(sensor, rows);
    if (file >= 0) {
        // Rows that waited go first, so the file keeps the order of the measurements; a long
        // backlog goes out a slice per row, and the new row waits behind what is left of it.
        if (WritePending(file, rows, BACKLOG_SLICE))
            written = WriteWholeRows(file, g_rowText, length, &rows.cutBackTo);
        CVI_CloseFile(file);
        if (written)
            ++g_rowsWritten;
    }
    if (!written && !rows.waiting.keep(g_rowText, length, sensor,
                                       OutputFileNames[static_cast<std::size_t>(sensor - 1)], g_memoryBudget))
        ++rows.lost;
    if (rows.waiting.count() != waitingBefore || rows.lost != lostBefore)
        ShowRowState(sensor, rows);
}

long long PendingRowCount(int sensor) {
    return sensor >= 1 && sensor <= SENSOR_COUNT ? RowsOf(sensor).waiting.count() : 0;
}
long long JournalRowCount(int sensor) {
    return sensor >= 1 && sensor <= SENSOR_COUNT ? RowsOf(sensor).waiting.inJournal() : 0;
}
std::size_t PendingRowMemory(int sensor) {
    return sensor >= 1 && sensor <= SENSOR_COUNT ? RowsOf(sensor).waiting.memoryBytes() : 0;
}
const char* JournalPath(int sensor) {
    return sensor >= 1 && sensor <= SENSOR_COUNT ? RowsOf(sensor).waiting.journal().path : "";
}
long long LostRowCount(int sensor) {
    return sensor >= 1 && sensor <= SENSOR_COUNT ? RowsOf(sensor).lost : 0;
}
long long RowsWrittenInRun() {
    return g_rowsWritten;
}
long long PendingRowsOfAllSensors() {
    long long total = 0;
    for (const SensorRows& rows : g_rows)
        total += rows.waiting.count();
    return total;
}

namespace {
enum WaitingRowsChoice { RETRY = 1, OTHER_FOLDER = 2, DISCARD = 3 };

// Tries every sensor's waiting rows once more in its own file.
void RetryWaitingRows() {
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        SensorRows& rows = RowsOf(n);
        if (rows.waiting.count() == 0)
            continue;
        int file = OpenForAppend(n, rows);
        if (file >= 0) {
            WritePending(file, rows, ALL_WAITING_ROWS);
            CVI_CloseFile(file);
        }
        ShowRowState(n, rows);
    }
}

// The question names every file with rows waiting for it and how many.
void AskAboutWaitingRows(TextBuilder& question) {
    question.add("Measurement rows of this run could not be written and are waiting:\n");
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        const long long waiting = RowsOf(n).waiting.count();
        if (waiting == 0)
            continue;
        question.add(OutputFileNames[static_cast<std::size_t>(n - 1)])
            .add(": ")
            .addInt(static_cast<long>(waiting));
        question.add(waiting == 1 ? " row\n" : " rows\n");
    }
    question.add("\nRetry writes them into these files again. Other folder writes them into new files in a "
                 "folder you choose. Discard drops them.");
}

// Writes the waiting rows of every sensor into a new file of the same name in `folder`, with the
// header a new output file gets. A file of that name there is never replaced. Shows what failed.
void WriteWaitingRowsInto(const char* folder) {
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        SensorRows& rows = RowsOf(n);
        if (rows.waiting.count() == 0)
            continue;
        char path[MAX_PATHNAME_LEN] = {};
        const char* failure = nullptr;
        if (!JoinPath(path, folder, FileNamePart(OutputFileNames[static_cast<std::size_t>(n - 1)])))
            failure = "The path is too long.";
        else if (GetFileInfo(path, nullptr) != 0)
            failure = "A file of that name exists already; it is not replaced.";
        int file = -1;
        if (!failure) {
            file = CVI_OpenFile(path, VAL_READ_WRITE, VAL_TRUNCATE, VAL_ASCII);
            if (file < 0)
                failure = LastFileErrorText()[0] ? LastFileErrorText() : "The file can not be created.";
        }
        if (file >= 0) {
            const bool header = WriteFileHeader(file, RunSensorNames[static_cast<std::size_t>(n - 1)]);
            long long ignored = -1;
            long long moved = 0;
            const bool all = header && rows.waiting.writeInto(file, ALL_WAITING_ROWS, &moved, &ignored) &&
                             rows.waiting.count() == 0;
            g_rowsWritten += moved;
            CVI_CloseFile(file);
            if (!header)
                CVI_DeleteFile(path);
            if (!all)
                failure = "Not every row could be written; the rest still waits.";
        }
        ShowRowState(n, rows);
        if (failure) {
            TextBuilder message(g_report, sizeof g_report);
            message.add("The waiting rows of ").add(SensorLabels[static_cast<std::size_t>(n - 1)]);
            message.add(" could not be written to\n").add(path[0] ? path : folder).add("\n").add(failure);
            MessagePopup("ATTENTION!", g_report);
        }
    }
}

// The operator chose it: the panels show the rows as lost until the next run starts; only rows
// lost without being asked are told afterwards.
void DiscardWaitingRows() {
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        SensorRows& rows = RowsOf(n);
        const long long discarded = rows.waiting.count();
        if (discarded == 0)
            continue;
        rows.lost += discarded;
        rows.waiting.discard();
        ShowRowState(n, rows);
        rows.lost -= discarded;
    }
}
} // namespace

void ReportUnwrittenRows() {
    RetryWaitingRows();
    // Nothing waiting is dropped unless the operator says so.
    while (PendingRowsOfAllSensors() > 0) {
        TextBuilder question(g_report, sizeof g_report);
        AskAboutWaitingRows(question);
        // Retry is the answer that loses nothing: Enter and Escape choose it.
        const int choice =
            GenericMessagePopup("ATTENTION!", g_report, "Retry", "Other folder...", "Discard", RETRY, RETRY);
        if (choice == DISCARD) {
            DiscardWaitingRows();
        } else if (choice == OTHER_FOLDER) {
            char folder[MAX_PATHNAME_LEN] = {};
            if (DirSelectPopup(ProjectDir, "Folder for the waiting rows", 1, 1, folder) > 0)
                WriteWaitingRowsInto(folder);
        } else {
            RetryWaitingRows();
        }
    }

    // Rows lost during the run because the waiting space was full are told once.
    TextBuilder report(g_report, sizeof g_report);
    report.add("Measurement rows could not be written to the output files and are missing there:\n");
    bool any = false;
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        SensorRows& rows = RowsOf(n);
        if (rows.lost == 0)
            continue;
        any = true;
        report.add(SensorLabels[static_cast<std::size_t>(n - 1)]);
        report.add(" (")
            .add(RunSensorNames[static_cast<std::size_t>(n - 1)])
            .add("): ")
            .addInt(static_cast<long>(rows.lost));
        report.add(rows.lost == 1 ? " row\n" : " rows\n");
        // Told once; the panels keep showing it until the next run starts.
        rows.lost = 0;
    }
    if (any)
        MessagePopup("ATTENTION!", g_report);
}
