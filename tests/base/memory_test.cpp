// Reference counting, the holder, allocation, the fatal stop and the C-text primitives.
#include <gtest/gtest.h>

#include "base/core/memory.h"
#include "base/core/unknown.h"

namespace {

struct C_probe : core::C_unknown {
    static inline int alive = 0;
    C_probe() { ++alive; }
    ~C_probe() override { --alive; }
};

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
    a.Attach(p);
    EXPECT_EQ(p->RefCount(), 1);
    a.Assign(p); // same pointer: no change
    EXPECT_EQ(p->RefCount(), 1);
    {
        C_smart_ptr<C_probe> b(a);
        EXPECT_EQ(p->RefCount(), 2);
        b.AssignTemporary(C_smart_ptr<C_probe>(p));
        EXPECT_EQ(p->RefCount(), 2);
    }
    EXPECT_EQ(p->RefCount(), 1);
    a = nullptr;
    EXPECT_EQ(C_probe::alive, 0);
}

TEST(Memory, ZeroSizeAllocatesNothing) { EXPECT_EQ(MemAlloc(0), nullptr); }

TEST(MemoryDeathTest, FatalTexts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FatalError("Failed to alloc memory", 300), testing::ExitedWithCode(1),
                "Fatal error: Failed to alloc memory \\(300\\)");
    EXPECT_EXIT(FatalError("bare", 0), testing::ExitedWithCode(1), "Fatal error: bare\n");
    EXPECT_EXIT(FatalError("neg", -1), testing::ExitedWithCode(1), "neg \\(4294967295\\)");
    EXPECT_EXIT(
        {
            SetMemAllocLimitForTest(1000);
            MemAlloc(5000);
        },
        testing::ExitedWithCode(1), "Failed to alloc memory \\(5000\\)");
}

TEST(CText, CompareUnsignedAndLengths) {
    EXPECT_EQ(StrCompare("ab", "abc"), -1);
    EXPECT_EQ(StrCompare("\xE9", "z"), 1);
    EXPECT_EQ(StrCompare("abc", "abc"), 0);
    EXPECT_EQ(StrCompareW(u"\xFFFF", u"a"), 1);
    char buf[8];
    EXPECT_EQ(StrCopy(buf, "hey"), 3);
    EXPECT_EQ(StrLen(buf), 3);
}

TEST(Rect, GrowShrinkBottom) {
    C_rect r(10, 10, 20, 20);
    r.Expand(2);
    EXPECT_EQ(r, C_rect(8, 8, 24, 24));
    r.Compact(2);
    EXPECT_EQ(r, C_rect(10, 10, 20, 20));
    EXPECT_EQ(r.Bottom(), 30);
    EXPECT_EQ(r.Right(), 30);
}

} // namespace
