// Golden pictures: exact comparison with committed PNG files, the actual picture on a mismatch.
#include "support/golden.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>

#include "base/platform/png_writer.h"

namespace test {

// The three outputs are assigned only after the whole file has decoded, so a false return leaves
// them as the caller had them.
bool ReadPng565(const std::string& path, std::vector<uint16_t>& pixels, int32_t& width, int32_t& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Asking for PNG_FORMAT_RGB makes libpng convert whatever the file holds to three 8-bit
    // channels, which the 3 * i indexing below relies on. It has to be set before PNG_IMAGE_SIZE,
    // which works out the buffer size from the format.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = int32_t(image.width);
    height = int32_t(image.height);
    pixels.resize(size_t(width) * size_t(height));
    // Keeps the top 5, 6 and 5 bits of each channel: (255, 128, 8) gives 31 << 11 | 32 << 5 | 1 =
    // 0xFC01. Colours that differ only in the dropped low bits become equal.
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = uint16_t((rgb[3 * i] >> 3) << 11 | (rgb[3 * i + 1] >> 2) << 5 | (rgb[3 * i + 2] >> 3));
    return true;
}

namespace {

// The right and bottom edges are exclusive: x = 10 with w = 5 covers columns 10 to 14, and a
// rectangle of zero width or height covers nothing.
bool Ignored(const std::vector<C_rect>& ignore, int32_t x, int32_t y) {
    for (const C_rect& r : ignore)
        if (x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h)
            return true;
    return false;
}

} // namespace

// The pixels must be width * height values with no padding between rows. Failed assertions here
// return from this function only, so the calling test goes on.
void ExpectGolden(const std::string& name, const uint16_t* pixels, int32_t width, int32_t height,
                  const std::vector<C_rect>& ignore) {
    const size_t slash = name.find('/');
    ASSERT_NE(slash, std::string::npos) << "golden names are subsystem/NAME: " << name;
    namespace fs = std::filesystem;
    const fs::path golden = fs::path(TUNELOFT_TEST_SOURCE_DIR) / name.substr(0, slash) / "golden" /
                            (name.substr(slash + 1) + ".png");
    const char* update = std::getenv("TUNELOFT_UPDATE_GOLDENS");
    // Only the exact value "1" turns on updating, and this branch returns before any comparison is
    // made.
    if (update && std::string(update) == "1") {
        fs::create_directories(golden.parent_path());
        ASSERT_TRUE(platform::SaveRgb565Png(golden.string(), pixels, width, height)) << golden;
        return;
    }
    std::vector<uint16_t> expected;
    int32_t w = 0, h = 0;
    const bool read = ReadPng565(golden.string(), expected, w, h);
    int32_t mismatches = 0, first_x = -1, first_y = -1;
    if (read && w == width && h == height) {
        for (int32_t y = 0; y < height; y++)
            for (int32_t x = 0; x < width; x++) {
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                // The counter moves only for a differing pixel outside the ignored rectangles. Its
                // old value is 0 just once, so the reported position is the topmost difference,
                // and the leftmost within that row.
                if (pixels[i] != expected[i] && !Ignored(ignore, x, y) && mismatches++ == 0)
                    first_x = x, first_y = y;
            }
        if (mismatches == 0)
            return;
    }
    const fs::path actual =
        fs::path(TUNELOFT_TEST_BUILD_DIR) / "golden_actual" / (name.substr(slash + 1) + ".png");
    fs::create_directories(actual.parent_path());
    platform::SaveRgb565Png(actual.string(), pixels, width, height);
    // The failed read is tested first because w and h are still 0 then and would be reported as a
    // size difference.
    if (!read)
        ADD_FAILURE() << "no golden " << golden << "; the picture is in " << actual;
    else if (w != width || h != height)
        ADD_FAILURE() << "golden " << name << " is " << w << "x" << h << ", the picture " << width << "x"
                      << height << "; see " << actual;
    else
        ADD_FAILURE() << "golden " << name << ": " << mismatches << " pixels differ, the first at ("
                      << first_x << ", " << first_y << "); see " << actual;
}

} // namespace test
