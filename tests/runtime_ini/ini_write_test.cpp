// Writing INI documents: the exact layout, escaping, long values, and safe replacement of files.
#include "ini_fixture.h"

#include "runtime/process/process.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {
// "K1", "K2", ...: built by appending, because GCC 12 at -O3 reports a false -Wrestrict overlap in
// the library's `"K" + std::to_string(n)` (which inserts the prefix in front of the number).
std::string numberedKey(const char* prefix, int n) {
    std::string key = prefix;
    key += std::to_string(n);
    return key;
}
} // namespace

// Strings are quoted and integers are bare, so the empty string shows as "" and zero as 0.
// Sections and items stand in the order of their first put, and a blank line closes each section,
// the last one included.
TEST_F(IniTest, WrittenFileHasTheExactLayout) {
    ASSERT_EQ(Ini_PutString(doc, "GENERAL INFO", "FILE TYPE:", "Panel Configurations"), INI_FOUND);
    ASSERT_EQ(Ini_PutString(doc, "GENERAL INFO", "SCOPE VERSION:", "VORLANIX-Monitoring V5.0"), INI_FOUND);
    ASSERT_EQ(Ini_PutInt(doc, "Sensor 1", "Sensor Enable", 1), INI_FOUND);
    ASSERT_EQ(Ini_PutInt(doc, "Sensor 1", "Setvalue X", -250), INI_FOUND);
    ASSERT_EQ(Ini_PutString(doc, "Sensor 1", "IP Address", ""), INI_FOUND);
    ASSERT_EQ(Ini_PutInt(doc, "Sensor 1", "Baudrate", 0), INI_FOUND);
    ASSERT_EQ(Ini_PutString(doc, "Output File Configuration", "Output Directory", "D:\\data"), INI_FOUND);
    // Replacing keeps the item's place; a new item of an existing section goes to its end.
    ASSERT_EQ(Ini_PutInt(doc, "sensor 1", "SENSOR ENABLE", 0), INI_FOUND);
    ASSERT_EQ(Ini_PutInt(doc, "Sensor 1", "Setvalue Y", 2147483647), INI_FOUND);

    // The put of "SENSOR ENABLE" under "sensor 1" found the existing item without regard to case,
    // changed 1 to 0 and kept the first spelling. The output directory holds one backslash in
    // memory and two in the file.
    const std::string expected = "[GENERAL INFO]\r\n"
                                 "FILE TYPE: = \"Panel Configurations\"\r\n"
                                 "SCOPE VERSION: = \"VORLANIX-Monitoring V5.0\"\r\n"
                                 "\r\n"
                                 "[Sensor 1]\r\n"
                                 "Sensor Enable = 0\r\n"
                                 "Setvalue X = -250\r\n"
                                 "IP Address = \"\"\r\n"
                                 "Baudrate = 0\r\n"
                                 "Setvalue Y = 2147483647\r\n"
                                 "\r\n"
                                 "[Output File Configuration]\r\n"
                                 "Output Directory = \"D:\\\\data\"\r\n"
                                 "\r\n";
    ASSERT_EQ(Ini_WriteToFile(doc, path("a.cfg").c_str()), INI_FOUND);
    EXPECT_EQ(contents(path("a.cfg")), expected);
    EXPECT_EQ(tempLeftovers(), 0u);
}

// Quotes, backslashes, tabs and line ends get a backslash escape, while control bytes such as 0x01
// and 0x7f become \x with two lower-case hex digits. Bytes from 0x80 up stay raw, so Latin-1 text
// remains readable in the file.
TEST_F(IniTest, EscapingIsExactAndEveryByteRoundTrips) {
    const struct {
        std::string text;
        std::string inFile;
    } cases[] = {
        {"C:\\Data\\run", "\"C:\\\\Data\\\\run\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\tb\nc\rd", "\"a\\tb\\nc\\rd\""},
        {"\x01\x1f\x7f", "\"\\x01\\x1f\\x7f\""},
        {"M\xfc"
         "ller \xe4\xff\x80",
         "\"M\xfc"
         "ller \xe4\xff\x80\""},
        {"  blanks  ", "\"  blanks  \""},
        {"= ; [x]", "\"= ; [x]\""},
        {"\\", "\"\\\\\""},
    };
    for (const auto& c : cases) {
        IniText d = Ini_New(0);
        ASSERT_EQ(Ini_PutString(d, "S", "K", c.text.c_str()), INI_FOUND);
        EXPECT_EQ(Ini_ToText(d), "[S]\r\nK = " + c.inFile + "\r\n\r\n");
        Ini_Dispose(d);
    }
    // The same texts and every byte from 1 to 255, through a real file and back.
    std::string all;
    // Zero is left out because it would end the C string handed to Ini_PutString.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    ASSERT_EQ(Ini_PutString(doc, "Bytes", "All", all.c_str()), INI_FOUND);
    int n = 0;
    for (const auto& c : cases)
        ASSERT_EQ(Ini_PutString(doc, "Cases", numberedKey("K", ++n).c_str(), c.text.c_str()), INI_FOUND);
    ASSERT_EQ(Ini_WriteToFile(doc, path("b.cfg").c_str()), INI_FOUND);
    // A new document makes sure that the values below come from the file and not from memory.
    Ini_Dispose(doc);
    doc = Ini_New(0);
    ASSERT_EQ(Ini_ReadFromFile(doc, path("b.cfg").c_str()), INI_FOUND);
    EXPECT_EQ(text("Bytes", "All"), all);
    // Counting restarts so that K1 to K8 meet the same cases as when they were put.
    n = 0;
    for (const auto& c : cases)
        EXPECT_EQ(text("Cases", numberedKey("K", ++n).c_str()), c.text);
}

// The limit counts escaped characters, without the quotes. The 100 characters give pieces of 80
// and 20, and exactly 80 stay one plain item without a line number.
TEST_F(IniTest, LongValuesAreSplitIntoLineItemsOfEightyAndJoinedBack) {
    const std::string host100 = std::string(80, 'h') + std::string(20, 'z');
    const std::string exactly80(80, 'e');
    // 79 characters and a backslash escape to 81: the split falls inside the escape pair.
    const std::string escapedOver = std::string(79, 'a') + "\\";
    ASSERT_EQ(Ini_PutString(doc, "Sensor 1", "IP Address", host100.c_str()), INI_FOUND);
    ASSERT_EQ(Ini_PutString(doc, "Sensor 1", "Port Number", exactly80.c_str()), INI_FOUND);
    ASSERT_EQ(Ini_PutString(doc, "Sensor 1", "Dir", escapedOver.c_str()), INI_FOUND);
    ASSERT_EQ(Ini_PutInt(doc, "Sensor 1", "After", 7), INI_FOUND);
    // Dir Line0001 ends in a single backslash before its closing quote, and Line0002 holds the
    // other one. A reader therefore has to strip the outer quotes and join the pieces before it
    // undoes any escape; taken piece by piece, the \" would look like an escaped quote.
    const std::string expected = "[Sensor 1]\r\n"
                                 "IP Address Line0001 = \"" +
                                 std::string(80, 'h') +
                                 "\"\r\n"
                                 "IP Address Line0002 = \"" +
                                 std::string(20, 'z') +
                                 "\"\r\n"
                                 "Port Number = \"" +
                                 exactly80 +
                                 "\"\r\n"
                                 "Dir Line0001 = \"" +
                                 std::string(79, 'a') +
                                 "\\\"\r\n"
                                 "Dir Line0002 = \"\\\"\r\n"
                                 "After = 7\r\n"
                                 "\r\n";
    ASSERT_EQ(Ini_WriteToFile(doc, path("c.cfg").c_str()), INI_FOUND);
    EXPECT_EQ(contents(path("c.cfg")), expected);

    Ini_Dispose(doc);
    doc = Ini_New(0);
    ASSERT_EQ(Ini_ReadFromFile(doc, path("c.cfg").c_str()), INI_FOUND);
    EXPECT_EQ(text("Sensor 1", "IP Address"), host100);
    EXPECT_EQ(text("Sensor 1", "ip address", 256), host100);
    EXPECT_EQ(text("Sensor 1", "Port Number"), exactly80);
    EXPECT_EQ(text("Sensor 1", "Dir"), escapedOver);
    // After reading, the numbered names are gone: the six lines of the file count as four items,
    // IP Address, Port Number, Dir and After.
    EXPECT_EQ(Ini_ItemExists(doc, "Sensor 1", "IP Address Line0001"), INI_NOT_FOUND);
    EXPECT_EQ(Ini_NumberOfItems(doc, "Sensor 1"), 4);
    // Written again, the joined item splits the same way.
    EXPECT_EQ(Ini_ToText(doc), expected);
}

TEST_F(IniTest, ManyLineItemsCountOnWithFourDigits) {
    // 965 characters fill twelve pieces of 80 and leave five for the thirteenth, so the count
    // passes from one digit to two while the number stays four digits wide.
    const std::string big(80 * 12 + 5, 'q');
    ASSERT_EQ(Ini_PutString(doc, "S", "K", big.c_str()), INI_FOUND);
    const std::string out = Ini_ToText(doc);
    EXPECT_NE(out.find("K Line0012 = \""), std::string::npos);
    EXPECT_NE(out.find("K Line0013 = \"qqqqq\"\r\n"), std::string::npos);
    load(out);
    EXPECT_EQ(text("S", "K", 2000), big);
}

// The 1 passed to Ini_New turns sorting on; the fixture's doc is made with 0 and keeps the order
// of the puts. Here the puts go in backwards, beta before Alpha and b before A.
TEST_F(IniTest, AutomaticSortingOrdersSectionsAndItemsByName) {
    IniText d = Ini_New(1);
    Ini_PutInt(d, "beta", "z", 1);
    Ini_PutInt(d, "Alpha", "b", 2);
    Ini_PutInt(d, "Alpha", "A", 3);
    EXPECT_EQ(Ini_ToText(d), "[Alpha]\r\nA = 3\r\nb = 2\r\n\r\n[beta]\r\nz = 1\r\n\r\n");
    Ini_Dispose(d);
}

// These names would break the line layout: a = inside a key would end it too early, a leading ; or
// [ would make the line look like a comment or a section header, and a line end would cut the
// header in two. A null value and a null document get the same code.
TEST_F(IniTest, NamesThatCannotBeReadBackAreRefused) {
    EXPECT_EQ(Ini_PutInt(doc, "S", "a=b", 1), INI_ERR_ARGUMENT);
    EXPECT_EQ(Ini_PutInt(doc, "S", ";c", 1), INI_ERR_ARGUMENT);
    EXPECT_EQ(Ini_PutInt(doc, "S", "[c", 1), INI_ERR_ARGUMENT);
    EXPECT_EQ(Ini_PutInt(doc, "S", "  ", 1), INI_ERR_ARGUMENT);
    EXPECT_EQ(Ini_PutInt(doc, "S\nT", "k", 1), INI_ERR_ARGUMENT);
    EXPECT_EQ(Ini_PutString(doc, "S", "k", nullptr), INI_ERR_ARGUMENT);
    EXPECT_EQ(Ini_PutInt(nullptr, "S", "k", 1), INI_ERR_ARGUMENT);
    // S itself is a good name, yet no section is left: a refused item must not create its section
    // on the way.
    EXPECT_EQ(Ini_NumberOfSections(doc), 0);
    // Blanks around names are not part of them.
    EXPECT_EQ(Ini_PutInt(doc, "  S ", " k  ", 1), INI_FOUND);
    EXPECT_EQ(Ini_ToText(doc), "[S]\r\nk = 1\r\n\r\n");
}

TEST_F(IniTest, ReplacingAFileKeepsOtherFilesAndLeavesNoTemporaryFile) {
    writeRaw(path("old.cfg"), "old content");
    Ini_PutString(doc, "S", "k", "new");
    ASSERT_EQ(Ini_WriteToFile(doc, path("old.cfg").c_str()), INI_FOUND);
    EXPECT_EQ(contents(path("old.cfg")), "[S]\r\nk = \"new\"\r\n\r\n");
    EXPECT_EQ(tempLeftovers(), 0u);
    // An empty document writes an empty file.
    IniText empty = Ini_New(0);
    ASSERT_EQ(Ini_WriteToFile(empty, path("empty.cfg").c_str()), INI_FOUND);
    EXPECT_EQ(contents(path("empty.cfg")), "");
    Ini_Dispose(empty);
}

// Whatever stops a save, the target must keep its earlier content and no .tmp file may stay
// behind. Only the last case expects INI_ERR_IO exactly; the first two accept any negative code.
TEST_F(IniTest, FailedWritesLeaveThePreviousFileAndReportAnError) {
    Ini_PutString(doc, "S", "k", "new");
    // No such directory.
    EXPECT_LT(Ini_WriteToFile(doc, path("nodir/x.cfg").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(path("nodir")));
    // The target is a directory: the new file cannot take its place.
    std::filesystem::create_directory(path("isdir"));
    // A file inside shows that the directory was neither emptied nor replaced.
    writeRaw(path("isdir/inner"), "keep");
    EXPECT_LT(Ini_WriteToFile(doc, path("isdir").c_str()), 0);
    EXPECT_EQ(contents(path("isdir/inner")), "keep");
    EXPECT_EQ(tempLeftovers(), 0u);
    // The disk fills up part-way: the file-size limit stops the write of a large document.
    writeRaw(path("full.cfg"), "previous");
    // Five values of 200000 bytes make a million, ten times the limit set below, so the document
    // cannot fit.
    const std::string big(200000, 'b');
    for (int i = 0; i < 5; ++i)
        Ini_PutString(doc, "Big", numberedKey("k", i).c_str(), big.c_str());
    int rc = 0;
    {
        proc::FileSizeLimit limit(100000);
        ASSERT_TRUE(limit.ok());
        rc = Ini_WriteToFile(doc, path("full.cfg").c_str());
    }
    EXPECT_EQ(rc, INI_ERR_IO);
    // The old text survives only if the target itself is left alone until the new text is
    // complete.
    EXPECT_EQ(contents(path("full.cfg")), "previous");
    EXPECT_EQ(tempLeftovers(), 0u);
}
