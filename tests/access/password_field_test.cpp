// The password-field kit on a real string field of a freshly loaded pop-up.
#include "runtime/kits/password.h"
#include "runtime/ui/internal.h"
#include "runtime/ui/uitest.h"
#include "tests/support/station_fixture.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>

namespace {
// Each test starts the station, loads its own copy of the change-password panel and turns that
// panel's new-password field into a password field. The tests then act through the kit's
// attributes or simulated typing and compare two views of the result: what the kit reports through
// value(), and what the Qt line edit behind the field holds or displays. The last test leaves that
// copy alone and inspects the fields on the station's own panels.
class PasswordFieldTest : public testsupport::StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        start();
        // A pop-up of its own, so nothing the station set up is involved; its new-password field
        // has a callback that does nothing.
        panel_ = LoadPanel(0, PASSWORD_UIR, CHANGEPWP);
        ASSERT_GT(panel_, 0);
        // Success is reported as the control's own id, not 0, hence the comparison with
        // CHANGEPWP_NEW.
        ASSERT_EQ(PasswordCtrl_ConvertFromString(panel_, CHANGEPWP_NEW), CHANGEPWP_NEW);
        // The cast gives nullptr when the widget is not a line edit, so the next check stops the
        // test before edit_ is used. The widget belongs to the panel; edit_ must not be used once
        // the panel is discarded.
        edit_ = qobject_cast<QLineEdit*>(rt::FindControl(panel_, CHANGEPWP_NEW, "test")->widget.data());
        ASSERT_NE(edit_, nullptr);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when an assertion ended SetUp early, so panel_ may still
        // be 0 or hold a negative error code here.
        if (panel_ > 0)
            DiscardPanel(panel_);
        StationTest::TearDown();
    }
    std::string value() {
        // Starting from "?" keeps a read that wrote nothing from passing as an empty password.
        char text[64] = "?";
        EXPECT_EQ(PasswordCtrl_GetAttribute(panel_, CHANGEPWP_NEW, ATTR_PASSWORD_VAL, text), 0);
        return text;
    }
    int panel_ = 0;
    QLineEdit* edit_ = nullptr;
};
} // namespace

TEST_F(PasswordFieldTest, ShowsAStarForEveryCharacterAndGivesTheTypedTextBack) {
    ASSERT_EQ(PasswordCtrl_SetAttribute(panel_, CHANGEPWP_NEW, ATTR_PASSWORD_MAX_LENGTH, 20), 0);
    ASSERT_EQ(UiTest_EnterText(panel_, CHANGEPWP_NEW, "s3cr et"), 0);
    EXPECT_EQ(value(), "s3cr et");
    // Seven stars for "s3cr et": the space is masked and counted like the other characters.
    EXPECT_EQ(edit_->displayText(), QString("*******"));
    EXPECT_EQ(edit_->echoMode(), QLineEdit::Password);

    // Typed but not yet committed (Save clicked straight after typing): still the text typed.
    edit_->insert("!");
    // QLineEdit inserts at the cursor, so this result also relies on the cursor standing after the
    // entered text.
    EXPECT_EQ(value(), "s3cr et!");

    // Clearing is checked in three places: the kit's value, the line edit's text and the value
    // GetCtrlVal returns.
    ASSERT_EQ(PasswordCtrl_SetAttribute(panel_, CHANGEPWP_NEW, ATTR_PASSWORD_VAL, ""), 0);
    EXPECT_EQ(value(), "");
    EXPECT_EQ(edit_->text(), QString());
    char plain[64];
    GetCtrlVal(panel_, CHANGEPWP_NEW, plain);
    EXPECT_STREQ(plain, "") << "emptied for the run-time's value too";
}

TEST_F(PasswordFieldTest, TakesAtMostItsMaximumLength) {
    ASSERT_EQ(PasswordCtrl_SetAttribute(panel_, CHANGEPWP_NEW, ATTR_PASSWORD_VAL, "abcdefghij"), 0);
    ASSERT_EQ(PasswordCtrl_SetAttribute(panel_, CHANGEPWP_NEW, ATTR_PASSWORD_MAX_LENGTH, 4), 0);
    EXPECT_EQ(value(), "abcd") << "a lower maximum cuts what the field holds";
    ASSERT_EQ(PasswordCtrl_SetAttribute(panel_, CHANGEPWP_NEW, ATTR_PASSWORD_MAX_LENGTH, 20), 0);
    int max = 0;
    ASSERT_EQ(PasswordCtrl_GetAttribute(panel_, CHANGEPWP_NEW, ATTR_PASSWORD_MAX_LENGTH, &max), 0);
    EXPECT_EQ(max, 20);

    // One character over the limit of 20: the final "1" must be dropped, whether the text is typed
    // or set through the attribute.
    const std::string twentyOne = "123456789012345678901";
    ASSERT_EQ(UiTest_EnterText(panel_, CHANGEPWP_NEW, twentyOne.c_str()), 0);
    EXPECT_EQ(value(), twentyOne.substr(0, 20));
    EXPECT_EQ(edit_->displayText(), QString(20, '*'));
    ASSERT_EQ(PasswordCtrl_SetAttribute(panel_, CHANGEPWP_NEW, ATTR_PASSWORD_VAL, twentyOne.c_str()), 0);
    EXPECT_EQ(value(), twentyOne.substr(0, 20));

    // A buffer smaller than the text gets a cut, terminated copy.
    char small[5];
    // Five bytes hold four characters and the terminating NUL, so "1234" comes back, and the cut
    // still counts as success.
    ASSERT_EQ(PasswordCtrl_GetAttribute(panel_, CHANGEPWP_NEW, ATTR_PASSWORD_VAL, small), 0);
    EXPECT_STREQ(small, "1234");
}

TEST_F(PasswordFieldTest, MaskCharacterCanBeChangedAndBadValuesAreRefused) {
    ASSERT_EQ(PasswordCtrl_SetAttribute(panel_, CHANGEPWP_NEW, ATTR_PASSWORD_MASK_CHARACTER, '#'), 0);
    ASSERT_EQ(PasswordCtrl_SetAttribute(panel_, CHANGEPWP_NEW, ATTR_PASSWORD_VAL, "abc"), 0);
    EXPECT_EQ(edit_->displayText(), QString("###"));
    int mask = 0;
    ASSERT_EQ(PasswordCtrl_GetAttribute(panel_, CHANGEPWP_NEW, ATTR_PASSWORD_MASK_CHARACTER, &mask), 0);
    EXPECT_EQ(mask, '#');

    // A value of the right type but outside the accepted range gives BAD_VALUE; a number for the
    // text attribute, or a string for a numeric one, gives BAD_ATTRIBUTE.
    EXPECT_EQ(PasswordCtrl_SetAttribute(panel_, CHANGEPWP_NEW, ATTR_PASSWORD_MASK_CHARACTER, ' '),
              PASSWORD_ERR_BAD_VALUE);
    EXPECT_EQ(PasswordCtrl_SetAttribute(panel_, CHANGEPWP_NEW, ATTR_PASSWORD_MASK_CHARACTER, 0),
              PASSWORD_ERR_BAD_VALUE);
    EXPECT_EQ(PasswordCtrl_SetAttribute(panel_, CHANGEPWP_NEW, ATTR_PASSWORD_MAX_LENGTH, -1),
              PASSWORD_ERR_BAD_VALUE);
    EXPECT_EQ(PasswordCtrl_SetAttribute(panel_, CHANGEPWP_NEW, ATTR_PASSWORD_VAL, 5),
              PASSWORD_ERR_BAD_ATTRIBUTE);
    EXPECT_EQ(PasswordCtrl_SetAttribute(panel_, CHANGEPWP_NEW, ATTR_PASSWORD_MAX_LENGTH, "5"),
              PASSWORD_ERR_BAD_ATTRIBUTE);
    char none[1];
    // With size 0 there is no room even for the terminating NUL, so the read is refused instead of
    // cut.
    EXPECT_EQ(PasswordCtrl_GetAttribute(panel_, CHANGEPWP_NEW, ATTR_PASSWORD_VAL, none, 0),
              PASSWORD_ERR_BAD_VALUE);
    // Converting twice keeps the field as it is.
    EXPECT_EQ(PasswordCtrl_ConvertFromString(panel_, CHANGEPWP_NEW), CHANGEPWP_NEW);
    // Three '#' also show that the refused calls above changed neither the mask nor the text.
    EXPECT_EQ(edit_->displayText(), QString("###"));
}

TEST_F(PasswordFieldTest, TheStationsFieldsAreMaskedAndTakeTwentyCharacters) {
    // Pairs of panel handle and control id, read below as f[0] and f[1].
    const int fields[][2] = {{Panels.passwordPanel, PASSWORDP_PASSWORD},
                             {Panels.changePasswordPanel, CHANGEPWP_OLD},
                             {Panels.changePasswordPanel, CHANGEPWP_NEW},
                             {Panels.changePasswordPanel, CHANGEPWP_CONFIRM}};
    for (const auto& f : fields) {
        int mask = 0, max = 0;
        ASSERT_EQ(PasswordCtrl_GetAttribute(f[0], f[1], ATTR_PASSWORD_MASK_CHARACTER, &mask), 0);
        ASSERT_EQ(PasswordCtrl_GetAttribute(f[0], f[1], ATTR_PASSWORD_MAX_LENGTH, &max), 0);
        EXPECT_EQ(mask, '*');
        EXPECT_EQ(max, 20);
        auto* edit = qobject_cast<QLineEdit*>(rt::FindControl(f[0], f[1], "test")->widget.data());
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    }
}
