// Product parameters of a run and the output file header they end up in.
#include "tests/recording/recording_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace rectest;
using testsupport::ReadFileBytes;

namespace {
// Follows product parameters from their settings through AskProductParameters into
// RunProductParameters and on into the file header. Parameters 1 to 5 carry their value in the
// settings, and a bad one ends the set-up with a message. From 6 on the setting is a name shown as
// a prompt, and the operator types the value, being asked again after a bad answer. Answers are
// queued in popups_ before the call and used up in order; afterwards shown() gives prompts and
// messages in the order they appeared. RunProductParameters counts from 0, so parameter 6 is at
// index 5.
const std::string FORBIDDEN_FOR = "Don't use the signs / \\ : . * ? \" < > | for Parameter ";
// Both texts end in a space because the parameter number is appended, as in CONTROL_FOR + "10".
const std::string CONTROL_FOR = "Don't use control characters (line breaks, tabs) for Parameter ";
} // namespace

TEST_F(RecordingTest, HeaderOfTheExampleByteForByte) {
    std::filesystem::create_directory(dir_.path() / "out");
    // Columns 4 and 7 have the labels "X" and "dC", which end the expected header. A tab follows
    // the last label too.
    setOutput("out", "dat", {4, 7});
    enableSensor(1, "Sensor 1");
    setParameter(1, true, "ABC");
    // For a prompted parameter the header line joins name and answer, "Batch = 42", while
    // parameter 1 shows its value alone. The run itself stores just "42".
    setParameter(6, true, "Batch");
    popups_.answerPrompt("42");
    ASSERT_TRUE(setUpRun());

    // A relative output directory lies in the program directory.
    std::string file = dir_.str() + PATH_SEPARATOR + "out" + PATH_SEPARATOR + "_Sensor 1.dat";
    EXPECT_EQ(outputName(1), file);
    EXPECT_EQ(ReadFileBytes(file), "\tData Monitoring Results \r\n"
                                   "\r\n"
                                   "Sensor:\tSensor 1\r\n"
                                   "Parameter 1:\tABC\r\n"
                                   "Parameter 6:\tBatch = 42\r\n"
                                   "\r\n"
                                   "DATE\tTIME\tX\tdC\t\r\n");
    ASSERT_EQ(popups_.shown().size(), 1u);
    EXPECT_EQ(popups_.shown()[0].kind, PopupKind::Prompt);
    EXPECT_EQ(popups_.shown()[0].title, "Insert Product Parameter");
    EXPECT_EQ(popups_.shown()[0].text, "Batch");
    EXPECT_STREQ(RunProductParameters[5].value, "42");
}

TEST_F(RecordingTest, HeaderColumnsComeFromTheCheckBoxLabelsAndEmptyValuesKeepTheirLine) {
    setOutput(dir_.str(), "txt", {});
    enableSensor(3, "Line C");
    // Enabled but empty keeps the line "Parameter 2:" with its tab, whereas the disabled parameter
    // 4 leaves no line at all.
    setParameter(2, true, "");
    setParameter(4, false, "ignored");
    ASSERT_TRUE(setUpRun());
    EXPECT_EQ(ReadFileBytes(outputName(3)),
              "\tData Monitoring Results \r\n\r\nSensor:\tLine C\r\nParameter 2:\t\r\n\r\nDATE\tTIME\t\r\n");

    // Labels are read when the header is written, cut to 31 characters.
    ASSERT_EQ(SetCtrlAttribute(Panels.outputPanel, OUTPUTP_SAVE_DATA_16, ATTR_LABEL_TEXT,
                               "A column title longer than thirty-one characters"),
              0);
    setOutput(dir_.str(), "txt", {1, 16});
    popups_.answerConfirm(true); // the file of the first run exists
    ASSERT_TRUE(setUpRun());
    std::string header = ReadFileBytes(outputName(3));
    // The title is cut after "thir", its 31st character. The search begins with the blank line so
    // that the match must be the complete column line and not a piece of another one.
    EXPECT_NE(header.find("\r\n\r\nDATE\tTIME\tTest 1\tA column title longer than thir\t\r\n"),
              std::string::npos)
        << header;
}

TEST_F(RecordingTest, ForbiddenOrControlCharacterInParametersOneToFiveStopsTheSetUp) {
    struct Case {
        std::string value;
        std::string message;
    };
    std::vector<Case> cases;
    for (char c : std::string("\\/:.*?\"<>|"))
        cases.push_back({std::string("a") + c + "b", FORBIDDEN_FOR + "3"});
    // These contain none of the forbidden signs, so they must get the other message. \x7f is
    // listed because it lies above the printable characters, and a check for codes below 32 alone
    // would let it through.
    for (const std::string& bad :
         std::vector<std::string>{"line\r\nbreak", "new\nline", "tab\tbed", "nul\x01", "del\x7f"})
        cases.push_back({bad, CONTROL_FOR + "3"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        popups_.clear();
        setParameter(1, true, "clean");
        setParameter(3, true, c.value);
        setParameter(5, true, "x.y");   // not reached: later parameters are not examined
        setParameter(6, true, "Batch"); // not prompted
        // The check stops at the first bad value: parameter 1 passes, parameter 3 gives the one
        // message, and neither the bad value in 5 nor the prompt for 6 is reached.
        EXPECT_FALSE(AskProductParameters());
        ASSERT_EQ(popups_.shown().size(), 1u);
        EXPECT_EQ(popups_.shown()[0].kind, PopupKind::Message);
        EXPECT_EQ(popups_.shown()[0].title, "ATTENTION!");
        EXPECT_EQ(popups_.shown()[0].text, c.message);
    }
    // A disabled parameter is not examined and gets the empty value.
    popups_.clear();
    setParameter(3, false, "a/b");
    // The loop left "x.y" in parameter 5 and a prompt in parameter 6. With 3 disabled the check
    // gets past it, so both must be switched off for the call to succeed without a popup.
    setParameter(5, false, "");
    setParameter(6, false, "Batch");
    EXPECT_TRUE(AskProductParameters());
    EXPECT_TRUE(popups_.shown().empty());
    EXPECT_STREQ(RunProductParameters[2].value, "");
    EXPECT_STREQ(RunProductParameters[0].value, "clean");
}

TEST_F(RecordingTest, PromptedParametersAreAskedAgainUntilTheAnswerIsClean) {
    setParameter(6, true, "Batch");
    setParameter(7, false, "Unused");
    setParameter(8, true, "Colour");
    setParameter(10, true, "Operator");
    RunProductParameters[6].value[0] = 'x'; // a disabled one ends up empty
    // The six answers form pairs, a bad one and then a good one, for parameters 6, 8 and 10. The
    // disabled parameter 7 takes none, otherwise the later answers would shift.
    popups_.answerPrompt("1.5");            // a decimal number holds a full stop
    popups_.answerPrompt("15");
    popups_.answerPrompt("a/b");
    popups_.answerPrompt("ab");
    popups_.answerPrompt("two\r\nlines");
    popups_.answerPrompt("Kim");
    ASSERT_TRUE(AskProductParameters());
    EXPECT_STREQ(RunProductParameters[5].value, "15");
    EXPECT_STREQ(RunProductParameters[6].value, "");
    EXPECT_STREQ(RunProductParameters[7].value, "ab");
    EXPECT_STREQ(RunProductParameters[9].value, "Kim");

    struct Expect {
        PopupKind kind;
        std::string text;
    };
    const std::vector<Expect> expected = {{PopupKind::Prompt, "Batch"},
                                          {PopupKind::Message, FORBIDDEN_FOR + "6"},
                                          {PopupKind::Prompt, "Batch"},
                                          {PopupKind::Prompt, "Colour"},
                                          {PopupKind::Message, FORBIDDEN_FOR + "8"},
                                          {PopupKind::Prompt, "Colour"},
                                          {PopupKind::Prompt, "Operator"},
                                          {PopupKind::Message, CONTROL_FOR + "10"},
                                          {PopupKind::Prompt, "Operator"}};
    // Three prompted parameters with prompt, message and prompt again make nine popups. ASSERT
    // keeps the loop from indexing past a shorter list.
    ASSERT_EQ(popups_.shown().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(popups_.shown()[i].kind, expected[i].kind);
        EXPECT_EQ(popups_.shown()[i].text, expected[i].text);
        EXPECT_EQ(popups_.shown()[i].title,
                  expected[i].kind == PopupKind::Prompt ? "Insert Product Parameter" : "ATTENTION!");
    }
}

TEST_F(RecordingTest, CancelledPromptEndsTheSetUpInsteadOfAskingForever) {
    setParameter(6, true, "Batch");
    setParameter(9, true, "Shift");
    popups_.answerPrompt("a:b");
    popups_.cancelPrompt();
    EXPECT_FALSE(AskProductParameters());
    // The four popups are the prompt, the message about "a:b", the second prompt, which is
    // cancelled, and the abort notice. "Shift" is not asked for. Unlike a cancelled file dialog,
    // this cancellation is reported by the function itself.
    ASSERT_EQ(popups_.shown().size(), 4u);
    EXPECT_EQ(popups_.shown()[1].text, FORBIDDEN_FOR + "6");
    EXPECT_EQ(popups_.shown()[2].kind, PopupKind::Prompt);
    EXPECT_EQ(popups_.shown()[3].kind, PopupKind::Message);
    EXPECT_EQ(popups_.shown()[3].title, "INFO!");
    EXPECT_EQ(popups_.shown()[3].text, "Recording aborted.");
    EXPECT_EQ(popups_.pending(), 0u);
}

// The name ends up in a header line, where a line break would split it. Parameter 6 is valid and
// comes first, yet no prompt appears for it, so names are checked before the prompting starts.
TEST_F(RecordingTest, ParameterNameWithALineBreakIsRefusedBeforeAnyPrompt) {
    setParameter(6, true, "Batch");
    setParameter(7, true, "Two\nlines");
    EXPECT_FALSE(AskProductParameters());
    ASSERT_EQ(popups_.shown().size(), 1u);
    EXPECT_EQ(popups_.shown()[0].title, "ATTENTION!");
    EXPECT_EQ(popups_.shown()[0].text,
              "Don't use control characters (line breaks, tabs) in the name of Parameter 7");
}
