// Helpers of the picture tests: little-endian byte writers, decoding a byte string with one decoder
// row by row, and the folder of pictures written by make_image_fixtures.py.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/memory_file.h"
#include "support/temp_dir.h"
#include "ui/image/image_decoder.h"

namespace image_test {

inline void Put16(std::string& s, uint32_t v) {
    s += char(v & 0xFF), s += char((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF), Put16(s, v >> 16);
}

using T_factory = C_image_decoder* (*)(C_file&);

struct C_decoded {
    bool header = false;
    int32_t width = 0, height = 0;
    int32_t rows = 0; // rows delivered before the first failed one
    bool bottom_up = false, mask = false;
    std::vector<uint32_t> pixels;
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The picture at offset of the bytes through the decoder, every row it gives (at most max_rows).
inline C_decoded Decode(T_factory factory, const std::string& bytes, uint32_t offset = 0,
                        int32_t max_rows = 1 << 20) {
    C_decoded d;
    test::C_memory_file file(bytes);
    if (file.GetSize() < offset + 4)
        return d;
    uint32_t signature = 0;
    file.Seek(offset);
    file.ReadDword(signature);
    file.Seek(offset);
    std::unique_ptr<C_image_decoder> decoder(factory(file));
    d.header = decoder->ReadHeader(signature);
    if (!d.header)
        return d;
    d.width = decoder->GetWidth();
    d.height = decoder->GetHeight();
    d.bottom_up = decoder->IsBottomUp();
    d.mask = decoder->HasMask();
    std::vector<uint32_t> row(size_t(d.width) + 1);
    for (; d.rows < d.height && d.rows < max_rows; ++d.rows) {
        std::fill(row.begin(), row.end(), 0u);
        row[size_t(d.width)] = 0xC0FFEE;
        if (!decoder->ReadRow(row.data()))
            break;
        EXPECT_EQ(row[size_t(d.width)], 0xC0FFEEu) << "row written past its end";
        d.pixels.insert(d.pixels.end(), row.begin(), row.end() - 1);
    }
    return d;
}

// An opener over memory for C_image::Load: every open gets a file of g_memory_bytes, except the
// name "missing", which cannot be opened.
inline std::string g_memory_bytes;
inline int g_memory_opens = 0;
inline C_file* MemoryOpener(const Cstr_w& name, C_zip_archive*) {
    ++g_memory_opens;
    if (name == Cstr_w(u"missing"))
        return nullptr;
    return new test::C_memory_file(g_memory_bytes);
}

// The pictures of make_image_fixtures.py, written once per test program.
class C_fixture_dir {
public:
    static const C_fixture_dir& Get() {
        static C_fixture_dir dir;
        return dir;
    }
    std::string Read(const std::string& name) const { return test::TempDir::Read(dir_.Path() / name); }
    std::filesystem::path Path(const std::string& name) const { return dir_.Path() / name; }
    bool ok = false;

private:
    C_fixture_dir() {
        const std::string script = std::string(TUNELOFT_TEST_SOURCE_DIR) + "/ui/make_image_fixtures.py";
        ok =
            std::system(
                ("/usr/bin/python3 '" + script + "' '" + dir_.Path().string() + "' >/dev/null").c_str()) == 0;
    }
    test::TempDir dir_;
};

} // namespace image_test
