// Password protection through the station's own menus and pop-ups, with real files in the program
// directory.
#include "tests/access/access_fixture.h"

#include "runtime/core/eventloop.h"

#include <sodium.h>

#include <filesystem>
#include <string>

using namespace accesstest;
namespace fs = std::filesystem;

namespace {
// The space before the line break is part of the expected text. The tests compare it character for
// character, so trimming it here would make them fail.
const std::string kWrong = "Wrong password. \nPlease try again.";
// "abc" in shifted form, and the flags, as the bytes a file holds: this pins the on-disk format.
const std::string kAbcShifted = "rx~";
// The shift grows with the position, so equal letters are stored differently. In "OFF", O (79)
// becomes l (108) by 29, the first F (70) becomes n (110) by 40 and the second becomes y (121) by
// 51. The password's shift runs differently: "abc" moves by 17, 22 and 27.
const std::string kOnShifted = "lv";
const std::string kOffShifted = "lny";

// Checks a stored line with libsodium directly, so a test can judge the file without relying on
// the station's own check.
bool Verifies(const std::string& line, const std::string& password) {
    if (line.size() >= static_cast<std::size_t>(crypto_pwhash_STRBYTES))
        return false;
    // The verifier reads a NUL-terminated string. The zeroed buffer supplies the NUL, and the
    // length check above limits the copy to crypto_pwhash_STRBYTES - 1 bytes, so the last byte
    // stays zero.
    char stored[crypto_pwhash_STRBYTES] = {};
    line.copy(stored, line.size());
    return crypto_pwhash_str_verify(stored, password.c_str(), password.size()) == 0;
}
} // namespace

TEST_F(AccessTest, WithoutAFileTheStationIsUnprotectedAndTakesTheInitialPassword) {
    start();
    expectProtectionOff();
    EXPECT_EQ(protectBox(), 0) << "the resource file's state is kept";

    // Change password: all three fields emptied, the rest dimmed until the current one is right.
    PasswordCtrl_SetAttribute(Panels.changePasswordPanel, CHANGEPWP_NEW, ATTR_PASSWORD_VAL, "left over");
    // openChange also commits the text, so the wrong password has already been judged when the
    // next line runs. The single message expected below comes from this call.
    openChange("2468");
    EXPECT_EQ(field(Panels.changePasswordPanel, CHANGEPWP_NEW), "");
    ASSERT_EQ(popups_.messages().size(), 1u);
    EXPECT_EQ(popups_.messages()[0].title, "ATTENTION!");
    EXPECT_EQ(popups_.messages()[0].text, kWrong);
    EXPECT_EQ(field(Panels.changePasswordPanel, CHANGEPWP_OLD), "") << "a wrong password empties the fields";
    for (int c : {CHANGEPWP_NEW, CHANGEPWP_CONFIRM, CHANGEPWP_PROTECT, CHANGEPWP_SAVE})
        EXPECT_TRUE(ctrlDimmed(c));
    // Pressing a dimmed button returns -1, so nothing can be saved before the current password is
    // accepted.
    EXPECT_EQ(UiTest_PressButton(Panels.changePasswordPanel, CHANGEPWP_SAVE), -1);

    // The pop-up stayed open after the wrong password, so the right one goes straight into the
    // field without choosing the menu item again.
    ASSERT_EQ(UiTest_EnterText(Panels.changePasswordPanel, CHANGEPWP_OLD, kInitial.c_str()), 0);
    for (int c : {CHANGEPWP_NEW, CHANGEPWP_CONFIRM, CHANGEPWP_PROTECT, CHANGEPWP_SAVE})
        EXPECT_FALSE(ctrlDimmed(c));
    EXPECT_EQ(popups_.messages().size(), 1u);
    EXPECT_FALSE(fs::exists(passwordFile())) << "reading never writes the file";
}

TEST_F(AccessTest, TheInitialPasswordIsASettingOfTheInstallation) {
    // The setting must be on disk before start(), so that the station comes up with this value in
    // place of the delivered one.
    testsupport::WriteFileBytes(dir_.file("Station.ini"),
                                "[Password protection]\r\nInitial password = \"Site-7 key\"\r\n");
    start();
    EXPECT_FALSE(changeAccepts(kInitial));
    EXPECT_TRUE(changeAccepts("Site-7 key"));
}

TEST_F(AccessTest, WithoutTheSettingADamagedFileKeepsTheStationLocked) {
    fs::remove(dir_.file("Station.ini"));
    writePasswordFile(LegacyFile(kAbcShifted, kOffShifted, 79));
    start();
    expectLocked();
    EXPECT_FALSE(enterPassword(kInitial));
    // A missing setting must not act as an empty password, or pressing Enter in the empty field
    // would unlock the station.
    EXPECT_FALSE(enterPassword(""));
    EXPECT_FALSE(enterPassword("abc"));
    expectLocked();
}

TEST_F(AccessTest, TheFlagLineDecidesTheStartState) {
    struct Case {
        const char* what;
        std::string line80;
        bool locked;
    };
    // Just a line beginning with the shifted bytes of "OFF" starts the station unprotected. An
    // empty, shortened, lower-case or unshifted flag counts as ON, so an unclear flag locks rather
    // than opens.
    const Case cases[] = {
        {"OFF", kOffShifted, false},
        {"ON", kOnShifted, true},
        {"OFF followed by more characters: only three are read", kOffShifted + "zz", false},
        {"an empty flag line", "", true},
        {"OF", Shifted("OF", FLAG_SHIFT), true},
        {"off in small letters", Shifted("off", FLAG_SHIFT), true},
        {"OFF not shifted", "OFF", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writePasswordFile(LegacyFile(kAbcShifted, c.line80));
        // The first case starts the station and the later ones restart it, because the new file
        // must be in place before the station comes up.
        if (started_)
            restart();
        else
            start();
        if (c.locked) {
            expectLocked();
            EXPECT_EQ(protectBox(), 1);
        } else {
            expectProtectionOff();
            EXPECT_EQ(protectBox(), 0);
        }
        EXPECT_TRUE(changeAccepts("abc")) << "the shifted password line is read";
        // A readable file replaces the initial password. This also tells a flag that merely reads
        // as ON from a damaged file, which would lock the station too but accept the initial
        // password.
        EXPECT_FALSE(changeAccepts(kInitial));
    }
}

TEST_F(AccessTest, LockEnterPasswordAndUnlockCycle) {
    writePasswordFile(LegacyFile(kAbcShifted, kOnShifted));
    start();
    expectLocked();
    EXPECT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_FILE_LOAD), -1)
        << "a locked menu cannot be chosen";

    // Old text is planted so that the empty field seen after opening proves that opening the
    // pop-up clears it.
    PasswordCtrl_SetAttribute(Panels.passwordPanel, PASSWORDP_PASSWORD, ATTR_PASSWORD_VAL, "stale");
    ASSERT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_PASSWORD_ENTER), 0);
    EXPECT_TRUE(UiTest_IsShown(Panels.passwordPanel));
    EXPECT_EQ(field(Panels.passwordPanel, PASSWORDP_PASSWORD), "");

    // Wrong: the message, the pop-up stays open and the field keeps its text.
    ASSERT_EQ(UiTest_EnterText(Panels.passwordPanel, PASSWORDP_PASSWORD, "abC"), 0);
    ASSERT_EQ(popups_.messages().size(), 1u);
    EXPECT_EQ(popups_.messages()[0].title, "ATTENTION!");
    EXPECT_EQ(popups_.messages()[0].text, kWrong);
    EXPECT_TRUE(UiTest_IsShown(Panels.passwordPanel));
    EXPECT_EQ(field(Panels.passwordPanel, PASSWORDP_PASSWORD), "abC");
    expectLocked();

    // The field still holds "abC" here. The entry replaces that text; appended to it, the password
    // would be "abCabc" and be refused.
    ASSERT_EQ(UiTest_EnterText(Panels.passwordPanel, PASSWORDP_PASSWORD, "abc"), 0);
    EXPECT_FALSE(UiTest_IsShown(Panels.passwordPanel));
    EXPECT_EQ(popups_.messages().size(), 1u);
    expectUnlocked();

    ASSERT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_PASSWORD_LOCK), 0);
    expectLocked();
    // A second round shows that locking by the menu keeps the password in use. enterPassword also
    // checks that no new message appeared.
    EXPECT_TRUE(enterPassword("abc"));
    expectUnlocked();

    // The close box only removes the pop-up.
    ASSERT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_PASSWORD_LOCK), 0);
    ASSERT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_PASSWORD_ENTER), 0);
    ASSERT_EQ(UiTest_ClosePanel(Panels.passwordPanel), 0);
    EXPECT_FALSE(UiTest_IsShown(Panels.passwordPanel));
    expectLocked();
    EXPECT_EQ(popups_.messages().size(), 1u);
}

TEST_F(AccessTest, TheProtectionCheckBoxActsAtOnceAndOnlySavingWritesIt) {
    start();
    openChange(kInitial);
    int p = Panels.changePasswordPanel;
    ASSERT_EQ(UiTest_EnterValue(p, CHANGEPWP_PROTECT, 1), 0);
    expectLocked();
    ASSERT_EQ(UiTest_EnterValue(p, CHANGEPWP_PROTECT, 0), 0);
    expectProtectionOff();
    ASSERT_EQ(UiTest_EnterValue(p, CHANGEPWP_PROTECT, 1), 0);
    // Closing without Save keeps the lock for this run but writes no file, so the restart below
    // comes up unprotected again.
    ASSERT_EQ(UiTest_ClosePanel(p), 0);
    EXPECT_FALSE(UiTest_IsShown(p));
    expectLocked();
    EXPECT_TRUE(popups_.messages().empty());
    EXPECT_FALSE(fs::exists(passwordFile()));

    restart();
    expectProtectionOff();
}

TEST_F(AccessTest, AnEmptyNewPasswordKeepsThePasswordAndChangesOnlyTheFlagAndFillers) {
    start();
    change(kInitial, "", true);
    EXPECT_FALSE(UiTest_IsShown(Panels.changePasswordPanel));
    EXPECT_TRUE(popups_.messages().empty());
    std::vector<std::string> first = SplitCrLf(readPasswordFile());
    ASSERT_EQ(first.size(), 101u);
    EXPECT_EQ(Unshifted(first[79], FLAG_SHIFT), "ON");
    EXPECT_TRUE(Verifies(first[36], kInitial));

    // Wait for the next clock second so the fillers are drawn afresh.
    for (int s = static_cast<int>(Timer()); static_cast<int>(Timer()) == s;)
        ProcessSystemEvents();
    // The station is locked after the first save, but Change password is not dimmed in that state,
    // so protection can be switched off from here.
    change(kInitial, "", false);
    std::vector<std::string> second = SplitCrLf(readPasswordFile());
    ASSERT_EQ(second.size(), 101u);
    EXPECT_EQ(Unshifted(second[79], FLAG_SHIFT), "OFF");
    // A fresh hash would carry a new salt and differ, so equal lines prove that the stored one was
    // carried over.
    EXPECT_EQ(second[36], first[36]) << "a hashed password is written again as stored";
    EXPECT_EQ(second[80], first[80]);
    int fillersChanged = 0;
    for (int i = 0; i < 101; ++i)
        if (i != 36 && i != 79 && i != 80)
            fillersChanged += second[i] != first[i];
    // Of the 101 lines, 98 are fillers. The bound of 60 leaves room for fillers that happen to
    // come out equal in both draws.
    EXPECT_GT(fillersChanged, 60);

    restart();
    expectProtectionOff();
    EXPECT_TRUE(changeAccepts(kInitial));
}

TEST_F(AccessTest, AConfirmationMismatchEmptiesBothFieldsAndLeavesTheFile) {
    start();
    change(kInitial, "first-secret", false);
    const std::string before = readPasswordFile();
    ASSERT_FALSE(before.empty());

    openChange("first-secret");
    // The texts differ in the case of the last letter alone, so the comparison must be exact to
    // the end. saveChange ticks the box before it presses Save, which is why the station is locked
    // although the save is refused.
    saveChange("second-secret", "second-secreT", true);
    ASSERT_EQ(popups_.messages().size(), 1u);
    EXPECT_EQ(popups_.messages()[0].title, "ATTENTION!");
    EXPECT_EQ(popups_.messages()[0].text, "Confirm password failed. \nPlease try again.");
    int p = Panels.changePasswordPanel;
    EXPECT_EQ(field(p, CHANGEPWP_NEW), "");
    EXPECT_EQ(field(p, CHANGEPWP_CONFIRM), "");
    EXPECT_EQ(field(p, CHANGEPWP_OLD), "first-secret");
    EXPECT_TRUE(UiTest_IsShown(p));
    EXPECT_EQ(readPasswordFile(), before);
    expectLocked(); // the ticked box's immediate effect stays
    RemovePopup(p);
    // The refused save must leave the password in memory as well as the file unchanged.
    EXPECT_TRUE(enterPassword("first-secret"));
    EXPECT_FALSE(changeAccepts("second-secret"));
}

TEST_F(AccessTest, AShiftedPasswordIsReadThenSavedHashedAndStillAccepted) {
    writePasswordFile(LegacyFile(kAbcShifted, kOnShifted));
    start();
    expectLocked();
    EXPECT_TRUE(enterPassword("abc"));
    // An empty new password keeps "abc", but a shifted line is not carried over as a stored hash
    // would be: the save turns it into one.
    change("abc", "", true);
    std::vector<std::string> lines = SplitCrLf(readPasswordFile());
    ASSERT_EQ(lines.size(), 101u);
    // rfind with position 0 can match at the start alone, so this tests for the prefix.
    EXPECT_EQ(lines[36].rfind("$argon2id$", 0), 0u) << lines[36];
    EXPECT_GT(lines[36].size(), 20u);
    EXPECT_EQ(lines[80], lines[36]);
    EXPECT_EQ(readPasswordFile().find("abc"), std::string::npos) << "no plain copy of the password";
    char stored[crypto_pwhash_STRBYTES] = {};
    lines[36].copy(stored, sizeof stored - 1);
    // A result of 0 means that the limits encoded in the line equal the ones passed in. A mismatch
    // gives 1 and an unreadable hash -1.
    EXPECT_EQ(crypto_pwhash_str_needs_rehash(stored, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                             crypto_pwhash_MEMLIMIT_INTERACTIVE),
              0)
        << "Argon2id with the interactive limits";

    restart();
    expectLocked();
    EXPECT_FALSE(enterPassword("abd"));
    EXPECT_TRUE(enterPassword("abc"));
}

TEST_F(AccessTest, TwentyCharactersAreAcceptedAndTheFieldsRefuseATwentyFirst) {
    const std::string twenty = "Twenty-chars-pass-12";
    ASSERT_EQ(twenty.size(), 20u);
    start();
    openChange(kInitial);
    // If a 21st character got in, X and Y would make the confirmation fail and show a message. Cut
    // to twenty, both entries are equal and the save succeeds.
    saveChange(twenty + "X", twenty + "Y", true); // the 21st characters never reach the fields
    EXPECT_TRUE(popups_.messages().empty());
    EXPECT_FALSE(UiTest_IsShown(Panels.changePasswordPanel));

    restart();
    expectLocked();
    // Nineteen matching characters are refused, so the twentieth counts and the stored password
    // was not shortened.
    EXPECT_FALSE(enterPassword(twenty.substr(0, 19)));
    EXPECT_TRUE(enterPassword(twenty));
    // Enter password can still be chosen while the station is unlocked; just Lock-free,
    // unprotected operation dims it.
    ASSERT_EQ(UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_PASSWORD_ENTER), 0);
    UiTest_EnterText(Panels.passwordPanel, PASSWORDP_PASSWORD, (twenty + "Z").c_str());
    EXPECT_FALSE(UiTest_IsShown(Panels.passwordPanel)) << "only twenty characters were taken";
}

TEST_F(AccessTest, TwoSavesWriteDifferentSaltsAndBothFilesTakeThePassword) {
    start();
    change(kInitial, "Blue-42", true);
    const std::string first = readPasswordFile();
    // The new password equals the old one but is not empty, so it is hashed again with a new salt
    // instead of being carried over.
    change("Blue-42", "Blue-42", true);
    const std::string second = readPasswordFile();
    const std::string line1 = SplitCrLf(first)[36], line2 = SplitCrLf(second)[36];
    EXPECT_NE(line1, line2);
    EXPECT_TRUE(Verifies(line1, "Blue-42"));
    EXPECT_TRUE(Verifies(line2, "Blue-42"));

    // The salt is part of the stored line, so the earlier file works again when it is put back,
    // whatever was saved after it.
    for (const std::string* file : {&first, &second}) {
        writePasswordFile(*file);
        restart();
        expectLocked();
        EXPECT_FALSE(enterPassword(kInitial));
        EXPECT_TRUE(enterPassword("Blue-42"));
    }
}

TEST_F(AccessTest, ADamagedFileLocksTheStationAndTheInitialPasswordOpensIt) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The limits in this line are acceptable, but "!" is no base64 character, so the last part
    // cannot be decoded.
    const std::string hashLike = "$argon2id$v=19$m=65536,t=2,p=1$bm90IGEgc2FsdA$!!not-base64!!";
    // Apart from the empty file and the 79-line one, each case has a valid OFF flag, so the lock
    // shows that a damaged password line outweighs the flag. In the hashes m counts KiB: 2097152
    // is 2 GiB, and 65537 is one above the 65536 (64 MiB) of the interactive limit. t=3 is one
    // above its 2 passes, even with little memory. The NUL case gives its length of 3 because a
    // plain literal would end after "a".
    const Case cases[] = {
        {"79 lines", LegacyFile(kAbcShifted, kOffShifted, 79)},
        {"an empty file", ""},
        {"a password line that is no encoded hash", LegacyFile(hashLike, kOffShifted)},
        {"a password line of 300 characters", LegacyFile(std::string(300, 'a'), kOffShifted)},
        {"an empty password line", LegacyFile("", kOffShifted)},
        {"a shifted password holding a NUL",
         LegacyFile(Shifted(std::string("a\0c", 3), PASSWORD_SHIFT), kOffShifted)},
        // Well formed, but asking for 2 GiB and 8 passes at every check: the station's own limits
        // are the only ones it writes, anything else is damage (and never hashed with).
        {"a hash with limits far above the station's",
         LegacyFile("$argon2id$v=19$m=2097152,t=8,p=1$c29tZXNhbHRzb21lc2FsdA$"
                    "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g",
                    kOffShifted)},
        {"a hash with more memory than the station's",
         LegacyFile("$argon2id$v=19$m=65537,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$"
                    "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g",
                    kOffShifted)},
        {"a hash with more passes than the station's",
         LegacyFile("$argon2id$v=19$m=8,t=3,p=1$c29tZXNhbHRzb21lc2FsdA$"
                    "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g",
                    kOffShifted)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writePasswordFile(c.bytes);
        if (started_)
            restart();
        else
            start();
        expectLocked();
        EXPECT_EQ(protectBox(), 1);
        EXPECT_FALSE(enterPassword("abc"));
        EXPECT_TRUE(enterPassword(kInitial));
    }

    // A folder of that name is no missing file: the station must not start unprotected.
    fs::remove(passwordFile());
    fs::create_directory(passwordFile());
    restart();
    expectLocked();
    EXPECT_TRUE(enterPassword(kInitial));
    fs::remove(passwordFile());

#ifndef _WIN32
    // One that cannot be read at all: a link that leads round in a circle (Windows programs make
    // no symbolic links without special rights; the C++ library of MinGW makes none at all).
    fs::remove(passwordFile());
    // The link points to itself, so opening it fails although the name exists. That must count as
    // damage and not as a missing file, which would start the station unprotected.
    fs::create_symlink(passwordFile(), passwordFile());
    restart();
    expectLocked();
    EXPECT_TRUE(enterPassword(kInitial));
#endif
}

// A hash made elsewhere with lower limits than the station's own is a valid file: it is checked
// with its own limits.
TEST_F(AccessTest, AHashWithLowerLimitsOpensWithItsPassword) {
    struct Case {
        const char* what;
        unsigned long long passes;
        std::size_t memory;
        int algorithm;
    };
    // The last two cases lower one limit each and keep the other at the interactive value, so a
    // check that demands equality in either is caught.
    const Case cases[] = {
        {"Argon2id at the library's least", crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN,
         crypto_pwhash_ALG_ARGON2ID13},
        {"Argon2id with fewer passes only", 1, crypto_pwhash_MEMLIMIT_INTERACTIVE,
         crypto_pwhash_ALG_ARGON2ID13},
        {"Argon2id with less memory only", crypto_pwhash_OPSLIMIT_INTERACTIVE,
         crypto_pwhash_MEMLIMIT_INTERACTIVE / 4, crypto_pwhash_ALG_ARGON2ID13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char line[crypto_pwhash_STRBYTES] = {};
        // libsodium writes the limits and the salt into the line and ends it with a NUL, so the
        // buffer can be passed on as a string.
        ASSERT_EQ(crypto_pwhash_str_alg(line, "abc", 3, c.passes, c.memory, c.algorithm), 0);
        writePasswordFile(LegacyFile(line, kOnShifted));
        if (started_)
            restart();
        else
            start();
        expectLocked();
        // The lock alone would not show that the hash was accepted, since a damaged file locks
        // too. Refusing the initial password does.
        EXPECT_FALSE(enterPassword(kInitial));
        EXPECT_FALSE(enterPassword("abd"));
        EXPECT_TRUE(enterPassword("abc"));
    }
}

TEST_F(AccessTest, AFileOfExactlyEightyLinesIsRead) {
    writePasswordFile(LegacyFile(kAbcShifted, kOffShifted, 80));
    start();
    expectProtectionOff();
    EXPECT_TRUE(changeAccepts("abc"));
}

TEST_F(AccessTest, AFailedWriteShowsAnErrorAndKeepsTheOldFile) {
    start();
    change(kInitial, "old-pass", true);
    const std::string before = readPasswordFile();
    // The new file is written beside the old one first; a directory in its place makes that fail.
    fs::create_directory(passwordFile() + ".new");

    openChange("old-pass");
    saveChange("new-pass", "new-pass", true);
    ASSERT_EQ(popups_.messages().size(), 1u);
    EXPECT_EQ(popups_.messages()[0].title, "ERROR");
    EXPECT_EQ(readPasswordFile(), before);
    EXPECT_TRUE(UiTest_IsShown(Panels.changePasswordPanel));
    RemovePopup(Panels.changePasswordPanel);
    // The password in memory may change only once the file is written. Otherwise the running
    // station would want "new-pass" and a restarted one "old-pass".
    EXPECT_TRUE(changeAccepts("old-pass")) << "the password in use stays the one on disk";
    EXPECT_FALSE(changeAccepts("new-pass"));

    // With the obstacle gone the same change succeeds, so the failed attempt left nothing behind
    // that blocks a later save.
    fs::remove(passwordFile() + ".new");
    change("old-pass", "new-pass", true);
    restart();
    EXPECT_TRUE(enterPassword("new-pass"));
    EXPECT_FALSE(fs::exists(passwordFile() + ".new"));
}

TEST_F(AccessTest, PasswordsNeverAppearInAnyOutputOrMessage) {
    const std::string secrets[] = {kInitial, "Quiet-Owl-93", "Quiet-Owl-94", "Wrong-Guess-1"};
    // Capturing begins before start() so that start-up output is searched as well.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    start();
    openChange("Wrong-Guess-1");
    RemovePopup(Panels.changePasswordPanel);
    openChange(kInitial);
    saveChange("Quiet-Owl-93", "Quiet-Owl-94", true);
    // The mismatch left the pop-up open with the current password still accepted, so the second
    // try needs no openChange. The box is already ticked, and saveChange leaves it alone.
    saveChange("Quiet-Owl-93", "Quiet-Owl-93", true);
    EXPECT_FALSE(enterPassword("Wrong-Guess-1"));
    EXPECT_TRUE(enterPassword("Quiet-Owl-93"));
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    // Three messages are due: the wrong current password, the failed confirmation and the wrong
    // entry. Without this count the search below could pass with nothing to look at.
    EXPECT_GE(popups_.messages().size(), 3u);
    for (const std::string& secret : secrets) {
        EXPECT_EQ(out.find(secret), std::string::npos);
        EXPECT_EQ(err.find(secret), std::string::npos);
        EXPECT_EQ(readPasswordFile().find(secret), std::string::npos);
        for (const auto& shown : popups_.shown()) {
            EXPECT_EQ(shown.title.find(secret), std::string::npos);
            EXPECT_EQ(shown.text.find(secret), std::string::npos);
        }
    }
}
