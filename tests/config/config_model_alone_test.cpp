// The configuration model on its own: this program links the model and what it names (the link
// slots' settings, the INI and file kits, the station's paths), none of the panels, so a panel call
// from the model fails to link here. The values it puts into a document come back as they were.
#include "config/config_model.h"
#include "runtime/kits/inifile.h"
#include "ui/station_paths.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ConfigModelAlone, ValuesPutIntoADocumentParseBackWithoutAPanel) {
    ResetStationPaths();
    PanelConfiguration config;
    for (int n = 1; n <= SENSOR_COUNT; ++n)
        config.sensors[static_cast<std::size_t>(n - 1)] = DefaultSensorRow(n);
    SensorRowSettings& third = config.sensors[2];
    std::strcpy(third.name, "Line 3 \xe9tage");
    third.enable = 1;
    third.protocol = PROTOCOL_TCP;
    std::strcpy(third.host, "127.0.0.1");
    std::strcpy(third.portNumber, "10003");
    third.setValues.deltaCTolerance = 12;
    config.recordMode.mode = 2;
    std::strcpy(config.output.directory, "data");

    IniText doc = Ini_New(0);
    ASSERT_GT(PutConfiguration(doc, config), 0);
    PanelConfiguration back;
    ParseConfiguration(doc, back);
    Ini_Dispose(doc);

    const SensorRowSettings& row = back.sensors[2];
    EXPECT_STREQ(row.name, "Line 3 \xe9tage");
    EXPECT_EQ(row.enable, 1);
    EXPECT_EQ(row.protocol, PROTOCOL_TCP);
    EXPECT_STREQ(row.host, "127.0.0.1");
    EXPECT_STREQ(row.portNumber, "10003");
    EXPECT_EQ(row.setValues.deltaCTolerance, 12);
    EXPECT_STREQ(back.sensors[0].name, "Sensor 1");
    EXPECT_EQ(back.recordMode.mode, 2);
    EXPECT_STREQ(back.output.directory, "data");
}
