// C_dyn_code: a small assembler for 32-bit ARM code (ARMv4 with the v5E saturating and preload
// instructions) that describes functions instruction by instruction and links them into executable memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/core/memory.h"

// A label, a data block or an instruction of a C_dyn_code; clients only pass labels back.
class C_dyn_node;

// Operation numbers. An op whose top four bits are not 0 is a raw instruction template instead.
enum E_dyn_op : uint32_t {
    DYN_AND = 0,
    DYN_EOR = 1,
    DYN_SUB = 2,
    DYN_RSB = 3,
    DYN_ADD = 4,
    DYN_ADC = 5,
    DYN_SBC = 6,
    DYN_RSC = 7,
    DYN_TST = 8,
    DYN_TEQ = 9,
    DYN_CMP = 10,
    DYN_CMN = 11,
    DYN_ORR = 12,
    DYN_MOV = 13,
    DYN_BIC = 14,
    DYN_MVN = 15,
    DYN_MUL = 16,
    DYN_MLA = 17,
    DYN_QADD = 18,
    DYN_QSUB = 19,
    DYN_QDADD = 20,
    DYN_QDSUB = 21,
    DYN_LDR = 22, // pre-indexed, offset added
    DYN_STR = 23,
    DYN_LDR_POST = 24, // post-indexed, offset added
    DYN_STR_POST = 25,
    DYN_LDR_PRE_WB = 26, // pre-indexed with write-back, offset added
    DYN_STR_PRE_WB = 27,
    DYN_LDR_POST_SUB = 28, // post-indexed, offset subtracted
    DYN_STR_POST_SUB = 29,
    DYN_LDR_PRE_WB_SUB = 30,
    DYN_STR_PRE_WB_SUB = 31,
    DYN_B = 32, // branch kinds
    DYN_BL = 33,
    DYN_PLD = 34, // 34-38: PLD with the addressing of 22, 24, 26, 28, 30
    DYN_PLD_POST = 35,
    DYN_PLD_PRE_WB = 36,
    DYN_PLD_POST_SUB = 37,
    DYN_PLD_PRE_WB_SUB = 38,
    DYN_UMULL = 39,
    DYN_UMLAL = 40,
    DYN_SMULL = 41,
    DYN_SMLAL = 42,
};

enum E_dyn_shift : int { DYN_LSL = 0, DYN_LSR = 1, DYN_ASR = 2, DYN_ROR = 3 };

// ARM condition field values.
enum E_dyn_cond : int {
    DYN_EQ = 0,
    DYN_NE = 1,
    DYN_CS = 2,
    DYN_CC = 3,
    DYN_MI = 4,
    DYN_PL = 5,
    DYN_VS = 6,
    DYN_VC = 7,
    DYN_HI = 8,
    DYN_LS = 9,
    DYN_GE = 10,
    DYN_LT = 11,
    DYN_GT = 12,
    DYN_LE = 13,
    DYN_AL = 14,
};

constexpr int DYN_SP = 13;
constexpr int DYN_LR = 14;
constexpr int DYN_PC = 15;
// Register number meaning "field not used" (encoded as 0).
constexpr int DYN_NO_REG = 255;

// Not reference counted: the owner deletes it, and keeps it while it calls the generated code.
// Whatever cannot be encoded ends the program with the fatal text "DynC".
class C_dyn_code {
public:
    virtual ~C_dyn_code() = default;

    // STMFD SP!, {R4-R11, LR}, then SUB SP, SP, #stack_bytes when that is not 0.
    virtual void BeginFunction(uint32_t stack_bytes) = 0;
    // Releases the frame of BeginFunction, then LDMFD SP!, {R4-R11, PC}.
    virtual void EndFunction() = 0;
    // Pads to a multiple of bytes (a power of two) from the block start.
    virtual void Align(uint32_t bytes) = 0;
    virtual void Cdp(uint32_t templ, int a, int b, int c, int opcode) = 0;
    virtual void OpReg(uint32_t op, int rd, int rn, int rm) = 0;
    virtual void OpRegShift(uint32_t op, int rd, int rn, int rm, int shift_type, int amount) = 0;
    // MLA: a = b * c + d. Long multiplies: low word a, high word b, of c * d.
    virtual void MulLong(uint32_t op, int a, int b, int c, int d) = 0;
    virtual void MovImm(int rd, int32_t value) = 0;
    virtual void OpReg2(uint32_t op, int rd, int rn) = 0;
    virtual void OpImm(uint32_t op, int rd, int rn, int32_t value) = 0;
    // PC-relative load or store (22, 23), address computation (13) or coprocessor load of a label.
    virtual void LdrLabel(uint32_t op, int rd, C_dyn_node* label, int32_t addend) = 0;
    // B (kind 32) or BL (kind 33) with the given condition.
    virtual void Branch(int kind, int condition, C_dyn_node* label) = 0;
    // rd = rm * k; rd must differ from rm.
    virtual void MulConst(int rd, int rm, int32_t k) = 0;

    // Modifiers of the next instruction only.
    virtual void SetByte() = 0;
    virtual void SetHalf() = 0;
    virtual void SetSignedByte() = 0;
    virtual void SetSignedHalf() = 0;
    virtual void SetCondition(int condition) = 0;
    virtual void SetFlags() = 0;
    // The next instruction may move up past the independent instructions before it.
    virtual void SetSchedule() = 0;

    virtual C_dyn_node* NewLabel(bool place_now) = 0;
    virtual void PlaceLabel(C_dyn_node* label) = 0;
    // An unplaced data block holding a copy of the bytes; usable as a label.
    virtual C_dyn_node* NewData(const void* bytes, int32_t length) = 0;
    // A 32-bit word holding the label's absolute address.
    virtual void DcdLabel(C_dyn_node* label) = 0;

    // Lays out, resolves and makes the code executable; the nodes are freed and the previous code
    // block with them. Addresses are computed as if the block started at link_base (by default its
    // own address), which must be a multiple of the largest alignment. Without memory the entries are 0.
    virtual void Link(std::optional<uint32_t> link_base = std::nullopt) = 0;
    // Host address of the index-th function after linking; null when there is no such function.
    virtual void* GetEntry(int index) const = 0;
    // The linked bytes (start of the block and its laid-out size); null and 0 before a link.
    virtual const uint8_t* GetCode() const = 0;
    virtual uint32_t GetCodeSize() const = 0;

    static void* operator new(size_t size) { return MemAlloc(size); }
    static void operator delete(void* p) { MemFree(p); }
};

C_dyn_code* CreateDynCode();
