// An ARMv5TE machine in Unicorn for running generated code: code at a fixed link base, a data area and
// a stack, and calls that follow the ARM procedure call standard.
#pragma once

#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <array>
#include <cstdint>
#include <vector>

#include "base/dyncode/dyn_code.h"

namespace test {

class C_arm_emulator {
public:
    static constexpr uint32_t kCodeBase = 0x10000; // link base, 4 KiB aligned
    static constexpr uint32_t kCodeSize = 0x10000;
    static constexpr uint32_t kDataBase = 0x100000;
    static constexpr uint32_t kDataSize = 0x10000;
    static constexpr uint32_t kStackBase = 0x200000;
    static constexpr uint32_t kStackSize = 0x10000;
    static constexpr uint32_t kStackTop = kStackBase + kStackSize - 0x100;
    // Return address of every call: the last word of the code area.
    static constexpr uint32_t kStop = kCodeBase + kCodeSize - 4;

    C_arm_emulator() {
        EXPECT_EQ(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &uc_), UC_ERR_OK);
        EXPECT_EQ(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_926), UC_ERR_OK);
        for (auto [base, size] :
             {std::pair{kCodeBase, kCodeSize}, {kDataBase, kDataSize}, {kStackBase, kStackSize}})
            EXPECT_EQ(uc_mem_map(uc_, base, size, UC_PROT_ALL), UC_ERR_OK);
    }
    ~C_arm_emulator() { uc_close(uc_); }
    C_arm_emulator(const C_arm_emulator&) = delete;
    C_arm_emulator& operator=(const C_arm_emulator&) = delete;

    // Links the generator at the code base and copies the code there.
    void Load(C_dyn_code& code) {
        code.Link(kCodeBase);
        ASSERT_NE(code.GetCode(), nullptr);
        ASSERT_LT(code.GetCodeSize(), kCodeSize - 4);
        Write(kCodeBase, code.GetCode(), code.GetCodeSize());
        code_ = code.GetCode();
    }
    // Emulator address of an entry point of the loaded code.
    uint32_t Entry(const C_dyn_code& code, int index) const {
        return kCodeBase + uint32_t(static_cast<const uint8_t*>(code.GetEntry(index)) - code_);
    }

    void Write(uint32_t address, const void* bytes, size_t size) {
        ASSERT_EQ(uc_mem_write(uc_, address, bytes, size), UC_ERR_OK);
    }
    void Read(uint32_t address, void* bytes, size_t size) {
        ASSERT_EQ(uc_mem_read(uc_, address, bytes, size), UC_ERR_OK);
    }
    std::vector<uint8_t> Snapshot(uint32_t address, size_t size) {
        std::vector<uint8_t> bytes(size);
        Read(address, bytes.data(), size);
        return bytes;
    }

    uint32_t Reg(int n) {
        uint32_t v = 0;
        uc_reg_read(uc_, RegId(n), &v);
        return v;
    }
    void SetReg(int n, uint32_t v) { uc_reg_write(uc_, RegId(n), &v); }

    // Calls the function at entry with r0-r3 and sentinels in r4-r12; returns r0. Checks that the
    // function returned and that r4-r11 and SP hold what they held before.
    uint32_t Call(uint32_t entry, std::array<uint32_t, 4> args) {
        for (int i = 0; i < 4; ++i)
            SetReg(i, args[size_t(i)]);
        for (int i = 4; i <= 12; ++i)
            SetReg(i, Sentinel(i));
        SetReg(13, kStackTop);
        SetReg(14, kStop);
        uc_err err = uc_emu_start(uc_, entry, kStop, 0, 100000);
        EXPECT_EQ(err, UC_ERR_OK) << uc_strerror(err);
        EXPECT_EQ(Reg(15), kStop) << "the function did not return";
        for (int i = 4; i <= 11; ++i)
            EXPECT_EQ(Reg(i), Sentinel(i)) << "callee-saved r" << i;
        EXPECT_EQ(Reg(13), kStackTop) << "SP";
        return Reg(0);
    }

private:
    static int RegId(int n) {
        return n <= 12   ? UC_ARM_REG_R0 + n
               : n == 13 ? UC_ARM_REG_SP
               : n == 14 ? UC_ARM_REG_LR
                         : UC_ARM_REG_PC;
    }
    static uint32_t Sentinel(int reg) { return 0x5A5A0000u + uint32_t(reg) * 0x111u; }

    uc_engine* uc_ = nullptr;
    const uint8_t* code_ = nullptr;
};

} // namespace test
