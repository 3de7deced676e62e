#pragma once
// The delta C tolerance configured for a sensor of a given name.
#include "config/config_model.h"

#include <optional>

// The tolerance of the first sensor in config whose name is sensorName; none when no sensor has it.
std::optional<int> ConfiguredTolerance(const PanelConfiguration& config, const char* sensorName);
