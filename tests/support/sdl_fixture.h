// A test fixture for the real SDL window under the dummy video driver: no screen settings from the
// environment, and the latched quit cleared before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/platform/events.h"

namespace test {

class SdlDummyVideoTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        unsetenv("TUNELOFT_SCREEN");
        unsetenv("TUNELOFT_ZOOM");
        platform::ResetQuitForTest();
    }
    void TearDown() override {
        unsetenv("TUNELOFT_SCREEN");
        unsetenv("TUNELOFT_ZOOM");
        platform::ResetQuitForTest();
    }
};

} // namespace test
