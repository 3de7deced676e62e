// The review window: a record file opened again, with its header, charts over every row, its
// statistics against an editable tolerance, and the charts and statistics exported.
#include "config/config_model.h"
#include "review/record_file.h"
#include "review/record_summary.h"
#include "review/review.h"
#include "review/review_files.h"
#include "review/review_ids.h"
#include "review/statistics.h"
#include "review/tolerance_lookup.h"
#include "runtime/core/eventloop.h"
#include "runtime/core/parallel.h"
#include "runtime/files/files.h"
#include "runtime/kits/progress.h"
#include "runtime/kits/report.h"
#include "runtime/ui/runchart_api.h"
#include "runtime/ui/userint.h"
#include "ui/panelset.h"
#include "ui/station_paths.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
// A load that takes longer than this shows its progress and can be cancelled.
double g_progressAfterSeconds = 0.3;
// A span of more bytes than this has its figures worked out in the background: some 40 ms of
// streaming on several cores.
long long g_backgroundSpanBytes = 64ll << 20;

// Sessions are told apart by their number: a window closed and another opened may get the same
// panel and the same place in memory while figures of the first are still worked out.
std::uint64_t g_sessionsMade = 0;

struct Session {
    std::uint64_t serial = ++g_sessionsMade;
    std::string path;
    // The rows stay in the file: the charts read back what they draw, the statistics stream it.
    RecordRows run;
    // The whole run's figures for the tolerance they were worked out with: every zoom or pan step
    // of the charts shows the figures again, and only the span's change with it.
    struct WholeFigures {
        std::optional<int> tolerance;
        RunStatistics stats;
    };
    mutable std::optional<WholeFigures> whole;
    // The figures of the span last worked out: the rows in bytes [from, to) of the file.
    struct SpanFigures {
        std::optional<int> tolerance;
        long long from = 0, to = 0;
        RunStatistics stats;
    };
    mutable std::optional<SpanFigures> span;
    // A span's figures being worked out in the background.
    mutable bool working = false;
};

const int kCharts[] = {REVIEWP_CHART_DELTAC, REVIEWP_CHART_VALUES, REVIEWP_CHART_DATA};
// The data words the charts draw: delta C; X, Y, INT; Test 1 to 3.
const std::vector<int> kChartWords = {7, 4, 5, 6, 1, 2, 3};

// Ordered by panel handle, which NewestRecordWindow relies on. Each session keeps its address
// while others come and go, so a pointer from SessionOf holds until CloseWindow erases that entry.
std::map<int, std::unique_ptr<Session>>& Sessions() {
    static std::map<int, std::unique_ptr<Session>> sessions;
    return sessions;
}
// The folder of the last file opened: the next dialog starts there.
char g_lastFolder[MAX_PATHNAME_LEN] = {};

// Gives nullptr for a panel that is not in the map: one already closed, or one that
// OpenRecordWindow is still filling.
Session* SessionOf(int panel) {
    auto it = Sessions().find(panel);
    return it == Sessions().end() ? nullptr : it->second.get();
}

std::string FolderOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}
} // namespace

std::string FileNameOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}
std::string WithoutExtension(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

namespace {

// The folder the open dialog starts in: the last one used, else the output directory of the
// configuration (relative to the program directory), else the program directory.
void StartFolder(char (&folder)[MAX_PATHNAME_LEN]) {
    if (g_lastFolder[0]) {
        std::snprintf(folder, sizeof folder, "%s", g_lastFolder);
        return;
    }
    // The program directory goes in first, so that it remains the answer when a step below fails.
    std::snprintf(folder, sizeof folder, "%s", ProjectDir);
    const OutputOptions& options = WorkingConfiguration().output;
    char candidate[MAX_PATHNAME_LEN] = {};
    // A leading slash of either kind or a colon in second place makes a path absolute: "C:/runs"
    // is taken as it stands, "runs" is joined to ProjectDir. An empty directory counts as
    // relative.
    const bool absolute = options.directory[0] == '/' || options.directory[0] == '\\' ||
                          (options.directory[0] && options.directory[1] == ':');
    if (absolute)
        std::snprintf(candidate, sizeof candidate, "%s", options.directory);
    else if (!JoinPath(candidate, ProjectDir, options.directory))
        return;
    std::error_code error;
    if (candidate[0] && std::filesystem::is_directory(SystemPath(candidate), error))
        std::snprintf(folder, sizeof folder, "%s", candidate);
}

// The number counts only while the check box is on, so a tolerance of 0 stays distinct from no
// tolerance at all.
std::optional<int> ToleranceOf(int panel) {
    int use = 0, tolerance = 0;
    GetCtrlVal(panel, REVIEWP_USE_TOLERANCE, &use);
    GetCtrlVal(panel, REVIEWP_TOLERANCE, &tolerance);
    return use ? std::optional<int>(tolerance) : std::nullopt;
}

// The figures of the window: of the whole run, and of the span the charts show when that is less.
struct WindowStatistics {
    RunStatistics whole;
    bool zoomed = false;
    bool spanPending = false; // the span's figures are being worked out in the background
    RunStatistics span;
    std::string spanName; // "12-17-2026 08:00:00 to 12-17-2026 08:00:09, 10 rows"
};

// The figures of the rows whose lines begin in bytes [from, to) of the session's file, streamed
// from the file; the damaged rows are the file's.
// Touches nothing of the session itself, so it may run on a thread of its own.
RunStatistics StreamedStatistics(const std::string& path, const RecordHeader& header, long long damagedRows,
                                 std::optional<int> tolerance, long long from, long long to) {
    RunStatistics stats;
    if (SummariseRecordRange(path.c_str(), header, from, to, to, tolerance, stats) != RecordReadResult::Ok)
        stats = RunStatistics{};
    stats.damagedRows = damagedRows;
    return stats;
}
RunStatistics StreamedStatistics(const Session& session, std::optional<int> tolerance, long long from,
                                 long long to) {
    return StreamedStatistics(session.path, session.run.header, session.run.damagedRows, tolerance, from, to);
}

void ShowStatistics(int panel, const Session& session);

// Works out the figures of the rows in bytes [from, to) on a thread of its own; the window shows
// them when they are there (or works out those of the span shown by then).
void WorkOutSpanInBackground(int panel, const Session& session, std::optional<int> tolerance, long long from,
                             long long to) {
    session.working = true;
    auto result = std::make_shared<RunStatistics>();
    RunInBackground([result, path = session.path, header = session.run.header,
                     damaged = session.run.damagedRows, tolerance, from,
                     to] { *result = StreamedStatistics(path, header, damaged, tolerance, from, to); },
                    [panel, &session, serial = session.serial, result, tolerance, from, to] {
                        const Session* now = SessionOf(panel);
                        if (now != &session || now->serial != serial)
                            return; // the window was closed meanwhile
                        session.working = false;
                        session.span = Session::SpanFigures{tolerance, from, to, *result};
                        ShowStatistics(panel, session);
                    });
}

// The figures of the window. The span's are streamed from the file, in the background when they
// would take long and `wait` is not asked for.
WindowStatistics StatisticsOf(int panel, const Session& session, bool wait = true) {
    WindowStatistics w;
    const std::optional<int> tolerance = ToleranceOf(panel);
    if (!session.whole || session.whole->tolerance != tolerance)
        session.whole = Session::WholeFigures{
            tolerance, StreamedStatistics(session, tolerance, session.run.dataStart, session.run.dataEnd)};
    w.whole = session.whole->stats;
    int whole = 1;
    GetRunChartView(panel, REVIEWP_CHART_DELTAC, nullptr, nullptr, &whole);
    if (whole || session.run.rows == 0)
        return w;
    // The rows whose times lie on the axis shown, its ends included (by the times the charts draw
    // by), read again from the file.
    std::size_t first = 0, end = 0;
    GetRunChartViewRows(panel, REVIEWP_CHART_DELTAC, &first, &end);
    end = std::min(end, session.run.rows);
    first = std::min(first, end);
    w.zoomed = true;
    const long long from = OffsetOfRow(session.run, first), to = OffsetOfRow(session.run, end);
    const bool known = session.span && session.span->tolerance == tolerance && session.span->from == from &&
                       session.span->to == to;
    if (first >= end) {
        // No rows: the columns named, nothing else.
        for (const std::string& title : session.run.header.columns)
            w.span.columns.push_back(ColumnStatistics{title, 0, 0, 0});
        w.span.damagedRows = session.run.damagedRows;
    } else if (known) {
        w.span = session.span->stats;
    } else if (wait || to - from <= g_backgroundSpanBytes) {
        w.span = StreamedStatistics(session, tolerance, from, to);
        session.span = Session::SpanFigures{tolerance, from, to, w.span};
    } else {
        w.spanPending = true;
        if (!session.working)
            WorkOutSpanInBackground(panel, session, tolerance, from, to);
    }
    w.spanName = first >= end ? std::string("no rows")
                 : w.spanPending
                     ? RowClockText(session.run, first) + " to " + RowClockText(session.run, end - 1)
                     : w.span.first + " to " + w.span.last;
    w.spanName += ", " + std::to_string(end - first) + (end - first == 1 ? " row" : " rows");
    return w;
}

// The span shown first (what the person looks at), then the whole run.
std::string WindowStatisticsText(const WindowStatistics& w) {
    if (!w.zoomed)
        return StatisticsText(w.whole);
    const std::string span = w.spanPending ? std::string("(the figures of the span are being worked out)\n")
                                           : StatisticsText(w.span);
    return "span shown: " + w.spanName + "\n" + span + "\nwhole run:\n" + StatisticsText(w.whole);
}

// Whether the file no longer holds the rows it held when it was opened (a run recorded into it
// again): its first or last row is another now, or a block read back is not what it was.
bool FileWrittenAgain(const Session& session) {
    return !StillHoldsItsRows(session.run) || (session.run.data && session.run.data->rowsChanged());
}

// The statistics and the tolerance line for the tolerance now set in the window.
void ShowStatistics(int panel, const Session& session) {
    const std::optional<int> tolerance = ToleranceOf(panel);
    ResetTextBox(panel, REVIEWP_STATS, WindowStatisticsText(StatisticsOf(panel, session, false)).c_str());
    SetRunChartLevel(panel, REVIEWP_CHART_DELTAC, tolerance ? 1 : 0, tolerance.value_or(0), "Tolerance");
    // The charts and figures are read from the file as it is: say so when it is no longer the run
    // that was opened.
    if (FileWrittenAgain(session))
        SetCtrlVal(
            panel, REVIEWP_STATUS,
            "The file has been written again since it was opened: open it again to see what it holds.");
}

} // namespace

namespace {

// The three charts draw one run kept between them: its blocks, read back from the file.
void ShowCharts(int panel, const Session& session) {
    const RecordRows& run = session.run;
    const int deltaC[] = {run.chartColumnOfWord(7)};
    const int values[] = {run.chartColumnOfWord(4), run.chartColumnOfWord(5), run.chartColumnOfWord(6)};
    const int data[] = {run.chartColumnOfWord(1), run.chartColumnOfWord(2), run.chartColumnOfWord(3)};
    SetRunChartRun(panel, REVIEWP_CHART_DELTAC, run.data, deltaC);
    SetRunChartRun(panel, REVIEWP_CHART_VALUES, run.data, values);
    SetRunChartRun(panel, REVIEWP_CHART_DATA, run.data, data);
    LinkRunChartTimeAxes(panel, kCharts, static_cast<int>(std::size(kCharts)));
}

std::string HeaderText(const Session& session) {
    const RecordHeader& h = session.run.header;
    std::string text = "File: " + session.path + "\nSensor: " + h.sensorName + "\n";
    for (std::string line : h.parameterLines) {
        for (char& c : line)
            if (c == '\t')
                c = ' ';
        text += line + "\n";
    }
    text += "Columns: DATE, TIME";
    for (const std::string& title : h.columns)
        text += ", " + title;
    return text;
}

// Panel and session go together, at a user's close as at shutdown, so the map holds no handle of a
// discarded panel.
void CloseWindow(int panel) {
    DiscardPanel(panel);
    Sessions().erase(panel);
}

// Proposes the record file's own folder and name with the new extension: "/data/run1.dat" with
// ".png" offers "run1.png" in "/data". On false the callers leave without a message.
bool ChooseExportPath(const Session& session, const char* extension, const char* title,
                      char (&path)[MAX_PATHNAME_LEN]) {
    const std::string folder = FolderOf(session.path);
    const std::string name = WithoutExtension(FileNameOf(session.path)) + extension;
    const std::string filter = std::string("*") + extension;
    return FileSelectPopup(folder.c_str(), name.c_str(), filter.c_str(), title, VAL_SAVE_BUTTON, 0, 1, 1, 1,
                           path) > 0;
}

void ExportCharts(int panel, const Session& session) {
    char path[MAX_PATHNAME_LEN] = {};
    if (!ChooseExportPath(session, ".png", "Save the charts as PNG", path))
        return;
    if (SaveCtrlsDisplayToFile(panel, kCharts, static_cast<int>(std::size(kCharts)), path) < 0) {
        std::string message = std::string("The charts could not be saved to \n") + path;
        MessagePopup("ERROR", message.c_str());
        return;
    }
    SetCtrlVal(panel, REVIEWP_STATUS, (std::string("Charts saved to ") + path).c_str());
}

// The lines of a text, without their line ends.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void AppendLines(int report, const std::string& text) {
    for (const std::string& line : LinesOf(text))
        NIReport_AppendLine(report, line.c_str());
}

// The statistics page of the report kit, printed into a PDF file: the span shown, when the charts
// show less than the whole run, and the whole run.
int WriteStatisticsPdf(const Session& session, const WindowStatistics& stats, const char* path) {
    int report = 0;
    int result = NIReport_New(&report);
    if (result < 0)
        return result;
    NIReport_SetReportAttribute(report, NIREPORT_ATTR_MARGIN_TEXT_1, NIREPORT_TAG_SHORTDATE);
    NIReport_SetReportAttribute(report, NIREPORT_ATTR_MARGIN_TEXT_2, NIREPORT_TAG_TIME);
    NIReport_SetReportAttribute(report, NIREPORT_ATTR_MARGIN_TEXT_3, NIREPORT_TAG_PAGENOFM);
    NIReport_SetTextAttribute(report, NIREPORT_ATTR_TEXT_SIZE, 16);
    NIReport_SetTextAttribute(report, NIREPORT_ATTR_TEXT_BOLD, 1);
    NIReport_AppendLine(report, "Recorded run");
    NIReport_NewLine(report);
    NIReport_SetTextAttribute(report, NIREPORT_ATTR_TEXT_BOLD, 0);
    NIReport_SetTextAttribute(report, NIREPORT_ATTR_TEXT_FONT, "Arial");
    NIReport_SetTextAttribute(report, NIREPORT_ATTR_TEXT_SIZE, 10);
    std::string line = "File: " + session.path;
    NIReport_AppendLine(report, line.c_str());
    line = "Sensor: " + session.run.header.sensorName;
    NIReport_AppendLine(report, line.c_str());
    for (const std::string& parameter : session.run.header.parameterLines)
        NIReport_AppendLine(report, parameter.c_str());
    NIReport_NewLine(report);
    if (stats.zoomed) {
        NIReport_SetTextAttribute(report, NIREPORT_ATTR_TEXT_BOLD, 1);
        NIReport_AppendLine(report, ("Span shown: " + stats.spanName).c_str());
        NIReport_SetTextAttribute(report, NIREPORT_ATTR_TEXT_BOLD, 0);
        AppendLines(report, StatisticsText(stats.span));
        NIReport_NewLine(report);
        NIReport_SetTextAttribute(report, NIREPORT_ATTR_TEXT_BOLD, 1);
        NIReport_AppendLine(report, "Whole run");
        NIReport_SetTextAttribute(report, NIREPORT_ATTR_TEXT_BOLD, 0);
    }
    AppendLines(report, StatisticsText(stats.whole));
    result = NIReport_Print(report, path);
    NIReport_Discard(report);
    return result;
}

void ExportStatistics(int panel, const Session& session) {
    char path[MAX_PATHNAME_LEN] = {};
    if (!ChooseExportPath(session, ".pdf", "Save the statistics as PDF", path))
        return;
    if (WriteStatisticsPdf(session, StatisticsOf(panel, session), path) != 0) {
        std::string message = std::string("The statistics could not be saved to \n") + path;
        MessagePopup("ERROR", message.c_str());
        return;
    }
    SetCtrlVal(panel, REVIEWP_STATUS, (std::string("Statistics saved to ") + path).c_str());
}

// A field of the CSV file: quoted when it holds a separator, a quote or a line end.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// The "key: value" lines of a statistics text as pairs.
std::vector<std::pair<std::string, std::string>> Figures(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& line : LinesOf(text)) {
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos)
            out.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
    return out;
}

// One line per figure: its name, its value over the span shown (when the charts show less than
// the whole run, the span named in the column's title) and over the whole run.
std::string StatisticsCsv(const WindowStatistics& stats) {
    const auto whole = Figures(StatisticsText(stats.whole));
    const auto span = stats.zoomed ? Figures(StatisticsText(stats.span)) : decltype(whole){};
    std::string csv = "figure";
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about a literal put in
    // front of a temporary string.
    if (stats.zoomed) {
        csv += ',';
        csv += CsvField(std::string("span shown: ").append(stats.spanName));
    }
    csv += ",whole run\r\n";
    for (std::size_t i = 0; i < whole.size(); ++i) {
        csv += CsvField(whole[i].first);
        if (stats.zoomed) {
            csv += ',';
            csv += CsvField(i < span.size() ? span[i].second : std::string());
        }
        csv += ',';
        csv += CsvField(whole[i].second);
        csv += "\r\n";
    }
    return csv;
}

void ExportStatisticsCsv(int panel, const Session& session) {
    char path[MAX_PATHNAME_LEN] = {};
    if (!ChooseExportPath(session, ".csv", "Save the statistics as CSV", path))
        return;
    const std::string csv = StatisticsCsv(StatisticsOf(panel, session));
    std::FILE* file = OpenSystemFile(path, "wb");
    const bool written = file && std::fwrite(csv.data(), 1, csv.size(), file) == csv.size();
    const bool closed = file && std::fclose(file) == 0;
    if (!written || !closed) {
        std::string message = std::string("The statistics could not be saved to \n") + path;
        MessagePopup("ERROR", message.c_str());
        return;
    }
    SetCtrlVal(panel, REVIEWP_STATUS, (std::string("Statistics saved to ") + path).c_str());
}

int CBF_ReviewChart(int panel, int, int event, void*, int, int) {
    Session* session = SessionOf(panel);
    if (event == EVENT_VAL_CHANGED && session)
        ShowStatistics(panel, *session);
    return 0;
}

int CBF_REVIEWP(int panel, int event, void*, int eventData1, int) {
    if (event == EVENT_CLOSE)
        CloseWindow(panel);
    // Files dropped on a review window are overlaid with the run it shows.
    if (event == EVENT_FILESDROPPED) {
        Session* session = SessionOf(panel);
        if (!session)
            return 0;
        std::vector<std::string> paths = {session->path};
        AddDroppedFiles(panel, eventData1, paths);
        // The file shown may be among those dropped: it is overlaid once.
        if (CountDistinct(paths) > kMaxOverlaidFiles)
            MessagePopup("ATTENTION!", TooManyFilesText().c_str());
        OpenOverlayWindow(paths);
    }
    return 0;
}

// Passes over events other than a commit, and a panel without a session, which is the state while
// OpenRecordWindow is still setting the controls.
int CBF_ReviewTolerance(int panel, int control, int event, void*, int, int) {
    Session* session = SessionOf(panel);
    if (event != EVENT_COMMIT || !session)
        return 0;
    // A tolerance typed in means it is to be judged by.
    if (control == REVIEWP_TOLERANCE)
        SetCtrlVal(panel, REVIEWP_USE_TOLERANCE, 1);
    // Reads the check box back from the panel, so the box has to be set before this call.
    ShowStatistics(panel, *session);
    return 0;
}

int CBF_ReviewExport(int panel, int control, int event, void*, int, int) {
    Session* session = SessionOf(panel);
    if (event != EVENT_COMMIT || !session)
        return 0;
    if (control == REVIEWP_EXPORT_PNG)
        ExportCharts(panel, *session);
    else if (control == REVIEWP_EXPORT_PDF)
        ExportStatistics(panel, *session);
    else if (control == REVIEWP_EXPORT_CSV)
        ExportStatisticsCsv(panel, *session);
    return 0;
}

const ResourceName kReviewNames[] = {
    {"MENUBAR_FILE_OPENRUN", MENUBAR_FILE_OPENRUN},
    {"REVIEWP", REVIEWP},
    {"REVIEWP_HEADER", REVIEWP_HEADER},
    {"REVIEWP_USE_TOLERANCE", REVIEWP_USE_TOLERANCE},
    {"REVIEWP_TOLERANCE", REVIEWP_TOLERANCE},
    {"REVIEWP_DAMAGED", REVIEWP_DAMAGED},
    {"REVIEWP_STATS", REVIEWP_STATS},
    {"REVIEWP_EXPORT_PNG", REVIEWP_EXPORT_PNG},
    {"REVIEWP_EXPORT_PDF", REVIEWP_EXPORT_PDF},
    {"REVIEWP_STATUS", REVIEWP_STATUS},
    {"REVIEWP_CHART_DELTAC", REVIEWP_CHART_DELTAC},
    {"REVIEWP_CHART_VALUES", REVIEWP_CHART_VALUES},
    {"REVIEWP_CHART_DATA", REVIEWP_CHART_DATA},
    {"REVIEWP_EXPORT_CSV", REVIEWP_EXPORT_CSV},
};
const CallbackBinding kReviewCallbacks[] = {
    {"CBF_REVIEWP", CBF_REVIEWP, nullptr, nullptr},
    {"CBF_ReviewTolerance", nullptr, CBF_ReviewTolerance, nullptr},
    {"CBF_ReviewExport", nullptr, CBF_ReviewExport, nullptr},
    {"CBF_ReviewChart", nullptr, CBF_ReviewChart, nullptr},
};
} // namespace

void RegisterReviewNamesAndCallbacks() {
    RegisterResourceNames(kReviewNames, std::size(kReviewNames));
    RegisterCallbacks(kReviewCallbacks, std::size(kReviewCallbacks));
    RegisterOverlayNamesAndCallbacks();
}

void SetBackgroundSpanBytes(long long bytes) {
    g_backgroundSpanBytes = bytes;
}

void SetProgressDelay(double seconds) {
    g_progressAfterSeconds = seconds;
}

// Reads a record file for a window, with its progress shown when it takes a while. 1 when read,
// 0 when the person cancelled, -1 when the file was refused (the message has been shown).
int LoadForWindow(const std::string& path, const std::vector<int>& words, RecordRows& run) {
    std::string why;
    const double start = Timer();
    int progressDialog = 0;
    const std::string label = "Reading " + FileNameOf(path) + " ...";
    SetWaitCursor(1);
    const RecordReadResult result =
        OpenRecordRows(path.c_str(), words, run, why, [&](long long done, long long total) {
            if (progressDialog == 0 && Timer() - start >= g_progressAfterSeconds)
                progressDialog = CreateProgressDialog("Open recorded run", label.c_str());
            if (progressDialog <= 0)
                return true;
            const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
            return UpdateProgressDialog(progressDialog, percent) == 0;
        });
    if (progressDialog > 0)
        DiscardProgressDialog(progressDialog);
    SetWaitCursor(0);
    switch (result) {
    case RecordReadResult::Ok:
        return 1;
    case RecordReadResult::Cancelled:
        return 0;
    case RecordReadResult::NotARecordFile: {
        const std::string message = "The file \n" + path + "\nis not a record file of the station. \n" + why +
                                    " \nNothing was opened.";
        MessagePopup("ERROR", message.c_str());
        return -1;
    }
    case RecordReadResult::CannotOpen: {
        const std::string message =
            "The file \n" + path + "\ncan not be read. \n" + why + " \nNothing was opened.";
        MessagePopup("ERROR", message.c_str());
        return -1;
    }
    }
    return -1;
}

int OpenRecordWindow(const char* path) {
    auto session = std::make_unique<Session>();
    session->path = path;
    const int loaded = LoadForWindow(session->path, kChartWords, session->run);
    if (loaded <= 0)
        return loaded;

    const int panel = LoadPanel(0, MAIN_UIR, REVIEWP);
    if (panel < 0) {
        MessagePopup("ERROR", "The review window could not be loaded from the resource file.");
        return -1;
    }
    std::snprintf(g_lastFolder, sizeof g_lastFolder, "%s", FolderOf(session->path).c_str());
    const std::string title = "Recorded run - " + FileNameOf(session->path);
    SetPanelAttribute(panel, ATTR_TITLE, title.c_str());
    SetCtrlVal(panel, REVIEWP_HEADER, HeaderText(*session).c_str());

    // The tolerance of the configured sensor of that name, if there is one.
    const std::optional<int> tolerance =
        ConfiguredTolerance(WorkingConfiguration(), session->run.header.sensorName.c_str());
    SetCtrlVal(panel, REVIEWP_USE_TOLERANCE, tolerance ? 1 : 0);
    SetCtrlVal(panel, REVIEWP_TOLERANCE, tolerance.value_or(0));
    char damaged[64] = "";
    if (session->run.damagedRows > 0)
        std::snprintf(damaged, sizeof damaged, "%lld damaged rows skipped", session->run.damagedRows);
    SetCtrlVal(panel, REVIEWP_DAMAGED, damaged);
    ShowCharts(panel, *session);
    ShowStatistics(panel, *session);
    Sessions()[panel] = std::move(session);
    DisplayPanel(panel);
    return panel;
}

void ReviewFileMenuItem(int menuItem) {
    if (menuItem == MENUBAR_FILE_OPENRUN)
        OpenRecordedRun();
}

void OpenRecordedRun() {
    char folder[MAX_PATHNAME_LEN] = {};
    StartFolder(folder);
    // One file opens its window; several are overlaid in one chart (one more is asked for than can
    // be overlaid, to tell too many from enough).
    static char paths[kMaxOverlaidFiles + 1][MAX_PATHNAME_LEN];
    const int chosen = MultiFileSelectPopup(folder, "*.dat", "Open recorded run", kMaxOverlaidFiles + 1,
                                            paths[0], MAX_PATHNAME_LEN);
    if (chosen <= 0)
        return;
    if (chosen == 1) {
        OpenRecordWindow(paths[0]);
        return;
    }
    if (chosen > kMaxOverlaidFiles)
        MessagePopup("ATTENTION!", TooManyFilesText().c_str());
    OpenOverlayWindow(std::vector<std::string>(paths, paths + std::min(chosen, kMaxOverlaidFiles)));
}

void CloseRecordWindows() {
    // Figures still being worked out come to their end first: their windows are still there.
    WaitForBackgroundWork();
    while (!Sessions().empty())
        CloseWindow(Sessions().begin()->first);
    CloseOverlayWindows();
    g_lastFolder[0] = '\0';
}

int RecordWindowCount() {
    return static_cast<int>(Sessions().size()) + OverlayWindowCount();
}

int NewestRecordWindow() {
    // Panel handles only grow, so the newest window has the largest one.
    const int review = Sessions().empty() ? 0 : Sessions().rbegin()->first;
    return std::max(review, NewestOverlayWindow());
}

void RememberFolderOf(const std::string& path) {
    std::snprintf(g_lastFolder, sizeof g_lastFolder, "%s", FolderOf(path).c_str());
}
