#pragma once
// Station-wide paths and labels, set at start-up.
#include "runtime/files/files.h"
#include "ui/panelset.h"

#include <array>

constexpr int NAME_LEN = 99;

extern char ProjectDir[MAX_PATHNAME_LEN];
// The current configuration file; several file dialogs also leave their chosen path here.
extern char ConfigFilePath[MAX_PATHNAME_LEN];
extern char PanelSettingsPath[MAX_PATHNAME_LEN];
// "Sensor 1" to "Sensor 8": each sensor's row label and section name in configuration files.
extern std::array<char[NAME_LEN + 1], SENSOR_COUNT> SensorLabels;

// Joins a directory and a file name with the platform's separator into out (MAX_PATHNAME_LEN).
// Returns false, leaving out empty, when the result would not fit.
bool JoinPath(char* out, const char* directory, const char* name);

// Puts the paths and labels back to their start-up values (ProjectDir empty).
void ResetStationPaths();
