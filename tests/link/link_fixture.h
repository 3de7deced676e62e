#pragma once
// The link layer on its own: a temporary program directory (for the serial port table), clean link
// state, and a disconnect hook that notes which sensors were shown as gone. No panel is created.
#include "link/exchange.h"
#include "link/receive.h"
#include "link/slots.h"
#include "runtime/files/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <vector>

namespace testsupport {
class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetProjectDirOverride(dir_.str().c_str());
        ResetLinkState();
        current_ = this;
        SetDisconnectHooks([](int sensor) { current_->disconnected_.push_back(sensor); }, nullptr);
    }
    void TearDown() override {
        CloseAllLinks(0);
        SetDisconnectHooks(nullptr, nullptr);
        current_ = nullptr;
        SetProjectDirOverride("");
    }
    TempDir dir_;
    // Sensors the link reported as disconnected, in order.
    std::vector<int> disconnected_;

  private:
    static inline LinkTest* current_ = nullptr;
};
} // namespace testsupport
