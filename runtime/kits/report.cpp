/*
 * Collects a report as a list of items in memory and lays it out only when it is printed. Each
 * appended item carries a copy of the text style then in force, so a later style change does not
 * reach back. Printing runs the same PageWriter layout twice on the printer's metrics, first
 * without a painter to count the pages, then with one to draw them. Reports live in one table
 * under integer handles until they are discarded, and printing does not alter them, so a report
 * can be printed again.
 */
#include "runtime/kits/report.h"

#include "runtime/files/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextLayout>

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace {
constexpr double MM_PER_INCH = 25.4;
constexpr double PAGE_MARGIN_MM = 15.0;
// textLine turns this into 12.5 / 25.4 * 96, about 47.2 screen pixels.
constexpr double TAB_STOP_MM = 12.5;
constexpr double SCREEN_DPI = 96.0;
// Space between the margin texts and the body.
constexpr double HEAD_GAP_MM = 4.0;
constexpr double PICTURE_PIXELS_PER_INCH = 120.0;
constexpr int MARGIN_TEXT_POINTS = 9;
constexpr const char* DEFAULT_FAMILY = "Arial";
constexpr int DEFAULT_POINTS = 10;
constexpr int MAX_POINTS = 200;

// The defaults are what a new report writes in. PageWriter also builds the margin text font from
// them and then changes only its size, so a new default family shows up in the page heads too.
struct TextStyle {
    QString family = QString::fromLatin1(DEFAULT_FAMILY);
    int points = DEFAULT_POINTS;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    QFont font() const {
        QFont f(family);
        f.setPointSize(points);
        f.setBold(bold);
        f.setItalic(italic);
        f.setUnderline(underline);
        return f;
    }
};

// Only a Line uses text and only a Picture uses picture. The style matters for Line and EmptyLine;
// the other kinds carry it unread.
struct Item {
    enum class Kind { Line, EmptyLine, PageBreak, Picture };
    Kind kind;
    QString text;
    TextStyle style;
    QImage picture;
};

struct Report {
    std::vector<Item> items;
    std::array<QString, 3> marginTexts;
    TextStyle style;
};

// Owns the reports. Handles count up from 1 and are not reused after a discard, so a stale handle
// is not found.
struct ReportTable {
    std::map<int, std::unique_ptr<Report>> reports;
    int nextHandle = 1;
};
ReportTable& table() {
    static ReportTable t;
    return t;
}

// Gives null for an unknown handle, which the callers turn into NIREPORT_ERR_BAD_HANDLE. The
// pointer holds until that report is discarded.
Report* find(int handle) {
    auto it = table().reports.find(handle);
    return it == table().reports.end() ? nullptr : it->second.get();
}

// Latin-1 maps each byte to one character, so no input is invalid; null becomes an empty text.
QString fromBytes(const char* text) {
    return QString::fromLatin1(text ? text : "");
}

// Lays the report out on a device, page by page. Without a painter it only counts the pages;
// with one it draws them, beginning each further page on the printer.
class PageWriter {
  public:
    // The body is the printable area in device pixels, and all positions are measured from its top
    // left corner. The metrics are taken on the device, because screen metrics would give wrong
    // heights at printer resolution.
    PageWriter(const Report& report, QPaintDevice* device, QSizeF body) : report_(report), device_(device) {
        const double dpi = device->logicalDpiY();
        // Device pixels per millimetre: at 1200 dpi 1200 / 25.4 is about 47.2, which makes the 4
        // mm head gap about 189 pixels.
        mm_ = device->logicalDpiX() / MM_PER_INCH;
        width_ = body.width();
        bottom_ = body.height();
        headFont_ = TextStyle{}.font();
        headFont_.setPointSize(MARGIN_TEXT_POINTS);
        headHeight_ = QFontMetricsF(headFont_, device).lineSpacing();
        top_ = headHeight_ + HEAD_GAP_MM * mm_;
        // At 1200 dpi the scale is 10: a picture 600 pixels wide takes 6000 device pixels, which
        // is 5 inches.
        pictureScale_ = dpi / PICTURE_PIXELS_PER_INCH;
    }

    // Returns the number of pages.
    int run(QPainter* painter, QPrinter* printer, int pageCount) {
        // All running state is set afresh here. The page number starts at 1, so a report without
        // items still counts as one page; that first page is begun by QPainter::begin, not by
        // nextPage.
        painter_ = painter;
        printer_ = printer;
        pageCount_ = pageCount;
        page_ = 1;
        y_ = top_;
        pageHasContent_ = false;
        pageBegunByOverflow_ = false;
        if (painter_) {
            // Read once per run, so that every page shows the same date and time however long the
            // drawing takes.
            date_ = QString::fromLatin1(DateStr());
            time_ = QString::fromLatin1(TimeStr());
            drawMarginTexts();
        }
        for (const Item& item : report_.items) {
            switch (item.kind) {
            case Item::Kind::Line:
                // An empty text takes the same path as NewLine and so still uses up one line's
                // height.
                if (item.text.isEmpty())
                    emptyLine(item.style);
                else
                    textLine(item);
                break;
            case Item::Kind::EmptyLine:
                emptyLine(item.style);
                break;
            case Item::Kind::PageBreak:
                // A break asked for on a page that an overflow has just begun and nothing stands
                // on yet would leave that page blank.
                if (!(pageBegunByOverflow_ && !pageHasContent_))
                    nextPage(false);
                break;
            case Item::Kind::Picture:
                picture(item.picture);
                break;
            }
        }
        return page_;
    }

  private:
    // The counting pass goes through the same state changes and skips only the drawing; anything
    // here that moved y_ or page_ for one pass alone would make the page total wrong. Two
    // requested breaks in a row give a blank page.
    void nextPage(bool overflow) {
        ++page_;
        y_ = top_;
        pageHasContent_ = false;
        pageBegunByOverflow_ = overflow;
        if (painter_) {
            printer_->newPage();
            drawMarginTexts();
        }
    }

    // Moves to the next page when a block of this height no longer fits; a block taller than a
    // whole page stays where a page begins.
    void makeRoom(double height) {
        // With bottom_ at 10000 and y_ at 9900, a block 200 high would end at 10100 and so begins
        // a new page.
        if (y_ + height > bottom_ && y_ > top_)
            nextPage(true);
    }

    void drawMarginTexts() {
        painter_->setFont(headFont_);
        const Qt::Alignment places[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
        // Only the drawing pass gets here, so the zero page count of the counting pass is never
        // printed.
        const QString pageText = QStringLiteral("Page %1 of %2").arg(page_).arg(pageCount_);
        for (std::size_t i = 0; i < 3; ++i) {
            // The tags are replaced in a copy; the stored text keeps them for the next page and
            // the next printing.
            QString text = report_.marginTexts[i];
            text.replace(QLatin1String(NIREPORT_TAG_SHORTDATE), date_);
            text.replace(QLatin1String(NIREPORT_TAG_TIME), time_);
            text.replace(QLatin1String(NIREPORT_TAG_PAGENOFM), pageText);
            if (!text.isEmpty())
                painter_->drawText(QRectF(0, 0, width_, headHeight_), places[i] | Qt::AlignTop, text);
        }
    }

    // The height follows the style, so an empty line in 20 points is taller than one in 10. It
    // counts as content and can itself begin a new page.
    void emptyLine(const TextStyle& style) {
        const double height = QFontMetricsF(style.font(), device_).lineSpacing();
        makeRoom(height);
        y_ += height;
        pageHasContent_ = true;
    }

    // Breaks the text into lines of the body's width first, then places them one by one, so a long
    // paragraph can run over a page end. Each line advances by the font's line spacing, the same
    // measure that makeRoom checks.
    void textLine(const Item& item) {
        const QFont font = item.style.font();
        const double lineHeight = QFontMetricsF(font, device_).lineSpacing();
        // The device is passed so that the text is measured at the printer's resolution; the line
        // breaks depend on it.
        QTextLayout layout(item.text, font, device_);
        QTextOption option;
        // A single word wider than the page is broken inside instead of running off the edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The layout takes tab distances in pixels of a 96-dpi screen and scales them to the device.
        option.setTabStopDistance(TAB_STOP_MM / MM_PER_INCH * SCREEN_DPI);
        layout.setTextOption(option);
        layout.beginLayout();
        // createLine gives an invalid line once the text is used up. The width has to be set
        // before the next call, because it decides how much text this line takes.
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width_);
            // The lines stay at the origin; the place on the page is known only in the loop below,
            // which passes it to draw.
            line.setPosition(QPointF(0, 0));
        }
        layout.endLayout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            makeRoom(lineHeight);
            if (painter_)
                layout.lineAt(i).draw(painter_, QPointF(0, y_));
            y_ += lineHeight;
            pageHasContent_ = true;
        }
    }

    void picture(const QImage& image) {
        QSizeF size(image.width() * pictureScale_, image.height() * pictureScale_);
        const double room = bottom_ - top_;
        // Shrinks but never enlarges. On a body 8000 wide, a picture of 10000 by 5000 becomes 8000
        // by 4000. Limiting the height to the room below the head lets makeRoom always find a page
        // that holds it.
        if (size.width() > width_ || size.height() > room)
            size.scale(QSizeF(width_, room), Qt::KeepAspectRatio);
        makeRoom(size.height());
        if (painter_)
            painter_->drawImage(QRectF(QPointF(0, y_), size), image);
        y_ += size.height();
        pageHasContent_ = true;
    }

    // The report, device, painter and printer are borrowed and must outlive the writer.
    const Report& report_;
    QPaintDevice* device_;
    double mm_ = 1;
    double width_ = 0;
    double top_ = 0;
    double bottom_ = 0;
    double headHeight_ = 0;
    double pictureScale_ = 1;
    QFont headFont_;
    // Null marks the counting pass.
    QPainter* painter_ = nullptr;
    QPrinter* printer_ = nullptr;
    int pageCount_ = 0;
    int page_ = 1;
    // Top edge of the next block, in device pixels.
    double y_ = 0;
    bool pageHasContent_ = false;
    bool pageBegunByOverflow_ = false;
    QString date_, time_;
};

// The printer a name stands for: an installed printer, or else a PDF file at an absolute path.
std::unique_ptr<QPrinter> printerFor(const char* name) {
    // The name is decoded twice: in the local 8-bit encoding to look up a printer, and as Latin-1
    // when it is taken for a path.
    const QString printerName = QString::fromLocal8Bit(name);
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (!info.isNull())
        return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    const QString path = QString::fromLatin1(name);
    // A mistyped printer name ends here instead of creating a file of that name in the working
    // directory.
    if (!QDir::isAbsolutePath(path))
        return nullptr;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    printer->setPageSize(QPageSize(QPageSize::A4));
    return printer;
}
} // namespace

// Every check comes before the handle is taken, so a failed call leaves *report untouched. The
// limit counts existing reports, so discarding one makes room again.
int NIReport_New(int* report) {
    if (!QCoreApplication::instance())
        return NIREPORT_ERR_NOT_INITIALIZED;
    if (!report)
        return NIREPORT_ERR_BAD_VALUE;
    if (table().reports.size() >= static_cast<std::size_t>(NIREPORT_MAX_REPORTS))
        return NIREPORT_ERR_TOO_MANY_REPORTS;
    const int handle = table().nextHandle++;
    table().reports[handle] = std::make_unique<Report>();
    *report = handle;
    return 0;
}

int NIReport_SetReportAttribute(int report, int attribute, const char* value) {
    Report* r = find(report);
    if (!r)
        return NIREPORT_ERR_BAD_HANDLE;
    // Relies on the three attributes being consecutive: NIREPORT_ATTR_MARGIN_TEXT_2 becomes index
    // 1, the centre text.
    if (attribute < NIREPORT_ATTR_MARGIN_TEXT_1 || attribute > NIREPORT_ATTR_MARGIN_TEXT_3)
        return NIREPORT_ERR_BAD_ATTRIBUTE;
    r->marginTexts[static_cast<std::size_t>(attribute - NIREPORT_ATTR_MARGIN_TEXT_1)] = fromBytes(value);
    return 0;
}

int NIReport_SetTextAttribute(int report, int attribute, const char* value) {
    Report* r = find(report);
    if (!r)
        return NIREPORT_ERR_BAD_HANDLE;
    if (attribute != NIREPORT_ATTR_TEXT_FONT)
        return NIREPORT_ERR_BAD_ATTRIBUTE;
    if (!value || !*value)
        return NIREPORT_ERR_BAD_VALUE;
    r->style.family = fromBytes(value);
    return 0;
}

// Changes only the style for items still to come. A refused value leaves the style as it was.
int NIReport_SetTextAttribute(int report, int attribute, int value) {
    Report* r = find(report);
    if (!r)
        return NIREPORT_ERR_BAD_HANDLE;
    TextStyle& s = r->style;
    switch (attribute) {
    case NIREPORT_ATTR_TEXT_SIZE:
        if (value < 1 || value > MAX_POINTS)
            return NIREPORT_ERR_BAD_VALUE;
        s.points = value;
        return 0;
    case NIREPORT_ATTR_TEXT_BOLD:
        s.bold = value != 0;
        return 0;
    case NIREPORT_ATTR_TEXT_ITALIC:
        s.italic = value != 0;
        return 0;
    case NIREPORT_ATTR_TEXT_UNDERLINE:
        s.underline = value != 0;
        return 0;
    default:
        return NIREPORT_ERR_BAD_ATTRIBUTE;
    }
}

int NIReport_AppendLine(int report, const char* text) {
    Report* r = find(report);
    if (!r)
        return NIREPORT_ERR_BAD_HANDLE;
    r->items.push_back({Item::Kind::Line, fromBytes(text), r->style, {}});
    return 0;
}

int NIReport_NewLine(int report) {
    Report* r = find(report);
    if (!r)
        return NIREPORT_ERR_BAD_HANDLE;
    r->items.push_back({Item::Kind::EmptyLine, {}, r->style, {}});
    return 0;
}

int NIReport_NewPage(int report) {
    Report* r = find(report);
    if (!r)
        return NIREPORT_ERR_BAD_HANDLE;
    // Only recorded here; the page is begun when the report is printed.
    r->items.push_back({Item::Kind::PageBreak, {}, r->style, {}});
    return 0;
}

int NIReport_AppendFile(int report, const char* path) {
    Report* r = find(report);
    if (!r)
        return NIREPORT_ERR_BAD_HANDLE;
    if (!path || !*path)
        return NIREPORT_ERR_FILE;
    QFile file(QString::fromLatin1(path));
    // A directory opens on some systems; it is no text to print.
    if (QFileInfo(file).isDir() || !file.open(QIODevice::ReadOnly))
        return NIREPORT_ERR_FILE;
    // The whole file is read and checked before the first item is added, so a read error cannot
    // leave half a file in the report.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return NIREPORT_ERR_FILE;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    // The bytes a, CR, LF, LF, b give the lines "a", "" and "b". A line end at the very end of the
    // file adds no further empty line, and an empty file adds nothing.
    while (start < size) {
        qsizetype end = start;
        while (end < size && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        r->items.push_back(
            {Item::Kind::Line, QString::fromLatin1(bytes.constData() + start, end - start), r->style, {}});
        // Skips the CR of a pair, so that CR LF ends one line and not two.
        if (end < size && bytes[end] == '\r' && end + 1 < size && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return 0;
}

int NIReport_AppendImageFile(int report, const char* path) {
    Report* r = find(report);
    if (!r)
        return NIREPORT_ERR_BAD_HANDLE;
    if (!path || !*path)
        return NIREPORT_ERR_IMAGE;
    QImage image;
    if (!image.load(QString::fromLatin1(path)) || image.isNull())
        return NIREPORT_ERR_IMAGE;
    r->items.push_back({Item::Kind::Picture, {}, r->style, std::move(image)});
    return 0;
}

int NIReport_Print(int report, const char* printerName) {
    Report* r = find(report);
    if (!r)
        return NIREPORT_ERR_BAD_HANDLE;
    if (!printerName || !*printerName)
        return NIREPORT_ERR_NO_PRINTER;
    std::unique_ptr<QPrinter> printer = printerFor(printerName);
    if (!printer)
        return NIREPORT_ERR_NO_PRINTER;
    // The margins have to be set before the body is measured, since the paint rectangle shrinks
    // with them.
    printer->setPageMargins(QMarginsF(PAGE_MARGIN_MM, PAGE_MARGIN_MM, PAGE_MARGIN_MM, PAGE_MARGIN_MM),
                            QPageLayout::Millimeter);
    const QSizeF body = printer->pageLayout().paintRectPixels(printer->resolution()).size();
    // The page count is known before the first page is drawn, for "Page n of m".
    const int pages = PageWriter(*r, printer.get(), body).run(nullptr, nullptr, 0);
    QPainter painter;
    if (!painter.begin(printer.get()))
        return NIREPORT_ERR_PRINT;
    // This second writer gets the same report, device and body as the counting one, so its pages
    // break at the same places and the total is right.
    PageWriter(*r, printer.get(), body).run(&painter, printer.get(), pages);
    // Ending the painter finishes the job, so a failure may show only here or in the printer state
    // read afterwards.
    if (!painter.end())
        return NIREPORT_ERR_PRINT;
    return printer->printerState() == QPrinter::Error ? NIREPORT_ERR_PRINT : 0;
}

int NIReport_Discard(int report) {
    auto it = table().reports.find(report);
    if (it == table().reports.end())
        return NIREPORT_ERR_BAD_HANDLE;
    // Frees the report together with the pictures it holds in memory.
    table().reports.erase(it);
    return 0;
}
