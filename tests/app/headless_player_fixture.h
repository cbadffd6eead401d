// The player application on a headless window with fake players, a test sound device when asked,
// and a settable clock, as a gtest fixture: frames, keys and taps are fed to it in process.
#pragma once

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/headless_player.h"

namespace app_test {

// The shared host and headless application.
using test::C_headless_player_app;
using test::C_test_host;

class HeadlessPlayer : public ::testing::Test, public test::C_headless_player {};

} // namespace app_test
