// Reading and writing the ".cfg" configuration files: every value goes between its panel control,
// its working copy and its key.
#include "config/configuration.h"

#include "link/slots.h"
#include "runtime/kits/inifile.h"
#include "ui/ids.h"
#include "ui/panelset.h"
#include "ui/station_paths.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
constexpr const char* GENERAL_SECTION = "GENERAL INFO";
constexpr const char* PRODUCT_SECTION = "Product Parameters";
constexpr const char* OUTPUT_SECTION = "Output File Configuration";
constexpr const char* RECORD_SECTION = "Record Mode Configuration";

constexpr int PRODUCT_ENABLE_IDS[PRODUCT_PARAMETER_COUNT] = {
    PRODPARAP_ENABLE_1, PRODPARAP_ENABLE_2, PRODPARAP_ENABLE_3, PRODPARAP_ENABLE_4, PRODPARAP_ENABLE_5,
    PRODPARAP_ENABLE_6, PRODPARAP_ENABLE_7, PRODPARAP_ENABLE_8, PRODPARAP_ENABLE_9, PRODPARAP_ENABLE_10};
constexpr int PRODUCT_TEXT_IDS[PRODUCT_PARAMETER_COUNT] = {
    PRODPARAP_PARAM_1, PRODPARAP_PARAM_2, PRODPARAP_PARAM_3, PRODPARAP_PARAM_4, PRODPARAP_PARAM_5,
    PRODPARAP_PARAM_6, PRODPARAP_PARAM_7, PRODPARAP_PARAM_8, PRODPARAP_PARAM_9, PRODPARAP_PARAM_10};

// The integer keys of the output section in file order, with their controls.
struct IntKey {
    char key[40];
    int control;
};
struct OutputKeys {
    IntKey save, manual, automatic;
    IntKey productParameter[PRODUCT_PARAMETER_COUNT];
    IntKey saveData[16];
};
OutputKeys MakeOutputKeys() {
    OutputKeys k{};
    k.save = {"Save data to file", OUTPUTP_SAVE};
    k.manual = {"Filename Manually", OUTPUTP_MANUAL};
    k.automatic = {"Filename Automatically", OUTPUTP_AUTO};
    for (int n = 1; n <= PRODUCT_PARAMETER_COUNT; ++n) {
        IntKey& e = k.productParameter[n - 1];
        std::snprintf(e.key, sizeof e.key, "Enable Product Parameter %d", n);
        e.control = OUTPUTP_PRODPARAM_1 + (n - 1);
    }
    for (int n = 1; n <= 16; ++n) {
        IntKey& e = k.saveData[n - 1];
        std::snprintf(e.key, sizeof e.key, "Save DATA%d to file", n);
        e.control = OUTPUTP_SAVE_DATA_1 + (n - 1);
    }
    return k;
}

// The twelve values of one sensor's section.
struct SensorValues {
    char name[SENSOR_NAME_LEN + 1];
    int enable;
    std::uint16_t protocol, comPort, baudIndex;
    char host[HOST_NAME_LEN + 1];
    char portNumber[PORT_NUMBER_LEN + 1];
    int fixed, setX, setY, setInt, tolerance;
};

int ReadInt(IniText doc, const char* section, const char* key, int fallback) {
    int value = fallback;
    if (Ini_GetInt(doc, section, key, &value) < 1) return fallback;
    return value;
}
// Set values are compared as 16-bit values: one beyond that range (a file edited by hand) is held
// at the nearest limit, the value the set-value fields would let a user type, and never wraps
// round to another colour.
int ReadSetValue(IniText doc, const char* section, const char* key) {
    return std::clamp(ReadInt(doc, section, key, 0), static_cast<int>(INT16_MIN), static_cast<int>(INT16_MAX));
}
void ReadText(IniText doc, const char* section, const char* key, char* buffer, std::size_t size,
              const char* fallback) {
    if (Ini_GetStringIntoBuffer(doc, section, key, buffer, size) < 1)
        std::snprintf(buffer, size, "%s", fallback);
}

// Puts items and remembers the first failure, so an incomplete document is never written.
struct Writer {
    IniText doc;
    int failure = 0;
    void text(const char* section, const char* key, const char* value) {
        int rc = Ini_PutString(doc, section, key, value);
        if (rc < 0 && failure == 0) failure = rc;
    }
    void number(const char* section, const char* key, int value) {
        int rc = Ini_PutInt(doc, section, key, value);
        if (rc < 0 && failure == 0) failure = rc;
    }
};

void CopyToWorkingCopies(int n, const SensorValues& v) {
    SensorSlot& slot = Slots[static_cast<std::size_t>(n)];
    slot.enabled = v.enable;
    slot.protocol = v.protocol;
    slot.comPort = v.comPort;
    slot.baudIndex = v.baudIndex;
    std::snprintf(slot.hostName, sizeof slot.hostName, "%s", v.host);
    SensorSetValues& s = SetValueTable[static_cast<std::size_t>(n - 1)];
    s.fixedSetvalue = v.fixed;
    s.setvalueX = v.setX;
    s.setvalueY = v.setY;
    s.setvalueInt = v.setInt;
    s.deltaCTolerance = v.tolerance;
}

void ReadSensorSection(IniText doc, int n) {
    const char* section = SensorLabels[static_cast<std::size_t>(n - 1)];
    SensorValues v{};
    ReadText(doc, section, "Sensorname", v.name, sizeof v.name, section);
    v.enable = ReadInt(doc, section, "Sensor Enable", 0);
    // The link kind, serial port and baud-rate index are 16-bit values: their low 16 bits count.
    v.protocol = static_cast<std::uint16_t>(ReadInt(doc, section, "Communication Protocol", 0));
    v.comPort = static_cast<std::uint16_t>(ReadInt(doc, section, "Communication Port", 1));
    v.baudIndex = static_cast<std::uint16_t>(ReadInt(doc, section, "Baudrate", 1));
    ReadText(doc, section, "IP Address", v.host, sizeof v.host, "");
    ReadText(doc, section, "Port Number", v.portNumber, sizeof v.portNumber, "10001");
    v.fixed = ReadInt(doc, section, "Fixed Setvalue", 0);
    v.setX = ReadSetValue(doc, section, "Setvalue X");
    v.setY = ReadSetValue(doc, section, "Setvalue Y");
    v.setInt = ReadSetValue(doc, section, "Setvalue INT");
    v.tolerance = ReadInt(doc, section, "delta C Tolerance", 0);
    CopyToWorkingCopies(n, v);

    int row = Panels.sensorConfigRows[static_cast<std::size_t>(n - 1)];
    SetCtrlVal(row, SENSROWP_NAME, v.name);
    SetCtrlVal(row, SENSROWP_ENABLE, v.enable);
    SetCtrlVal(row, SENSROWP_PROTOCOL, static_cast<int>(v.protocol));
    SetCtrlVal(row, SENSROWP_COMPORT, static_cast<int>(v.comPort));
    SetCtrlVal(row, SENSROWP_BAUD, static_cast<int>(v.baudIndex));
    SetCtrlVal(row, SENSROWP_HOST, v.host);
    SetCtrlVal(row, SENSROWP_PORTNUM, v.portNumber);
    SetCtrlVal(row, SENSROWP_FIXED, v.fixed);
    SetCtrlVal(row, SENSROWP_SET_X, v.setX);
    SetCtrlVal(row, SENSROWP_SET_Y, v.setY);
    SetCtrlVal(row, SENSROWP_SET_INT, v.setInt);
    SetCtrlVal(row, SENSROWP_TOLERANCE, v.tolerance);
}

void WriteSensorSection(Writer& w, int n) {
    const char* section = SensorLabels[static_cast<std::size_t>(n - 1)];
    int row = Panels.sensorConfigRows[static_cast<std::size_t>(n - 1)];
    SensorValues v{};
    GetCtrlVal(row, SENSROWP_NAME, v.name);
    GetCtrlVal(row, SENSROWP_ENABLE, &v.enable);
    GetCtrlVal(row, SENSROWP_PROTOCOL, &v.protocol);
    GetCtrlVal(row, SENSROWP_COMPORT, &v.comPort);
    GetCtrlVal(row, SENSROWP_BAUD, &v.baudIndex);
    GetCtrlVal(row, SENSROWP_HOST, v.host);
    GetCtrlVal(row, SENSROWP_PORTNUM, v.portNumber);
    GetCtrlVal(row, SENSROWP_FIXED, &v.fixed);
    GetCtrlVal(row, SENSROWP_SET_X, &v.setX);
    GetCtrlVal(row, SENSROWP_SET_Y, &v.setY);
    GetCtrlVal(row, SENSROWP_SET_INT, &v.setInt);
    GetCtrlVal(row, SENSROWP_TOLERANCE, &v.tolerance);
    CopyToWorkingCopies(n, v);

    w.text(section, "Sensorname", v.name);
    w.number(section, "Sensor Enable", v.enable);
    w.number(section, "Communication Protocol", v.protocol);
    w.number(section, "Communication Port", v.comPort);
    w.number(section, "Baudrate", v.baudIndex);
    w.text(section, "IP Address", v.host);
    w.text(section, "Port Number", v.portNumber);
    w.number(section, "Fixed Setvalue", v.fixed);
    w.number(section, "Setvalue X", v.setX);
    w.number(section, "Setvalue Y", v.setY);
    w.number(section, "Setvalue INT", v.setInt);
    w.number(section, "delta C Tolerance", v.tolerance);
}

void ProductKeys(int n, char (&enableKey)[32], char (&textKey)[32]) {
    std::snprintf(enableKey, sizeof enableKey, "Enable Parameter %d", n);
    std::snprintf(textKey, sizeof textKey, "Parameter %d", n);
}
} // namespace

void ReadConfigurationFile() {
    // A document that cannot be made or a file that cannot be read both read as empty: every
    // value then gets its default.
    IniText doc = Ini_New(0);
    if (doc) Ini_ReadFromFile(doc, ConfigFilePath);

    for (int n = 1; n <= SENSOR_COUNT; ++n) ReadSensorSection(doc, n);

    for (int n = 1; n <= PRODUCT_PARAMETER_COUNT; ++n) {
        char enableKey[32], textKey[32];
        ProductKeys(n, enableKey, textKey);
        ProductParameter& p = ProductParameterTable[static_cast<std::size_t>(n - 1)];
        p.enabled = ReadInt(doc, PRODUCT_SECTION, enableKey, 0);
        ReadText(doc, PRODUCT_SECTION, textKey, p.text, sizeof p.text, "");
        SetCtrlVal(Panels.productParameterPanel, PRODUCT_ENABLE_IDS[n - 1], p.enabled);
        SetCtrlVal(Panels.productParameterPanel, PRODUCT_TEXT_IDS[n - 1], p.text);
    }

    const OutputKeys keys = MakeOutputKeys();
    const int out = Panels.outputPanel;
    SetCtrlVal(out, keys.save.control, ReadInt(doc, OUTPUT_SECTION, keys.save.key, 0));
    char directory[OUTPUT_DIRECTORY_LEN + 1];
    ReadText(doc, OUTPUT_SECTION, "Output Directory", directory, sizeof directory, "D:");
    SetCtrlVal(out, OUTPUTP_DIR, directory);
    char extension[FILE_EXTENSION_LEN + 1];
    ReadText(doc, OUTPUT_SECTION, "File Extension", extension, sizeof extension, "dat");
    SetCtrlVal(out, OUTPUTP_EXT, extension);
    SetCtrlVal(out, keys.manual.control, ReadInt(doc, OUTPUT_SECTION, keys.manual.key, 0));
    SetCtrlVal(out, keys.automatic.control, ReadInt(doc, OUTPUT_SECTION, keys.automatic.key, 0));
    for (const IntKey& k : keys.productParameter)
        SetCtrlVal(out, k.control, ReadInt(doc, OUTPUT_SECTION, k.key, 0));
    for (const IntKey& k : keys.saveData) SetCtrlVal(out, k.control, ReadInt(doc, OUTPUT_SECTION, k.key, 0));

    int mode = ReadInt(doc, RECORD_SECTION, "Select data recording mode", 0);
    int interval = ReadInt(doc, RECORD_SECTION, "Select record time interval", 1);
    int cycles = ReadInt(doc, RECORD_SECTION, "Select values to be recorded", 1000);
    SetCtrlVal(Panels.recordModePanel, RECCONFP_MODE, mode);
    SetCtrlVal(Panels.recordModePanel, RECCONFP_INTERVAL, interval);
    SetCtrlVal(Panels.recordModePanel, RECCONFP_CYCLES, cycles);

    Ini_Dispose(doc);
}

int WriteConfigurationFile() {
    IniText doc = Ini_New(0);
    if (!doc) return INI_ERR_OUT_OF_MEMORY;
    Writer w{doc};
    w.text(GENERAL_SECTION, "FILE TYPE:", "Panel Configurations");
    w.text(GENERAL_SECTION, "SCOPE VERSION:", "VORLANIX-Monitoring V5.0");

    for (int n = 1; n <= SENSOR_COUNT; ++n) WriteSensorSection(w, n);

    for (int n = 1; n <= PRODUCT_PARAMETER_COUNT; ++n) {
        char enableKey[32], textKey[32];
        ProductKeys(n, enableKey, textKey);
        ProductParameter& p = ProductParameterTable[static_cast<std::size_t>(n - 1)];
        GetCtrlVal(Panels.productParameterPanel, PRODUCT_ENABLE_IDS[n - 1], &p.enabled);
        GetCtrlVal(Panels.productParameterPanel, PRODUCT_TEXT_IDS[n - 1], p.text);
        w.number(PRODUCT_SECTION, enableKey, p.enabled);
        w.text(PRODUCT_SECTION, textKey, p.text);
    }

    const OutputKeys keys = MakeOutputKeys();
    const int out = Panels.outputPanel;
    auto putFlag = [&](const IntKey& k) {
        int value = 0;
        GetCtrlVal(out, k.control, &value);
        w.number(OUTPUT_SECTION, k.key, value);
    };
    putFlag(keys.save);
    char directory[OUTPUT_DIRECTORY_LEN + 1];
    GetCtrlVal(out, OUTPUTP_DIR, directory);
    w.text(OUTPUT_SECTION, "Output Directory", directory);
    char extension[FILE_EXTENSION_LEN + 1];
    GetCtrlVal(out, OUTPUTP_EXT, extension);
    w.text(OUTPUT_SECTION, "File Extension", extension);
    putFlag(keys.manual);
    putFlag(keys.automatic);
    for (const IntKey& k : keys.productParameter) putFlag(k);
    for (const IntKey& k : keys.saveData) putFlag(k);

    int mode = 0, interval = 0, cycles = 0;
    GetCtrlVal(Panels.recordModePanel, RECCONFP_MODE, &mode);
    GetCtrlVal(Panels.recordModePanel, RECCONFP_INTERVAL, &interval);
    GetCtrlVal(Panels.recordModePanel, RECCONFP_CYCLES, &cycles);
    w.number(RECORD_SECTION, "Select data recording mode", mode);
    w.number(RECORD_SECTION, "Select record time interval", interval);
    w.number(RECORD_SECTION, "Select values to be recorded", cycles);

    int result = w.failure < 0 ? w.failure : Ini_WriteToFile(doc, ConfigFilePath);
    Ini_Dispose(doc);
    return result;
}

const char* ConfigWriteErrorText(int code) {
    switch (code) {
    case INI_ERR_ARGUMENT: return "no usable file name";
    case INI_ERR_OPEN: return "the file cannot be created in that folder";
    case INI_ERR_IO: return "writing or replacing the file failed";
    case INI_ERR_OUT_OF_MEMORY: return "out of memory";
    default: return "unknown error";
    }
}
