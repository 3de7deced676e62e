#pragma once
// The station started in a temporary program directory, with scripted pop-ups and helpers to look
// at the password menu's states and at the password file.
#include "access/password_file.h"
#include "app/startup.h"
#include "runtime/kits/password.h"
#include "runtime/ui/scripted_popups.h"
#include "runtime/ui/uitest.h"
#include "runtime/ui/userint.h"
#include "tests/support/station_fixture.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace accesstest {
inline const std::string kInitial = "1357924680"; // the value Station.ini is delivered with

// The lines of a file split at CR LF; a last line without CR LF is kept as it is.
inline std::vector<std::string> SplitCrLf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(bytes.substr(start, at - start));
    if (start < bytes.size())
        lines.push_back(bytes.substr(start));
    return lines;
}

inline std::string Shifted(const std::string& text, ShiftPair pair) {
    std::string out(text.size(), '\0');
    ShiftText(text.data(), static_cast<int>(text.size()), pair, out.data());
    return out;
}
inline std::string Unshifted(const std::string& stored, ShiftPair pair) {
    std::string out(stored.size(), '\0');
    UnshiftText(stored.data(), static_cast<int>(stored.size()), pair, out.data());
    return out;
}

// A password file as an older station wrote it: fixed filler lines (distinct from each other, so a
// reader taking the wrong line is caught), the given line 37 and line 80 as stored bytes, `count`
// lines in all.
inline std::string LegacyFile(const std::string& line37, const std::string& line80, int count = 101) {
    std::string bytes;
    for (int n = 1; n <= count; ++n) {
        std::string line = n == 37 || n == 81 ? line37 : n == 80 ? line80 : "fill" + std::to_string(n);
        bytes += line + "\r\n";
    }
    return bytes;
}

class AccessTest : public testsupport::StationTest {
  protected:
    rt::ScriptedPopups popups_;

    std::string passwordFile() const { return dir_.file("pwprt.zip"); }
    void writePasswordFile(const std::string& bytes) { testsupport::WriteFileBytes(passwordFile(), bytes); }
    std::string readPasswordFile() const { return testsupport::ReadFileBytes(passwordFile()); }

    void restart() {
        ShutdownStation();
        started_ = false;
        start();
    }

    static bool dimmed(int menuOrItem) {
        int value = -1;
        EXPECT_EQ(GetMenuBarAttribute(Panels.menuBar, menuOrItem, ATTR_DIMMED, &value), 0);
        return value == 1;
    }
    static bool ctrlDimmed(int control) {
        int value = -1;
        EXPECT_EQ(GetCtrlAttribute(Panels.changePasswordPanel, control, ATTR_DIMMED, &value), 0);
        return value == 1;
    }
    static int protectBox() {
        int value = -1;
        GetCtrlVal(Panels.changePasswordPanel, CHANGEPWP_PROTECT, &value);
        return value;
    }
    static std::string field(int panel, int control) {
        char text[64] = "?";
        EXPECT_EQ(PasswordCtrl_GetAttribute(panel, control, ATTR_PASSWORD_VAL, text), 0);
        return text;
    }

    // The three states: File and Configure dimmed or not, Lock and Enter password dimmed or not;
    // Change password is never dimmed.
    static void expectState(bool configurationDimmed, bool lockAndEnterDimmed) {
        EXPECT_EQ(dimmed(MENUBAR_FILE), configurationDimmed);
        EXPECT_EQ(dimmed(MENUBAR_CONFIGURE), configurationDimmed);
        EXPECT_EQ(dimmed(MENUBAR_PASSWORD_LOCK), lockAndEnterDimmed);
        EXPECT_EQ(dimmed(MENUBAR_PASSWORD_ENTER), lockAndEnterDimmed);
        EXPECT_FALSE(dimmed(MENUBAR_PASSWORD_CHANGE));
        EXPECT_FALSE(dimmed(MENUBAR_PASSWORD));
    }
    static void expectProtectionOff() { expectState(false, true); }
    static void expectLocked() { expectState(true, false); }
    static void expectUnlocked() { expectState(false, false); }

    // Change password, typed as a user would; the current password is committed first.
    void openChange(const std::string& current) {
        ASSERT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_PASSWORD_CHANGE), 0);
        ASSERT_EQ(UiTest_EnterText(Panels.changePasswordPanel, CHANGEPWP_OLD, current.c_str()), 0);
    }
    // Fills in the rest and saves; the current password must already have been accepted.
    void saveChange(const std::string& fresh, const std::string& confirm, bool protect) {
        int p = Panels.changePasswordPanel;
        ASSERT_EQ(UiTest_EnterText(p, CHANGEPWP_NEW, fresh.c_str()), 0);
        ASSERT_EQ(UiTest_EnterText(p, CHANGEPWP_CONFIRM, confirm.c_str()), 0);
        if ((protectBox() != 0) != protect) {
            ASSERT_EQ(UiTest_EnterValue(p, CHANGEPWP_PROTECT, protect ? 1 : 0), 0);
        }
        ASSERT_EQ(UiTest_PressButton(p, CHANGEPWP_SAVE), 0);
    }
    void change(const std::string& current, const std::string& fresh, bool protect) {
        openChange(current);
        saveChange(fresh, fresh, protect);
    }

    // Enter password with a text; true when it unlocked (the pop-up went away without a message).
    bool enterPassword(const std::string& text) {
        EXPECT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_PASSWORD_ENTER), 0);
        std::size_t before = popups_.messages().size();
        UiTest_EnterText(Panels.passwordPanel, PASSWORDP_PASSWORD, text.c_str());
        bool unlocked = !UiTest_IsShown(Panels.passwordPanel);
        EXPECT_EQ(popups_.messages().size(), before + (unlocked ? 0 : 1));
        if (!unlocked)
            RemovePopup(Panels.passwordPanel);
        return unlocked;
    }
    // Whether Change password takes the text as the current password.
    bool changeAccepts(const std::string& text) {
        openChange(text);
        bool accepted = !ctrlDimmed(CHANGEPWP_SAVE);
        RemovePopup(Panels.changePasswordPanel);
        return accepted;
    }
};
} // namespace accesstest
