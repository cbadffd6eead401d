// The run-time ARM code generator: emitted words against the cross-assembler, refusals, linking,
// the move-up scheduler, and generated code run in an ARMv5TE emulator.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/dyncode/dyn_code.h"
#include "support/arm_emulator.h"

namespace {

using C_code_ptr = std::unique_ptr<C_dyn_code>;
C_code_ptr NewCode() {
    // The unique_ptr takes over the raw pointer from CreateDynCode and deletes the generator when
    // the test ends.
    return C_code_ptr(CreateDynCode());
}

// Puts each word together from its bytes, lowest first, so the result depends on neither the
// host's byte order nor the alignment of the block. Call it after Link, since there is no code
// before that.
std::vector<uint32_t> Words(const C_dyn_code& code) {
    std::vector<uint32_t> words(code.GetCodeSize() / 4);
    for (size_t i = 0; i < words.size(); ++i) {
        const uint8_t* p = code.GetCode() + 4 * i;
        words[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    return words;
}

std::string Hex(const std::vector<uint32_t>& words) {
    std::string out;
    for (uint32_t w : words) {
        // A space, eight digits and the terminator need 10 bytes, so 12 are enough. The fixed
        // form, lower case with single spaces, lets tests compare whole blocks as text.
        char buf[12];
        std::snprintf(buf, sizeof buf, "%s%08x", out.empty() ? "" : " ", w);
        out += buf;
    }
    return out;
}

void Nop(C_dyn_code& code) {
    // MOV r0, r0, encoded e1a00000: one word that changes nothing, used to put a known distance
    // between a label and an instruction.
    code.OpReg(DYN_MOV, 0, DYN_NO_REG, 0);
}

// ---- Encoding table (tests/base/dyncode/arm_encodings.txt, words made by make_arm_encodings.py)

std::string Trim(const std::string& s) {
    // Strips spaces only; tabs stay. For a blank string both searches return npos, so the test for
    // it must come before substr.
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

void ApplyModifier(C_dyn_code& code, const std::string& m) {
    // Turns one modifier word of a table row into the matching setter. The setting applies to an
    // instruction emitted afterwards, so the caller runs this right before the call it belongs to.
    // For cond=N the number after the five characters of the prefix is passed on.
    if (m == "byte")
        code.SetByte();
    else if (m == "half")
        code.SetHalf();
    else if (m == "sbyte")
        code.SetSignedByte();
    else if (m == "shalf")
        code.SetSignedHalf();
    else if (m == "flags")
        code.SetFlags();
    else if (m.rfind("cond=", 0) == 0)
        code.SetCondition(std::stoi(m.substr(5)));
    else
        ADD_FAILURE() << "unknown modifier " << m;
}

// Performs one call of a row; returns the index of the word to check when the call has a label
// argument, else nothing (all words are checked).
std::optional<size_t> Perform(C_dyn_code& code, const std::string& text) {
    // A row reads as lower-case modifiers, then a call name starting with a capital, then its
    // arguments. The first loop stops at the name, and the second takes the rest as arguments.
    std::istringstream in(text);
    std::vector<std::string> modifiers;
    std::string name, tok;
    while (in >> tok) {
        // The cast matters because isupper is undefined for negative char values.
        if (std::isupper(static_cast<unsigned char>(tok[0]))) {
            name = tok;
            break;
        }
        modifiers.push_back(tok);
    }
    std::vector<int64_t> a;
    std::optional<int> at;
    while (in >> tok) {
        // @n stands for a label n words away from the instruction. A 0 is stored in its place so
        // that later arguments keep their index: the offset of LdrLabel is still argument 3.
        if (tok[0] == '@') {
            at = std::stoi(tok.substr(1));
            a.push_back(0);
        } else {
            // Parsed as 64 bits so that both -1 and 0xFFFFFFFF are accepted; base 0 allows decimal
            // and hex.
            a.push_back(std::stoll(tok, nullptr, 0));
        }
    }
    // Missing arguments read as 0. Going through uint32_t gives the same bits for either spelling:
    // 0xFFFFFFFF becomes -1 in s.
    auto arg = [&](size_t i) { return i < a.size() ? a[i] : 0; };
    auto u = [&](size_t i) { return uint32_t(arg(i)); };
    auto s = [&](size_t i) { return int32_t(uint32_t(arg(i))); };

    C_dyn_node* label = nullptr;
    std::optional<size_t> checked;
    // A label at or before the instruction is placed first and followed by -n Nops. For @-2 the
    // words are Nop, Nop, instruction, so word 2 is checked. The index counts from the start of
    // the block, so it fits only when this call is the first in the row to emit code.
    if (at && *at <= 0) {
        label = code.NewLabel(true);
        for (int i = 0; i < -*at; ++i)
            Nop(code);
        checked = size_t(-*at);
    } else if (at) {
        label = code.NewLabel(false);
        checked = 0;
    }
    // Applied after the leading Nops and before the call; set any earlier, they would land on a
    // Nop.
    for (const std::string& m : modifiers)
        ApplyModifier(code, m);
    if (name == "OpImm")
        code.OpImm(u(0), s(1), s(2), s(3));
    else if (name == "OpReg")
        code.OpReg(u(0), s(1), s(2), s(3));
    else if (name == "OpReg2")
        code.OpReg2(u(0), s(1), s(2));
    else if (name == "OpRegShift")
        code.OpRegShift(u(0), s(1), s(2), s(3), s(4), s(5));
    else if (name == "MulLong")
        code.MulLong(u(0), s(1), s(2), s(3), s(4));
    else if (name == "MulConst")
        code.MulConst(s(0), s(1), s(2));
    else if (name == "Cdp")
        code.Cdp(u(0), s(1), s(2), s(3), s(4));
    else if (name == "BeginFunction")
        code.BeginFunction(u(0));
    else if (name == "EndFunction")
        code.EndFunction();
    else if (name == "Branch")
        code.Branch(s(0), s(1), label);
    else if (name == "LdrLabel")
        code.LdrLabel(u(0), s(1), label, s(3));
    else
        ADD_FAILURE() << "unknown call " << name;
    // For @3 the one-word instruction is word 0, two Nops follow, and the label then stands at
    // word 3.
    if (at && *at > 0) {
        for (int i = 1; i < *at; ++i)
            Nop(code);
        code.PlaceLabel(label);
    }
    return checked;
}

TEST(DynCodeEncoding, TableMatchesAssembler) {
    std::ifstream table(std::string(TUNELOFT_TEST_SOURCE_DIR) + "/base/dyncode/arm_encodings.txt");
    ASSERT_TRUE(table.is_open());
    std::string line;
    int line_number = 0, rows = 0;
    while (std::getline(table, line)) {
        ++line_number;
        // The blank test comes first, so line[0] exists when it is read.
        if (Trim(line).empty() || line[0] == '#')
            continue;
        // Columns are the calls, a text that appears only in the trace, and the expected words.
        // The last is compared as a string, so it must be written just as Hex prints it.
        std::vector<std::string> cols;
        std::istringstream split(line);
        for (std::string col; std::getline(split, col, '|');)
            cols.push_back(Trim(col));
        ASSERT_GE(cols.size(), 3u) << "line " << line_number;
        SCOPED_TRACE("line " + std::to_string(line_number) + ": " + cols[0] + " (" + cols[1] + ")");

        C_code_ptr code = NewCode();
        std::optional<size_t> checked;
        std::istringstream calls(cols[0]);
        // Commas separate calls and spaces separate arguments. All calls of a row build into one
        // block, and the result of the last one decides whether a single word or the whole block
        // is compared.
        for (std::string call; std::getline(calls, call, ',');)
            checked = Perform(*code, call);
        code->Link();
        std::vector<uint32_t> words = Words(*code);
        if (checked) {
            // The index must be inside the block before it is used on the next line.
            ASSERT_LT(*checked, words.size());
            words = {words[*checked]};
        }
        EXPECT_EQ(Hex(words), cols[2]);
        ++rows;
    }
    // Without this a table holding nothing but comments would pass.
    EXPECT_GT(rows, 0);
}

// ---- Refusals

struct C_fatal_case {
    const char* what;
    // A plain function pointer, so the builders below must be lambdas without captures; shared
    // data such as kFourBytes therefore lives at namespace scope.
    void (*build)(C_dyn_code&);
};

const uint8_t kFourBytes[4] = {1, 2, 3, 4};

// Each row makes one refused request, some while building and some not until Link. The test sees
// just the exit, not which call caused it, so the other calls in a row must be acceptable ones.
// ARM data-processing immediates are 8 bits rotated right by an even count; 0x101 spans 9 bits and
// has no such form.
const C_fatal_case kFatalCases[] = {
    {"ADD #0x101 has no rotated form", [](C_dyn_code& c) { c.OpImm(DYN_ADD, 0, 0, 0x101); }},
    {"CMP #-1 is not turned into CMN", [](C_dyn_code& c) { c.OpImm(DYN_CMP, DYN_NO_REG, 1, -1); }},
    {"LDR offset 4096", [](C_dyn_code& c) { c.OpImm(DYN_LDR, 0, 1, 4096); }},
    {"LDR offset INT_MIN", [](C_dyn_code& c) { c.OpImm(DYN_LDR, 0, 1, INT32_MIN); }},
    {"LDRH offset 256",
     [](C_dyn_code& c) {
         // Halfword loads have an 8-bit offset field where word loads have 12 bits, so 256 is the
         // first value that does not fit.
         c.SetHalf();
         c.OpImm(DYN_LDR, 0, 1, 256);
     }},
    {"LDRH with a shifted register",
     [](C_dyn_code& c) {
         // The halfword encoding has no room for a shift of the index register.
         c.SetHalf();
         c.OpRegShift(DYN_LDR, 0, 1, 2, DYN_LSL, 2);
     }},
    {"signed store",
     [](C_dyn_code& c) {
         // ARM has signed loads but no signed stores: a store just writes the low bits.
         c.SetSignedHalf();
         c.OpImm(DYN_STR, 0, 1, 4);
     }},
    {"PLD with the halfword modifier",
     [](C_dyn_code& c) {
         c.SetHalf();
         c.OpImm(DYN_PLD, DYN_NO_REG, 1, 4);
     }},
    {"MUL with all registers equal", [](C_dyn_code& c) { c.OpReg(DYN_MUL, 1, 1, 1); }},
    {"MUL with a shift", [](C_dyn_code& c) { c.OpRegShift(DYN_MUL, 1, 2, 3, DYN_LSL, 1); }},
    {"MLA with all factors the destination", [](C_dyn_code& c) { c.MulLong(DYN_MLA, 1, 1, 1, 2); }},
    {"LSL #32", [](C_dyn_code& c) { c.OpRegShift(DYN_MOV, 1, DYN_NO_REG, 2, DYN_LSL, 32); }},
    {"ASR by -32 is LSL #32", [](C_dyn_code& c) { c.OpRegShift(DYN_MOV, 1, DYN_NO_REG, 2, DYN_ASR, -32); }},
    {"LSR #33", [](C_dyn_code& c) { c.OpRegShift(DYN_MOV, 1, DYN_NO_REG, 2, DYN_LSR, 33); }},
    {"shift type 4", [](C_dyn_code& c) { c.OpRegShift(DYN_MOV, 1, DYN_NO_REG, 2, 4, 1); }},
    {"register 16 in a plain operation", [](C_dyn_code& c) { c.OpReg(DYN_ADD, 16, 1, 2); }},
    {"MUL through OpImm", [](C_dyn_code& c) { c.OpImm(DYN_MUL, 1, 2, 3); }},
    {"MLA through OpRegShift", [](C_dyn_code& c) { c.OpRegShift(DYN_MLA, 1, 2, 3, DYN_LSL, 0); }},
    {"MUL through MulLong", [](C_dyn_code& c) { c.MulLong(DYN_MUL, 1, 2, 3, 4); }},
    {"MulConst with rd = rm", [](C_dyn_code& c) { c.MulConst(1, 1, 3); }},
    {"MulConst with a constant MOV cannot hold", [](C_dyn_code& c) { c.MulConst(1, 2, 0x101); }},
    {"MovImm with bits below the window", [](C_dyn_code& c) { c.MovImm(0, 0x101); }},
    {"MovImm of INT_MIN", [](C_dyn_code& c) { c.MovImm(0, INT32_MIN); }},
    {"template immediate above 7", [](C_dyn_code& c) { c.OpImm(0x2E000010, 1, 2, 8); }},
    {"template immediate above 255", [](C_dyn_code& c) { c.OpImm(0x9E000000, 1, 2, 256); }},
    {"coprocessor offset of 256 bytes", [](C_dyn_code& c) { c.OpImm(0xFD800000, 2, 3, 256); }},
    {"coprocessor word offset not a multiple of 4", [](C_dyn_code& c) { c.OpImm(0xFD900100, 2, 3, 6); }},
    {"Cdp opcode 8", [](C_dyn_code& c) { c.Cdp(0x8E000000, 1, 2, 3, 8); }},
    {"Cdp with another template", [](C_dyn_code& c) { c.Cdp(0x7E000000, 1, 2, 3, 0); }},
    {"template class 3", [](C_dyn_code& c) { c.OpImm(0x3E000000, 1, 2, 0); }},
    {"branch kind 34", [](C_dyn_code& c) { c.Branch(34, DYN_AL, c.NewLabel(true)); }},
    {"branch condition 15", [](C_dyn_code& c) { c.Branch(DYN_B, 15, c.NewLabel(true)); }},
    {"condition 16", [](C_dyn_code& c) { c.SetCondition(16); }},
    {"LdrLabel with the halfword modifier",
     [](C_dyn_code& c) {
         // The label is made before SetHalf, so that nothing stands between the modifier and the
         // instruction it is meant for.
         C_dyn_node* l = c.NewLabel(true);
         c.SetHalf();
         c.LdrLabel(DYN_LDR, 0, l, 0);
     }},
    {"LdrLabel with ADD", [](C_dyn_code& c) { c.LdrLabel(DYN_ADD, 0, c.NewLabel(true), 0); }},
    {"Align(0)", [](C_dyn_code& c) { c.Align(0); }},
    {"Align(12)", [](C_dyn_code& c) { c.Align(12); }},
    {"negative data length", [](C_dyn_code& c) { c.NewData(kFourBytes, -4); }},
    {"placing a label twice",
     [](C_dyn_code& c) {
         // NewLabel(true) has already placed the label, which makes the next call the second
         // placement.
         C_dyn_node* l = c.NewLabel(true);
         c.PlaceLabel(l);
     }},
    {"unplaced label at link",
     [](C_dyn_code& c) {
         // Branching to an unplaced label is allowed while building, because forward branches need
         // it. The distance is worked out at Link, so the refusal comes there.
         c.Branch(DYN_B, DYN_AL, c.NewLabel(false));
         c.Link();
     }},
    {"unplaced data at link",
     [](C_dyn_code& c) {
         // NewData alone gives the bytes no position; they get one through PlaceLabel.
         c.LdrLabel(DYN_LDR, 0, c.NewData(kFourBytes, 4), 0);
         c.Link();
     }},
    {"address word of an unplaced label",
     [](C_dyn_code& c) {
         c.DcdLabel(c.NewLabel(false));
         c.Link(0x10000);
     }},
    {"branch beyond 32 MiB",
     [](C_dyn_code& c) {
         C_dyn_node* l = c.NewLabel(true);
         // A branch holds a signed 24-bit word offset from its own address plus 8, so it reaches
         // back 32 MiB at most. With 32 MiB of data in between, the distance is 32 MiB + 8.
         std::vector<uint8_t> big(32u << 20);
         c.PlaceLabel(c.NewData(big.data(), int32_t(big.size())));
         c.Branch(DYN_B, DYN_AL, l);
         c.Link();
     }},
    {"PC-relative load beyond 4095",
     [](C_dyn_code& c) {
         C_dyn_node* l = c.NewLabel(false);
         c.LdrLabel(DYN_LDR, 0, l, 0);
         // The load sits at 0 and its PC reads as 8. The label is at 4 + 4100 = 4104, so the
         // distance is 4096, one more than the 12-bit offset field can hold.
         std::vector<uint8_t> gap(4100);
         c.PlaceLabel(c.NewData(gap.data(), int32_t(gap.size())));
         c.PlaceLabel(l);
         c.Link();
     }},
    {"address computation without a rotated form",
     [](C_dyn_code& c) {
         // Label and instruction are both at 0 and PC reads as 8, so the distance is 0x10D - 8 =
         // 0x105, which spans 9 bits and has no rotated form.
         c.LdrLabel(DYN_MOV, 0, c.NewLabel(true), 0x101 + 4 + 8);
         c.Link();
     }},
    {"coprocessor label distance not a multiple of 4",
     [](C_dyn_code& c) {
         C_dyn_node* l = c.NewLabel(false);
         // The label comes to stand at 4, so the distance is 4 + 1 - 8 = -3, which a field counted
         // in words cannot express.
         c.LdrLabel(0xFD900100, 2, l, 1);
         c.PlaceLabel(l);
         c.Link();
     }},
    {"link base off the alignment",
     [](C_dyn_code& c) {
         c.Align(16);
         // 0x10008 is a multiple of 8 but not of the 16 asked for, so addresses aligned within the
         // block would be off at that base.
         c.Link(0x10008);
     }},
};

TEST(DynCodeDeathTest, RefusalsAreFatal) {
    // In this style each child process starts the test program afresh and runs up to its own death
    // test, instead of continuing from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const C_fatal_case& fc : kFatalCases) {
        SCOPED_TRACE(fc.what);
        // The block runs in a child process, so the exit does not end the loop. If build returns
        // normally, the child reports that it did not die and the row fails. The exit code and the
        // message on stderr must both match.
        EXPECT_EXIT(
            {
                C_dyn_code* code = CreateDynCode();
                fc.build(*code);
                delete code;
            },
            testing::ExitedWithCode(1), "Fatal error: DynC\n");
    }
}

// ---- Linking

TEST(DynCodeLink, EntriesFollowFunctionsInListOrder) {
    C_code_ptr code = NewCode();
    // Nothing has been linked yet, so there is neither an entry nor a code block.
    EXPECT_EQ(code->GetEntry(0), nullptr);
    EXPECT_EQ(code->GetCode(), nullptr);
    Nop(*code);
    code->BeginFunction(0);
    code->EndFunction();
    code->BeginFunction(8);
    code->EndFunction();
    code->Link();
    const uint8_t* start = code->GetCode();
    // One Nop takes 4 bytes, so the first function starts at 4. Its entry and return take a word
    // each, which puts the second at 12. Indexes past the last function or below 0 give null.
    EXPECT_EQ(static_cast<uint8_t*>(code->GetEntry(0)), start + 4);
    EXPECT_EQ(static_cast<uint8_t*>(code->GetEntry(1)), start + 12);
    EXPECT_EQ(code->GetEntry(2), nullptr);
    EXPECT_EQ(code->GetEntry(-1), nullptr);
    // Word 3 is the entry of the second function: it pushes r4 to r11 and lr.
    EXPECT_EQ(Words(*code)[3], 0xE92D4FF0u);
}

TEST(DynCodeLink, RelinkReplacesTheCode) {
    C_code_ptr code = NewCode();
    code->BeginFunction(0);
    code->OpImm(DYN_MOV, 0, DYN_NO_REG, 1);
    code->EndFunction();
    code->Link();
    // Link has consumed the first list, so the second block holds just this MOV. The function of
    // the first block is gone as well, hence the null entry below.
    code->OpImm(DYN_MOV, 0, DYN_NO_REG, 2);
    code->Link();
    EXPECT_EQ(Hex(Words(*code)), "e3a00002");
    EXPECT_EQ(code->GetEntry(0), nullptr);
}

TEST(DynCodeLink, AlignmentCountsFromTheBlockStartAndAddressWordsUseTheLinkBase) {
    C_code_ptr code = NewCode();
    Nop(*code);
    // The Nop ends at 4, so three zero words pad the block up to 16, where the data goes. Its
    // address word is the link base plus that offset: 0x40000 + 0x10 = 0x40010. The base is
    // separate from where the block lies in memory, which must itself be on a multiple of 16.
    code->Align(16);
    const uint32_t value = 0xDEADBEEF;
    C_dyn_node* data = code->NewData(&value, 4);
    code->PlaceLabel(data);
    code->DcdLabel(data);
    code->Link(0x40000);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(code->GetCode()) % 16, 0u);
    EXPECT_EQ(Hex(Words(*code)), "e1a00000 00000000 00000000 00000000 deadbeef 00040010");
}

TEST(DynCodeLink, WithoutAlignRequestsTheBlockIsWordAligned) {
    C_code_ptr code = NewCode();
    code->BeginFunction(0);
    code->EndFunction();
    code->Link();
    ASSERT_NE(code->GetCode(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(code->GetCode()) % 4, 0u);
    // An empty function is two words, the push at entry and the return.
    EXPECT_EQ(code->GetCodeSize(), 8u);
}

// ---- Scheduler

struct C_schedule_case {
    const char* what;
    void (*build)(C_dyn_code&);
    const char* words;
};

void AddR2R3(C_dyn_code& c) {
    // Reads r2 and r3 and writes r2, so a scheduled instruction that writes r2 must not pass it.
    c.OpReg(DYN_ADD, 2, 2, 3);
} // e0822003
void MovR4(C_dyn_code& c) {
    // Touches r4 alone and sets no flags, so the scheduled instructions in these rows can pass it.
    // In the rows about a barrier it stands between barrier and candidate: one step up shows that
    // scheduling is on, and stopping there shows the barrier.
    c.OpImm(DYN_MOV, 4, DYN_NO_REG, 1);
} // e3a04001
void ScheduledLoad(C_dyn_code& c, int rd) {
    // The mark must come right before the instruction it covers. The load reads r0, which the
    // other instructions in the table do not write, so a conflict can come only from rd or from
    // memory order.
    c.SetSchedule();
    c.OpImm(DYN_LDR, rd, 0, 0); // e59r0000
}

const C_schedule_case kScheduleCases[] = {
    {"an independent load moves in front of both",
     [](C_dyn_code& c) {
         AddR2R3(c);
         MovR4(c);
         ScheduledLoad(c, 7);
     },
     "e5907000 e0822003 e3a04001"},
    {"a load into the ADD's register stays behind it",
     [](C_dyn_code& c) {
         AddR2R3(c);
         MovR4(c);
         // Moved above the ADD, the loaded r2 would be overwritten by the ADD's result.
         ScheduledLoad(c, 2);
     },
     "e0822003 e5902000 e3a04001"},
    {"a label stops the walk",
     [](C_dyn_code& c) {
         AddR2R3(c);
         // A jump to this label must still run the load, so the load may not end up in front of
         // it.
         c.NewLabel(true);
         MovR4(c);
         ScheduledLoad(c, 7);
     },
     "e0822003 e5907000 e3a04001"},
    {"a function entry stops the walk",
     [](C_dyn_code& c) {
         c.BeginFunction(0);
         MovR4(c);
         ScheduledLoad(c, 7);
     },
     "e92d4ff0 e5907000 e3a04001"},
    {"nothing moves past the return",
     [](C_dyn_code& c) {
         c.EndFunction();
         // In front of the return this load would run on the way out of the function, which it did
         // not do where it was written.
         ScheduledLoad(c, 7);
     },
     "e8bd8ff0 e5907000"},
    {"a conditional instruction does not pass a CMP",
     [](C_dyn_code& c) {
         // The NE condition reads the flags that CMP sets; above it the MOV would test older ones.
         c.OpReg(DYN_CMP, DYN_NO_REG, 0, 3);
         MovR4(c);
         c.SetSchedule();
         c.SetCondition(DYN_NE);
         c.OpImm(DYN_MOV, 5, DYN_NO_REG, 2);
     },
     "e1500003 13a05002 e3a04001"},
    {"an add with carry does not pass a flag setter",
     [](C_dyn_code& c) {
         // SetFlags turns the ADD into ADDS, whose carry the ADC takes in.
         c.SetFlags();
         c.OpReg(DYN_ADD, 1, 1, 2);
         MovR4(c);
         c.SetSchedule();
         c.OpReg(DYN_ADC, 5, 5, 6);
     },
     "e0911002 e0a55006 e3a04001"},
    {"a load does not pass a store",
     [](C_dyn_code& c) {
         // The two use different base registers, r2 and r0, which may still hold the same address,
         // so the order of store and load is kept.
         c.OpImm(DYN_STR, 1, 2, 0);
         MovR4(c);
         ScheduledLoad(c, 7);
     },
     "e5821000 e5907000 e3a04001"},
    {"a store does not pass a load",
     [](C_dyn_code& c) {
         c.OpImm(DYN_LDR, 1, 2, 0);
         MovR4(c);
         c.SetSchedule();
         c.OpImm(DYN_STR, 7, 0, 0);
     },
     "e5921000 e5807000 e3a04001"},
    {"loads pass loads",
     [](C_dyn_code& c) {
         c.OpImm(DYN_LDR, 1, 2, 0);
         ScheduledLoad(c, 7);
     },
     "e5907000 e5921000"},
    {"the flag covers one instruction",
     [](C_dyn_code& c) {
         AddR2R3(c);
         c.SetSchedule();
         MovR4(c);
         // The load comes after the marked MOV and has no mark itself, so it stays last although
         // nothing would keep it from moving.
         c.OpImm(DYN_LDR, 7, 0, 0);
     },
     "e3a04001 e0822003 e5907000"},
    {"a scheduled label stays in place",
     [](C_dyn_code& c) {
         // eafffffe is a branch by -2 words from PC, which is 8 ahead, so it jumps to itself. Had
         // the label moved in front of the ADD, the offset would be -3 words.
         AddR2R3(c);
         c.SetSchedule();
         C_dyn_node* l = c.NewLabel(true);
         c.Branch(DYN_B, DYN_AL, l);
     },
     "e0822003 eafffffe"},
};

TEST(DynCodeSchedule, MovesUpOnlyPastIndependentInstructions) {
    for (const C_schedule_case& sc : kScheduleCases) {
        SCOPED_TRACE(sc.what);
        C_code_ptr code = NewCode();
        sc.build(*code);
        code->Link();
        EXPECT_EQ(Hex(Words(*code)), sc.words);
    }
}

// ---- Execution in the emulator

TEST(DynCodeRun, MulConstGivesTheProduct) {
    // Function i multiplies by constants[i], so the two loops must use the same order. Products
    // are taken modulo 2^32: 0x80000001 * 3 gives 0x80000003.
    const int32_t constants[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 100, 255, -3};
    const uint32_t inputs[] = {0, 1, uint32_t(-7), 0x12345, 0x80000001};
    C_code_ptr code = NewCode();
    for (int32_t k : constants) {
        code->BeginFunction(0);
        code->MulConst(0, 1, k);
        code->EndFunction();
    }
    test::C_arm_emulator emu;
    // The four values passed to Call are r0 to r3. x goes into r1, and r0 starts as 0xFFFF, so a
    // function that failed to write its result would show, even for k = 0.
    emu.Load(*code);
    for (size_t i = 0; i < std::size(constants); ++i)
        for (uint32_t x : inputs)
            EXPECT_EQ(emu.Call(emu.Entry(*code, int(i)), {0xFFFF, x, 0, 0}), x * uint32_t(constants[i]))
                << "k = " << constants[i] << ", x = " << int32_t(x);
}

TEST(DynCodeRun, ConditionalMulConstLeavesTheDestinationWhenFalse) {
    C_code_ptr code = NewCode();
    code->BeginFunction(0);
    code->OpImm(DYN_CMP, DYN_NO_REG, 2, 0);
    code->SetCondition(DYN_EQ);
    // Both instructions have to carry the EQ condition. With r2 = 0 the result is 7 * 6 = 42; with
    // r2 = 1 the old 5 must remain, which it would not if either instruction ran regardless.
    code->MulConst(0, 1, 6); // two instructions
    code->EndFunction();
    test::C_arm_emulator emu;
    emu.Load(*code);
    EXPECT_EQ(emu.Call(emu.Entry(*code, 0), {5, 7, 0, 0}), 42u);
    EXPECT_EQ(emu.Call(emu.Entry(*code, 0), {5, 7, 1, 0}), 5u);
}

TEST(DynCodeRun, MovImmLeavesTheValue) {
    // Each value, or its bitwise complement, is 8 bits at an even rotation: 0x3FC00 is 0xFF << 10,
    // -0x3FC01 is the complement of that, and 0xF0FFFFFF is the complement of 0x0F000000.
    const int32_t values[] = {
        0, 1, 255, 256, 0x104, 0x3FC00, 0x3FC00000, -1, -256, -0x3FC01, int32_t(0xF0FFFFFF)};
    C_code_ptr code = NewCode();
    for (int32_t v : values) {
        code->BeginFunction(0);
        code->MovImm(0, v);
        code->EndFunction();
    }
    test::C_arm_emulator emu;
    emu.Load(*code);
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(emu.Call(emu.Entry(*code, int(i)), {0xFFFF, 0, 0, 0}), uint32_t(values[i]))
            << "value " << values[i];
}

TEST(DynCodeRun, SaturatingArithmetic) {
    struct C_case {
        uint32_t op;
        int32_t a, b, result;
    };
    // The first operand is in r0, the second in r1. Doubling saturates by itself before the sum: 2
    // * 0x40000000 becomes INT32_MAX, and adding 1 stays there. In the last row 2 * INT32_MIN
    // becomes INT32_MIN, and 0 minus that is cut to INT32_MAX.
    const C_case cases[] = {
        {DYN_QADD, 5, 7, 12},
        {DYN_QADD, INT32_MAX, 1, INT32_MAX},
        {DYN_QADD, INT32_MIN, -1, INT32_MIN},
        {DYN_QSUB, 5, 7, -2},
        {DYN_QSUB, INT32_MIN, 1, INT32_MIN},
        {DYN_QSUB, INT32_MAX, -1, INT32_MAX},
        {DYN_QDADD, 10, 3, 16}, // the second operand is doubled
        {DYN_QDADD, 1, 0x40000000, INT32_MAX},
        {DYN_QDSUB, 10, 3, 4},
        {DYN_QDSUB, 0, INT32_MIN, INT32_MAX},
    };
    C_code_ptr code = NewCode();
    for (const C_case& c : cases) {
        code->BeginFunction(0);
        code->OpReg(c.op, 0, 0, 1);
        code->EndFunction();
    }
    test::C_arm_emulator emu;
    emu.Load(*code);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(
            int32_t(emu.Call(emu.Entry(*code, int(i)), {uint32_t(cases[i].a), uint32_t(cases[i].b), 0, 0})),
            cases[i].result)
            << "op " << cases[i].op << " (" << cases[i].a << ", " << cases[i].b << ")";
}

TEST(DynCodeRun, PcRelativeLoadsAndAddressesBothWays) {
    const uint32_t before_value = 0x11111111, after_values[2] = {0x22222222, 0x33333333};
    C_code_ptr code = NewCode();
    // Placed ahead of the function, so it lies at offset 0 and is reached with a negative
    // distance; after and literal lie behind the code and need positive ones.
    C_dyn_node* before = code->NewData(&before_value, 4);
    code->PlaceLabel(before);
    C_dyn_node* after = code->NewData(after_values, 8);
    C_dyn_node* literal = code->NewLabel(false);
    code->BeginFunction(0);
    code->LdrLabel(DYN_LDR, 0, after, 0);
    code->LdrLabel(DYN_LDR, 1, before, 0);
    code->OpReg(DYN_ADD, 0, 0, 1);
    code->LdrLabel(DYN_MOV, 2, after, 4); // ADD rd, PC, #...
    code->LdrLabel(DYN_LDR, 3, after, 4);
    code->LdrLabel(DYN_MOV, 12, before, -4); // SUB rd, PC, #...
    // r1 is free again, as the ADD above has used its first value. This load fetches the word that
    // DcdLabel writes, so r1 ends up holding the address of after.
    code->LdrLabel(DYN_LDR, 1, literal, 0);
    code->EndFunction();
    code->PlaceLabel(after);
    code->PlaceLabel(literal);
    code->DcdLabel(after);

    test::C_arm_emulator emu;
    emu.Load(*code);
    // 4 bytes of leading data, then nine words: the push, seven instructions and the return.
    // Adding or removing an instruction above changes the 9.
    const uint32_t after_address = test::C_arm_emulator::kCodeBase + 4 + 4 * 9;
    EXPECT_EQ(emu.Call(emu.Entry(*code, 0), {0, 0, 0, 0}), 0x33333333u);
    // r1, r2, r3 and r12 can be read after the call because the return restores just r4 to r11. r0
    // is 0x22222222 + 0x11111111, which happens to equal the second data word that r3 holds.
    EXPECT_EQ(emu.Reg(2), after_address + 4);
    EXPECT_EQ(emu.Reg(3), 0x33333333u);
    EXPECT_EQ(emu.Reg(12), test::C_arm_emulator::kCodeBase - 4);
    EXPECT_EQ(emu.Reg(1), after_address);
}

} // namespace
