/*
 * Holds the station's shared path and label buffers and the helpers that fill them.
 */
#include "ui/station_paths.h"

#include <cstdio>
#include <cstring>

char ProjectDir[MAX_PATHNAME_LEN];
char ConfigFilePath[MAX_PATHNAME_LEN];
char PanelSettingsPath[MAX_PATHNAME_LEN];
std::array<char[NAME_LEN + 1], SENSOR_COUNT> SensorLabels;

bool JoinPath(char* out, const char* directory, const char* name) {
    int n = std::snprintf(out, MAX_PATHNAME_LEN, "%s%c%s", directory, PATH_SEPARATOR, name);
    // snprintf returns the untruncated length, so a result equal to MAX_PATHNAME_LEN has already
    // lost its last character to the terminator.
    if (n < 0 || n >= MAX_PATHNAME_LEN) {
        out[0] = '\0';
        return false;
    }
    return true;
}

void ResetStationPaths() {
    ProjectDir[0] = ConfigFilePath[0] = PanelSettingsPath[0] = '\0';
    for (std::size_t i = 0; i < SensorLabels.size(); ++i)
        std::snprintf(SensorLabels[i], sizeof SensorLabels[i], "Sensor %zu", i + 1);
}
