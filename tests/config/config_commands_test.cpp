// The File and Configure menus, the close boxes of the configuration pop-ups and the start-up
// configuration, driven through the menu bar as a person does.
#include "tests/config/config_fixture.h"

#include "app/startup.h"
#include "link/slots.h"
#include "runtime/ui/uitest.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace configtest;

namespace {
// Title and text joined by a bar, the form in which messageTexts() is compared with it. Both the
// title and the exact wording, including the line break, have to match.
const char* kReminder =
    "INFO!|Configuration datas have been recognised. \nDo not forget to save the configurations to file.";

// A responder that also records where each file dialog starts.
class RecordingPopups : public PopupResponder {
  public:
    // Registration lasts as long as the object does. The destructor sets the responder to null and
    // does not put back one that was set before, so a test should create this object only when it
    // needs no other responder afterwards.
    RecordingPopups() { SetPopupResponder(this); }
    ~RecordingPopups() override { SetPopupResponder(nullptr); }
    // File dialogs are recorded and answered from the answer field, and message boxes are recorded
    // as title, bar, text. Any other kind of pop-up leaves no trace. Messages and those other
    // kinds both get a default-constructed PopupAnswer.
    PopupAnswer respond(const PopupRequest& r) override {
        if (r.kind == PopupKind::FileSelect) {
            // A null pointer is stored as an empty string, because a std::string must not be built
            // from null. One entry goes into each list even then, which keeps the lists in step.
            folders.push_back(r.defaultDirectory ? r.defaultDirectory : "");
            names.push_back(r.defaultFileName ? r.defaultFileName : "");
            filters.push_back(r.filter ? r.filter : "");
            titles.push_back(r.title ? r.title : "");
            buttons.push_back(r.buttonLabel);
            PopupAnswer a;
            a.result = answer.empty() ? VAL_NO_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
            a.text = answer.c_str();
            return a;
        }
        if (r.kind == PopupKind::Message)
            messages.push_back(std::string(r.title) + "|" + r.text);
        return {};
    }
    // Empty, as it is at the start, means that the user cancels each file dialog. Any other text
    // is returned as the chosen path.
    std::string answer;
    // The entries at one index of folders, names, filters, titles and buttons describe the same
    // dialog. The messages list counts separately, since it grows only with message boxes.
    std::vector<std::string> folders, names, filters, titles, messages;
    std::vector<int> buttons;
};

// Reads the handle at each call instead of keeping a copy, so it follows Panels when a test
// restarts the station.
int Menu() {
    return Panels.menuBar;
}
} // namespace

TEST_F(ConfigTest, LoadFromTheFileMenuReadsAndRefreshes) {
    testsupport::WriteFileBytes(dir_.file("plant.cfg"),
                                "[Sensor 7]\r\nSensorname = \"Oven\"\r\nSensor Enable = 1\r\n"
                                "Communication Protocol = 1\r\nIP Address = \"127.0.0.1\"\r\n");
    popups_.answerFile(dir_.file("plant.cfg"), true);
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_FILE_LOAD), 0);
    EXPECT_EQ(std::string(ConfigFilePath), dir_.file("plant.cfg"));
    // The name is checked in the configuration row and again on the sensor's own panel, because a
    // load has to refresh both and not only the configuration behind them.
    EXPECT_EQ(TextOf(Row(7), SENSROWP_NAME), "Oven");
    EXPECT_EQ(TextOf(SensorPanel(7), PAGEPC4_NAME), "Oven");
    // The file enables sensor 7 and selects protocol 1, which brings up the host field. After the
    // reset to defaults further down, the same field is expected to be hidden.
    EXPECT_TRUE(Visible(Row(7), SENSROWP_HOST));
    EXPECT_TRUE(Visible(SensorPanel(7), PAGEPC4_DELTA_C));
    EXPECT_EQ(Slots[7].protocol, PROTOCOL_TCP);
    EXPECT_TRUE(popups_.messages().empty()) << "reading reports nothing";

    // Cancelling loads nothing and leaves the panels and the path as they are.
    SetCtrlVal(Row(7), SENSROWP_NAME, "Edited");
    // An empty answer cancels the dialog. "Edited" exists only in the control at this point, so a
    // refresh by mistake would overwrite it with "Oven" and show up in the next check.
    popups_.answerFile("");
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_FILE_LOAD), 0);
    EXPECT_EQ(TextOf(Row(7), SENSROWP_NAME), "Edited");
    EXPECT_EQ(std::string(ConfigFilePath), dir_.file("plant.cfg"));

    // A file that does not exist resets the whole configuration to its defaults and refreshes.
    popups_.answerFile(dir_.file("new.cfg"));
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_FILE_LOAD), 0);
    // The default name is the word Sensor and the sensor's number, so both "Edited" in the row and
    // "Oven" on the panel have to give way to "Sensor 7".
    EXPECT_EQ(TextOf(Row(7), SENSROWP_NAME), "Sensor 7");
    EXPECT_EQ(TextOf(SensorPanel(7), PAGEPC4_NAME), "Sensor 7");
    EXPECT_FALSE(Visible(Row(7), SENSROWP_HOST));
    EXPECT_FALSE(Visible(SensorPanel(7), PAGEPC4_DELTA_C));
    EXPECT_EQ(IntOf(Panels.recordModePanel, RECCONFP_CYCLES), 1000);
    EXPECT_EQ(Slots[7].enabled, 0);
    // Loading only reads: choosing a missing file must not create it.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("new.cfg")));
}

TEST_F(ConfigTest, SaveFromTheFileMenuWritesTheChosenFileOrTellsWhyNot) {
    SetCtrlVal(Row(1), SENSROWP_NAME, "Saved name");
    // Closing the pop-up takes its values into the working configuration, which is what a save
    // writes. Without this step the new name would stay in the control and be missing from the
    // file.
    closePopup(Panels.sensorConfigPanel);
    popups_.answerFile("");
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_FILE_SAVE), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("config.cfg")));

    popups_.answerFile(dir_.file("config.cfg"));
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_FILE_SAVE), 0);
    EXPECT_NE(testsupport::ReadFileBytes(dir_.file("config.cfg")).find("Sensorname = \"Saved name\""),
              std::string::npos);
    // Covers the cancelled save as well as the successful one, as neither may report anything. It
    // also means that the single message expected below can come only from the failed save.
    EXPECT_TRUE(popups_.messages().empty());

    // A folder that does not exist: the save fails and says so, naming the file.
    const std::string bad = dir_.file("no-such-folder/config.cfg");
    popups_.answerFile(bad);
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_FILE_SAVE), 0);
    auto messages = popups_.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "ERROR");
    EXPECT_NE(messages[0].text.find(bad), std::string::npos) << messages[0].text;
}

TEST_F(ConfigTest, SaveAsStartupFileWritesItTellsTheUserAndLaterDialogsStartThere) {
    SetCtrlVal(Row(2), SENSROWP_NAME, "Start me");
    closePopup(Panels.sensorConfigPanel);
    RecordingPopups record;
    // Points the path at another folder first, so that the checks below prove that saving as
    // start-up file moved it. If it already named the start-up file, they would pass without any
    // change.
    std::snprintf(ConfigFilePath, sizeof ConfigFilePath, "%s", dir_.file("elsewhere/other.cfg").c_str());
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_FILE_STARTUP), 0);
    EXPECT_EQ(record.messages,
              std::vector<std::string>{"INFO!|File has been saved as \nstartup configuration file."});
    EXPECT_EQ(std::string(ConfigFilePath), dir_.file("StartupFile.cfg"));
    EXPECT_NE(testsupport::ReadFileBytes(dir_.file("StartupFile.cfg")).find("Sensorname = \"Start me\""),
              std::string::npos);

    // The next Load and Save dialogs start in the start-up file's folder, with the dialog's fixed texts.
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_FILE_LOAD), 0);
    // The answer in record is still empty, so the Load dialog before this was cancelled and left
    // the path alone. Both dialogs therefore start from the same folder.
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_FILE_SAVE), 0);
    ASSERT_EQ(record.folders.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Only the folder follows the current path. The suggested name stays config.cfg, although
        // the path now ends in StartupFile.cfg.
        EXPECT_EQ(record.folders[i], dir_.str());
        EXPECT_EQ(record.names[i], "config.cfg");
        EXPECT_EQ(record.filters[i], "*.cfg");
        EXPECT_EQ(record.titles[i], "config");
    }
    EXPECT_EQ(record.buttons[0], VAL_LOAD_BUTTON);
    EXPECT_EQ(record.buttons[1], VAL_SAVE_BUTTON);

    // The station starts with it next time.
    ShutdownStation();
    // The test shut the station down itself, so it also resets the fixture's flag before it calls
    // start() again.
    started_ = false;
    start();
    EXPECT_EQ(TextOf(Row(2), SENSROWP_NAME), "Start me");
    EXPECT_EQ(TextOf(SensorPanel(2), PAGEPC4_NAME), "Start me");
}

TEST_F(ConfigTest, FailedSaveAsStartupFileIsReportedAsAnError) {
    // A folder in the start-up file's place: the file cannot be replaced.
    std::filesystem::create_directory(dir_.file("StartupFile.cfg"));
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_FILE_STARTUP), 0);
    auto messages = popups_.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "ERROR");
    EXPECT_NE(messages[0].text.find(dir_.file("StartupFile.cfg")), std::string::npos) << messages[0].text;
    // The failed save must leave what stood at the path as it was, here the folder.
    EXPECT_TRUE(std::filesystem::is_directory(dir_.file("StartupFile.cfg")));
    // No temporary file is left behind.
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(ConfigTest, ConfigureMenuShowsThePopupsAndTheirCloseBoxesRemind) {
    struct Case {
        int item;
        int panel;
    };
    const Case cases[] = {{MENUBAR_CONFIGURE_SENSORS, Panels.sensorConfigPanel},
                          {MENUBAR_CONFIGURE_PRODPARAM, Panels.productParameterPanel},
                          {MENUBAR_CONFIGURE_OUTPUT, Panels.outputPanel},
                          {MENUBAR_CONFIGURE_RECMODE, Panels.recordModePanel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // The messages are compared as a whole list, so those of an earlier case have to go first.
        popups_.clear();
        ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), c.item), 0);
        EXPECT_TRUE(UiTest_IsShown(c.panel));
        ASSERT_EQ(UiTest_ClosePanel(c.panel), 0);
        EXPECT_FALSE(UiTest_IsShown(c.panel));
        EXPECT_EQ(messageTexts(), std::vector<std::string>{kReminder});
        // Every time, changed or not.
        popups_.clear();
        // Opens the panel by the same handle as before, so the close box may hide a pop-up but
        // must not discard it.
        ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), c.item), 0);
        ASSERT_EQ(UiTest_ClosePanel(c.panel), 0);
        EXPECT_EQ(messageTexts(), std::vector<std::string>{kReminder});
    }
}

// A run, a save, the status line and the review take the working configuration; a pop-up being
// edited is not it until the pop-up is closed, and text typed but not taken never is.
TEST_F(ConfigTest, APopupsValuesBecomeTheWorkingConfigurationWhenItIsClosed) {
    struct Case {
        const char* what;
        int item;
        int panel;
        // Returns void because the ASSERT macros need that. A failed one leaves only the edit
        // function, and the loop goes on to the checks after it.
        std::function<void()> edit;
        std::function<bool(const PanelConfiguration&)> taken;
    };
    // Rows and controls count from 1 and the stored arrays from 0, so Row(3) is checked in
    // sensors[2] and parameter 2 in parameters[1]. The edits pile up from case to case, and the
    // checks after the loop rely on "Inlet" and "line7".
    const Case cases[] = {
        {"sensor name", MENUBAR_CONFIGURE_SENSORS, Panels.sensorConfigPanel,
         [] { ASSERT_EQ(UiTest_EnterText(Row(3), SENSROWP_NAME, "Inlet"), 0); },
         [](const PanelConfiguration& c) { return std::string(c.sensors[2].name) == "Inlet"; }},
        {"product parameter", MENUBAR_CONFIGURE_PRODPARAM, Panels.productParameterPanel,
         [] {
             ASSERT_EQ(UiTest_EnterValue(Panels.productParameterPanel, PRODPARAP_ENABLE_2, 1), 0);
             ASSERT_EQ(UiTest_EnterText(Panels.productParameterPanel, PRODPARAP_PARAM_2, "Lot 7"), 0);
         },
         [](const PanelConfiguration& c) {
             const ProductParameter& p = c.productParameters.parameters[1];
             return p.enabled == 1 && std::string(p.text) == "Lot 7";
         }},
        {"output directory", MENUBAR_CONFIGURE_OUTPUT, Panels.outputPanel,
         [] { ASSERT_EQ(UiTest_EnterText(Panels.outputPanel, OUTPUTP_DIR, "line7"), 0); },
         [](const PanelConfiguration& c) { return std::string(c.output.directory) == "line7"; }},
        {"record mode", MENUBAR_CONFIGURE_RECMODE, Panels.recordModePanel,
         [] { ASSERT_EQ(UiTest_EnterValue(Panels.recordModePanel, RECCONFP_MODE, 2), 0); },
         [](const PanelConfiguration& c) { return c.recordMode.mode == 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), c.item), 0);
        ASSERT_TRUE(UiTest_IsShown(c.panel));
        c.edit();
        EXPECT_FALSE(c.taken(WorkingConfiguration())) << "not while the pop-up is open";
        ASSERT_EQ(UiTest_ClosePanel(c.panel), 0);
        EXPECT_TRUE(c.taken(WorkingConfiguration())) << "taken when it closes";
    }

    // Typed without Enter and left by the close box: the field forgets it, and so does the store.
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_CONFIGURE_OUTPUT), 0);
    ASSERT_EQ(UiTest_TypeKeys(Panels.outputPanel, OUTPUTP_DIR, "x"), 0);
    ASSERT_EQ(UiTest_ClosePanel(Panels.outputPanel), 0);
    EXPECT_STREQ(WorkingConfiguration().output.directory, "line7");

    // Save writes the working configuration, not a field changed behind it.
    ASSERT_EQ(SetCtrlVal(Panels.outputPanel, OUTPUTP_DIR, "half"), 0);
    popups_.answerFile(dir_.file("store.cfg"));
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_FILE_SAVE), 0);
    const std::string saved = testsupport::ReadFileBytes(dir_.file("store.cfg"));
    EXPECT_NE(saved.find("Output Directory = \"line7\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("Sensorname = \"Inlet\""), std::string::npos) << saved;

    // Load makes the loaded file the working configuration, no pop-up opened.
    testsupport::WriteFileBytes(dir_.file("other.cfg"), "[Sensor 3]\r\nSensorname = \"Outlet\"\r\n\r\n"
                                                        "[Output File Configuration]\r\nOutput Directory = "
                                                        "\"runs\"\r\n");
    popups_.answerFile(dir_.file("other.cfg"), true);
    ASSERT_EQ(UiTest_ChooseMenuItem(Menu(), MENUBAR_FILE_LOAD), 0);
    EXPECT_STREQ(WorkingConfiguration().sensors[2].name, "Outlet");
    EXPECT_STREQ(WorkingConfiguration().output.directory, "runs");
    // The loaded file has no record mode section, yet the mode goes from the 2 entered above back
    // to 0. A load replaces the whole configuration and does not merge the file into it.
    EXPECT_EQ(WorkingConfiguration().recordMode.mode, 0);
}

TEST_F(ConfigTest, StartupFileIsLoadedAndRefreshedAtStart) {
    testsupport::WriteFileBytes(
        dir_.file("StartupFile.cfg"),
        "[Sensor 8]\r\nSensorname = \"Press\"\r\nSensor Enable = 1\r\nCommunication Port = 12\r\n"
        "Baudrate = 3\r\nFixed Setvalue = 1\r\nSetvalue X = 40\r\n\r\n"
        "[Output File Configuration]\r\nSave data to file = 1\r\n\r\n"
        "[Record Mode Configuration]\r\nSelect data recording mode = 2\r\n");
    // The fixture's station is already running, and the start-up file is read at start, so only a
    // restart picks up the file just written.
    ShutdownStation();
    started_ = false;
    start();
    EXPECT_EQ(std::string(ConfigFilePath), dir_.file("StartupFile.cfg"));
    EXPECT_EQ(TextOf(CompactPanel(8), PAGEPC8_NAME), "Press");
    // The file names no protocol, so the default applies, and with it an enabled sensor shows its
    // COM port.
    EXPECT_TRUE(Visible(Row(8), SENSROWP_COMPORT));
    EXPECT_TRUE(Visible(SensorPanel(8), PAGEPC4_COMPORT));
    EXPECT_EQ(IntOf(SensorPanel(8), PAGEPC4_COMPORT), 12);
    EXPECT_EQ(IntOf(SensorPanel(8), PAGEPC4_SET_X), 40);
    EXPECT_EQ(Slots[8].enabled, 1);
    EXPECT_EQ(Slots[8].comPort, 12);
    EXPECT_EQ(Slots[8].baudIndex, 3);
    // SetValueTable counts from 0 and Slots from 1: index 7 here and Slots[8] above are both
    // sensor 8.
    EXPECT_EQ(SetValueTable[7].fixedSetvalue, 1);
    EXPECT_STREQ(WorkingConfiguration().sensors[7].name, "Press");
    EXPECT_EQ(WorkingConfiguration().recordMode.mode, 2);
    EXPECT_TRUE(Visible(Panels.outputPanel, OUTPUTP_DIR));
    // The file only turns saving on. Manual naming is the default and has to survive a file that
    // leaves it out.
    EXPECT_EQ(IntOf(Panels.outputPanel, OUTPUTP_MANUAL), 1);
    // Record mode 2 has no use for the interval field, so it is hidden once the file's mode is
    // applied.
    EXPECT_FALSE(Visible(Panels.recordModePanel, RECCONFP_INTERVAL));
    // A sensor the file does not enable stays hidden.
    EXPECT_FALSE(Visible(Row(1), SENSROWP_NAME));
    EXPECT_FALSE(Visible(SensorPanel(1), PAGEPC4_DELTA_C));
}
