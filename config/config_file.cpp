// Reading and writing the ".cfg" configuration files: the file's values go into the panels and
// the working copies; the working configuration goes into the working copies and the file.
#include "config/configuration.h"

#include "runtime/kits/inifile.h"
#include "ui/station_paths.h"

namespace {
void TakeWorkingCopies(const PanelConfiguration& config) {
    for (int n = 1; n <= SENSOR_COUNT; ++n)
        TakeSensorWorkingCopies(n, config.sensors[static_cast<std::size_t>(n - 1)]);
    ProductParameterTable = config.productParameters.parameters;
}
} // namespace

void ReadConfigurationFile() {
    PanelConfiguration config;
    LoadConfiguration(ConfigFilePath, config);
    TakeWorkingCopies(config);
    WritePanelConfiguration(config);
}

int WriteConfigurationFile() {
    const PanelConfiguration& config = WorkingConfiguration();
    TakeWorkingCopies(config);
    return SaveConfiguration(ConfigFilePath, config);
}

const char* ConfigWriteErrorText(int code) {
    switch (code) {
    case INI_ERR_ARGUMENT:
        return "no usable file name";
    case INI_ERR_OPEN:
        return "the file cannot be created in that folder";
    case INI_ERR_IO:
        return "writing or replacing the file failed";
    case INI_ERR_OUT_OF_MEMORY:
        return "out of memory";
    default:
        return "unknown error";
    }
}
