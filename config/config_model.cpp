// The ".cfg" text read into and written from the configuration's plain values.
#include "config/config_model.h"

#include "ui/station_paths.h"

#include <algorithm>
#include <cstdio>

namespace {
// Converts a configuration between INI text and plain structs, and holds the one working copy the
// program shares. Loading reads the file into a document, parses every value with a default for
// what is missing, then disposes of the document; saving builds a fresh document and writes it
// only if every item went in. Parsing and writing spell their keys separately, so a key changed on
// one side must change on the other, or saved values come back as defaults.
constexpr const char* GENERAL_SECTION = "GENERAL INFO";
constexpr const char* PRODUCT_SECTION = "Product Parameters";
constexpr const char* OUTPUT_SECTION = "Output File Configuration";
constexpr const char* RECORD_SECTION = "Record Mode Configuration";

// Sensors count from 1, so sensor 1 uses SensorLabels[0]; nothing here checks the range. The label
// is also the section name in the file, so a changed label no longer finds the sections of files
// saved earlier.
const char* SectionOf(int sensor) {
    return SensorLabels[static_cast<std::size_t>(sensor - 1)];
}

// Returned by value so that the text needs no shared buffer. A temporary's text lives until the
// end of the full expression, long enough for the call it is passed to, but a pointer to it must
// not be kept.
struct KeyText {
    char text[40];
};
KeyText NumberedKey(const char* format, int n) {
    KeyText key{};
    std::snprintf(key.text, sizeof key.text, format, n);
    return key;
}

int ReadInt(IniText doc, const char* section, const char* key, int fallback) {
    int value = fallback;
    // A result below 1 counts as no usable value, and the fallback is returned whatever the call
    // left in value.
    if (Ini_GetInt(doc, section, key, &value) < 1)
        return fallback;
    return value;
}
// Set values are compared as 16-bit values: one beyond that range (a file edited by hand) is held
// at the nearest limit, the value the set-value fields would let a user type, and never wraps
// round to another colour.
int ReadSetValue(IniText doc, const char* section, const char* key) {
    // 40000 becomes 32767 here, where a plain 16-bit cast would give -25536.
    return std::clamp(ReadInt(doc, section, key, 0), static_cast<int>(INT16_MIN),
                      static_cast<int>(INT16_MAX));
}
// The record interval and the number of cycles are taken into the run as unsigned 16-bit values:
// one beyond that range (a file edited by hand) is held at the nearest limit, as the fields would
// let a user type it, instead of wrapping round to another period or count.
int ReadUnsigned16(IniText doc, const char* section, const char* key, int fallback) {
    // -5 becomes 0 and 70000 becomes 65535, where a cast would give 4464.
    return std::clamp(ReadInt(doc, section, key, fallback), 0, static_cast<int>(UINT16_MAX));
}
// N is deduced from the destination array, so a bare pointer does not compile. A fallback too long
// for the buffer is cut to N - 1 characters and still terminated.
template <std::size_t N>
void ReadText(IniText doc, const char* section, const char* key, char (&buffer)[N], const char* fallback) {
    if (Ini_GetStringIntoBuffer(doc, section, key, buffer, N) < 1)
        std::snprintf(buffer, N, "%s", fallback);
}

void ParseSensor(IniText doc, int n, SensorRowSettings& row) {
    const char* section = SectionOf(n);
    // A sensor without a stored name is called by its section label.
    ReadText(doc, section, "Sensorname", row.name, section);
    row.enable = ReadInt(doc, section, "Sensor Enable", 0);
    // The link kind, serial port and baud-rate index are 16-bit values: their low 16 bits count.
    row.protocol = static_cast<std::uint16_t>(ReadInt(doc, section, "Communication Protocol", 0));
    // Out-of-range numbers wrap here instead of being clamped: 65538 is kept as 2.
    row.comPort = static_cast<std::uint16_t>(ReadInt(doc, section, "Communication Port", 1));
    row.baudIndex = static_cast<std::uint16_t>(ReadInt(doc, section, "Baudrate", 1));
    ReadText(doc, section, "IP Address", row.host, "");
    ReadText(doc, section, "Port Number", row.portNumber, "10001");
    SensorSetValues& s = row.setValues;
    s.fixedSetvalue = ReadInt(doc, section, "Fixed Setvalue", 0);
    s.setvalueX = ReadSetValue(doc, section, "Setvalue X");
    s.setvalueY = ReadSetValue(doc, section, "Setvalue Y");
    s.setvalueInt = ReadSetValue(doc, section, "Setvalue INT");
    // Like the fixed set-value switch, the tolerance is taken as read, without a range limit.
    s.deltaCTolerance = ReadInt(doc, section, "delta C Tolerance", 0);
}

// Puts items and remembers the first failure, so an incomplete document is never written.
struct Writer {
    IniText doc;
    int failure = 0;
    void text(const char* section, const char* key, const char* value) {
        int rc = Ini_PutString(doc, section, key, value);
        // Later items are still attempted after a failure, but only the first negative code is
        // kept, since 0 stands for no failure so far.
        if (rc < 0 && failure == 0)
            failure = rc;
    }
    void number(const char* section, const char* key, int value) {
        int rc = Ini_PutInt(doc, section, key, value);
        if (rc < 0 && failure == 0)
            failure = rc;
    }
};

void PutSensor(Writer& w, int n, const SensorRowSettings& row) {
    const char* section = SectionOf(n);
    w.text(section, "Sensorname", row.name);
    w.number(section, "Sensor Enable", row.enable);
    w.number(section, "Communication Protocol", row.protocol);
    w.number(section, "Communication Port", row.comPort);
    w.number(section, "Baudrate", row.baudIndex);
    w.text(section, "IP Address", row.host);
    w.text(section, "Port Number", row.portNumber);
    const SensorSetValues& s = row.setValues;
    w.number(section, "Fixed Setvalue", s.fixedSetvalue);
    w.number(section, "Setvalue X", s.setvalueX);
    w.number(section, "Setvalue Y", s.setvalueY);
    w.number(section, "Setvalue INT", s.setvalueInt);
    w.number(section, "delta C Tolerance", s.deltaCTolerance);
}
} // namespace

// Only the name is filled in, with the same label ParseSensor falls back to; the other fields keep
// what SensorRowSettings starts with.
SensorRowSettings DefaultSensorRow(int sensor) {
    SensorRowSettings row;
    std::snprintf(row.name, sizeof row.name, "%s", SectionOf(sensor));
    return row;
}

// Missing keys overwrite the fields with defaults, so values already in config do not survive for
// them.
void ParseConfiguration(IniText doc, PanelConfiguration& config) {
    for (int n = 1; n <= SENSOR_COUNT; ++n)
        ParseSensor(doc, n, config.sensors[static_cast<std::size_t>(n - 1)]);

    // Keys are numbered from 1 and the array from 0: "Parameter 1" fills parameters[0].
    for (int n = 1; n <= PRODUCT_PARAMETER_COUNT; ++n) {
        ProductParameter& p = config.productParameters.parameters[static_cast<std::size_t>(n - 1)];
        p.enabled = ReadInt(doc, PRODUCT_SECTION, NumberedKey("Enable Parameter %d", n).text, 0);
        ReadText(doc, PRODUCT_SECTION, NumberedKey("Parameter %d", n).text, p.text, "");
    }

    OutputOptions& o = config.output;
    o.saveData = ReadInt(doc, OUTPUT_SECTION, "Save data to file", 0);
    ReadText(doc, OUTPUT_SECTION, "Output Directory", o.directory, "D:");
    ReadText(doc, OUTPUT_SECTION, "File Extension", o.extension, "dat");
    o.filenameManually = ReadInt(doc, OUTPUT_SECTION, "Filename Manually", 0);
    o.filenameAutomatically = ReadInt(doc, OUTPUT_SECTION, "Filename Automatically", 0);
    for (int n = 1; n <= PRODUCT_PARAMETER_COUNT; ++n)
        o.productParameterInName[static_cast<std::size_t>(n - 1)] =
            ReadInt(doc, OUTPUT_SECTION, NumberedKey("Enable Product Parameter %d", n).text, 0);
    for (int k = 1; k <= SAVE_DATA_COUNT; ++k)
        o.saveDataWord[static_cast<std::size_t>(k - 1)] =
            ReadInt(doc, OUTPUT_SECTION, NumberedKey("Save DATA%d to file", k).text, 0);

    RecordModeSettings& r = config.recordMode;
    r.mode = ReadInt(doc, RECORD_SECTION, "Select data recording mode", 0);
    r.interval = ReadUnsigned16(doc, RECORD_SECTION, "Select record time interval", 1);
    r.cycles = ReadUnsigned16(doc, RECORD_SECTION, "Select values to be recorded", 1000);
}

int PutConfiguration(IniText doc, const PanelConfiguration& config) {
    if (!doc)
        return INI_ERR_ARGUMENT;
    Writer w{doc};
    // HoldsConfiguration reads this key before a load and refuses "Panel Settings", so this text
    // must stay different from that.
    w.text(GENERAL_SECTION, "FILE TYPE:", "Panel Configurations");
    w.text(GENERAL_SECTION, "SCOPE VERSION:", "VORLANIX-Monitoring V5.0");

    for (int n = 1; n <= SENSOR_COUNT; ++n)
        PutSensor(w, n, config.sensors[static_cast<std::size_t>(n - 1)]);

    for (int n = 1; n <= PRODUCT_PARAMETER_COUNT; ++n) {
        const ProductParameter& p = config.productParameters.parameters[static_cast<std::size_t>(n - 1)];
        w.number(PRODUCT_SECTION, NumberedKey("Enable Parameter %d", n).text, p.enabled);
        w.text(PRODUCT_SECTION, NumberedKey("Parameter %d", n).text, p.text);
    }

    const OutputOptions& o = config.output;
    w.number(OUTPUT_SECTION, "Save data to file", o.saveData);
    w.text(OUTPUT_SECTION, "Output Directory", o.directory);
    w.text(OUTPUT_SECTION, "File Extension", o.extension);
    w.number(OUTPUT_SECTION, "Filename Manually", o.filenameManually);
    w.number(OUTPUT_SECTION, "Filename Automatically", o.filenameAutomatically);
    for (int n = 1; n <= PRODUCT_PARAMETER_COUNT; ++n)
        w.number(OUTPUT_SECTION, NumberedKey("Enable Product Parameter %d", n).text,
                 o.productParameterInName[static_cast<std::size_t>(n - 1)]);
    for (int k = 1; k <= SAVE_DATA_COUNT; ++k)
        w.number(OUTPUT_SECTION, NumberedKey("Save DATA%d to file", k).text,
                 o.saveDataWord[static_cast<std::size_t>(k - 1)]);

    const RecordModeSettings& r = config.recordMode;
    w.number(RECORD_SECTION, "Select data recording mode", r.mode);
    w.number(RECORD_SECTION, "Select record time interval", r.interval);
    w.number(RECORD_SECTION, "Select values to be recorded", r.cycles);
    // SaveConfiguration goes on to the file only for a result above 0, which INI_FOUND has to
    // satisfy.
    return w.failure < 0 ? w.failure : INI_FOUND;
}

void LoadConfiguration(const char* path, PanelConfiguration& config) {
    // A document that cannot be made or a file that cannot be read both read as empty: every
    // value then gets its default.
    IniText doc = Ini_New(0);
    if (doc)
        Ini_ReadFromFile(doc, path);
    ParseConfiguration(doc, config);
    Ini_Dispose(doc);
}

int SaveConfiguration(const char* path, const PanelConfiguration& config) {
    IniText doc = Ini_New(0);
    if (!doc)
        return INI_ERR_OUT_OF_MEMORY;
    int result = PutConfiguration(doc, config);
    // If building the document failed, the file is not touched and the negative code goes back to
    // the caller, where ConfigWriteErrorText can put it into words.
    if (result > 0)
        result = Ini_WriteToFile(doc, path);
    Ini_Dispose(doc);
    return result;
}

namespace {
// The object is created on first use, so it does not depend on the initialisation order of other
// source files. Later reads and writes are not synchronised.
PanelConfiguration& Working() {
    static PanelConfiguration working;
    return working;
}
} // namespace

// The reference is to the live object, so a later StoreWorkingConfiguration changes what its
// holder sees; copy it to keep the old values.
const PanelConfiguration& WorkingConfiguration() {
    return Working();
}

void StoreWorkingConfiguration(const PanelConfiguration& config) {
    Working() = config;
}
