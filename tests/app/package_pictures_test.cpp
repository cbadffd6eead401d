// The pictures of the built data package that the sleep timer and the About screen load: each
// decodes whole, the sleep picture's mask matches it in size with its opacity in red, and the logo
// fits the narrowest display.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app_test_support.h"
#include "base/file/file_zip.h"
#include "base/platform/host_path.h"
#include "ui/image_test_support.h"

namespace {

std::string Member(C_zip_archive* package, const char16_t* name) {
    C_file_zip f;
    if (!f.Open(name, package))
        return {};
    std::string bytes(f.GetSize(), '\0');
    return f.Read(bytes.data(), uint32_t(bytes.size())) ? bytes : std::string();
}

uint32_t Red(uint32_t argb) {
    return (argb >> 16) & 0xFF;
}

} // namespace

TEST(PackagePictures, DecodeWholeWithTheirMask) {
    C_smart_ptr<C_zip_archive> package;
    package.Attach(
        OpenZipArchive(Cstr_w(platform::HostPathToDevice(app_test::BuiltPackagePath().string()).c_str())));
    ASSERT_NE(package.Get(), nullptr);
    image_test::C_decoded pictures[3];
    const char16_t* names[3] = {u"sleep.jpg", u"sleep_m.jpg", u"logo.jpg"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string bytes = Member(package.Get(), names[i]);
        ASSERT_FALSE(bytes.empty());
        pictures[i] = image_test::Decode(CreateImageDecoderJpg, bytes);
        ASSERT_TRUE(pictures[i].header);
        EXPECT_GT(pictures[i].width, 0);
        EXPECT_EQ(pictures[i].rows, pictures[i].height);
    }
    const image_test::C_decoded &sleep = pictures[0], &mask = pictures[1], &logo = pictures[2];
    ASSERT_EQ(mask.width, sleep.width);
    ASSERT_EQ(mask.height, sleep.height);
    // Clear corners, an opaque moon.
    EXPECT_LT(Red(mask.At(0, 0)), 16u);
    EXPECT_LT(Red(mask.At(mask.width - 1, 0)), 16u);
    uint32_t most = 0;
    for (uint32_t p : mask.pixels)
        most = std::max(most, Red(p));
    EXPECT_GT(most, 240u);
    EXPECT_LE(logo.width, 200);
    EXPECT_LE(logo.height, 80);
}
