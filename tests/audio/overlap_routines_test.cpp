// The generated Layer III overlap routines, run in an ARMv5TE emulator against a plain C++ reference.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "audio/mp3/overlap_routines.h"
#include "base/dyncode/dyn_code.h"
#include "support/arm_emulator.h"

namespace {

using test::C_arm_emulator;

// Word offsets of the arrays in the emulator's data area; everything around them holds a pattern.
constexpr uint32_t kOutput = 0x40;   // int32[36]
constexpr uint32_t kOverlap = 0x100; // int32[18]
constexpr uint32_t kSample = 0x200;  // int32[18][32]
constexpr uint32_t kWords = 0x600;

// The arithmetic of the routines, in unsigned words so that sums wrap as on the machine.
void OverlapAddReference(std::vector<uint32_t>& m, uint32_t sb) {
    for (uint32_t i = 0; i < 18; ++i) {
        m[kSample + 32 * i + sb] = m[kOutput + i] + m[kOverlap + i];
        m[kOverlap + i] = m[kOutput + i + 18];
    }
}
void OverlapFlushReference(std::vector<uint32_t>& m, uint32_t sb) {
    for (uint32_t i = 0; i < 18; ++i) {
        m[kSample + 32 * i + sb] = m[kOverlap + i];
        m[kOverlap + i] = 0;
    }
}

uint32_t Address(uint32_t word) {
    return C_arm_emulator::kDataBase + 4 * word;
}

class OverlapRoutines : public testing::Test {
protected:
    void SetUp() override {
        BuildOverlapAddRoutine(*code_);
        BuildOverlapFlushRoutine(*code_);
        emu_.Load(*code_);
        code_image_ = emu_.Snapshot(C_arm_emulator::kCodeBase, C_arm_emulator::kCodeSize);
    }

    // Data area with a pattern everywhere; value(i) fills output and overlap from i = 0 on.
    template <typename F> std::vector<uint32_t> Memory(F value) {
        std::vector<uint32_t> m(kWords);
        for (uint32_t i = 0; i < kWords; ++i)
            m[i] = 0xA5000000u ^ (i * 0x9E3779B1u);
        for (uint32_t i = 0; i < 36; ++i)
            m[kOutput + i] = value(i);
        for (uint32_t i = 0; i < 18; ++i)
            m[kOverlap + i] = value(36 + i);
        return m;
    }

    // Runs the routine on memory m and checks the whole data area and code against expected.
    void Run(int entry, std::array<uint32_t, 4> args, const std::vector<uint32_t>& m,
             const std::vector<uint32_t>& expected) {
        emu_.Write(C_arm_emulator::kDataBase, m.data(), 4 * m.size());
        emu_.Call(emu_.Entry(*code_, entry), args);
        std::vector<uint32_t> after(kWords);
        emu_.Read(C_arm_emulator::kDataBase, after.data(), 4 * after.size());
        for (uint32_t i = 0; i < kWords; ++i)
            ASSERT_EQ(after[i], expected[i]) << "data word " << i;
        EXPECT_EQ(emu_.Snapshot(C_arm_emulator::kCodeBase, C_arm_emulator::kCodeSize), code_image_);
    }

    void RunAdd(const std::vector<uint32_t>& m, uint32_t sb, std::vector<uint32_t>* result = nullptr) {
        std::vector<uint32_t> expected = m;
        OverlapAddReference(expected, sb);
        Run(0, {Address(kOutput), Address(kOverlap), Address(kSample), sb}, m, expected);
        if (result)
            *result = expected;
    }
    void RunFlush(const std::vector<uint32_t>& m, uint32_t sb) {
        std::vector<uint32_t> expected = m;
        OverlapFlushReference(expected, sb);
        Run(1, {Address(kOverlap), Address(kSample), sb, 0}, m, expected);
    }

    std::unique_ptr<C_dyn_code> code_{CreateDynCode()};
    C_arm_emulator emu_;
    std::vector<uint8_t> code_image_;
};

uint32_t Ramp(uint32_t i) {
    return i < 36 ? i + 1 : 100 + (i - 36);
}
uint32_t Noise(uint32_t i) {
    return (i + 1) * 0x8F1BBCDCu ^ 0x7FFFFFF0u;
}

TEST_F(OverlapRoutines, AddWritesOneColumnAndKeepsTheSecondHalf) {
    std::vector<uint32_t> m = Memory(Ramp), result;
    RunAdd(m, 5, &result);
    // The reference itself, on the plain vectors.
    for (uint32_t i = 0; i < 18; ++i) {
        EXPECT_EQ(result[kSample + 32 * i + 5], 101 + 2 * i);
        EXPECT_EQ(result[kOverlap + i], i + 19);
    }
    for (uint32_t sb : {0u, 31u}) {
        SCOPED_TRACE(sb);
        RunAdd(Memory(Noise), sb);
    }
}

TEST_F(OverlapRoutines, FlushCopiesTheOverlapAndClearsIt) {
    for (uint32_t sb : {0u, 5u, 31u}) {
        SCOPED_TRACE(sb);
        RunFlush(Memory(Noise), sb);
    }
}

} // namespace
