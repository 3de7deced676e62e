// The latched out-of-tolerance alarm of each sensor and its counts: lit by the first measurement
// out of tolerance, kept while later ones are within it, put out by a click or a key on it, lit
// again by the next excursion; counted per run, shown on both panels (really painted in red) and
// summed up in the status line. Measurements evaluated directly on the station's panels, and runs
// over TCP and over a serial line whose sensors make a short excursion.
#include "app/statusline.h"
#include "link/exchange.h"
#include "monitor/alarm.h"
#include "monitor/evaluation.h"
#include "recording/recording.h"
#include "runtime/core/eventloop.h"
#include "runtime/files/files.h"
#include "runtime/ui/uitest.h"
#include "runtime/ui/uitest_qt.h"
#include "runtime/ui/userint.h"
#include "tests/monitor/run_fixture.h"
#include "tests/monitor/script_sensor.h"
#include "tests/support/pty_pair.h"
#include "tests/support/station_fixture.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace testsupport;

namespace {
int sensorPanel(int n) {
    return Panels.sensorPanels[static_cast<std::size_t>(n - 1)];
}
int compactPanel(int n) {
    return Panels.compactSensorPanels[static_cast<std::size_t>(n - 1)];
}
std::string textOf(int panel, int control) {
    char buf[300] = {};
    GetCtrlVal(panel, control, buf, sizeof buf);
    return buf;
}
void evaluate(int n, int x) {
    Measurement m;
    m.sensor = n;
    m.DATA(4) = static_cast<std::int16_t>(x);
    EvaluateMeasurement(m);
}
bool shapedAsTime(const std::string& t) {
    return t.size() == 8 && t[2] == ':' && t[5] == ':' && std::isdigit(static_cast<unsigned char>(t[0])) &&
           std::isdigit(static_cast<unsigned char>(t[7]));
}
// Pixels of the marking red in what a control's widget paints.
int redPixels(int panel, int control, int* area = nullptr) {
    QWidget* w = UiTest_Widget(panel, control);
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (area)
        *area = image.width() * image.height();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += (image.pixel(x, y) & 0xFFFFFF) == 0xFF0000u;
    return red;
}
std::string statusAlarmText() {
    RefreshStatusLine();
    return textOf(Panels.mainPanel, MAINP_STATUS_ALARM);
}

struct Told {
    int sensor;
    AlarmEvent event;
    long long out, measurements;
};
std::vector<Told> g_told;
void listen(int sensor, AlarmEvent event, const AlarmCounts& c, void* context) {
    static_cast<std::vector<Told>*>(context)->push_back({sensor, event, c.outOfTolerance, c.measurements});
}

// Sensors 1 and 2 compare with set values 0, 0, 0 and a tolerance of 10: x = 0 is within, x = 11
// is out of tolerance.
class Alarm : public RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        StationConfig c;
        for (int n = 1; n <= 2; ++n) {
            SensorConfig s;
            s.n = n;
            s.name = n == 1 ? "S1" : "S2";
            s.fixedSetvalue = 1;
            s.tolerance = 10;
            c.sensors.push_back(s);
        }
        startWith(c);
        PrepareDisplays();
        g_told.clear();
        AddAlarmListener(listen, &g_told);
    }
};
} // namespace

TEST_F(Alarm, AnExcursionLatchesTheAlarmUntilAcknowledgedAndTheNextOneLightsItAgain) {
    for (int x : {0, 0, 11, 30, 11, 10, 0})
        evaluate(1, x);
    const AlarmCounts& c = AlarmCountsOf(1);
    EXPECT_TRUE(c.lit) << "stays lit while the later measurements are within tolerance";
    EXPECT_EQ(c.outOfTolerance, 3);
    EXPECT_EQ(c.measurements, 7);
    EXPECT_EQ(c.longestRun, 3);
    EXPECT_TRUE(shapedAsTime(c.lastTime)) << c.lastTime;
    EXPECT_EQ(textOf(sensorPanel(1), PAGEPC4_ALARM), "ALARM");
    EXPECT_EQ(textOf(compactPanel(1), PAGEPC8_ALARM), "ALARM");
    EXPECT_FALSE(AlarmCountsOf(2).lit);
    EXPECT_EQ(textOf(sensorPanel(2), PAGEPC4_ALARM), "no alarm");
    ASSERT_EQ(g_told.size(), 1u) << "told once, when it was lit";
    EXPECT_EQ(g_told[0].sensor, 1);
    EXPECT_EQ(g_told[0].event, AlarmEvent::Lit);
    EXPECT_EQ(g_told[0].out, 1);
    EXPECT_EQ(g_told[0].measurements, 3);

    EXPECT_EQ(statusAlarmText(), "Out of tolerance: 3 on 1 sensors");
    const std::string counts = "3 of 7 (42.9 %)\nlast " + std::string(c.lastTime) + "\nlongest run 3";
    EXPECT_EQ(textOf(sensorPanel(1), PAGEPC4_ALARM_COUNTS), counts) << "brought up to date by the tick";
    EXPECT_EQ(textOf(compactPanel(1), PAGEPC8_ALARM_COUNTS), counts);

    // A click on the alarm acknowledges it; the counts stay.
    ASSERT_EQ(UiTest_Mouse(sensorPanel(1), PAGEPC4_ALARM, EVENT_LEFT_CLICK), 0);
    EXPECT_FALSE(AlarmCountsOf(1).lit);
    EXPECT_EQ(textOf(compactPanel(1), PAGEPC8_ALARM), "no alarm");
    EXPECT_EQ(AlarmCountsOf(1).outOfTolerance, 3);
    EXPECT_EQ(statusAlarmText(), "");
    ASSERT_EQ(g_told.size(), 2u);
    EXPECT_EQ(g_told[1].event, AlarmEvent::Acknowledged);
    evaluate(1, 0);
    EXPECT_FALSE(AlarmCountsOf(1).lit) << "acknowledged until the next measurement out of tolerance";

    // The next excursion lights it again; Space on the compact panel's alarm, with the focus there,
    // acknowledges it as well, and Enter on the full panel's one.
    evaluate(1, 12);
    evaluate(2, 12);
    EXPECT_TRUE(AlarmCountsOf(1).lit);
    EXPECT_EQ(AlarmCountsOf(1).longestRun, 3) << "a run of one does not shorten the longest";
    EXPECT_EQ(statusAlarmText(), "Out of tolerance: 5 on 2 sensors");
    ASSERT_EQ(UiTest_PressKey(compactPanel(1), PAGEPC8_ALARM, UITEST_KEY_SPACE), 0);
    EXPECT_FALSE(AlarmCountsOf(1).lit);
    EXPECT_TRUE(AlarmCountsOf(2).lit) << "each sensor has its own alarm";
    ASSERT_EQ(UiTest_PressKey(sensorPanel(2), PAGEPC4_ALARM, UITEST_KEY_ENTER), 0);
    EXPECT_FALSE(AlarmCountsOf(2).lit);
    // Another key does nothing.
    evaluate(2, 12);
    ASSERT_EQ(UiTest_PressKey(sensorPanel(2), PAGEPC4_ALARM, UITEST_KEY_DOWN), 0);
    EXPECT_TRUE(AlarmCountsOf(2).lit);

    // A new run starts from nothing.
    ClearRunDisplays();
    EXPECT_FALSE(AlarmCountsOf(1).lit);
    EXPECT_FALSE(AlarmCountsOf(2).lit);
    EXPECT_EQ(AlarmCountsOf(1).measurements, 0);
    EXPECT_EQ(AlarmCountsOf(1).lastTime[0], '\0');
    EXPECT_EQ(textOf(sensorPanel(1), PAGEPC4_ALARM_COUNTS), "0 of 0 (0.0 %)\nlast -\nlongest run 0");
    char line[200];
    AlarmReportLine(1, line, sizeof line);
    EXPECT_STREQ(line, "Out of tolerance: 0 of 0 (0.0 %)");
}

// What a person sees: the lit alarm is painted in the marking red over most of its area, in the
// view of four sensors and in the compact view of all eight; put out, no red is left.
TEST_F(Alarm, TheLitAlarmIsPaintedRedInEveryViewAndNotOnceAcknowledged) {
    evaluate(1, 40);
    evaluate(1, 0);
    ASSERT_EQ(choose(MENUBAR_VIEW_SENSORS1TO4), 0);
    ProcessSystemEvents();
    int area = 0;
    EXPECT_GT(redPixels(sensorPanel(1), PAGEPC4_ALARM, &area), area / 2);
    EXPECT_EQ(redPixels(sensorPanel(2), PAGEPC4_ALARM), 0);
    ASSERT_EQ(choose(MENUBAR_VIEW_ALL), 0);
    ProcessSystemEvents();
    EXPECT_TRUE(UiTest_IsShown(compactPanel(1)));
    EXPECT_GT(redPixels(compactPanel(1), PAGEPC8_ALARM, &area), area / 2);
    EXPECT_EQ(redPixels(compactPanel(2), PAGEPC8_ALARM), 0);

    ASSERT_EQ(UiTest_Mouse(compactPanel(1), PAGEPC8_ALARM, EVENT_LEFT_CLICK), 0);
    EXPECT_EQ(redPixels(compactPanel(1), PAGEPC8_ALARM), 0);
    ASSERT_EQ(choose(MENUBAR_VIEW_SENSORS1TO4), 0);
    ProcessSystemEvents();
    EXPECT_EQ(redPixels(sensorPanel(1), PAGEPC4_ALARM), 0);
}

// ---- runs -----------------------------------------------------------------------------------------
namespace {
// Measurements 4 to 6 lie out of tolerance (x = 25 against 0 with a tolerance of 10), the others
// on the set values.
std::array<std::int16_t, 16> shortExcursion(int n) {
    std::array<std::int16_t, 16> w{};
    w[3] = n >= 4 && n <= 6 ? 25 : 0;
    return w;
}

class AlarmRun : public RunTest {
  protected:
    void TearDown() override {
        RunTest::TearDown();
        sensors_.clear();
    }
    void excursion(int mode);
    std::vector<std::unique_ptr<ScriptSensor>> sensors_;
    PtyPair pty_;
};

int secondsOf(const std::string& t) {
    return std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(3, 2)) * 60 + std::stoi(t.substr(6, 2));
}

// The same short excursion over TCP (sensor 1) and over a serial line (sensor 3): afterwards the
// alarms are lit, and the counts agree with the rows of the output files (delta C in DATA7).
void AlarmRun::excursion(int mode) {
    ASSERT_TRUE(pty_.ok());
    WriteSerialPortTable(dir_.str(), {{3, pty_.slavePath()}});
    ScriptSensor::Options o;
    o.wordsOf = shortExcursion;
    o.rateHz = 20;
    sensors_.push_back(ScriptSensor::onTcp(o));
    ScriptSensor* tcpSensor = sensors_.back().get();
    sensors_.push_back(ScriptSensor::onPty(pty_.master(), o));
    ScriptSensor* serialSensor = sensors_.back().get();

    StationConfig c;
    SensorConfig tcp;
    tcp.n = 1;
    tcp.name = "Over TCP";
    tcp.port = std::to_string(tcpSensor->port());
    SensorConfig rs;
    rs.n = 3;
    rs.name = "Over serial";
    rs.protocol = 0;
    rs.comPort = 3;
    for (SensorConfig* s : {&tcp, &rs}) {
        s->fixedSetvalue = 1;
        s->tolerance = 10;
    }
    c.sensors = {tcp, rs};
    c.recordMode = mode;
    c.recordCycles = 10;
    c.saveFlags[6] = c.saveFlags[7] = 1; // DATA7 (delta C) and DATA8 (the measurement number)
    startWith(c);
    if (mode == 2)
        When([=] { return tcpSensor->lastSequence() >= 10 && serialSensor->lastSequence() >= 10; },
             [] { ChooseLater(MENUBAR_RUN_STOP, 0); });
    runRecording();
    ASSERT_TRUE(messages().empty()) << messages()[0];

    for (int n : {1, 3}) {
        SCOPED_TRACE("sensor " + std::to_string(n));
        const std::vector<std::string> rows = DataRows(OutputFileName(n));
        ASSERT_GE(rows.size(), 8u);
        long long out = 0;
        std::string lastOutTime;
        for (const std::string& row : rows) {
            const std::vector<std::string> f = RowFields(row);
            ASSERT_EQ(f.size(), 4u) << row;
            const int number = std::stoi(f[3]);
            const bool outHere = std::stoi(f[2]) > 10;
            EXPECT_EQ(outHere, number >= 4 && number <= 6) << row;
            if (outHere) {
                ++out;
                lastOutTime = f[1];
            }
        }
        const AlarmCounts& counts = AlarmCountsOf(n);
        EXPECT_TRUE(counts.lit) << "kept after the run";
        EXPECT_EQ(counts.outOfTolerance, 3);
        EXPECT_EQ(out, 3);
        EXPECT_EQ(counts.measurements, static_cast<long long>(rows.size()));
        EXPECT_EQ(counts.longestRun, 3);
        // Taken in the same evaluation as the row's time: a second boundary apart at most.
        ASSERT_TRUE(shapedAsTime(counts.lastTime)) << counts.lastTime;
        EXPECT_LE(std::abs(secondsOf(counts.lastTime) - secondsOf(lastOutTime)), 1)
            << counts.lastTime << " against " << lastOutTime;
    }
    EXPECT_EQ(textOf(compactPanel(1), PAGEPC8_ALARM), "ALARM") << "the compact view shows it";
    EXPECT_EQ(textOf(Panels.mainPanel, MAINP_STATUS_ALARM), "Out of tolerance: 6 on 2 sensors")
        << "the end of the run brings the status line up to date";
    const std::string counts = textOf(sensorPanel(3), PAGEPC4_ALARM_COUNTS);
    EXPECT_EQ(counts.rfind("3 of " + std::to_string(AlarmCountsOf(3).measurements) + " (", 0), 0u) << counts;

    // Acknowledged after the run, it stays out.
    ASSERT_EQ(UiTest_Mouse(sensorPanel(1), PAGEPC4_ALARM, EVENT_LEFT_CLICK), 0);
    EXPECT_FALSE(AlarmCountsOf(1).lit);
    EXPECT_EQ(statusAlarmText(), "Out of tolerance: 3 on 1 sensors");
}
} // namespace

TEST_F(AlarmRun, AShortExcursionInACyclicRunOverTcpAndSerial) {
    excursion(0);
}

TEST_F(AlarmRun, AShortExcursionInASensorTriggeredRunOverTcpAndSerial) {
    excursion(2);
}
