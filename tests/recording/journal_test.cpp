// Rows that wait longer than their memory allows: the journal in the program directory, the
// backlog written out when the file is back, and journals left by an earlier station.
#include "app/statusline.h"
#include "runtime/core/eventloop.h"
#include "runtime/files/files.h"
#include "tests/recording/recording_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace rectest;
using testsupport::ReadFileBytes;
namespace fs = std::filesystem;

namespace {
std::vector<std::string> JournalsIn(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".waiting")
            found.push_back(entry.path().filename().string());
    return found;
}

class JournalTest : public RecordingTest {
  protected:
    // Sensors 1 and 2 recording DATA1 and DATA7 into the folder "out" of the program directory.
    void startRun(std::initializer_list<int> columns = {1, 7}) {
        fs::create_directories(out());
        setOutput(out(), "dat", columns);
        enableSensor(1, "Line A");
        enableSensor(2, "Line B");
        ASSERT_TRUE(setUpRun());
    }
    std::string out() const { return dir_.file("out"); }
    void appendNumbered(int sensor, int from, int to) {
        for (int i = from; i <= to; ++i) {
            setMeasurement({i, 0, 0, 0, 0, 0, -i});
            appendRow(sensor);
        }
    }
    // Rows i from..to present once, in order, whole: i, `zeros` zeros, -i.
    void expectNumberedRows(const std::string& file, int from, int to, int zeros = 0) {
        std::vector<Row> rows = RowsOf(file);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(to - from + 1)) << file;
        for (int i = from; i <= to; ++i) {
            const Row& r = rows[static_cast<std::size_t>(i - from)];
            EXPECT_TRUE(LooksLikeClock(r)) << r.date << " " << r.time;
            std::string expected = std::to_string(i) + "\t";
            for (int z = 0; z < zeros; ++z)
                expected += "0\t";
            ASSERT_EQ(r.rest, expected + std::to_string(-i) + "\t") << "row " << i;
        }
    }
    std::string waitingField() const {
        char text[300] = {};
        GetCtrlVal(Panels.mainPanel, MAINP_STATUS_WAITING, text);
        return text;
    }
};
} // namespace

// The folder is gone for longer than the memory allows: the rest waits in a journal, and when the
// file is back every row reaches it in order, byte for byte as in a file that never failed.
TEST_F(JournalTest, AnOutageLongerThanTheMemoryLosesNoRowAndKeepsTheirBytesAndOrder) {
    startRun();
    SetWaitingRowMemory(4096); // about 140 rows of this length
    // Sensor 2 gets the same measurements at the same moments and never fails: its rows are what
    // sensor 1's must be. A row pair that the clock's second passed through may differ in time.
    std::vector<bool> ticked;
    auto both = [&](int from, int to) {
        for (int i = from; i <= to; ++i) {
            setMeasurement({i, 0, 0, 0, 0, 0, -i});
            const std::string before = TimeStr();
            appendRow(1);
            appendRow(2);
            ticked.push_back(before != TimeStr());
        }
    };
    both(1, 5);
    MakeUnwritable(OutputFileName(1));
    both(6, 1005);
    EXPECT_EQ(PendingRowCount(1), 1000);
    EXPECT_GT(JournalRowCount(1), 700);
    EXPECT_LT(JournalRowCount(1), 1000);
    EXPECT_LE(PendingRowMemory(1), 4096u);
    EXPECT_EQ(LostRowCount(1), 0);
    EXPECT_EQ(status(1), "Output file not writable: 1000 rows waiting");
    RefreshStatusLine();
    EXPECT_EQ(waitingField(), "Rows waiting 1000");
    const std::string journal = JournalPath(1);
    EXPECT_EQ(journal, inDir("_Line A.dat.waiting")) << "in the program directory, named after its file";
    EXPECT_EQ(JournalsIn(dir_.path()), std::vector<std::string>{"_Line A.dat.waiting"});
    // The journal's rows are the output file's bytes: its last rows are those sensor 2 got (unless
    // the clock's second passed while they were taken).
    const std::string control = ReadFileBytes(OutputFileName(2));
    const std::string kept = ReadFileBytes(journal);
    const std::size_t tail = 100;
    if (std::none_of(ticked.end() - tail, ticked.end(), [](bool t) { return t; })) {
        auto lastRows = [&](const std::string& bytes) {
            std::size_t at = bytes.size();
            for (std::size_t n = 0; n <= tail; ++n)
                at = bytes.rfind("\r\n", at - 1);
            return bytes.substr(at + 2);
        };
        EXPECT_EQ(lastRows(kept), lastRows(control));
    }

    MakeWritable(OutputFileName(1));
    both(1006, 1010);
    EXPECT_EQ(PendingRowCount(1), 0);
    EXPECT_FALSE(fs::exists(journal)) << "nothing waits in it any more";
    EXPECT_EQ(status(1), "");
    RefreshStatusLine();
    EXPECT_EQ(waitingField(), "");

    std::vector<Row> rows = RowsOf(OutputFileName(1));
    std::vector<Row> expected = RowsOf(OutputFileName(2));
    ASSERT_EQ(rows.size(), 1010u);
    ASSERT_EQ(expected.size(), 1010u);
    int ticks = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i + 1);
        ASSERT_EQ(rows[i].rest, expected[i].rest);
        if (ticked[i])
            ++ticks;
        else
            ASSERT_EQ(rows[i].date + rows[i].time, expected[i].date + expected[i].time);
    }
    EXPECT_LE(ticks, 20) << "the clock's seconds pass seldom in this loop";
    std::string header2 = control.substr(0, control.find("DATE\t"));
    std::string header1 = ReadFileBytes(OutputFileName(1));
    header1 = header1.substr(0, header1.find("DATE\t"));
    EXPECT_EQ(header1, header2.replace(header2.find("Line B"), 6, "Line A"));
    EXPECT_TRUE(popups_.shown().empty());
}

// A backlog longer than one slice goes out over several rows; new rows wait behind it.
TEST_F(JournalTest, ALongBacklogGoesOutASliceAtATimeWithNewRowsBehindIt) {
    startRun({1, 2, 3, 4, 5, 6, 7});
    SetWaitingRowMemory(64 * 1024);
    appendNumbered(1, 1, 2);
    MakeUnwritable(OutputFileName(1));
    appendNumbered(1, 3, 32002); // about 1.3 MB of rows
    ASSERT_EQ(PendingRowCount(1), 32000);
    MakeWritable(OutputFileName(1));
    int rowsUntilDone = 0;
    for (int i = 32003; PendingRowCount(1) > 0 && i < 32100; ++i) {
        appendNumbered(1, i, i);
        ++rowsUntilDone;
    }
    EXPECT_EQ(PendingRowCount(1), 0);
    EXPECT_GE(rowsUntilDone, 2) << "not all in one go";
    EXPECT_LE(rowsUntilDone, 3);
    expectNumberedRows(OutputFileName(1), 1, 32002 + rowsUntilDone, 5);
    EXPECT_TRUE(JournalsIn(dir_.path()).empty());
}

// A station that ended while rows waited in the journal (as after a kill) leaves it behind; the next
// start offers it. Keep, and Enter or Escape, leave it as it is; with the folder still gone,
// Write now says why and asks again at once.
TEST_F(JournalTest, AJournalLeftBehindIsOfferedAndWrittenWhereTheOperatorSays) {
    enum { WRITE_NOW = 1, OTHER_FOLDER = 2, KEEP = 3 };
    enum class Then { Append, FileDeleted, OtherFolder };
    for (Then then : {Then::Append, Then::FileDeleted, Then::OtherFolder}) {
        SCOPED_TRACE(static_cast<int>(then));
        fs::remove_all(out());
        popups_.clear();
        startRun();
        SetWaitingRowMemory(0); // every waiting row goes to the journal
        const std::string file = OutputFileName(1);
        appendNumbered(1, 1, 2);
        fs::rename(out(), out() + ".away");
        appendNumbered(1, 3, 7);
        ASSERT_EQ(JournalRowCount(1), 5);
        const std::string journal = JournalPath(1);
        ResetRecordingState(); // the station is gone; its journal stays
        ASSERT_TRUE(fs::exists(journal));

        const std::string question =
            "Measurement rows of an earlier run were never written to their output files: the station ended "
            "while they were waiting. They are kept in the program directory:\n" +
            file +
            ": 5 rows (Sensor 1 (Line A))\n\nWrite now appends them to these files. Other folder writes them "
            "into new files in a folder you choose. Keep leaves them where they are; they are offered again "
            "at the next start.";
        // The folder is still gone: Write now fails and says why, the question comes again, Escape
        // keeps the rows.
        popups_.answerChoice(WRITE_NOW);
        popups_.pressEscapeOnChoice();
        const double started = Timer();
        OfferRowsLeftWaiting();
        EXPECT_LT(Timer() - started, 5.0);
        auto shown = popups_.shown();
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[0].kind, PopupKind::Choice);
        EXPECT_EQ(shown[0].title, "ATTENTION!");
        EXPECT_EQ(shown[0].text, question);
        EXPECT_EQ(shown[1].title, "ATTENTION!");
        EXPECT_EQ(shown[1].text, "The waiting rows of Sensor 1 (Line A) could not be written to\n" + file +
                                     "\nNo such file or directory\nThey stay in\n" + journal);
        EXPECT_EQ(shown[2].text, question);
        EXPECT_TRUE(fs::exists(journal));

        // Enter keeps them too.
        popups_.clear();
        popups_.pressEnterOnChoice();
        OfferRowsLeftWaiting();
        ASSERT_EQ(popups_.shown().size(), 1u);
        EXPECT_TRUE(fs::exists(journal));

        popups_.clear();
        fs::rename(out() + ".away", out());
        const fs::path elsewhere = dir_.path() / "elsewhere";
        fs::remove_all(elsewhere);
        fs::create_directory(elsewhere);
        const std::string moved = (elsewhere / fs::path(file).filename()).string();
        const std::string header = ReadFileBytes(file).substr(0, ReadFileBytes(file).find("DATE\t"));
        if (then == Then::FileDeleted)
            fs::remove(file);
        if (then == Then::OtherFolder) {
            popups_.answerChoice(OTHER_FOLDER);
            popups_.answerDir(elsewhere.string());
        } else {
            popups_.answerChoice(WRITE_NOW);
        }
        OfferRowsLeftWaiting();
        EXPECT_EQ(popups_.pending(), 0u);
        EXPECT_TRUE(popups_.messages().empty());
        EXPECT_FALSE(fs::exists(journal)) << "written: the journal goes";
        if (then == Then::Append) {
            expectNumberedRows(file, 1, 7);
        } else {
            const std::string target = then == Then::OtherFolder ? moved : file;
            EXPECT_EQ(ReadFileBytes(target).rfind(header + "DATE\t", 0), 0u) << "the header the file had";
            expectNumberedRows(target, 3, 7);
        }
        if (then == Then::OtherFolder)
            expectNumberedRows(file, 1, 2);

        // Nothing left: the next start asks nothing.
        popups_.clear();
        OfferRowsLeftWaiting();
        EXPECT_TRUE(popups_.shown().empty());
    }
}

TEST_F(JournalTest, TheSiteSetsTheMemoryForWaitingRowsInStationIni) {
    struct Case {
        std::string ini;
        std::size_t memory;
    };
    const Case cases[] = {
        {"[Rows waiting]\r\nMemory per sensor = 1\r\n", 1024 * 1024},
        {"[Rows waiting]\r\nMemory per sensor = 0\r\n", 0},
        {"[Rows waiting]\r\nMemory per sensor = 4096\r\n", 4096ull * 1024 * 1024},
        {"[Rows waiting]\r\nMemory per sensor = 4097\r\n", DEFAULT_WAITING_ROW_MEMORY},
        {"[Rows waiting]\r\nMemory per sensor = -1\r\n", DEFAULT_WAITING_ROW_MEMORY},
        {"[Rows waiting]\r\nMemory per sensor = \"lots\"\r\n", DEFAULT_WAITING_ROW_MEMORY},
        {"[Password protection]\r\nInitial password = \"1\"\r\n", DEFAULT_WAITING_ROW_MEMORY},
    };
    // As delivered, the setting is the default.
    EXPECT_EQ(WaitingRowMemory(), DEFAULT_WAITING_ROW_MEMORY);
    const std::string delivered = ReadFileBytes(dir_.file("Station.ini"));
    EXPECT_NE(delivered.find("[Rows waiting]"), std::string::npos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        SetWaitingRowMemory(12345);
        testsupport::WriteFileBytes(dir_.file("Station.ini"), c.ini);
        TakeWaitingRowSettings(dir_.file("Station.ini").c_str());
        EXPECT_EQ(WaitingRowMemory(), c.memory);
    }
}

// The power failed while a row went into the journal: its part is not written out, the whole rows
// before it are.
TEST_F(JournalTest, AJournalCutShortInARowGivesItsWholeRowsOnly) {
    startRun();
    SetWaitingRowMemory(0);
    const std::string file = OutputFileName(1);
    appendNumbered(1, 1, 2);
    fs::rename(out(), out() + ".away");
    appendNumbered(1, 3, 6);
    const std::string journal = JournalPath(1);
    ResetRecordingState();
    std::ofstream(journal, std::ios::binary | std::ios::app) << "01-03-2027\t07:4";
    fs::rename(out() + ".away", out());
    popups_.answerChoice(1);
    OfferRowsLeftWaiting();
    ASSERT_EQ(popups_.shown().size(), 1u);
    EXPECT_NE(popups_.shown()[0].text.find(file + ": 4 rows (Sensor 1 (Line A))"), std::string::npos)
        << popups_.shown()[0].text;
    expectNumberedRows(file, 1, 6);
    EXPECT_FALSE(fs::exists(journal));
}

// The station is killed while a long journal goes out (the folder came back): the next start
// writes the rest from where it stopped, so no row reaches the file twice or not at all.
TEST_F(JournalTest, AJournalLeftWhileItWentOutIsResumedWhereItStopped) {
    startRun({1, 2, 3, 4, 5, 6, 7});
    SetWaitingRowMemory(0);
    const std::string file = OutputFileName(1);
    appendNumbered(1, 1, 2);
    MakeUnwritable(file);
    appendNumbered(1, 3, 32002); // more than a slice
    MakeWritable(file);
    appendNumbered(1, 32003, 32003); // one slice goes out, the new row waits behind the rest
    const long long left = JournalRowCount(1);
    ASSERT_GT(left, 1);
    ASSERT_LT(left, 32000);
    const std::string journal = JournalPath(1);
    ResetRecordingState(); // killed here
    popups_.answerChoice(1);
    OfferRowsLeftWaiting();
    ASSERT_EQ(popups_.shown().size(), 1u);
    EXPECT_NE(popups_.shown()[0].text.find(file + ": " + std::to_string(left) + " rows"), std::string::npos)
        << popups_.shown()[0].text;
    expectNumberedRows(file, 1, 32003, 5);
    EXPECT_FALSE(fs::exists(journal));
}

// A file that only ends like a journal (another program's, or one whose first lines are spoilt) is
// no question at start-up: it is left as it is, and the look at it holds no file open.
TEST_F(JournalTest, AFileThatIsNoJournalIsLeftAloneAndLeftClosed) {
    const std::string stranger = dir_.file("notes.waiting");
    std::ofstream(stranger, std::ios::binary) << "not rows at all\r\n";
    const std::string probe = dir_.file("probe.txt");
    const auto freeHandle = [&] {
        const int handle = CVI_OpenFile(probe.c_str(), VAL_READ_WRITE, VAL_TRUNCATE, VAL_BINARY);
        EXPECT_GE(handle, 0);
        CVI_CloseFile(handle);
        return handle;
    };
    const int before = freeHandle();
    OfferRowsLeftWaiting();
    EXPECT_TRUE(popups_.shown().empty());
    EXPECT_EQ(ReadFileBytes(stranger), "not rows at all\r\n");
    EXPECT_EQ(freeHandle(), before) << "the first free file handle is still free";
}
