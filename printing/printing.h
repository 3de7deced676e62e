#pragma once
// The printed reports: the configuration report (a configuration file's text) and the monitoring
// report (product parameters, and per sensor its name, output file and a picture of its panel),
// each printed on a printer chosen in the print dialog.

// The device name of the printer chosen last (a PDF file's path where the dialog prints to a file);
// empty while no printer was chosen.
constexpr int PRINTER_NAME_LEN = 255;
extern char PrinterName[PRINTER_NAME_LEN + 1];

// Asks for a file, then prints it. A file that cannot be read is reported and nothing is printed.
void PrintConfigurationReport();
// Prints the parameters and sensors of the current or last run (before the first run: of the
// loaded configuration).
void PrintMonitoringReport();
// Shows the print dialog; fills PrinterName when the user confirms, leaves it when cancelled.
// Returns 1 when a printer was chosen, 0 when cancelled, -1 when the chosen name (a PDF file's
// path) is longer than PRINTER_NAME_LEN and cannot be used.
int ChoosePrinter();

// The text of product parameter n's line (1..10) as the output file header writes it, into line
// (size bytes). false when parameter n is not enabled; line is then empty.
bool ProductParameterLine(int n, char* line, int size);

// Print data menu: Print configuration, Print monitoring data; other items do nothing.
void CBF_MenuBarPrintData(int menuBar, int menuItem, void* callbackData, int panel);
void RegisterPrintingCallbacks();

void ResetPrintingState();
