// Length-prefixed stream strings: round trip, the "no string" mark, and damaged lengths.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "net/text/length_prefixed_string.h"
#include "support/temp_dir.h"

namespace {

// Spells the length out byte by byte, lowest first, whatever the byte order of the machine:
// Le32(0x80000002) gives 02 00 00 80.
std::string Le32(uint32_t v) {
    return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)};
}

class StreamString : public testing::Test {
protected:
    void Put(const std::string& bytes) {
        // The temporary stream is destroyed at the end of this statement, so the bytes are in the
        // file before Open reads it.
        std::ofstream(dir_.ProgramDir() / "s.bin", std::ios::binary) << bytes;
        ASSERT_TRUE(file_.Open(Cstr_w(u"s.bin")));
    }

    test::ScopedProgramDir dir_;
    C_file file_;
};

TEST_F(StreamString, WriteThenRead) {
    C_file out;
    ASSERT_TRUE(out.Open(Cstr_w(u"s.bin"), C_file::FILE_WRITE));
    // WriteStreamString returns 0 on success. An empty string is written as a bare zero length,
    // and a byte above 0x7F goes out unchanged as one byte.
    EXPECT_EQ(WriteStreamString(out, Cstr_c("abc")), 0u);
    EXPECT_EQ(WriteStreamString(out, Cstr_c()), 0u);
    EXPECT_EQ(WriteStreamString(out, Cstr_c("\xE9x")), 0u);
    out.Close();
    EXPECT_EQ(test::TempDir::Read(dir_.ProgramDir() / "s.bin"),
              Le32(3) + "abc" + Le32(0) + Le32(2) + "\xE9x");

    ASSERT_TRUE(file_.Open(Cstr_w(u"s.bin")));
    // Both start with values the read has to replace, so a call that touched nothing would show.
    Cstr_c s("old");
    bool flag = true;
    ASSERT_TRUE(ReadStreamString(file_, s, &flag));
    EXPECT_STREQ(s.Text(), "abc");
    EXPECT_FALSE(flag);
    ASSERT_TRUE(ReadStreamString(file_, s));
    EXPECT_EQ(s.Length(), 0u);
    ASSERT_TRUE(ReadStreamString(file_, s));
    EXPECT_STREQ(s.Text(), "\xE9x");
    EXPECT_FALSE(ReadStreamString(file_, s)) << "nothing left";
}

TEST_F(StreamString, NoStringAndSkippedWideString) {
    // 0xFFFFFFFF marks "no string": the read succeeds, clears the flag and keeps the old text. The
    // top bit marks 16-bit characters, so 0x80000002 skips two of them, 4 bytes. Reading "z"
    // afterwards proves the position is right.
    Put(Le32(0xFFFFFFFF) + Le32(0x80000002) + std::string("a\0b\0", 4) + Le32(1) + "z");
    Cstr_c s("old");
    bool flag = true;
    ASSERT_TRUE(ReadStreamString(file_, s, &flag));
    EXPECT_STREQ(s.Text(), "old");
    EXPECT_FALSE(flag);
    flag = true;
    ASSERT_TRUE(ReadStreamString(file_, s, &flag));
    EXPECT_STREQ(s.Text(), "old");
    EXPECT_TRUE(flag) << "a 16-bit string leaves the flag";
    ASSERT_TRUE(ReadStreamString(file_, s, &flag));
    EXPECT_STREQ(s.Text(), "z");
}

TEST_F(StreamString, DamagedLengthsFail) {
    const std::string cases[] = {
        std::string("ab\0", 3),                       // fewer than 4 bytes
        Le32(5) + "abcd",                             // runs past the end
        Le32(0x80000003) + std::string("a\0b\0c", 5), // a 16-bit string one byte short
        Le32(0xFFFFFFFE) + "abc",                     // a huge 16-bit length
        Le32(0x7FFFFFFF) + "abc",
    };
    // A failed read must leave the string as it was. The file is closed at the end of each round
    // because Put writes and opens the same name again.
    for (const std::string& bytes : cases) {
        Put(bytes);
        Cstr_c s("old");
        EXPECT_FALSE(ReadStreamString(file_, s)) << bytes.size();
        EXPECT_STREQ(s.Text(), "old");
        file_.Close();
    }
}

TEST_F(StreamString, LongerThanAStringKeepsTheFirst64K) {
    std::string body(0x10005, 'q');
    // Index 0xFFFE is the last character that fits in the 0xFFFF kept. The body has 0x10005 bytes,
    // so 6 more must be skipped before the next length can be read.
    body[0xFFFE] = 'e';
    Put(Le32(uint32_t(body.size())) + body + Le32(1) + "n");
    Cstr_c s;
    ASSERT_TRUE(ReadStreamString(file_, s));
    EXPECT_EQ(s.Length(), 0xFFFFu);
    EXPECT_EQ(*s.CharAt(0xFFFE), 'e');
    ASSERT_TRUE(ReadStreamString(file_, s)) << "the rest was skipped";
    EXPECT_STREQ(s.Text(), "n");
}

} // namespace
