#pragma once
// Printing tests: reports are printed to PDF files in the temporary program directory and read
// back with the poppler tools (pdftotext, pdfinfo, pdfimages) run as processes.
#include "runtime/ui/scripted_popups.h"
#include "tests/support/station_fixture.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace testsupport {
// Runs a shell command and returns its standard output.
std::string RunTool(const std::vector<std::string>& command);

// The text of a PDF file in the order it was drawn (page 0: all pages), its whitespace runs made
// single blanks, so a TAB
// printed as a tab stop reads as one blank.
std::string PdfText(const std::string& path, int page = 0);
int PdfPageCount(const std::string& path);
// Pictures per page (page number to count).
std::map<int, int> PdfPicturesPerPage(const std::string& path);
struct PdfWord {
    std::string text;
    double xMin, yMin, xMax, yMax;
};
std::vector<PdfWord> PdfWords(const std::string& path, int page);
// Collapses every run of whitespace to one blank and trims the ends.
std::string Normalised(const std::string& text);
// Words of a normalised text shaped like the margin texts: a date MM-DD-YYYY, a time HH:MM:SS.
bool IsDateWord(const std::string& word);
bool IsTimeWord(const std::string& word);
int CountDates(const std::string& text);
int CountTimes(const std::string& text);
// A normalised text without its dates, times and "Page n of m".
std::string WithoutMarginTexts(const std::string& text);

struct SensorSetup {
    int n = 1;
    std::string name;
    int enabled = 1;
    int port = 10001; // TCP/IP on 127.0.0.1
    int tolerance = 100;
    int fixedSetvalue = 0; // 1: the set values below are fixed
    int setX = 0, setY = 0, setInt = 0;
};
struct ConfigSetup {
    std::vector<SensorSetup> sensors;
    int recordMode = 0;
    int recordCycles = 1;
    int saveData = 1;
    int saveDeltaC = 0; // 1: the column DATA7 too
    std::string outputDirectory;
    std::array<int, 10> parameterEnabled{};
    std::array<std::string, 10> parameters{};
};
// The whole configuration file: the sensors named, on TCP/IP with their tolerance (100 unless set),
// output files named automatically with the column DATA4 (and DATA7 when asked); every other value at
// the station's default.
std::string ConfigText(const ConfigSetup& setup);

// Scripted pop-ups that also keep the folder each file dialog started in.
class RecordingPopups : public rt::ScriptedPopups {
  public:
    PopupAnswer respond(const PopupRequest& r) override {
        if (r.kind == PopupKind::FileSelect)
            fileDialogFolders.push_back(r.defaultDirectory ? r.defaultDirectory : "");
        return ScriptedPopups::respond(r);
    }
    std::vector<std::string> fileDialogFolders;
};

class PrintTest : public StationTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Writes StartupFile.cfg and starts the station, which loads it.
    void startWith(const ConfigSetup& setup);
    // Chooses an item of the main menu bar; -1 when it is dimmed.
    int choose(int item);
    // "TITLE|text" of every message shown.
    std::vector<std::string> messages() const;
    int shownOfKind(PopupKind kind) const;
    std::string pdf(const std::string& name) const { return dir_.file(name); }
    // Where the station's temporary files go (TMPDIR points here during the test).
    std::string tempDir() const { return dir_.file("tmp"); }
    std::vector<std::string> tempFiles() const;

    RecordingPopups popups_;

  private:
    std::string savedTmpDir_;
    bool hadTmpDir_ = false;
};
} // namespace testsupport
