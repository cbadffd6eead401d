// The ARM encoders, the move-up scheduler and the linker of the run-time code generator.
#include "base/dyncode/dyn_code_imp.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>

#include "base/platform/exec_memory.h"

namespace {

// Builds ARM machine code at run time in two stages. The operation calls encode instruction words
// into nodes of a doubly linked list, and Link lays that list out, patches the label references
// and copies the result into executable memory. Condition, S, transfer size and scheduling are
// pending state: they are set before an operation and cleared by Append as soon as a node enters
// the list. The register, flag and memory marks on each node let Append move a scheduled
// instruction up past independent ones. Link then frees the nodes, so label pointers end there,
// while code and entry pointers last until the next Link or the destructor. Operands that cannot
// be encoded end in a fatal error.
[[noreturn]] void Refuse() {
    FatalError("DynC", 0);
}

constexpr uint32_t kSetFlagsBit = 1u << 20;
constexpr uint32_t kLoadBit = 1u << 20;
constexpr uint32_t kWriteBackBit = 1u << 21;
constexpr uint32_t kByteBit = 1u << 22;
constexpr uint32_t kUpBit = 1u << 23;
constexpr uint32_t kPreBit = 1u << 24;
constexpr uint32_t kImmediateBit = 1u << 25;
constexpr uint32_t kCoprocessorWordsBit = 1u << 8;
constexpr uint32_t kSavedRegs = 0xFFF0; // R4-R15

// Register numbers 0-31 are bits 0-31, numbers from 32 bit (number - 24); 255 is none.
uint32_t RegBit(int reg) {
    if (reg == DYN_NO_REG)
        return 0;
    if (reg >= 0 && reg < 32)
        return 1u << reg;
    // Number 32 lands on bit 8, which is also the bit of register 8. A shared bit can make two
    // instructions look dependent when they are not, but it cannot hide a real dependency.
    if (reg >= 32 && reg < 56)
        return 1u << (reg - 24);
    Refuse();
}

// Field of a core register of a plain operation.
uint32_t CoreField(int reg) {
    // Operands that an instruction lacks, such as Rn of MOV, leave their field zero.
    if (reg == DYN_NO_REG)
        return 0;
    if (reg < 0 || reg > 15)
        Refuse();
    return uint32_t(reg);
}

// Templates also take coprocessor registers, numbered above 15; the field holds the low bits.
uint32_t TemplateField(int reg) {
    // RegBit is called for its range check as well as for the "none" case. Register 18 gives field
    // 2.
    return RegBit(reg) ? uint32_t(reg) & 15 : 0;
}

uint32_t Magnitude(int32_t v) {
    // Negating as unsigned keeps INT32_MIN defined; it gives 0x80000000.
    return v < 0 ? 0u - uint32_t(v) : uint32_t(v);
}

// An 8-bit value rotated right by an even amount, as the 12-bit operand field.
bool EncodeRotated(uint32_t value, uint32_t* field) {
    // Rotating left by 2 * rot undoes the processor's rotation to the right. 0xFF000000 first fits
    // at rot 4, giving field 0x4FF. The smallest rotation wins, so values up to 255 are stored
    // unrotated. On false, field is left unset.
    for (uint32_t rot = 0; rot < 16; ++rot) {
        uint32_t v = std::rotl(value, int(2 * rot));
        if (v <= 255) {
            *field = rot << 8 | v;
            return true;
        }
    }
    return false;
}

// Bits 5-11 of a register operand shifted by an immediate amount.
uint32_t ShiftField(int type, int amount) {
    if (type < DYN_LSL || type > DYN_ROR)
        Refuse();
    uint32_t n = uint32_t(amount);
    if (type == DYN_ROR) {
        // Rotations wrap, so ROR by -8 becomes ROR by 24.
        n &= 31;
    } else if (amount < 0) {
        // A negative amount shifts the other way: LSL by -3 becomes LSR #3, and LSR or ASR by -3
        // becomes LSL #3.
        type = type == DYN_LSL ? DYN_LSR : DYN_LSL;
        n = Magnitude(amount);
    }
    // No shift is LSL #0 for every type: LSR and ASR #0 would mean #32, ROR #0 would be RRX.
    if (n == 0)
        return 0;
    // LSR and ASR go up to 32, which the mask below stores as amount 0; LSL stops at 31.
    if (n > (type == DYN_LSL ? 31u : 32u))
        Refuse();
    return (n & 31) << 7 | uint32_t(type) << 5;
}

bool IsTransfer(uint32_t op) {
    return op >= DYN_LDR && op <= DYN_STR_PRE_WB_SUB;
}
bool IsPld(uint32_t op) {
    return op >= DYN_PLD && op <= DYN_PLD_PRE_WB_SUB;
}
// Relies on the op numbers alternating load, store from DYN_LDR on. PLD ops must go through
// TransferOp first.
bool IsLoad(uint32_t op) {
    return (op - DYN_LDR) % 2 == 0;
}

// Addressing of the load/store pairs 22-31: pre-indexed, offset added, write-back.
struct C_addressing {
    bool pre;
    bool up;
    bool write_back;
};
// Each load/store pair shares one entry: DYN_LDR + 5 gives index 2, the pre-indexed write-back
// form, and its odd distance makes it a store.
C_addressing Addressing(uint32_t op) {
    static constexpr C_addressing kForms[5] = {{true, true, false},
                                               {false, true, false},
                                               {true, true, true},
                                               {false, false, false},
                                               {true, false, true}};
    return kForms[(op - DYN_LDR) / 2];
}

// With the words bit set the field counts words, so 1020 is stored as 255 and is the largest
// offset. Without it the field counts bytes, up to 255.
uint32_t CoprocessorOffset(uint32_t word, uint64_t magnitude) {
    if (word & kCoprocessorWordsBit) {
        if (magnitude % 4)
            Refuse();
        magnitude /= 4;
    }
    if (magnitude > 255)
        Refuse();
    return uint32_t(magnitude);
}

// Instructions that never move and that nothing moves past.
bool IsFixed(const C_dyn_node* n) {
    // Labels, data, alignments and branches carry the barrier flag; returns are caught by their
    // write to PC. A PLD is fixed too, because its rd field is PC and it is recorded as a load
    // into it.
    return n->barrier || n->entry || (n->regs_written & RegBit(DYN_PC));
}

bool Dependent(const C_dyn_node* a, const C_dyn_node* b) {
    // With a ahead of b, these are write after read, read after write and write after write. Two
    // reads of the same register may change places.
    if ((a->regs_read & b->regs_written) || (a->regs_written & b->regs_read) ||
        (a->regs_written & b->regs_written))
        return true;
    if ((a->reads_flags && b->writes_flags) || (a->writes_flags && (b->reads_flags || b->writes_flags)))
        return true;
    // Addresses are not tracked: no memory operation passes a store, and a store passes none.
    return a->memory != DYN_MEMORY_NONE && b->memory != DYN_MEMORY_NONE &&
           (a->memory == DYN_MEMORY_STORE || b->memory == DYN_MEMORY_STORE);
}

// Bytes a node takes at the given offset from the block start.
uint64_t NodeSize(const C_dyn_node* n, uint64_t offset) {
    // Alignment nodes store -n as their length. At offset 10 an alignment to 8 takes 6 bytes; at
    // offset 16 the outer remainder turns 8 into 0. Counting from the block start is enough
    // because Link aligns the start to the largest alignment asked for.
    if (n->kind == DYN_NODE_ALIGN) {
        uint64_t align = Magnitude(n->length);
        return (align - offset % align) % align;
    }
    return uint64_t(n->length);
}

} // namespace

C_dyn_code* CreateDynCode() {
    return new C_dyn_code_imp;
}

C_dyn_code_imp::~C_dyn_code_imp() {
    // Pointers handed out by GetEntry and GetCode become invalid here along with the executable
    // block.
    FreeNodes();
    FreeCode();
}

// nodes_ owns the node whether or not it is ever placed; the list links are plain pointers.
// Whatever is not an instruction becomes a barrier, so scheduled code cannot drift across a label
// or into data.
C_dyn_node* C_dyn_code_imp::NewNode(E_dyn_node_kind kind) {
    nodes_.push_back(std::make_unique<C_dyn_node>());
    C_dyn_node* node = nodes_.back().get();
    node->kind = kind;
    if (kind != DYN_NODE_INSTRUCTION)
        node->barrier = true;
    return node;
}

C_dyn_node* C_dyn_code_imp::Insn(uint32_t word, uint32_t reads, uint32_t writes, bool writes_flags) {
    C_dyn_node* node = NewNode(DYN_NODE_INSTRUCTION);
    // The top four bits of the word are replaced by the pending condition. Templates can therefore
    // use those bits to name their operand layout without the value reaching the code.
    node->word = (word & 0x0FFFFFFF) | condition_ << 28;
    node->length = 4;
    node->regs_read = reads;
    node->regs_written = writes;
    // A conditional instruction depends on the flags, which keeps it behind the instruction that
    // sets them.
    node->reads_flags = condition_ != DYN_AL;
    node->writes_flags = writes_flags;
    return node;
}

void C_dyn_code_imp::Emit(uint32_t word, uint32_t reads, uint32_t writes, bool writes_flags) {
    Append(Insn(word, reads, writes, writes_flags));
}

void C_dyn_code_imp::Append(C_dyn_node* node) {
    C_dyn_node* after = last_;
    // Walks back from the end of the list while the neighbour is neither fixed nor dependent.
    // After MOV R0 and LDR R1,[R0], a scheduled ADD R2,R3,R4 lands before both, provided nothing
    // fixed stands between. Without SetSchedule the node simply goes last.
    if (schedule_ && !IsFixed(node)) {
        while (after && !IsFixed(after) && !Dependent(after, node))
            after = after->prev;
    }
    // With no node to stay behind, the new one becomes the head of the list.
    C_dyn_node* before = after ? after->next : first_;
    node->prev = after;
    node->next = before;
    (after ? after->next : first_) = node;
    (before ? before->prev : last_) = node;
    node->placed = true;

    // Pending state lasts for one node of whatever kind: placing a label between SetCondition and
    // the operation uses the condition up.
    schedule_ = false;
    condition_ = DYN_AL;
    set_flags_ = byte_ = half_ = signed_ = false;
}

void C_dyn_code_imp::SetCondition(int condition) {
    if (condition < 0 || condition > 15)
        Refuse();
    condition_ = uint32_t(condition);
}

void C_dyn_code_imp::BeginFunction(uint32_t stack_bytes) {
    // The size is later passed to OpImm as a signed value.
    if (stack_bytes > uint32_t(INT32_MAX))
        Refuse();
    condition_ = DYN_AL;
    // Pushes R4-R11 and LR. The read mask is wider than the pushed list and so also covers SP, the
    // base register.
    C_dyn_node* node = Insn(0xE92D4FF0, kSavedRegs, RegBit(DYN_SP));
    node->entry = true;
    node->memory = DYN_MEMORY_STORE;
    Append(node);
    // The size has to be an encodable immediate: 1020 (0xFF << 2) works, while 1028 needs nine
    // bits and is refused.
    if (stack_bytes)
        OpImm(DYN_SUB, DYN_SP, DYN_SP, int32_t(stack_bytes));
    frame_size_ = stack_bytes;
}

void C_dyn_code_imp::EndFunction() {
    condition_ = DYN_AL;
    set_flags_ = false;
    // The frame is given back before the pop, since the saved registers lie above it. The size is
    // then cleared, so a function has one EndFunction; a second one would pop without this ADD.
    if (frame_size_) {
        OpImm(DYN_ADD, DYN_SP, DYN_SP, int32_t(frame_size_));
        frame_size_ = 0;
    }
    // Pops R4-R11 and loads the saved LR straight into PC, which is the return. The PC bit in the
    // write mask also makes the node fixed.
    C_dyn_node* node = Insn(0xE8BD8FF0, RegBit(DYN_SP), kSavedRegs);
    node->memory = DYN_MEMORY_LOAD;
    Append(node);
}

void C_dyn_code_imp::Align(uint32_t bytes) {
    // Powers of two make the largest alignment a multiple of the smaller ones, so Link has to
    // align the block start only once. The upper limit keeps the negated length within int32_t.
    if (!std::has_single_bit(bytes) || bytes > (1u << 30))
        Refuse();
    C_dyn_node* node = NewNode(DYN_NODE_ALIGN);
    node->length = -int32_t(bytes);
    largest_alignment_ = std::max(largest_alignment_, bytes);
    Append(node);
}

void C_dyn_code_imp::Cdp(uint32_t templ, int a, int b, int c, int opcode) {
    // Templates of this layout carry 8 in the top four bits; the opcode fills bits 20-22.
    if (templ >> 28 != 8 || opcode < 0 || opcode > 7)
        Refuse();
    Emit(templ | TemplateField(a) << 12 | TemplateField(b) << 16 | TemplateField(c) | uint32_t(opcode) << 20,
         RegBit(b) | RegBit(c), RegBit(a));
}

void C_dyn_code_imp::DataProcessing(uint32_t op, int rd, int rn, uint32_t operand2, uint32_t rm_bit) {
    // The comparisons have no result but the flags, and their encodings without S belong to other
    // instructions, so S is forced for them.
    bool s = set_flags_ || (op >= DYN_TST && op <= DYN_CMN);
    C_dyn_node* node =
        Insn(op << 21 | (s ? kSetFlagsBit : 0) | CoreField(rn) << 16 | CoreField(rd) << 12 | operand2,
             RegBit(rn) | rm_bit, RegBit(rd), s);
    // The carry is an input of these.
    if (op == DYN_ADC || op == DYN_SBC || op == DYN_RSC)
        node->reads_flags = true;
    Append(node);
}

void C_dyn_code_imp::OpReg(uint32_t op, int rd, int rn, int rm) {
    uint32_t reads = RegBit(rn) | RegBit(rm);
    // The top four bits of a template choose which field takes which operand. Plain op numbers
    // have zero there and go on to OpRegShift; a layout not handled here ends up in TransferOp,
    // which refuses it.
    switch (op >> 28) {
    case 4:
        Emit(op | TemplateField(rd) | TemplateField(rn) << 12 | TemplateField(rm) << 16, reads, RegBit(rd));
        return;
    case 7:
        Emit(op | TemplateField(rd) << 12 | TemplateField(rn) << 16 | TemplateField(rm), reads, RegBit(rd));
        return;
    default:
        OpRegShift(op, rd, rn, rm, DYN_LSL, 0);
    }
}

void C_dyn_code_imp::OpReg2(uint32_t op, int rd, int rn) {
    switch (op >> 28) {
    case 1:
        Emit(op | TemplateField(rd) << 16 | TemplateField(rn) << 12, RegBit(rn), RegBit(rd));
        return;
    case 6:
        Emit(op | TemplateField(rd) << 12 | TemplateField(rn) << 16, RegBit(rn), RegBit(rd));
        return;
    default:
        // For a load or store this is offset 0, the plain [rn] form without write-back.
        OpImm(op, rd, rn, 0);
    }
}

// Turns a PLD op into the load of the same addressing; checks that op is a load or store.
uint32_t C_dyn_code_imp::TransferOp(uint32_t op, int* rd) {
    if (IsPld(op)) {
        if (half_ || signed_)
            Refuse();
        // A PLD is encoded as a byte load with condition 15 and PC in the rd field. PLD ops have
        // no store partners, hence the factor 2: DYN_PLD + 2 becomes DYN_LDR + 4, the same
        // addressing form. The condition must be in place before Insn builds the word.
        op = DYN_LDR + 2 * (op - DYN_PLD);
        *rd = DYN_PC;
        condition_ = 15;
        byte_ = true;
    }
    if (!IsTransfer(op))
        Refuse();
    return op;
}

// S and H bits of the halfword and signed transfers; there are no signed stores.
uint32_t C_dyn_code_imp::HalfwordBits(bool load) const {
    if (signed_ && !load)
        Refuse();
    // Bits 7 and 4 mark this instruction group. A halfword gives 0xB0, a signed byte 0xD0 and a
    // signed halfword 0xF0; byte_ plays no part here.
    return 0x90 | (signed_ ? 0x40u : 0) | (half_ ? 0x20u : 0);
}

C_dyn_node* C_dyn_code_imp::TransferInsn(uint32_t word, bool load, int rd, uint32_t reads, uint32_t writes) {
    C_dyn_node* node = Insn(word, reads | (load ? 0 : RegBit(rd)), writes | (load ? RegBit(rd) : 0));
    node->memory = load ? DYN_MEMORY_LOAD : DYN_MEMORY_STORE;
    return node;
}

void C_dyn_code_imp::EmitTransfer(uint32_t op, uint32_t word, bool pre, bool up, bool write_back, int rd,
                                  int rn, uint32_t rm_bit) {
    bool load = IsLoad(op);
    word |= (pre ? kPreBit : 0) | (up ? kUpBit : 0) | (write_back ? kWriteBackBit : 0) |
            (load ? kLoadBit : 0) | CoreField(rn) << 16 | CoreField(rd) << 12;
    // Post-indexing updates the base without the W bit, so it must be recorded as a write of rn
    // too. Otherwise a later user of rn could be scheduled above the update.
    Append(TransferInsn(word, load, rd, RegBit(rn) | rm_bit, !pre || write_back ? RegBit(rn) : 0));
}

void C_dyn_code_imp::CoprocessorTransfer(uint32_t templ, int rd, int rn, int32_t offset) {
    // A negative offset reverses the direction the template asks for, since the field holds a
    // magnitude only.
    uint32_t word = offset < 0 ? templ ^ kUpBit : templ;
    word |= TemplateField(rd) << 12 | TemplateField(rn) << 16 | CoprocessorOffset(word, Magnitude(offset));
    // Post-indexed forms count as writing the base even with W clear.
    bool writes_base = !(word & kPreBit) || (word & kWriteBackBit);
    Append(TransferInsn(word, word & kLoadBit, rd, RegBit(rn), writes_base ? RegBit(rn) : 0));
}

void C_dyn_code_imp::OpImm(uint32_t op, int rd, int rn, int32_t value) {
    switch (op >> 28) {
    case 0:
        break;
    case 2:
        if (value < 0 || value > 7)
            Refuse();
        Emit(op | TemplateField(rd) << 16 | TemplateField(rn) << 12 | uint32_t(value), RegBit(rn),
             RegBit(rd));
        return;
    case 9:
        if (value < 0 || value > 255)
            Refuse();
        // The eight bits are split: 0xA5 puts 5 in bits 0-3 and 0xA in bits 20-23.
        Emit(op | TemplateField(rd) << 12 | TemplateField(rn) << 16 | uint32_t(value & 15) |
                 uint32_t(value >> 4) << 20,
             RegBit(rn), RegBit(rd));
        return;
    case 15:
        CoprocessorTransfer(op, rd, rn, value);
        return;
    default:
        Refuse();
    }

    if (op <= DYN_MVN) {
        uint32_t v = uint32_t(value);
        // Few negative values fit a rotated byte, but their complement or negation often does: MOV
        // #-1 becomes MVN #0 and ADD #-4 becomes SUB #4. The other operations take the bit pattern
        // as it stands.
        if (value < 0 && op == DYN_MOV) {
            op = DYN_MVN;
            v = ~v;
        } else if (value < 0 && (op == DYN_ADD || op == DYN_SUB)) {
            op = op == DYN_ADD ? DYN_SUB : DYN_ADD;
            v = 0u - v;
        }
        uint32_t field;
        if (!EncodeRotated(v, &field))
            Refuse();
        DataProcessing(op, rd, rn, kImmediateBit | field, 0);
        return;
    }

    op = TransferOp(op, &rd);
    // An offset of 0 is always the plain pre-indexed form.
    C_addressing form = value == 0 ? C_addressing{true, true, false} : Addressing(op);
    uint32_t magnitude = Magnitude(value);
    // A negative value flips the direction of the form: a subtracting form with -8 adds 8.
    bool up = form.up != (value < 0);
    uint32_t word;
    if (half_ || signed_) {
        if (magnitude > 255)
            Refuse();
        // The halfword forms split the offset into two nibbles: 0x34 puts 3 in bits 8-11 and 4 in
        // bits 0-3. Bit 22 marks an immediate offset here, where the other transfers use it for
        // byte size.
        word = HalfwordBits(IsLoad(op)) | 1u << 22 | (magnitude >> 4) << 8 | (magnitude & 15);
    } else {
        if (magnitude > 4095)
            Refuse();
        word = 1u << 26 | (byte_ ? kByteBit : 0) | magnitude;
    }
    EmitTransfer(op, word, form.pre, up, form.write_back, rd, rn, 0);
}

void C_dyn_code_imp::Multiply(int rd, int rn, int rm) {
    // ARMv4 wants the destination apart from the first multiplicand (Rm): swap the factors if needed.
    if (rd == rn)
        std::swap(rn, rm);
    // Still equal after the swap means that all three registers are the same, and no order of
    // factors helps.
    if (rd == rn)
        Refuse();
    Emit(0x90 | (set_flags_ ? kSetFlagsBit : 0) | CoreField(rd) << 16 | CoreField(rm) << 8 | CoreField(rn),
         RegBit(rn) | RegBit(rm), RegBit(rd), set_flags_);
}

void C_dyn_code_imp::Saturating(uint32_t op, int rd, int rn, int rm) {
    // rm goes to bits 16-19, the operand that QDADD and QDSUB double.
    Emit(0x01000050 | (op - DYN_QADD) << 21 | CoreField(rm) << 16 | CoreField(rd) << 12 | CoreField(rn),
         RegBit(rn) | RegBit(rm), RegBit(rd));
}

void C_dyn_code_imp::OpRegShift(uint32_t op, int rd, int rn, int rm, int shift_type, int amount) {
    // Computed before the operation is known, so a bad shift is refused even for operations that
    // take none.
    uint32_t shift = ShiftField(shift_type, amount);
    if (op <= DYN_MVN) {
        DataProcessing(op, rd, rn, shift | CoreField(rm), RegBit(rm));
        return;
    }
    if (op == DYN_MUL || (op >= DYN_QADD && op <= DYN_QDSUB)) {
        if (shift)
            Refuse();
        if (op == DYN_MUL)
            Multiply(rd, rn, rm);
        else
            Saturating(op, rd, rn, rm);
        return;
    }
    op = TransferOp(op, &rd);
    C_addressing form = Addressing(op);
    uint32_t word;
    if (half_ || signed_) {
        if (shift)
            Refuse();
        word = HalfwordBits(IsLoad(op)) | CoreField(rm);
    } else {
        // Bit 25 selects a register offset in transfers, the opposite of its meaning in data
        // processing.
        word = 3u << 25 | (byte_ ? kByteBit : 0) | shift | CoreField(rm);
    }
    EmitTransfer(op, word, form.pre, form.up, form.write_back, rd, rn, RegBit(rm));
}

void C_dyn_code_imp::MulLong(uint32_t op, int a, int b, int c, int d) {
    uint32_t s = set_flags_ ? kSetFlagsBit : 0;
    if (op == DYN_MLA) {
        // MLA computes a = b * c + d and has the same register restriction as Multiply; only the
        // factors may be swapped.
        if (a == b)
            std::swap(b, c);
        if (a == b)
            Refuse();
        Emit(0x00200090 | s | CoreField(a) << 16 | CoreField(d) << 12 | CoreField(c) << 8 | CoreField(b),
             RegBit(b) | RegBit(c) | RegBit(d), RegBit(a), set_flags_);
        return;
    }
    if (op < DYN_UMULL || op > DYN_SMLAL)
        Refuse();
    // a takes the low half of the result and b the high half. The accumulating forms also read
    // both, which the scheduler has to know.
    bool accumulates = op == DYN_UMLAL || op == DYN_SMLAL;
    uint32_t both = RegBit(a) | RegBit(b);
    Emit(0x00800090 | (op - DYN_UMULL) << 21 | s | CoreField(b) << 16 | CoreField(a) << 12 |
             CoreField(d) << 8 | CoreField(c),
         RegBit(c) | RegBit(d) | (accumulates ? both : 0), both, set_flags_);
}

void C_dyn_code_imp::MovImm(int rd, int32_t value) {
    // Negative values are loaded as the complement with MVN.
    uint32_t op = value < 0 ? DYN_MVN : DYN_MOV;
    uint32_t v = value < 0 ? ~uint32_t(value) : uint32_t(value);
    uint32_t field = v;
    if (v > 255) {
        // The 8-bit window starts at the highest two-bit pair that holds a set bit.
        int low = ((31 - std::countl_zero(v)) | 1) - 7;
        // Bits below the window would be lost. 0x1000 has top bit 12, so low is 6 and the field is
        // rotation 13 with 0x40. 0x101 gives low 2 with bit 0 set and is refused. The window does
        // not wrap around, unlike in EncodeRotated.
        if (v & ((1u << low) - 1))
            Refuse();
        field = uint32_t((32 - low) / 2) << 8 | v >> low;
    }
    DataProcessing(op, rd, DYN_NO_REG, kImmediateBit | field, 0);
}

void C_dyn_code_imp::LdrLabel(uint32_t op, int rd, C_dyn_node* label, int32_t addend) {
    if (!label)
        Refuse();
    uint32_t pc = RegBit(DYN_PC);
    C_dyn_node* node;
    if (op >> 28 == 15) {
        node = TransferInsn(op | TemplateField(rd) << 12 | uint32_t(DYN_PC) << 16, op & kLoadBit, rd, pc, 0);
    } else if (op == DYN_LDR || op == DYN_STR) {
        if (half_ || signed_)
            Refuse();
        bool load = op == DYN_LDR;
        node = TransferInsn(1u << 26 | kPreBit | kUpBit | (byte_ ? kByteBit : 0) | (load ? kLoadBit : 0) |
                                uint32_t(DYN_PC) << 16 | CoreField(rd) << 12,
                            load, rd, pc, 0);
    } else if (op == DYN_MOV) {
        // The address is formed as PC plus a distance; Resolve turns the ADD into SUB when the
        // label lies behind.
        node = Insn(kImmediateBit | DYN_ADD << 21 | uint32_t(DYN_PC) << 16 | CoreField(rd) << 12, pc,
                    RegBit(rd));
    } else {
        Refuse();
    }
    // The offset field stays zero until Link, so the label may still be unplaced, and the
    // scheduler may move this node without spoiling the distance.
    node->label = label;
    node->addend = addend;
    Append(node);
}

void C_dyn_code_imp::Branch(int kind, int condition, C_dyn_node* label) {
    // Condition 15 would make BLX, which changes to Thumb state.
    if ((kind != DYN_B && kind != DYN_BL) || condition < 0 || condition > 14 || !label)
        Refuse();
    condition_ = uint32_t(condition);
    C_dyn_node* node = Insn(kind == DYN_BL ? 0x0B000000 : 0x0A000000, 0, kind == DYN_BL ? RegBit(DYN_LR) : 0);
    // A branch does not record a write of PC, so this flag is what stops later instructions from
    // being scheduled above it.
    node->barrier = true;
    node->label = label;
    Append(node);
}

void C_dyn_code_imp::MulConst(int rd, int rm, int32_t k) {
    // rd holds the partial product while rm is still needed.
    if (rd == rm)
        Refuse();
    enum : uint8_t { RM, RD, NONE };
    // One step computes rd = rn op (rm << lsl), or a shifted MOV when rn is NONE.
    struct C_step {
        uint8_t op, rn, rm, lsl;
    };
    struct C_sequence {
        uint8_t count;
        C_step steps[2];
    };
    // Indexed by the factor. For 11, RSB gives 8 * rm - rm = 7 * rm, then ADD adds rm << 2, making
    // 11 * rm. Entry 0 only keeps the indexes straight, as 0 is handled below.
    static constexpr C_sequence kSequences[18] = {
        {0, {}},
        {1, {{DYN_MOV, NONE, RM, 0}}},
        {1, {{DYN_MOV, NONE, RM, 1}}},
        {1, {{DYN_ADD, RM, RM, 1}}},
        {1, {{DYN_MOV, NONE, RM, 2}}},
        {1, {{DYN_ADD, RM, RM, 2}}},
        {2, {{DYN_MOV, NONE, RM, 1}, {DYN_ADD, RD, RD, 1}}},
        {1, {{DYN_RSB, RM, RM, 3}}},
        {1, {{DYN_MOV, NONE, RM, 3}}},
        {1, {{DYN_ADD, RM, RM, 3}}},
        {2, {{DYN_MOV, NONE, RM, 1}, {DYN_ADD, RD, RD, 2}}},
        {2, {{DYN_RSB, RM, RM, 3}, {DYN_ADD, RD, RM, 2}}},
        {2, {{DYN_ADD, RM, RM, 1}, {DYN_MOV, NONE, RD, 2}}},
        {2, {{DYN_ADD, RM, RM, 3}, {DYN_ADD, RD, RM, 2}}},
        {2, {{DYN_RSB, RM, RM, 3}, {DYN_ADD, RD, RD, 0}}},
        {1, {{DYN_RSB, RM, RM, 4}}},
        {1, {{DYN_MOV, NONE, RM, 4}}},
        {1, {{DYN_ADD, RM, RM, 4}}},
    };
    // A condition or S given for the product covers the whole sequence: the condition every
    // instruction, the flags the last one.
    uint32_t condition = condition_;
    bool flags = set_flags_;
    // Append clears the pending state after each instruction, so it is set again before every
    // step. Setting S earlier than the last step could change the flags that a later conditional
    // step tests.
    auto prepare = [&](bool last) {
        condition_ = condition;
        set_flags_ = last && flags;
    };
    // Other factors are loaded into rd first and so must be encodable: 100 works, 257 is refused.
    // For 0 the MOV alone is the product and carries S.
    if (k < 0 || k > 17 || k == 0) {
        prepare(k == 0);
        OpImm(DYN_MOV, rd, DYN_NO_REG, k);
        if (k != 0) {
            prepare(true);
            // rd goes in as the second factor, which keeps the destination apart from the first
            // one.
            OpRegShift(DYN_MUL, rd, rm, rd, DYN_LSL, 0);
        }
        return;
    }
    const C_sequence& seq = kSequences[k];
    for (int i = 0; i < seq.count; ++i) {
        const C_step& st = seq.steps[i];
        auto reg = [&](uint8_t which) { return which == RM ? rm : which == RD ? rd : DYN_NO_REG; };
        prepare(i == seq.count - 1);
        OpRegShift(st.op, rd, reg(st.rn), reg(st.rm), DYN_LSL, st.lsl);
    }
}

// Pass false for a forward reference and place the label later. Link refuses a label that is used
// but not placed.
C_dyn_node* C_dyn_code_imp::NewLabel(bool place_now) {
    C_dyn_node* node = NewNode(DYN_NODE_LABEL);
    if (place_now)
        Append(node);
    return node;
}

void C_dyn_code_imp::PlaceLabel(C_dyn_node* label) {
    // Placing a node twice would tear the list apart.
    if (!label || label->placed || (label->kind != DYN_NODE_LABEL && label->kind != DYN_NODE_DATA))
        Refuse();
    // Data blocks are placed here as well and can serve as the label of a load.
    Append(label);
}

C_dyn_node* C_dyn_code_imp::NewData(const void* bytes, int32_t length) {
    if (length < 0 || (length > 0 && !bytes))
        Refuse();
    C_dyn_node* node = NewNode(DYN_NODE_DATA);
    node->length = length;
    // The bytes are copied, so the caller's buffer is free afterwards. Link adds no padding after
    // a block; an odd length needs an Align before the next instruction.
    node->bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
    return node;
}

void C_dyn_code_imp::DcdLabel(C_dyn_node* label) {
    if (!label)
        Refuse();
    C_dyn_node* node = NewNode(DYN_NODE_ADDRESS);
    node->length = 4;
    node->label = label;
    Append(node);
}

// Patches the node's word for its label, by instruction class.
void C_dyn_code_imp::Resolve(C_dyn_node* node) const {
    const C_dyn_node* label = node->label;
    if (!label->placed)
        Refuse();
    if (node->kind == DYN_NODE_ADDRESS) {
        // A negative addend that goes below zero wraps to a huge value and is caught by the same
        // range check.
        uint64_t address = label->address + uint64_t(int64_t(node->addend));
        if (address > UINT32_MAX)
            Refuse();
        node->word = uint32_t(address);
        return;
    }
    // In ARM state PC reads as the instruction's address plus 8. From 0x110 to a label at 0x100
    // the distance is 0x100 - 0x118 = -24.
    int64_t distance = int64_t(label->address) - int64_t(node->address + 8) + node->addend;
    uint64_t magnitude = distance < 0 ? 0 - uint64_t(distance) : uint64_t(distance);
    uint32_t up = distance < 0 ? 0 : kUpBit;
    uint32_t& word = node->word;
    // Bits 25-27 tell the classes apart: 5 is a branch, 1 the ADD from LdrLabel, 2 a core load or
    // store, 6 a coprocessor one.
    switch ((word >> 25) & 7) {
    case 5: {
        int64_t words = distance / 4;
        // The field is a signed count of words in 24 bits, about 32 MiB either way. The -24 above
        // is stored as -6.
        if (distance % 4 || words < -(1 << 23) || words >= (1 << 23))
            Refuse();
        word = (word & 0xFF000000) | (uint32_t(words) & 0x00FFFFFF);
        return;
    }
    case 1: {
        uint32_t field;
        if (magnitude > UINT32_MAX || !EncodeRotated(uint32_t(magnitude), &field))
            Refuse();
        word = (word & ~(0xFu << 21 | 0xFFFu)) | uint32_t(distance < 0 ? DYN_SUB : DYN_ADD) << 21 | field;
        return;
    }
    case 2:
        if (magnitude > 4095)
            Refuse();
        word = (word & ~(kUpBit | 0xFFFu)) | up | uint32_t(magnitude);
        return;
    case 6:
        word = (word & ~(kUpBit | 0xFFu)) | up | CoprocessorOffset(word, magnitude);
        return;
    default:
        Refuse();
    }
}

void C_dyn_code_imp::Link(std::optional<uint32_t> link_base) {
    const uint32_t alignment = std::max(largest_alignment_, 4u);
    uint64_t size = 0;
    size_t functions = 0;
    // The first pass only measures. The padding of an alignment depends on the size so far, so
    // nodes must be taken in list order.
    for (const C_dyn_node* n = first_; n; n = n->next) {
        size += NodeSize(n, size);
        functions += n->entry;
    }
    // Padding is computed from the block start, so a base that is not aligned itself would spoil
    // every Align.
    if (size > UINT32_MAX || (link_base && *link_base % alignment))
        Refuse();
    // The old entries point into the block that FreeCode releases, so they are cleared with it.
    entries_.assign(functions, nullptr);
    FreeCode();

    // The extra alignment - 1 bytes leave room to move the start up to an aligned address.
    code_reserved_ = size_t(size) + alignment - 1;
    code_base_ = static_cast<uint8_t*>(platform::ExecMemoryAlloc(code_reserved_));
    // On failure the entries stay null and the code size stays 0, which is how a caller sees it.
    if (!code_base_) {
        FreeNodes();
        return;
    }
    uintptr_t base = reinterpret_cast<uintptr_t>(code_base_);
    // A block at 0x1006 with alignment 16 starts 10 bytes in, at 0x1010.
    code_start_ = code_base_ + ((alignment - base % alignment) % alignment);
    code_size_ = uint32_t(size);
    // With link_base the addresses are those of the place where the code will run, while entries_
    // still points into this block.
    const uint64_t start_address = link_base ? *link_base : reinterpret_cast<uintptr_t>(code_start_);

    uint64_t offset = 0;
    size_t entry = 0;
    for (C_dyn_node* n = first_; n; n = n->next) {
        // An alignment node takes its padding before its address is set, other nodes add their
        // size after. Entries are never moved, so their indexes follow the BeginFunction calls.
        offset += n->kind == DYN_NODE_ALIGN ? NodeSize(n, offset) : 0;
        n->address = start_address + offset;
        if (n->entry)
            entries_[entry++] = code_start_ + offset;
        offset += n->kind == DYN_NODE_ALIGN ? 0 : NodeSize(n, offset);
    }

    // Patching needs a second pass, because a label may lie further down the list than its user.
    for (C_dyn_node* n = first_; n; n = n->next) {
        if (n->label)
            Resolve(n);
        uint8_t* at = code_start_ + (n->address - start_address);
        if (n->kind == DYN_NODE_DATA)
            std::memcpy(at, n->bytes.data(), n->bytes.size());
        else if (n->kind == DYN_NODE_INSTRUCTION || n->kind == DYN_NODE_ADDRESS)
            for (int i = 0; i < 4; ++i)
                at[i] = uint8_t(n->word >> (8 * i)); // ARM code is little-endian
    }

    // Done after the last write to the block. A failure here leaves the same state as a failed
    // allocation.
    if (!platform::ExecMemoryProtect(code_base_, code_reserved_)) {
        FreeCode();
        entries_.assign(functions, nullptr);
    }
    // Labels and data nodes from before this point must not be used again; the next operation
    // starts a new list.
    FreeNodes();
}

void* C_dyn_code_imp::GetEntry(int index) const {
    // Null for an index out of range and also for each function after a failed Link.
    return index >= 0 && size_t(index) < entries_.size() ? entries_[size_t(index)] : nullptr;
}

void C_dyn_code_imp::FreeNodes() {
    nodes_.clear();
    first_ = last_ = nullptr;
    frame_size_ = 0;
    largest_alignment_ = 0;
}

void C_dyn_code_imp::FreeCode() {
    // Runs with no block held too, as on the first Link, so ExecMemoryFree may be given null.
    platform::ExecMemoryFree(code_base_, code_reserved_);
    code_base_ = code_start_ = nullptr;
    code_reserved_ = 0;
    code_size_ = 0;
}
