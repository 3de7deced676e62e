#pragma once
// The handles of every panel loaded at start-up, valid until exit. Sensor n (1..8) owns entry n-1
// of every per-sensor list.
#include <array>

// The station's counts, one name each: sensors, product parameters, data words a row may hold.
constexpr int SENSOR_COUNT = 8;
constexpr int PRODUCT_PARAMETER_COUNT = 10;
constexpr int SAVE_DATA_COUNT = 16;

struct PanelSet {
    int mainPanel = 0;
    int menuBar = 0;
    std::array<int, 3> pagePanels{};
    std::array<int, SENSOR_COUNT> sensorPanels{};
    std::array<std::array<int, 3>, SENSOR_COUNT> chartPages{};
    std::array<int, SENSOR_COUNT> compactSensorPanels{};
    int sensorConfigPanel = 0;
    std::array<int, SENSOR_COUNT> sensorConfigRows{};
    int productParameterPanel = 0;
    int outputPanel = 0;
    int recordModePanel = 0;
    int connectionPanel = 0;
    int passwordPanel = 0;
    int changePasswordPanel = 0;
};

extern PanelSet Panels;

inline constexpr const char* MAIN_UIR = "VorlanixMonitoringV50.uir";
inline constexpr const char* CONF_UIR = "VorlanixMonitoringConfV50.uir";
inline constexpr const char* PASSWORD_UIR = "VorlanixMonitoringPWCtrlV50.uir";

// The sensor (1..8) whose sensor panel, compact panel, chart page or configuration row is `panel`;
// 0 when it is none of them.
int SensorOfSensorPanel(int panel);
int SensorOfCompactPanel(int panel);
int SensorOfChartPage(int panel);
int SensorOfConfigRow(int panel);
