// Output file names of a run, the question before existing files are overwritten, and the files'
// creation with their header.
#include "config/config_model.h"
#include "link/slots.h"
#include "recording/recording.h"
#include "recording/recording_internal.h"
#include "runtime/files/files.h"
#include "runtime/ui/userint.h"
#include "ui/ids.h"
#include "ui/panelset.h"
#include "ui/textcheck.h"

#include <cstdio>
#include <cstring>

using recording_detail::CopyText;
using recording_detail::TextBuilder;

std::array<char[NAME_LEN + 1], SENSOR_COUNT> RunSensorNames;
std::array<char[MAX_PATHNAME_LEN], SENSOR_COUNT> OutputFileNames;

namespace {

// Room to put a name together before its length is judged: directory, ten parameters, sensor name
// and extension all at their longest fit.
constexpr std::size_t COMPOSE_LEN = 4096;

constexpr const char* NOT_DONE = " \nRecording will not be done.";

bool g_failureReported = false;
char g_base[COMPOSE_LEN];
char g_composed[COMPOSE_LEN];
std::array<char[MAX_PATHNAME_LEN], SENSOR_COUNT> g_names;
char g_message[COMPOSE_LEN];
// One header at its longest (name, ten parameters with name and value, sixteen columns) fits.
char g_header[8192];

// Shows why a name cannot be used; the caller then shows nothing more.
bool Refuse(const char* text) {
    MessagePopup("ATTENTION!", text);
    g_failureReported = true;
    return false;
}

bool RefuseSensorName(int n, const char* what) {
    std::snprintf(g_message, sizeof g_message, "%s for the name of %s.%s", what,
                  SensorLabels[static_cast<std::size_t>(n - 1)], NOT_DONE);
    return Refuse(g_message);
}

// A relative path is taken relative to the program directory, never to whatever the working
// directory happens to be.
void AddResolved(TextBuilder& b, const char* path) {
    if (!IsAbsolutePath(path) && ProjectDir[0]) {
        b.add(ProjectDir);
        if (path[0])
            b.add(PATH_SEPARATOR);
    }
    b.add(path);
}

// Base name from the file dialog: the chosen path without its file name's part from the first
// "." on. A "." in a directory is left alone.
bool ManualBaseName(TextBuilder& b) {
    char chosen[MAX_PATHNAME_LEN] = {};
    // Only a base name is chosen here: the station writes other files and asks its own question
    // before it replaces any, so the dialog asks nothing about an existing file.
    if (FileSelectPopup(ProjectDir, "", "", "OUTPUT FILE NAME", VAL_SELECT_BUTTON, 0, 1, 1, 1, chosen) <= 0)
        return false;
    char* fileName = chosen;
    for (char* p = chosen; *p; ++p)
        if (IsPathSeparator(*p))
            fileName = p + 1;
    if (char* dot = std::strchr(fileName, '.'))
        *dot = '\0';
    AddResolved(b, chosen);
    return true;
}

// Base name from the output directory and the product parameters chosen for the name.
bool AutomaticBaseName(TextBuilder& b) {
    const OutputOptions& options = WorkingConfiguration().output;
    const char* dir = options.directory;
    if (HasControlCharacter(dir)) {
        std::snprintf(g_message, sizeof g_message,
                      "Don't use control characters (line breaks, tabs) for the Output Directory.%s",
                      NOT_DONE);
        return Refuse(g_message);
    }
    AddResolved(b, dir);
    if (!IsPathSeparator(b.last()))
        b.add(PATH_SEPARATOR);
    for (int n = 1; n <= PRODUCT_PARAMETER_COUNT; ++n) {
        const int inName = options.productParameterInName[static_cast<std::size_t>(n - 1)];
        const char* value = RunProductParameters[static_cast<std::size_t>(n - 1)].value;
        if (!inName || !value[0])
            continue;
        // The values were checked when they were taken; a value set some other way is not trusted.
        if (HasForbiddenCharacter(value) || HasControlCharacter(value)) {
            std::snprintf(
                g_message, sizeof g_message,
                "Don't use the signs / \\ : . * ? \" < > | or control characters for Parameter %d.%s", n,
                NOT_DONE);
            return Refuse(g_message);
        }
        b.add(value).add('_');
    }
    return true;
}
} // namespace

void recording_detail::ResetFileNameState() {
    g_failureReported = false;
    for (auto& name : RunSensorNames)
        name[0] = '\0';
    for (auto& name : OutputFileNames)
        name[0] = '\0';
}

void ConfiguredOutputDirectory(char* out, std::size_t size) {
    if (!out || size == 0)
        return;
    TextBuilder b(out, size);
    AddResolved(b, WorkingConfiguration().output.directory);
    if (b.overflow())
        out[0] = '\0';
}

bool LastFileNameFailureReported() {
    return g_failureReported;
}

bool BuildOutputFileNames() {
    g_failureReported = false;
    // The name the sensor's panel shows: a name typed with a forbidden character stays in the
    // configuration row, but the panel keeps the name it had.
    for (int n = 1; n <= SENSOR_COUNT; ++n)
        if (Slots[static_cast<std::size_t>(n)].enabled)
            GetCtrlVal(Panels.sensorPanels[static_cast<std::size_t>(n - 1)], PAGEPC4_NAME,
                       RunSensorNames[static_cast<std::size_t>(n - 1)]);

    if (!RecordOptions.savingEnabled) {
        for (auto& name : OutputFileNames)
            CopyText(name, sizeof name, SAVING_DISABLED_TEXT);
        return true;
    }

    const OutputOptions& options = WorkingConfiguration().output;
    const int manual = options.filenameManually;
    const char* ext = options.extension;
    if (HasForbiddenCharacter(ext) || HasControlCharacter(ext)) {
        std::snprintf(
            g_message, sizeof g_message,
            "Don't use the signs / \\ : . * ? \" < > | or control characters for the File Extension.%s",
            NOT_DONE);
        return Refuse(g_message);
    }

    TextBuilder base(g_base, sizeof g_base);
    if (!(manual ? ManualBaseName(base) : AutomaticBaseName(base)))
        return false;

    // Every name is checked and put together before anything is asked or created.
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        if (!Slots[static_cast<std::size_t>(n)].enabled)
            continue;
        const char* sensorName = RunSensorNames[static_cast<std::size_t>(n - 1)];
        if (HasForbiddenCharacter(sensorName))
            return RefuseSensorName(n, "Don't use the signs / \\ : . * ? \" < > |");
        if (HasControlCharacter(sensorName))
            return RefuseSensorName(n, "Don't use control characters (line breaks, tabs)");
        TextBuilder name(g_composed, sizeof g_composed);
        name.add(g_base);
        if (name.last() != '_')
            name.add('_');
        name.add(sensorName).add('.').add(ext);
        if (name.overflow() || name.length() > static_cast<std::size_t>(OUTPUT_FILE_NAME_LEN)) {
            std::snprintf(g_message, sizeof g_message,
                          "The output file name of %s would be longer than %d characters. \nChoose a shorter "
                          "output directory, sensor name or product parameters.%s",
                          SensorLabels[static_cast<std::size_t>(n - 1)], OUTPUT_FILE_NAME_LEN, NOT_DONE);
            return Refuse(g_message);
        }
        CopyText(g_names[static_cast<std::size_t>(n - 1)], MAX_PATHNAME_LEN, g_composed);
    }
    // Two sensors writing into one file would mix their rows.
    for (int i = 1; i <= SENSOR_COUNT; ++i) {
        if (!Slots[static_cast<std::size_t>(i)].enabled)
            continue;
        for (int j = i + 1; j <= SENSOR_COUNT; ++j) {
            if (!Slots[static_cast<std::size_t>(j)].enabled)
                continue;
            if (!SameFileName(g_names[static_cast<std::size_t>(i - 1)],
                              g_names[static_cast<std::size_t>(j - 1)]))
                continue;
            std::snprintf(g_message, sizeof g_message,
                          "%s and %s would write into the same output file:\n%s\nGive the sensors different "
                          "names.%s",
                          SensorLabels[static_cast<std::size_t>(i - 1)],
                          SensorLabels[static_cast<std::size_t>(j - 1)],
                          g_names[static_cast<std::size_t>(i - 1)], NOT_DONE);
            return Refuse(g_message);
        }
    }

    TextBuilder question(g_message, sizeof g_message);
    question.add("Attention! The following file(s) already exist(s):\r\n");
    bool anyExists = false;
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        if (!Slots[static_cast<std::size_t>(n)].enabled)
            continue;
        char* name = OutputFileNames[static_cast<std::size_t>(n - 1)];
        CopyText(name, MAX_PATHNAME_LEN, g_names[static_cast<std::size_t>(n - 1)]);
        if (GetFileInfo(name, nullptr) > 0) {
            question.add(name).add("\r\n");
            anyExists = true;
        }
    }
    if (!anyExists)
        return true;
    question.add("\r\n").add("Do you want to delete the existing file(s) and run the data recording?");
    // Yes destroys the previous run's data, so Enter and Escape both keep it.
    return ConfirmPopup("ATTENTION!", g_message, VAL_CONFIRM_NO_DEFAULT) != 0;
}

const char* recording_detail::FileHeaderText(const char* sensorName, std::size_t* length) {
    TextBuilder h(g_header, sizeof g_header);
    h.add("\tData Monitoring Results \r\n\r\nSensor:\t").add(sensorName);
    for (int n = 1; n <= PRODUCT_PARAMETER_COUNT; ++n) {
        const RunParameter& p = RunProductParameters[static_cast<std::size_t>(n - 1)];
        if (!p.enabled)
            continue;
        h.add("\r\nParameter ").addInt(n).add(":\t");
        if (n <= 5)
            h.add(p.value);
        else
            h.add(p.name).add(" = ").add(p.value);
    }
    h.add("\r\n\r\nDATE\tTIME\t");
    for (int k = 1; k <= SAVE_DATA_COUNT; ++k) {
        if (!RecordOptions.saveFlags[static_cast<std::size_t>(k - 1)])
            continue;
        char column[COLUMN_NAME_LEN + 1] = {};
        GetCtrlAttribute(Panels.outputPanel, OUTPUT_SAVE_DATA_CONTROLS[k - 1], ATTR_LABEL_TEXT, column,
                         sizeof column);
        h.add(column).add('\t');
    }
    h.add("\r\n");
    *length = h.length();
    return h.overflow() ? nullptr : g_header;
}

bool WriteFileHeader(int file, const char* sensorName) {
    std::size_t length = 0;
    const char* header = recording_detail::FileHeaderText(sensorName, &length);
    return header && CVI_WriteFile(file, header, length) == static_cast<int>(length);
}

namespace {
char g_createFailure[MAX_PATHNAME_LEN + 300];

bool CreateFailed(const char* path) {
    const char* reason = LastFileErrorText();
    std::snprintf(g_createFailure, sizeof g_createFailure, "%s\n%s", path,
                  reason[0] ? reason : "The header could not be written.");
    return false;
}
} // namespace

const char* OutputFileFailureText() {
    return g_createFailure;
}

bool CreateOutputFiles() {
    g_createFailure[0] = '\0';
    if (!RecordOptions.savingEnabled)
        return true;
    for (int n = 1; n <= SENSOR_COUNT; ++n) {
        if (!Slots[static_cast<std::size_t>(n)].enabled)
            continue;
        const char* path = OutputFileNames[static_cast<std::size_t>(n - 1)];
        int file = CVI_OpenFile(path, VAL_READ_WRITE, VAL_TRUNCATE, VAL_ASCII);
        if (file < 0)
            return CreateFailed(path);
        bool written = WriteFileHeader(file, RunSensorNames[static_cast<std::size_t>(n - 1)]);
        CVI_CloseFile(file);
        if (!written)
            return CreateFailed(path);
    }
    return true;
}
