// Pictures of panels: the whole panel at its full size as a BMP file, also for a panel inside a
// view that is not shown.
#include "runtime/core/eventloop.h"
#include "runtime/kits/toolbox.h"
#include "runtime/ui/uitest.h"
#include "tests/printing/print_fixture.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace testsupport;

namespace {
// The few fields of a BMP file the tests look at, and its distinct pixel values.
struct Bmp {
    bool ok = false;
    int width = 0, height = 0, bitsPerPixel = 0;
    std::vector<std::uint32_t> pixels;
};

std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

Bmp ReadBmp(const std::string& path) {
    Bmp bmp;
    std::string b = ReadFileBytes(path);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return bmp;
    std::size_t offset = le(b, 10, 4);
    bmp.width = static_cast<int>(le(b, 18, 4));
    bmp.height = static_cast<int>(static_cast<std::int32_t>(le(b, 22, 4)));
    bmp.bitsPerPixel = static_cast<int>(le(b, 28, 2));
    if (bmp.bitsPerPixel < 24 || bmp.height < 0)
        return bmp;
    std::size_t bytesPerPixel = static_cast<std::size_t>(bmp.bitsPerPixel / 8);
    std::size_t row = (static_cast<std::size_t>(bmp.width) * bytesPerPixel + 3) / 4 * 4;
    if (b.size() < offset + row * static_cast<std::size_t>(bmp.height))
        return bmp;
    for (int y = 0; y < bmp.height; ++y)
        for (int x = 0; x < bmp.width; ++x)
            bmp.pixels.push_back(le(
                b, offset + static_cast<std::size_t>(y) * row + static_cast<std::size_t>(x) * bytesPerPixel,
                3));
    bmp.ok = true;
    return bmp;
}

// Pixels that differ between two pictures of one size.
int DifferentPixels(const Bmp& a, const Bmp& b) {
    if (a.pixels.size() != b.pixels.size())
        return -1;
    int count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        count += a.pixels[i] != b.pixels[i];
    return count;
}

class PanelPicture : public PrintTest {};
} // namespace

TEST_F(PanelPicture, APanelInAHiddenViewIsDrawnAsItLooksWhenShown) {
    ConfigSetup c;
    for (int n = 1; n <= 8; ++n)
        c.sensors.push_back({n, "Line " + std::to_string(n), 1, 10000 + n});
    startWith(c);
    // The pictures of view 1's panels first, as the monitoring report takes them: drawing those
    // leaves the tab controls of the hidden view 2 squeezed unless they are laid out anew.
    for (int n = 1; n <= 4; ++n)
        ASSERT_EQ(SavePanelDisplayToFile(Panels.sensorPanels[static_cast<std::size_t>(n - 1)],
                                         dir_.file("view1.bmp").c_str()),
                  0);
    const int panel = Panels.sensorPanels[4]; // sensor 5: in view 2, which is not shown
    ASSERT_FALSE(UiTest_IsShown(panel));
    const std::string hidden = dir_.file("hidden.bmp");
    ASSERT_EQ(SavePanelDisplayToFile(panel, hidden.c_str()), 0);
    EXPECT_FALSE(UiTest_IsShown(panel)) << "the view stays hidden";
    EXPECT_FALSE(UiTest_IsShown(Panels.pagePanels[1]));
    EXPECT_TRUE(UiTest_IsShown(Panels.pagePanels[0])) << "view 1 stays shown";

    Bmp picture = ReadBmp(hidden);
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(picture.width, 390);
    EXPECT_EQ(picture.height, 260);

    // The same panel shown on the screen gives the same picture.
    UiTest_ChooseMenuItem(Panels.menuBar, MENUBAR_VIEW_SENSORS5TO8);
    for (int i = 0; i < 5; ++i)
        ProcessSystemEvents();
    ASSERT_TRUE(UiTest_IsShown(panel));
    const std::string shown = dir_.file("shown.bmp");
    ASSERT_EQ(SavePanelDisplayToFile(panel, shown.c_str()), 0);
    // Shown, the name field has the keyboard focus and its frame; nothing else may differ (a tab
    // control left squeezed differs in tens of thousands).
    const int differing = DifferentPixels(picture, ReadBmp(shown));
    EXPECT_GE(differing, 0);
    EXPECT_LT(differing, 1000) << "hidden and shown pictures differ";
}

TEST_F(PanelPicture, APanelIsDrawnWholeWhereItsWindowClipsItOrHidesIt) {
    start();
    const int panel = Panels.sensorPanels[3]; // sensor 4: bottom right of view 1
    const std::string whole = dir_.file("whole.bmp"), clipped = dir_.file("clipped.bmp"),
                      hidden = dir_.file("hidden.bmp");
    ASSERT_EQ(SavePanelDisplayToFile(panel, whole.c_str()), 0);
    SetPanelSize(Panels.mainPanel, 300, 500);
    ASSERT_EQ(SavePanelDisplayToFile(panel, clipped.c_str()), 0);
    Bmp picture = ReadBmp(clipped);
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(picture.width, 390);
    EXPECT_EQ(picture.height, 260);
    EXPECT_TRUE(ReadFileBytes(whole) == ReadFileBytes(clipped)) << "the clipped picture differs";

    HidePanel(Panels.mainPanel);
    ASSERT_EQ(SavePanelDisplayToFile(panel, hidden.c_str()), 0);
    EXPECT_FALSE(UiTest_IsShown(Panels.mainPanel)) << "the window stays hidden";
    EXPECT_TRUE(ReadFileBytes(whole) == ReadFileBytes(hidden)) << "the picture of the hidden window differs";
    DisplayPanel(Panels.mainPanel);
    EXPECT_TRUE(UiTest_IsShown(panel)) << "the panel still follows its window";

    EXPECT_EQ(SavePanelDisplayToFile(panel, dir_.file("no-such-folder/p.bmp").c_str()), UIE_BAD_FILE);
}
