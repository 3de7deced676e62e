// Rows appended to the output files, and rows kept while a file cannot be written.
#include "runtime/files/files.h"
#include "runtime/process/process.h"
#include "tests/recording/recording_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

using namespace rectest;
using testsupport::ReadFileBytes;

namespace {
std::string joined(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += std::to_string(v) + "\t";
    return s;
}

class RowTest : public RecordingTest {
  protected:
    // Sensors 1 and 2 recording DATA1 and DATA7 into the program directory.
    void startRun(std::initializer_list<int> columns = {1, 7}) {
        setOutput(dir_.str(), "dat", columns);
        enableSensor(1, "Line A");
        enableSensor(2, "Line B");
        ASSERT_TRUE(setUpRun());
    }
    void appendNumbered(int sensor, int from, int to) {
        for (int i = from; i <= to; ++i) {
            setMeasurement({i, 0, 0, 0, 0, 0, -i});
            appendRow(sensor);
        }
    }
    // Every row i from..to present once, in order, whole.
    void expectNumberedRows(int sensor, int from, int to) {
        std::vector<Row> rows = RowsOf(outputName(sensor));
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(to - from + 1));
        for (int i = from; i <= to; ++i) {
            const Row& r = rows[static_cast<std::size_t>(i - from)];
            EXPECT_TRUE(LooksLikeClock(r)) << r.date << " " << r.time;
            EXPECT_EQ(r.rest, joined({i, -i})) << "row " << i;
        }
    }
};
} // namespace

TEST_F(RowTest, RowsHoldDateTimeAndTheSelectedValuesInColumnOrder) {
    struct Case {
        std::initializer_list<int> columns;
        std::initializer_list<int> data;
        std::string values;
    };
    // The example row, the extreme values, a negative delta C, every column, and none.
    const Case cases[] = {
        {{4, 5, 6, 7}, {0, 0, 0, 512, -12, 300, 7}, "512\t-12\t300\t7\t"},
        {{1, 2, 16}, {-32768, 32767, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1}, "-32768\t32767\t-1\t"},
        {{7}, {0, 0, 0, 0, 0, 0, -19071}, "-19071\t"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         "1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\t15\t16\t"},
        {{}, {1, 2, 3}, ""},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        if (run++)
            popups_.answerConfirm(true); // the previous run's files exist
        startRun(c.columns);
        std::string before = ReadFileBytes(outputName(1));
        std::string date = DateStr(), time = TimeStr();
        setMeasurement(c.data);
        appendRow(1);
        std::string after = ReadFileBytes(outputName(1));
        ASSERT_EQ(after.compare(0, before.size(), before), 0);
        std::string row = after.substr(before.size());
        std::vector<Row> rows = RowsOf(outputName(1));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(LooksLikeClock(rows[0]));
        // The clock may have moved on by a second between reading it here and writing the row.
        EXPECT_GE(rows[0].date + " " + rows[0].time, date + " " + time);
        EXPECT_EQ(row, rows[0].date + "\t" + rows[0].time + "\t" + c.values + "\r\n");
        EXPECT_TRUE(RowsOf(outputName(2)).empty()); // only the sensor given gets the row
    }
    EXPECT_TRUE(popups_.messages().empty());
}

TEST_F(RowTest, RowsOfAFileThatCannotBeOpenedWaitAndArriveInOrder) {
    startRun();
    ASSERT_EQ(SetCtrlVal(Panels.sensorPanels[0], PAGEPC4_STATUS, "TCP: 127.0.0.1"), 0);
    ASSERT_EQ(SetCtrlVal(Panels.compactSensorPanels[0], PAGEPC8_STATUS, "compact"), 0);
    appendNumbered(1, 1, 3);
    MakeUnwritable(outputName(1));
    appendNumbered(1, 4, 6);
    appendNumbered(2, 1, 6); // the other sensor's file goes on
    EXPECT_EQ(PendingRowCount(1), 3);
    EXPECT_EQ(status(1), "Output file not writable: 3 rows waiting");
    EXPECT_EQ(compactStatus(1), "Output file not writable: 3 rows waiting");
    EXPECT_EQ(status(2), "");

    MakeWritable(outputName(1));
    appendNumbered(1, 7, 8);
    EXPECT_EQ(PendingRowCount(1), 0);
    expectNumberedRows(1, 1, 8);
    expectNumberedRows(2, 1, 6);
    EXPECT_EQ(status(1), "TCP: 127.0.0.1");
    EXPECT_EQ(compactStatus(1), "compact");

    ReportUnwrittenRows();
    EXPECT_TRUE(popups_.shown().empty());
}

TEST_F(RowTest, APartialWriteIsCutBackSoOnlyWholeRowsReachTheFile) {
    startRun();
    appendNumbered(1, 1, 2);
    const long long size = static_cast<long long>(ReadFileBytes(outputName(1)).size());
    // The file may grow by 5 bytes only: the next row is written in part and then fails.
    long long during = 0;
    {
        proc::FileSizeLimit limit(size + 5);
        ASSERT_TRUE(limit.ok());
        appendNumbered(1, 3, 4);
        during = static_cast<long long>(ReadFileBytes(outputName(1)).size());
    }
    EXPECT_EQ(during, size);
    EXPECT_EQ(PendingRowCount(1), 2);

    appendNumbered(1, 5, 5);
    expectNumberedRows(1, 1, 5);
}

// Rows are lost only when neither the memory nor the journal can take them: here the memory holds a
// few rows and the program directory, where the journal would go, is gone.
TEST_F(RowTest, RowsNeitherMemoryNorJournalCanTakeAreCountedAndReportedAtTheEnd) {
    startRun();
    ASSERT_EQ(SetCtrlVal(Panels.sensorPanels[1], PAGEPC4_STATUS, "before"), 0);
    appendNumbered(1, 1, 1);
    appendNumbered(2, 1, 1);
    const std::string programDir = ProjectDir;
    std::snprintf(ProjectDir, sizeof ProjectDir, "%s", (dir_.path() / "gone").string().c_str());
    SetWaitingRowMemory(256); // one block: a few rows of this length
    MakeUnwritable(outputName(1));
    MakeUnwritable(outputName(2));
    appendNumbered(1, 2, 40);
    appendNumbered(2, 2, 4);
    const long long waiting = PendingRowCount(1);
    EXPECT_GT(waiting, 3);
    EXPECT_LT(waiting, 39);
    EXPECT_EQ(JournalRowCount(1), 0);
    EXPECT_EQ(LostRowCount(1), 39 - waiting);
    EXPECT_EQ(status(1), "Output file not writable: " + std::to_string(waiting) + " rows waiting, " +
                             std::to_string(39 - waiting) + " rows lost");

    // Sensor 1's file is back by the end of the run: what waited is written then. Sensor 2's rows
    // still wait: the operator is asked and discards them; only the rows lost without a question
    // are reported afterwards.
    std::snprintf(ProjectDir, sizeof ProjectDir, "%s", programDir.c_str());
    MakeWritable(outputName(1));
    popups_.answerChoice(3);
    ReportUnwrittenRows();
    ASSERT_EQ(popups_.shown().size(), 2u);
    EXPECT_EQ(popups_.shown()[0].kind, PopupKind::Choice);
    EXPECT_EQ(popups_.shown()[1].title, "ATTENTION!");
    EXPECT_EQ(popups_.shown()[1].text,
              "Measurement rows could not be written to the output files and are missing "
              "there:\nSensor 1 (Line A): " +
                  std::to_string(39 - waiting) + " rows\n");
    std::vector<Row> rows = RowsOf(outputName(1));
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(1 + waiting));
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].rest, joined({static_cast<int>(i) + 1, -static_cast<int>(i) - 1}));
    EXPECT_EQ(status(1), "Output file was not writable: " + std::to_string(39 - waiting) + " rows lost");
    EXPECT_EQ(status(2), "Output file was not writable: 3 rows lost");

    // Told once; the next run starts clean and gives the status texts back.
    popups_.clear();
    ReportUnwrittenRows();
    EXPECT_TRUE(popups_.shown().empty());
    MakeWritable(outputName(2));
    popups_.answerConfirm(true);
    ASSERT_TRUE(setUpRun());
    EXPECT_EQ(status(1), "");
    EXPECT_EQ(status(2), "before");
    EXPECT_EQ(PendingRowCount(1) + LostRowCount(1) + PendingRowCount(2) + LostRowCount(2), 0);
}

// Rows still waiting when the run ends are dropped only when the operator says so.
TEST_F(RowTest, RowsWaitingAtTheEndOfARunAreRetriedWrittenElsewhereOrDiscardedAsTheOperatorSays) {
    namespace fs = std::filesystem;
    enum { RETRY = 1, OTHER_FOLDER = 2, DISCARD = 3 };
    const fs::path elsewhere = dir_.path() / "elsewhere";
    // Each answer with the rows in memory, and with every row in the journal.
    struct Case {
        int answer;
        std::size_t memory;
    };
    const Case cases[] = {{RETRY, DEFAULT_WAITING_ROW_MEMORY},
                          {OTHER_FOLDER, DEFAULT_WAITING_ROW_MEMORY},
                          {DISCARD, DEFAULT_WAITING_ROW_MEMORY},
                          {RETRY, 0},
                          {OTHER_FOLDER, 0},
                          {DISCARD, 0}};
    for (const Case& c : cases) {
        const int answer = c.answer;
        SCOPED_TRACE(std::to_string(answer) + (c.memory ? " in memory" : " in the journal"));
        SetWaitingRowMemory(c.memory);
        fs::remove_all(elsewhere);
        fs::create_directory(elsewhere);
        popups_.clear();
        popups_.answerConfirm(true); // the files of the previous case are replaced
        startRun();
        popups_.clear();
        appendNumbered(1, 1, 2);
        MakeUnwritable(outputName(1));
        appendNumbered(1, 3, 5);
        ASSERT_EQ(PendingRowCount(1), 3);
        EXPECT_EQ(JournalRowCount(1), c.memory ? 0 : 3);
        const std::string journal = JournalPath(1);
        EXPECT_EQ(journal.empty(), c.memory != 0);
        EXPECT_EQ(status(1), "Output file not writable: 3 rows waiting");

        // The first question is answered with Escape, which retries: the file is still unwritable,
        // so the question comes again.
        popups_.pressEscapeOnChoice();
        int questions = 0;
        popups_.onChoice = [&] {
            if (++questions == 2 && answer == RETRY)
                MakeWritable(outputName(1));
        };
        popups_.answerChoice(answer);
        if (answer == OTHER_FOLDER) {
            // A file of that name there is never replaced: refused, asked again, then a free folder.
            const fs::path taken = dir_.path() / "taken";
            fs::create_directory(taken);
            testsupport::WriteFileBytes((taken / fs::path(outputName(1)).filename()).string(), "keep me");
            popups_.answerDir(taken.string());
            popups_.answerChoice(OTHER_FOLDER);
            popups_.answerDir(elsewhere.string());
        }
        ReportUnwrittenRows();
        popups_.onChoice = nullptr;
        EXPECT_EQ(popups_.pending(), 0u);
        EXPECT_EQ(popups_.unanswered(), 0);
        EXPECT_EQ(PendingRowCount(1), 0);
        if (!journal.empty()) {
            EXPECT_FALSE(fs::exists(journal)) << "nothing waits in it any more";
        }

        const auto shown = popups_.shown();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0].kind, PopupKind::Choice);
        EXPECT_EQ(shown[0].title, "ATTENTION!");
        EXPECT_NE(shown[0].text.find(outputName(1) + ": 3 rows"), std::string::npos) << shown[0].text;
        EXPECT_EQ(shown[0].text.find(outputName(2)), std::string::npos) << "only files with rows waiting";

        if (answer != RETRY)
            MakeWritable(outputName(1));
        if (answer == RETRY) {
            EXPECT_EQ(questions, 2);
            expectNumberedRows(1, 1, 5);
            EXPECT_EQ(status(1), "");
        } else if (answer == OTHER_FOLDER) {
            expectNumberedRows(1, 1, 2);
            const std::string moved = (elsewhere / fs::path(outputName(1)).filename()).string();
            const std::string original = ReadFileBytes(outputName(1));
            const std::string header = original.substr(0, original.find("DATE\t"));
            ASSERT_FALSE(header.empty());
            EXPECT_EQ(ReadFileBytes(moved).rfind(header + "DATE\t", 0), 0u) << "a header as a new file gets";
            std::vector<Row> rows = RowsOf(moved);
            ASSERT_EQ(rows.size(), 3u);
            for (int i = 3; i <= 5; ++i)
                EXPECT_EQ(rows[static_cast<std::size_t>(i - 3)].rest, joined({i, -i}));
            EXPECT_EQ(ReadFileBytes((dir_.path() / "taken" / fs::path(outputName(1)).filename()).string()),
                      "keep me");
            ASSERT_GE(popups_.messages().size(), 1u);
            EXPECT_NE(popups_.messages()[0].text.find("exists already"), std::string::npos);
            EXPECT_EQ(status(1), "");
        } else {
            expectNumberedRows(1, 1, 2);
            EXPECT_EQ(status(1), "Output file was not writable: 3 rows lost");
            EXPECT_TRUE(popups_.messages().empty()) << "the operator chose it: no report of lost rows";
        }
        fs::remove_all(dir_.path() / "taken");
    }
}
