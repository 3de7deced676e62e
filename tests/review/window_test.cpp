// A recorded run opened again in the station: File, Open recorded run... with the file a real run
// wrote, files of other kinds, damaged files, the tolerance typed in, the exports, and the station
// recording while a review window stays open.
#include "recording/recording.h"
#include "review/record_file.h"
#include "review/review.h"
#include "review/review_ids.h"
#include "runtime/ui/runchart.h"
#include "runtime/ui/uitest.h"
#include "runtime/ui/uitest_qt.h"
#include "runtime/ui/userint.h"
#include "tests/monitor/run_fixture.h"
#include "tests/support/sim_process.h"
#include "ui/ids.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {
// Returns the text of a control up to its first null character. The buffer of 65536 bytes starts
// zeroed, so a control that writes nothing reads as empty.
std::string TextOf(int panel, int control) {
    std::vector<char> buffer(1 << 16);
    GetCtrlVal(panel, control, buffer.data(), buffer.size());
    return buffer.data();
}

// Gives null when the widget is not a run chart, so a wrong control number shows up as a null
// pointer and not as a wrongly typed object.
rt::RunChart* ChartOf(int panel, int control) {
    return dynamic_cast<rt::RunChart*>(UiTest_Widget(panel, control));
}

// Three rows are whole, with delta C 4, 11 and -2. The row with 1x2 and the cut last line make two
// damaged ones, and the first of them stands between the rows with 11 and -2.
const std::string kSmallRun = "\tData Monitoring Results \r\n\r\nSensor:\tLine 2\r\nParameter 1:\tA17\r\n\r\n"
                              "DATE\tTIME\tTest 1\tX\tdC\t\r\n"
                              "12-17-2026\t08:00:00\t1\t100\t4\t\r\n"
                              "12-17-2026\t08:00:00\t2\t101\t11\t\r\n"
                              "12-17-2026\t08:00:01\t3\t1x2\t11\t\r\n" // damaged
                              "12-17-2026\t08:00:01\t4\t103\t-2\t\r\n"
                              "12-17-2026\t08:00:0"; // cut

// Adds review windows to the station fixture: a test writes or records a file, opens it with
// openByMenu and works on the returned panel.
class ReviewWindow : public RunTest {
  protected:
    // The base class goes first because it shuts the station down; only after that must no window
    // be left, including those a test did not close itself.
    void TearDown() override {
        RunTest::TearDown();
        EXPECT_EQ(RecordWindowCount(), 0) << "shutdown closes every review window";
    }
    // The review window opened by the last command, or 0.
    int lastWindow() const { return window_; }
    // The answer is queued before the command, since the file dialog is asked for while the
    // command runs. Comparing the counts makes a refused or cancelled file return 0 and not the
    // handle of an older window.
    int openByMenu(const std::string& path) {
        const int before = RecordWindowCount();
        popups_.answerFile(path, true);
        EXPECT_EQ(choose(MENUBAR_FILE_OPENRUN), 0);
        window_ = RecordWindowCount() > before ? NewestRecordWindow() : 0;
        return window_;
    }
    // Destroyed only after TearDown, so the simulated sensor still runs while the station shuts
    // down.
    std::unique_ptr<SimProcess> sim_;
    int window_ = 0;
};
} // namespace

TEST_F(ReviewWindow, TheReviewOfARealRunEqualsItsRows) {
    sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--sensor", "1:tcp=0,id=VX-1,noise=40"});
    ASSERT_TRUE(sim_->waitReady());
    StationConfig c;
    SensorConfig s;
    s.n = 1;
    s.name = "Line A";
    // The simulator was started with port 0, which lets the system pick a free one; the real
    // number is known only after waitReady.
    s.port = std::to_string(sim_->tcpPorts[1]);
    s.fixedSetvalue = 1;
    s.setX = s.setY = s.setInt = 1000;
    s.tolerance = 30;
    c.sensors = {s};
    c.recordCycles = 40;
    c.outputDirectory = outputDir();
    fs::create_directories(outputDir());
    // Word numbers start at 1 and flags at 0, so word 9 sets flag 8. Word 8 is left out on purpose
    // of the check below: word 9 then stands in column index 7, and word number and column no
    // longer run in step.
    for (int k : {1, 2, 3, 4, 5, 6, 7, 9})
        c.saveFlags[static_cast<std::size_t>(k - 1)] = 1;
    startWith(c);
    runRecording();
    const std::string path = OutputFileName(1);
    const std::vector<std::string> rows = DataRows(path);
    // One row per recorded cycle. The loaded run is compared with these text rows, so the loader
    // is checked against the file itself.
    ASSERT_EQ(rows.size(), 40u);

    RecordRun run;
    std::string why;
    ASSERT_EQ(LoadRecordFile(path.c_str(), run, why), RecordReadResult::Ok) << why;
    EXPECT_EQ(run.header.sensorName, "Line A");
    EXPECT_EQ(run.header.dataWords, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 9}));
    ASSERT_EQ(run.rows(), rows.size());
    EXPECT_EQ(run.damagedRows, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::vector<std::string> fields = RowFields(rows[r]);
        // Date and time come before the eight recorded words, which is why column col of the run
        // is field col + 2 of the text.
        ASSERT_EQ(fields.size(), 10u);
        EXPECT_EQ(RowTimeText(run, r), fields[0] + " " + fields[1]);
        for (std::size_t col = 0; col < 8; ++col)
            ASSERT_EQ(std::to_string(run.values[col][r]), fields[col + 2])
                << "row " << r << " column " << col;
    }

    // The same file in the window, through the File menu.
    ASSERT_GT(openByMenu(path), 0);
    const int w = lastWindow();
    EXPECT_TRUE(UiTest_IsShown(w));
    rt::RunChart* deltaC = ChartOf(w, REVIEWP_CHART_DELTAC);
    ASSERT_NE(deltaC, nullptr);
    EXPECT_EQ(deltaC->rows(), 40u);
    EXPECT_EQ(ChartOf(w, REVIEWP_CHART_VALUES)->rows(), 40u);
    // The tolerance of the configured sensor of that name.
    int use = 0, tolerance = 0;
    GetCtrlVal(w, REVIEWP_USE_TOLERANCE, &use);
    GetCtrlVal(w, REVIEWP_TOLERANCE, &tolerance);
    EXPECT_EQ(use, 1);
    EXPECT_EQ(tolerance, 30);
    const std::string stats = TextOf(w, REVIEWP_STATS);
    // Only the beginning is compared, so the statistics may go on after these lines.
    EXPECT_EQ(
        stats.rfind("rows: 40\nfirst: " + RowTimeText(run, 0) + "\nlast: " + RowTimeText(run, 39) + "\n", 0),
        0u)
        << stats;
    EXPECT_NE(TextOf(w, REVIEWP_HEADER).find("Sensor: Line A"), std::string::npos);
    EXPECT_EQ(TextOf(w, REVIEWP_DAMAGED), "");
    // Every row's delta C is where the chart's cursor reads it.
    const int dc = run.columnOfWord(7);
    EXPECT_NE(deltaC->readout(17).indexOf(QStringLiteral("delta C ") +
                                          QString::number(run.values[static_cast<std::size_t>(dc)][17])),
              -1);

    // The window stays while the station records again (the file it shows is rewritten meanwhile).
    popups_.answerConfirm(true); // overwrite the files of the first run
    // The confirmation was queued just before, as the second recording writes to the same file
    // names.
    runRecording();
    EXPECT_EQ(DataRows(path).size(), 40u);
    EXPECT_EQ(RecordWindowCount(), 1);
    // The pointer is the one fetched before the second recording, so this reads the same chart
    // again. It belongs to the open window and is not used after the panel is closed.
    EXPECT_EQ(deltaC->rows(), 40u);
    UiTest_ClosePanel(w);
    EXPECT_EQ(RecordWindowCount(), 0);
}

TEST_F(ReviewWindow, DamagedRowsAreSkippedAndSaidAndTheToleranceCanBeTypedIn) {
    start();
    WriteFileBytes(dir_.file("small.dat"), kSmallRun);
    ASSERT_GT(openByMenu(dir_.file("small.dat")), 0);
    const int w = lastWindow();
    EXPECT_EQ(TextOf(w, REVIEWP_DAMAGED), "2 damaged rows skipped");
    EXPECT_TRUE(messages().empty());
    // No sensor is named "Line 2": nothing to judge by until a tolerance is typed in.
    int use = 1;
    // The variable starts at 1, so the 0 expected next has to come from the control.
    GetCtrlVal(w, REVIEWP_USE_TOLERANCE, &use);
    EXPECT_EQ(use, 0);
    EXPECT_NE(TextOf(w, REVIEWP_STATS).find("out of tolerance: -\n"), std::string::npos);

    // Typing a tolerance also ticks the box that makes it count; the test never ticks it itself.
    ASSERT_EQ(UiTest_EnterText(w, REVIEWP_TOLERANCE, "10"), 0);
    GetCtrlVal(w, REVIEWP_USE_TOLERANCE, &use);
    EXPECT_EQ(use, 1);
    std::string stats = TextOf(w, REVIEWP_STATS);
    EXPECT_NE(stats.find("rows: 3\n"), std::string::npos) << stats;
    // Against 10, the row with 11 is too high and the one with -2 is negative; the row with 4 is
    // within tolerance.
    EXPECT_NE(stats.find("out of tolerance: 2\n"), std::string::npos) << stats;
    // The damaged row between the two does not break the stretch: skipped rows are not part of the
    // run, so the rows with 11 and -2 are neighbours.
    EXPECT_NE(stats.find("longest out of tolerance: 2 rows, 12-17-2026 08:00:00 to 12-17-2026 08:00:01\n"),
              std::string::npos)
        << stats;
    EXPECT_NE(stats.find("damaged rows skipped: 2\n"), std::string::npos);

    // Unticked, the tolerance no longer counts.
    ASSERT_EQ(UiTest_EnterValue(w, REVIEWP_USE_TOLERANCE, 0), 0);
    EXPECT_NE(TextOf(w, REVIEWP_STATS).find("out of tolerance: -\n"), std::string::npos);
}

TEST_F(ReviewWindow, AFileThatIsNoRecordFileOpensNothing) {
    start();
    WriteFileBytes(dir_.file("letter.dat"), "Dear operator,\r\nthis is no record file.\r\n");
    EXPECT_EQ(openByMenu(dir_.file("letter.dat")), 0);
    // Exactly one message must exist before the first one is read below.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(
        messages()[0].rfind("ERROR|The file \n" + dir_.file("letter.dat") + "\nis not a record file", 0), 0u)
        << messages()[0];
    EXPECT_NE(messages()[0].find("Nothing was opened."), std::string::npos);
    EXPECT_EQ(RecordWindowCount(), 0);

    // A cancelled dialog: nothing, and no message.
    popups_.clear();
    // An empty file name stands for a cancelled dialog. The earlier error was cleared first, so
    // the check for no messages concerns this attempt alone.
    popups_.answerFile("");
    EXPECT_EQ(choose(MENUBAR_FILE_OPENRUN), 0);
    EXPECT_EQ(RecordWindowCount(), 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(ReviewWindow, ChartsExportAsPngAndStatisticsAsPdf) {
    start();
    WriteFileBytes(dir_.file("small.dat"), kSmallRun);
    ASSERT_GT(openByMenu(dir_.file("small.dat")), 0);
    const int w = lastWindow();

    popups_.answerFile(dir_.file("charts.png"));
    ASSERT_EQ(UiTest_PressButton(w, REVIEWP_EXPORT_PNG), 0);
    QImage picture;
    ASSERT_TRUE(picture.load(QString::fromStdString(dir_.file("charts.png"))));
    QWidget* chart = UiTest_Widget(w, REVIEWP_CHART_DELTAC);
    EXPECT_EQ(picture.width(), chart->width());
    // The picture is as wide as one chart and at least three charts high, with three pixels of
    // leeway.
    EXPECT_GE(picture.height(), 3 * chart->height() - 3);
    EXPECT_NE(TextOf(w, REVIEWP_STATUS).find("charts.png"), std::string::npos);

    popups_.answerFile(dir_.file("stats.pdf"));
    ASSERT_EQ(UiTest_PressButton(w, REVIEWP_EXPORT_PDF), 0);
    const std::string pdf = ReadFileBytes(dir_.file("stats.pdf"));
    // PDF files begin with these four characters, so this tells a real document from an empty or
    // foreign file.
    EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
    EXPECT_TRUE(messages().empty());

    // A place that cannot be written: an error naming it, nothing claimed.
    popups_.answerFile(dir_.file("no-such-folder/charts.png"));
    // The folder does not exist, so the file cannot be created. No message was there before, so
    // the single one expected next belongs to this export.
    ASSERT_EQ(UiTest_PressButton(w, REVIEWP_EXPORT_PNG), 0);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("ERROR|The charts could not be saved"), std::string::npos);
}

TEST_F(ReviewWindow, TwoFilesInTwoWindowsAndTheCloseBoxClosesOne) {
    start();
    WriteFileBytes(dir_.file("a.dat"), kSmallRun);
    WriteFileBytes(dir_.file("b.dat"), kSmallRun);
    const int a = openByMenu(dir_.file("a.dat"));
    const int b = openByMenu(dir_.file("b.dat"));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Both files have the same content, so the windows can be told apart only by their handles.
    EXPECT_NE(a, b);
    EXPECT_EQ(RecordWindowCount(), 2);
    UiTest_ClosePanel(a);
    EXPECT_EQ(RecordWindowCount(), 1);
    // Window b is left open deliberately for TearDown, which expects the shutdown to close it.
    EXPECT_TRUE(UiTest_IsShown(b));
}

TEST_F(ReviewWindow, ALongLoadShowsItsProgressAndEscapeCancelsIt) {
    start();
    // The dialog comes up at once, not only after 0.3 s: a fast machine reads the file sooner.
    SetProgressDelay(0);
    // Some 40 MB: many progress steps, so the Escape lands while the load goes on.
    std::string bytes = kSmallRun.substr(0, kSmallRun.find("12-17-2026"));
    const std::string row = "12-17-2026\t08:00:00\t1\t100\t4\t\r\n";
    bytes.reserve(40u << 20);
    // A row is 30 bytes, so reaching 41943040 bytes takes about 1.4 million of them.
    while (bytes.size() < (40u << 20))
        bytes += row;
    WriteFileBytes(dir_.file("big.dat"), bytes);

    // A person pressing Escape as soon as the progress dialog is there.
    QString title;
    QTimer watch;
    watch.setInterval(10);
    // The menu command does not return until the load is over, so the key press has to come from a
    // timer that fires while the load processes events.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        // The title doubles as a mark that Escape was already sent, so the key is pressed only
        // once.
        if (!dialog || !title.isEmpty())
            return;
        title = dialog->windowTitle();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog, &press);
    });
    watch.start();
    EXPECT_EQ(openByMenu(dir_.file("big.dat")), 0);
    watch.stop();
    // Shows that the dialog was really seen; with no title caught, the Escape was never sent.
    EXPECT_EQ(title, QStringLiteral("Open recorded run"));
    EXPECT_EQ(RecordWindowCount(), 0) << "a cancelled load opens nothing";
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(UiTest_ModalWindowBlocks()) << "the dialog is gone";
    // Puts the usual delay back for later tests. The checks above use EXPECT, which carries on
    // after a failure, so this line is still reached.
    SetProgressDelay(0.3);
}
