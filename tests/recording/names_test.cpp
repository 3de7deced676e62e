// Output file names: automatic and manual, the existing-file question, and the names refused
// before anything is asked or created.
#include "tests/recording/recording_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace rectest;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;
namespace fs = std::filesystem;

namespace {
// Cases are spelt with the platform's own separator because the expected names are compared as
// whole strings.
const char SEP = PATH_SEPARATOR;
// The question is the start, one full path per line each closed by \r\n, then the end. With one
// file the text therefore holds a blank line before "Do you want".
const std::string QUESTION_START = "Attention! The following file(s) already exist(s):\r\n";
const std::string QUESTION_END = "\r\nDo you want to delete the existing file(s) and run the data recording?";

// Counts folders as well as files, at every depth, so a stray folder also changes the number.
// Tests compare counts taken before and after, or expect 0.
std::size_t filesIn(const fs::path& dir) {
    std::size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
        ++n;
    return n;
}
} // namespace

// Each case rebuilds the name of one enabled sensor. A parameter that is enabled, not empty and
// flagged for the name adds its text and a "_"; with none of them the name still starts with "_".
// The directory may end in a separator without doubling it, a relative one is taken from the
// program directory, and an empty one means the program directory itself.
TEST_F(RecordingTest, AutomaticNamesFromDirectoryParametersAndSensorName) {
    const std::string data = dir_.str() + SEP + "data";
    struct Case {
        std::string dir;
        std::vector<int> inName;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {data, {1, 3}, data + SEP + "A17_red_Line A.txt"},
        {data, {}, data + SEP + "_Line A.txt"},
        {data + SEP, {}, data + SEP + "_Line A.txt"},
        // parameter 2 is enabled but empty, parameter 4 is disabled: neither adds anything
        {data, {2, 4, 3}, data + SEP + "red_Line A.txt"},
        {"data", {1}, data + SEP + "A17_Line A.txt"},
        {"", {}, dir_.str() + SEP + "_Line A.txt"},
    };
    // The four parameters cover the combinations: 1 and 3 count, 2 is enabled without text, 4 has
    // text but is disabled.
    setParameter(1, true, "A17");
    setParameter(2, true, "");
    setParameter(3, true, "red");
    setParameter(4, false, "blue");
    enableSensor(2, "Line A");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        // Has to come before the flags are set: setOutput clears all the parameter-in-name flags,
        // which also keeps one case from leaking into the next.
        setOutput(c.dir, "txt", {4});
        for (int n : c.inName)
            setParameterInName(n, true);
        TakeRecordingOptions();
        ASSERT_TRUE(AskProductParameters());
        ASSERT_TRUE(BuildOutputFileNames());
        EXPECT_EQ(outputName(2), c.expected);
        EXPECT_EQ(outputName(1), ""); // not enabled: no name
    }
    // No output file is created in the loop, so a later case that yields an earlier name meets no
    // existing-file question.
    EXPECT_TRUE(popups_.shown().empty());
}

// The station's text holds each umlaut as one byte, while the file system is asked through a
// Unicode path. The test holds only if both spellings lead to the same folder and file, on
// creating the file and on finding it again.
TEST_F(RecordingTest, AnOutputDirectoryWithAnUmlautIsUsedUnderItsRealName) {
    // "Messung f\xfcr K\xe4se" as the station holds it; the file system names it in Unicode.
    const std::string text = dir_.str() + SEP + "Messung f\xfcr K\xe4se";
    const fs::path real = dir_.path() / u8"Messung f\u00fcr K\u00e4se";
    fs::create_directory(real);
    setOutput(text, "dat", {4});
    enableSensor(1, "Gr\xfcn");
    TakeRecordingOptions();
    ASSERT_TRUE(AskProductParameters());
    ASSERT_TRUE(BuildOutputFileNames());
    // The stored name keeps the single-byte spelling; only the access to the disk goes by the
    // Unicode one.
    EXPECT_EQ(outputName(1), text + SEP + "_Gr\xfcn.dat");
    ASSERT_TRUE(CreateOutputFiles()) << OutputFileFailureText();
    const fs::path file = real / u8"_Gr\u00fcn.dat";
    ASSERT_TRUE(fs::exists(file));
    // The whole file is compared, so the header must end right after the column line. Column 4 is
    // the one chosen in setOutput and appears there as X.
    EXPECT_EQ(testsupport::ReadPathBytes(file),
              "\tData Monitoring Results \r\n\r\nSensor:\tGr\xfcn\r\n\r\nDATE\tTIME\tX\t\r\n")
        << "the sensor's name is written as the single byte it is";
    // A second run finds the file and asks before replacing it.
    popups_.answerConfirm(false);
    EXPECT_FALSE(BuildOutputFileNames());
    ASSERT_EQ(popups_.shown().size(), 1u);
    EXPECT_EQ(popups_.shown()[0].text, QUESTION_START + outputName(1) + "\r\n" + QUESTION_END);
}

// The folder "runs.2024" has a full stop of its own, so a cut made on the whole path would give
// "runs" and fail. In the name, "Test.v2.dat" is cut to "Test", not "Test.v2". A "_" is put before
// the sensor name unless the chosen name already ends in one, as "Batch_" does.
TEST_F(RecordingTest, ManualNameIsCutAtTheFirstFullStopOfTheFileNameOnly) {
    const std::string runs = dir_.str() + SEP + "runs.2024";
    struct Case {
        std::string chosen, expected;
    };
    const std::vector<Case> cases = {
        {runs + SEP + "Test.dat", runs + SEP + "Test_Line A.txt"},
        {runs + SEP + "Test.v2.dat", runs + SEP + "Test_Line A.txt"},
        {runs + SEP + "Test", runs + SEP + "Test_Line A.txt"},
        {runs + SEP + "Batch_", runs + SEP + "Batch_Line A.txt"},
    };
    enableSensor(4, "Line A");
    setOutput(dir_.str(), "txt", {});
    // Follows setOutput, which switches back to automatic names.
    setManual(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        popups_.answerFile(c.chosen);
        TakeRecordingOptions();
        ASSERT_TRUE(BuildOutputFileNames());
        EXPECT_EQ(outputName(4), c.expected);
    }
    // One dialog per case: the chosen base name is asked for again at each build, not remembered.
    ASSERT_EQ(popups_.files.size(), cases.size());
    EXPECT_EQ(popups_.files[0].title, "OUTPUT FILE NAME");
    EXPECT_EQ(popups_.files[0].directory, std::string(ProjectDir));
    EXPECT_EQ(popups_.files[0].fileName, "");
    EXPECT_EQ(popups_.files[0].filter, "");
    // Only a base name is chosen: the dialog asks nothing about an existing file of that name (the
    // station asks about the files it will really write).
    for (const auto& request : popups_.files)
        EXPECT_EQ(request.button, VAL_SELECT_BUTTON);

    // A cancelled dialog: false, and the caller is to say why.
    popups_.clear();
    popups_.answerFile("");
    EXPECT_FALSE(BuildOutputFileNames());
    EXPECT_FALSE(LastFileNameFailureReported());
    EXPECT_TRUE(popups_.messages().empty());
}

// Goes through the answers in turn: No, Enter, Escape and at last Yes. Until Yes the old bytes
// must stay as they were, since the same files serve the next step.
TEST_F(RecordingTest, ExistingFilesOfEnabledSensorsAreListedAndOverwrittenOnlyOnYes) {
    setOutput(dir_.str(), "dat", {});
    enableSensor(1, "One");
    enableSensor(2, "Two");
    const std::string one = inDir("_One.dat"), two = inDir("_Two.dat"), three = inDir("_Three.dat");
    WriteFileBytes(one, "old data");
    WriteFileBytes(three, "sensor 3 is not enabled");
    // Sensor 3 gets a name whose file exists but is not enabled, so its file must neither be
    // listed nor touched.
    setSensorName(3, "Three");

    popups_.answerConfirm(false);
    TakeRecordingOptions();
    EXPECT_FALSE(BuildOutputFileNames());
    // The operator's own No is not an error that was reported, unlike a refused name, for which
    // this is true.
    EXPECT_FALSE(LastFileNameFailureReported());
    ASSERT_EQ(popups_.shown().size(), 1u);
    EXPECT_EQ(popups_.shown()[0].kind, PopupKind::Confirm);
    EXPECT_EQ(popups_.shown()[0].title, "ATTENTION!");
    EXPECT_EQ(popups_.shown()[0].text, QUESTION_START + one + "\r\n" + QUESTION_END);
    EXPECT_EQ(ReadFileBytes(one), "old data");
    EXPECT_FALSE(fs::exists(two));

    // Yes destroys data, so the question's default button is No: Enter keeps the files, as does
    // Escape.
    for (bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "Enter" : "Escape");
        popups_.clear();
        if (enter)
            popups_.pressEnterOnConfirm();
        else
            popups_.pressEscapeOnConfirm();
        EXPECT_FALSE(BuildOutputFileNames());
        ASSERT_EQ(popups_.shown().size(), 1u);
        EXPECT_EQ(popups_.shown()[0].defaultButton, VAL_CONFIRM_NO_DEFAULT);
        EXPECT_EQ(ReadFileBytes(one), "old data");
    }

    popups_.clear();
    // With a second file there, the question must list both, in the order of the sensors.
    WriteFileBytes(two, "old too");
    popups_.answerConfirm(true);
    ASSERT_TRUE(BuildOutputFileNames());
    EXPECT_EQ(popups_.shown()[0].text, QUESTION_START + one + "\r\n" + two + "\r\n" + QUESTION_END);
    // Both files are replaced from the start, leaving only a header. No columns were chosen, so
    // its last line ends after TIME.
    ASSERT_TRUE(CreateOutputFiles());
    EXPECT_EQ(ReadFileBytes(one), "\tData Monitoring Results \r\n\r\nSensor:\tOne\r\n\r\nDATE\tTIME\t\r\n");
    EXPECT_EQ(ReadFileBytes(two), "\tData Monitoring Results \r\n\r\nSensor:\tTwo\r\n\r\nDATE\tTIME\t\r\n");
    EXPECT_EQ(ReadFileBytes(three), "sensor 3 is not enabled");
}

// Manual naming is switched on as well, to show that the file dialog stays away when nothing is
// saved.
TEST_F(RecordingTest, SavingDisabledAsksNothingAndCreatesNothing) {
    setOutput(dir_.str(), "dat", {1, 2});
    setSaving(false);
    setManual(true);
    enableSensor(1, "One");
    // The program directory already holds files of its own, so the count before is the measure,
    // not 0.
    const std::size_t before = filesIn(dir_.path());
    TakeRecordingOptions();
    ASSERT_TRUE(BuildOutputFileNames());
    ASSERT_TRUE(CreateOutputFiles());
    // All eight names carry this text, also those of sensors that are not enabled.
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(outputName(n), "Data saving is disabled");
    // A row that arrives while saving is off must vanish quietly: no file, no row kept waiting
    // that ReportUnwrittenRows would tell of.
    setMeasurement({1, 2, 3});
    appendRow(1);
    ReportUnwrittenRows();
    EXPECT_EQ(filesIn(dir_.path()), before);
    // The text stands where a file name would, so a careless open would create a file called this
    // in the current directory.
    EXPECT_FALSE(fs::exists("Data saving is disabled"));
    EXPECT_TRUE(popups_.shown().empty());
}

// Sensor 1 has a good name throughout; one bad name among the enabled sensors must stop the whole
// run before any file is made.
TEST_F(RecordingTest, SensorNamesThatWouldLeaveTheDirectoryOrBreakALineAreRefused) {
    setOutput("out", "dat", {});
    fs::create_directory(dir_.path() / "out");
    enableSensor(1, "Good");
    // Separators of both kinds, a colon and full stops are refused on every platform, and so are
    // line ends and tabs, which would break the header's lines and columns.
    for (std::string bad : {"../x", "../../x", "a/b", "a\\b", "c:x", "x.y", "..", "line\r\nB", "tab\tname"}) {
        SCOPED_TRACE(bad);
        popups_.clear();
        enableSensor(2, bad);
        // Cleared by hand so that the check at the end of the loop shows this round's refusal
        // stored no name. The array counts from 0: index 1 is sensor 2.
        OutputFileNames[1][0] = '\0';
        TakeRecordingOptions();
        EXPECT_FALSE(BuildOutputFileNames());
        EXPECT_TRUE(LastFileNameFailureReported());
        ASSERT_EQ(popups_.shown().size(), 1u);
        EXPECT_EQ(popups_.shown()[0].kind, PopupKind::Message);
        EXPECT_EQ(popups_.shown()[0].title, "ATTENTION!");
        EXPECT_NE(popups_.shown()[0].text.find("for the name of Sensor 2."), std::string::npos)
            << popups_.shown()[0].text;
        EXPECT_NE(popups_.shown()[0].text.find("Recording will not be done."), std::string::npos);
        EXPECT_STREQ(OutputFileNames[1], "");
    }
    EXPECT_EQ(filesIn(dir_.path() / "out"), 0u);
    // Where "../x" could have landed, with and without the leading "_" of an automatic name.
    EXPECT_FALSE(fs::exists(dir_.path() / "x.dat"));
    EXPECT_FALSE(fs::exists(dir_.path() / "_x.dat"));

    // The extension goes into every name as well.
    popups_.clear();
    enableSensor(2, "Fine");
    // Both sensor names are good now, so only the extension can be the cause, and the message must
    // name that field.
    setExtension("/..");
    EXPECT_FALSE(BuildOutputFileNames());
    EXPECT_TRUE(LastFileNameFailureReported());
    ASSERT_EQ(popups_.messages().size(), 1u);
    EXPECT_NE(popups_.messages()[0].text.find("File Extension"), std::string::npos);
}

// Sensor 3's file exists, so the existing-file question would be due. Only the message about the
// clash may come: asking first would let the operator agree to an overwrite for a run that cannot
// start.
TEST_F(RecordingTest, TwoSensorsWithTheSameFileNameAreRefusedBeforeAnyFileIsMade) {
    setOutput(dir_.str(), "dat", {});
    enableSensor(2, "Line A");
    enableSensor(3, "Other");
    enableSensor(5, "Line A");
    WriteFileBytes(inDir("_Other.dat"), "kept");
    TakeRecordingOptions();
    EXPECT_FALSE(BuildOutputFileNames());
    EXPECT_TRUE(LastFileNameFailureReported());
    ASSERT_EQ(popups_.shown().size(), 1u); // no existing-file question
    EXPECT_EQ(popups_.shown()[0].title, "ATTENTION!");
    EXPECT_EQ(popups_.shown()[0].text,
              "Sensor 2 and Sensor 5 would write into the same output file:\n" + inDir("_Line A.dat") +
                  "\nGive the sensors different names. \nRecording will not be done.");
    EXPECT_EQ(ReadFileBytes(inDir("_Other.dat")), "kept");
    EXPECT_FALSE(fs::exists(inDir("_Line A.dat")));

    // Names that differ only in case are one file where the file system ignores case.
    popups_.clear();
    // "_Line A.dat" and "_LINE a.dat" clash on Windows. Elsewhere they are two files, the build
    // goes on, and the question about _Other.dat is then asked.
    enableSensor(5, "LINE a");
#ifdef _WIN32
    EXPECT_FALSE(BuildOutputFileNames());
    EXPECT_TRUE(LastFileNameFailureReported());
#else
    popups_.answerConfirm(true); // _Other.dat exists
    EXPECT_TRUE(BuildOutputFileNames());
#endif
}

// Builds a path of exactly 259 characters, which must work up to the created file, then adds one
// letter to the sensor name, which must be refused.
TEST_F(RecordingTest, OutputFileNamesLongerThan259CharactersAreRefused) {
    setOutput(dir_.str(), "dat", {});
    // Pad with product parameter values so that the sensor name decides the last characters.
    const std::size_t fixed = dir_.str().size() + 1 + 4; // separator, ".dat"
    const std::size_t nameLen = 20;
    // For a directory of 40 characters: fixed is 45 and pad is 259 - 45 - 20 = 194, since 40 + 1 +
    // 194 + 20 + 4 = 259.
    std::size_t pad = 259 - fixed - nameLen; // characters the parameters add, each with its "_"
    // Also catches a directory too long for the sum: the unsigned subtraction would then wrap to a
    // huge number.
    ASSERT_LT(pad, 5u * 100u);
    int n = 1;
    while (pad > 0) {
        std::size_t take = std::min<std::size_t>(pad, 100);
        // A parameter needs at least one letter besides its "_". With pad 101, taking 100 would
        // leave 1, so 99 are taken and 2 remain.
        if (pad - take == 1)
            --take; // never leave a single "_" alone
        // The "_" that follows the text is counted in take, hence take - 1 letters. A pad of 194
        // gives texts of 99 and 93 letters.
        setParameter(n, true, std::string(take - 1, static_cast<char>('a' + n)));
        setParameterInName(n, true);
        pad -= take;
        ++n;
    }
    enableSensor(1, std::string(nameLen, 'N'));
    ASSERT_TRUE(setUpRun());
    EXPECT_EQ(outputName(1).size(), 259u);
    EXPECT_TRUE(fs::exists(outputName(1)));

    popups_.clear();
    // The path is now 260 characters. The steps are called singly here, so that the refusal is
    // pinned to the building of the names.
    enableSensor(1, std::string(nameLen + 1, 'N'));
    TakeRecordingOptions();
    ASSERT_TRUE(AskProductParameters());
    EXPECT_FALSE(BuildOutputFileNames());
    EXPECT_TRUE(LastFileNameFailureReported());
    ASSERT_EQ(popups_.shown().size(), 1u);
    EXPECT_EQ(
        popups_.shown()[0].text,
        "The output file name of Sensor 1 would be longer than 259 characters. \nChoose a shorter output "
        "directory, sensor name or product parameters. \nRecording will not be done.");
}

TEST_F(RecordingTest, AFileThatCannotBeCreatedStopsAtThatSensorAndKeepsTheEarlierOnes) {
    setOutput(dir_.str(), "dat", {});
    enableSensor(1, "One");
    enableSensor(2, "Two");
    enableSensor(3, "Three");
    // A directory where sensor 2's file would go.
    fs::create_directory(inDir("_Two.dat"));
    TakeRecordingOptions();
    ASSERT_TRUE(BuildOutputFileNames());
    EXPECT_FALSE(CreateOutputFiles());
    // The message names the file and the system's reason, on the lines after its first one.
#ifdef _WIN32
    const char* reason = "Permission denied"; // what Windows says of a folder opened as a file
#else
    const char* reason = "Is a directory";
#endif
    EXPECT_EQ(std::string(OutputFileFailureText()), inDir("_Two.dat") + "\n" + reason);
    // Files are made in sensor order: the first is complete with its header, the third was never
    // begun.
    EXPECT_EQ(ReadFileBytes(inDir("_One.dat")),
              "\tData Monitoring Results \r\n\r\nSensor:\tOne\r\n\r\nDATE\tTIME\t\r\n");
    EXPECT_FALSE(fs::exists(inDir("_Three.dat")));
}
