// The panel settings file: the main window's place, size and maximised state and the host list
// across a restart of the station.
#include "tests/config/config_fixture.h"

#include "app/startup.h"
#include "runtime/core/eventloop.h"
#include "runtime/kits/combobox.h"
#include "runtime/ui/uitest.h"

#include <string>
#include <vector>

using namespace configtest;

namespace {
// v starts at -12345, so a read that leaves it untouched returns a number that stands out in the
// comparison that follows.
int PanelAttr(int attribute) {
    int v = -12345;
    EXPECT_EQ(GetPanelAttribute(Panels.mainPanel, attribute, &v), 0);
    return v;
}
// Reads the list entries in index order. The text in the entry field is separate, which is why the
// tests check it through TextOf.
std::vector<std::string> HostList() {
    int count = 0;
    EXPECT_EQ(Combo_GetComboAttribute(Panels.connectionPanel, COMCONFP_HOST, COMBO_ATTR_NUM_ITEMS, &count),
              0);
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i) {
        // Zeroed for each entry, so no text carries over from the one before. The call gets no
        // buffer size: an entry must fit in 299 characters and the terminator.
        char text[300] = {};
        Combo_GetValueFromIndex(Panels.connectionPanel, COMCONFP_HOST, i, text);
        list.push_back(text);
    }
    return list;
}
void TypeHost(const char* host) {
    // ASSERT_EQ returns from this helper only; the calling test goes on after a failure.
    ASSERT_EQ(UiTest_EnterText(Panels.connectionPanel, COMCONFP_HOST, host), 0);
}

class PanelSettingsTest : public ConfigTest {
  protected:
    // Closes the main window as a person does (which writes the file), then starts again.
    void closeAndRestart() {
        ASSERT_EQ(UiTest_ClosePanel(Panels.mainPanel), 0);
        ShutdownStation();
        // The shutdown was called directly, so the fixture's flag is cleared by hand before
        // start().
        started_ = false;
        start();
    }
    void writeSettings(const std::string& bytes) {
        testsupport::WriteFileBytes(dir_.file("PanelSettings.cfg"), bytes);
    }
    // Restarts with the settings file given.
    void restartWith(const std::string& bytes) {
        ShutdownStation();
        started_ = false;
        // Written between shutdown and start, so nothing the ending station might save can replace
        // these bytes before the next start reads them.
        writeSettings(bytes);
        start();
    }
    std::string settingsFile() const { return testsupport::ReadFileBytes(dir_.file("PanelSettings.cfg")); }
    // Lacks the SCOPE VERSION line that a saved file carries, so the tests using it also show that
    // values are applied without that line.
    static constexpr const char* kHeader = "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n\r\n";
};
} // namespace

TEST_F(PanelSettingsTest, CloseWritesPlaceSizeAndHostsAndTheNextStartRestoresThem) {
    SetPanelPos(Panels.mainPanel, 120, 77);
    SetPanelSize(Panels.mainPanel, 520, 760);
    ProcessSystemEvents();
    TypeHost("10.0.0.1");
    TypeHost("sensor-b.local");
    // Read back instead of assuming 120, 77, 520 and 760, so the expectations hold even if the
    // window settles elsewhere.
    const int left = PanelAttr(ATTR_LEFT), top = PanelAttr(ATTR_TOP);
    const int width = PanelAttr(ATTR_WIDTH), height = PanelAttr(ATTR_HEIGHT);

    ASSERT_EQ(UiTest_ClosePanel(Panels.mainPanel), 0);
    // Compared byte for byte, so the order of sections and keys, the CRLF line ends and the blank
    // line after the last section all count.
    const std::string expected = "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n"
                                 "SCOPE VERSION: = \"VORLANIX-Monitoring V5.0\"\r\n\r\n"
                                 "[PANEL POSITION]\r\nMAINPANEL FULLSCREEN = 0\r\nMAINPANEL LEFT = " +
                                 std::to_string(left) + "\r\nMAINPANEL TOP = " + std::to_string(top) +
                                 "\r\nMAINPANEL WIDTH = " + std::to_string(width) +
                                 "\r\nMAINPANEL HEIGHT = " + std::to_string(height) +
                                 "\r\n\r\n[IP ADDRESSES]\r\nLIST ITEMS = 2\r\n"
                                 "IP ADDR 1 = \"sensor-b.local\"\r\nIP ADDR 2 = \"10.0.0.1\"\r\n\r\n";
    EXPECT_EQ(settingsFile(), expected);

    // Three restarts: the window stays where it was, without creeping.
    for (int i = 0; i < 3; ++i) {
        closeAndRestart();
        ProcessSystemEvents();
        // Compared with the values from before the first restart, and each pass saves what the
        // previous one restored. A shift of 5 pixels per cycle would be 15 off by the third pass.
        EXPECT_EQ(PanelAttr(ATTR_LEFT), left);
        EXPECT_EQ(PanelAttr(ATTR_TOP), top);
        EXPECT_EQ(PanelAttr(ATTR_WIDTH), width);
        EXPECT_EQ(PanelAttr(ATTR_HEIGHT), height);
    }
    EXPECT_EQ(HostList(), (std::vector<std::string>{"sensor-b.local", "10.0.0.1"}));
    EXPECT_EQ(TextOf(Panels.connectionPanel, COMCONFP_HOST), "sensor-b.local");
}

TEST_F(PanelSettingsTest, MaximisedWindowIsSavedAndComesBackMaximised) {
    SetPanelAttribute(Panels.mainPanel, ATTR_WINDOW_ZOOM, VAL_MAXIMIZE);
    ProcessSystemEvents();
    closeAndRestart();
    ProcessSystemEvents();
    EXPECT_EQ(PanelAttr(ATTR_WINDOW_ZOOM), VAL_MAXIMIZE);
    // The place and size were written as well.
    ASSERT_EQ(UiTest_ClosePanel(Panels.mainPanel), 0);
    const std::string file = settingsFile();
    // The key holds 2 for a maximised window, against 0 for the normal window in the test above.
    EXPECT_NE(file.find("MAINPANEL FULLSCREEN = 2\r\nMAINPANEL LEFT = "), std::string::npos) << file;
    EXPECT_NE(file.find("MAINPANEL HEIGHT = "), std::string::npos);
}

TEST_F(PanelSettingsTest, WindowKeysFollowTheFullscreenKey) {
    struct Case {
        const char* name;
        std::string position;
        // For left and top any negative number means "stays", so a case cannot expect a negative
        // coordinate; -2 has its own meaning only for width and height.
        int left, top, width, height; // -1: the resource's place and size stay; -2: the screen's
    };
    int screenTop = 0, screenLeft = 0, screenHeight = 0, screenWidth = 0;
    ASSERT_EQ(GetScreenArea(0, &screenTop, &screenLeft, &screenHeight, &screenWidth), 0);
    // An unusable place is replaced as a pair: left 50 with top 5 becomes 10, 40 and not 50, 40.
    // Size is judged apart from place, so 5000 x 5000 at left -5000 gets the default place but the
    // screen's size. In the last case the right edge lies at 600 + 500 = 1100, and everything is
    // kept.
    const Case cases[] = {
        {"only fullscreen 0 gives the defaults", "MAINPANEL FULLSCREEN = 0\r\n", 10, 40, 790, 548},
        {"values read",
         "MAINPANEL FULLSCREEN = 1\r\nMAINPANEL LEFT = 33\r\nMAINPANEL TOP = 66\r\n"
         "MAINPANEL WIDTH = 700\r\nMAINPANEL HEIGHT = 500\r\n",
         33, 66, 700, 500},
        {"no fullscreen key: nothing applied", "MAINPANEL LEFT = 33\r\nMAINPANEL TOP = 66\r\n", -1, -1, -1,
         -1},
        {"fullscreen not an integer: nothing applied", "MAINPANEL FULLSCREEN = no\r\nMAINPANEL LEFT = 33\r\n",
         -1, -1, -1, -1},
        // Values that would give a window nobody can see or reach are fitted to the screen: the
        // smallest usable size, the default place for a title bar on no screen, at most the screen.
        {"size 0, place far off screen",
         "MAINPANEL FULLSCREEN = 0\r\nMAINPANEL LEFT = 100000\r\nMAINPANEL TOP = 100000\r\n"
         "MAINPANEL WIDTH = 0\r\nMAINPANEL HEIGHT = 0\r\n",
         10, 40, 320, 240},
        {"negative size, title bar above the screen",
         "MAINPANEL FULLSCREEN = 0\r\nMAINPANEL LEFT = 50\r\nMAINPANEL TOP = 5\r\n"
         "MAINPANEL WIDTH = -5\r\nMAINPANEL HEIGHT = -700\r\n",
         10, 40, 320, 240},
        {"larger than the screen, left of it",
         "MAINPANEL FULLSCREEN = 0\r\nMAINPANEL LEFT = -5000\r\nMAINPANEL TOP = 60\r\n"
         "MAINPANEL WIDTH = 5000\r\nMAINPANEL HEIGHT = 5000\r\n",
         10, 40, -2, -2},
        {"partly off the right edge, title bar still to be taken hold of",
         "MAINPANEL FULLSCREEN = 0\r\nMAINPANEL LEFT = 600\r\nMAINPANEL TOP = 300\r\n"
         "MAINPANEL WIDTH = 500\r\nMAINPANEL HEIGHT = 400\r\n",
         600, 300, 500, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A place of its own first, so "nothing applied" is visible.
        restartWith("");
        // 111 and 222 differ from every left and top in the table, so a place taken from the file
        // cannot be mistaken for one left alone.
        SetPanelPos(Panels.mainPanel, 111, 222);
        ProcessSystemEvents();
        const int left = PanelAttr(ATTR_LEFT), top = PanelAttr(ATTR_TOP);
        const int width = PanelAttr(ATTR_WIDTH), height = PanelAttr(ATTR_HEIGHT);
        writeSettings(std::string(kHeader) + "[PANEL POSITION]\r\n" + c.position);
        // Called directly on the running station: a restart would lose the place just set, and
        // "stays" could not be checked.
        ReadPanelSettings();
        ProcessSystemEvents();
        EXPECT_EQ(PanelAttr(ATTR_LEFT), c.left < 0 ? left : c.left);
        EXPECT_EQ(PanelAttr(ATTR_TOP), c.top < 0 ? top : c.top);
        // -2 has to be tested before the general negative check, which would otherwise take it for
        // "stays".
        EXPECT_EQ(PanelAttr(ATTR_WIDTH), c.width == -2 ? screenWidth : c.width < 0 ? width : c.width);
        // The greatest height is 30 less than the screen's, while the width may fill it: on a
        // screen 1080 high, 5000 becomes 1050.
        EXPECT_EQ(PanelAttr(ATTR_HEIGHT), c.height == -2 ? screenHeight - 30
                                          : c.height < 0 ? height
                                                         : c.height);
        EXPECT_TRUE(UiTest_IsShown(Panels.mainPanel));
    }
}

TEST_F(PanelSettingsTest, HostEntriesAreReadUpToTenAndMissingOnesSkipped) {
    // The count and the entries agree on 12, so only the limit of ten can drop host11 and host12.
    std::string twelve = std::string(kHeader) + "[IP ADDRESSES]\r\nLIST ITEMS = 12\r\n";
    for (int i = 1; i <= 12; ++i)
        twelve += "IP ADDR " + std::to_string(i) + " = \"host" + std::to_string(i) + "\"\r\n";
    restartWith(twelve);
    std::vector<std::string> ten;
    for (int i = 1; i <= 10; ++i)
        ten.push_back("host" + std::to_string(i));
    EXPECT_EQ(HostList(), ten);
    EXPECT_EQ(TextOf(Panels.connectionPanel, COMCONFP_HOST), "host1");

    restartWith(std::string(kHeader) +
                "[IP ADDRESSES]\r\nLIST ITEMS = 3\r\nIP ADDR 2 = \"two\"\r\nIP ADDR 3 = \"three\"\r\n");
    // The gap closes up, so "two" moves to index 0. The entry field stays empty all the same: it
    // follows IP ADDR 1, not the first item in the list.
    EXPECT_EQ(HostList(), (std::vector<std::string>{"two", "three"}));
    EXPECT_EQ(TextOf(Panels.connectionPanel, COMCONFP_HOST), "");

    // A negative count gives an empty list even though IP ADDR 1 is present.
    restartWith(std::string(kHeader) + "[IP ADDRESSES]\r\nLIST ITEMS = -4\r\nIP ADDR 1 = \"one\"\r\n");
    EXPECT_TRUE(HostList().empty());
}

TEST_F(PanelSettingsTest, FileTypeInAnotherLetterCaseIgnoresTheWholeFile) {
    // Apart from the small letters in the file type, this has the form the other tests expect to
    // be applied, so the letter case alone must keep out both the maximised state and the host.
    restartWith(
        "[GENERAL INFO]\r\nFILE TYPE: = \"panel settings\"\r\n\r\n[PANEL POSITION]\r\n"
        "MAINPANEL FULLSCREEN = 2\r\n\r\n[IP ADDRESSES]\r\nLIST ITEMS = 1\r\nIP ADDR 1 = \"one\"\r\n");
    ProcessSystemEvents();
    EXPECT_NE(PanelAttr(ATTR_WINDOW_ZOOM), VAL_MAXIMIZE);
    EXPECT_TRUE(HostList().empty());
    EXPECT_EQ(TextOf(Panels.connectionPanel, COMCONFP_HOST), "");
}

TEST_F(PanelSettingsTest, StartWithoutFileAndCloseWithoutHostsWritesAnEmptyList) {
    ASSERT_EQ(UiTest_ClosePanel(Panels.mainPanel), 0);
    const std::string file = settingsFile();
    // The section and its count are written even with no hosts, and no numbered entry follows.
    EXPECT_NE(file.find("[IP ADDRESSES]\r\nLIST ITEMS = 0\r\n\r\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("IP ADDR 1"), std::string::npos);
}
