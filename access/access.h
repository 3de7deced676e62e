#pragma once
// Password protection: the File and Configure menus stay dimmed until the right password is
// entered. The locking lives in the menu bar itself (the dimmed states of its menus and items), so
// a recording run can save and restore it like any other menu state.

// Start-up, once, directly after the program directory is known: sets up the password fields,
// reads the password file and puts the menus into the state it asks for.
void LoadPasswordFile();

// Forgets the current password and the protection flag (the start-up values).
void ResetAccessState();

// Binds the callback names of the password menu and pop-ups.
void RegisterAccessCallbacks();

// The file beside the executable that holds the initial password, and where in it.
inline constexpr const char* STATION_SETTINGS_FILE = "Station.ini";
inline constexpr const char* INITIAL_PASSWORD_SECTION = "Password protection";
inline constexpr const char* INITIAL_PASSWORD_KEY = "Initial password";

int CBF_PASSWORDP(int panel, int event, void* callbackData, int eventData1, int eventData2);
int CBF_CHANGEPWP(int panel, int event, void* callbackData, int eventData1, int eventData2);
int CBF_StringEnterPW(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CBF_StringEnterChgPW(int panel, int control, int event, void* callbackData, int eventData1,
                         int eventData2);
int CBF_CheckBoxEnaPwProtecion(int panel, int control, int event, void* callbackData, int eventData1,
                               int eventData2);
int CBF_SringNewPW(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CBF_SringConfirmPW(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CBF_ButtonSavePwChange(int panel, int control, int event, void* callbackData, int eventData1,
                           int eventData2);
void CBF_MenuBarPassword(int menuBar, int menuItem, void* callbackData, int panel);
