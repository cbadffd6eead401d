// Reference counting, the holder, allocation, the fatal stop and the C-text primitives.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "base/core/memory.h"
#include "base/core/rect.h"
#include "base/core/unknown.h"

namespace {

// Counts its living instances, which lets the tests see a destruction without touching the freed
// object. The reference tests follow one probe through AddRef, Release and the holder. The fatal
// stops end the process, so they run in child processes, and an allocation limit or box hook set
// there does not reach the other tests. The remaining tests check message boxes through a
// recording hook, the text functions and the rectangle.
struct C_probe : core::C_unknown {
    static inline int alive = 0;
    C_probe() { ++alive; }
    ~C_probe() override { --alive; }
};

// A new object starts with one reference, held by its creator, so the first AddRef gives 2. After
// the Release that returns 0 the pointer is dead.
TEST(Unknown, ReleaseDestroysAtOneAndKeepsAbove) {
    auto* p = new C_probe;
    EXPECT_EQ(p->AddRef(), 2);
    EXPECT_EQ(p->Release(), 1);
    EXPECT_EQ(C_probe::alive, 1);
    EXPECT_EQ(p->Release(), 0);
    EXPECT_EQ(C_probe::alive, 0);
}

TEST(SmartPtr, AssignKeepsObjectReachableOnlyThroughOld) {
    auto* p = new C_probe;
    C_smart_ptr<C_probe> a;
    // Attach takes over the creator's reference without adding one; the count stays 1.
    a.Attach(p);
    EXPECT_EQ(p->RefCount(), 1);
    a.Assign(p); // same pointer: no change
    EXPECT_EQ(p->RefCount(), 1);
    {
        C_smart_ptr<C_probe> b(a);
        EXPECT_EQ(p->RefCount(), 2);
        // The temporary adds a reference of its own, 3 for a moment. b must give up its old one
        // for the count to end at 2.
        b.AssignTemporary(C_smart_ptr<C_probe>(p));
        EXPECT_EQ(p->RefCount(), 2);
    }
    EXPECT_EQ(p->RefCount(), 1);
    // Drops the last reference, which destroys the probe.
    a = nullptr;
    EXPECT_EQ(C_probe::alive, 0);
}

TEST(Memory, ZeroSizeAllocatesNothing) {
    EXPECT_EQ(MemAlloc(0), nullptr);
}

TEST(MemoryDeathTest, FatalTexts) {
    // This style starts the test program anew for each child instead of running on in a plain
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FatalError("Failed to alloc memory", 300), testing::ExitedWithCode(1),
                "Fatal error: Failed to alloc memory \\(300\\)");
    // A number of 0 is left out together with its brackets; others print as unsigned 32-bit
    // values, so -1 becomes 4294967295.
    EXPECT_EXIT(FatalError("bare", 0), testing::ExitedWithCode(1), "Fatal error: bare\n");
    EXPECT_EXIT(FatalError("neg", -1), testing::ExitedWithCode(1), "neg \\(4294967295\\)");
    // With every further allocation refused too, the stop must not allocate on its own path.
    EXPECT_EXIT(
        {
            SetMemAllocLimitForTest(1);
            MemAlloc(5000);
        },
        testing::ExitedWithCode(1), "Fatal error: Failed to alloc memory \\(5000\\)\n$");
    // Objects are allocated through it too.
    EXPECT_EXIT(
        {
            SetMemAllocLimitForTest(1);
            new C_probe;
        },
        testing::ExitedWithCode(1), "Failed to alloc memory \\(" + std::to_string(sizeof(C_probe)) + "\\)");
}

// What the box routine of the shell was last given.
struct C_box_record {
    static inline std::u16string caption, text;
    static inline uint32_t icon = 0;
    static inline int calls = 0;
    // Assigning to the strings copies the texts, so nothing here depends on the caller's buffers
    // after the call.
    static void Hook(const char16_t* c, const char16_t* t, uint32_t flags) {
        caption = c;
        text = t;
        icon = flags;
        ++calls;
    }
};

TEST(MessageBox, HookGetsTheWidenedTextOnItsOwnThreadOnly) {
    C_box_record::calls = 0;
    SetMessageBoxHook(C_box_record::Hook);
    // Bytes widen one to one: 0xE9 becomes U+00E9. The number follows the same rules as in the
    // fatal text.
    SystemInfoBox("caf\xE9", -1);
    EXPECT_EQ(C_box_record::caption, u"Info");
    EXPECT_EQ(C_box_record::text, u"caf\u00E9 (4294967295)");
    EXPECT_EQ(C_box_record::icon, uint32_t(MESSAGE_ICON_INFORMATION));
    SystemMessageBox(u"Title", "plain", 0, MESSAGE_ICON_ERROR);
    EXPECT_EQ(C_box_record::caption, u"Title");
    EXPECT_EQ(C_box_record::text, u"plain");
    // The hook belongs to the thread that set it, so this box must not raise the count above 2.
    // The join makes sure the box is over before the count is read.
    std::thread([] { SystemInfoBox("elsewhere", 0); }).join();
    EXPECT_EQ(C_box_record::calls, 2);
    // The hook would otherwise stay set for later tests on this thread.
    SetMessageBoxHook(nullptr);
}

// Cuts each unit to one char, enough for the ASCII texts printed here.
std::string Narrow(const char16_t* s) {
    std::string out;
    for (; *s; ++s)
        out += char(*s);
    return out;
}

// Shows what the box got on stderr, then fails again as a broken box routine might.
void FailingBoxHook(const char16_t* caption, const char16_t* text, uint32_t flags) {
    std::fprintf(stderr, "box[%s] %s %x\n", Narrow(caption).c_str(), Narrow(text).c_str(), unsigned(flags));
    FatalError("again", 2);
}

// The hook stops again from inside the box. The process must still end with code 1 and print
// nothing more: the pattern is anchored at both ends, so "again (2)" or a second box line would
// fail it.
TEST(MemoryDeathTest, FatalErrorShowsTheBoxOnceAndIgnoresASecondStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetMessageBoxHook(FailingBoxHook);
            FatalError("first", 3);
        },
        testing::ExitedWithCode(1), "^Fatal error: first \\(3\\)\nbox\\[Fatal error\\] first \\(3\\) 10\n$");
}

TEST(CText, CompareUnsignedAndLengths) {
    EXPECT_EQ(StrCompare("ab", "abc"), -1);
    // 0xE9 is 233 and sorts after 'z', 122. Compared as signed char it would be negative and sort
    // first.
    EXPECT_EQ(StrCompare("\xE9", "z"), 1);
    EXPECT_EQ(StrCompare("abc", "abc"), 0);
    EXPECT_EQ(StrCompareW(u"\xFFFF", u"a"), 1);
    char buf[8];
    // The result is the length without the terminator; StrLen then shows that the terminator was
    // written.
    EXPECT_EQ(StrCopy(buf, "hey"), 3);
    EXPECT_EQ(StrLen(buf), 3);
}

TEST(Rect, GrowShrinkBottom) {
    C_rect r(10, 10, 20, 20);
    // The last two values are width and height: growing by 2 moves the corner by 2 and adds 4 to
    // each size. Bottom and right are therefore 10 + 20 = 30.
    r.Expand(2);
    EXPECT_EQ(r, C_rect(8, 8, 24, 24));
    r.Compact(2);
    EXPECT_EQ(r, C_rect(10, 10, 20, 20));
    EXPECT_EQ(r.Bottom(), 30);
    EXPECT_EQ(r.Right(), 30);
}

} // namespace
