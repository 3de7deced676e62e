#pragma once
// The station's configuration: the ".cfg" files, the panel settings file, the behaviour of the
// configuration pop-ups and the File and Configure menus.
//
// The working configuration (config/config_model.h) is the configuration's store; the pop-ups are
// where it is edited, and TakePanelConfiguration stores what they hold at the pop-ups' own moments.
// Besides it the station keeps working copies with moments of their own: the link fields of slots
// 1 to 8 (link/slots.h), the set-value table and the product parameter table below.
#include "config/config_model.h"
#include "link/exchange.h"
#include "link/slots.h"
#include "runtime/ui/userint.h"
#include "ui/panelset.h"

#include <array>
#include <cstdint>

// ---- working copies ---------------------------------------------------------------------------

// The set values and tolerance of each sensor as its configuration row last held them.
// Entry n - 1 belongs to sensor n (1..8).
extern std::array<SensorSetValues, SENSOR_COUNT> SetValueTable;
// The product parameters as the product parameter panel last held them.
// Entry n - 1 belongs to parameter n (1..10).
extern std::array<ProductParameter, PRODUCT_PARAMETER_COUNT> ProductParameterTable;

// Sensor n's row values into its working copies: enable, link kind, serial port, baud-rate index
// and host of link slot n, and its entry of SetValueTable.
void TakeSensorWorkingCopies(int sensor, const SensorRowSettings& row);
// The one writer of sensor n's link slot settings (enable as 0 or 1, link kind, serial port, baud
// rate, host and TCP port), from its configuration row.
void TakeSlotLinkSettings(int sensor, const SensorRowSettings& row);
// Shows the elements of the row's link kind on the sensor's configuration row and sensor panel:
// serial port and baud rate, or host and port number; none while the sensor is not enabled.
void ShowLinkKindFields(int rowPanel, int sensorPanel, bool enabled, std::uint16_t protocol);

// Puts the working copies back to their start-up values.
void ResetConfigState();

// Decimal text-to-integer conversion of a port-number text: leading blanks, an optional sign and
// the digits that follow; anything after them is ignored, no digits give 0, and a value beyond the
// 32-bit range stops at its limit instead of overflowing.
std::int32_t PortNumberFromText(const char* text);

// ---- configuration file -----------------------------------------------------------------------

// Reads the file named by ConfigFilePath into the configuration panels and the working copies
// (the caller refreshes the panels and then takes them as the working configuration).
// A missing or unreadable file reads as empty: every value gets its default. Nothing is reported.
void ReadConfigurationFile();
// Writes the working configuration to the file named by ConfigFilePath; the previous file is
// replaced only when the new one is complete. Returns a positive value on success, or the INI
// kit's negative code (the previous file is then unchanged).
int WriteConfigurationFile();
// A short text for a negative result of WriteConfigurationFile.
const char* ConfigWriteErrorText(int code);

// ---- the configuration on the panels ----------------------------------------------------------

// Each value group read from and written to its pop-up; sensor n is the row of sensor n (1..8).
// Writing changes only the values: dimmed and visible states follow RefreshConfigurationPanels.
SensorRowSettings ReadSensorRow(int sensor);
void WriteSensorRow(int sensor, const SensorRowSettings& row);
ProductParameterSettings ReadProductParameters();
void WriteProductParameters(const ProductParameterSettings& parameters);
OutputOptions ReadOutputOptions();
void WriteOutputOptions(const OutputOptions& options);
RecordModeSettings ReadRecordMode();
void WriteRecordMode(const RecordModeSettings& mode);
void ReadPanelConfiguration(PanelConfiguration& config);
void WritePanelConfiguration(const PanelConfiguration& config);
// Stores what the configuration pop-ups hold as the working configuration: when a pop-up is
// closed, after the start-up has read its file and after a Load.
void TakePanelConfiguration();

// ---- panel settings file ----------------------------------------------------------------------

// Applies PanelSettings.cfg (window place, size, maximised state, host list) once at start-up.
void ReadPanelSettings();
// Writes the current window state and host list to PanelSettings.cfg (on closing the main window).
void WritePanelSettings();

// ---- configuration panels ---------------------------------------------------------------------

void RefreshConfigurationPanels();
// row: the handle of one of the eight configuration rows.
void ApplySensorEnable(int row);
void ShowSensorNames();
// includeTaught false keeps the values taught on a sensor panel whose set values are not fixed.
void ApplySetValues(bool includeTaught);
void ApplyProductParameterEnables();
void ApplyRecordModeVisibility();
void ApplySaveDataVisibility();
void ApplyAutomaticFileName();
void ApplyManualFileName();
void TakeConnectionFields();
void ApplyLinkKind();
void ApplyConnectionPanelLinkKind();
// The connection test on slot 0 with the connection panel's settings; the outcome goes into the
// panel's status field.
void TestConnection();
void AssignConnectionSettings();
// OpenSlotLink with the wait cursor shown while it connects.
LinkOutcome OpenSlotLinkWaiting(SensorSlot& slot);
// The outcome of an identification in the connection panel's status field.
void ShowIdentification(const Identification& id);

// ---- callbacks --------------------------------------------------------------------------------

// Configuration rows
int CBF_CbEnableSensor(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CBF_StringInsNameSensors(int panel, int control, int event, void* callbackData, int eventData1,
                             int eventData2);
int CBF_EditConfVal(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CBF_ButtonSelComSens(int panel, int control, int event, void* callbackData, int eventData1,
                         int eventData2);
// Product parameter panel
int CBF_CbEnaProParas(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CBF_StringProdPara(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// Output panel
int CBF_CbEnaSaveData(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CBF_CbEnaOutPathAuto(int panel, int control, int event, void* callbackData, int eventData1,
                         int eventData2);
int CBF_CbEnaOutPathMan(int panel, int control, int event, void* callbackData, int eventData1,
                        int eventData2);
int CBF_ButtonSelOutDir(int panel, int control, int event, void* callbackData, int eventData1,
                        int eventData2);
// Record mode panel
int CBF_EditSelectDataRec(int panel, int control, int event, void* callbackData, int eventData1,
                          int eventData2);
// Connection panel
int CBF_EditConfComProtocol(int panel, int control, int event, void* callbackData, int eventData1,
                            int eventData2);
int CBF_EditSelectConfComPort(int panel, int control, int event, void* callbackData, int eventData1,
                              int eventData2);
int CBF_EditSelectConfBaudrate(int panel, int control, int event, void* callbackData, int eventData1,
                               int eventData2);
int CBF_StringConfIpAdress(int panel, int control, int event, void* callbackData, int eventData1,
                           int eventData2);
int CBF_StringConfPortNumber(int panel, int control, int event, void* callbackData, int eventData1,
                             int eventData2);
int CBF_ButtonConfTryToConnect(int panel, int control, int event, void* callbackData, int eventData1,
                               int eventData2);
int CBF_ButtonAssignConSetToSensor(int panel, int control, int event, void* callbackData, int eventData1,
                                   int eventData2);
// Close boxes of the configuration pop-ups
int CBF_SENSCONFP(int panel, int event, void* callbackData, int eventData1, int eventData2);
int CBF_PRODPARAP(int panel, int event, void* callbackData, int eventData1, int eventData2);
int CBF_OUTPUTP(int panel, int event, void* callbackData, int eventData1, int eventData2);
int CBF_RECCONFP(int panel, int event, void* callbackData, int eventData1, int eventData2);
int CBF_COMCONFP(int panel, int event, void* callbackData, int eventData1, int eventData2);
// File and Configure menus
void CBF_MenuBarFile(int menuBar, int menuItem, void* callbackData, int panel);
void CBF_MenuBarConfigure(int menuBar, int menuItem, void* callbackData, int panel);

// Registers every callback above under its name.
void RegisterConfigCallbacks();
