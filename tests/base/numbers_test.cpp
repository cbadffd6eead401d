// Fixed-point arithmetic, the bit functions, random numbers and the MD5 digest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/core/byte_order.h"
#include "base/core/fixed.h"
#include "base/core/int_helpers.h"
#include "base/core/md5.h"
#include "base/core/random.h"
#include "base/platform/clock.h"

namespace {

// The tests here compare number code with values worked out by hand or by a slower second way.
// Fixed-point values are checked as raw words in which 0x10000 is 1.0, so rounding in the last bit
// shows. The random tests replay sequences: C_random draws from std::rand, whose state belongs to
// the whole process, so a seed must be set right before the draws it is meant for. The digest test
// feeds the same text in pieces of different sizes and expects one result.
constexpr C_fixed Raw(int32_t r) {
    return C_fixed::FromRaw(r);
}

TEST(Fixed, Arithmetic) {
    struct C_row {
        const char* what;
        C_fixed got;
        int32_t expected;
    };
    // Multiplication rounds down: raw -1 times 0x8000 is -0x8000, and shifted down by 16 that
    // gives -1. Division cuts towards zero: -1 / 3 is -0x5555, not -0x5556. Shift counts are taken
    // as a byte, so 256 acts as 0, while 32 and more push out all bits and leave 0, or -1 for a
    // negative value shifted right.
    const C_row rows[] = {
        {"int 3", C_fixed(3), 0x30000},
        {"int -2", C_fixed(-2), -0x20000},
        {"hundredths 100", C_fixed::FromHundredths(100), 0x10000},
        {"hundredths 75", C_fixed::FromHundredths(75), 0xC000},
        {"hundredths 50", C_fixed::FromHundredths(50), 0x8000},
        {"hundredths -100", C_fixed::FromHundredths(-100), -0x10000},
        {"1.5 + 0.25", Raw(0x18000) + Raw(0x4000), 0x1C000},
        {"0.25 - 1.5", Raw(0x4000) - Raw(0x18000), -0x14000},
        {"max + 1 wraps", Raw(INT32_MAX) + Raw(1), INT32_MIN},
        {"1.5 * 1.5", Raw(0x18000) * Raw(0x18000), 0x24000},
        {"-1 * 0.5", C_fixed(-1) * Raw(0x8000), -0x8000},
        {"-1 raw * 0.5 floors", Raw(-1) * Raw(0x8000), -1},
        {"1 raw * 0.5 floors", Raw(1) * Raw(0x8000), 0},
        {"1 / 3", C_fixed(1) / C_fixed(3), 0x5555},
        {"-1 / 3 truncates", C_fixed(-1) / C_fixed(3), -0x5555},
        {"7 / -2", C_fixed(7) / C_fixed(-2), -0x38000},
        {"1 << 4", C_fixed(1) << 4, 0x100000},
        {"1 << 32", C_fixed(1) << 32, 0},
        {"1 << 256 is << 0", C_fixed(1) << 256, 0x10000},
        {"-1 >> 4", C_fixed(-1) >> 4, -0x1000},
        {"-1 >> 40", C_fixed(-1) >> 40, -1},
        {"1 >> 40", C_fixed(1) >> 40, 0},
    };
    for (const C_row& r : rows)
        EXPECT_EQ(r.got.Raw(), r.expected) << r.what;

    // Raw values step by step: 0x20000, 0x10000, 0x20000, 0x1C000, 0x38000, 0xE000.
    C_fixed f(2);
    f *= Raw(0x8000);
    f += C_fixed(1);
    f -= Raw(0x4000);
    f <<= 1;
    f >>= 2;
    EXPECT_EQ(f.Raw(), 0xE000);
    // -1.5 becomes -2: the whole part rounds down, not towards zero.
    EXPECT_EQ(Raw(-0x18000).ToInt(), -2);
}

// A plain integer in a comparison is a raw word, not a whole number: half is greater than 0x7FFF,
// and comparing with 1.0 takes C_fixed(1) or 0x10000.
TEST(Fixed, ComparisonsWithRawWords) {
    C_fixed half = Raw(0x8000);
    EXPECT_TRUE(half < 0x8001);
    EXPECT_TRUE(half > 0x7FFF);
    EXPECT_TRUE(half >= 0x8000);
    EXPECT_TRUE(half == 0x8000);
    EXPECT_TRUE(half != 0x10000);
    EXPECT_TRUE(Raw(-1) < 0); // signed
    EXPECT_TRUE(half < C_fixed(1));
}

TEST(Bits, HighestBitAndFriends) {
    // Zero has no highest bit and gives -1. The pairs around 0x100 and 0x10000 sit on both sides
    // of a byte or half-word border.
    const std::pair<uint32_t, int> highest[] = {{0, -1},           {1, 0},     {2, 1},       {3, 1},
                                                {0xF0, 7},         {0x100, 8}, {0xFFFF, 15}, {0x10000, 16},
                                                {0x80000000u, 31}, {~0u, 31}};
    for (auto [v, bit] : highest)
        EXPECT_EQ(HighestBit(v), bit) << std::hex << v;

    for (uint32_t v : {0u, 1u, 0x80000000u, 0x12345678u, 0xF0F0F00Fu, ~0u}) {
        uint32_t reversed = 0;
        int bits = 0;
        for (int i = 0; i < 32; ++i) {
            // The slow way to the expected value: bit i goes to place 31 - i, so 1 becomes
            // 0x80000000.
            reversed |= ((v >> i) & 1u) << (31 - i);
            bits += (v >> i) & 1u;
        }
        EXPECT_EQ(ReverseBits(v), reversed) << std::hex << v;
        EXPECT_EQ(CountBits(v), bits) << std::hex << v;
    }
    EXPECT_EQ(RotateLeft(0x80000001u, 1), 3u);
    // Counts work modulo 32, so 36 rotates by 4.
    EXPECT_EQ(RotateLeft(0x12345678u, 36), 0x23456781u);
    EXPECT_EQ(RotateRight(0x12345678u, 4), 0x81234567u);
    // A count of 0 needs care in a rotation, because the opposite shift would be by 32, which C++
    // leaves undefined.
    EXPECT_EQ(RotateRight(0x12345678u, 0), 0x12345678u);
    EXPECT_EQ(Abs(-5), 5);
    // The positive value does not fit into 32 bits, so the smallest number comes back unchanged.
    EXPECT_EQ(Abs(INT32_MIN), INT32_MIN);
    uint32_t a = 3, b = 2;
    // Min returns a reference to the smaller argument itself, not a copy.
    EXPECT_EQ(&Min(a, b), &b);
}

// Values beyond the limits' type and of the other signedness do not wrap before they are limited.
TEST(Bits, ClampAcrossTypes) {
    EXPECT_EQ(Clamp(int64_t(INT32_MAX) + 5, INT32_MIN, 240), 240);
    // Cut to 32 bits first, this would turn into a large positive number and give 3.
    EXPECT_EQ(Clamp(int64_t(INT32_MIN) - 5, -3, 3), -3);
    EXPECT_EQ(Clamp(0xFFFFFFFFu, 0, 64), 64); // not -1
    EXPECT_EQ(Clamp(int8_t(-40), -32, 32), -32);
    EXPECT_EQ(Clamp(uint8_t(17), 0, 64), 17);
}

TEST(ByteOrder, LittleAndBigEndianFields) {
    // The outer bytes have their top bit set, so a sign extension while they are put together
    // would spoil the results.
    const uint8_t b[] = {0x81, 0x02, 0x03, 0xF4};
    EXPECT_EQ(GetLe16(b), 0x0281);
    EXPECT_EQ(GetLe32(b), 0xF4030281u);
    EXPECT_EQ(GetBe16(b), 0x8102);
    EXPECT_EQ(GetBe24(b), 0x810203u);
    EXPECT_EQ(GetBe32(b), 0x810203F4u);
}

TEST(Random, GetStaysBelowN) {
    C_random random;
    random.SetSeed(4711);
    // The list has powers of two, where no draw is rejected, and 0x80000001, which needs a full
    // 32-bit mask and rejects nearly half of the draws.
    for (uint32_t n : {2u, 3u, 6u, 7u, 8u, 1000u, 0x80000001u, 0xFFFFFFFFu})
        for (int i = 0; i < 2000; ++i)
            ASSERT_LT(random.Get(n), n) << n;
}

TEST(Random, GetMasksAndRedraws) {
    C_random random;
    // Get(6) masks with 7 and redraws 6 and 7: pick a seed whose first masked draw needs a
    // redraw, and expect the first masked draw below 6.
    uint32_t seed = 1, expected = 0;
    for (;; ++seed) {
        random.SetSeed(seed);
        // Passes over seeds whose first draw would be accepted at once and so would not show a
        // redraw.
        if ((random.Get32() & 7) < 6)
            continue;
        // Goes on in the same sequence until a masked value is below 6; Get(6) must do the same
        // after the seed is set again.
        while ((expected = random.Get32() & 7) >= 6) {
        }
        break;
    }
    random.SetSeed(seed);
    EXPECT_EQ(random.Get(6), expected);

    // Get(1) draws nothing; Get(0) is a whole Get32.
    random.SetSeed(9);
    // Get(1) must not use up a draw, or the Get(0) after it would return the second value instead
    // of this one.
    uint32_t first = random.Get32();
    random.SetSeed(9);
    EXPECT_EQ(random.Get(1), 0u);
    EXPECT_EQ(random.Get(0), first);
}

TEST(Random, Get32MixesThreeDraws) {
    C_random random;
    random.SetSeed(77);
    // Three declarators run from left to right, so the draws have a fixed order. Inside one
    // expression the order of the calls would be open.
    uint32_t a = uint32_t(std::rand()), b = uint32_t(std::rand()), c = uint32_t(std::rand());
    random.SetSeed(77);
    // The draws end up shifted by 0, 11 and 22 bits, so even a 15-bit std::rand reaches all 32
    // bits.
    EXPECT_EQ(random.Get32(), a ^ ((b ^ (c << 11)) << 11));
}

TEST(Random, SeedsFromTheUtcClock) {
    C_system_time t;
    t.year = 2007;
    t.month = 3;
    t.day = 2;
    t.hour = 4;
    t.minute = 5;
    t.second = 6;
    t.milliseconds = 7;
    // ((((2007*372 + 2*31 + 1)*24 + 4)*60 + 5)*60 + 6)*1000 + 7, wrapped to 32 bits.
    uint64_t days = 2007ull * 372 + 2 * 31 + 1;
    // Month and day count from zero and each month as 31 days: 2 March 2007 gives 746604 + 62 + 1
    // = 746667 days.
    uint32_t expected = uint32_t((((days * 24 + 4) * 60 + 5) * 60 + 6) * 1000 + 7);
    EXPECT_EQ(RandomSeedFromTime(t), expected);

    // Has to be set before the generator is created, since its constructor takes the seed from the
    // clock.
    SetWallClockForTest(&t);
    C_random seeded;
    uint32_t from_clock = seeded.Get32();
    // Puts the real clock back before t goes out of scope.
    SetWallClockForTest(nullptr);
    seeded.SetSeed(expected);
    EXPECT_EQ(seeded.Get32(), from_clock);
}

// Feeds the text in pieces of at most chunk bytes, the last one shorter. An empty text makes no
// Update call, so Final must work without one.
std::string Md5Hex(const std::string& text, size_t chunk) {
    C_md5 md5;
    for (size_t i = 0; i < text.size(); i += chunk)
        md5.Update(text.data() + i, std::min(chunk, text.size() - i));
    uint8_t digest[16];
    md5.Final(digest);
    std::string hex;
    for (uint8_t d : digest) {
        const char* digits = "0123456789abcdef";
        hex += digits[d >> 4];
        hex += digits[d & 15];
    }
    return hex;
}

TEST(Md5, Rfc1321Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // Pieces of 7 straddle the 64-byte blocks, 64 fills one exactly and 1000 passes the whole text
    // at once. The 80-digit text is longer than a block, and the 62-character one needs a second
    // block for its padding.
    for (auto [text, hex] : vectors)
        for (size_t chunk : {size_t(1), size_t(7), size_t(64), size_t(1000)})
            EXPECT_EQ(Md5Hex(text, chunk), hex) << '"' << text << "\" in pieces of " << chunk;
}

} // namespace
