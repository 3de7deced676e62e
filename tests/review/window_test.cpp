// A recorded run opened again in the station: File, Open recorded run... with the file a real run
// wrote, files of other kinds, damaged files, the tolerance typed in, the exports, and the station
// recording while a review window stays open.
#include "recording/recording.h"
#include "review/record_file.h"
#include "review/review.h"
#include "review/review_ids.h"
#include "review/statistics.h"
#include "runtime/core/parallel.h"
#include "runtime/process/measure.h"
#include "runtime/ui/chart/palette.h"
#include "runtime/ui/runchart.h"
#include "runtime/ui/uitest.h"
#include "runtime/ui/uitest_qt.h"
#include "runtime/ui/userint.h"
#include "tests/monitor/run_fixture.h"
#include "tests/support/record_reference.h"
#include "tests/support/sim_process.h"
#include "ui/ids.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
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

class ReviewWindow : public RunTest {
  protected:
    void TearDown() override {
        RunTest::TearDown();
        EXPECT_EQ(RecordWindowCount(), 0) << "shutdown closes every review window";
    }
    // The review window opened by the last command, or 0.
    int lastWindow() const { return window_; }
    int openByMenu(const std::string& path) {
        const int before = RecordWindowCount();
        popups_.answerFile(path, true);
        EXPECT_EQ(choose(MENUBAR_FILE_OPENRUN), 0);
        window_ = RecordWindowCount() > before ? NewestRecordWindow() : 0;
        return window_;
    }
    // A generated run of `rows` rows written to a file, loaded whole (every row in memory, the
    // reference) and opened by the menu with the tolerance 20.
    struct Generated {
        std::string path;
        RecordRun run;
        std::vector<double> x; // the times the charts draw the rows by
        int window = 0;
    };
    void openGenerated(int rows, Generated& g);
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
    s.port = std::to_string(sim_->tcpPorts[1]);
    s.fixedSetvalue = 1;
    s.setX = s.setY = s.setInt = 1000;
    s.tolerance = 30;
    c.sensors = {s};
    c.recordCycles = 40;
    c.outputDirectory = outputDir();
    fs::create_directories(outputDir());
    for (int k : {1, 2, 3, 4, 5, 6, 7, 9})
        c.saveFlags[static_cast<std::size_t>(k - 1)] = 1;
    startWith(c);
    runRecording();
    const std::string path = OutputFileName(1);
    const std::vector<std::string> rows = DataRows(path);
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
    runRecording();
    EXPECT_EQ(DataRows(path).size(), 40u);
    EXPECT_EQ(RecordWindowCount(), 1);
    EXPECT_EQ(deltaC->rows(), 40u);
    // The window reads its rows from the file: once it looks again, it says the file is another run
    // now.
    deltaC->setView(deltaC->viewFrom(), deltaC->viewFrom() + 5);
    EXPECT_NE(TextOf(w, REVIEWP_STATUS).find("written again since it was opened"), std::string::npos)
        << TextOf(w, REVIEWP_STATUS);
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

namespace {
// A run of `rows` rows one second apart from 08:00:00: delta C 5 in the first half, 50 in the
// second (out of a tolerance of 20), X counting up.
std::string HalfOutRun(int rows) {
    std::string text = "\tData Monitoring Results \r\n\r\nSensor:\tLine 9\r\nParameter 1:\tA17\r\n\r\n"
                       "DATE\tTIME\tTest 1\tX\tdC\t\r\n";
    for (int i = 0; i < rows; ++i) {
        char row[96];
        std::snprintf(row, sizeof row, "12-17-2026\t%02d:%02d:%02d\t%d\t%d\t%d\t\r\n", 8 + i / 3600,
                      (i / 60) % 60, i % 60, i % 7, 1000 + i, i < rows / 2 ? 5 : 50);
        text += row;
    }
    return text;
}

std::string Fixed2(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

void Wheel(QWidget* w, const QPoint& at, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent e(QPointF(at), w->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                  modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}
void Mouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
           Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// The value of "key: value" in the part of a statistics text that starts with `from`.
std::string Figure(const std::string& text, const std::string& key, const std::string& from = "") {
    const std::size_t start = from.empty() ? 0 : text.find(from);
    if (start == std::string::npos)
        return "(no " + from + ")";
    const std::size_t at = text.find("\n" + key + ": ", start);
    if (at == std::string::npos && start == 0 && text.rfind(key + ": ", 0) == 0)
        return text.substr(key.size() + 2, text.find('\n') - key.size() - 2);
    if (at == std::string::npos)
        return "(no " + key + ")";
    const std::size_t value = at + key.size() + 3;
    return text.substr(value, text.find('\n', value) - value);
}

class ReviewCharts : public ReviewWindow {
  protected:
    // Opens the run in its window at the station's default window size.
    int openRun(int rows) {
        start();
        WriteFileBytes(dir_.file("half.dat"), HalfOutRun(rows));
        const int w = openByMenu(dir_.file("half.dat"));
        if (w <= 0)
            return w;
        window_ = UiTest_PanelContent(w)->window();
        window_->resize(790, 548);
        QCoreApplication::processEvents();
        return w;
    }
    QWidget* window_ = nullptr;
};
} // namespace

// Zooming or panning one chart moves the other two; the time under the mouse is marked on all
// three; Escape (wherever the focus is) and a left double-click show the whole run on all three.
TEST_F(ReviewCharts, TheThreeChartsShareOneTimeAxisAndEscapeShowsTheWholeRun) {
    const int w = openRun(600);
    ASSERT_GT(w, 0);
    rt::RunChart* charts[] = {ChartOf(w, REVIEWP_CHART_DELTAC), ChartOf(w, REVIEWP_CHART_VALUES),
                              ChartOf(w, REVIEWP_CHART_DATA)};
    for (rt::RunChart* c : charts)
        ASSERT_NE(c, nullptr);
    auto sameAxis = [&] {
        for (rt::RunChart* c : charts) {
            EXPECT_DOUBLE_EQ(c->viewFrom(), charts[0]->viewFrom());
            EXPECT_DOUBLE_EQ(c->viewTo(), charts[0]->viewTo());
        }
    };
    const double whole = charts[0]->viewTo() - charts[0]->viewFrom();
    EXPECT_DOUBLE_EQ(whole, 599.0);

    // The wheel on the values chart zooms all three.
    Wheel(charts[1], charts[1]->plotRect().center(), 3);
    EXPECT_LT(charts[1]->viewTo() - charts[1]->viewFrom(), whole * 0.6);
    sameAxis();
    // Dragging the delta C chart pans all three.
    const double from = charts[0]->viewFrom();
    const QPoint middle = charts[0]->plotRect().center();
    Mouse(charts[0], QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    Mouse(charts[0], QEvent::MouseMove, middle + QPoint(60, 0), Qt::NoButton, Qt::LeftButton);
    Mouse(charts[0], QEvent::MouseButtonRelease, middle + QPoint(60, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_LT(charts[0]->viewFrom(), from - 1.0);
    sameAxis();
    // The mouse over the data chart: the row under it is the cursor of all three.
    const QPoint over = charts[2]->plotRect().center() + QPoint(40, 0);
    Mouse(charts[2], QEvent::MouseMove, over, Qt::NoButton, Qt::NoButton);
    const long long row = charts[2]->rowAtPixel(over.x());
    ASSERT_GE(row, 0);
    for (rt::RunChart* c : charts)
        EXPECT_EQ(c->cursorRow(), row);
    EXPECT_TRUE(charts[0]->readout(row).contains(QStringLiteral("delta C"))) << "each reads out its own";

    // Escape with the focus in the tolerance field, as a person types it: the whole run on all three.
    ASSERT_EQ(UiTest_Focus(w, REVIEWP_TOLERANCE), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    for (rt::RunChart* c : charts) {
        EXPECT_TRUE(c->showsWholeRun());
        EXPECT_TRUE(c->autoscale());
    }
    EXPECT_TRUE(UiTest_IsShown(w)) << "Escape does not close a review window";
    sameAxis();

    // Ctrl+wheel zooms only its own values; a left double-click on another chart goes back on all.
    Wheel(charts[2], charts[2]->plotRect().center(), 2);
    Wheel(charts[0], charts[0]->plotRect().center(), 1, Qt::ControlModifier);
    EXPECT_FALSE(charts[0]->autoscale());
    EXPECT_TRUE(charts[1]->autoscale());
    Mouse(charts[1], QEvent::MouseButtonDblClick, charts[1]->plotRect().center(), Qt::LeftButton,
          Qt::LeftButton);
    for (rt::RunChart* c : charts) {
        EXPECT_TRUE(c->showsWholeRun());
        EXPECT_TRUE(c->autoscale());
    }
    // And Escape with the focus on a chart, after the wheel gave it the focus.
    Wheel(charts[0], charts[0]->plotRect().center(), 2);
    charts[0]->setFocus();
    QTest::keyClick(charts[0], Qt::Key_Escape);
    for (rt::RunChart* c : charts)
        EXPECT_TRUE(c->showsWholeRun());
}

// Zoomed in, the statistics, the PDF and the CSV name the span shown and give its figures beside
// those of the whole run; the whole run shown again, only the whole run's.
TEST_F(ReviewCharts, StatisticsAndExportsCoverTheSpanShownAndTheWholeRun) {
    const int w = openRun(400);
    ASSERT_GT(w, 0);
    ASSERT_EQ(UiTest_EnterText(w, REVIEWP_TOLERANCE, "20"), 0);
    EXPECT_EQ(TextOf(w, REVIEWP_STATS).rfind("rows: 400\n", 0), 0u);

    // Three notches at three quarters of the delta C chart's width.
    rt::RunChart* deltaC = ChartOf(w, REVIEWP_CHART_DELTAC);
    const QRect plot = deltaC->plotRect();
    Wheel(deltaC, QPoint(plot.left() + plot.width() * 3 / 4, plot.center().y()), 3);
    ASSERT_FALSE(deltaC->showsWholeRun());
    // The rows on the axis shown, counted from the file's own rows (row i at 08:00:00 + i s).
    const double t0 = 8 * 3600.0;
    int first = -1, last = -1;
    for (int i = 0; i < 400; ++i)
        if (t0 + i >= deltaC->viewFrom() - 1e-9 && t0 + i <= deltaC->viewTo() + 1e-9) {
            first = first < 0 ? i : first;
            last = i;
        }
    ASSERT_GT(first, 0);
    ASSERT_LT(last, 399);
    ASSERT_LT(first, 200) << "the span holds rows in and out of tolerance";
    const int shown = last - first + 1;
    const int out = last - std::max(first, 200) + 1;
    auto clock = [](int i) {
        char text[32];
        std::snprintf(text, sizeof text, "12-17-2026 %02d:%02d:%02d", 8 + i / 3600, (i / 60) % 60, i % 60);
        return std::string(text);
    };
    const std::string spanName = clock(first) + " to " + clock(last) + ", " + std::to_string(shown) + " rows";

    const std::string stats = TextOf(w, REVIEWP_STATS);
    EXPECT_EQ(stats.rfind("span shown: " + spanName + "\nrows: " + std::to_string(shown) + "\n", 0), 0u)
        << stats;
    EXPECT_EQ(Figure(stats, "out of tolerance"), std::to_string(out)) << stats;
    EXPECT_EQ(Figure(stats, "first"), clock(first));
    EXPECT_EQ(Figure(stats, "rows", "whole run:"), "400");
    EXPECT_EQ(Figure(stats, "out of tolerance", "whole run:"), "200");
    EXPECT_EQ(Figure(stats, "column X", "whole run:"), "min 1000 mean 1199.50 max 1399");
    EXPECT_EQ(Figure(stats, "column X"), "min " + std::to_string(1000 + first) + " mean " +
                                             Fixed2(1000 + (first + last) / 2.0) + " max " +
                                             std::to_string(1000 + last));

    // The CSV: one line per figure, the span named in its column's title.
    popups_.answerFile(dir_.file("stats.csv"));
    ASSERT_EQ(UiTest_PressButton(w, REVIEWP_EXPORT_CSV), 0);
    const std::string csv = ReadFileBytes(dir_.file("stats.csv"));
    EXPECT_EQ(csv.rfind("figure,\"span shown: " + spanName + "\",whole run\r\nrows," + std::to_string(shown) +
                            ",400\r\n",
                        0),
              0u)
        << csv;
    EXPECT_NE(csv.find("\r\nout of tolerance," + std::to_string(out) + ",200\r\n"), std::string::npos) << csv;
    // The PDF too (its text is compressed: that it was written, for the span, is what is told).
    popups_.answerFile(dir_.file("stats.pdf"));
    ASSERT_EQ(UiTest_PressButton(w, REVIEWP_EXPORT_PDF), 0);
    EXPECT_EQ(ReadFileBytes(dir_.file("stats.pdf")).rfind("%PDF", 0), 0u);
    EXPECT_TRUE(messages().empty());

    // The whole run again: its figures alone, in the window and in the CSV.
    QTest::keyClick(deltaC, Qt::Key_Escape);
    EXPECT_EQ(TextOf(w, REVIEWP_STATS).rfind("rows: 400\n", 0), 0u);
    EXPECT_EQ(TextOf(w, REVIEWP_STATS).find("span shown"), std::string::npos);
    popups_.answerFile(dir_.file("whole.csv"));
    ASSERT_EQ(UiTest_PressButton(w, REVIEWP_EXPORT_CSV), 0);
    EXPECT_EQ(ReadFileBytes(dir_.file("whole.csv")).rfind("figure,whole run\r\nrows,400\r\n", 0), 0u);
}

namespace {
// A run of one sensor: `rows` rows one second apart from `clock` (HH:MM:SS) on `date`, delta C
// constant.
std::string ConstantRun(const std::string& sensor, const std::string& date, int startSecond, int rows,
                        int deltaC) {
    std::string text = "\tData Monitoring Results \r\n\r\nSensor:\t" + sensor +
                       "\r\nParameter 1:\tA17\r\n\r\nDATE\tTIME\tX\tdC\t\r\n";
    for (int i = 0; i < rows; ++i) {
        const int s = startSecond + i;
        char row[96];
        std::snprintf(row, sizeof row, "%s\t%02d:%02d:%02d\t%d\t%d\t\r\n", date.c_str(), s / 3600,
                      (s / 60) % 60, s % 60, 1000 + i, deltaC);
        text += row;
    }
    return text;
}

int CountColour(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour ? 1 : 0;
    return n;
}

// Runs "Line 1" to "Line <count>" in s1.dat to s<count>.dat, 50 rows each; their paths.
std::vector<std::string> WriteNumberedRuns(const TempDir& dir, int count) {
    std::vector<std::string> paths;
    for (int i = 1; i <= count; ++i) {
        // Names appended, not a literal put in front of a temporary: GCC 12 warns falsely
        // (-Wrestrict) about the latter at -O3.
        const std::string number = std::to_string(i);
        paths.push_back(dir.file(std::string("s").append(number).append(".dat")));
        WriteFileBytes(paths.back(),
                       ConstantRun(std::string("Line ").append(number), "12-17-2026", 8 * 3600, 50, 10 * i));
    }
    return paths;
}

// Files dragged from a file manager and let go over a window.
void DropFiles(QWidget* window, const std::vector<std::string>& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& p : paths)
        urls << QUrl::fromLocalFile(QString::fromStdString(p));
    data.setUrls(urls);
    const QPoint at(window->width() / 2, window->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    ASSERT_TRUE(enter.isAccepted()) << "the window takes files";
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
}
} // namespace

// Two sensors of one run chosen together: one chart, each file's delta C in its own colour with
// its sensor in the legend, over the run's clock time; the cursor reads both out.
TEST_F(ReviewWindow, TwoFilesChosenTogetherAreOverlaidInOneChart) {
    start();
    WriteFileBytes(dir_.file("s1.dat"), ConstantRun("Line 1", "12-17-2026", 8 * 3600, 300, 10));
    WriteFileBytes(dir_.file("s2.dat"), ConstantRun("Line 2", "12-17-2026", 8 * 3600 + 5, 300, 40));
    popups_.answerFiles({dir_.file("s1.dat"), dir_.file("s2.dat")});
    ASSERT_EQ(choose(MENUBAR_FILE_OPENRUN), 0);
    EXPECT_TRUE(messages().empty());
    ASSERT_EQ(RecordWindowCount(), 1) << "one window for both";
    const int w = NewestRecordWindow();
    UiTest_PanelContent(w)->window()->resize(790, 548);
    QCoreApplication::processEvents();
    rt::RunChart* chart = ChartOf(w, OVERLAYP_CHART);
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->traceCount(), 2);
    EXPECT_EQ(chart->traceLegendText(0), "Line 1");
    EXPECT_EQ(chart->traceLegendText(1), "Line 2");
    EXPECT_DOUBLE_EQ(chart->viewFrom(), 8 * 3600.0) << "the clock time of the first row of both";
    EXPECT_DOUBLE_EQ(chart->viewTo(), 8 * 3600.0 + 304);
    const std::string files = TextOf(w, OVERLAYP_FILES);
    EXPECT_NE(files.find("clock time"), std::string::npos) << files;
    EXPECT_NE(files.find(dir_.file("s2.dat")), std::string::npos) << files;

    QImage image(chart->size(), QImage::Format_RGB32);
    chart->render(&image);
    EXPECT_GT(CountColour(image, rt::chart::TraceColor(0)), 200);
    EXPECT_GT(CountColour(image, rt::chart::TraceColor(1)), 200);
    EXPECT_NE(rt::chart::TraceColor(0), rt::chart::TraceColor(1));

    const QPoint middle = chart->plotRect().center();
    QMouseEvent move(QEvent::MouseMove, QPointF(middle), chart->mapToGlobal(QPointF(middle)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chart, &move);
    const QString readout = chart->cursorReadout();
    EXPECT_TRUE(readout.contains(QStringLiteral("Line 1 10")) &&
                readout.contains(QStringLiteral("Line 2 40")))
        << readout.toStdString();

    // Runs of other days are laid over each other from their first rows.
    WriteFileBytes(dir_.file("mon.dat"), ConstantRun("Line 1", "12-14-2026", 9 * 3600, 100, 10));
    WriteFileBytes(dir_.file("tue.dat"), ConstantRun("Line 1", "12-15-2026", 14 * 3600, 200, 40));
    popups_.answerFiles({dir_.file("mon.dat"), dir_.file("tue.dat")});
    ASSERT_EQ(choose(MENUBAR_FILE_OPENRUN), 0);
    const int days = NewestRecordWindow();
    ASSERT_NE(days, w);
    rt::RunChart* both = ChartOf(days, OVERLAYP_CHART);
    EXPECT_DOUBLE_EQ(both->viewFrom(), 0.0);
    EXPECT_DOUBLE_EQ(both->viewTo(), 199.0);
    EXPECT_EQ(both->traceLegendText(0), "mon") << "one sensor: the files tell the runs apart";
    EXPECT_NE(TextOf(days, OVERLAYP_FILES).find("since each run's first row"), std::string::npos);
}

// A file dropped on a review window is overlaid with the run it shows; more dropped on the
// overlay join it, up to eight.
TEST_F(ReviewWindow, FilesDroppedOnAWindowAreOverlaid) {
    start();
    const std::vector<std::string> paths = WriteNumberedRuns(dir_, 10);
    const int review = openByMenu(paths[0]);
    ASSERT_GT(review, 0);
    DropFiles(UiTest_PanelContent(review)->window(), {paths[1]});
    ASSERT_EQ(RecordWindowCount(), 2);
    const int overlay = NewestRecordWindow();
    rt::RunChart* chart = ChartOf(overlay, OVERLAYP_CHART);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->traceCount(), 2);
    EXPECT_EQ(chart->traceLegendText(1), "Line 2");

    DropFiles(UiTest_PanelContent(overlay)->window(), {paths[2], paths[1]});
    EXPECT_EQ(chart->traceCount(), 3) << "a file already shown is not added twice";
    EXPECT_TRUE(messages().empty());
    DropFiles(UiTest_PanelContent(overlay)->window(),
              std::vector<std::string>(paths.begin() + 3, paths.end()));
    EXPECT_EQ(chart->traceCount(), 8);
    EXPECT_EQ(chart->traceLegendText(7), "Line 8");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].rfind("ATTENTION!|At most 8 record files", 0), 0u) << messages()[0];
    EXPECT_EQ(RecordWindowCount(), 2);
}

// Eight files dropped on a review window, the one it shows among them: eight runs overlaid, and no
// word of too many.
TEST_F(ReviewWindow, TheFileShownDroppedWithSevenOthersMakesEightAndNoMessage) {
    start();
    const std::vector<std::string> paths = WriteNumberedRuns(dir_, 8);
    const int review = openByMenu(paths[0]);
    ASSERT_GT(review, 0);
    DropFiles(UiTest_PanelContent(review)->window(), paths);
    ASSERT_EQ(RecordWindowCount(), 2);
    rt::RunChart* chart = ChartOf(NewestRecordWindow(), OVERLAYP_CHART);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->traceCount(), 8);
    EXPECT_TRUE(messages().empty()) << messages()[0];
}

namespace {
// A generated run of `rows` rows, three a second from 08:00:00 (a pause of five minutes after a
// third of them), with delta C out of a tolerance of 20 in stretches of varying length, a damaged
// row now and then and one line longer than any row.
std::string GeneratedRun(int rows) {
    std::string text = "\tData Monitoring Results \r\n\r\nSensor:\tLine 9\r\nParameter 1:\tA17\r\n\r\n"
                       "DATE\tTIME\tTest 1\tTest 2\tTest 3\tX\tY\tINT\tdC\tDATA9\t\r\n";
    text.reserve(static_cast<std::size_t>(rows) * 60);
    std::mt19937 random(5);
    int second = 8 * 3600;
    for (int i = 0; i < rows; ++i) {
        if (i % 3 == 0)
            ++second;
        if (i == rows / 3)
            second += 300;
        const int dc =
            (i / 37) % 5 == 0 ? 25 + static_cast<int>(random() % 30) : static_cast<int>(random() % 20);
        char row[128];
        std::snprintf(row, sizeof row, "12-17-2026\t%02d:%02d:%02d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t\r\n",
                      second / 3600 % 24, second / 60 % 60, second % 60, i % 1000, -i % 700, i % 2,
                      1000 + static_cast<int>(random() % 40), 990 + i % 20, 2000 - i % 30, dc, i % 30000);
        text += row;
        if (i % 50000 == 7)
            text += "12-17-2026\t08:00:0x\t1\t\r\n"; // damaged
        if (i == rows / 2)
            text += std::string(70000, 'x') + "\r\n"; // longer than any row: damaged, skipped whole
    }
    return text;
}

std::vector<double> ReferenceTimes(const RecordRun& run) {
    std::vector<double> x(run.rows());
    for (std::size_t r = 0; r < run.rows();) {
        std::size_t end = r + 1;
        while (end < run.rows() && run.seconds[end] == run.seconds[r])
            ++end;
        for (std::size_t i = r; i < end; ++i)
            x[i] = static_cast<double>(run.seconds[r]) +
                   static_cast<double>(i - r) / static_cast<double>(end - r);
        r = end;
    }
    return x;
}

void ReviewWindow::openGenerated(int rows, Generated& g) {
    start();
    g.path = dir_.file("generated.dat");
    WriteFileBytes(g.path, GeneratedRun(rows));
    std::string why;
    ASSERT_EQ(LoadRecordFile(g.path.c_str(), g.run, why), RecordReadResult::Ok) << why;
    g.x = ReferenceTimes(g.run);
    g.window = openByMenu(g.path);
    ASSERT_GT(g.window, 0);
    ASSERT_EQ(UiTest_EnterText(g.window, REVIEWP_TOLERANCE, "20"), 0);
}
} // namespace

// The window closed by its close box while the figures of a zoomed span are still worked out: the
// work ends without a window to show them in, and a window opened after it shows its own.
TEST_F(ReviewWindow, ClosedWhileASpansFiguresAreWorkedOutTheWorkEndsQuietly) {
    Generated g;
    ASSERT_NO_FATAL_FAILURE(openGenerated(20000, g));
    rt::RunChart* deltaC = ChartOf(g.window, REVIEWP_CHART_DELTAC);
    SetBackgroundSpanBytes(0);
    deltaC->setView(g.x[100], g.x[15000]);
    EXPECT_NE(TextOf(g.window, REVIEWP_STATS).find("(the figures of the span are being worked out)"),
              std::string::npos);
    ASSERT_EQ(UiTest_ClosePanel(g.window), 0);
    EXPECT_EQ(RecordWindowCount(), 0);
    const int again = openByMenu(g.path);
    ASSERT_GT(again, 0);
    for (int wait = 0; wait < 100000 && BackgroundWorkPending() > 0; ++wait)
        ProcessSystemEvents();
    EXPECT_EQ(BackgroundWorkPending(), 0);
    SetBackgroundSpanBytes(64ll << 20);
    EXPECT_EQ(TextOf(again, REVIEWP_STATS).find("span shown"), std::string::npos)
        << "the new window shows the whole run, not the closed one's span";
    UiTest_ClosePanel(again);
}

// The figures of a span shown, streamed again from the file, are those worked out over the rows
// held in memory, for spans cut anywhere in a run of blocks of several rows.
TEST_F(ReviewWindow, TheStatisticsOfASpanReadAgainFromTheFileEqualThoseOfItsRows) {
    Generated g;
    ASSERT_NO_FATAL_FAILURE(openGenerated(300000, g));
    const std::string& path = g.path;
    const RecordRun& run = g.run;
    const std::vector<double>& x = g.x;
    const int w = g.window;
    rt::RunChart* deltaC = ChartOf(w, REVIEWP_CHART_DELTAC);
    ASSERT_EQ(deltaC->rows(), run.rows());
    EXPECT_GT(deltaC->run().blockRows(), 1u) << "rows are read back in blocks";
    const std::string whole = StatisticsText(ComputeStatistics(run, 20));
    EXPECT_EQ(TextOf(w, REVIEWP_STATS), whole);

    std::mt19937 random(9);
    for (int i = 0; i < 6; ++i) {
        const double from = x.front() + (x.back() - x.front()) * (random() % 1000) / 1000.0;
        const double to = std::min(x.back() - 0.01, from + (i % 2 ? 7.3 : 20000.0) * (1 + random() % 10));
        // Every other span is worked out in the background, the view moved once more meanwhile:
        // the box says so, then shows the figures of the span shown last.
        const bool background = i % 2 == 1;
        SetBackgroundSpanBytes(background ? 0 : 64ll << 20);
        if (background)
            deltaC->setView(x.front(), x.front() + 100);
        deltaC->setView(from, to);
        if (background) {
            EXPECT_NE(TextOf(w, REVIEWP_STATS)
                          .find("(the figures of the span are being worked out)\n\nwhole run:\n" + whole),
                      std::string::npos)
                << TextOf(w, REVIEWP_STATS);
            for (int wait = 0; wait < 100000 && BackgroundWorkPending() > 0; ++wait)
                ProcessSystemEvents();
            EXPECT_EQ(BackgroundWorkPending(), 0);
        }
        const std::size_t first =
            static_cast<std::size_t>(std::lower_bound(x.begin(), x.end(), deltaC->viewFrom()) - x.begin());
        const std::size_t end =
            static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), deltaC->viewTo()) - x.begin());
        ASSERT_LT(first, end);
        const std::string expected = "span shown: " + RowTimeText(run, first) + " to " +
                                     RowTimeText(run, end - 1) + ", " + std::to_string(end - first) +
                                     " rows\n" + StatisticsText(ComputeStatistics(run, 20, first, end)) +
                                     "\nwhole run:\n" + whole;
        EXPECT_EQ(TextOf(w, REVIEWP_STATS), expected) << "span " << first << ".." << end;
        // The cursor's readout reads its row back from the file.
        const long long row = deltaC->rowAtTime(x[first]);
        EXPECT_TRUE(deltaC->readout(row).endsWith(
            QStringLiteral("delta C ") +
            QString::number(
                run.values[static_cast<std::size_t>(run.columnOfWord(7))][static_cast<std::size_t>(row)])))
            << deltaC->readout(row).toStdString();
    }
    SetBackgroundSpanBytes(64ll << 20);
    // Rows appended since (the run still being recorded) leave the rows opened as they were.
    WriteFileBytes(path, ReadFileBytes(path) + "12-17-2026\t23:00:00\t1\t2\t3\t4\t5\t6\t7\t8\t\r\n");
    deltaC->setView(x[10], x[5000]);
    EXPECT_EQ(TextOf(w, REVIEWP_STATUS).find("written again"), std::string::npos)
        << TextOf(w, REVIEWP_STATUS);
}

// The review's charts of a file of 600 000 rows, read back from the file in blocks, paint the
// pixels that every row held in memory paints: at the whole run, over the pause, over stretches out
// of tolerance with the tolerance line, and zoomed in to a few rows.
TEST_F(ReviewWindow, TheChartsOfALargeFilePaintWhatEveryRowHeldInMemoryPaints) {
    Generated g;
    ASSERT_NO_FATAL_FAILURE(openGenerated(600000, g));
    const RecordRun& run = g.run;
    const std::vector<double>& x = g.x;
    const int w = g.window;
    UiTest_PanelContent(w)->window()->resize(790, 548);
    QCoreApplication::processEvents();
    const double pause = x[run.rows() / 3];
    const struct {
        const char* what;
        double from, to;
    } views[] = {{"whole run", 0, 0},
                 {"the pause", pause - 200, pause + 500},
                 {"out of tolerance", x[1000], x[1400]},
                 {"a few rows", x[5000] + 0.1, x[5003] + 0.2}};
    for (const int control : {REVIEWP_CHART_DELTAC, REVIEWP_CHART_VALUES}) {
        rt::RunChart* chart = ChartOf(w, control);
        const std::shared_ptr<const rt::RunData> file = chart->sharedRun();
        ASSERT_GT(file->blockRows(), 1u) << "rows are read back in blocks";
        // Every row in memory, one a block, never merged: nothing is read back.
        std::vector<int> fileColumns, own;
        for (int t = 0; t < chart->traceCount(); ++t)
            fileColumns.push_back(chart->traceColumn(t));
        const std::vector<int> words =
            control == REVIEWP_CHART_DELTAC ? std::vector<int>{7} : std::vector<int>{4, 5, 6};
        auto every = std::make_shared<rt::RunData>(words.size(), 1, true, std::size_t{1} << 30);
        std::vector<std::int16_t> values(words.size());
        for (std::size_t r = 0; r < run.rows(); ++r) {
            for (std::size_t k = 0; k < words.size(); ++k)
                values[k] = run.values[static_cast<std::size_t>(run.columnOfWord(words[k]))][r];
            every->addRow(static_cast<double>(run.seconds[r]), values.data(), r);
        }
        every->finish({});
        for (std::size_t k = 0; k < words.size(); ++k)
            own.push_back(static_cast<int>(k));
        for (const auto& view : views) {
            SCOPED_TRACE(view.what);
            QImage pictures[2];
            for (int way = 0; way < 2; ++way) {
                if (way == 0)
                    chart->setRun(file, fileColumns.data());
                else
                    chart->setRun(every, own.data());
                if (view.to > view.from)
                    chart->setView(view.from, view.to);
                pictures[way] = QImage(chart->size(), QImage::Format_RGB32);
                chart->render(&pictures[way]);
            }
            EXPECT_TRUE(pictures[0] == pictures[1]);
        }
        EXPECT_EQ(every->blocksRead(), 0u);
        EXPECT_GT(file->blocksRead(), 0u);
        EXPECT_FALSE(file->rowsChanged());
        chart->setRun(file, fileColumns.data());
    }
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer keeps freed memory back for a while (to catch a use after it is freed): handed
// back before each reading of the resident memory, what is left is what is held.
extern "C" void __sanitizer_purge_allocator();
#endif

namespace {
double HeldMiB() {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#endif
    return proc::ResidentMiB();
}
} // namespace

// An open run of two million rows holds blocks of them, not the rows: memory grows by a fraction
// of what holding the rows took (some 130 MB here: the file's columns, the times, the charts'
// values), whatever the load of the machine. The bound is wide.
TEST_F(ReviewWindow, AnOpenRunOfMillionsOfRowsKeepsItsMemoryBounded) {
    start();
    SetProgressDelay(1e9); // no progress dialog, however slowly the machine reads
    const std::string path = dir_.file("large.dat");
    WriteFileBytes(path, GeneratedRun(2000000));
    QCoreApplication::processEvents();
    const double before = HeldMiB();
    const int w = openByMenu(path);
    ASSERT_GT(w, 0);
    UiTest_PanelContent(w)->window()->resize(790, 548);
    QCoreApplication::processEvents();
    const double grown = HeldMiB() - before;
    SetProgressDelay(0.3);
    EXPECT_EQ(ChartOf(w, REVIEWP_CHART_DELTAC)->rows(), 2000000u);
    EXPECT_LT(grown, 80.0) << "MiB more resident with the run open";
    std::printf("resident memory: %.1f MiB more with 2 M rows open\n", grown);
}

// Two such runs overlaid: each file's delta C is read back in blocks of its own, and memory grows by
// a fraction of what holding their rows took (some 130 MB here).
TEST_F(ReviewWindow, TwoRunsOfMillionsOfRowsOverlaidKeepTheirMemoryBounded) {
    start();
    SetProgressDelay(1e9);
    const std::string a = dir_.file("a.dat"), b = dir_.file("b.dat");
    WriteFileBytes(a, GeneratedRun(2000000));
    WriteFileBytes(b, GeneratedRun(2000000));
    QCoreApplication::processEvents();
    const double before = HeldMiB();
    popups_.answerFiles({a, b});
    ASSERT_EQ(choose(MENUBAR_FILE_OPENRUN), 0);
    const int w = NewestRecordWindow();
    ASSERT_GT(w, 0);
    UiTest_PanelContent(w)->window()->resize(790, 548);
    QCoreApplication::processEvents();
    const double grown = HeldMiB() - before;
    SetProgressDelay(0.3);
    rt::RunChart* chart = ChartOf(w, OVERLAYP_CHART);
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->traceCount(), 2);
    EXPECT_EQ(chart->rows(), 2000000u);
    EXPECT_GT(chart->run().blockRows(), 1u);
    EXPECT_GT(chart->blocksRead(), 0u) << "the edges of the columns are read back from the files";
    EXPECT_LT(grown, 80.0) << "MiB more resident with both runs open";
    std::printf("resident memory: %.1f MiB more with 2 x 2 M rows overlaid\n", grown);
}
