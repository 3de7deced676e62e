// The configuration report and the monitoring report, printed from the Print data menu to PDF
// files: texts, fonts, page breaks, pictures, messages, and printing in the middle of a paused run.
#include "printing/printing.h"
#include "recording/recording.h"
#include "runtime/core/eventloop.h"
#include "runtime/files/files.h"
#include "runtime/kits/report.h"
#include "runtime/process/loopback.h"
#include "runtime/ui/uitest.h"
#include "tests/monitor/script_sensor.h"
#include "tests/printing/print_fixture.h"
#include "tests/support/sim_process.h"
#include "ui/ids.h"
#include "ui/panelset.h"
#include "ui/station_paths.h"

#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {
const char* const NO_FILE = "ATTENTION!|No file was selected. \nprint will not be done!";
const char* const NOT_INITIALIZED = "ERROR|Could not initialize NI Reports...";
const char* const SUCCESS = "Info!|Print successful!";
const char* const PRINT_ERROR = "Info!|Print error ";

using Strings = std::vector<std::string>;

// A TCP port on 127.0.0.1 on which nothing listens.
int ClosedPort() {
    return proc::FreeLoopbackPort();
}

// The height of the first word `text` on a page: the size of its font, near enough.
double WordHeight(const std::string& file, int page, const std::string& text) {
    for (const PdfWord& w : PdfWords(file, page))
        if (w.text == text)
            return w.yMax - w.yMin;
    ADD_FAILURE() << "no word " << text << " on page " << page;
    return 0;
}

// Runs `action` from the event loop once `condition` holds (checked every 10 ms), or after 20 s.
struct Pending {
    std::function<bool()> condition;
    std::function<void()> action;
    double deadline;
};
void Poll(void* data) {
    auto* p = static_cast<Pending*>(data);
    if (p->condition() || Timer() > p->deadline) {
        p->action();
        delete p;
        return;
    }
    UiTest_Schedule(10, Poll, p);
}
void When(std::function<bool()> condition, std::function<void()> action) {
    UiTest_Schedule(10, Poll, new Pending{std::move(condition), std::move(action), Timer() + 20});
}

double CounterOf(int sensor) {
    double value = 0;
    GetCtrlVal(Panels.sensorPanels[static_cast<std::size_t>(sensor - 1)], PAGEPC4_COUNTER, &value);
    return value;
}

// The header lines of an output file that name product parameters.
Strings HeaderParameterLines(const std::string& path) {
    Strings lines;
    std::string bytes = ReadFileBytes(path);
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        if (line.rfind("Parameter ", 0) == 0)
            lines.push_back(line);
        at = end + 2;
    }
    return lines;
}

class Reports : public PrintTest {
  protected:
    // Chooses Print monitoring data with the given answer to the print dialog.
    void printMonitoring(const std::string& printer) {
        popups_.answerPrinter(printer);
        ASSERT_EQ(choose(MENUBAR_PRINT_MONITOR), 0) << "Print data is dimmed";
    }
    std::vector<std::string> leftPictures() const {
        std::vector<std::string> left;
        for (const std::string& name : tempFiles())
            if (name.rfind("VorlanixPanel", 0) == 0)
                left.push_back(name);
        return left;
    }
};
} // namespace

// ---- configuration report ----------------------------------------------------------------------

TEST_F(Reports, TheConfigurationReportPrintsTheChosenFileUnchanged) {
    start();
    fs::create_directories(dir_.file("configs"));
    const std::string chosen = dir_.file("configs/line.cfg");
    ConfigSetup setup;
    setup.sensors = {{1, "Line\tA \"north\"", 1, 10001}, {2, "Line B", 0, 10002}};
    // All eight sensors: a whole configuration does not fit on one page, whatever the font.
    for (int n = 3; n <= 8; ++n)
        setup.sensors.push_back({n, "Line " + std::to_string(n), 1, 10000 + n});
    setup.parameterEnabled[0] = 1;
    setup.parameters[0] = "Batch 7";
    const std::string content = ConfigText(setup);
    WriteFileBytes(chosen, content);

    popups_.answerFile(chosen, true);
    popups_.answerPrinter(pdf("config.pdf"));
    ASSERT_EQ(choose(MENUBAR_PRINT_CONFIG), 0);
    EXPECT_EQ(messages(), Strings{SUCCESS});
    ASSERT_FALSE(popups_.shown().empty());
    EXPECT_EQ(popups_.shown()[0].kind, PopupKind::FileSelect);
    EXPECT_EQ(popups_.shown()[0].title, "StartupFile.cfg");
    EXPECT_EQ(popups_.fileDialogFolders.at(0), dir_.str()) << "the dialog starts in the program directory";

    const std::string file = pdf("config.pdf");
    const int pages = PdfPageCount(file);
    ASSERT_GE(pages, 2) << "a whole configuration file does not fit on one page";
    std::string all;
    for (int p = 1; p <= pages; ++p)
        all += PdfText(file, p) + " ";
    EXPECT_NE(all.find("Page 1 of " + std::to_string(pages)), std::string::npos);
    EXPECT_EQ(CountDates(all), pages);
    EXPECT_EQ(CountTimes(all), 0) << "no time in this report";
    EXPECT_EQ(WithoutMarginTexts(all),
              Normalised("Configuration Data Configuration Data of the file: " + chosen + " " + content));
    const double title = WordHeight(file, 1, "Configuration"), body = WordHeight(file, 1, "file:");
    EXPECT_NEAR(title / body, 2.0, 0.3) << "20-point title, 10-point body";
    EXPECT_NE(RunTool({"pdffonts", file}).find("Bold"), std::string::npos) << "a bold title";

    // The printed file stays the current configuration file: the next dialog starts beside it.
    EXPECT_STREQ(ConfigFilePath, chosen.c_str());
    popups_.answerFile("");
    choose(MENUBAR_FILE_LOAD);
    EXPECT_EQ(popups_.fileDialogFolders.back(), dir_.file("configs"));
}

TEST_F(Reports, TheConfigurationReportStopsWithItsMessageAndPrintsNothingWhenAStepFails) {
    start();
    const std::string readable = dir_.file("ok.cfg");
    WriteFileBytes(readable, "[Sensor 1]\r\nSensorname = \"A\"\r\n");
    const std::string missing = dir_.file("missing.cfg");
    struct Case {
        const char* what;
        std::string file;    // empty: the file dialog is cancelled
        std::string printer; // empty: the print dialog is cancelled
        Strings expected;
        int printDialogs;
    };
    const std::vector<Case> cases = {
        {"file dialog cancelled", "", "", {NO_FILE}, 0},
        {"file cannot be read",
         missing,
         "",
         {"ERROR|Could not read the file \n" + missing + " \nprint will not be done!"},
         0},
        {"print dialog cancelled", readable, "", {}, 1},
        {"file cannot be written", readable, dir_.file("no-folder/config.pdf"), {PRINT_ERROR}, 1},
        {"file name too long to be a printer name",
         readable,
         dir_.file(std::string(260, 'x') + ".pdf"),
         {PRINT_ERROR},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        popups_.clear();
        popups_.answerFile(c.file, true);
        if (!c.file.empty())
            popups_.answerPrinter(c.printer);
        ASSERT_EQ(choose(MENUBAR_PRINT_CONFIG), 0);
        EXPECT_EQ(messages(), c.expected);
        EXPECT_EQ(shownOfKind(PopupKind::PrinterSelect), c.printDialogs);
        EXPECT_EQ(popups_.unanswered(), 0);
        popups_.clear();
    }
    EXPECT_TRUE(fs::is_empty(dir_.file("tmp")));
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_NE(entry.path().extension(), ".pdf") << entry.path();
}

TEST_F(Reports, BothReportsSayWhenNoReportCanBeMade) {
    start();
    std::vector<int> held;
    for (int r = 0; NIReport_New(&r) == 0;)
        held.push_back(r);
    WriteFileBytes(dir_.file("ok.cfg"), "[Sensor 1]\r\n");
    popups_.answerFile(dir_.file("ok.cfg"), true);
    choose(MENUBAR_PRINT_CONFIG);
    choose(MENUBAR_PRINT_MONITOR);
    EXPECT_EQ(messages(), (Strings{NOT_INITIALIZED, NOT_INITIALIZED}));
    EXPECT_EQ(shownOfKind(PopupKind::PrinterSelect), 0);
    for (int r : held)
        NIReport_Discard(r);
}

// ---- monitoring report -------------------------------------------------------------------------

// A report printed to a file is proposed where the station keeps its files: the output folder,
// else the program directory's data folder, else the program directory; never a home folder.
TEST_F(Reports, ThePrintDialogProposesTheStationsFolders) {
    startWith(ConfigSetup{});
    const std::string data = std::string(ProjectDir) + PATH_SEPARATOR + "data";
    struct Case {
        const char* name;
        std::string outputDirectory;
        bool dataFolder;
        std::string proposed;
    };
    const Case cases[] = {
        {"output folder", dir_.file("out"), true, dir_.file("out")},
        {"data folder", dir_.file("gone"), true, data},
        {"program directory", dir_.file("gone"), false, ProjectDir},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.dataFolder)
            fs::create_directories(data);
        else
            fs::remove_all(data);
        SetCtrlVal(Panels.outputPanel, OUTPUTP_DIR, c.outputDirectory.c_str());
        UiTest_ClosePanel(Panels.outputPanel);
        popups_.clear();
        printMonitoring(""); // the dialog is cancelled
        ASSERT_EQ(shownOfKind(PopupKind::PrinterSelect), 1);
        for (const auto& shown : popups_.shown()) {
            if (shown.kind == PopupKind::PrinterSelect) {
                EXPECT_EQ(shown.directory, c.proposed);
            }
        }
    }
}

TEST_F(Reports, BeforeTheFirstRunTheMonitoringReportShowsTheLoadedConfiguration) {
    ConfigSetup c;
    c.sensors = {
        {2, "Line B", 1, 10002}, {3, "Line C", 0, 10003}, {5, "Line E", 1, 10005}, {7, "Line G", 1, 10007}};
    c.parameterEnabled = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    c.parameters = {"ABC", "unused", "", "", "", "Batch", "", "", "", ""};
    startWith(c);
    const std::string file = pdf("monitor.pdf");
    const std::string configInUse = ConfigFilePath;
    printMonitoring(file);
    EXPECT_EQ(messages(), Strings{SUCCESS});

    ASSERT_EQ(PdfPageCount(file), 2);
    const std::string page1 = PdfText(file, 1), page2 = PdfText(file, 2);
    EXPECT_EQ(CountDates(page1), 1) << page1;
    EXPECT_EQ(CountTimes(page1), 1) << page1;
    EXPECT_NE(page1.find("Page 1 of 2"), std::string::npos);
    EXPECT_NE(page2.find("Page 2 of 2"), std::string::npos);
    EXPECT_NE(
        page1.find("Monitoring Data Scope Version: VORLANIX-Monitoring V5.0 Parameter 1: ABC Parameter 6: "
                   "Batch = Line B File Path: Out of tolerance: 0 of 0 (0.0 %) Line E File Path: Out of "
                   "tolerance: 0 of 0 (0.0 %)"),
        std::string::npos)
        << page1;
    EXPECT_EQ(page1.find("unused"), std::string::npos) << "a disabled parameter is not printed";
    EXPECT_EQ(page1.find("Line C"), std::string::npos) << "a disabled sensor is not printed";
    const std::string last = "Line G File Path: Out of tolerance: 0 of 0 (0.0 %)";
    EXPECT_EQ(page2.substr(page2.size() - std::min(page2.size(), last.size())), last)
        << "nothing after the label before a run, and nothing counted: " << page2;
    EXPECT_EQ(PdfPicturesPerPage(file), (std::map<int, int>{{1, 2}, {2, 1}}));
    const double title = WordHeight(file, 1, "Monitoring"), body = WordHeight(file, 1, "Scope");
    EXPECT_NEAR(title / body, 20.0 / 9.0, 0.3) << "20-point title, 9-point body";

    // The pictures went through temporary files, which are gone; the configuration in use is named
    // again, so the next Load or Save dialog opens in its folder, not in the temporary one.
    EXPECT_TRUE(leftPictures().empty());
    EXPECT_EQ(std::string(ConfigFilePath), configInUse);
    EXPECT_EQ(configInUse.rfind(tempDir(), 0), std::string::npos);
    popups_.clear();
    choose(MENUBAR_FILE_LOAD); // cancelled
    ASSERT_EQ(shownOfKind(PopupKind::FileSelect), 1);
    EXPECT_EQ(popups_.shown()[0].directory, fs::path(configInUse).parent_path().string());

    // A name typed into the configuration since the load is the configured name once its pop-up
    // is closed.
    ASSERT_EQ(UiTest_EnterText(Panels.sensorConfigRows[1], SENSROWP_NAME, "Line B renamed"), 0);
    UiTest_ClosePanel(Panels.sensorConfigPanel);
    popups_.clear();
    const std::string renamed = pdf("renamed.pdf");
    printMonitoring(renamed);
    EXPECT_NE(PdfText(renamed, 1).find("Batch = Line B renamed File Path:"), std::string::npos)
        << PdfText(renamed, 1);

    // A cancelled print dialog prints nothing and says nothing.
    popups_.clear();
    const std::string cancelled = pdf("cancelled.pdf");
    printMonitoring("");
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(shownOfKind(PopupKind::PrinterSelect), 1);
    EXPECT_FALSE(fs::exists(cancelled));
    EXPECT_TRUE(leftPictures().empty());
}

TEST_F(Reports, AfterARunOfEightSensorsTheReportHasThreePagesWithTheRunsTexts) {
    std::vector<std::string> args;
    for (int n = 1; n <= 8; ++n)
        args.insert(args.end(), {"--sensor", std::to_string(n) + ":tcp=0"});
    SimProcess sim(args);
    ASSERT_TRUE(sim.waitReady());
    ConfigSetup c;
    for (int n = 1; n <= 8; ++n)
        c.sensors.push_back({n, "Line " + std::to_string(n), 1, sim.tcpPorts[n]});
    c.parameterEnabled = {1, 0, 1, 0, 0, 1, 0, 0, 0, 1};
    c.parameters = {"ABC", "", "", "", "", "Batch", "", "", "", "Operator"};
    c.recordMode = 0;
    c.recordCycles = 1;
    startWith(c);
    popups_.answerPrompt("42");
    popups_.answerPrompt("Kim");
    ASSERT_EQ(choose(MENUBAR_RUN_START), 0);
    ASSERT_TRUE(messages().empty()) << messages()[0];
    ASSERT_GT(CounterOf(8), 0) << "the run measured";

    const std::string file = pdf("monitor.pdf");
    printMonitoring(file);
    EXPECT_EQ(messages(), Strings{SUCCESS});
    ASSERT_EQ(PdfPageCount(file), 3);
    EXPECT_EQ(PdfPicturesPerPage(file), (std::map<int, int>{{1, 2}, {2, 3}, {3, 3}}));
    const std::vector<std::vector<int>> onPage = {{1, 2}, {3, 4, 5}, {6, 7, 8}};
    for (int p = 1; p <= 3; ++p) {
        std::string text = PdfText(file, p);
        for (int n = 1; n <= 8; ++n) {
            const std::string line = "Line " + std::to_string(n) + " File Path: " + OutputFileName(n);
            const auto& here = onPage[static_cast<std::size_t>(p - 1)];
            const bool expected = std::find(here.begin(), here.end(), n) != here.end();
            EXPECT_EQ(text.find(line) != std::string::npos, expected)
                << "sensor " << n << " page " << p << ": " << text;
        }
    }
    // The parameter lines read as the output file header writes them.
    const Strings header = HeaderParameterLines(OutputFileName(1));
    ASSERT_EQ(header, (Strings{"Parameter 1:\tABC", "Parameter 3:\t", "Parameter 6:\tBatch = 42",
                               "Parameter 10:\tOperator = Kim"}));
    std::string joined;
    for (const std::string& line : header)
        joined += line + " ";
    EXPECT_NE(PdfText(file, 1).find("VORLANIX-Monitoring V5.0 " + Normalised(joined) + " Line 1"),
              std::string::npos)
        << PdfText(file, 1);
    EXPECT_TRUE(leftPictures().empty());
}

TEST_F(Reports, APausedRunIsPrintedWithoutItsDroppedSensorAndContinuesAfterwards) {
    SimProcess sim({"--sensor", "2:tcp=0", "--sensor", "5:tcp=0", "--sensor", "7:tcp=0"});
    ASSERT_TRUE(sim.waitReady());
    ConfigSetup c;
    c.sensors = {{2, "Line B", 1, sim.tcpPorts[2]},
                 {3, "Line C", 1, ClosedPort()},
                 {5, "Line E", 1, sim.tcpPorts[5]},
                 {7, "Line G", 1, sim.tcpPorts[7]}};
    c.recordMode = 1; // until Stop
    c.saveData = 0;
    startWith(c);
    popups_.answerConfirm(true); // go on without the sensor that cannot be reached
    const std::string file = pdf("paused.pdf");
    int printResult = -2;
    double counterAtPrint = -1, counterAtStop = -1;
    When([] { return CounterOf(2) >= 2; },
         [&] {
             choose(MENUBAR_RUN_PAUSE);
             When([] { return true; },
                  [&] {
                      counterAtPrint = CounterOf(2);
                      popups_.answerPrinter(file);
                      printResult = choose(MENUBAR_PRINT_MONITOR);
                      choose(MENUBAR_RUN_CONTINUE);
                      When([&] { return CounterOf(2) >= counterAtPrint + 2; },
                           [&] {
                               counterAtStop = CounterOf(2);
                               choose(MENUBAR_RUN_STOP);
                           });
                  });
         });
    ASSERT_EQ(choose(MENUBAR_RUN_START), 0);

    EXPECT_EQ(printResult, 0) << "Print data is usable while paused";
    EXPECT_GE(counterAtStop, counterAtPrint + 2) << "the run went on after Continue";
    EXPECT_EQ(messages(), Strings{SUCCESS});
    ASSERT_EQ(PdfPageCount(file), 2) << "the dropped sensor does not count: sensor 7 is the third printed";
    EXPECT_NE(PdfText(file, 1).find("Line B File Path: Data saving is disabled Out of tolerance: "),
              std::string::npos)
        << PdfText(file, 1);
    EXPECT_EQ(PdfText(file).find("Line C"), std::string::npos);
    EXPECT_NE(PdfText(file, 1).find(" Line E File Path: Data saving is disabled Out of tolerance: "),
              std::string::npos);
    EXPECT_NE(PdfText(file, 2).find("Line G File Path: Data saving is disabled Out of tolerance: "),
              std::string::npos);
    EXPECT_EQ(PdfPicturesPerPage(file), (std::map<int, int>{{1, 2}, {2, 1}}));
}

// ---- the record of a paused run ------------------------------------------------------------------
namespace {
// Sensor 1: measurements 2 to 4 out of tolerance (x = 30 against set values 0 and a tolerance of
// 10), then back within it for good. Sensor 2: out of tolerance from measurement 3 on.
std::array<std::int16_t, 16> excursionThenBack(int n) {
    std::array<std::int16_t, 16> w{};
    w[3] = n >= 2 && n <= 4 ? 30 : 0;
    return w;
}
std::array<std::int16_t, 16> outFromThree(int n) {
    std::array<std::int16_t, 16> w{};
    w[3] = n >= 3 ? 30 : 0;
    return w;
}

// The data rows of an output file, each split at its TABs (date, time, then the columns).
std::vector<Strings> RowsOf(const std::string& path) {
    std::vector<Strings> rows;
    const std::string bytes = ReadFileBytes(path);
    bool data = false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = bytes.substr(at, end - at);
        at = end + 2;
        if (!data) {
            data = line.rfind("DATE\tTIME\t", 0) == 0;
            continue;
        }
        Strings fields;
        std::size_t from = 0, tab;
        while ((tab = line.find('\t', from)) != std::string::npos) {
            fields.push_back(line.substr(from, tab - from));
            from = tab + 1;
        }
        rows.push_back(fields);
    }
    return rows;
}

// The pictures of a PDF file in their order, decoded.
std::vector<QImage> PdfPictures(const std::string& pdfPath, const std::string& prefix) {
    RunTool({"pdfimages", "-png", pdfPath, prefix});
    std::vector<QImage> pictures;
    for (int i = 0;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "-%03d.png", i);
        QImage image(QString::fromStdString(prefix + name));
        if (image.isNull())
            break;
        pictures.push_back(image.convertToFormat(QImage::Format_RGB32));
    }
    return pictures;
}

// Pixels of the marking red (allowing for a lossy picture) in the lower half of a sensor panel's
// picture: the strip chart of the page shown, with the frame that marks it out of tolerance.
int RedInChartArea(const QImage& picture) {
    int red = 0;
    for (int y = picture.height() * 55 / 100; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            red += qRed(p) >= 200 && qGreen(p) <= 60 && qBlue(p) <= 60;
        }
    return red;
}
} // namespace

// A run watched in the view of all eight sensors, where the full sensor panels are not on the
// screen, paused and printed twice: both prints are the same, and each sensor's chart is marked
// exactly when the last row of its output file is out of tolerance; the counts line agrees with
// the file's rows.
TEST_F(Reports, TwoPrintsOfAPausedRunAreIdenticalAndAgreeWithTheOutputFiles) {
    ScriptSensor::Options o1, o2;
    o1.wordsOf = excursionThenBack;
    o2.wordsOf = outFromThree;
    auto s1 = ScriptSensor::onTcp(o1);
    auto s2 = ScriptSensor::onTcp(o2);
    ConfigSetup c;
    c.sensors = {{1, "Line A", 1, s1->port(), 10, 1}, {2, "Line B", 1, s2->port(), 10, 1}};
    c.recordMode = 1; // until Stop
    c.saveDeltaC = 1;
    startWith(c);
    ASSERT_EQ(choose(MENUBAR_VIEW_ALL), 0);
    const std::string first = pdf("first.pdf"), second = pdf("second.pdf");
    // The output files as they are while the run is paused: the ending of the run may add a row.
    std::vector<Strings> rowsAtPrint[2];
    When([] { return CounterOf(1) >= 8 && CounterOf(2) >= 8; },
         [&] {
             choose(MENUBAR_RUN_PAUSE);
             When([] { return true; },
                  [&] {
                      rowsAtPrint[0] = RowsOf(OutputFileName(1));
                      rowsAtPrint[1] = RowsOf(OutputFileName(2));
                      printMonitoring(first);
                      printMonitoring(second);
                      choose(MENUBAR_RUN_STOP);
                  });
         });
    ASSERT_EQ(choose(MENUBAR_RUN_START), 0);
    ASSERT_EQ(messages(), (Strings{SUCCESS, SUCCESS}));

    const std::string text = WithoutMarginTexts(PdfText(first));
    EXPECT_EQ(WithoutMarginTexts(PdfText(second)), text);
    const std::vector<QImage> pictures = PdfPictures(first, pdf("first")),
                              again = PdfPictures(second, pdf("second"));
    ASSERT_EQ(pictures.size(), 2u);
    ASSERT_EQ(again.size(), 2u);
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE("sensor " + std::to_string(n));
        const std::size_t i = static_cast<std::size_t>(n - 1);
        EXPECT_TRUE(pictures[i] == again[i]) << "the second print shows the same panel";
        const std::vector<Strings>& rows = rowsAtPrint[i];
        ASSERT_GE(rows.size(), 8u);
        int out = 0;
        std::string lastOutTime;
        for (const Strings& row : rows) {
            ASSERT_EQ(row.size(), 4u);
            if (std::stoi(row[3]) > 10) {
                ++out;
                lastOutTime = row[1];
            }
        }
        const bool lastOut = std::stoi(rows.back()[3]) > 10;
        EXPECT_EQ(lastOut, n == 2);
        if (lastOut)
            EXPECT_GT(RedInChartArea(pictures[i]), pictures[i].width()) << "marked as its last row is";
        else
            EXPECT_EQ(RedInChartArea(pictures[i]), 0) << "not marked: its last row is within tolerance";
        char share[32];
        std::snprintf(share, sizeof share, "%.1f", 100.0 * out / static_cast<double>(rows.size()));
        const std::string line = "Out of tolerance: " + std::to_string(out) + " of " +
                                 std::to_string(rows.size()) + " (" + share + " %), last at " + lastOutTime;
        // The margin texts are taken out of the compared text, the time of the last one with them.
        EXPECT_NE(Normalised(PdfText(first)).find(line), std::string::npos) << line << "\n" << PdfText(first);
    }
    EXPECT_NE(text.find(std::string("Line A File Path: ") + OutputFileName(1)), std::string::npos) << text;
    EXPECT_NE(text.find("longest run 3"), std::string::npos) << text;
}

// Without any measurement out of tolerance the report says so: 0 of all of them.
TEST_F(Reports, ARunWithinToleranceIsReportedAsNoneOutOfAll) {
    ScriptSensor::Options o;
    auto s = ScriptSensor::onTcp(o); // every measurement on the set values
    ConfigSetup c;
    c.sensors = {{1, "Line A", 1, s->port(), 10, 1}};
    c.recordMode = 0;
    c.recordCycles = 4;
    startWith(c);
    ASSERT_EQ(choose(MENUBAR_RUN_START), 0);
    const std::string file = pdf("none.pdf");
    printMonitoring(file);
    ASSERT_EQ(messages(), Strings{SUCCESS});
    EXPECT_NE(PdfText(file).find("Out of tolerance: 0 of 4 (0.0 %)"), std::string::npos) << PdfText(file);
    EXPECT_EQ(PdfText(file).find("last at"), std::string::npos);
}
