// The panel settings file: the main window's place, size and maximised state and the host list of
// the connection panel, kept across restarts.
#include "config/configuration.h"

#include "link/slots.h"
#include "runtime/files/files.h"
#include "runtime/kits/combobox.h"
#include "runtime/kits/inifile.h"
#include "ui/ids.h"
#include "ui/panelset.h"
#include "ui/station_paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr const char* GENERAL_SECTION = "GENERAL INFO";
constexpr const char* POSITION_SECTION = "PANEL POSITION";
constexpr const char* HOSTS_SECTION = "IP ADDRESSES";
constexpr const char* FILE_TYPE = "Panel Settings";
constexpr int MAX_HOST_ENTRIES = 10;
constexpr int READ_TEXT_LEN = 1023;

int ReadInt(IniText doc, const char* section, const char* key, int fallback) {
    int value = fallback;
    if (Ini_GetInt(doc, section, key, &value) < 1)
        return fallback;
    return value;
}

void HostKey(int i, char (&key)[32]) {
    std::snprintf(key, sizeof key, "IP ADDR %d", i);
}

// The smallest window that still shows its menu bar and a sensor panel, and the room a title bar
// and enough of it to take hold of need on a screen.
constexpr int MIN_WIDTH = 320;
constexpr int MIN_HEIGHT = 240;
constexpr int TITLE_BAR_HEIGHT = 30;
constexpr int GRIP_WIDTH = 100;

struct Area {
    int top, left, height, width;
};

// Whether the window's title bar (the strip above its top edge) lies on the screen far enough to
// be taken hold of.
bool TitleBarOn(const Area& s, int top, int left, int width) {
    const int grip = std::min(width, GRIP_WIDTH);
    return top - TITLE_BAR_HEIGHT >= s.top && top < s.top + s.height && left + width - grip >= s.left &&
           left + grip <= s.left + s.width;
}

// A file written on another screen set-up, or edited by hand, must not give a window that cannot
// be seen or reached: the size is held between a usable minimum and the screen, and a place whose
// title bar lies on no screen becomes the default place on the primary screen.
void FitToScreens(int& top, int& left, int& height, int& width) {
    const int count = GetScreenCount();
    auto fitSize = [](const Area& s, int h, int w, int* fittedHeight, int* fittedWidth) {
        *fittedWidth = std::clamp(w, std::min(MIN_WIDTH, s.width), std::max(s.width, MIN_WIDTH));
        *fittedHeight =
            std::clamp(h, std::min(MIN_HEIGHT, s.height), std::max(s.height - TITLE_BAR_HEIGHT, MIN_HEIGHT));
    };
    for (int i = 0; i < count; ++i) {
        Area s{};
        if (GetScreenArea(i, &s.top, &s.left, &s.height, &s.width) < 0)
            continue;
        int h = 0, w = 0;
        fitSize(s, height, width, &h, &w);
        if (TitleBarOn(s, top, left, w)) {
            height = h;
            width = w;
            return;
        }
    }
    Area primary{};
    if (count <= 0 || GetScreenArea(0, &primary.top, &primary.left, &primary.height, &primary.width) < 0)
        return;
    fitSize(primary, height, width, &height, &width);
    left = primary.left + 10;
    top = primary.top + 40;
}

void ApplyWindowPlace(IniText doc) {
    int zoom = 0;
    if (Ini_GetInt(doc, POSITION_SECTION, "MAINPANEL FULLSCREEN", &zoom) < 1)
        return;
    if (zoom == VAL_MAXIMIZE) {
        SetPanelAttribute(Panels.mainPanel, ATTR_WINDOW_ZOOM, VAL_MAXIMIZE);
        return;
    }
    int left = ReadInt(doc, POSITION_SECTION, "MAINPANEL LEFT", 10);
    int top = ReadInt(doc, POSITION_SECTION, "MAINPANEL TOP", 40);
    int width = ReadInt(doc, POSITION_SECTION, "MAINPANEL WIDTH", 790);
    int height = ReadInt(doc, POSITION_SECTION, "MAINPANEL HEIGHT", 548);
    FitToScreens(top, left, height, width);
    SetPanelPos(Panels.mainPanel, top, left);
    SetPanelSize(Panels.mainPanel, height, width);
}

void ApplyHostList(IniText doc) {
    int count = 0;
    if (Ini_GetInt(doc, HOSTS_SECTION, "LIST ITEMS", &count) < 1)
        return;
    count = std::min(count, MAX_HOST_ENTRIES);
    for (int i = 1; i <= count; ++i) {
        char key[32];
        HostKey(i, key);
        char entry[READ_TEXT_LEN + 1];
        if (Ini_GetStringIntoBuffer(doc, HOSTS_SECTION, key, entry, sizeof entry) < 1)
            continue;
        // The list holds host texts of the host field's length.
        entry[HOST_NAME_LEN] = '\0';
        if (i == 1)
            SetCtrlVal(Panels.connectionPanel, COMCONFP_HOST, entry);
        Combo_InsertComboItem(Panels.connectionPanel, COMCONFP_HOST, -1, entry);
    }
}
} // namespace

void ReadPanelSettings() {
    if (GetFileInfo(PanelSettingsPath, nullptr) != 1)
        return;
    IniText doc = Ini_New(0);
    if (!doc)
        return;
    Ini_ReadFromFile(doc, PanelSettingsPath);
    char fileType[READ_TEXT_LEN + 1] = "";
    if (Ini_GetStringIntoBuffer(doc, GENERAL_SECTION, "FILE TYPE:", fileType, sizeof fileType) < 1)
        fileType[0] = '\0';
    if (std::strcmp(fileType, FILE_TYPE) == 0) {
        ApplyWindowPlace(doc);
        ApplyHostList(doc);
    }
    Ini_Dispose(doc);
}

void WritePanelSettings() {
    IniText doc = Ini_New(0);
    if (!doc)
        return;
    bool complete = true;
    auto text = [&](const char* section, const char* key, const char* value) {
        complete = Ini_PutString(doc, section, key, value) >= 0 && complete;
    };
    auto number = [&](const char* section, const char* key, int value) {
        complete = Ini_PutInt(doc, section, key, value) >= 0 && complete;
    };
    text(GENERAL_SECTION, "FILE TYPE:", FILE_TYPE);
    text(GENERAL_SECTION, "SCOPE VERSION:", "VORLANIX-Monitoring V5.0");

    int zoom = 0, left = 0, top = 0, width = 0, height = 0;
    GetPanelAttribute(Panels.mainPanel, ATTR_WINDOW_ZOOM, &zoom);
    GetPanelAttribute(Panels.mainPanel, ATTR_LEFT, &left);
    GetPanelAttribute(Panels.mainPanel, ATTR_TOP, &top);
    GetPanelAttribute(Panels.mainPanel, ATTR_WIDTH, &width);
    GetPanelAttribute(Panels.mainPanel, ATTR_HEIGHT, &height);
    number(POSITION_SECTION, "MAINPANEL FULLSCREEN", zoom);
    number(POSITION_SECTION, "MAINPANEL LEFT", left);
    number(POSITION_SECTION, "MAINPANEL TOP", top);
    number(POSITION_SECTION, "MAINPANEL WIDTH", width);
    number(POSITION_SECTION, "MAINPANEL HEIGHT", height);

    int count = 0;
    Combo_GetComboAttribute(Panels.connectionPanel, COMCONFP_HOST, COMBO_ATTR_NUM_ITEMS, &count);
    count = std::clamp(count, 0, MAX_HOST_ENTRIES);
    number(HOSTS_SECTION, "LIST ITEMS", count);
    for (int i = 1; i <= count; ++i) {
        char key[32];
        HostKey(i, key);
        char entry[HOST_NAME_LEN + 1] = "";
        Combo_GetValueFromIndex(Panels.connectionPanel, COMCONFP_HOST, i - 1, entry);
        text(HOSTS_SECTION, key, entry);
    }

    // A failed write leaves the previous file for the next start; nothing is reported.
    if (complete)
        Ini_WriteToFile(doc, PanelSettingsPath);
    Ini_Dispose(doc);
}
