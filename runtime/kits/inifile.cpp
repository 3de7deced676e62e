/*
 * Holds INI texts in memory as sections of key and value items, reads them from bytes or a file,
 * and writes them back whole. Reader cuts the input into lines and fills an IniDocument. Values
 * stay escaped there: escape runs when a text is put in, unescapeInto when it is fetched, so
 * reading and writing pass them through unchanged. Lookups go through findSection and findItem,
 * which ignore case and take the first match. Saving serializes everything, writes a temporary
 * file beside the target, forces it to disk and renames it over the old one.
 */
#include "runtime/kits/inifile.h"

#include "runtime/files/files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {
// Longest line the reader keeps; the characters beyond it are dropped up to the next line end.
constexpr std::size_t kMaxLineChars = 1024;
// Longest piece of a value on one line, counted in stored, still escaped bytes. Longer values are
// split over several " LineNNNN" items.
constexpr std::size_t kMaxValueChars = 80;

struct IniItem {
    std::string key;
    // The value as it stands in the file once the enclosing quotes are gone: texts still escaped,
    // several " LineNNNN" items already joined.
    std::string value;
    // Set when the value, or one of its joined pieces, stood in quotes. The writer then quotes it
    // again, even where bare text would do.
    bool quoted = false;
};

// Items stand in the order they were read or added. Keys may repeat after reading, and lookups by
// name then reach the first.
struct IniSection {
    std::string name;
    std::vector<IniItem> items;
};
} // namespace

struct IniDocument {
    // Affects only the order in which serialize writes; the vectors themselves are never
    // reordered.
    bool sorted = false;
    std::vector<IniSection> sections;
};

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Letter case folding over Latin-1: A-Z and the accented capitals (except the multiplication sign).
unsigned char fold(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 0x20);
    return c;
}

// Blanks around either name do not count, so " Port" and "PORT" are the same name.
bool sameName(std::string_view a, std::string_view b) {
    a = trim(a);
    b = trim(b);
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Compares the folded bytes without trimming. It serves only the sorted output, not lookups.
bool nameLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return fold(static_cast<unsigned char>(x)) < fold(static_cast<unsigned char>(y));
    });
}

// The pointer holds only until a section is added, because the vector may then move its elements.
IniSection* findSection(IniDocument* doc, std::string_view name) {
    for (auto& s : doc->sections)
        if (sameName(s.name, name))
            return &s;
    return nullptr;
}

// Takes a null section, so the result of findSection can be passed straight in.
IniItem* findItem(IniSection* section, std::string_view key) {
    if (!section)
        return nullptr;
    for (auto& item : section->items)
        if (sameName(item.key, key))
            return &item;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Reading

// Splits "Key Line0003" into "Key" and 3. The number saturates; only whether it is 1 matters.
bool splitLineSuffix(std::string_view key, std::string_view& base, unsigned& number) {
    std::size_t end = key.size();
    std::size_t digits = end;
    while (digits > 0 && key[digits - 1] >= '0' && key[digits - 1] <= '9')
        --digits;
    // There must be digits, and at least five characters before them for the blank and "Line". In
    // "Key Line0003" the digits start at 8, the word is taken from 3 and the base is "Key".
    if (digits == end || digits < 5)
        return false;
    std::string_view word = key.substr(digits - 5, 5);
    // sameName trims blanks, so the blank before "Line" has to be tested by itself. Without that
    // test "OnLine1" would be split too.
    if (!sameName(word.substr(1), "Line") || word[0] != ' ')
        return false;
    base = trim(key.substr(0, digits - 5));
    if (base.empty())
        return false;
    number = 0;
    // The cap keeps the next multiplication by ten within range, and a number that reached it can
    // never come out as 1.
    for (std::size_t i = digits; i < end; ++i)
        number = std::min(number * 10 + unsigned(key[i] - '0'), 1000000u);
    return true;
}

// Takes the input in pieces of any size. The unfinished line, the current section and the open
// group survive between calls to feed, so a piece may end in the middle of a line.
class Reader {
  public:
    explicit Reader(IniDocument& doc) : doc_(doc) {}

    void feed(const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            const char c = data[i];
            if (c == '\r' || c == '\n') {
                // CR LF gives an empty line between, which is ignored like every empty line.
                endLine();
            } else if (len_ < kMaxLineChars) {
                line_[len_++] = c;
            }
        }
    }
    // Handles a last line that has no line end; without this call it would be lost.
    void finish() { endLine(); }

  private:
    void endLine() {
        std::string_view line(line_.data(), len_);
        // The view still points into line_, which stays unchanged until feed stores the next
        // character.
        len_ = 0;
        while (!line.empty() && isBlank(line.front()))
            line.remove_prefix(1);
        // Comment lines are not kept in the document, so a file that is read and written back
        // loses them.
        if (line.empty() || line.front() == ';')
            return;
        if (line.front() == '[') {
            header(line);
            return;
        }
        // The first '=' separates, so a value may contain more of them but a key cannot.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return;
        std::string_view key = trim(line.substr(0, eq));
        std::string_view value = trim(line.substr(eq + 1));
        // A key with nothing after '=' is dropped, while one followed by "" is kept as an empty
        // text, since the quotes are still there at this point. Items before the first header
        // belong to no section and are dropped.
        if (key.empty() || value.empty() || section_ < 0)
            return;
        item(key, value);
    }

    void header(std::string_view line) {
        // The last ']' closes the name, so "[a]b]" names the section "a]b".
        const std::size_t close = line.rfind(']');
        if (close == std::string_view::npos || close == 0)
            return;
        // With other text after the bracket the line is no header, and the items that follow go on
        // into the previous section.
        if (!trim(line.substr(close + 1)).empty())
            return;
        // A repeated header starts another section of the same name; it is not merged into the
        // earlier one.
        doc_.sections.push_back(IniSection{std::string(trim(line.substr(1, close - 1))), {}});
        // An index stays right when the vector grows, where a pointer to the section would not.
        section_ = static_cast<long>(doc_.sections.size()) - 1;
        groupOpen_ = false;
    }

    void item(std::string_view key, std::string_view value) {
        bool quoted = false;
        // The length test keeps a lone quote character from counting as both the opening and the
        // closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
            quoted = true;
        }
        auto& items = doc_.sections[static_cast<std::size_t>(section_)].items;
        std::string_view base;
        unsigned number = 0;
        if (splitLineSuffix(key, base, number)) {
            if (number == 1) {
                items.push_back(IniItem{std::string(base), std::string(value), quoted});
                groupOpen_ = true;
                return;
            }
            // An open group means that this section already has an item, so back() is valid:
            // header closes the group whenever the section changes. The numbers are not checked
            // for gaps or order.
            if (groupOpen_ && sameName(items.back().key, base)) {
                // Each piece has already lost its own quotes, so "ab" under Line0001 and "cd"
                // under Line0002 join to abcd.
                items.back().value.append(value);
                items.back().quoted = items.back().quoted || quoted;
                return;
            }
        }
        // A numbered key that continues no open group ends up here as an ordinary item under its
        // full name.
        items.push_back(IniItem{std::string(key), std::string(value), quoted});
        groupOpen_ = false;
    }

    IniDocument& doc_;
    std::array<char, kMaxLineChars> line_{};
    std::size_t len_ = 0;
    long section_ = -1;
    bool groupOpen_ = false; // the last item is a joined " Line" item that may continue
};

// Undoes the escapes of a stored text into out (at most outSize - 1 bytes, NUL-terminated).
void unescapeInto(std::string_view in, char* out, std::size_t outSize) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::size_t n = 0;
    // One byte is kept for the NUL, so outSize must be at least 1. The limit counts unescaped
    // bytes, and a text that is too long is cut without notice.
    const std::size_t cap = outSize - 1;
    for (std::size_t i = 0; i < in.size() && n < cap; ++i) {
        char c = in[i];
        if (c == '\\' && i + 1 < in.size()) {
            const char e = in[++i];
            switch (e) {
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case 'x':
                // Here i stands on the 'x', and both digits must exist. "\x1f" gives 1 * 16 + 15 =
                // 31; without two hex digits the 'x' itself is stored and the rest is read as
                // plain text.
                if (i + 2 < in.size() && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
                    c = static_cast<char>(hex(in[i + 1]) * 16 + hex(in[i + 2]));
                    i += 2;
                } else {
                    c = 'x';
                }
                break;
            default:
                // Covers the escaped backslash and quote, and lets any other escaped character
                // stand for itself.
                c = e;
                break;
            }
        }
        // A backslash at the very end escapes nothing and stays as it is.
        out[n++] = c;
    }
    out[n] = '\0';
}

// Accepts an optional sign and decimal digits only, and sets out only on success. A blank between
// sign and digits is refused.
bool parseInt(std::string_view s, int& out) {
    s = trim(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return false;
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // Stopping here keeps v far from overflow however many digits follow. The one extra step
        // lets 2147483648 through for the negative case; the range check below refuses it when it
        // has no minus sign.
        if (v > std::int64_t(INT_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < INT_MIN || v > INT_MAX)
        return false;
    out = static_cast<int>(v);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing

std::string escape(const char* text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char* p = text; *p; ++p) {
        // Unsigned, so that Latin-1 bytes from 128 up do not look like control characters and are
        // stored as they are.
        const auto c = static_cast<unsigned char>(*p);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            // Other control bytes become two hex digits: byte 27 has the halves 1 and 11 and is
            // written as \x1b.
            if (c < 32 || c == 127) {
                out += "\\x";
                out += digits[c >> 4];
                out += digits[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

// A stored value that was not quoted is written bare only when it reads back the same: not empty,
// not longer than one item, no blanks at its ends, and not itself enclosed in quotes.
bool needsQuotes(const IniItem& item) {
    const std::string& v = item.value;
    // A long value needs quotes because it is cut at fixed places: a piece may begin or end with a
    // blank, which the reader would trim away from a bare one.
    if (item.quoted || v.empty() || v.size() > kMaxValueChars)
        return true;
    if (isBlank(v.front()) || isBlank(v.back()))
        return true;
    // Unquoted pieces can join to such a value, for instance "a and b" to "ab". Written bare, it
    // would lose its outer quotes at the next reading.
    return v.size() >= 2 && v.front() == '"' && v.back() == '"';
}

void appendItem(std::string& out, const IniItem& item) {
    const bool quote = needsQuotes(item);
    auto line = [&](std::string_view suffix, std::string_view value) {
        out += item.key;
        out += suffix;
        out += " = ";
        if (quote)
            out += '"';
        out += value;
        if (quote)
            out += '"';
        out += "\r\n";
    };
    const std::string_view v = item.value;
    // An empty value takes this path too and is written as two quotes, which the reader keeps.
    if (v.size() <= kMaxValueChars) {
        line({}, v);
        return;
    }
    char suffix[24];
    unsigned counter = 1;
    // A value of 200 bytes gives Line0001 and Line0002 with 80 each and Line0003 with 40. A cut
    // may fall inside an escape; that does no harm, because the reader joins the pieces before
    // anything is unescaped.
    for (std::size_t at = 0; at < v.size(); at += kMaxValueChars, ++counter) {
        std::snprintf(suffix, sizeof suffix, " Line%04u", counter);
        line(suffix, v.substr(at, kMaxValueChars));
    }
}

std::string serialize(const IniDocument& doc) {
    // Pointers are sorted instead of the sections, so writing leaves the document as it is.
    std::vector<const IniSection*> sections;
    sections.reserve(doc.sections.size());
    for (const auto& s : doc.sections)
        sections.push_back(&s);
    // The sort must be stable: sections of equal name keep their order, so a lookup after reading
    // the file back finds the same first one. The same holds for the items below.
    if (doc.sorted)
        std::stable_sort(sections.begin(), sections.end(),
                         [](const IniSection* a, const IniSection* b) { return nameLess(a->name, b->name); });
    std::string out;
    std::vector<const IniItem*> items;
    for (const IniSection* s : sections) {
        out += '[';
        out += s->name;
        out += "]\r\n";
        items.clear();
        for (const auto& item : s->items)
            items.push_back(&item);
        if (doc.sorted)
            std::stable_sort(items.begin(), items.end(),
                             [](const IniItem* a, const IniItem* b) { return nameLess(a->key, b->key); });
        for (const IniItem* item : items)
            appendItem(out, *item);
        out += "\r\n";
    }
    return out;
}

bool validSectionName(std::string_view name) {
    // A ']' is allowed because the reader looks for the last one, and an empty name is written and
    // read back as "[]".
    return name.find_first_of("\r\n") == std::string_view::npos;
}

bool validKey(std::string_view key) {
    // Refuses what the reader would take for something else: a line end, a separator, a comment or
    // a header.
    return !key.empty() && key.find_first_of("\r\n=") == std::string_view::npos && key.front() != ';' &&
           key.front() != '[';
}

// Expects section and key not to be null and value to be in stored form, already escaped. An
// existing item keeps its place and its spelling of the key; a new one goes to the end.
int put(IniText doc, const char* section, const char* key, std::string value, bool quoted) {
    const std::string_view sectionName = trim(section);
    const std::string_view keyName = trim(key);
    if (!validSectionName(sectionName) || !validKey(keyName))
        return INI_ERR_ARGUMENT;
    IniSection* s = findSection(doc, sectionName);
    if (!s) {
        doc->sections.push_back(IniSection{std::string(sectionName), {}});
        s = &doc->sections.back();
    }
    if (IniItem* item = findItem(s, keyName)) {
        item->value = std::move(value);
        item->quoted = quoted;
    } else {
        s->items.push_back(IniItem{std::string(keyName), std::move(value), quoted});
    }
    return INI_FOUND;
}

// Runs an operation, turning a failed allocation into an error code.
template <class F> int guarded(F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        // The code tells only that memory ran out; what the operation had already added to the
        // document stays there.
        return INI_ERR_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        return INI_ERR_OUT_OF_MEMORY;
    }
}

// Leaves the file open, also on failure; the caller closes it.
bool writeWhole(std::FILE* f, const std::string& bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        return false;
    // The stream's own buffer must reach the system first, since the sync below covers only what
    // the system has received.
    if (std::fflush(f) != 0)
        return false;
        // The new file must be on disk before it replaces the old one.
#ifdef _WIN32
    if (_commit(_fileno(f)) != 0)
        return false;
#else
    if (::fsync(fileno(f)) != 0)
        return false;
#endif
    return true;
}
} // namespace

IniText Ini_New(int automaticSorting) {
    // Gives null when memory is short. The caller releases the document with Ini_Dispose.
    auto* doc = new (std::nothrow) IniDocument;
    if (doc)
        doc->sorted = automaticSorting != 0;
    return doc;
}

void Ini_Dispose(IniText doc) {
    delete doc;
}

// Adds to what the document already holds. Each call starts without a current section, so its data
// needs a header of its own before the first item.
int Ini_ReadFromMemory(IniText doc, const char* data, std::size_t size) {
    if (!doc || (!data && size > 0))
        return INI_ERR_ARGUMENT;
    return guarded([&] {
        Reader reader(*doc);
        reader.feed(data, size);
        reader.finish();
        return INI_FOUND;
    });
}

int Ini_ReadFromFile(IniText doc, const char* path) {
    if (!doc || !path)
        return INI_ERR_ARGUMENT;
    std::FILE* f = OpenSystemFile(path, "rb");
    if (!f)
        return INI_ERR_OPEN;
    const int rc = guarded([&] {
        Reader reader(*doc);
        // Lines may run across two chunks; the reader carries them over.
        std::array<char, 65536> chunk;
        std::size_t n;
        while ((n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0)
            reader.feed(chunk.data(), n);
        // fread returns 0 both at the end and on an error, and only this tells them apart. After
        // an error the lines read so far stay in the document.
        if (std::ferror(f))
            return INI_ERR_IO;
        reader.finish();
        return INI_FOUND;
    });
    // Outside guarded, so the file is closed also when memory ran out during reading.
    std::fclose(f);
    return rc;
}

std::string Ini_ToText(IniText doc) {
    // Not run through guarded: a failed allocation reaches the caller as an exception.
    return doc ? serialize(*doc) : std::string();
}

int Ini_WriteToFile(IniText doc, const char* path) {
    if (!doc || !path || !*path)
        return INI_ERR_ARGUMENT;
    return guarded([&] {
        namespace fs = std::filesystem;
        // Done before a file is created, so running out of memory here leaves nothing on disk.
        const std::string bytes = serialize(*doc);
        // The temporary file lies beside the target so that the final rename stays on one file
        // system and replaces the old file in one step.
        static unsigned counter = 0;
        std::string temp;
        std::FILE* f = nullptr;
        for (int attempt = 0; attempt < 100 && !f; ++attempt) {
            char suffix[48];
            // For "a.ini" this gives a name like "a.ini.1a2b3c-7.tmp". The mask limits the first
            // part to six hex digits, which isTemporaryNameOf relies on; change both together.
            std::snprintf(suffix, sizeof suffix, ".%lx-%u.tmp",
                          static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(doc) & 0xffffff),
                          ++counter);
            temp = std::string(path) + suffix;
            // The "x" makes the open fail when the name is taken, so no existing file is
            // overwritten. The next round then tries a new counter; any other error ends the
            // search.
            f = OpenSystemFile(temp.c_str(), "wbx");
            if (!f && errno != EEXIST)
                break;
        }
        if (!f)
            return INI_ERR_OPEN;
        const bool written = writeWhole(f, bytes);
        // Closed whether or not the writing succeeded, and before the rename. Closing can itself
        // report a failed write, so its result counts.
        const bool closed = std::fclose(f) == 0;
        std::error_code ec;
        const fs::path tempName = SystemPath(temp.c_str()), targetName = SystemPath(path);
        if (!written || !closed) {
            fs::remove(tempName, ec);
            return INI_ERR_IO;
        }
        // Keep the permissions of the file being replaced.
        const auto oldStatus = fs::status(targetName, ec);
        // A new target has no permissions to copy. If copying them fails the save still goes on,
        // because the rename sets ec anew.
        if (!ec && fs::is_regular_file(oldStatus))
            fs::permissions(tempName, oldStatus.permissions(), ec);
        fs::rename(tempName, targetName, ec);
        // The old file is still in place here, and only the temporary one is removed.
        if (ec) {
            fs::remove(tempName, ec);
            return INI_ERR_IO;
        }
        return INI_FOUND;
    });
}

namespace {
// prefix, then 1 to 6 lower-case hex digits, "-", 1 to 10 decimal digits and ".tmp": the names
// Ini_WriteToFile gives its temporary files.
bool isTemporaryNameOf(std::string_view name, std::string_view prefix) {
    if (name.substr(0, prefix.size()) != prefix)
        return false;
    name.remove_prefix(prefix.size());
    constexpr std::string_view suffix = ".tmp";
    if (name.size() < suffix.size() || name.substr(name.size() - suffix.size()) != suffix)
        return false;
    name.remove_suffix(suffix.size());
    // Splits at the first dash; a second one would land in the number part and fail the digit
    // test.
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos)
        return false;
    const std::string_view hex = name.substr(0, dash), number = name.substr(dash + 1);
    auto all = [](std::string_view text, auto allowed) {
        return std::all_of(text.begin(), text.end(), allowed);
    };
    return hex.size() >= 1 && hex.size() <= 6 &&
           all(hex, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }) &&
           number.size() >= 1 && number.size() <= 10 &&
           all(number, [](char c) { return c >= '0' && c <= '9'; });
}
} // namespace

int Ini_RemoveStaleTemporaryFiles(const char* path, int minAgeSeconds) {
    if (!path || !*path)
        return 0;
    return guarded([&] {
        namespace fs = std::filesystem;
        const fs::path target = SystemPath(path);
        // A bare file name has no parent part, and its folder is the current directory.
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        // Includes the dot that precedes the hex digits in the temporary name.
        const std::string prefix = target.filename().string() + ".";
        const auto now = fs::file_time_type::clock::now();
        int removed = 0;
        std::error_code ec;
        // A folder that cannot be opened sets ec, so the loop does not run and the result is 0.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code entryError;
            // symlink_status does not follow links, so a link with a matching name is left alone.
            if (!isTemporaryNameOf(it->path().filename().string(), prefix) ||
                it->symlink_status(entryError).type() != fs::file_type::regular)
                continue;
            const auto changed = fs::last_write_time(it->path(), entryError);
            // A recently changed file may belong to a save that is still running. A time stamp in
            // the future gives a negative age, so with a limit of 0 or more that file is kept too.
            if (entryError || now - changed < std::chrono::seconds(minAgeSeconds))
                continue;
            if (fs::remove(it->path(), entryError))
                ++removed;
        }
        return removed;
    });
}

int Ini_GetStringIntoBuffer(IniText doc, const char* section, const char* key, char* buffer,
                            std::size_t bufferSize) {
    // A size of 0 has to be refused here, because unescapeInto subtracts one from it.
    if (!doc || !section || !key || !buffer || bufferSize == 0)
        return INI_ERR_ARGUMENT;
    const IniItem* item = findItem(findSection(doc, section), key);
    // The buffer is left untouched, so a default placed there beforehand survives.
    if (!item)
        return INI_NOT_FOUND;
    unescapeInto(item->value, buffer, bufferSize);
    return INI_FOUND;
}

int Ini_GetInt(IniText doc, const char* section, const char* key, int* value) {
    if (!doc || !section || !key || !value)
        return INI_ERR_ARGUMENT;
    const IniItem* item = findItem(findSection(doc, section), key);
    if (!item)
        return INI_NOT_FOUND;
    int v;
    // Quotes are already gone from the stored value, so a number written in quotes is read as
    // well. On failure *value keeps its old content.
    if (!parseInt(item->value, v))
        return INI_ERR_NOT_INTEGER;
    *value = v;
    return INI_FOUND;
}

int Ini_PutString(IniText doc, const char* section, const char* key, const char* value) {
    if (!doc || !section || !key || !value)
        return INI_ERR_ARGUMENT;
    // Marked as quoted, so blanks at the ends and an empty text survive writing and reading.
    return guarded([&] { return put(doc, section, key, escape(value), true); });
}

int Ini_PutInt(IniText doc, const char* section, const char* key, int value) {
    if (!doc || !section || !key)
        return INI_ERR_ARGUMENT;
    // Digits and a minus sign need neither escapes nor quotes, so the number is stored bare.
    return guarded([&] { return put(doc, section, key, std::to_string(value), false); });
}

int Ini_SectionExists(IniText doc, const char* section) {
    if (!doc || !section)
        return INI_ERR_ARGUMENT;
    return findSection(doc, section) ? INI_FOUND : INI_NOT_FOUND;
}

int Ini_ItemExists(IniText doc, const char* section, const char* key) {
    if (!doc || !section || !key)
        return INI_ERR_ARGUMENT;
    return findItem(findSection(doc, section), key) ? INI_FOUND : INI_NOT_FOUND;
}

int Ini_NumberOfSections(IniText doc) {
    if (!doc)
        return INI_ERR_ARGUMENT;
    return static_cast<int>(std::min<std::size_t>(doc->sections.size(), INT_MAX));
}

int Ini_NthSectionName(IniText doc, int n, const char** name) {
    if (!doc || !name)
        return INI_ERR_ARGUMENT;
    // Counts from 1, in stored order even when the output is sorted. The name points into the
    // document and must not be used after the document is changed or disposed of.
    if (n < 1 || static_cast<std::size_t>(n) > doc->sections.size())
        return INI_NOT_FOUND;
    *name = doc->sections[static_cast<std::size_t>(n - 1)].name.c_str();
    return INI_FOUND;
}

int Ini_NumberOfItems(IniText doc, const char* section) {
    if (!doc || !section)
        return INI_ERR_ARGUMENT;
    const IniSection* s = findSection(doc, section);
    // A missing section gives 0 just like an empty one; Ini_SectionExists tells them apart.
    return s ? static_cast<int>(std::min<std::size_t>(s->items.size(), INT_MAX)) : 0;
}

int Ini_NthItemName(IniText doc, const char* section, int n, const char** key) {
    if (!doc || !section || !key)
        return INI_ERR_ARGUMENT;
    const IniSection* s = findSection(doc, section);
    // Counts from 1. A value joined from several lines is one item here, listed under its base
    // key. The pointer lasts no longer than that of Ini_NthSectionName.
    if (!s || n < 1 || static_cast<std::size_t>(n) > s->items.size())
        return INI_NOT_FOUND;
    *key = s->items[static_cast<std::size_t>(n - 1)].key.c_str();
    return INI_FOUND;
}
