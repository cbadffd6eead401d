// C_dyn_code_imp: the instruction list, the encoders, the move-up scheduler and the linker behind
// C_dyn_code.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/dyncode/dyn_code.h"

enum E_dyn_node_kind : uint8_t {
    DYN_NODE_INSTRUCTION,
    DYN_NODE_LABEL,
    DYN_NODE_DATA,
    DYN_NODE_ALIGN,
    DYN_NODE_ADDRESS, // a word holding a label's absolute address
};

enum E_dyn_memory : uint8_t { DYN_MEMORY_NONE, DYN_MEMORY_LOAD, DYN_MEMORY_STORE };

class C_dyn_node {
public:
    C_dyn_node* next = nullptr;
    C_dyn_node* prev = nullptr;
    int32_t addend = 0; // added to the label's address
    bool reads_flags = false;
    bool writes_flags = false;
    uint32_t regs_read = 0;
    uint32_t regs_written = 0;
    C_dyn_node* label = nullptr; // branch target, literal or address word target
    bool barrier = false;
    bool entry = false;  // first instruction of a function
    bool placed = false; // in the list
    E_dyn_node_kind kind = DYN_NODE_INSTRUCTION;
    E_dyn_memory memory = DYN_MEMORY_NONE;
    uint32_t word = 0;          // instructions and address words
    std::vector<uint8_t> bytes; // data blocks
    int32_t length = 0;         // bytes; 0 for a label, -n for an alignment to n
    uint64_t address = 0;       // link address after layout
};

class C_dyn_code_imp : public C_dyn_code {
public:
    C_dyn_code_imp() = default;
    ~C_dyn_code_imp() override;

    void BeginFunction(uint32_t stack_bytes) override;
    void EndFunction() override;
    void Align(uint32_t bytes) override;
    void Cdp(uint32_t templ, int a, int b, int c, int opcode) override;
    void OpReg(uint32_t op, int rd, int rn, int rm) override;
    void OpRegShift(uint32_t op, int rd, int rn, int rm, int shift_type, int amount) override;
    void MulLong(uint32_t op, int a, int b, int c, int d) override;
    void MovImm(int rd, int32_t value) override;
    void OpReg2(uint32_t op, int rd, int rn) override;
    void OpImm(uint32_t op, int rd, int rn, int32_t value) override;
    void LdrLabel(uint32_t op, int rd, C_dyn_node* label, int32_t addend) override;
    void Branch(int kind, int condition, C_dyn_node* label) override;
    void MulConst(int rd, int rm, int32_t k) override;
    void SetByte() override { byte_ = true; }
    void SetHalf() override { half_ = true; }
    void SetSignedByte() override {
        signed_ = true;
        byte_ = true;
    }
    void SetSignedHalf() override {
        signed_ = true;
        half_ = true;
    }
    void SetCondition(int condition) override;
    void SetFlags() override { set_flags_ = true; }
    void SetSchedule() override { schedule_ = true; }
    C_dyn_node* NewLabel(bool place_now) override;
    void PlaceLabel(C_dyn_node* label) override;
    C_dyn_node* NewData(const void* bytes, int32_t length) override;
    void DcdLabel(C_dyn_node* label) override;
    void Link(std::optional<uint32_t> link_base) override;
    void* GetEntry(int index) const override;
    const uint8_t* GetCode() const override { return code_start_; }
    uint32_t GetCodeSize() const override { return code_size_; }

private:
    C_dyn_node* NewNode(E_dyn_node_kind kind);
    // An instruction node with the current condition; not yet in the list.
    C_dyn_node* Insn(uint32_t word, uint32_t reads, uint32_t writes, bool writes_flags = false);
    void Emit(uint32_t word, uint32_t reads, uint32_t writes, bool writes_flags = false);
    void Append(C_dyn_node* node);
    void DataProcessing(uint32_t op, int rd, int rn, uint32_t operand2, uint32_t rm_bit);
    void Multiply(int rd, int rn, int rm);
    void Saturating(uint32_t op, int rd, int rn, int rm);
    uint32_t TransferOp(uint32_t op, int* rd);
    uint32_t HalfwordBits(bool load) const;
    // A load or store node: a load writes rd, a store reads it.
    C_dyn_node* TransferInsn(uint32_t word, bool load, int rd, uint32_t reads, uint32_t writes);
    void EmitTransfer(uint32_t op, uint32_t word, bool pre, bool up, bool write_back, int rd, int rn,
                      uint32_t rm_bit);
    void CoprocessorTransfer(uint32_t templ, int rd, int rn, int32_t offset);
    void Resolve(C_dyn_node* node) const;
    void FreeNodes();
    void FreeCode();

    uint32_t condition_ = DYN_AL;
    bool set_flags_ = false;
    bool byte_ = false;
    bool half_ = false;
    bool signed_ = false;
    uint32_t largest_alignment_ = 0;
    uint8_t* code_base_ = nullptr;
    size_t code_reserved_ = 0;
    uint8_t* code_start_ = nullptr;
    uint32_t code_size_ = 0;
    std::vector<void*> entries_;
    C_dyn_node* first_ = nullptr;
    C_dyn_node* last_ = nullptr;
    std::vector<std::unique_ptr<C_dyn_node>> nodes_; // every node made since the last link
    bool schedule_ = false;
    uint32_t frame_size_ = 0;
};
