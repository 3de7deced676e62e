// What the configuration takes from a user and from files: ranges of the set values, indicators
// that stay indicators, texts and paths that a single byte per character cannot hold, over-long
// dialog paths and files that hold no configuration. Typed and clicked as a person does.
#include "tests/config/config_fixture.h"

#include "link/slots.h"
#include "runtime/core/eventloop.h"
#include "runtime/ui/uitest.h"

#include <cstdint>
#include <filesystem>
#include <string>

using namespace configtest;
namespace fs = std::filesystem;

namespace {
int Menu() {
    return Panels.menuBar;
}
// One round may queue further events, for instance when a handler changes another control; three
// rounds let such follow-ups run before the test looks at the result.
void Settle() {
    for (int i = 0; i < 3; ++i)
        ProcessSystemEvents();
}
} // namespace

TEST_F(ConfigTest, SetValuesOutsideSixteenBitsAreRefusedWhereTypedAndHeldAtTheLimitWhenLoaded) {
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_CONFIGURE_SENSORS), 0);
    SetCtrlVal(Row(2), SENSROWP_ENABLE, 1);
    SetCtrlVal(Row(2), SENSROWP_FIXED, 1);
    // The two switches above are set by the program and not by a user's entry, so the dependent
    // panels are brought in line by hand before anything is typed.
    RefreshConfigurationPanels();
    Settle();
    struct Case {
        const char* typed;
        int expected;
        bool refused;
    };
    // The refused numbers would turn into believable ones if they were merely cut to 16 bits:
    // 70000 would become 4464, 66536 would become 1000 and -32769 would become 32767. The last two
    // cases are the limits themselves, which still have to be accepted.
    const Case cases[] = {{"70000", 1234, true},
                          {"66536", 1234, true},
                          {"-32769", 1234, true},
                          {"32767", 32767, false},
                          {"-32768", -32768, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from 1234, which none of the typed texts gives, so a refused entry can
        // be told from an accepted one by the value alone.
        SetCtrlVal(Row(2), SENSROWP_SET_X, 1234);
        // Read after the row was set, because setting the row by the program need not reach the
        // sensor panel. A refused entry has to leave the panel at whatever it showed, not at 1234.
        const int shownBefore = IntOf(SensorPanel(2), PAGEPC4_SET_X);
        popups_.clear();
        ASSERT_EQ(UiTest_EnterText(Row(2), SENSROWP_SET_X, c.typed), 0);
        Settle();
        EXPECT_EQ(IntOf(Row(2), SENSROWP_SET_X), c.expected);
        // An ASSERT and not an EXPECT, since the text of the first message is read next and there
        // must be one.
        ASSERT_EQ(popups_.messages().size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(popups_.messages()[0].text,
                      "The value must lie between -32768 and 32767. \nThe field keeps its previous value.");
        }
        // What the sensor panel compares with is what the row shows.
        EXPECT_EQ(IntOf(SensorPanel(2), PAGEPC4_SET_X), c.refused ? shownBefore : c.expected);
    }

    // The sensor panel's own set-value fields (taught or typed there) have the same range.
    SetCtrlVal(Row(3), SENSROWP_ENABLE, 1);
    RefreshConfigurationPanels();
    popups_.clear();
    // This entry goes straight into the sensor panel and not through the row. The field held 0
    // before, so 0 is the previous value that a refusal keeps.
    ASSERT_EQ(UiTest_EnterText(SensorPanel(3), PAGEPC4_SET_INT, "70000"), 0);
    EXPECT_EQ(IntOf(SensorPanel(3), PAGEPC4_SET_INT), 0);
    EXPECT_EQ(popups_.messages().size(), 1u);

    // A file edited by hand: held at the limits, in the panels and in the working copy.
    load("[Sensor 5]\r\nSensor Enable = 1\r\nFixed Setvalue = 1\r\nSetvalue X = 70000\r\n"
         "Setvalue Y = -99999\r\nSetvalue INT = 66536\r\ndelta C Tolerance = 40000\r\n");
    // Loading asks nobody: a number outside the range moves to the nearer limit, 70000 to 32767
    // and -99999 to -32768. For INT, 66536 has to give 32767 as well, where cutting it to 16 bits
    // would give 1000.
    EXPECT_EQ(IntOf(Row(5), SENSROWP_SET_X), 32767);
    EXPECT_EQ(IntOf(Row(5), SENSROWP_SET_Y), -32768);
    EXPECT_EQ(IntOf(Row(5), SENSROWP_SET_INT), 32767);
    EXPECT_EQ(IntOf(SensorPanel(5), PAGEPC4_SET_X), 32767);
    // The table counts from 0, so sensor 5 is entry 4.
    EXPECT_EQ(SetValueTable[4].setvalueX, 32767);
    EXPECT_EQ(SetValueTable[4].setvalueY, -32768);
    EXPECT_EQ(SetValueTable[4].deltaCTolerance, 40000) << "the tolerance is a 32-bit value";
}

// The record interval and the number of cycles are unsigned 16-bit values in the run.
TEST_F(ConfigTest, IntervalAndCyclesOutsideSixteenBitsAreRefusedWhereTypedAndHeldAtTheLimitWhenLoaded) {
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_CONFIGURE_RECMODE), 0);
    Settle();
    struct Case {
        int control;
        const char* typed;
        int expected;
        bool refused;
    };
    // 65535 is the highest value accepted. 65536 cut to 16 bits would be 0, which is itself a
    // valid number of cycles, so only the refusal shows that the entry was caught.
    const Case cases[] = {{RECCONFP_INTERVAL, "99999", 7, true},
                          {RECCONFP_INTERVAL, "-1", 7, true},
                          {RECCONFP_INTERVAL, "65535", 65535, false},
                          {RECCONFP_CYCLES, "65536", 7, true},
                          {RECCONFP_CYCLES, "0", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // 7 is neither of the accepted values 65535 and 0, so a field that still shows 7 has
        // really kept its value.
        SetCtrlVal(Panels.recordModePanel, c.control, 7);
        popups_.clear();
        ASSERT_EQ(UiTest_EnterText(Panels.recordModePanel, c.control, c.typed), 0);
        Settle();
        EXPECT_EQ(IntOf(Panels.recordModePanel, c.control), c.expected);
        ASSERT_EQ(popups_.messages().size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(popups_.messages()[0].text,
                      "The value must lie between 0 and 65535. \nThe field keeps its previous value.");
        }
    }
    load("[Record Mode Configuration]\r\nSelect record time interval = 99999\r\n"
         "Select values to be recorded = -5\r\n");
    // The same limits as for typing, but applied silently: 99999 is held at 65535 and -5 at 0,
    // where a plain cut to 16 bits would give 65531.
    EXPECT_EQ(IntOf(Panels.recordModePanel, RECCONFP_INTERVAL), 65535);
    EXPECT_EQ(IntOf(Panels.recordModePanel, RECCONFP_CYCLES), 0);
}

TEST_F(ConfigTest, TheRowsLinkIndicatorsCannotBeChangedByAClickOrAKey) {
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_CONFIGURE_SENSORS), 0);
    SetCtrlVal(Row(1), SENSROWP_ENABLE, 1);
    SetCtrlVal(Row(1), SENSROWP_PROTOCOL, 1);
    SetCtrlVal(Row(1), SENSROWP_HOST, "127.0.0.1");
    RefreshConfigurationPanels();
    Settle();
    // Both controls get a click, the down arrow and Enter, the ways by which an operable control
    // would change or commit its value. The results of these calls are left unchecked; what counts
    // is that the value stays.
    for (int control : {SENSROWP_PROTOCOL, SENSROWP_BAUD}) {
        SCOPED_TRACE(control);
        const int before = IntOf(Row(1), control);
        UiTest_Mouse(Row(1), control, EVENT_LEFT_CLICK);
        UiTest_PressKey(Row(1), control, UITEST_KEY_DOWN);
        UiTest_PressKey(Row(1), control, UITEST_KEY_ENTER);
        Settle();
        EXPECT_EQ(IntOf(Row(1), control), before);
    }
    // The loop only compares before and after. This fixes the value itself, and the slot shows
    // that the link settings behind the indicator have not moved either.
    EXPECT_EQ(IntOf(Row(1), SENSROWP_PROTOCOL), 1);
    EXPECT_EQ(Slots[1].protocol, PROTOCOL_TCP);
    // The saved text is searched for one connected piece, so the order of the keys and the line
    // ends are checked together with the protocol value.
    const std::string saved = save();
    EXPECT_NE(
        saved.find(
            "[Sensor 1]\r\nSensorname = \"Sensor 1\"\r\nSensor Enable = 1\r\nCommunication Protocol = 1\r\n"),
        std::string::npos)
        << saved;
}

TEST_F(ConfigTest, ATextFieldRefusesCharactersOneByteCannotHold) {
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_CONFIGURE_SENSORS), 0);
    SetCtrlVal(Row(4), SENSROWP_ENABLE, 1);
    RefreshConfigurationPanels();
    Settle();
    // Each curly quote arrives as three bytes of UTF-8 and stands for a character outside Latin-1.
    // The letters between them would fit, yet the entry is refused as a whole: the name stays
    // "Sensor 4" and does not become a version without the quotes.
    ASSERT_EQ(UiTest_TypeKeys(Row(4), SENSROWP_NAME, " \xe2\x80\x9cOven\xe2\x80\x9d"), 0); // curly quotes
    ASSERT_EQ(UiTest_PressKey(Row(4), SENSROWP_NAME, UITEST_KEY_ENTER), 0);
    Settle();
    EXPECT_EQ(TextOf(Row(4), SENSROWP_NAME), "Sensor 4");
    ASSERT_EQ(popups_.messages().size(), 1u);
    EXPECT_EQ(popups_.messages()[0].title, "ATTENTION!");
    // The euro sign in a product parameter, committed by leaving the field with Tab.
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_CONFIGURE_PRODPARAM), 0);
    SetCtrlVal(Panels.productParameterPanel, PRODPARAP_ENABLE_1, 1);
    // The parameter's enable was set by the program, so it is applied by hand before keys are sent
    // to the field.
    ApplyProductParameterEnables();
    ASSERT_EQ(UiTest_TypeKeys(Panels.productParameterPanel, PRODPARAP_PARAM_1, "5 \xe2\x82\xac"), 0);
    ASSERT_EQ(UiTest_PressKey(Panels.productParameterPanel, PRODPARAP_PARAM_1, UITEST_KEY_TAB), 0);
    Settle();
    EXPECT_EQ(TextOf(Panels.productParameterPanel, PRODPARAP_PARAM_1), "");
    // The messages are not cleared in this test, so the count adds up: one for the name, one for
    // the euro sign.
    EXPECT_EQ(popups_.messages().size(), 2u);
    // Western European letters are stored as the single bytes they are.
    ASSERT_EQ(UiTest_TypeKeys(Panels.productParameterPanel, PRODPARAP_PARAM_1,
                              "Gr\xc3\xbc"
                              "n"),
              0);
    ASSERT_EQ(UiTest_PressKey(Panels.productParameterPanel, PRODPARAP_PARAM_1, UITEST_KEY_ENTER), 0);
    // The letter typed as the two bytes C3 BC is held as the single byte FC, so the field holds
    // four bytes for five typed. The count below stays at 2, which shows that no message came.
    EXPECT_EQ(TextOf(Panels.productParameterPanel, PRODPARAP_PARAM_1), "Gr\xfcn");
    EXPECT_EQ(popups_.messages().size(), 2u);
}

TEST_F(ConfigTest, ConfigurationPathsWithAnUmlautAreWrittenAndReadUnderTheirRealName) {
    // The folder as the file system names it (in Unicode) and as the station's text (Latin-1).
    const fs::path folder = dir_.path() / u8"M\u00fcller";
    fs::create_directory(folder);
    // Names the same folder as the line that builds it from Unicode, but with the one byte FC for
    // the umlaut. Handed to the file system unconverted, these bytes would not name that folder on
    // a system with UTF-8 names.
    const std::string text = dir_.str() + PATH_SEPARATOR + "M\xfcller" + PATH_SEPARATOR + "plant.cfg";
    SetCtrlVal(Row(6), SENSROWP_NAME, "B\xe4r");
    closePopup(Panels.sensorConfigPanel);
    // The answer is laid ready before the menu item is chosen, because the dialog opens and is
    // answered inside that call.
    popups_.answerFile(text);
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_FILE_SAVE), 0);
    EXPECT_TRUE(popups_.messages().empty()) << popups_.messages()[0].text;
    ASSERT_TRUE(fs::exists(folder / "plant.cfg"));
    // The path is converted for the file system but the content is not: the a-umlaut has to be the
    // single byte E4 in the file.
    EXPECT_NE(testsupport::ReadPathBytes(folder / "plant.cfg").find("Sensorname = \"B\xe4r\""),
              std::string::npos)
        << "the file keeps its texts as single bytes";

    // Overwritten first, so that the old name can only come back from the file.
    SetCtrlVal(Row(6), SENSROWP_NAME, "changed");
    popups_.answerFile(text, true);
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_FILE_LOAD), 0);
    EXPECT_EQ(TextOf(Row(6), SENSROWP_NAME), "B\xe4r");
    // The remembered path stays in the station's own form, the one the dialog gave, and not in
    // that of the file system.
    EXPECT_EQ(std::string(ConfigFilePath), text);
    EXPECT_TRUE(popups_.messages().empty());
}

TEST_F(ConfigTest, DialogPathsLongerThanThePathBuffersAreRefused) {
    SetCtrlVal(Row(2), SENSROWP_NAME, "kept");
    const std::string before = ConfigFilePath;
    // The 300 letters alone exceed the limit of 259, so the length of the temporary folder's path
    // does not matter.
    const std::string longPath = dir_.str() + PATH_SEPARATOR + std::string(300, 'a') + ".cfg";
    for (int item : {MENUBAR_FILE_SAVE, MENUBAR_FILE_LOAD}) {
        SCOPED_TRACE(item);
        popups_.clear();
        popups_.answerFile(longPath);
        ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), item), 0);
        ASSERT_EQ(popups_.messages().size(), 1u);
        EXPECT_EQ(popups_.messages()[0].title, "ATTENTION!");
        EXPECT_NE(popups_.messages()[0].text.find("longer than 259 characters"), std::string::npos);
        // A refused path must not become the current one either, not even shortened, or a later
        // save could go to a wrong file.
        EXPECT_EQ(std::string(ConfigFilePath), before);
        EXPECT_EQ(TextOf(Row(2), SENSROWP_NAME), "kept") << "nothing loaded";
    }
    // The folder is searched by extension and not for the long name, so a file written under a
    // shortened name ending in .cfg would be found too.
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_NE(entry.path().extension(), ".cfg") << "nothing written: " << entry.path();

    // The output directory dialog likewise.
    popups_.clear();
    // A value no test folder has, so the field shows whether the refused directory was taken over.
    SetCtrlVal(Panels.outputPanel, OUTPUTP_DIR, "D:");
    popups_.answerDir(dir_.str() + PATH_SEPARATOR + std::string(300, 'b'));
    ASSERT_EQ(UiTest_PressButton(Panels.outputPanel, OUTPUTP_DIR_BUTTON), 0);
    EXPECT_EQ(TextOf(Panels.outputPanel, OUTPUTP_DIR), "D:");
    EXPECT_EQ(popups_.messages().size(), 1u);
}

TEST_F(ConfigTest, OnlyThePanelSettingsFileIsRefusedOtherFilesGiveTheDefaults) {
    // Neither value is a default, which would be "Sensor 3" and 1000, so the test can tell a
    // refused file from one that loaded defaults.
    SetCtrlVal(Row(3), SENSROWP_NAME, "kept");
    SetCtrlVal(Panels.recordModePanel, RECCONFP_CYCLES, 77);
    // The panel settings file is the one a user picks by mistake.
    testsupport::WriteFileBytes(
        dir_.file("PanelSettings.cfg"),
        "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n\r\n[PANEL POSITION]\r\n"
        "MAINPANEL FULLSCREEN = 0\r\n");
    popups_.answerFile(dir_.file("PanelSettings.cfg"), true);
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_FILE_LOAD), 0);
    ASSERT_EQ(popups_.messages().size(), 1u);
    EXPECT_EQ(popups_.messages()[0].title, "ERROR");
    EXPECT_NE(popups_.messages()[0].text.find(dir_.file("PanelSettings.cfg")), std::string::npos);
    EXPECT_EQ(TextOf(Row(3), SENSROWP_NAME), "kept");
    EXPECT_EQ(IntOf(Panels.recordModePanel, RECCONFP_CYCLES), 77);

    // Any other file reads as a configuration whose missing keys get their defaults.
    std::string random(2000, '\0');
    // A fixed start value makes the bytes the same in each run, so a failure can be repeated. The
    // unsigned product wraps at 32 bits by definition, and the top byte is taken because the low
    // bits of such a generator repeat after short periods.
    std::uint32_t x = 12345;
    for (char& c : random) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    // Three files hold no record settings and give the default of 1000 cycles. The partial one
    // holds a single key: its 5 has to arrive while the sensor name, which it lacks, still falls
    // back to the default.
    const struct {
        const char* name;
        std::string bytes;
        int cycles;
    } files[] = {
        {"empty.cfg", "", 1000},
        {"random.cfg", random, 1000},
        {"other.cfg", "[GENERAL INFO]\r\nFILE TYPE: = \"Something else\"\r\n", 1000},
        {"partial.cfg", "[Record Mode Configuration]\r\nSelect values to be recorded = 5\r\n", 5},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        // Set again in each round, since the file before has already put the defaults there.
        SetCtrlVal(Row(3), SENSROWP_NAME, "kept");
        SetCtrlVal(Panels.recordModePanel, RECCONFP_CYCLES, 77);
        testsupport::WriteFileBytes(dir_.file(f.name), f.bytes);
        popups_.clear();
        popups_.answerFile(dir_.file(f.name), true);
        ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_FILE_LOAD), 0);
        EXPECT_TRUE(popups_.messages().empty());
        EXPECT_EQ(IntOf(Panels.recordModePanel, RECCONFP_CYCLES), f.cycles);
        EXPECT_EQ(TextOf(Row(3), SENSROWP_NAME), "Sensor 3");
    }
}

TEST_F(ConfigTest, SaveAddsTheExtensionToANameTypedWithoutOne) {
    popups_.answerFile(dir_.file("line4"));
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_FILE_SAVE), 0);
    // Both names are checked, so a save that wrote the bare name as well would fail, and the
    // remembered path has to carry the extension too.
    EXPECT_TRUE(fs::exists(dir_.file("line4.cfg")));
    EXPECT_FALSE(fs::exists(dir_.file("line4")));
    EXPECT_EQ(std::string(ConfigFilePath), dir_.file("line4.cfg"));
}

TEST_F(ConfigTest, WithoutAStartupFileThePanelsShowTheFilesDefaults) {
    // The fixture starts without StartupFile.cfg.
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(TextOf(Row(n), SENSROWP_NAME), "Sensor " + std::to_string(n));
    EXPECT_EQ(IntOf(Panels.recordModePanel, RECCONFP_CYCLES), 1000);
    // Comparing two whole saved files covers every setting that is saved, not only the name and
    // the cycles looked at above: the panels after the start and after loading an empty
    // configuration have to give the same text.
    const std::string fresh = save("fresh.cfg");
    load("");
    EXPECT_EQ(save("empty.cfg"), fresh);
}

TEST_F(ConfigTest, TheCloseBoxNeverCommitsTextTypedButNotEntered) {
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_CONFIGURE_SENSORS), 0);
    SetCtrlVal(Row(1), SENSROWP_ENABLE, 1);
    RefreshConfigurationPanels();
    Settle();
    ASSERT_EQ(UiTest_TypeKeys(Row(1), SENSROWP_NAME, " A.B"), 0); // a forbidden full stop
    ASSERT_EQ(UiTest_ClosePanel(Panels.sensorConfigPanel), 0);
    Settle();
    EXPECT_FALSE(UiTest_IsShown(Panels.sensorConfigPanel));
    ASSERT_EQ(popups_.messages().size(), 1u) << "only the reminder, no check of an uncommitted name";
    EXPECT_EQ(popups_.messages()[0].title, "INFO!");
    // The row and the sensor panel are both checked, since a committed name would appear in both.
    EXPECT_EQ(TextOf(Row(1), SENSROWP_NAME), "Sensor 1");
    EXPECT_EQ(TextOf(SensorPanel(1), PAGEPC4_NAME), "Sensor 1");
    EXPECT_FALSE(UiTest_ModalWindowBlocks());

    // Reopened, the field shows its value, and leaving it now commits nothing either.
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_CONFIGURE_SENSORS), 0);
    Settle();
    // Tab commits what a field holds as pending text. If " A.B" had survived the closing, this
    // would bring the check of the name and a second message.
    ASSERT_EQ(UiTest_PressKey(Row(1), SENSROWP_NAME, UITEST_KEY_TAB), 0);
    Settle();
    EXPECT_EQ(popups_.messages().size(), 1u);
}
