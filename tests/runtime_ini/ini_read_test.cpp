// Reading INI files: line rules, names, first occurrence, integers, joining, and bad input.
#include "ini_fixture.h"

#include <chrono>
#include <random>

TEST_F(IniTest, ReadRulesForLinesHeadersAndItems) {
    // CR LF, a single LF and a single CR each end a line here: the CR behind "plain text " is what
    // makes Tabbed an item of its own. ReadLine of the file functions differs and keeps a lone CR
    // as text.
    load("Before = \"no section yet\"\r\n"
         "; comment = \"not an item\"\r\n"
         "   [ First Section ]   \r\n"
         "  Key One   =   \"one\"  \n"
         "Bare = plain text \r"
         "\tTabbed = 3\r\n"
         "NoEquals\r\n"
         " = no key\r\n"
         "NoValue =\r\n"
         "Empty = \"\"\r\n"
         "Quote1 = \"\r\n"
         "Unterminated = \"abc\r\n"
         "Inner = a \"b\" c\r\n"
         "Eq = a=b\r\n"
         "[broken] trailing\r\n"
         "[no close\r\n"
         "AfterBroken = 1\r\n"
         "\r\n\r\n"
         "[Second]]  \n"
         "k = v\n");
    const char* s1 = "First Section";
    // Only "First Section" and "Second]" count; neither the two broken headers nor the item in
    // front of the first header makes a section.
    EXPECT_EQ(Ini_NumberOfSections(doc), 2);
    EXPECT_EQ(text(s1, "Key One"), "one");
    EXPECT_EQ(text(s1, "Bare"), "plain text");
    EXPECT_EQ(integer(s1, "Tabbed"), "3");
    EXPECT_EQ(text(s1, "NoEquals"), "<missing>");
    EXPECT_EQ(text(s1, ""), "<missing>");
    // Nothing behind the equals sign means no value, so the item is not found, in contrast to the
    // quoted empty text below.
    EXPECT_EQ(text(s1, "NoValue"), "<missing>");
    EXPECT_EQ(integer(s1, "NoValue"), "<missing>");
    EXPECT_EQ(Ini_ItemExists(doc, s1, "Empty"), INI_FOUND) << "an empty quoted text is present";
    EXPECT_EQ(text(s1, "Empty"), "");
    // Quotes are removed only as a pair; a single one belongs to the text.
    EXPECT_EQ(text(s1, "Quote1"), "\"");
    EXPECT_EQ(text(s1, "Unterminated"), "\"abc");
    EXPECT_EQ(text(s1, "Inner"), "a \"b\" c");
    EXPECT_EQ(text(s1, "Eq"), "a=b");
    // Lines that look like headers but are not leave the current section as it was.
    EXPECT_EQ(integer(s1, "AfterBroken"), "1");
    EXPECT_EQ(Ini_SectionExists(doc, "broken"), INI_NOT_FOUND);
    EXPECT_EQ(text("Second]", "k"), "v") << "the name runs to the last ]";
    EXPECT_EQ(text(s1, "Before"), "<missing>");
    EXPECT_EQ(text(s1, "; comment"), "<missing>");
    const char* first = nullptr;
    // Positions count from 1. That Key One comes first also shows that the lines above it left no
    // item behind.
    ASSERT_EQ(Ini_NthItemName(doc, s1, 1, &first), INI_FOUND);
    EXPECT_STREQ(first, "Key One");
}

TEST_F(IniTest, NamesIgnoreLetterCaseAndBlanksAndTheFirstOccurrenceWins) {
    // The section [sensor 3] comes twice, differing only in letter case, and Port three times with
    // different values, so each answer shows which occurrence was used.
    load("[sensor 3]\r\n"
         "SENSORNAME = \"Lower section, upper key\"\r\n"
         "Port = 1\r\n"
         "port = 2\r\n"
         "[\xc4rger]\r\n"
         "\xfc = 5\r\n"
         "[Sensor 3]\r\n"
         "Port = 3\r\n"
         "Extra = 4\r\n");
    EXPECT_EQ(text("Sensor 3", "Sensorname"), "Lower section, upper key");
    EXPECT_EQ(text("  SENSOR 3 ", " sensorName "), "Lower section, upper key");
    EXPECT_EQ(integer("Sensor 3", "PORT"), "1");
    EXPECT_EQ(integer("Sensor 3", "Extra"), "<missing>") << "a repeated section is not looked into";
    // Upper and lower case are 0x20 apart here: C4 and E4 for the section, DC and FC for the key.
    EXPECT_EQ(integer("\xe4RGER", "\xdc"), "5") << "Latin-1 letters have a case too";
    // Putting into a document read from a file changes the first occurrence in place.
    ASSERT_EQ(Ini_PutInt(doc, "SENSOR 3", "port", 9), INI_FOUND);
    EXPECT_EQ(integer("Sensor 3", "Port"), "9");
    // Position 0 means the text begins with this. The names keep the spelling of the file, not
    // that of the call, and the second port keeps its 2.
    EXPECT_EQ(Ini_ToText(doc).find(
                  "[sensor 3]\r\nSENSORNAME = \"Lower section, upper key\"\r\nPort = 9\r\nport = 2"),
              0u);
}

TEST_F(IniTest, IntegersCountOnlyWhenValid) {
    const struct {
        // The value as it stands in the file, with its quotes where it has any.
        const char* value;
        // "<missing>" marks a value that must not be taken as an integer. The limits are those of
        // 32 bits: 2147483647 is accepted and one more is refused, not wrapped round or clamped.
        // The longest row of nines exceeds 64 bits too, so a wider intermediate type alone would
        // not catch it.
        const char* expected;
    } cases[] = {
        {"5", "5"},
        {"-12", "-12"},
        {"+7", "7"},
        {"007", "7"},
        {"\"42\"", "42"},
        {"\" 8 \"", "8"},
        {"2147483647", "2147483647"},
        {"-2147483648", "-2147483648"},
        {"2147483648", "<missing>"},
        {"-2147483649", "<missing>"},
        {"99999999999", "<missing>"},
        {"99999999999999999999999999", "<missing>"},
        {"yes", "<missing>"},
        {"1.5", "<missing>"},
        {"- 5", "<missing>"},
        {"0x10", "<missing>"},
        {"12abc", "<missing>"},
        {"1 2", "<missing>"},
        {"\"\"", "<missing>"},
        {"+", "<missing>"},
        {"\"5", "<missing>"},
    };
    for (const auto& c : cases) {
        load(std::string("[S]\r\nK = ") + c.value + "\r\n");
        EXPECT_EQ(integer("S", "K"), c.expected) << c.value;
        int v = 0;
        if (std::string(c.expected) == "<missing>") {
            // The helper reports each failure as "<missing>". The code itself must tell an item
            // with an unusable value from an item or section that does not exist, which gives
            // INI_ERR_NOT_INTEGER here and INI_NOT_FOUND below.
            EXPECT_EQ(Ini_GetInt(doc, "S", "K", &v), INI_ERR_NOT_INTEGER) << c.value;
        }
    }
    int v = 0;
    EXPECT_EQ(Ini_GetInt(doc, "S", "none", &v), INI_NOT_FOUND);
    EXPECT_EQ(Ini_GetInt(doc, "none", "K", &v), INI_NOT_FOUND);
}

TEST_F(IniTest, TextsAreUnescapedAndCutToTheBuffer) {
    load("[S]\r\n"
         "Ext = \"dat4\"\r\n"
         "Esc = \"a\\\\b\\\"c\\td\\ne\\rf\\x41\\x7fg\\qh\\xZ1\\x4\"\r\n"
         "Lone = \"abc\\\"\r\n"
         "LoneBare = abc\\\r\n"
         "High = \"\xe4\xf6\xfc\xdf\xff\"\r\n");
    EXPECT_EQ(text("S", "Ext", 4), "dat") << "cut to buffer size - 1";
    // One byte has room for the NUL only; the item still counts as found.
    EXPECT_EQ(text("S", "Ext", 1), "");
    // \x needs two hex digits: \x41 gives A, but \xZ1 and the \x4 at the end have no such pair and
    // lose just the backslash, as \q does.
    EXPECT_EQ(text("S", "Esc"), "a\\b\"c\td\ne\rfA\x7fgqhxZ1x4");
    // The last quote closes the text although a backslash stands before it, so the outer quotes
    // come off before the escapes are read.
    EXPECT_EQ(text("S", "Lone"), "abc\\") << "a backslash at the end stays";
    EXPECT_EQ(text("S", "LoneBare"), "abc\\");
    EXPECT_EQ(text("S", "High"), "\xe4\xf6\xfc\xdf\xff");
    // A lookup that finds nothing must leave the caller's buffer alone, so a default put there
    // beforehand survives.
    char untouched[4] = "xyz";
    EXPECT_EQ(Ini_GetStringIntoBuffer(doc, "S", "none", untouched, sizeof untouched), INI_NOT_FOUND);
    EXPECT_STREQ(untouched, "xyz");
    // Size 0 has no room even for the NUL, so it is an argument error and not a cut text.
    EXPECT_EQ(Ini_GetStringIntoBuffer(doc, "S", "Ext", untouched, 0), INI_ERR_ARGUMENT);
}

TEST_F(IniTest, LineItemsJoinOnlyFromNumberOneThroughDirectlyFollowingItems) {
    load("[S]\r\n"
         "A Line0001 = \"ab\"\r\n"
         "; a comment is no item\r\n"
         "a line0002 = cd\r\n"
         "A Line7 = \"ef\"\r\n"
         "Other = 1\r\n"
         "A Line0002 = \"stray\"\r\n"
         "B Line0002 = \"alone\"\r\n"
         "C Line1 = \"x\"\r\n"
         "C Line0001 = \"new group\"\r\n"
         "D Line0001 = \"d1\"\r\n"
         "E Line0002 = \"e2\"\r\n");
    // The numbers need neither four digits nor an unbroken count: 0001, 0002 and 7 join to "ab" +
    // "cd" + "ef". The comment between them does not end the group, but the item Other does, so
    // the later Line0002 stays an item under its full name.
    EXPECT_EQ(text("S", "A"), "abcdef");
    EXPECT_EQ(text("S", "A Line0002"), "stray");
    EXPECT_EQ(text("S", "B Line0002"), "alone");
    EXPECT_EQ(text("S", "B"), "<missing>");
    EXPECT_EQ(text("S", "C"), "x") << "a second number 1 starts a new item; the first counts";
    EXPECT_EQ(text("S", "D"), "d1");
    EXPECT_EQ(text("S", "E Line0002"), "e2") << "another key's lines do not continue a group";
    // The eight are A, Other, A Line0002, B Line0002, C twice, D and E Line0002.
    EXPECT_EQ(Ini_NumberOfItems(doc, "S"), 8);
}

TEST_F(IniTest, LongLinesAreCutAfter1024Characters) {
    const std::string value1019(1019, 'v'); // "K = " + '"' + 1019 = 1024
    // L has one character more than K, and its x is cut off together with the closing quote, so
    // both read the same. A missing closing quote leaves the opening one in the text.
    load("[S]\r\nK = \"" + value1019 + "\"\r\nL = \"" + value1019 + "x\"\r\n" +
         "M = " + std::string(100000, 'm') + "\r\nN = 1\r\n");
    EXPECT_EQ(text("S", "K"), "\"" + value1019) << "the closing quote was beyond 1024";
    EXPECT_EQ(text("S", "L"), "\"" + value1019);
    // "M = " takes 4 of the 1024, which leaves 1020. The rest of the line is dropped and not read
    // as further lines, so N is still found.
    EXPECT_EQ(text("S", "M"), std::string(1020, 'm'));
    EXPECT_EQ(integer("S", "N"), "1");
}

TEST_F(IniTest, BadInputIsReadWithoutHarm) {
    // Binary garbage, through a real file.
    std::mt19937 rng(12345);
    // One mebibyte. The generator has a fixed seed, so each run reads the same bytes and a failure
    // can be repeated.
    std::string garbage(1 << 20, '\0');
    for (auto& c : garbage)
        c = static_cast<char>(rng());
    // The line end behind the garbage closes its last line, so [T] starts a line of its own.
    writeRaw(path("garbage.cfg"), "[S]\r\nGood = 1\r\n" + garbage + "\r\n[T]\r\nAlso = 2\r\n");
    Ini_Dispose(doc);
    doc = Ini_New(0);
    ASSERT_EQ(Ini_ReadFromFile(doc, path("garbage.cfg").c_str()), INI_FOUND);
    EXPECT_EQ(integer("S", "Good"), "1");
    EXPECT_EQ(integer("T", "Also"), "2");

    // A NUL byte inside a line is kept as a byte; the text ends there for the caller.
    const char withNul[] = "[S]\r\nK = \"ab\0cd\"\r\nN\0ame = 1\r\nAfter = 2\r\n";
    // The length keeps the NUL bytes inside and leaves out only the one that ends the literal.
    load(std::string(withNul, sizeof withNul - 1));
    EXPECT_EQ(text("S", "K"), "ab");
    // The name in the file is the five bytes N, NUL, a, m, e, so it does not match the plain "N".
    EXPECT_EQ(integer("S", "N"), "<missing>");
    EXPECT_EQ(integer("S", "After"), "2");

    // 10 000 sections: all kept in order and found.
    std::string many;
    for (int i = 0; i < 10000; ++i)
        many += "[Sec " + std::to_string(i) + "]\r\nV = " + std::to_string(i) + "\r\n";
    // The time covers loading and the lookups. The limit is wide, so it catches only a gross
    // slowdown and not a busy machine.
    const auto start = std::chrono::steady_clock::now();
    load(many);
    EXPECT_EQ(Ini_NumberOfSections(doc), 10000);
    EXPECT_EQ(integer("sec 9999", "v"), "9999");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    const char* name = nullptr;
    // Counted from 1, the 5000th section is the one numbered 4999.
    ASSERT_EQ(Ini_NthSectionName(doc, 5000, &name), INI_FOUND);
    EXPECT_STREQ(name, "Sec 4999");
}

TEST_F(IniTest, MissingFilesAndBadArgumentsGiveErrorsAndAnEmptyDocument) {
    EXPECT_EQ(Ini_ReadFromFile(doc, path("absent.cfg").c_str()), INI_ERR_OPEN);
    EXPECT_EQ(Ini_NumberOfSections(doc), 0);
    EXPECT_LT(Ini_ReadFromFile(doc, dir.c_str()), 0) << "a directory is no INI file";
    EXPECT_EQ(Ini_NumberOfSections(doc), 0);
    // No file x exists either, so the code shows that the null document is noticed before the file
    // is opened.
    EXPECT_EQ(Ini_ReadFromFile(nullptr, path("x").c_str()), INI_ERR_ARGUMENT);
    EXPECT_EQ(Ini_WriteToFile(nullptr, path("x").c_str()), INI_ERR_ARGUMENT);
    EXPECT_EQ(Ini_GetInt(doc, nullptr, "k", nullptr), INI_ERR_ARGUMENT);
    EXPECT_EQ(Ini_SectionExists(nullptr, "S"), INI_ERR_ARGUMENT);
    // Disposing of nothing is allowed; the check is that the test gets past this call.
    Ini_Dispose(nullptr);
}
