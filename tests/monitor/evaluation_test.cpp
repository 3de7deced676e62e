// Evaluation and display of measurements, and the monitoring panels' callbacks, on the station's
// real panels: delta C and its verdict, counters, histories, teaching, chart clearing, views.
#include "link/exchange.h"
#include "link/slots.h"
#include "monitor/evaluation.h"
#include "runtime/ui/uitest.h"
#include "runtime/ui/userint.h"
#include "tests/monitor/run_fixture.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {
int sensorPanel(int n) {
    return Panels.sensorPanels[static_cast<std::size_t>(n - 1)];
}
int compactPanel(int n) {
    return Panels.compactSensorPanels[static_cast<std::size_t>(n - 1)];
}
int chartPage(int n, int page) {
    return Panels.chartPages[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(page)];
}
int intValue(int panel, int control) {
    int v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}
double doubleValue(int panel, int control) {
    double v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}
int markOf(int panel, int control) {
    int v = 0;
    GetCtrlAttribute(panel, control, ATTR_MARK_COLOR, &v);
    return v;
}
void setSetValues(int n, int x, int y, int intensity) {
    SetCtrlVal(sensorPanel(n), PAGEPC4_SET_X, x);
    SetCtrlVal(sensorPanel(n), PAGEPC4_SET_Y, y);
    SetCtrlVal(sensorPanel(n), PAGEPC4_SET_INT, intensity);
}
// Puts a measurement into CurrentMeasurement as the link would leave it and evaluates it.
void evaluate(int n, std::array<std::int16_t, 16> words) {
    CurrentMeasurement.data = words;
    EvaluateMeasurement(n);
}
std::array<std::int16_t, 16> colour(int x, int y, int intensity) {
    std::array<std::int16_t, 16> w{};
    w[3] = static_cast<std::int16_t>(x);
    w[4] = static_cast<std::int16_t>(y);
    w[5] = static_cast<std::int16_t>(intensity);
    w[6] = 777; // the sensor's own seventh word, replaced by delta C
    return w;
}

class Evaluation : public RunTest {
  protected:
    // Sensor n's tolerance comes from its configuration; sensor 3's set values are fixed.
    void SetUp() override {
        RunTest::SetUp();
        StationConfig c;
        const int tolerances[8] = {5, 4, 100, 0, 10, -1, 100, 100};
        for (int n = 1; n <= 8; ++n) {
            SensorConfig s;
            s.n = n;
            // Appended, not `"S" + std::to_string(n)`: GCC 12 at -O3 reports a false -Wrestrict there.
            s.name = "S";
            s.name += std::to_string(n);
            s.tolerance = tolerances[n - 1];
            if (n == 3) {
                s.fixedSetvalue = 1;
                s.setX = 11;
                s.setY = 12;
                s.setInt = 13;
            }
            c.sensors.push_back(s);
        }
        startWith(c);
        PrepareDisplays();
    }
};
} // namespace

TEST_F(Evaluation, DeltaCVerdictAndDisplays) {
    struct Case {
        const char* what;
        int sensor;
        std::array<int, 3> set;
        std::array<int, 3> present;
        int deltaC;
        bool out;
    };
    const Case cases[] = {
        {"3-4-5 triangle, equal to the tolerance 5", 1, {0, 0, 0}, {3, 4, 0}, 5, false},
        {"one above the tolerance 4", 2, {0, 0, 0}, {3, 4, 0}, 5, true},
        {"10.8 is cut to 10", 5, {100, 200, 300}, {110, 204, 301}, 10, false},
        {"present equal to set: 0 within tolerance 0", 4, {-7, 8, -9}, {-7, 8, -9}, 0, false},
        {"a negative tolerance marks everything", 6, {1, 1, 1}, {1, 1, 1}, 0, true},
        {"a distance above 32767 wraps to negative", 7, {0, 0, 0}, {32767, 32767, 0}, 46339 - 65536, true},
        {"set values read as 16-bit signed", 8, {-32768, 0, 0}, {32767, 0, 0}, 65535 - 65536, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setSetValues(c.sensor, c.set[0], c.set[1], c.set[2]);
        evaluate(c.sensor, colour(c.present[0], c.present[1], c.present[2]));
        EXPECT_EQ(CurrentMeasurement.DATA(7), c.deltaC) << "delta C replaces DATA7 for the record row";
        EXPECT_EQ(intValue(sensorPanel(c.sensor), PAGEPC4_DELTA_C), c.deltaC);
        EXPECT_EQ(intValue(compactPanel(c.sensor), PAGEPC8_DELTA_C), c.deltaC);
        EXPECT_EQ(intValue(sensorPanel(c.sensor), PAGEPC4_ACT_X), c.present[0]);
        EXPECT_EQ(intValue(sensorPanel(c.sensor), PAGEPC4_ACT_Y), c.present[1]);
        EXPECT_EQ(intValue(sensorPanel(c.sensor), PAGEPC4_ACT_INT), c.present[2]);
        EXPECT_EQ(doubleValue(sensorPanel(c.sensor), PAGEPC4_COUNTER), 1.0);
        EXPECT_EQ(doubleValue(compactPanel(c.sensor), PAGEPC8_COUNTER), 1.0);
        const int mark = c.out ? 0xFF0000 : VAL_TRANSPARENT;
        EXPECT_EQ(markOf(sensorPanel(c.sensor), PAGEPC4_DELTA_C), mark);
        EXPECT_EQ(markOf(compactPanel(c.sensor), PAGEPC8_DELTA_C), mark);
        for (int page = 0; page < 3; ++page)
            EXPECT_EQ(markOf(chartPage(c.sensor, page), CHART_GRAPH), mark);
    }
}

TEST_F(Evaluation, ABackInToleranceMeasurementRemovesTheMarking) {
    setSetValues(1, 0, 0, 0);
    evaluate(1, colour(30, 40, 0));
    EXPECT_EQ(markOf(sensorPanel(1), PAGEPC4_DELTA_C), 0xFF0000);
    evaluate(1, colour(3, 4, 0));
    EXPECT_EQ(markOf(sensorPanel(1), PAGEPC4_DELTA_C), VAL_TRANSPARENT);
    EXPECT_EQ(markOf(chartPage(1, 1), CHART_GRAPH), VAL_TRANSPARENT);
    EXPECT_EQ(measurementCounter[0], 2.0);
}

TEST_F(Evaluation, HistoriesAfterTheFirstAndThe1001stMeasurement) {
    setSetValues(2, 0, 0, 0);
    auto measurement = [](int i) {
        std::array<std::int16_t, 16> w = colour(i, -i, 2 * i);
        w[0] = static_cast<std::int16_t>(i);
        w[1] = static_cast<std::int16_t>(-i);
        w[2] = static_cast<std::int16_t>(i % 7);
        return w;
    };
    evaluate(2, measurement(1));
    const SensorHistories& h = Histories[1];
    for (int i = 0; i < 1998; ++i)
        ASSERT_EQ(h.deltaCHistory[static_cast<std::size_t>(i)], 0) << i;
    EXPECT_EQ(h.deltaCHistory[1998], 2); // sqrt(1 + 1 + 4) = 2.449
    EXPECT_EQ(h.deltaCHistory[1999], 4) << "the tolerance in force";
    EXPECT_EQ(h.valueHistory[2997], 1);
    EXPECT_EQ(h.valueHistory[2998], -1);
    EXPECT_EQ(h.valueHistory[2999], 2);
    EXPECT_EQ(h.dataHistory[2997], 1);
    EXPECT_EQ(h.dataHistory[2998], -1);
    EXPECT_EQ(h.dataHistory[2999], 1);
    EXPECT_EQ(h.dataHistory[2996], 0);

    for (int i = 2; i <= 1001; ++i)
        evaluate(2, measurement(i));
    // The first measurement has fallen out; the oldest point is the second, the newest the 1001st.
    EXPECT_EQ(h.dataHistory[0], 2);
    EXPECT_EQ(h.dataHistory[1], -2);
    EXPECT_EQ(h.valueHistory[2], 4);
    EXPECT_EQ(h.dataHistory[2997], 1001);
    EXPECT_EQ(h.valueHistory[2999], 2002);
    for (int i = 0; i < 1000; ++i)
        EXPECT_NE(h.valueHistory[static_cast<std::size_t>(3 * i)], 0) << i;
    EXPECT_EQ(measurementCounter[1], 1001.0);
    EXPECT_EQ(doubleValue(compactPanel(2), PAGEPC8_COUNTER), 1001.0);
}

TEST_F(Evaluation, AShortFrameLeavesTheMissingWordsZero) {
    setSetValues(1, 0, 0, 0);
    // A 12-byte answer: DATA1 to DATA6 from the frame, the rest 0 before delta C replaces DATA7.
    MeasurementWords.fill(0xFFFF);
    Slots[1].answerLength = 12;
    for (int i = 0; i < 12; ++i)
        Slots[1].rxBuffer[8 + i] = static_cast<std::uint8_t>(i == 6 ? 3 : (i == 8 ? 4 : 0));
    CopyDataWords(1);
    MirrorMeasurementWords();
    EvaluateMeasurement(1);
    EXPECT_EQ(CurrentMeasurement.DATA(4), 3);
    EXPECT_EQ(CurrentMeasurement.DATA(5), 4);
    EXPECT_EQ(CurrentMeasurement.DATA(7), 5);
    for (int k = 8; k <= 16; ++k)
        EXPECT_EQ(CurrentMeasurement.DATA(k), 0) << k;
}

TEST_F(Evaluation, PrepareDisplaysResetsCountersAndHistoriesOfEverySensor) {
    for (int n = 1; n <= 8; ++n)
        evaluate(n, colour(5, 5, 5));
    PrepareDisplays();
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(measurementCounter[static_cast<std::size_t>(n - 1)], 0.0);
        EXPECT_EQ(doubleValue(sensorPanel(n), PAGEPC4_COUNTER), 0.0);
        EXPECT_EQ(doubleValue(compactPanel(n), PAGEPC8_COUNTER), 0.0);
        EXPECT_EQ(Histories[static_cast<std::size_t>(n - 1)].valueHistory[2999], 0);
        int points = 0;
        GetCtrlAttribute(chartPage(n, 2), CHART_GRAPH, ATTR_POINTS_PER_SCREEN, &points);
        EXPECT_EQ(points, 1001);
    }
    EXPECT_EQ(intValue(sensorPanel(4), PAGEPC4_ACT_X), 5) << "present values keep what they showed";
}

TEST_F(Evaluation, ClearingFromTheSecondChartPageOfSensor5ClearsOnlySensor5) {
    for (int n : {4, 5, 6}) {
        setSetValues(n, 0, 0, 0);
        evaluate(n, colour(9, 9, 9));
        evaluate(n, colour(8, 8, 8));
    }
    ASSERT_EQ(UiTest_PressButton(chartPage(5, 1), CHART_RESET), 0);
    for (int v : Histories[4].deltaCHistory)
        ASSERT_EQ(v, 0);
    for (int v : Histories[4].valueHistory)
        ASSERT_EQ(v, 0);
    for (int v : Histories[4].dataHistory)
        ASSERT_EQ(v, 0);
    EXPECT_EQ(Histories[3].valueHistory[2999], 8) << "sensor 4 untouched";
    EXPECT_EQ(Histories[5].valueHistory[2999], 8) << "sensor 6 untouched";
    EXPECT_EQ(measurementCounter[4], 2.0) << "the counter keeps counting";
    evaluate(5, colour(7, 7, 7));
    EXPECT_EQ(measurementCounter[4], 3.0);
    EXPECT_EQ(Histories[4].valueHistory[2999], 7);
    EXPECT_EQ(Histories[4].valueHistory[2996], 0) << "continues from the cleared state";
}

TEST_F(Evaluation, TeachTakesThePresentValuesUnlessTheSetValuesAreFixed) {
    for (int n : {2, 3})
        evaluate(n, colour(-120, 345, 32767));

    // Not fixed: the question, then the present values become the set values; No leaves them.
    setSetValues(2, 1, 2, 3);
    popups_.answerConfirm(false);
    UiTest_Mouse(sensorPanel(2), PAGEPC4_SET_Y, EVENT_RIGHT_CLICK);
    EXPECT_EQ(intValue(sensorPanel(2), PAGEPC4_SET_X), 1);
    popups_.answerConfirm(true);
    UiTest_Mouse(sensorPanel(2), PAGEPC4_SET_X, EVENT_RIGHT_CLICK);
    ASSERT_EQ(popups_.shown().size(), 2u);
    EXPECT_EQ(popups_.shown()[1].title, "ATTENTION!");
    EXPECT_EQ(popups_.shown()[1].text,
              "Do you want to teach the present \nX Y Int respectively s i M values as setvalues?");
    EXPECT_EQ(intValue(sensorPanel(2), PAGEPC4_SET_X), -120);
    EXPECT_EQ(intValue(sensorPanel(2), PAGEPC4_SET_Y), 345);
    EXPECT_EQ(intValue(sensorPanel(2), PAGEPC4_SET_INT), 32767);

    // Fixed (from the configuration): no question, the configured set values stay.
    popups_.clear();
    UiTest_Mouse(sensorPanel(3), PAGEPC4_SET_INT, EVENT_RIGHT_CLICK);
    EXPECT_TRUE(popups_.shown().empty());
    EXPECT_EQ(intValue(sensorPanel(3), PAGEPC4_SET_X), 11);
    EXPECT_EQ(intValue(sensorPanel(3), PAGEPC4_SET_INT), 13);
}

TEST_F(Evaluation, StatusHelpViewsAndWindowRestore) {
    UiTest_Mouse(sensorPanel(6), PAGEPC4_STATUS, EVENT_RIGHT_CLICK);
    UiTest_Mouse(compactPanel(2), PAGEPC8_STATUS, EVENT_RIGHT_CLICK);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0], "INFO!| Displays serial interface status messages.");
    EXPECT_EQ(messages()[1], messages()[0]);

    struct View {
        int item;
        int shown;
    };
    for (View v :
         {View{MENUBAR_VIEW_ALL, 2}, View{MENUBAR_VIEW_SENSORS5TO8, 1}, View{MENUBAR_VIEW_SENSORS1TO4, 0}}) {
        ASSERT_EQ(choose(v.item), 0);
        for (int page = 0; page < 3; ++page)
            EXPECT_EQ(UiTest_IsShown(Panels.pagePanels[static_cast<std::size_t>(page)]), page == v.shown)
                << v.item;
    }

    for (int panel : {Panels.pagePanels[0], sensorPanel(3), compactPanel(8)}) {
        SetPanelSize(Panels.mainPanel, 300, 400);
        UiTest_Mouse(panel, 0, EVENT_RIGHT_DOUBLE_CLICK);
        int width = 0, height = 0;
        GetPanelAttribute(Panels.mainPanel, ATTR_WIDTH, &width);
        GetPanelAttribute(Panels.mainPanel, ATTR_HEIGHT, &height);
        EXPECT_EQ(width, 790);
        EXPECT_EQ(height, 548);
    }
}
