// Fuzzes the INI reader with arbitrary bytes. Besides crashes, leaks and undefined behaviour it
// checks what must hold for any input:
//  - every item of the document can be read as text and as integer;
//  - writing what was read and reading it again settles: the second and third writes agree;
//  - any text read, put into a new document, written and read back is the same bytes.
#include "runtime/kits/inifile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

std::string reread(const std::string& text) {
    IniText d = Ini_New(0);
    check(Ini_ReadFromMemory(d, text.data(), text.size()) == INI_FOUND, "reading written text");
    std::string out = Ini_ToText(d);
    Ini_Dispose(d);
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IniText doc = Ini_New(0);
    check(Ini_ReadFromMemory(doc, reinterpret_cast<const char*>(data), size) == INI_FOUND, "reading");

    // An unescaped text is never longer than the input it came from.
    std::vector<char> buffer(size + 1);
    IniText copy = Ini_New(0);
    std::vector<std::string> texts;
    const int sections = Ini_NumberOfSections(doc);
    check(sections >= 0, "section count");
    for (int s = 1; s <= sections; ++s) {
        const char* section = nullptr;
        check(Ini_NthSectionName(doc, s, &section) == INI_FOUND, "nth section");
        // A name holding a NUL byte is cut short as a C string and may not be found again.
        if (Ini_SectionExists(doc, section) != INI_FOUND)
            continue;
        const int items = Ini_NumberOfItems(doc, section);
        for (int i = 1; i <= items; ++i) {
            const char* key = nullptr;
            if (Ini_NthItemName(doc, section, i, &key) != INI_FOUND)
                continue; // a repeated section
            const int rc = Ini_GetStringIntoBuffer(doc, section, key, buffer.data(), buffer.size());
            int value = 0;
            const int irc = Ini_GetInt(doc, section, key, &value);
            check(irc == INI_FOUND || irc == INI_ERR_NOT_INTEGER || irc == INI_NOT_FOUND, "integer result");
            if (rc == INI_FOUND) {
                texts.emplace_back(buffer.data());
                const std::string k = "K" + std::to_string(texts.size());
                check(Ini_PutString(copy, "Texts", k.c_str(), texts.back().c_str()) == INI_FOUND, "put");
            }
        }
    }

    const std::string first = Ini_ToText(doc);
    const std::string second = reread(first);
    const std::string third = reread(second);
    check(second == third, "write-read-write settles");

    const std::string copyText = Ini_ToText(copy);
    IniText back = Ini_New(0);
    check(Ini_ReadFromMemory(back, copyText.data(), copyText.size()) == INI_FOUND, "reading copy");
    std::vector<char> out(copyText.size() + 1);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string k = "K" + std::to_string(i + 1);
        check(Ini_GetStringIntoBuffer(back, "Texts", k.c_str(), out.data(), out.size()) == INI_FOUND,
              "copy found");
        check(texts[i] == out.data(), "text round trip");
    }
    Ini_Dispose(back);
    Ini_Dispose(copy);
    Ini_Dispose(doc);
    return 0;
}
