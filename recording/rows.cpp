// The row appended to a sensor's output file for every evaluated measurement, and the rows kept
// while that file cannot be written.
#include "config/config_model.h"
#include "recording/recording.h"
#include "recording/recording_internal.h"
#include "runtime/ui/userint.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <cstdio>
#include <cstring>

using recording_detail::CopyText;
using recording_detail::TextBuilder;

RecordingOptions RecordOptions;

namespace {

// Date, time, sixteen values of "-32768" and a TAB each, CR LF: well below this.
constexpr std::size_t ROW_TEXT_LEN = 256;
constexpr std::size_t CLOCK_TEXT_LEN = 16;
constexpr std::size_t STATUS_LEN = 256;

// A row that could not be written yet: its own date and time and the values it was taken with.
struct PendingRow {
    char date[CLOCK_TEXT_LEN];
    char time[CLOCK_TEXT_LEN];
    std::array<std::int16_t, 16> data;
};

struct SensorRows {
    // Oldest waiting row at head; count rows follow it round the ring.
    std::array<PendingRow, PENDING_ROW_CAPACITY> ring;
    int head = 0;
    int count = 0;
    int lost = 0;
    // After a failed write that could not be cut back: the file length to restore at the next open.
    long long cutBackTo = -1;
    // The panels' status texts while this sensor's waiting rows are shown there.
    bool showing = false;
    char shown[STATUS_LEN];
    char savedFull[STATUS_LEN];
    char savedCompact[STATUS_LEN];
};

// Fixed for the station's life; a run only moves the counters.
std::array<SensorRows, SENSOR_COUNT> g_rows;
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

// Writes one row text as a whole; after a partial write the file is cut back to where the row
// began, so no half row stays in it. The file's size is asked only then: a row that is written
// costs the open, one write and the close.
bool WriteWhole(int file, SensorRows& rows, std::size_t length) {
    std::size_t written = 0;
    if (CVI_WriteFileCounted(file, g_rowText, length, &written) == static_cast<int>(length))
        return true;
    if (written > 0) {
        const long long size = CVI_FileSize(file);
        const long long rowStart = size - static_cast<long long>(written);
        if (size >= 0 && rowStart >= 0 && CVI_TruncateFile(file, rowStart) != 0)
            rows.cutBackTo = rowStart;
    }
    return false;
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

// Writes the waiting rows in order until one fails. true when none is left.
bool WritePending(int file, SensorRows& rows) {
    while (rows.count > 0) {
        const PendingRow& row = rows.ring[static_cast<std::size_t>(rows.head)];
        if (!WriteWhole(file, rows, FormatRow(row.date, row.time, row.data)))
            return false;
        ++g_rowsWritten;
        rows.head = (rows.head + 1) % PENDING_ROW_CAPACITY;
        --rows.count;
    }
    return true;
}

void Keep(SensorRows& rows, const char* date, const char* time, const Measurement& m) {
    if (rows.count == PENDING_ROW_CAPACITY) {
        ++rows.lost;
        return;
    }
    PendingRow& row = rows.ring[static_cast<std::size_t>((rows.head + rows.count) % PENDING_ROW_CAPACITY)];
    CopyText(row.date, sizeof row.date, date);
    CopyText(row.time, sizeof row.time, time);
    row.data = m.data;
    ++rows.count;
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
    if (rows.count > 0 && rows.lost > 0)
        std::snprintf(text, sizeof text, "Output file not writable: %d rows waiting, %d rows lost",
                      rows.count, rows.lost);
    else if (rows.count > 0)
        std::snprintf(text, sizeof text, "Output file not writable: %d rows waiting", rows.count);
    else if (rows.lost > 0)
        std::snprintf(text, sizeof text, "Output file was not writable: %d rows lost", rows.lost);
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
    rows.head = rows.count = rows.lost = 0;
    rows.cutBackTo = -1;
}
} // namespace

void recording_detail::ResetRowState() {
    RecordOptions = RecordingOptions{};
    g_rowsWritten = 0;
    // Only the counters: the rings themselves stay untouched until rows need them.
    for (SensorRows& rows : g_rows) {
        rows.head = rows.count = rows.lost = 0;
        rows.cutBackTo = -1;
        rows.showing = false;
        rows.shown[0] = rows.savedFull[0] = rows.savedCompact[0] = '\0';
    }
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
    const int waitingBefore = rows.count, lostBefore = rows.lost;
    const char* date = DateStr();
    const char* time = TimeStr();

    bool written = false;
    int file = OpenForAppend(sensor, rows);
    if (file >= 0) {
        // Rows that waited go first, so the file keeps the order of the measurements.
        if (WritePending(file, rows))
            written = WriteWhole(file, rows, FormatRow(date, time, m.data));
        CVI_CloseFile(file);
        if (written)
            ++g_rowsWritten;
    }
    if (!written)
        Keep(rows, date, time, m);
    if (rows.count != waitingBefore || rows.lost != lostBefore)
        ShowRowState(sensor, rows);
}

int PendingRowCount(int sensor) {
    return sensor >= 1 && sensor <= SENSOR_COUNT ? RowsOf(sensor).count : 0;
}
int LostRowCount(int sensor) {
    return sensor >= 1 && sensor <= SENSOR_COUNT ? RowsOf(sensor).lost : 0;
}
long long RowsWrittenInRun() {
    return g_rowsWritten;
}
int PendingRowsOfAllSensors() {
    int total = 0;
    for (const SensorRows& rows : g_rows)
        total += rows.count;
    return total;
}

namespace {
enum WaitingRowsChoice { RETRY = 1, OTHER_FOLDER = 2, DISCARD = 3 };

// Tries every sensor's waiting rows once more in its own file.
void RetryWaitingRows() {
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        SensorRows& rows = RowsOf(n);
        if (rows.count == 0)
            continue;
        int file = OpenForAppend(n, rows);
        if (file >= 0) {
            WritePending(file, rows);
            CVI_CloseFile(file);
        }
        ShowRowState(n, rows);
    }
}

// The question names every file with rows waiting for it and how many.
void AskAboutWaitingRows(TextBuilder& question) {
    question.add("Measurement rows of this run could not be written and are waiting:\n");
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        const SensorRows& rows = RowsOf(n);
        if (rows.count == 0)
            continue;
        question.add(OutputFileNames[static_cast<std::size_t>(n - 1)]).add(": ").addInt(rows.count);
        question.add(rows.count == 1 ? " row\n" : " rows\n");
    }
    question.add("\nRetry writes them into these files again. Other folder writes them into new files in a "
                 "folder you choose. Discard drops them.");
}

// The file name (without its folder) of a path.
const char* FileNamePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == PATH_SEPARATOR)
            name = p + 1;
    return name;
}

// Writes the waiting rows of every sensor into a new file of the same name in `folder`, with the
// header a new output file gets. A file of that name there is never replaced. Shows what failed.
void WriteWaitingRowsInto(const char* folder) {
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        SensorRows& rows = RowsOf(n);
        if (rows.count == 0)
            continue;
        char path[MAX_PATHNAME_LEN];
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
            const bool all = header && WritePending(file, rows);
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
        if (rows.count == 0)
            continue;
        const int discarded = rows.count;
        rows.lost += discarded;
        rows.count = 0;
        rows.head = 0;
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
        report.add(" (").add(RunSensorNames[static_cast<std::size_t>(n - 1)]).add("): ").addInt(rows.lost);
        report.add(rows.lost == 1 ? " row\n" : " rows\n");
        // Told once; the panels keep showing it until the next run starts.
        rows.lost = 0;
    }
    if (any)
        MessagePopup("ATTENTION!", g_report);
}
