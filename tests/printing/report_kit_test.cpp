// The report kit on its own: margin texts on every page, page breaks and overflow, tab stops, the
// text of files, pictures, and the printer a name stands for.
#include "runtime/kits/report.h"
#include "runtime/kits/toolbox.h"
#include "tests/printing/print_fixture.h"
#include "ui/panelset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace testsupport;

namespace {
// Remembers the handle of each report made through newReport, so that a test can stop at a failed
// assertion without leaving reports open.
class ReportKit : public PrintTest {
  protected:
    void TearDown() override {
        // An open report takes one of the kit's limited places. The result is ignored because a
        // test may already have discarded a report whose handle is still in the list.
        for (int r : reports_)
            NIReport_Discard(r);
        PrintTest::TearDown();
    }
    int newReport() {
        int r = 0;
        // An ASSERT returns without a value and cannot stand in a function that returns a handle,
        // so after a failure the test goes on with whatever r holds.
        EXPECT_EQ(NIReport_New(&r), 0);
        reports_.push_back(r);
        return r;
    }
    // Returns the first match as a pointer into the caller's vector, which must outlive it and
    // stay unchanged. A missing word is recorded as a failure but does not stop the test, so
    // callers check for null before they use the pointer.
    const PdfWord* word(const std::vector<PdfWord>& words, const std::string& text) {
        for (const PdfWord& w : words)
            if (w.text == text)
                return &w;
        ADD_FAILURE() << "no word " << text;
        return nullptr;
    }
    std::vector<int> reports_;
};
} // namespace

TEST_F(ReportKit, MarginTextsAreFilledOnEveryPageAndLongReportsFlowOntoFurtherPages) {
    const int r = newReport();
    NIReport_SetReportAttribute(r, NIREPORT_ATTR_MARGIN_TEXT_1, NIREPORT_TAG_SHORTDATE);
    NIReport_SetReportAttribute(r, NIREPORT_ATTR_MARGIN_TEXT_2, NIREPORT_TAG_TIME);
    NIReport_SetReportAttribute(r, NIREPORT_ATTR_MARGIN_TEXT_3, NIREPORT_TAG_PAGENOFM);
    for (int i = 1; i <= 150; ++i)
        NIReport_AppendLine(r, ("Line" + std::to_string(i)).c_str());
    NIReport_NewPage(r);
    NIReport_AppendLine(r, "Alone");
    const std::string file = pdf("flow.pdf");
    ASSERT_EQ(NIReport_Print(r, file.c_str()), 0);

    const int pages = PdfPageCount(file);
    ASSERT_GE(pages, 3) << "150 lines of 10 points do not fit on two pages";
    std::string all;
    for (int p = 1; p <= pages; ++p) {
        std::string text = PdfText(file, p);
        EXPECT_NE(text.find("Page " + std::to_string(p) + " of " + std::to_string(pages)), std::string::npos)
            << "page " << p << ": " << text.substr(0, 80);
        EXPECT_EQ(CountDates(text), 1) << "page " << p;
        EXPECT_EQ(CountTimes(text), 1) << "page " << p;
        // The report's own lines contain no '<', so one found here can only come from a tag left
        // as it was.
        EXPECT_EQ(text.find('<'), std::string::npos) << "an unreplaced tag on page " << p;
        // PdfText trims its result, so without this blank the last word of a page would run into
        // the first word of the next.
        all += text + " ";
    }
    std::string lines;
    for (int i = 1; i <= 150; ++i)
        lines += "Line" + std::to_string(i) + " ";
    // The margin texts stand between the lines of neighbouring pages and have to go first.
    // Comparing the whole text then finds a lost, repeated or swapped line at any page break.
    EXPECT_EQ(Normalised(WithoutMarginTexts(all)), Normalised(lines + "Alone"))
        << "every line once, in order";
    // The page break puts the last line on a page of its own.
    EXPECT_EQ(Normalised(WithoutMarginTexts(PdfText(file, pages))), "Alone");
}

TEST_F(ReportKit, ATabMovesToTheNextTabStop) {
    const int r = newReport();
    NIReport_AppendLine(r, "Parameter 1:\tfirst");
    NIReport_AppendLine(r, "Parameter 10:\tsecond");
    NIReport_AppendLine(r, "P:\tthird");
    const std::string file = pdf("tabs.pdf");
    ASSERT_EQ(NIReport_Print(r, file.c_str()), 0);
    auto words = PdfWords(file, 1);
    const PdfWord *first = word(words, "first"), *second = word(words, "second"),
                  *third = word(words, "third"), *p = word(words, "P:");
    ASSERT_TRUE(first && second && third && p);
    EXPECT_NEAR(first->xMin, second->xMin, 0.5) << "labels of different widths, values at one stop";
    // Stops lie 12.5 mm apart, which is about 35.4 points. "P:" is narrower than that, while both
    // "Parameter" labels end between the first stop and the second at about 70.9 points. "P:"
    // begins its line, so its left edge serves as the zero point of the stops.
    const double stop = 12.5 / 25.4 * 72; // points
    EXPECT_NEAR(third->xMin - p->xMin, stop, 1.0) << "a short label reaches the first stop";
    EXPECT_NEAR(first->xMin - p->xMin, 2 * stop, 1.0) << "a longer label the second";
}

TEST_F(ReportKit, AFileIsAppendedLineByLineAndAnUnreadableFileChangesNothing) {
    const std::string text = dir_.file("lines.txt");
    // Covers all three line endings: CR LF, LF alone and CR alone.
    WriteFileBytes(text, "alpha\r\nbeta\ngamma\rdelta\r\n");
    const int r = newReport();
    NIReport_AppendLine(r, "before");
    ASSERT_EQ(NIReport_AppendFile(r, text.c_str()), 0);
    // Both failed calls come before printing, so the text compared below would show anything they
    // had added.
    EXPECT_EQ(NIReport_AppendFile(r, dir_.file("missing.txt").c_str()), NIREPORT_ERR_FILE);
    EXPECT_EQ(NIReport_AppendFile(r, dir_.str().c_str()), NIREPORT_ERR_FILE) << "a directory";
    const std::string file = pdf("file.pdf");
    ASSERT_EQ(NIReport_Print(r, file.c_str()), 0);
    EXPECT_EQ(PdfText(file), "before alpha beta gamma delta");
    // Each line of the file stands on a line of its own.
    auto words = PdfWords(file, 1);
    // Positions grow down the page, so -1 lies above the first word. Two words on one line would
    // have about the same yMin and not the clear order asked for here.
    double lastY = -1;
    for (const char* w : {"before", "alpha", "beta", "gamma", "delta"}) {
        const PdfWord* found = word(words, w);
        ASSERT_TRUE(found);
        EXPECT_GT(found->yMin, lastY) << w;
        lastY = found->yMin;
    }
}

TEST_F(ReportKit, PicturesKeepTheirOrderAndOneThatNoLongerFitsBeginsTheNextPage) {
    start();
    const std::string picture = dir_.file("panel.bmp");
    ASSERT_EQ(SavePanelDisplayToFile(Panels.sensorPanels[0], picture.c_str()), 0);
    // At the scale given below a picture measures 3.25 by about 2.17 inches, or 234 by 156 points.
    // Four stacked pictures need 624 points of height and five would need 780, before any margins.
    const int r = newReport();
    // 390 x 260 pixels at 120 per inch: four fit on a page, the fifth does not.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(NIReport_AppendImageFile(r, picture.c_str()), 0);
    // A file that is not a picture and a missing file are refused with the same code. The counts
    // below also show that neither left a picture or a page behind.
    EXPECT_EQ(NIReport_AppendImageFile(r, dir_.file("VorlanixMonitoringV50.uir").c_str()),
              NIREPORT_ERR_IMAGE);
    EXPECT_EQ(NIReport_AppendImageFile(r, dir_.file("missing.bmp").c_str()), NIREPORT_ERR_IMAGE);
    const std::string file = pdf("pictures.pdf");
    ASSERT_EQ(NIReport_Print(r, file.c_str()), 0);
    EXPECT_EQ(PdfPageCount(file), 2);
    EXPECT_EQ(PdfPicturesPerPage(file), (std::map<int, int>{{1, 4}, {2, 1}}));
}

TEST_F(ReportKit, PrintingFailsCleanlyWithoutAPrinterOrAWritableFile) {
    const int r = newReport();
    NIReport_AppendLine(r, "text");
    // An unknown name and an empty one both count as no printer, whereas a PDF path in a missing
    // folder is accepted as a target and fails only as a print error.
    EXPECT_EQ(NIReport_Print(r, "no printer of this name"), NIREPORT_ERR_NO_PRINTER);
    EXPECT_EQ(NIReport_Print(r, ""), NIREPORT_ERR_NO_PRINTER);
    EXPECT_EQ(NIReport_Print(r, dir_.file("missing-folder/report.pdf").c_str()), NIREPORT_ERR_PRINT);
    // Here the attribute is accepted and its value refused; in the next call the text attribute
    // itself is refused by the report setter.
    EXPECT_EQ(NIReport_SetTextAttribute(r, NIREPORT_ATTR_TEXT_SIZE, 0), NIREPORT_ERR_BAD_VALUE);
    EXPECT_EQ(NIReport_SetReportAttribute(r, NIREPORT_ATTR_TEXT_BOLD, "x"), NIREPORT_ERR_BAD_ATTRIBUTE);

    // The kit holds a fixed number of reports; a discarded one makes room again.
    for (int i = 1; i < NIREPORT_MAX_REPORTS; ++i)
        newReport();
    // The first report and the NIREPORT_MAX_REPORTS - 1 made in the loop fill the kit, so the next
    // one must be refused. This holds only if no other report is open when the test starts.
    int extra = 0;
    EXPECT_EQ(NIReport_New(&extra), NIREPORT_ERR_TOO_MANY_REPORTS);
    ASSERT_EQ(NIReport_Discard(r), 0);
    EXPECT_EQ(NIReport_AppendLine(r, "gone"), NIREPORT_ERR_BAD_HANDLE);
    EXPECT_EQ(NIReport_New(&extra), 0);
    // This report was not made through newReport, so it is added by hand for TearDown to discard.
    reports_.push_back(extra);
    // If the number were reused, code still holding the old handle would reach the new report
    // instead of getting the bad-handle error.
    EXPECT_NE(extra, r) << "a handle is not given out twice";
}
