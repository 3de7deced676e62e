#pragma once
// Report kit: a document built in order from lines of text, empty lines, page breaks, the text of
// files and pictures, then printed on a printer named by the print dialog (PrinterSelectPopup).
//
// Layout: the page is the printer's (A4 for a PDF file), with 15 mm margins. The three margin
// texts stand at the head of every page, left, centre and right, in 9-point Arial; the body begins
// below them. A line longer than the page is wrapped at word boundaries; a line or picture that no
// longer fits on the page begins the next one. A TAB in a line moves to the next tab stop (every
// 12.5 mm). Pictures are printed at 120 pixels per inch, made smaller only when they would not
// fit on one page.
#include <cstddef>

enum {
    NIREPORT_ERR_NONE = 0,
    NIREPORT_ERR_NOT_INITIALIZED = -1, // no application object
    NIREPORT_ERR_TOO_MANY_REPORTS = -2,
    NIREPORT_ERR_BAD_HANDLE = -3,
    NIREPORT_ERR_BAD_ATTRIBUTE = -4,
    NIREPORT_ERR_BAD_VALUE = -5,
    NIREPORT_ERR_FILE = -6,       // a file that cannot be read
    NIREPORT_ERR_IMAGE = -7,      // a picture file that cannot be read as a picture
    NIREPORT_ERR_NO_PRINTER = -8, // neither an installed printer nor a PDF file path
    NIREPORT_ERR_PRINT = -9,      // the printer or the PDF file could not be written
};

// Reports that can exist at the same time.
constexpr int NIREPORT_MAX_REPORTS = 16;

// Report attributes (texts). Each margin text may hold the tags below, replaced on every page.
enum {
    NIREPORT_ATTR_MARGIN_TEXT_1 = 1, // head of the page, left
    NIREPORT_ATTR_MARGIN_TEXT_2,     // head of the page, centre
    NIREPORT_ATTR_MARGIN_TEXT_3,     // head of the page, right
};
// The date, MM-DD-YYYY; the time, HH:MM:SS; "Page n of m". Date and time are those of printing.
inline constexpr const char* NIREPORT_TAG_SHORTDATE = "<shortdate>";
inline constexpr const char* NIREPORT_TAG_TIME = "<time>";
inline constexpr const char* NIREPORT_TAG_PAGENOFM = "<pagenofm>";

// Text attributes: each applies to everything appended after it is set. A new report writes in
// 10-point "Arial", not bold, not italic, not underlined (the kit's default font).
enum {
    NIREPORT_ATTR_TEXT_FONT = 10, // text: the font family
    NIREPORT_ATTR_TEXT_SIZE,      // int: points, 1 to 200
    NIREPORT_ATTR_TEXT_BOLD,      // int: 0 or 1
    NIREPORT_ATTR_TEXT_ITALIC,    // int: 0 or 1
    NIREPORT_ATTR_TEXT_UNDERLINE, // int: 0 or 1
};

// All operations return 0 or a negative NIREPORT_ERR_ code.
int NIReport_New(int* report);
int NIReport_SetReportAttribute(int report, int attribute, const char* value);
int NIReport_SetTextAttribute(int report, int attribute, const char* value);
int NIReport_SetTextAttribute(int report, int attribute, int value);
// One line of text (bytes, one character each).
int NIReport_AppendLine(int report, const char* text);
// One empty line in the current text's height.
int NIReport_NewLine(int report);
int NIReport_NewPage(int report);
// Every line of a text file, as lines of the current text; CR LF, LF and CR all end a line. A file
// that cannot be read leaves the report unchanged.
int NIReport_AppendFile(int report, const char* path);
// A picture (BMP, PNG, ...), read at once: the file may go away after this call.
int NIReport_AppendImageFile(int report, const char* path);
// Prints the report. printerName is an installed printer's name, or the absolute path of a PDF
// file to write (the print dialog's "print to file").
int NIReport_Print(int report, const char* printerName);
int NIReport_Discard(int report);
