// Reader of the resource files: a readable text format of our own.
//
//   # comment
//   panel NAME key=value ...          opens a panel; closed by `end`
//     menubar NAME                    opens a menu bar; closed by `end`
//       menu NAME label="File" callback=CBF_x     closed by `end`
//         item NAME label="Load..." shortcut="F5"   (& in a label marks the Alt key letter)
//     control NAME kind=KIND key=value ...
//                                     (kind=runchart: a whole-run chart, runtime/ui/runchart.h)
//     control NAME kind=ring ...      a ring or tab control opens a block closed by `end`:
//       option label="9600" value=0   (ring)
//       page NAME label="Delta C"     (tab; a page is a panel of its own, closed by `end`)
//   end
//
// Panels and controls may carry anchor="scale" or anchor= letters of w h x y (grow or move with
// the parent's extra width and height); a control of kind=status sits in the window's status line.
//
// Values are words or double-quoted texts with C escapes (\n \t \\ \" \xHH). Every NAME must be
// registered by the station; callbacks must be registered under the name given.
#include "runtime/files/files.h"
#include "runtime/ui/control_kind.h"
#include "runtime/ui/internal.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace rt {
namespace {
// Turns the text of a resource file into panel definitions in two passes. load splits the file
// into lines of words; LoadResourceFile then moves pos over them and hands each panel to
// parsePanelBody, which goes down into controls, menu bars and tab pages. A parse method starts
// with pos on its opening line and, when it succeeds, leaves pos just past the last line it used.
// A failure travels up as false with its reason in error, and the whole file is then dropped.
struct Parser {
    std::vector<std::vector<std::string>> lines;
    std::vector<int> lineNumbers;
    std::size_t pos = 0;
    std::string error;

    // Keeps the first reason only, so a caller further up cannot cover the real cause. The result
    // is false so that a parse method can leave with return fail(...).
    bool fail(const std::string& why) {
        if (error.empty()) {
            // When pos has run past the last line, as with a missing `end`, the last line's number
            // is named; 0 when no line was read at all, as when the file cannot be opened.
            int n =
                pos < lineNumbers.size() ? lineNumbers[pos] : (lineNumbers.empty() ? 0 : lineNumbers.back());
            error = "line " + std::to_string(n) + ": " + why;
        }
        return false;
    }

    // Splits a line at blanks. A quoted text may begin inside a word and joins it without its
    // quotes: label="Load file" becomes the single word label=Load file.
    static bool tokenize(const std::string& line, std::vector<std::string>& out, std::string& why) {
        std::size_t i = 0;
        while (i < line.size()) {
            // The file is opened in binary mode, so the \r of a CRLF line end arrives here and has
            // to count as a blank.
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                ++i;
            if (i >= line.size())
                break;
            // An empty quoted text still gives a word, since the word is stored even when nothing
            // was added to it.
            std::string tok;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                if (line[i] == '"') {
                    ++i;
                    bool closed = false;
                    // Runs to the closing quote or the end of the line; a text cannot go on over
                    // the next line.
                    while (i < line.size()) {
                        char c = line[i++];
                        if (c == '"') {
                            closed = true;
                            break;
                        }
                        // A backslash as the last character of the line has nothing to escape and
                        // is kept as it is; the text then fails as unterminated.
                        if (c == '\\' && i < line.size()) {
                            char e = line[i++];
                            switch (e) {
                            case 'n':
                                tok += '\n';
                                break;
                            case 'r':
                                tok += '\r';
                                break;
                            case 't':
                                tok += '\t';
                                break;
                            case '\\':
                                tok += '\\';
                                break;
                            case '"':
                                tok += '"';
                                break;
                            case 'x': {
                                // i stands on the first digit here, and two characters must still
                                // follow on the line.
                                if (i + 2 > line.size()) {
                                    why = "bad \\x escape";
                                    return false;
                                }
                                // Takes exactly two characters as the code: \x41 gives A, and
                                // \x412 gives A followed by 2.
                                tok += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
                                i += 2;
                                break;
                            }
                            default:
                                why = "unknown escape";
                                return false;
                            }
                        } else {
                            tok += c;
                        }
                    }
                    if (!closed) {
                        why = "unterminated text";
                        return false;
                    }
                } else {
                    tok += line[i++];
                }
            }
            out.push_back(tok);
        }
        return true;
    }

    // Drops empty lines and comments, so every stored line has at least one word and the parse
    // methods may read word 0 without a check.
    bool load(const std::string& path) {
        std::ifstream in(SystemPath(path.c_str()), std::ios::binary);
        if (!in)
            return fail("cannot open " + path);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            // Counted before the line can be skipped, so that messages name the line as an editor
            // shows it.
            ++n;
            std::size_t first = line.find_first_not_of(" \t\r");
            // A # opens a comment only as the first character that is not blank; further on it
            // belongs to its word.
            if (first == std::string::npos || line[first] == '#')
                continue;
            std::vector<std::string> toks;
            std::string why;
            if (!tokenize(line, toks, why)) {
                // Set directly, because fail takes its line number from pos, which does not move
                // while loading.
                error = "line " + std::to_string(n) + ": " + why;
                return false;
            }
            if (!toks.empty()) {
                lines.push_back(std::move(toks));
                lineNumbers.push_back(n);
            }
        }
        return true;
    }

    // Splits each word from index `from` on at its first =, so a value may contain more of them:
    // label="a=b" has the value a=b. A key given twice keeps its last value, and an empty value is
    // allowed, an empty key is not.
    bool props(const std::vector<std::string>& toks, std::size_t from, Props& out) {
        for (std::size_t i = from; i < toks.size(); ++i) {
            auto eq = toks[i].find('=');
            if (eq == std::string::npos || eq == 0)
                return fail("expected key=value, got '" + toks[i] + "'");
            out[toks[i].substr(0, eq)] = toks[i].substr(eq + 1);
        }
        return true;
    }

    // Word 1 of a line is the name; the lookup supplies its id. An unregistered name fails the
    // whole file.
    bool name(const std::vector<std::string>& toks, std::string& nm, int& id) {
        if (toks.size() < 2)
            return fail("missing name");
        nm = toks[1];
        if (!LookupResourceName(nm, &id))
            return fail("unknown name '" + nm + "'");
        return true;
    }

    // A callback is optional, but one that is given must be registered with a handler for this
    // kind of owner. which must be panel, control or menu: it selects the handler and also appears
    // in the message.
    bool checkCallback(const Props& p, const char* which) {
        auto it = p.find("callback");
        if (it == p.end())
            return true;
        const CallbackBinding* b = LookupCallback(it->second);
        if (!b)
            return fail("unknown callback '" + it->second + "'");
        if ((std::string(which) == "panel" && !b->panel) ||
            (std::string(which) == "control" && !b->control) || (std::string(which) == "menu" && !b->menu))
            return fail("callback '" + it->second + "' is not a " + which + " callback");
        return true;
    }

    bool isEnd() const { return pos < lines.size() && lines[pos][0] == "end"; }

    // The bar is built apart and handed to the panel only once its `end` has been read.
    bool parseMenuBar(PanelDef& panel) {
        auto bar = std::make_unique<MenuBarDef>();
        if (!name(lines[pos], bar->name, bar->id))
            return false;
        ++pos;
        while (pos < lines.size() && !isEnd()) {
            // A reference into lines stays valid while pos moves on, because lines does not change
            // after load.
            const auto& t = lines[pos];
            if (t[0] != "menu")
                return fail("expected menu");
            MenuDef menu;
            Props p;
            // The order matters: props fills p before checkCallback looks into it. The pairs begin
            // at word 2, after the keyword and the name.
            if (!name(t, menu.name, menu.id) || !props(t, 2, p) || !checkCallback(p, "menu"))
                return false;
            menu.label = p["label"];
            menu.callback = p.count("callback") ? p["callback"] : "";
            ++pos;
            while (pos < lines.size() && !isEnd()) {
                const auto& it = lines[pos];
                if (it[0] != "item")
                    return fail("expected item");
                // An item takes its label, dimmed and shortcut from the line; other keys are read
                // and dropped without a message, a callback among them.
                MenuItemDef item;
                Props ip;
                if (!name(it, item.name, item.id) || !props(it, 2, ip))
                    return false;
                item.label = ip["label"];
                // Only the exact value 1 dims the item; dimmed=0 or dimmed=yes leaves the flag
                // false.
                item.dimmed = ip.count("dimmed") && ip["dimmed"] == "1";
                item.shortcut = ip.count("shortcut") ? ip["shortcut"] : "";
                menu.items.push_back(item);
                ++pos;
            }
            // The loop also stops when the lines run out, which is told apart from a proper `end`
            // here.
            if (!isEnd())
                return fail("menu without end");
            // Steps over the menu's own `end`, so that the next `end` the outer loop sees is the
            // menu bar's.
            ++pos;
            bar->menus.push_back(std::move(menu));
        }
        if (!isEnd())
            return fail("menubar without end");
        ++pos;
        panel.menuBar = std::move(bar);
        return true;
    }

    bool parseControl(PanelDef& panel) {
        ControlDef c;
        if (!name(lines[pos], c.name, c.id) || !props(lines[pos], 2, c.props) ||
            !checkCallback(c.props, "control"))
            return false;
        c.kind = c.props["kind"];
        if (!FindControlKind(c.kind))
            return fail("unknown control kind '" + c.kind + "'");
        // Ids are compared within this panel only; the pages of a tab are panels of their own and
        // do not take part.
        for (const auto& other : panel.controls)
            if (other.id == c.id)
                return fail("control '" + c.name + "' appears twice");
        ++pos;
        // Only ring and tab open a block. After any other kind, an `end` closes the surrounding
        // panel.
        if (c.kind == "ring") {
            while (pos < lines.size() && !isEnd()) {
                if (lines[pos][0] != "option")
                    return fail("expected option");
                Props p;
                // An option has no name, so its pairs begin at word 1.
                if (!props(lines[pos], 1, p))
                    return false;
                ListItemDef item;
                item.label = p["label"];
                // stoi throws for a missing value (an empty text here), for a word and for a
                // number beyond int; caught, so that it becomes an ordinary error with its line.
                try {
                    item.value = std::stoi(p["value"]);
                } catch (...) {
                    return fail("option value is not a number");
                }
                c.items.push_back(item);
                ++pos;
            }
            if (!isEnd())
                return fail("ring without end");
            ++pos;
        } else if (c.kind == "tab") {
            while (pos < lines.size() && !isEnd()) {
                if (lines[pos][0] != "page")
                    return fail("expected page");
                auto page = std::make_shared<PanelDef>();
                // Reads the page together with its `end`, so the `end` that stops this loop is the
                // tab's.
                if (!parsePanelBody(*page))
                    return false;
                c.pages.push_back(page);
            }
            if (!isEnd())
                return fail("tab without end");
            ++pos;
        }
        panel.controls.push_back(std::move(c));
        return true;
    }

    // At a `panel` or `page` line: reads it and its body up to and including `end`.
    bool parsePanelBody(PanelDef& panel) {
        if (!name(lines[pos], panel.name, panel.id) || !props(lines[pos], 2, panel.props) ||
            !checkCallback(panel.props, "panel"))
            return false;
        ++pos;
        while (pos < lines.size() && !isEnd()) {
            const std::string& word = lines[pos][0];
            if (word == "control") {
                if (!parseControl(panel))
                    return false;
            } else if (word == "menubar") {
                if (panel.menuBar)
                    return fail("second menubar");
                if (!parseMenuBar(panel))
                    return false;
            } else {
                return fail("unexpected '" + word + "'");
            }
        }
        if (!isEnd())
            return fail("panel '" + panel.name + "' without end");
        ++pos;
        return true;
    }
};
} // namespace

// Base 0 lets the prefix decide: 0x1F is 31 and 010 is octal, thus 8. A missing key, a text that
// is no number and one beyond int all give def.
int propInt(const Props& p, const char* key, int def) {
    auto it = p.find(key);
    if (it == p.end())
        return def;
    try {
        return std::stoi(it->second, nullptr, 0);
    } catch (...) {
        return def;
    }
}
double propDouble(const Props& p, const char* key, double def) {
    auto it = p.find(key);
    if (it == p.end())
        return def;
    try {
        return std::stod(it->second);
    } catch (...) {
        return def;
    }
}
// A key present with an empty value gives the empty text, not def.
std::string propStr(const Props& p, const char* key, const std::string& def) {
    auto it = p.find(key);
    return it == p.end() ? def : it->second;
}
// Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0xFF8000 gives 255, 128, 0. Higher
// bits are ignored.
QColor toQColor(int rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// All or nothing: one bad line gives null, and error, which may be null, receives the path, the
// line and the reason. A file without any panel lines is valid and gives an empty list.
std::shared_ptr<ResourceFile> LoadResourceFile(const std::string& path, std::string* error) {
    Parser p;
    auto file = std::make_shared<ResourceFile>();
    bool ok = p.load(path);
    while (ok && p.pos < p.lines.size()) {
        if (p.lines[p.pos][0] != "panel") {
            ok = p.fail("expected panel");
            break;
        }
        auto panel = std::make_shared<PanelDef>();
        ok = p.parsePanelBody(*panel);
        if (ok)
            file->panels.push_back(panel);
    }
    if (!ok) {
        if (error)
            *error = path + ": " + p.error;
        return nullptr;
    }
    return file;
}
} // namespace rt
