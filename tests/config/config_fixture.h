#pragma once
// The station started in a temporary program directory, pop-ups scripted, with small readers of
// the panels' values and states.
#include "config/configuration.h"
#include "runtime/ui/scripted_popups.h"
#include "runtime/ui/uitest.h"
#include "runtime/ui/userint.h"
#include "tests/support/station_fixture.h"
#include "ui/ids.h"
#include "ui/panelset.h"
#include "ui/station_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace configtest {
inline int Row(int n) {
    return Panels.sensorConfigRows[static_cast<std::size_t>(n - 1)];
}
inline int SensorPanel(int n) {
    return Panels.sensorPanels[static_cast<std::size_t>(n - 1)];
}
inline int CompactPanel(int n) {
    return Panels.compactSensorPanels[static_cast<std::size_t>(n - 1)];
}

inline int IntOf(int panel, int control) {
    int v = -12345;
    EXPECT_EQ(GetCtrlVal(panel, control, &v), 0);
    return v;
}
inline std::string TextOf(int panel, int control) {
    char buf[1100] = {};
    EXPECT_EQ(GetCtrlVal(panel, control, buf, sizeof buf), 0);
    return buf;
}
inline int AttrOf(int panel, int control, int attribute) {
    int v = -12345;
    EXPECT_EQ(GetCtrlAttribute(panel, control, attribute, &v), 0);
    return v;
}
inline bool Visible(int panel, int control) {
    return AttrOf(panel, control, ATTR_VISIBLE) != 0;
}
inline bool Dimmed(int panel, int control) {
    return AttrOf(panel, control, ATTR_DIMMED) != 0;
}

class ConfigTest : public testsupport::StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        start();
        popups_.clear();
    }
    // Writes bytes as a configuration file, points ConfigFilePath at it, reads it and refreshes,
    // as Load configuration does.
    void load(const std::string& bytes, const std::string& name = "loaded.cfg") {
        testsupport::WriteFileBytes(dir_.file(name), bytes);
        std::snprintf(ConfigFilePath, sizeof ConfigFilePath, "%s", dir_.file(name).c_str());
        ReadConfigurationFile();
        RefreshConfigurationPanels();
        TakePanelConfiguration();
    }
    // Takes what the panels hold, as closing their pop-up does, writes it to a file in the temporary
    // directory and returns the file's bytes.
    std::string save(const std::string& name = "saved.cfg") {
        TakePanelConfiguration();
        std::snprintf(ConfigFilePath, sizeof ConfigFilePath, "%s", dir_.file(name).c_str());
        EXPECT_GT(WriteConfigurationFile(), 0);
        return testsupport::ReadFileBytes(dir_.file(name));
    }
    // Closes a configuration pop-up with its close box, as the user must before the File menu can
    // be used again: what the pop-ups hold becomes the working configuration. The reminder to save
    // that it shows is checked and then forgotten, so the test's later message checks start afresh.
    void closePopup(int panel) {
        ASSERT_EQ(popups_.pending(), 0u) << "queue the answers after closing";
        ASSERT_EQ(UiTest_ClosePanel(panel), 0);
        const auto messages = popups_.messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().title, "INFO!");
        popups_.clear();
    }
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> out;
        for (const auto& m : popups_.messages())
            out.push_back(m.title + "|" + m.text);
        return out;
    }
    rt::ScriptedPopups popups_;
};
} // namespace configtest
