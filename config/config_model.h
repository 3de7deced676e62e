#pragma once
// The configuration as plain values: one sensor row, the product parameters, the output options and
// the record mode, the ".cfg" text read into and written from them, and the working configuration
// the station runs with. Nothing here touches a panel or a link slot; the panels are read and
// written in config/panel_values.cpp, the working copies refreshed by their owners.
#include "link/slots.h"
#include "runtime/kits/inifile.h"
#include "ui/panelset.h"

#include <array>
#include <cstdint>

constexpr int PRODUCT_PARAMETER_LEN = 99;
constexpr int SENSOR_NAME_LEN = 99;
constexpr int PORT_NUMBER_LEN = 31;
constexpr int OUTPUT_DIRECTORY_LEN = 255;
constexpr int FILE_EXTENSION_LEN = 3;

// "Fixed Setvalue", the three set values and the delta C tolerance of one sensor.
struct SensorSetValues {
    std::int32_t fixedSetvalue = 0; // 1: the configured set values hold; 0: they are taught
    std::int32_t setvalueX = 0;
    std::int32_t setvalueY = 0;
    std::int32_t setvalueInt = 0;
    std::int32_t deltaCTolerance = 0;
};

// The twelve values of one sensor's configuration row and file section. The defaults are those of
// a missing key, except the name, whose default is the sensor's own label.
struct SensorRowSettings {
    char name[SENSOR_NAME_LEN + 1] = {};
    std::int32_t enable = 0;
    // Link kind, serial port and baud-rate index are 16-bit values.
    std::uint16_t protocol = PROTOCOL_RS232;
    std::uint16_t comPort = 1;
    std::uint16_t baudIndex = 1;
    char host[HOST_NAME_LEN + 1] = {};
    // The TCP port as the user typed it; converted where a link is opened.
    char portNumber[PORT_NUMBER_LEN + 1] = "10001";
    SensorSetValues setValues;
};

// One product parameter: for parameters 1 to 5 the text is the value, for 6 to 10 the name under
// which the value is asked at every run start.
struct ProductParameter {
    std::int32_t enabled = 0;
    char text[PRODUCT_PARAMETER_LEN + 1] = {};
};
// Entry n - 1 belongs to parameter n (1..10).
struct ProductParameterSettings {
    std::array<ProductParameter, PRODUCT_PARAMETER_COUNT> parameters{};
};

struct OutputOptions {
    std::int32_t saveData = 0;
    char directory[OUTPUT_DIRECTORY_LEN + 1] = "D:";
    char extension[FILE_EXTENSION_LEN + 1] = "dat";
    std::int32_t filenameManually = 0;
    std::int32_t filenameAutomatically = 0;
    // Entry n - 1: product parameter n is part of automatic file names.
    std::array<std::int32_t, PRODUCT_PARAMETER_COUNT> productParameterInName{};
    // Entry k - 1: data word k is a column of the output file.
    std::array<std::int32_t, SAVE_DATA_COUNT> saveDataWord{};
};

struct RecordModeSettings {
    std::int32_t mode = 0;     // 0 cyclic with a fixed count, 1 cyclic without end, 2 sensor-triggered
    std::int32_t interval = 1; // seconds
    std::int32_t cycles = 1000;
};

// The whole configuration; sensor n owns entry n - 1.
struct PanelConfiguration {
    std::array<SensorRowSettings, SENSOR_COUNT> sensors{};
    ProductParameterSettings productParameters;
    OutputOptions output;
    RecordModeSettings recordMode;
};

// Sensor n's row as it stands when its section is missing: named after its label, all else default.
SensorRowSettings DefaultSensorRow(int sensor);

// Takes every value from the document, a missing or unusable key giving its default; a null
// document gives all defaults. Set values beyond the 16-bit range are held at its limits.
void ParseConfiguration(IniText doc, PanelConfiguration& config);
// Puts every value into the document in file order, after the "GENERAL INFO" section. Returns a
// positive value, or the first negative code of the INI kit (the document is then incomplete).
int PutConfiguration(IniText doc, const PanelConfiguration& config);

// The file at path into config; a file that cannot be read reads as empty (all defaults).
void LoadConfiguration(const char* path, PanelConfiguration& config);
// config into the file at path; the previous file is replaced only when the new one is complete.
// Returns a positive value on success or the INI kit's negative code.
int SaveConfiguration(const char* path, const PanelConfiguration& config);

// ---- the working configuration ----------------------------------------------------------------

// The configuration the station works with: what the configuration pop-ups held when they were last
// closed, or what the start-up or the last Load gave them. Recording, the run, the status line and
// the review read it here; the pop-ups are only where it is edited, so a half-edited pop-up is never
// what a run takes. Until something is stored it holds every default.
const PanelConfiguration& WorkingConfiguration();
void StoreWorkingConfiguration(const PanelConfiguration& config);
