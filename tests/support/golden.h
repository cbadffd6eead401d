// Golden pictures: a drawn RGB565 picture compared exactly with tests/<subsystem>/golden/NAME.png.
// The name is "subsystem/NAME" (for instance "ui/text_styles"). On a mismatch the actual picture
// is written to <build>/tests/golden_actual/NAME.png for a look beside the golden; with
// TUNELOFT_UPDATE_GOLDENS=1 the golden itself is written instead (look at it before committing).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/core/rect.h"

namespace test {

// Reads a PNG file into RGB565 pixels; false when it cannot be read.
bool ReadPng565(const std::string& path, std::vector<uint16_t>& pixels, int32_t& width, int32_t& height);

// Rectangles in `ignore` are left out of the comparison (time stamps, animations).
void ExpectGolden(const std::string& name, const uint16_t* pixels, int32_t width, int32_t height,
                  const std::vector<C_rect>& ignore = {});

} // namespace test
