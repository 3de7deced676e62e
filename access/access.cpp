#include "access/access.h"

#include "access/password_file.h"
#include "runtime/files/files.h"
#include "runtime/kits/inifile.h"
#include "runtime/kits/password.h"
#include "runtime/ui/userint.h"
#include "ui/ids.h"
#include "ui/panelset.h"
#include "ui/station_paths.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>

namespace {
enum class PasswordKind {
    None,   // no password is known: nothing typed matches
    Plain,  // the initial password, or one read from a shifted password line
    Hashed, // the encoded Argon2id string of a hashed password line
};

struct AccessState {
    PasswordKind kind = PasswordKind::None;
    char plain[PASSWORD_LEN + 1] = {};
    char hashed[HASH_LINE_SIZE] = {};
    char flag[FLAG_LEN + 1] = {}; // the protection flag, "ON" or "OFF"
    bool cryptoReady = false;
};
AccessState Access;

// A password taken from a field; wiped when it goes out of scope. One byte more than a password
// may hold, so an over-long text is seen as such rather than cut to a valid one.
struct TypedPassword {
    char text[PASSWORD_LEN + 2] = {};
    TypedPassword(int panel, int control) {
        PasswordCtrl_GetAttribute(panel, control, ATTR_PASSWORD_VAL, text);
    }
    TypedPassword(const TypedPassword&) = delete;
    TypedPassword& operator=(const TypedPassword&) = delete;
    ~TypedPassword() { sodium_memzero(text, sizeof text); }
};

constexpr const char* WRONG_PASSWORD = "Wrong password. \nPlease try again.";

void EmptyField(int panel, int control) {
    PasswordCtrl_SetAttribute(panel, control, ATTR_PASSWORD_VAL, "");
}

void DimMenu(int menuOrItem, bool dimmed) {
    SetMenuBarAttribute(Panels.menuBar, menuOrItem, ATTR_DIMMED, dimmed ? 1 : 0);
}
void DimConfigurationMenus(bool dimmed) {
    DimMenu(MENUBAR_FILE, dimmed);
    DimMenu(MENUBAR_CONFIGURE, dimmed);
}
void DimLockAndEnter(bool dimmed) {
    DimMenu(MENUBAR_PASSWORD_LOCK, dimmed);
    DimMenu(MENUBAR_PASSWORD_ENTER, dimmed);
}
void EnterProtectionOff() {
    DimConfigurationMenus(false);
    DimLockAndEnter(true);
}
void EnterLocked() {
    DimConfigurationMenus(true);
    DimLockAndEnter(false);
}

void DimChangeControls(bool dimmed) {
    int p = Panels.changePasswordPanel;
    for (int control : {CHANGEPWP_NEW, CHANGEPWP_CONFIRM, CHANGEPWP_PROTECT, CHANGEPWP_SAVE})
        SetCtrlAttribute(p, control, ATTR_DIMMED, dimmed ? 1 : 0);
}
void EmptyChangeFields() {
    for (int control : {CHANGEPWP_OLD, CHANGEPWP_NEW, CHANGEPWP_CONFIRM})
        EmptyField(Panels.changePasswordPanel, control);
}

void ForgetPassword() {
    sodium_memzero(Access.plain, sizeof Access.plain);
    sodium_memzero(Access.hashed, sizeof Access.hashed);
    Access.kind = PasswordKind::None;
}

// The initial password is a setting of the installation, kept in a file beside the executable so
// a site can change it without rebuilding. Without a usable setting no password is known: a
// damaged password file then keeps the station locked rather than open to everyone.
void UseInitialPassword() {
    ForgetPassword();
    char path[MAX_PATHNAME_LEN];
    if (!JoinPath(path, ProjectDir, STATION_SETTINGS_FILE))
        return;
    IniText ini = Ini_New(0);
    if (!ini)
        return;
    char value[PASSWORD_LEN + 2] = {};
    bool found =
        Ini_ReadFromFile(ini, path) > 0 &&
        Ini_GetStringIntoBuffer(ini, INITIAL_PASSWORD_SECTION, INITIAL_PASSWORD_KEY, value, sizeof value) > 0;
    Ini_Dispose(ini);
    std::size_t length = std::strlen(value);
    if (found && length > 0 && length <= static_cast<std::size_t>(PASSWORD_LEN)) {
        std::memcpy(Access.plain, value, length + 1);
        Access.kind = PasswordKind::Plain;
    }
    sodium_memzero(value, sizeof value);
}

// Whether an encoded Argon2 string (already parsed once by the library) asks for no more memory
// and passes than the station's own hashes, and for the one lane the library computes.
bool WithinStationLimits(const char* encoded) {
    const char* at = std::strstr(encoded, "$m=");
    unsigned long long memoryKiB = 0, passes = 0, lanes = 0;
    if (!at || std::sscanf(at, "$m=%llu,t=%llu,p=%llu$", &memoryKiB, &passes, &lanes) != 3)
        return false;
    return lanes == 1 && passes <= crypto_pwhash_OPSLIMIT_INTERACTIVE &&
           memoryKiB <= crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024;
}

// Takes line 37: up to 20 characters is a password in shifted form, anything longer must be a
// well-formed encoded hash. False when the line cannot be a password the station wrote.
bool TakePasswordLine(const PasswordFileLines& lines) {
    ForgetPassword();
    int length = lines.passwordLineLength;
    // The station never writes an empty password, so an empty line is damage, not a password.
    if (length == 0)
        return false;
    if (length <= PASSWORD_LEN) {
        UnshiftText(lines.passwordLine, length, PASSWORD_SHIFT, Access.plain);
        Access.plain[length] = '\0';
        // A NUL inside could never be typed.
        if (std::strlen(Access.plain) != static_cast<std::size_t>(length)) {
            ForgetPassword();
            return false;
        }
        Access.kind = PasswordKind::Plain;
        return true;
    }
    // Parses the encoded string (algorithm, parameters, salt, hash) without hashing anything. A
    // hash made with lower limits than the station's (written by another tool or an older station)
    // is checked with its own limits. Higher ones (a hash asking for gigabytes and many passes)
    // would hold the user interface for seconds at every check, so such a line is damage.
    if (!Access.cryptoReady)
        return false;
    const int rehash = crypto_pwhash_str_needs_rehash(lines.passwordLine, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                      crypto_pwhash_MEMLIMIT_INTERACTIVE);
    if (rehash != 0 && (rehash < 0 || !WithinStationLimits(lines.passwordLine)))
        return false;
    std::memcpy(Access.hashed, lines.passwordLine, sizeof Access.hashed);
    Access.kind = PasswordKind::Hashed;
    return true;
}

bool MatchesCurrentPassword(const char* typed) {
    std::size_t length = strnlen(typed, PASSWORD_LEN + 1);
    if (length > static_cast<std::size_t>(PASSWORD_LEN))
        return false;
    switch (Access.kind) {
    case PasswordKind::Plain: {
        // Both NUL-padded to the same size and compared in constant time.
        char padded[PASSWORD_LEN + 1] = {};
        std::memcpy(padded, typed, length);
        bool same = sodium_memcmp(padded, Access.plain, sizeof padded) == 0;
        sodium_memzero(padded, sizeof padded);
        return same;
    }
    case PasswordKind::Hashed:
        return Access.cryptoReady && crypto_pwhash_str_verify(Access.hashed, typed, length) == 0;
    case PasswordKind::None:
        return false;
    }
    return false;
}

// Argon2id with a fresh random salt; the interactive limits keep a check on the user-interface
// thread short.
bool HashPassword(const char* password, char (&line)[HASH_LINE_SIZE]) {
    if (!Access.cryptoReady)
        return false;
    return crypto_pwhash_str_alg(line, password, std::strlen(password), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                 crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) == 0;
}

void SetFlag(const char* flag) {
    std::snprintf(Access.flag, sizeof Access.flag, "%.3s", flag);
}
} // namespace

void ResetAccessState() {
    ForgetPassword();
    Access = AccessState{};
}

void LoadPasswordFile() {
    Access.cryptoReady = sodium_init() >= 0;
    const int fields[][2] = {{Panels.passwordPanel, PASSWORDP_PASSWORD},
                             {Panels.changePasswordPanel, CHANGEPWP_OLD},
                             {Panels.changePasswordPanel, CHANGEPWP_NEW},
                             {Panels.changePasswordPanel, CHANGEPWP_CONFIRM}};
    for (const auto& field : fields) {
        PasswordCtrl_ConvertFromString(field[0], field[1]);
        PasswordCtrl_SetAttribute(field[0], field[1], ATTR_PASSWORD_MASK_CHARACTER, '*');
        PasswordCtrl_SetAttribute(field[0], field[1], ATTR_PASSWORD_MAX_LENGTH, PASSWORD_LEN);
    }

    char path[MAX_PATHNAME_LEN];
    PasswordFileLines lines{};
    PasswordFileRead result = JoinPath(path, ProjectDir, PASSWORD_FILE_NAME)
                                  ? LoadPasswordFileLines(path, &lines)
                                  : PasswordFileRead::Damaged;
    if (result == PasswordFileRead::Read && !TakePasswordLine(lines))
        result = PasswordFileRead::Damaged;

    switch (result) {
    case PasswordFileRead::Missing:
        // The check box keeps the state the resource file gives it.
        UseInitialPassword();
        SetFlag("OFF");
        EnterProtectionOff();
        break;
    case PasswordFileRead::Read:
        SetFlag(lines.flag);
        if (std::strcmp(Access.flag, "OFF") == 0) {
            EnterProtectionOff();
            SetCtrlVal(Panels.changePasswordPanel, CHANGEPWP_PROTECT, 0);
        } else {
            EnterLocked();
            SetCtrlVal(Panels.changePasswordPanel, CHANGEPWP_PROTECT, 1);
        }
        break;
    case PasswordFileRead::Damaged:
        // Damage must neither unlock the station nor lock its administrator out: locked, and the
        // initial password opens it.
        UseInitialPassword();
        SetFlag("ON");
        EnterLocked();
        SetCtrlVal(Panels.changePasswordPanel, CHANGEPWP_PROTECT, 1);
        break;
    }
    sodium_memzero(&lines, sizeof lines);
}

void CBF_MenuBarPassword(int menuBar, int menuItem, void* callbackData, int panel) {
    switch (menuItem) {
    case MENUBAR_PASSWORD_LOCK:
        DimConfigurationMenus(true);
        break;
    case MENUBAR_PASSWORD_ENTER:
        EmptyField(Panels.passwordPanel, PASSWORDP_PASSWORD);
        InstallPopup(Panels.passwordPanel);
        break;
    case MENUBAR_PASSWORD_CHANGE:
        EmptyChangeFields();
        DimChangeControls(true);
        InstallPopup(Panels.changePasswordPanel);
        break;
    default:
        break;
    }
}

int CBF_StringEnterPW(int panel, int control, int event, void* callbackData, int eventData1, int eventData2) {
    if (event != EVENT_COMMIT)
        return 0;
    TypedPassword typed(panel, control);
    if (MatchesCurrentPassword(typed.text)) {
        DimConfigurationMenus(false);
        EmptyField(panel, control); // no copy of the password stays behind in the hidden field
        RemovePopup(panel);
    } else {
        MessagePopup("ATTENTION!", WRONG_PASSWORD);
        // The field keeps the wrong text, all selected with the focus in it: what is typed next
        // replaces it instead of being appended to a text nobody can see.
        SetActiveCtrl(panel, control);
    }
    return 0;
}

int CBF_StringEnterChgPW(int panel, int control, int event, void* callbackData, int eventData1,
                         int eventData2) {
    if (event != EVENT_COMMIT)
        return 0;
    bool matches = false;
    {
        TypedPassword typed(panel, control);
        matches = MatchesCurrentPassword(typed.text);
    }
    if (matches) {
        DimChangeControls(false);
    } else {
        EmptyChangeFields();
        DimChangeControls(true);
        MessagePopup("ATTENTION!", WRONG_PASSWORD);
        SetActiveCtrl(panel, control);
    }
    return 0;
}

int CBF_CheckBoxEnaPwProtecion(int panel, int control, int event, void* callbackData, int eventData1,
                               int eventData2) {
    if (event != EVENT_COMMIT)
        return 0;
    int ticked = 0;
    GetCtrlVal(panel, control, &ticked);
    if (ticked)
        EnterLocked();
    else
        EnterProtectionOff();
    return 0;
}

int CBF_SringNewPW(int panel, int control, int event, void* callbackData, int eventData1, int eventData2) {
    return 0;
}

int CBF_SringConfirmPW(int panel, int control, int event, void* callbackData, int eventData1,
                       int eventData2) {
    return 0;
}

int CBF_ButtonSavePwChange(int panel, int control, int event, void* callbackData, int eventData1,
                           int eventData2) {
    if (event != EVENT_COMMIT)
        return 0;
    int ticked = 0;
    GetCtrlVal(panel, CHANGEPWP_PROTECT, &ticked);
    const char* flag = ticked ? "ON" : "OFF";

    {
        TypedPassword current(panel, CHANGEPWP_OLD);
        if (!MatchesCurrentPassword(current.text))
            return 0;
    }
    TypedPassword fresh(panel, CHANGEPWP_NEW);
    TypedPassword confirm(panel, CHANGEPWP_CONFIRM);
    if (std::strcmp(fresh.text, confirm.text) != 0) {
        EmptyField(panel, CHANGEPWP_NEW);
        EmptyField(panel, CHANGEPWP_CONFIRM);
        MessagePopup("ATTENTION!", "Confirm password failed. \nPlease try again.");
        SetActiveCtrl(panel, CHANGEPWP_NEW);
        return 0;
    }

    // The new state is taken only once the file holds it, so the password in use and the one on
    // disk never part.
    char line[HASH_LINE_SIZE] = {};
    bool ok = false;
    if (fresh.text[0] != '\0') {
        ok = std::strlen(fresh.text) <= static_cast<std::size_t>(PASSWORD_LEN) &&
             HashPassword(fresh.text, line);
    } else if (Access.kind == PasswordKind::Hashed) {
        std::memcpy(line, Access.hashed, sizeof line);
        ok = true;
    } else if (Access.kind == PasswordKind::Plain) {
        ok = HashPassword(Access.plain, line);
    }
    char path[MAX_PATHNAME_LEN];
    ok = ok && JoinPath(path, ProjectDir, PASSWORD_FILE_NAME) && SavePasswordFile(path, line, flag);
    if (!ok) {
        sodium_memzero(line, sizeof line);
        MessagePopup("ERROR", "Can not write the password file. \nThe password file was not changed.");
        return 0;
    }
    ForgetPassword();
    std::memcpy(Access.hashed, line, sizeof Access.hashed);
    Access.kind = PasswordKind::Hashed;
    SetFlag(flag);
    sodium_memzero(line, sizeof line);
    EmptyChangeFields();
    RemovePopup(panel);
    return 0;
}

int CBF_PASSWORDP(int panel, int event, void* callbackData, int eventData1, int eventData2) {
    if (event == EVENT_CLOSE)
        RemovePopup(panel);
    return 0;
}

int CBF_CHANGEPWP(int panel, int event, void* callbackData, int eventData1, int eventData2) {
    if (event == EVENT_CLOSE)
        RemovePopup(panel);
    return 0;
}
