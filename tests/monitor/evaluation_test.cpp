// Evaluation and display of measurements, and the monitoring panels' callbacks, on the station's
// real panels: delta C and its verdict, counters, histories, teaching, chart clearing, views.
#include "link/frame_reader.h"
#include "link/slots.h"
#include "monitor/evaluation.h"
#include "runtime/core/eventloop.h"
#include "runtime/files/files.h"
#include "runtime/ui/internal.h"
#include "runtime/ui/stripchart.h"
#include "runtime/ui/uitest.h"
#include "runtime/ui/userint.h"
#include "tests/monitor/run_fixture.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <gtest/gtest.h>

#include <cmath>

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
// Typed into the sensor panel's set-value fields, as the user does; the evaluation takes them from
// there.
void setSetValues(int n, int x, int y, int intensity) {
    ASSERT_EQ(UiTest_EnterValue(sensorPanel(n), PAGEPC4_SET_X, x), 0);
    ASSERT_EQ(UiTest_EnterValue(sensorPanel(n), PAGEPC4_SET_Y, y), 0);
    ASSERT_EQ(UiTest_EnterValue(sensorPanel(n), PAGEPC4_SET_INT, intensity), 0);
}
// Evaluates a measurement of sensor n as the reader hands it out; returns it as evaluation left it.
Measurement evaluate(int n, std::array<std::int16_t, 16> words) {
    Measurement m;
    m.sensor = n;
    m.data = words;
    m.arrival = Timer();
    EvaluateMeasurement(m);
    return m;
}
std::array<std::int16_t, 16> colour(int x, int y, int intensity) {
    std::array<std::int16_t, 16> w{};
    w[3] = static_cast<std::int16_t>(x);
    w[4] = static_cast<std::int16_t>(y);
    w[5] = static_cast<std::int16_t>(intensity);
    w[6] = 777; // the sensor's own seventh word, replaced by delta C
    return w;
}

// What a field shows on screen (not its stored value), and the colour behind the text.
QString shownText(int panel, int control) {
    return rt::ShownText(*rt::FindControl(panel, control, "test"));
}
QColor shownBackground(int panel, int control) {
    return rt::FindControl(panel, control, "test")->widget->palette().color(QPalette::Base);
}
rt::StripChart& chartOf(int n, int page) {
    return *rt::FindControl(chartPage(n, page), CHART_GRAPH, "test")->chart;
}
// Lets the event loop run long enough for a few display ticks.
void processEventsFor(double seconds) {
    const double until = Timer() + seconds;
    while (Timer() < until)
        ProcessSystemEvents();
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
        // Beyond 32767 the low 16 bits of the truncated distance read negative: out of tolerance.
        {"32767 is the largest positive delta C", 7, {0, 0, 0}, {32767, 0, 0}, 32767, true},
        {"32768 reads as -32768", 8, {-1, 0, 0}, {32767, 0, 0}, -32768, true},
        {"46339.0 reads as -19197", 7, {0, 0, 0}, {32767, 32767, 0}, -19197, true},
        {"65535 reads as -1", 8, {-32768, 0, 0}, {32767, 0, 0}, -1, true},
        // Beyond 65535 the low 16 bits would wrap to a small value that passes: held at 65535.
        {"65536.005 is held at 65535 instead of wrapping to 0", 7, {-32768, 0, 0}, {32767, 363, 0}, -1, true},
        {"65540 is held at 65535 instead of wrapping to 4", 8, {-32768, 0, 0}, {32767, 810, 0}, -1, true},
        {"the largest distance, 113509.9", 7, {-32768, -32768, -32768}, {32767, 32767, 32767}, -1, true},
    };
    std::array<double, 9> evaluations{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double count = ++evaluations[static_cast<std::size_t>(c.sensor)];
        setSetValues(c.sensor, c.set[0], c.set[1], c.set[2]);
        const Measurement m = evaluate(c.sensor, colour(c.present[0], c.present[1], c.present[2]));
        EXPECT_EQ(m.DATA(7), c.deltaC) << "delta C replaces DATA7 for the record row";
        EXPECT_EQ(m.number, count);
        EXPECT_EQ(m.outOfTolerance, c.out) << "the verdict travels with the value";
        const auto& deltaCHistory = Histories[static_cast<std::size_t>(c.sensor - 1)].deltaCHistory;
        EXPECT_EQ(deltaCHistory[DELTA_C_TRACES * HISTORY_POINTS - 2], c.deltaC) << "chart 1 plots it";
        EXPECT_EQ(intValue(sensorPanel(c.sensor), PAGEPC4_DELTA_C), c.deltaC);
        EXPECT_EQ(intValue(compactPanel(c.sensor), PAGEPC8_DELTA_C), c.deltaC);
        EXPECT_EQ(intValue(sensorPanel(c.sensor), PAGEPC4_ACT_X), c.present[0]);
        EXPECT_EQ(intValue(sensorPanel(c.sensor), PAGEPC4_ACT_Y), c.present[1]);
        EXPECT_EQ(intValue(sensorPanel(c.sensor), PAGEPC4_ACT_INT), c.present[2]);
        EXPECT_EQ(doubleValue(sensorPanel(c.sensor), PAGEPC4_COUNTER), count);
        EXPECT_EQ(doubleValue(compactPanel(c.sensor), PAGEPC8_COUNTER), count);
        const int mark = c.out ? 0xFF0000 : VAL_TRANSPARENT;
        EXPECT_EQ(markOf(sensorPanel(c.sensor), PAGEPC4_DELTA_C), mark);
        EXPECT_EQ(markOf(compactPanel(c.sensor), PAGEPC8_DELTA_C), mark);
        for (int page = 0; page < 3; ++page)
            EXPECT_EQ(markOf(chartPage(c.sensor, page), CHART_GRAPH), mark);
    }
}

TEST(DeltaC, LowSixteenBitsOfTheDistanceHeldAt65535) {
    struct Case {
        std::array<int, 3> present;
        std::array<int, 3> set;
        int deltaC;
        std::int32_t tolerance;
        bool out;
    };
    const Case cases[] = {
        {{32767, 0, 0}, {0, 0, 0}, 32767, 40000, false}, // the largest positive one passes a wide tolerance
        {{32767, 0, 0}, {0, 0, 0}, 32767, 32767, false},
        {{32767, 0, 0}, {0, 0, 0}, 32767, 32766, true},
        {{32767, 0, 0}, {-1, 0, 0}, -32768, 2147483647, true}, // negative: no tolerance takes it
        {{32767, 0, 0}, {-32768, 0, 0}, -1, 2147483647, true},
        {{32767, 363, 0}, {-32768, 0, 0}, -1, 2147483647, true}, // 65536.005, held at 65535
        {{32767, 32767, 32767}, {-32768, -32768, -32768}, -1, 2147483647, true},
        {{32766, 1, 0}, {0, 0, 0}, 32766, 32766, false}, // 32766.00002 is cut to 32766
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.present[0] << " " << c.present[1] << " from " << c.set[0]);
        const std::int16_t deltaC =
            ComputeDeltaC(c.present[0], c.present[1], c.present[2], c.set[0], c.set[1], c.set[2]);
        EXPECT_EQ(deltaC, c.deltaC);
        EXPECT_EQ(OutOfTolerance(deltaC, c.tolerance), c.out);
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
    // Bytes behind the frame's data (the next frame) are no values of it.
    Slots[1].answerLength = 12;
    for (int i = 0; i < 40; ++i)
        Slots[1].rxBuffer[8 + i] = static_cast<std::uint8_t>(i == 6 ? 3 : (i == 8 ? 4 : (i < 12 ? 0 : 0xFF)));
    Measurement m = MeasurementOfFrame(Slots[1], 1, Timer());
    EvaluateMeasurement(m);
    EXPECT_EQ(m.DATA(4), 3);
    EXPECT_EQ(m.DATA(5), 4);
    EXPECT_EQ(m.DATA(7), 5);
    for (int k = 8; k <= 16; ++k)
        EXPECT_EQ(m.DATA(k), 0) << k;
    EXPECT_EQ(m.number, 1.0);
    EXPECT_EQ(m.sensor, 1);
}

TEST_F(Evaluation, ClearRunDisplaysResetsCountersAndHistoriesOfEverySensor) {
    for (int n = 1; n <= 8; ++n)
        evaluate(n, colour(5, 5, 5));
    // Setting a run up keeps what the last run showed; only its real beginning clears it.
    PrepareDisplays();
    EXPECT_EQ(measurementCounter[3], 1.0);
    EXPECT_EQ(Histories[3].valueHistory[2999], 5);
    ClearRunDisplays();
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
    // The next measurement is compared with the taught values (sensor 2's tolerance is 4).
    EXPECT_EQ(evaluate(2, colour(-117, 349, 32767)).DATA(7), 5) << "3-4-5 away from the taught values";
    EXPECT_EQ(markOf(sensorPanel(2), PAGEPC4_DELTA_C), 0xFF0000);
    EXPECT_EQ(evaluate(2, colour(-120, 345, 32767)).DATA(7), 0);
    EXPECT_EQ(markOf(sensorPanel(2), PAGEPC4_DELTA_C), VAL_TRANSPARENT);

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

// A burst of measurements faster than the screen: once the events are processed, every field shows
// the last measurement, also on panels that were not in view during the burst, and every chart
// holds every point of the burst in order.
TEST_F(Evaluation, AfterABurstTheDisplaysShowTheLastMeasurementAndTheChartsEveryPoint) {
    ASSERT_EQ(choose(MENUBAR_VIEW_SENSORS1TO4), 0);
    setSetValues(2, 1000, 1000, 2000);
    const int before = chartOf(2, 1).pointCount(0);
    constexpr int BURST = 600;
    auto measurement = [](int i) {
        std::array<std::int16_t, 16> w = colour(1000 + i % 3, 1000 - i % 5, 2000 + i % 4);
        w[0] = static_cast<std::int16_t>(i);
        w[1] = static_cast<std::int16_t>(-i);
        w[2] = static_cast<std::int16_t>(7 * i);
        return w;
    };
    for (int i = 1; i <= BURST; ++i)
        evaluate(2, measurement(i));
    // The last one: (1000, 995, 2000) against (1000, 1000, 2000) gives delta C 5, above sensor 2's
    // tolerance of 4.
    evaluate(2, colour(1000, 995, 2000));
    processEventsFor(0.1);

    EXPECT_EQ(shownText(sensorPanel(2), PAGEPC4_ACT_X), "1000");
    EXPECT_EQ(shownText(sensorPanel(2), PAGEPC4_ACT_Y), "995");
    EXPECT_EQ(shownText(sensorPanel(2), PAGEPC4_ACT_INT), "2000");
    EXPECT_EQ(shownText(sensorPanel(2), PAGEPC4_DELTA_C), "5");
    EXPECT_EQ(shownText(sensorPanel(2), PAGEPC4_COUNTER), "601");
    EXPECT_EQ(shownBackground(sensorPanel(2), PAGEPC4_DELTA_C), QColor(255, 0, 0));
    // The compact panels were out of view: they catch up when shown.
    ASSERT_EQ(choose(MENUBAR_VIEW_ALL), 0);
    processEventsFor(0.05);
    EXPECT_EQ(shownText(compactPanel(2), PAGEPC8_DELTA_C), "5");
    EXPECT_EQ(shownText(compactPanel(2), PAGEPC8_COUNTER), "601");
    EXPECT_EQ(shownBackground(compactPanel(2), PAGEPC8_DELTA_C), QColor(255, 0, 0));

    // Every point of the burst, in order, in every trace of the three charts.
    const rt::StripChart& values = chartOf(2, 1);
    const rt::StripChart& data = chartOf(2, 2);
    const rt::StripChart& deltaC = chartOf(2, 0);
    ASSERT_EQ(values.pointCount(0), std::min(before + BURST + 1, values.capacity()));
    ASSERT_EQ(data.pointCount(2), values.pointCount(0));
    const int last = values.pointCount(0) - 1;
    for (int i = 1; i <= BURST; ++i) {
        const int at = last - (BURST + 1 - i);
        const auto w = measurement(i);
        ASSERT_EQ(values.point(0, at), w[3]) << i;
        ASSERT_EQ(values.point(1, at), w[4]) << i;
        ASSERT_EQ(values.point(2, at), w[5]) << i;
        ASSERT_EQ(data.point(0, at), w[0]) << i;
        ASSERT_EQ(data.point(1, at), w[1]) << i;
        ASSERT_EQ(data.point(2, at), w[2]) << i;
        ASSERT_EQ(deltaC.point(1, at), 4) << "the tolerance in force";
    }
    EXPECT_EQ(values.point(1, last), 995);
    EXPECT_EQ(deltaC.point(0, last), 5);
}

// An out-of-tolerance measurement between two display ticks is still shown red for one tick, then
// the display follows the verdict in force.
TEST_F(Evaluation, AnOutOfToleranceMeasurementBetweenTwoTicksIsShownRedOnce) {
    ASSERT_EQ(choose(MENUBAR_VIEW_SENSORS1TO4), 0);
    setSetValues(1, 0, 0, 0);
    evaluate(1, colour(3, 4, 0));
    rt::RunRefreshes();
    const QColor white(255, 255, 255);
    ASSERT_EQ(shownBackground(sensorPanel(1), PAGEPC4_DELTA_C), white);

    evaluate(1, colour(30, 40, 0)); // delta C 50, tolerance 5
    evaluate(1, colour(3, 4, 0));
    EXPECT_EQ(markOf(sensorPanel(1), PAGEPC4_DELTA_C), VAL_TRANSPARENT) << "the verdict in force";
    rt::RunRefreshes();
    EXPECT_EQ(shownBackground(sensorPanel(1), PAGEPC4_DELTA_C), QColor(255, 0, 0));
    EXPECT_EQ(shownBackground(compactPanel(1), PAGEPC8_DELTA_C), white)
        << "a field out of view shows what is in force when it is shown";
    rt::RunRefreshes();
    EXPECT_EQ(shownBackground(sensorPanel(1), PAGEPC4_DELTA_C), white);
    EXPECT_EQ(shownText(sensorPanel(1), PAGEPC4_DELTA_C), "5");
}

// Every trace of the station's charts is named, none is drawn in the marking red, and after a run
// of known values the y-range hugs the values shown.
TEST_F(Evaluation, ChartLegendsAndYRangeAfterKnownValues) {
    const char* const legends[3][3] = {
        {"delta C", "Tolerance", nullptr}, {"X / s", "Y / i", "INT / M"}, {"DATA1", "DATA2", "DATA3"}};
    for (int n = 1; n <= 8; ++n)
        for (int page = 0; page < 3; ++page) {
            const rt::StripChart& chart = chartOf(n, page);
            for (int t = 0; t < chart.traceCount(); ++t) {
                ASSERT_NE(legends[page][t], nullptr);
                EXPECT_EQ(chart.traceLegendText(t), QString(legends[page][t])) << n << " " << page;
                EXPECT_NE(chart.traceColor(t), QColor(255, 0, 0));
                EXPECT_NE(chart.traceColor(t), chartOf(n, page).traceColor((t + 1) % chart.traceCount()));
            }
        }

    // 1001 measurements push every zero of the run start out of view: X 995..1005, Y 1000,
    // INT 1003 against set values 1000, 1000, 1003 give delta C 0..5, tolerance 100.
    setSetValues(7, 1000, 1000, 1003);
    for (int i = 0; i <= 1000; ++i)
        evaluate(7, colour(995 + i % 11, 1000, 1003));
    double lo = 0, hi = 0;
    chartOf(7, 1).yRange(&lo, &hi);
    EXPECT_LT(lo, 995.0);
    EXPECT_GT(hi, 1005.0);
    EXPECT_LT(hi - lo, 20.0) << "small variations must stay visible: " << lo << ".." << hi;
    chartOf(7, 0).yRange(&lo, &hi);
    EXPECT_LT(lo, 0.0);
    EXPECT_GT(hi, 100.0) << "the tolerance line is in view";
    EXPECT_LT(hi, 120.0);
}

// Beside the histories, every point's arrival time and measurement number; the run start's zeros
// are marked as not measured, so the charts' y range and time axis follow the measured points.
TEST_F(Evaluation, ChartsFollowTheMeasuredPointsOfTheRunOnly) {
    setSetValues(4, 0, 0, 0);
    const double before = Timer();
    for (int i = 1; i <= 5; ++i) {
        evaluate(4, colour(2000 + i, 2100, 2200));
        processEventsFor(0.02);
    }
    const SensorHistories& h = Histories[3];
    EXPECT_TRUE(std::isnan(h.pointTime[994])) << "a zero of the run start counts as measured";
    EXPECT_EQ(h.pointNumber[994], 0.0);
    for (int p = 995; p < 1000; ++p) {
        EXPECT_EQ(h.pointNumber[static_cast<std::size_t>(p)], p - 994.0);
        EXPECT_GE(h.pointTime[static_cast<std::size_t>(p)], before);
    }
    EXPECT_GE(h.pointTime[999] - h.pointTime[995], 0.06) << "the times are the arrivals";

    double lo = 0, hi = 0;
    chartOf(4, 1).yRange(&lo, &hi);
    EXPECT_GT(lo, 1900.0) << "the zeros of the run start are in the range";
    EXPECT_LT(hi, 2300.0);
    const QStringList labels = chartOf(4, 1).timeAxisLabels();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.back(), "0 s");
    EXPECT_GT(chartOf(4, 1).secondsShown(), 0.06);
    EXPECT_LT(chartOf(4, 1).secondsShown(), 1.0);

    // Clearing marks every point as not measured again: nothing is drawn, the counter goes on.
    ClearSensorCharts(4);
    EXPECT_TRUE(std::isnan(h.pointTime[999]));
    evaluate(4, colour(-500, -500, -500));
    chartOf(4, 1).yRange(&lo, &hi);
    EXPECT_LT(lo, -500.0);
    EXPECT_GT(lo, -600.0);
    EXPECT_EQ(h.pointNumber[999], 6.0);
}
