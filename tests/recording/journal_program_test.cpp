// A station killed (SIGKILL) while rows wait in its journal: a real station process recording a
// simulated sensor, its output folder taken away during the run; the next start offers the rows.
#include "runtime/files/files.h"
#include "runtime/process/process.h"
#include "runtime/ui/scripted_popups.h"
#include "tests/support/config_builder.h"
#include "tests/support/sim_process.h"
#include "tests/support/station_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;

namespace {
// The lines after the header's DATE line; a last line without its CR LF is not counted.
std::vector<std::string> RowsAfterHeader(const std::string& bytes) {
    std::vector<std::string> rows;
    std::size_t at = bytes.find("\r\nDATE\tTIME\t");
    if (at == std::string::npos)
        return rows;
    at = bytes.find("\r\n", at + 2);
    if (at == std::string::npos)
        return rows;
    at += 2;
    for (std::size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
        rows.push_back(bytes.substr(at, end - at));
    return rows;
}

// The third field of a row: DATA8, which the simulator makes its measurement number + 1.
long Number(const std::string& row) {
    const std::size_t t1 = row.find('\t'), t2 = row.find('\t', t1 + 1);
    return std::stol(row.substr(t2 + 1));
}

bool WaitUntil(const std::function<bool()>& condition, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

class JournalProgram : public testsupport::StationTest {};
} // namespace

TEST_F(JournalProgram, TheJournalOfAKilledStationIsOfferedAtTheNextStartAndWritten) {
    const fs::path out = dir_.path() / "out";
    const fs::path away = dir_.path() / "out.away";
    fs::create_directory(out);
    // The site's setting sends every waiting row to the journal at once.
    std::string ini = ReadFileBytes(dir_.file("Station.ini"));
    const std::size_t setting = ini.find(";Memory per sensor = 64");
    ASSERT_NE(setting, std::string::npos);
    ini.replace(setting, 23, "Memory per sensor = 0");
    testsupport::WriteFileBytes(dir_.file("Station.ini"), ini);

    testsupport::SimProcess sim({"--sensor", "1:tcp=0,rate=200"});
    ASSERT_TRUE(sim.waitReady());
    testsupport::ConfigBuilder cfg;
    testsupport::CfgSensor& s = cfg.sensor(1);
    s.name = "Killed";
    s.enable = 1;
    s.protocol = 1;
    s.host = "127.0.0.1";
    s.port = std::to_string(sim.tcpPorts[1]);
    cfg.output.saveData = 1;
    cfg.output.directory = out.string();
    cfg.output.manualName = 0;
    cfg.output.automaticName = 1;
    cfg.output.saveWord[7] = 1; // DATA8
    cfg.record.mode = 2;
    ASSERT_TRUE(cfg.writeTo(dir_.file("StartupFile.cfg")));

    proc::StartOptions options;
    options.setVariables = {{"QT_QPA_PLATFORM", "offscreen"},
                            {"ASAN_OPTIONS", "detect_leaks=0"},
                            {kProgramDirVariable, dir_.str()}};
    fs::remove(dir_.file("station.err"));
    options.errorFile = dir_.file("station.err");
    proc::Process station;
    ASSERT_TRUE(station.start(JOURNAL_STATION, {}, options));

    const std::string file = (out / "_Killed.dat").string();
    const std::string journal = dir_.file("_Killed.dat.waiting");
    const bool recording = WaitUntil([&] { return RowsAfterHeader(ReadFileBytes(file)).size() >= 20; }, 60);
    // The output folder goes away during the run (a share that is gone): the rows go to the journal.
    bool journaled = false;
    if (recording) {
        fs::rename(out, away);
        journaled = WaitUntil([&] { return RowsAfterHeader(ReadFileBytes(journal)).size() >= 100; }, 30);
    }
    station.kill();
    station.wait();
    ASSERT_TRUE(recording) << ReadFileBytes(dir_.file("station.err"));
    ASSERT_TRUE(journaled) << ReadFileBytes(dir_.file("station.err"));
    EXPECT_EQ(station.exitCode(), proc::kEndedFromOutside) << "killed, not ended by itself";

    const std::vector<std::string> written = RowsAfterHeader(ReadFileBytes((away / "_Killed.dat").string()));
    const std::vector<std::string> kept = RowsAfterHeader(ReadFileBytes(journal));
    ASSERT_GE(kept.size(), 100u);
    fs::rename(away, out);

    // The next start offers the journal and writes it into the file it belongs to.
    rt::ScriptedPopups popups;
    popups.answerChoice(1); // Write now
    start();
    ASSERT_EQ(popups.shown().size(), 1u);
    EXPECT_EQ(popups.shown()[0].title, "ATTENTION!");
    const std::string& question = popups.shown()[0].text;
    EXPECT_EQ(
        question.rfind("Measurement rows of an earlier run were never written to their output files", 0), 0u)
        << question;
    EXPECT_NE(question.find(file + ": " + std::to_string(kept.size()) + " rows (Sensor 1 (Killed))\n"),
              std::string::npos)
        << question;
    EXPECT_FALSE(fs::exists(journal));

    // Every measurement of the run up to the kill is in the file, once and in order: the rows
    // written before the folder went away, then those of the journal, byte for byte.
    const std::vector<std::string> rows = RowsAfterHeader(ReadFileBytes(file));
    ASSERT_EQ(rows.size(), written.size() + kept.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i], i < written.size() ? written[i] : kept[i - written.size()]) << "row " << i + 1;
        ASSERT_EQ(Number(rows[i]), Number(rows[0]) + static_cast<long>(i)) << "row " << i + 1;
    }
}
