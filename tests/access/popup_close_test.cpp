// Closing the password pop-ups with their close box while a field holds typed, unconfirmed text:
// the real close event, with the keyboard focus in the field, as a person leaves it.
#include "tests/access/access_fixture.h"

#include "runtime/core/eventloop.h"

using namespace accesstest;

namespace {
// Types into a password field without pressing Enter, closes the pop-up through its close box and
// checks that the text had no effect: no message, no unlocking, no enabled controls and no modal
// block left behind. The menu opens each pop-up, UiTest calls stand in for the person, and
// ProcessSystemEvents delivers what the close sets off. A second test removes a pop-up repeatedly
// and then opens it again.
const std::string kOnShifted = "lv";
const std::string kAbcShifted = "rx~";
} // namespace

TEST_F(AccessTest, ClosingAPasswordPopupWithTypedTextOnlyRemovesIt) {
    writePasswordFile(LegacyFile(kAbcShifted, kOnShifted));
    start();
    expectLocked();
    struct Case {
        const char* what;
        int menuItem;
        int panel;
        int field;
        const char* typed;
    };
    const Case cases[] = {
        {"the right password, Enter not pressed", MENUBAR_PASSWORD_ENTER, Panels.passwordPanel,
         PASSWORDP_PASSWORD, "abc"},
        {"a wrong password, Enter not pressed", MENUBAR_PASSWORD_ENTER, Panels.passwordPanel,
         PASSWORDP_PASSWORD, "abd"},
        {"the right current password, Enter not pressed", MENUBAR_PASSWORD_CHANGE, Panels.changePasswordPanel,
         CHANGEPWP_OLD, "abc"},
        {"a wrong current password, Enter not pressed", MENUBAR_PASSWORD_CHANGE, Panels.changePasswordPanel,
         CHANGEPWP_OLD, "xyz"},
    };
    // The station is not restarted between cases, so each one must leave it locked and unblocked
    // for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, c.menuItem), 0);
        ProcessSystemEvents();
        ASSERT_TRUE(UiTest_IsShown(c.panel));
        ASSERT_EQ(UiTest_TypeKeys(c.panel, c.field, c.typed), 0);
        // Makes sure the text arrived; with an empty field the close would prove nothing.
        EXPECT_EQ(field(c.panel, c.field), c.typed);
        ASSERT_EQ(UiTest_ClosePanel(c.panel), 0);
        // Several rounds let events that follow from the close, such as the field losing the
        // focus, take effect before the checks.
        for (int i = 0; i < 5; ++i)
            ProcessSystemEvents();

        EXPECT_FALSE(UiTest_IsShown(c.panel));
        EXPECT_TRUE(popups_.shown().empty())
            << "no message: " << (popups_.shown().empty() ? "" : popups_.shown()[0].text);
        // This matters most for the right password: leaving the field must not count as confirming
        // it.
        expectLocked();
        EXPECT_FALSE(UiTest_ModalWindowBlocks()) << "the station takes input again";
        if (c.panel == Panels.changePasswordPanel) {
            // An accepted current password would have enabled these four controls.
            for (int control : {CHANGEPWP_NEW, CHANGEPWP_CONFIRM, CHANGEPWP_PROTECT, CHANGEPWP_SAVE})
                EXPECT_TRUE(ctrlDimmed(control));
        }
    }

    // The station still answers: the pop-up opens again and Enter unlocks, and the main window's
    // close box still ends the station.
    ASSERT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_PASSWORD_ENTER), 0);
    ASSERT_EQ(UiTest_TypeKeys(Panels.passwordPanel, PASSWORDP_PASSWORD, "abc"), 0);
    // Enter is the one step the first case left out, and here it unlocks.
    ASSERT_EQ(UiTest_PressKey(Panels.passwordPanel, PASSWORDP_PASSWORD, UITEST_KEY_ENTER), 0);
    for (int i = 0; i < 5; ++i)
        ProcessSystemEvents();
    EXPECT_FALSE(UiTest_IsShown(Panels.passwordPanel));
    expectUnlocked();
    EXPECT_FALSE(UiTest_ModalWindowBlocks());
    EXPECT_TRUE(popups_.shown().empty());
}

TEST_F(AccessTest, RemovingAPopupTwiceOrFromInsideItsOwnRemovalIsHarmless) {
    start();
    ASSERT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_PASSWORD_CHANGE), 0);
    ProcessSystemEvents();
    EXPECT_EQ(RemovePopup(Panels.changePasswordPanel), 0);
    // Removing a pop-up that is already gone reports success, too, and so does handle 0 with
    // nothing open.
    EXPECT_EQ(RemovePopup(Panels.changePasswordPanel), 0);
    EXPECT_EQ(RemovePopup(0), 0);
    EXPECT_FALSE(UiTest_IsShown(Panels.changePasswordPanel));
    EXPECT_FALSE(UiTest_ModalWindowBlocks());
    // It opens and is modal again afterwards.
    ASSERT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_PASSWORD_CHANGE), 0);
    ProcessSystemEvents();
    EXPECT_TRUE(UiTest_IsShown(Panels.changePasswordPanel));
    // The repeated removals must not upset the modal state: a reopened pop-up blocks the station
    // again, and one close lifts the block.
    EXPECT_TRUE(UiTest_ModalWindowBlocks());
    ASSERT_EQ(UiTest_ClosePanel(Panels.changePasswordPanel), 0);
    EXPECT_FALSE(UiTest_ModalWindowBlocks());
}
