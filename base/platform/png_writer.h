// PNG files of RGB565 pixels.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Writes RGB565 pixels as an 8-bit RGB PNG file.
bool SaveRgb565Png(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height);

} // namespace platform
