/*
 * Helpers for tests that print reports and read the PDF files back, plus the fixture that runs the
 * station in a temporary directory. The PDF readers run command-line tools through RunTool and
 * parse their text output, with nothing cached between calls. Page text is reduced to words
 * separated by single blanks, which the date, time and margin helpers then split and match by
 * shape. The fixture points TMPDIR at a directory of its own, writes a configuration built by
 * ConfigText, and only then starts the station.
 */
#include "tests/printing/print_fixture.h"

#include "runtime/process/process.h"
#include "runtime/ui/uitest.h"
#include "tests/support/config_builder.h"
#include "ui/panelset.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace testsupport {
// The first element is the program and the rest are its arguments, so the command must not be
// empty.
std::string RunTool(const std::vector<std::string>& command) {
    std::string out;
    proc::RunProgramOutput(command[0], std::vector<std::string>(command.begin() + 1, command.end()), &out);
    return out;
}

std::string Normalised(const std::string& text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            // A blank is only noted here and written before the next visible character, so leading
            // and trailing whitespace leaves nothing: " a \t\n b " becomes "a b". The form feed
            // counts as whitespace because pdftotext ends pages with one.
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

namespace {
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}
// Digits where the pattern has 'd', the pattern's character elsewhere.
bool Shaped(const std::string& word, const std::string& pattern) {
    if (word.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (pattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(word[i])) : word[i] != pattern[i])
            return false;
    return true;
}
bool IsNumber(const std::string& word) {
    // The test for empty is needed because all_of is true for an empty range.
    return !word.empty() && std::all_of(word.begin(), word.end(),
                                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}
} // namespace

bool IsDateWord(const std::string& word) {
    // Only the shape is checked, not the calendar: "99-99-9999" passes, "1-02-2000" does not.
    return Shaped(word, "dd-dd-dddd");
}
bool IsTimeWord(const std::string& word) {
    return Shaped(word, "dd:dd:dd");
}

int CountDates(const std::string& text) {
    auto words = Words(text);
    return static_cast<int>(std::count_if(words.begin(), words.end(), IsDateWord));
}
int CountTimes(const std::string& text) {
    auto words = Words(text);
    return static_cast<int>(std::count_if(words.begin(), words.end(), IsTimeWord));
}

std::string WithoutMarginTexts(const std::string& text) {
    auto words = Words(text);
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (IsDateWord(words[i]) || IsTimeWord(words[i]))
            continue;
        // The bound keeps words[i + 3] inside the list, so a "Page 2 of" cut off at the end stays
        // in the result.
        if (i + 3 < words.size() && words[i] == "Page" && IsNumber(words[i + 1]) && words[i + 2] == "of" &&
            IsNumber(words[i + 3])) {
            // Together with the loop's own step this passes four words: in "A Page 2 of 5 B" i
            // goes from 1 to 4, then to 5, giving "A B".
            i += 3;
            continue;
        }
        out += (out.empty() ? "" : " ") + words[i];
    }
    return out;
}

std::string PdfText(const std::string& path, int page) {
    std::vector<std::string> command = {"pdftotext", "-raw", "-enc", "Latin1"};
    if (page > 0)
        command.insert(command.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    // The file and "-" (write to standard output) come after the options.
    command.insert(command.end(), {path, "-"});
    return Normalised(RunTool(command));
}

int PdfPageCount(const std::string& path) {
    std::istringstream in(RunTool({"pdfinfo", path}));
    std::string line;
    // The number follows the six characters of "Pages:", and atoi skips the blanks before it.
    // Output without such a line gives -1.
    while (std::getline(in, line))
        if (line.rfind("Pages:", 0) == 0)
            return std::atoi(line.c_str() + 6);
    return -1;
}

std::map<int, int> PdfPicturesPerPage(const std::string& path) {
    std::istringstream in(RunTool({"pdfimages", "-list", path}));
    std::map<int, int> counts;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        if (++lineNumber <= 2)
            continue; // the heading and its rule
        std::istringstream fields(line);
        int page = 0, number = 0;
        std::string type;
        // Requiring the type "image" leaves out soft masks, which pdfimages lists as rows of their
        // own. A page without pictures gets no entry in the map.
        if (fields >> page >> number >> type && type == "image")
            ++counts[page];
    }
    return counts;
}

// Unlike PdfText, page 0 does not stand for all pages here, as the page range is always passed.
// The word text is cut straight from the tool's HTML, so character entities in it stay undecoded.
std::vector<PdfWord> PdfWords(const std::string& path, int page) {
    std::string html =
        RunTool({"pdftotext", "-bbox", "-f", std::to_string(page), "-l", std::to_string(page), path, "-"});
    std::vector<PdfWord> words;
    std::size_t at = 0;
    while ((at = html.find("<word ", at)) != std::string::npos) {
        PdfWord w{};
        std::size_t close = html.find('>', at), end = html.find("</word>", at);
        if (close == std::string::npos || end == std::string::npos)
            break;
        std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &w.xMin,
                    &w.yMin, &w.xMax, &w.yMax);
        w.text = html.substr(close + 1, end - close - 1);
        words.push_back(w);
        // Searching on from the closing tag makes each pass move forward, which ends the loop.
        at = end;
    }
    return words;
}

std::string ConfigText(const ConfigSetup& c) {
    ConfigBuilder b;
    for (const SensorSetup& s : c.sensors) {
        CfgSensor& row = b.sensor(s.n);
        row.name = s.name;
        row.enable = s.enabled;
        row.protocol = 1;
        row.host = "127.0.0.1";
        row.port = std::to_string(s.port);
        row.tolerance = s.tolerance;
        row.fixedSetvalue = s.fixedSetvalue;
        row.setX = s.setX;
        row.setY = s.setY;
        row.setInt = s.setInt;
    }
    // Parameters are numbered from 1 but stored from 0, so parameter 10 comes from element 9.
    for (int n = 1; n <= 10; ++n)
        b.parameter(n) = {c.parameterEnabled[static_cast<std::size_t>(n - 1)],
                          c.parameters[static_cast<std::size_t>(n - 1)]};
    b.output.saveData = c.saveData;
    b.output.directory = c.outputDirectory;
    b.output.manualName = 0;
    b.output.automaticName = 1;
    b.output.saveWord[3] = 1; // DATA4
    // Also counted from 0: element 6 is the column DATA7.
    b.output.saveWord[6] = c.saveDeltaC;
    b.record.mode = c.recordMode;
    b.record.interval = 0;
    b.record.cycles = c.recordCycles;
    return b.text();
}

void PrintTest::SetUp() {
    StationTest::SetUp();
    fs::create_directories(tempDir());
    // The value is copied because the pointer from getenv may not survive the change of TMPDIR
    // below. The flag tells a variable that was unset from one set to an empty text, so TearDown
    // can restore either state.
    if (const char* old = std::getenv("TMPDIR")) {
        hadTmpDir_ = true;
        savedTmpDir_ = old;
    }
    proc::SetEnv("TMPDIR", tempDir());
}

void PrintTest::TearDown() {
    // The base class is torn down while TMPDIR still names the test's directory; the old value
    // returns afterwards.
    StationTest::TearDown();
    if (hadTmpDir_)
        proc::SetEnv("TMPDIR", savedTmpDir_);
    else
        proc::UnsetEnv("TMPDIR");
}

void PrintTest::startWith(const ConfigSetup& setup) {
    ConfigSetup c = setup;
    // An empty output directory is replaced by "out" in the test's directory, in a copy, so the
    // caller's setup stays unchanged.
    if (c.outputDirectory.empty())
        c.outputDirectory = dir_.file("out");
    fs::create_directories(c.outputDirectory);
    WriteFileBytes(dir_.file("StartupFile.cfg"), ConfigText(c));
    start();
}

int PrintTest::choose(int item) {
    return UiTest_ChooseMenuItem(Panels.menuBar, item);
}

std::vector<std::string> PrintTest::messages() const {
    std::vector<std::string> out;
    for (const auto& m : popups_.messages())
        out.push_back(m.title + "|" + m.text);
    return out;
}

int PrintTest::shownOfKind(PopupKind kind) const {
    int count = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& s : popups_.shown())
        count += s.kind == kind;
    return count;
}

std::vector<std::string> PrintTest::tempFiles() const {
    // Names come without their path and in no particular order, so sort them before comparing with
    // a list. Subdirectories are named too, but not entered.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tempDir()))
        names.push_back(entry.path().filename().string());
    return names;
}
} // namespace testsupport
