// The rules of the configuration panels on the real panels, driven as a person does.
#include "tests/config/config_fixture.h"

#include "link/slots.h"
#include "runtime/kits/combobox.h"
#include "runtime/ui/uitest.h"

#include <string>
#include <vector>

using namespace configtest;

namespace {
// The row elements that follow the enable box whatever the link kind. The port, baud, host and
// port number elements are left out because the link kind decides them as well, and the name label
// and the enable box because they stay visible on a disabled row.
const int kRowSetValueElements[] = {SENSROWP_NAME,  SENSROWP_CONNECT, SENSROWP_FIXED,    SENSROWP_SET_X,
                                    SENSROWP_SET_Y, SENSROWP_SET_INT, SENSROWP_TOLERANCE};
// The sensor panel's counterpart of the list above. PAGEPC4_COMPORT and PAGEPC4_HOST depend on the
// link kind and PAGEPC4_NAME stays visible, so they are checked one by one. PAGEPC4_ERROR has a
// rule of its own, tested separately: disabling hides it, enabling does not show it.
const int kSensorPanelElements[] = {PAGEPC4_SET_X, PAGEPC4_SET_Y, PAGEPC4_SET_INT, PAGEPC4_COUNTER,
                                    PAGEPC4_ACT_X, PAGEPC4_ACT_Y, PAGEPC4_ACT_INT, PAGEPC4_DELTA_C,
                                    PAGEPC4_TAB,   PAGEPC4_STATUS};
// The same choice for the compact panel: its name and its error indicator are left out because
// they do not simply follow the enable box.
const int kCompactElements[] = {PAGEPC8_DELTA_C, PAGEPC8_COUNTER, PAGEPC8_STATUS};

// Reads the entries of the host combo box by index from 0 up, so front() is the top of the list
// and back() the entry next to be dropped once ten are held. If the count is 0 the result is an
// empty list.
std::vector<std::string> HostList() {
    int count = 0;
    Combo_GetComboAttribute(Panels.connectionPanel, COMCONFP_HOST, COMBO_ATTR_NUM_ITEMS, &count);
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i) {
        // The call below is given no buffer size, so this array has to be large enough for the
        // longest entry. It is zeroed anew on each pass, so text of the previous entry cannot
        // carry over.
        char text[300] = {};
        Combo_GetValueFromIndex(Panels.connectionPanel, COMCONFP_HOST, i, text);
        list.push_back(text);
    }
    return list;
}
} // namespace

// Feeds the same values in by two routes and expects the same picture from both: sensor 2 gets
// them written and then refreshed, as after a load, while sensor 3 gets its enable box entered as
// a user would. A rule changed in just one of the two routes makes one sensor fail, and the trace
// names which.
TEST_F(ConfigTest, EnableAndLinkKindDecideWhatRowsAndSensorPanelsShow) {
    struct Case {
        int enable, kind;
        bool shown, serial, tcp;
    };
    // The expected columns follow from the first two: shown equals enable, serial needs kind 0,
    // and tcp takes any other tested kind. So {1, 5} expects shown and tcp without serial, meaning
    // that an unknown kind is displayed like TCP, and with enable 0 nothing is shown for either
    // kind.
    const Case cases[] = {{0, 0, false, false, false},
                          {0, 1, false, false, false},
                          {1, 0, true, true, false},
                          {1, 1, true, false, true},
                          {1, 5, true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("enable " + std::to_string(c.enable) + ", link kind " + std::to_string(c.kind));
        // The kind goes into both rows before either enable step, because those steps are what
        // bring the whole row to the panels and the slots.
        for (int n : {2, 3})
            SetCtrlVal(Row(n), SENSROWP_PROTOCOL, c.kind);
        // Sensor 3 by the person's tick, sensor 2 by a load and refresh of the same values.
        SetCtrlVal(Row(2), SENSROWP_ENABLE, c.enable);
        RefreshConfigurationPanels();
        // Row 3 is first put to the opposite value so that the entry below is a real change. For
        // enable 1 the box goes from 0 to 1, and for enable 0 from 1 to 0.
        SetCtrlVal(Row(3), SENSROWP_ENABLE, 1 - c.enable);
        ASSERT_EQ(UiTest_EnterValue(Row(3), SENSROWP_ENABLE, c.enable), 0);
        for (int n : {2, 3}) {
            SCOPED_TRACE("sensor " + std::to_string(n));
            for (int control : kRowSetValueElements)
                EXPECT_EQ(Visible(Row(n), control), c.shown) << control;
            EXPECT_EQ(Visible(Row(n), SENSROWP_PROTOCOL), c.shown);
            EXPECT_EQ(Visible(Row(n), SENSROWP_COMPORT), c.serial);
            EXPECT_EQ(Visible(Row(n), SENSROWP_BAUD), c.serial);
            EXPECT_EQ(Visible(Row(n), SENSROWP_HOST), c.tcp);
            EXPECT_EQ(Visible(Row(n), SENSROWP_PORTNUM), c.tcp);
            for (int control : kSensorPanelElements)
                EXPECT_EQ(Visible(SensorPanel(n), control), c.shown) << control;
            EXPECT_EQ(Visible(SensorPanel(n), PAGEPC4_COMPORT), c.serial);
            EXPECT_EQ(Visible(SensorPanel(n), PAGEPC4_HOST), c.tcp);
            for (int control : kCompactElements)
                EXPECT_EQ(Visible(CompactPanel(n), control), c.shown) << control;
            // Names stay, whatever the state.
            EXPECT_TRUE(Visible(SensorPanel(n), PAGEPC4_NAME));
            EXPECT_TRUE(Visible(CompactPanel(n), PAGEPC8_NAME));
            EXPECT_TRUE(Visible(Row(n), SENSROWP_LABEL));
            EXPECT_TRUE(Visible(Row(n), SENSROWP_ENABLE));
            // Slots is indexed by the sensor number itself, since index 0 belongs to the
            // connection panel. The stored kind is the raw value: a disabled row still passes its
            // kind on, and kind 5 arrives as 5, not turned into 1.
            EXPECT_EQ(Slots[static_cast<std::size_t>(n)].enabled, c.enable);
            EXPECT_EQ(Slots[static_cast<std::size_t>(n)].protocol, c.kind);
        }
    }
}

// Walks the error indicators through enable, enable again, disable and enable, because the two
// directions are not symmetrical: disabling must hide a shown indicator, while enabling must
// neither hide a shown one nor bring back a hidden one.
TEST_F(ConfigTest, DisablingHidesTheErrorIndicatorsAndEnablingDoesNotShowThem) {
    ASSERT_EQ(UiTest_EnterValue(Row(3), SENSROWP_ENABLE, 1), 0);
    // The indicators are switched on directly, without an actual sensor error, so that the later
    // steps start from a known visible state.
    SetCtrlAttribute(SensorPanel(3), PAGEPC4_ERROR, ATTR_VISIBLE, 1);
    SetCtrlAttribute(CompactPanel(3), PAGEPC8_ERROR, ATTR_VISIBLE, 1);
    // The box already holds 1 here, so this entry runs the enable handling a second time without
    // changing the value.
    ASSERT_EQ(UiTest_EnterValue(Row(3), SENSROWP_ENABLE, 1), 0);
    EXPECT_TRUE(Visible(SensorPanel(3), PAGEPC4_ERROR)) << "enabled again: the indicator is left alone";
    ASSERT_EQ(UiTest_EnterValue(Row(3), SENSROWP_ENABLE, 0), 0);
    EXPECT_FALSE(Visible(SensorPanel(3), PAGEPC4_ERROR));
    EXPECT_FALSE(Visible(CompactPanel(3), PAGEPC8_ERROR));
    // Enabling must not restore what disabling hid. Otherwise the panel would show an error from
    // before the sensor was switched off.
    ASSERT_EQ(UiTest_EnterValue(Row(3), SENSROWP_ENABLE, 1), 0);
    EXPECT_FALSE(Visible(SensorPanel(3), PAGEPC4_ERROR));
    EXPECT_FALSE(Visible(CompactPanel(3), PAGEPC8_ERROR));
}

// Writes the port and the host first and then enters only the enable box. That one entry has to
// carry the whole row to the slot and the sensor panel. Both values must arrive under one and the
// same link kind, so the transfer may not be limited to the fields that are currently shown.
TEST_F(ConfigTest, ConnectionFieldsOfTheRowsReachSlotsAndSensorPanels) {
    SetCtrlVal(Row(5), SENSROWP_COMPORT, 7);
    SetCtrlVal(Row(5), SENSROWP_HOST, "plant-5.local");
    ASSERT_EQ(UiTest_EnterValue(Row(5), SENSROWP_ENABLE, 1), 0);
    EXPECT_EQ(Slots[5].comPort, 7);
    EXPECT_STREQ(Slots[5].hostName, "plant-5.local");
    EXPECT_EQ(IntOf(SensorPanel(5), PAGEPC4_COMPORT), 7);
    EXPECT_EQ(TextOf(SensorPanel(5), PAGEPC4_HOST), "plant-5.local");
}

// Follows a name from the row to the sensor panel and the compact panel. An accepted name reaches
// both, while a refused one stays in the row as typed and leaves both panels at the last accepted
// name.
TEST_F(ConfigTest, SensorNamesAreCheckedForForbiddenCharacters) {
    // A disabled row hides its name field, so the row is enabled before anything is typed into it.
    ASSERT_EQ(UiTest_EnterValue(Row(4), SENSROWP_ENABLE, 1), 0);
    ASSERT_EQ(UiTest_EnterText(Row(4), SENSROWP_NAME, "Line A"), 0);
    EXPECT_TRUE(popups_.messages().empty());
    EXPECT_EQ(TextOf(SensorPanel(4), PAGEPC4_NAME), "Line A");
    EXPECT_EQ(TextOf(CompactPanel(4), PAGEPC8_NAME), "Line A");

    // Together these names contain each of the ten signs listed in the message at least once, so
    // dropping a single sign from the check makes one case fail.
    for (const char* bad : {"Line.B", "a/b", "a\\b", "c:d", "x*", "why?", "\"q\"", "<", ">", "a|b"}) {
        SCOPED_TRACE(bad);
        // Emptied for each name, because the comparison below demands exactly one message for each
        // refused entry.
        popups_.clear();
        ASSERT_EQ(UiTest_EnterText(Row(4), SENSROWP_NAME, bad), 0);
        // messageTexts() joins title and text with a vertical bar. The first bar in the expected
        // string is that separator, and the last one is itself a forbidden sign.
        EXPECT_EQ(messageTexts(),
                  std::vector<std::string>{"ATTENTION!|Don't use the signs / \\ : . * ? \" < > |"});
        EXPECT_EQ(TextOf(Row(4), SENSROWP_NAME), bad);
        EXPECT_EQ(TextOf(SensorPanel(4), PAGEPC4_NAME), "Line A");
        EXPECT_EQ(TextOf(CompactPanel(4), PAGEPC8_NAME), "Line A");
    }
    // The product parameter texts get the same check, and keep what was typed.
    popups_.clear();
    // A product parameter that is off has its text field dimmed, so it is switched on before the
    // text is entered.
    ASSERT_EQ(UiTest_EnterValue(Panels.productParameterPanel, PRODPARAP_ENABLE_2, 1), 0);
    ASSERT_EQ(UiTest_EnterText(Panels.productParameterPanel, PRODPARAP_PARAM_2, "batch 7.1"), 0);
    EXPECT_EQ(messageTexts(),
              std::vector<std::string>{"ATTENTION!|Don't use the signs / \\ : . * ? \" < > |"});
    EXPECT_EQ(TextOf(Panels.productParameterPanel, PRODPARAP_PARAM_2), "batch 7.1");
    popups_.clear();
    // The same text without the full stop passes, which shows that the space and the digit were
    // not what raised the message.
    ASSERT_EQ(UiTest_EnterText(Panels.productParameterPanel, PRODPARAP_PARAM_2, "batch 7"), 0);
    EXPECT_TRUE(popups_.messages().empty());
}

// Keeps apart two owners of the set values. With Fixed Setvalue off, the sensor panel holds the
// value in use and edits in the rows must not overwrite it. With it on, the row is the source and
// the panel merely displays it. A load overrides both.
TEST_F(ConfigTest, TaughtSetValuesSurviveEditsAndAreReplacedByALoad) {
    // Sensor 1 is loaded as not fixed and sensor 2 as fixed, with different numbers throughout, so
    // a value that lands on the wrong sensor or in the wrong field is noticed.
    load("[Sensor 1]\r\nSensor Enable = 1\r\nFixed Setvalue = 0\r\nSetvalue X = 100\r\nSetvalue Y = 200\r\n"
         "Setvalue INT = 300\r\ndelta C Tolerance = 4\r\n\r\n"
         "[Sensor 2]\r\nSensor Enable = 1\r\nFixed Setvalue = 1\r\nSetvalue X = 11\r\nSetvalue Y = 22\r\n"
         "Setvalue INT = 33\r\n");
    // Not fixed: the row's set values are dimmed, the sensor panel's editable on white.
    for (int control : {SENSROWP_SET_X, SENSROWP_SET_Y, SENSROWP_SET_INT})
        EXPECT_TRUE(Dimmed(Row(1), control));
    // The tolerance is not a set value, so it stays editable in the row even though the sensor is
    // not fixed.
    EXPECT_FALSE(Dimmed(Row(1), SENSROWP_TOLERANCE));
    // VAL_HOT makes the control operable by the user; the fixed sensor below has VAL_INDICATOR,
    // which only displays.
    EXPECT_EQ(AttrOf(SensorPanel(1), PAGEPC4_SET_X, ATTR_CTRL_MODE), VAL_HOT);
    EXPECT_EQ(AttrOf(SensorPanel(1), PAGEPC4_SET_X, ATTR_TEXT_BGCOLOR), VAL_WHITE);
    // Not fixed does not mean empty: a load still puts the configured value on the panel as the
    // starting point.
    EXPECT_EQ(IntOf(SensorPanel(1), PAGEPC4_SET_X), 100);
    // Fixed: undimmed in the row, read-only light grey on the sensor panel.
    for (int control : {SENSROWP_SET_X, SENSROWP_SET_Y, SENSROWP_SET_INT})
        EXPECT_FALSE(Dimmed(Row(2), control));
    EXPECT_EQ(AttrOf(SensorPanel(2), PAGEPC4_SET_Y, ATTR_CTRL_MODE), VAL_INDICATOR);
    EXPECT_EQ(AttrOf(SensorPanel(2), PAGEPC4_SET_Y, ATTR_TEXT_BGCOLOR), MakeColor(224, 224, 224));
    EXPECT_EQ(IntOf(SensorPanel(2), PAGEPC4_SET_INT), 33);
    // SetValueTable counts from 0, so sensor 2 is entry 1. Slots, in contrast, is indexed by the
    // sensor number.
    EXPECT_EQ(SetValueTable[1].fixedSetvalue, 1);

    // A value typed (taught) on sensor 1's panel survives an edit of any row's tolerance ...
    ASSERT_EQ(UiTest_EnterValue(SensorPanel(1), PAGEPC4_SET_Y, 777), 0);
    // Tolerances are edited in sensor 1's own row and in another one, because either could trigger
    // a copy of set values to the panels. If such a copy ignored the Fixed Setvalue box, 777 would
    // fall back to the loaded 200.
    ASSERT_EQ(UiTest_EnterValue(Row(1), SENSROWP_TOLERANCE, 12), 0);
    ASSERT_EQ(UiTest_EnterValue(Row(2), SENSROWP_TOLERANCE, 13), 0);
    EXPECT_EQ(IntOf(SensorPanel(1), PAGEPC4_SET_Y), 777);
    EXPECT_EQ(SetValueTable[0].deltaCTolerance, 12);
    EXPECT_EQ(SetValueTable[1].deltaCTolerance, 13);
    // ... while a fixed sensor's panel follows its row at once.
    ASSERT_EQ(UiTest_EnterValue(Row(2), SENSROWP_SET_X, -5), 0);
    EXPECT_EQ(IntOf(SensorPanel(2), PAGEPC4_SET_X), -5);
    // Unticking Fixed Setvalue leaves sensor 2's values on its panel and makes them editable.
    ASSERT_EQ(UiTest_EnterValue(Row(2), SENSROWP_FIXED, 0), 0);
    EXPECT_EQ(AttrOf(SensorPanel(2), PAGEPC4_SET_X, ATTR_CTRL_MODE), VAL_HOT);
    EXPECT_TRUE(Dimmed(Row(2), SENSROWP_SET_X));
    EXPECT_EQ(SetValueTable[1].fixedSetvalue, 0);

    // Loading a configuration replaces the taught value with the configured one.
    load("[Sensor 1]\r\nSensor Enable = 1\r\nSetvalue Y = 201\r\n");
    EXPECT_EQ(IntOf(SensorPanel(1), PAGEPC4_SET_Y), 201);
}

// The two flags are exclusive, but a file can hold any combination. The test loads all four and
// then ticks the boxes by hand, expecting one on and one off each time.
TEST_F(ConfigTest, FileNameFlagsEndWithExactlyOneOn) {
    struct Case {
        int manual, automatic, expectManual, expectAutomatic;
    };
    // In all four cases the automatic flag stands as loaded and the manual one becomes its
    // opposite. Thus 0,0 ends as manual because automatic is 0, and 1,1 ends as automatic because
    // automatic is 1.
    for (const Case& c : {Case{0, 0, 1, 0}, Case{1, 1, 0, 1}, Case{1, 0, 1, 0}, Case{0, 1, 0, 1}}) {
        SCOPED_TRACE(std::to_string(c.manual) + std::to_string(c.automatic));
        // Saving is switched on in the file because the output elements are hidden without it, and
        // the visibility check below would then say nothing about the file name flags.
        load("[Output File Configuration]\r\nSave data to file = 1\r\nFilename Manually = " +
             std::to_string(c.manual) + "\r\nFilename Automatically = " + std::to_string(c.automatic) +
             "\r\n");
        EXPECT_EQ(IntOf(Panels.outputPanel, OUTPUTP_MANUAL), c.expectManual);
        EXPECT_EQ(IntOf(Panels.outputPanel, OUTPUTP_AUTO), c.expectAutomatic);
        EXPECT_EQ(Visible(Panels.outputPanel, OUTPUTP_PRODPARAM_1), c.expectAutomatic == 1);
    }
    // Ticking one box sets the other to its opposite.
    ASSERT_EQ(UiTest_EnterValue(Panels.outputPanel, OUTPUTP_MANUAL, 1), 0);
    EXPECT_EQ(IntOf(Panels.outputPanel, OUTPUTP_AUTO), 0);
    EXPECT_FALSE(Visible(Panels.outputPanel, OUTPUTP_PRODPARAM_5));
    ASSERT_EQ(UiTest_EnterValue(Panels.outputPanel, OUTPUTP_AUTO, 1), 0);
    EXPECT_EQ(IntOf(Panels.outputPanel, OUTPUTP_MANUAL), 0);
    EXPECT_TRUE(Visible(Panels.outputPanel, OUTPUTP_PRODPARAM_5));
}

// The save box governs all the other output elements, and the file name mode governs the product
// parameter boxes within them. The test goes from off to on to off and switches to manual in
// between, so that switching off is also tried with some elements already hidden.
TEST_F(ConfigTest, SaveDataBoxShowsAndHidesTheOutputElements) {
    // The file does not mention saving, which leaves it off. Automatic naming is chosen so that
    // the product parameter boxes are among the elements that appear once saving is ticked.
    load("[Output File Configuration]\r\nFilename Automatically = 1\r\n");
    const int out = Panels.outputPanel;
    std::vector<int> elements = {OUTPUTP_DIR_BUTTON, OUTPUTP_DIR,  OUTPUTP_EXT,
                                 OUTPUTP_MANUAL,     OUTPUTP_AUTO, OUTPUTP_SAVE_INFO};
    // This loop and the next step through control constants by number, so they rely on the ids of
    // each group being consecutive and in ascending order.
    for (int control = OUTPUTP_PRODPARAM_1; control <= OUTPUTP_PRODPARAM_10; ++control)
        elements.push_back(control);
    for (int control = OUTPUTP_SAVE_DATA_1; control <= OUTPUTP_SAVE_DATA_16; ++control)
        elements.push_back(control);
    for (int control : elements)
        EXPECT_FALSE(Visible(out, control)) << control;
    // The save box itself must stay visible, since it is the way to bring the others back.
    EXPECT_TRUE(Visible(out, OUTPUTP_SAVE));
    ASSERT_EQ(UiTest_EnterValue(out, OUTPUTP_SAVE, 1), 0);
    for (int control : elements)
        EXPECT_TRUE(Visible(out, control)) << control;
    ASSERT_EQ(UiTest_EnterValue(out, OUTPUTP_MANUAL, 1), 0);
    EXPECT_FALSE(Visible(out, OUTPUTP_PRODPARAM_1));
    ASSERT_EQ(UiTest_EnterValue(out, OUTPUTP_SAVE, 0), 0);
    for (int control : elements)
        EXPECT_FALSE(Visible(out, control)) << control;
}

// A product parameter that is off cannot be part of a file name. Its box on the output panel is
// therefore cleared and dimmed, both when a file says otherwise and when the parameter is switched
// off by hand.
TEST_F(ConfigTest, ProductParameterOffClearsAndDimsItsFileNameBox) {
    // Parameter 4 is enabled and chosen for the file name. Parameter 5 is chosen for the file name
    // but not enabled itself, which is the contradiction the refresh has to resolve.
    load("[Product Parameters]\r\nEnable Parameter 4 = 1\r\nParameter 4 = \"Lot\"\r\n\r\n"
         "[Output File Configuration]\r\nEnable Product Parameter 4 = 1\r\nEnable Product Parameter 5 = "
         "1\r\n");
    const int prod = Panels.productParameterPanel, out = Panels.outputPanel;
    EXPECT_EQ(IntOf(out, OUTPUTP_PRODPARAM_4), 1);
    // Parameter 5 is off in the file: its box was cleared and dimmed by the refresh.
    EXPECT_EQ(IntOf(out, OUTPUTP_PRODPARAM_5), 0);
    EXPECT_TRUE(Dimmed(out, OUTPUTP_PRODPARAM_5));
    EXPECT_TRUE(Dimmed(prod, PRODPARAP_PARAM_5));

    ASSERT_EQ(UiTest_EnterValue(prod, PRODPARAP_ENABLE_4, 0), 0);
    EXPECT_EQ(IntOf(out, OUTPUTP_PRODPARAM_4), 0);
    EXPECT_TRUE(Dimmed(out, OUTPUTP_PRODPARAM_4));
    EXPECT_TRUE(Dimmed(prod, PRODPARAP_PARAM_4));
    // ProductParameterTable counts from 0, so parameter 4 is entry 3.
    EXPECT_EQ(ProductParameterTable[3].enabled, 0);

    // Switching the parameter on again makes its box usable but does not tick it: the earlier
    // choice was cleared, not remembered, so the value below stays 0.
    ASSERT_EQ(UiTest_EnterValue(prod, PRODPARAP_ENABLE_4, 1), 0);
    EXPECT_FALSE(Dimmed(out, OUTPUTP_PRODPARAM_4));
    EXPECT_FALSE(Dimmed(prod, PRODPARAP_PARAM_4));
    EXPECT_EQ(IntOf(out, OUTPUTP_PRODPARAM_4), 0);
    EXPECT_EQ(ProductParameterTable[3].enabled, 1);
}

// Mode 0 needs interval and cycles, mode 1 the interval alone, and mode 2 neither.
TEST_F(ConfigTest, RecordModeDecidesIntervalAndCycles) {
    struct Case {
        int mode;
        bool interval, cycles;
    };
    const int rec = Panels.recordModePanel;
    // Mode 2 stands at both ends. The second case therefore has to show both fields from hidden,
    // the third has to hide just the cycles, and the last has to hide the interval.
    for (const Case& c :
         {Case{2, false, false}, Case{0, true, true}, Case{1, true, false}, Case{2, false, false}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(UiTest_EnterValue(rec, RECCONFP_MODE, c.mode), 0);
        EXPECT_EQ(Visible(rec, RECCONFP_INTERVAL), c.interval);
        EXPECT_EQ(Visible(rec, RECCONFP_CYCLES), c.cycles);
    }
    // Any other mode changes nothing.
    load("[Record Mode Configuration]\r\nSelect data recording mode = 9\r\n");
    // Both fields were hidden by the last case, mode 2, and must still be so after mode 9 was
    // loaded.
    EXPECT_FALSE(Visible(rec, RECCONFP_INTERVAL));
    EXPECT_FALSE(Visible(rec, RECCONFP_CYCLES));
}

// Switches the connection panel from serial to TCP and back. Every element has to change in both
// directions, and the choice must be in slot 0, the connection panel's own slot, right after the
// entry.
TEST_F(ConfigTest, ConnectionPanelShowsTheElementsOfItsLinkKind) {
    const int com = Panels.connectionPanel;
    // The host field is a combo box, so its visibility is asked through the combo attribute call.
    // The return code is checked inside, which keeps a failed query from passing as a plain
    // visible or hidden answer.
    auto comboVisible = [&] {
        int v = -1;
        EXPECT_EQ(Combo_GetComboAttribute(com, COMCONFP_HOST, COMBO_ATTR_VISIBLE, &v), 0);
        return v != 0;
    };
    EXPECT_TRUE(Visible(com, COMCONFP_COMPORT)) << "start-up refresh: RS-232";
    EXPECT_FALSE(comboVisible());
    ASSERT_EQ(UiTest_EnterValue(com, COMCONFP_PROTOCOL, 1), 0);
    EXPECT_FALSE(Visible(com, COMCONFP_COMPORT));
    EXPECT_FALSE(Visible(com, COMCONFP_BAUD));
    EXPECT_TRUE(comboVisible());
    EXPECT_TRUE(Visible(com, COMCONFP_PORTNUM));
    EXPECT_EQ(Slots[0].protocol, PROTOCOL_TCP);
    ASSERT_EQ(UiTest_EnterValue(com, COMCONFP_PROTOCOL, 0), 0);
    EXPECT_TRUE(Visible(com, COMCONFP_COMPORT));
    EXPECT_TRUE(Visible(com, COMCONFP_BAUD));
    EXPECT_FALSE(comboVisible());
    EXPECT_FALSE(Visible(com, COMCONFP_PORTNUM));
    EXPECT_EQ(Slots[0].protocol, PROTOCOL_RS232);
}

// Each host entered goes to the top of the list. One already listed is moved rather than added,
// and beyond ten entries the one at the bottom is dropped.
TEST_F(ConfigTest, HostListKeepsTheMostRecentFirstWithoutDuplicatesAtMostTen) {
    const int com = Panels.connectionPanel;
    for (const char* host : {"a.local", "b.local", "c.local"})
        ASSERT_EQ(UiTest_EnterText(com, COMCONFP_HOST, host), 0);
    EXPECT_EQ(HostList(), (std::vector<std::string>{"c.local", "b.local", "a.local"}));
    EXPECT_STREQ(Slots[0].hostName, "c.local");
    // The third entry typed again moves to the top.
    ASSERT_EQ(UiTest_EnterText(com, COMCONFP_HOST, "a.local"), 0);
    EXPECT_EQ(HostList(), (std::vector<std::string>{"a.local", "c.local", "b.local"}));
    EXPECT_EQ(TextOf(com, COMCONFP_HOST), "a.local");
    // Eleven distinct hosts: the oldest goes.
    for (int i = 1; i <= 8; ++i)
        ASSERT_EQ(UiTest_EnterText(com, COMCONFP_HOST, ("10.0.0." + std::to_string(i)).c_str()), 0);
    std::vector<std::string> list = HostList();
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front(), "10.0.0.8");
    EXPECT_EQ(list.back(), "c.local");
    // One more host pushes out c.local, so a.local is now last. Its age counts from the second
    // time it was entered, not the first.
    ASSERT_EQ(UiTest_EnterText(com, COMCONFP_HOST, "10.0.0.9"), 0);
    list = HostList();
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front(), "10.0.0.9");
    EXPECT_EQ(list.back(), "a.local");
}

TEST_F(ConfigTest, AcceptHandsTheSettingsToTheOpeningRowOnlyAndCloseBoxToNone) {
    for (int n = 1; n <= 8; ++n)
        ASSERT_EQ(UiTest_EnterValue(Row(n), SENSROWP_ENABLE, 1), 0);
    ASSERT_EQ(InstallPopup(Panels.sensorConfigPanel), 0);
    ASSERT_EQ(UiTest_PressButton(Row(6), SENSROWP_CONNECT), 0);
    const int com = Panels.connectionPanel;
    EXPECT_TRUE(UiTest_IsShown(com));
    EXPECT_EQ(TextOf(com, COMCONFP_TARGET), "Sensor 6");
    ASSERT_EQ(UiTest_EnterValue(com, COMCONFP_PROTOCOL, 1), 0);
    ASSERT_EQ(UiTest_EnterText(com, COMCONFP_HOST, "sensor6.local"), 0);
    ASSERT_EQ(UiTest_EnterText(com, COMCONFP_PORTNUM, "4001x"), 0);
    ASSERT_EQ(UiTest_PressButton(com, COMCONFP_ACCEPT), 0);

    EXPECT_FALSE(UiTest_IsShown(com));
    EXPECT_TRUE(UiTest_IsShown(Panels.sensorConfigPanel));
    EXPECT_EQ(IntOf(Row(6), SENSROWP_PROTOCOL), 1);
    EXPECT_EQ(TextOf(Row(6), SENSROWP_HOST), "sensor6.local");
    EXPECT_EQ(TextOf(Row(6), SENSROWP_PORTNUM), "4001x") << "passed on unconverted";
    EXPECT_TRUE(Visible(Row(6), SENSROWP_HOST));
    EXPECT_FALSE(Visible(Row(6), SENSROWP_COMPORT));
    EXPECT_EQ(Slots[6].protocol, PROTOCOL_TCP);
    EXPECT_STREQ(Slots[6].hostName, "sensor6.local");
    EXPECT_TRUE(Visible(SensorPanel(6), PAGEPC4_HOST));
    EXPECT_EQ(TextOf(SensorPanel(6), PAGEPC4_HOST), "sensor6.local");
    for (int n : {1, 2, 3, 4, 5, 7, 8}) {
        EXPECT_EQ(IntOf(Row(n), SENSROWP_PROTOCOL), 0) << n;
        EXPECT_EQ(TextOf(Row(n), SENSROWP_HOST), "") << n;
    }
    EXPECT_TRUE(popups_.messages().empty());

    // Opened from row 2, closed by its close box: nothing handed over, no message.
    ASSERT_EQ(UiTest_PressButton(Row(2), SENSROWP_CONNECT), 0);
    EXPECT_EQ(TextOf(com, COMCONFP_TARGET), "Sensor 2");
    EXPECT_EQ(TextOf(com, COMCONFP_HOST), "sensor6.local") << "the panel keeps its values";
    // ... and says so on itself, as row 2 holds other settings than those shown.
    EXPECT_TRUE(Visible(com, COMCONFP_NOTE));
    EXPECT_NE(TextOf(com, COMCONFP_NOTE).find("not necessarily the row's own"), std::string::npos)
        << TextOf(com, COMCONFP_NOTE);
    ASSERT_EQ(UiTest_ClosePanel(com), 0);
    EXPECT_FALSE(UiTest_IsShown(com));
    EXPECT_TRUE(UiTest_IsShown(Panels.sensorConfigPanel));
    EXPECT_EQ(IntOf(Row(2), SENSROWP_PROTOCOL), 0);
    EXPECT_EQ(TextOf(Row(2), SENSROWP_HOST), "");
    EXPECT_TRUE(popups_.messages().empty());
}

// Right-clicks each listed control and compares the whole message, so leading spaces and line
// breaks in the texts count too.
TEST_F(ConfigTest, RightClickShowsTheHelpTexts) {
    struct Case {
        int control;
        const char* text;
    };
    const Case cases[] = {
        {COMCONFP_PROTOCOL, " Select RS232 or TCP/IP Interface. "},
        {COMCONFP_COMPORT, " Select a serial COM-PORT."},
        {COMCONFP_BAUD,
         "Select the Baudrate for data transfer. \n\nAttention! Sensor and user surface \nmust work with "
         "the same Baudrate. "},
        {COMCONFP_HOST, " Select a Server by name or IP address."},
        {COMCONFP_PORTNUM, " Select a port number."},
        {COMCONFP_TEST, " Try to connect sensor."},
        {COMCONFP_ACCEPT, " Accept settings and close panel."},
    };
    ASSERT_EQ(UiTest_EnterValue(Panels.connectionPanel, COMCONFP_PROTOCOL, 1), 0); // the host combo shown
    for (const Case& c : cases) {
        popups_.clear();
        // The right click goes to the test and accept buttons as well. It must bring up their help
        // and must not act as a press.
        ASSERT_EQ(UiTest_Mouse(Panels.connectionPanel, c.control, EVENT_RIGHT_CLICK), 0);
        EXPECT_EQ(messageTexts(), std::vector<std::string>{std::string("INFO!|") + c.text});
    }
    // A right click starts nothing: no test ran, nothing was handed over.
    EXPECT_EQ(TextOf(Panels.connectionPanel, COMCONFP_STATUS), "");
}

// Runs the directory dialog twice, first with an empty answer, which must change nothing, then
// with a directory, which must reach both the field and ConfigFilePath.
TEST_F(ConfigTest, OutputDirectoryDialog) {
    const int out = Panels.outputPanel;
    ASSERT_EQ(UiTest_EnterValue(out, OUTPUTP_SAVE, 1), 0);
    // Copied into a string, so that a later change of ConfigFilePath cannot change the value
    // compared with.
    const std::string before = ConfigFilePath;
    popups_.answerDir("");
    ASSERT_EQ(UiTest_PressButton(out, OUTPUTP_DIR_BUTTON), 0);
    EXPECT_EQ(TextOf(out, OUTPUTP_DIR), "D:");
    EXPECT_EQ(std::string(ConfigFilePath), before);

    popups_.answerDir(dir_.file("out"));
    ASSERT_EQ(UiTest_PressButton(out, OUTPUTP_DIR_BUTTON), 0);
    EXPECT_EQ(TextOf(out, OUTPUTP_DIR), dir_.file("out"));
    EXPECT_EQ(std::string(ConfigFilePath), dir_.file("out"));
    // shown() lists the dialogs of both presses, so index 1 is the second one.
    ASSERT_EQ(popups_.shown().size(), 2u);
    EXPECT_EQ(popups_.shown()[1].kind, PopupKind::DirSelect);
    EXPECT_EQ(popups_.shown()[1].title, "Select Directory");
}
