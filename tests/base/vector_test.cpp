// The growable vector and the fixed-size buffer, including sources that lie inside the container.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/core/buffer.h"
#include "base/core/str.h"
#include "base/core/vector.h"

namespace {

// One pointer to a counted heap block, relocatable like a shared string. Reading a probe
// from freed memory is caught by the address sanitizer; blocks counts the live blocks.
struct C_probe {
    // The count sits in the shared block and not in the probe, so a container may move a probe's
    // pointer as raw bytes without touching refs.
    struct C_block {
        int refs;
        int value;
    };
    static inline int blocks = 0;

    C_probe() = default;
    explicit C_probe(int v) : b(new C_block{1, v}) { ++blocks; }
    C_probe(const C_probe& o) : b(o.b) {
        if (b)
            ++b->refs;
    }
    // The new reference is taken before the old one is dropped. On self-assignment a sole owner
    // goes from 1 to 2 and back to 1; in the other order the block would be deleted while it is
    // still needed.
    C_probe& operator=(const C_probe& o) {
        if (o.b)
            ++o.b->refs;
        Drop();
        b = o.b;
        return *this;
    }
    ~C_probe() { Drop(); }
    // Deletes the block with its last reference and leaves the pointer null, so a further Drop
    // does nothing.
    void Drop() {
        if (b && --b->refs == 0) {
            delete b;
            --blocks;
        }
        b = nullptr;
    }
    // -1 marks an empty probe, which tells default-constructed elements from the values 0 and up
    // that the tests store.
    int Value() const { return b ? b->value : -1; }
    int Refs() const { return b ? b->refs : 0; }

    C_block* b = nullptr;
};

template <typename V> std::vector<int> Values(const V& v) {
    std::vector<int> out;
    for (const C_probe& p : v)
        out.push_back(p.Value());
    return out;
}

class VectorTest : public ::testing::Test {
protected:
    void SetUp() override { C_probe::blocks = 0; }
    // Runs after the locals of the test body are destroyed, so their containers and probes have
    // already given up their blocks.
    void TearDown() override { EXPECT_EQ(C_probe::blocks, 0) << "a probe block leaked"; }

    // A vector of probes 0..n-1 whose blocks are held by the vector alone.
    static void Fill(C_vector<C_probe>& v, int n) {
        // The temporary dies at the end of each statement and the count falls back to 1, which
        // lets the tests compare Refs() with exact numbers.
        for (int i = 0; i < n; ++i)
            v.PushBack(C_probe(i));
    }
};

TEST_F(VectorTest, StepZeroGrowsByAboutOneKilobyte) {
    struct C_record {
        uint8_t bytes[28];
    };
    // The step is 1024 / 4 = 256 elements. The 257th push no longer fits and adds one more step,
    // giving 512; it stores i = 255 at index 256 because the single 1 came first.
    C_vector<uint32_t> words;
    words.PushBack(1);
    EXPECT_EQ(words.Capacity(), 256);
    for (uint32_t i = 0; i < 256; ++i)
        words.PushBack(i);
    EXPECT_EQ(words.Count(), 257);
    EXPECT_EQ(words.Capacity(), 512);
    EXPECT_EQ(words[256], 255u);

    EXPECT_EQ(C_vector<uint8_t>().Step(), 1024);
    // 1024 / 28 is 36.57, rounded down.
    EXPECT_EQ(C_vector<C_record>().Step(), 36);
    // An element above 1 KB still grows by one.
    struct C_large {
        uint8_t bytes[2000];
    };
    // 1024 / 2000 is 0 in integers, and a step of 0 would make no room, so the step has a lower
    // limit of 1.
    C_vector<C_large> big;
    C_large item = {};
    big.PushBack(item);
    big.PushBack(item);
    EXPECT_EQ(big.Capacity(), 2);
}

TEST_F(VectorTest, EraseReleasesTheErasedAndKeepsOrder) {
    C_vector<C_probe> v;
    Fill(v, 5);
    v.Erase(0, 1);
    EXPECT_EQ(Values(v), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(C_probe::blocks, 4);
    v.Erase(1, 2);
    EXPECT_EQ(Values(v), (std::vector<int>{1, 4}));
    // A count of zero changes nothing; the pointer form then removes the 4 at index 1.
    v.Erase(0, 0);
    v.Erase(&v[1]);
    EXPECT_EQ(Values(v), (std::vector<int>{1}));
    v.PopBack();
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_EQ(C_probe::blocks, 0);
}

TEST_F(VectorTest, InsertAtEndAppendsAndInMiddleShifts) {
    C_vector<C_probe> v(3);
    Fill(v, 3);
    C_probe extra[2] = {C_probe(10), C_probe(11)};
    // An index equal to Count() is valid and shifts nothing: {0, 1, 2} becomes {0, 1, 2, 10, 11}.
    // The insert at 1 then moves four elements up. extra[1] ends with three references, its own
    // and two in the vector.
    v.Insert(3, extra, 2);
    v.Insert(1, extra[1]);
    EXPECT_EQ(Values(v), (std::vector<int>{0, 11, 1, 2, 10, 11}));
    EXPECT_EQ(extra[1].Refs(), 3);
    EXPECT_EQ(v.Capacity(), 6); // Insert reserves exactly what it needs
}

TEST_F(VectorTest, ResizeDestroysFromTheEndOrFillsWithCopies) {
    C_vector<C_probe> v;
    Fill(v, 4);
    v.Resize(2);
    EXPECT_EQ(Values(v), (std::vector<int>{0, 1}));
    EXPECT_EQ(C_probe::blocks, 2);
    C_probe fill(7);
    // Only the three new places take a copy of fill, which with fill itself makes four references.
    v.Resize(5, fill);
    EXPECT_EQ(Values(v), (std::vector<int>{0, 1, 7, 7, 7}));
    EXPECT_EQ(fill.Refs(), 4);
}

TEST_F(VectorTest, ReserveNeverShrinksAndClearKeepsTheBlock) {
    C_vector<C_probe> v(4);
    v.Reserve(10);
    EXPECT_EQ(v.Capacity(), 10);
    v.Reserve(3);
    EXPECT_EQ(v.Capacity(), 10);
    Fill(v, 10);
    void* block = v.Data();
    v.Clear();
    EXPECT_EQ(v.Count(), 0);
    EXPECT_EQ(v.Capacity(), 10);
    EXPECT_EQ(C_probe::blocks, 0);
    Fill(v, 10); // refilling up to the former size reuses the block
    EXPECT_EQ(v.Data(), block);
}

TEST_F(VectorTest, AssignSharesElementsAndIgnoresItself) {
    C_vector<C_probe> a, b;
    Fill(a, 3);
    Fill(b, 5);
    // The five blocks b held alone must be released here; the three left alive are shared with a.
    b = a;
    EXPECT_EQ(Values(b), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(a[0].Refs(), 2);
    EXPECT_EQ(C_probe::blocks, 3);
    // Without a check for itself, releasing the old elements first would destroy the source.
    b.Assign(b);
    EXPECT_EQ(Values(b), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(a[0].Refs(), 2);
    C_vector<C_probe> c(a);
    EXPECT_EQ(Values(c), Values(a));
    EXPECT_EQ(a[2].Refs(), 3);
}

TEST_F(VectorTest, PushBackOfOwnElementWhileGrowing) {
    C_vector<C_probe> v(2);
    Fill(v, 2);
    // Precondition of the test: with a spare place the first push would not move the block.
    ASSERT_EQ(v.Count(), v.Capacity());
    v.PushBack(v[0]); // the block moves while the source is read
    v.PushBack(v[2]); // and again without moving
    EXPECT_EQ(Values(v), (std::vector<int>{0, 1, 0, 0}));
    EXPECT_EQ(v[0].Refs(), 3);
}

TEST_F(VectorTest, InsertOfOwnElementsMatchesACopyOfThem) {
    // Every source range of a five-element vector inserted at every place, with and without
    // room in the block: the result is as if the source had been copied out first.
    for (int room : {0, 10})
        for (int index = 0; index <= 5; ++index)
            for (int first = 0; first < 5; ++first)
                for (int n = 1; first + n <= 5; ++n) {
                    // With room 0 the capacity is 5 and each insert needs a larger block; with
                    // room 10 it is 15, and the elements shift in place, possibly over the source.
                    C_vector<C_probe> v;
                    v.Reserve(5 + room);
                    Fill(v, 5);
                    std::vector<int> expected = Values(v);
                    std::vector<int> source(expected.begin() + first, expected.begin() + first + n);
                    // For index 2, first 1 and n 3 the source 1, 2, 3 lies on both sides of the
                    // gap, and the result is 0, 1, 1, 2, 3, 2, 3, 4.
                    expected.insert(expected.begin() + index, source.begin(), source.end());
                    v.Insert(index, &v[first], n);
                    SCOPED_TRACE("room " + std::to_string(room) + " index " + std::to_string(index) +
                                 " first " + std::to_string(first) + " n " + std::to_string(n));
                    EXPECT_EQ(Values(v), expected);
                    EXPECT_EQ(C_probe::blocks, 5);
                    // The five values differ at the start, so a block must have as many references
                    // as its value has places in the result.
                    for (const C_probe& p : v)
                        EXPECT_EQ(p.Refs(), std::count(expected.begin(), expected.end(), p.Value()));
                }
}

TEST_F(VectorTest, ResizeFilledWithOwnElementWhileGrowing) {
    C_vector<C_probe> v(2);
    Fill(v, 2);
    // The source lies in the block that growth replaces, so it must stay readable until the four
    // copies are made. With the original that gives five references.
    v.Resize(6, v[1]);
    EXPECT_EQ(Values(v), (std::vector<int>{0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(v[1].Refs(), 5);
}

// Derives from VectorTest for its block count, which is zeroed before and checked after each test.
class BufferTest : public VectorTest {};

TEST_F(BufferTest, ResizeKeepsThePrefix) {
    C_buffer<C_probe> buf(10);
    for (int i = 0; i < 10; ++i)
        buf[i] = C_probe(i);
    buf.Resize(4);
    EXPECT_EQ(Values(buf), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(C_probe::blocks, 4);
    // The six regained places hold fresh empty probes (-1), not the elements dropped by the
    // shrink.
    buf.Resize(10);
    EXPECT_EQ(Values(buf), (std::vector<int>{0, 1, 2, 3, -1, -1, -1, -1, -1, -1}));
    buf.Resize(0);
    EXPECT_EQ(buf.Data(), nullptr);
    EXPECT_EQ(C_probe::blocks, 0);

    C_buffer<uint16_t> words;
    words.Resize(3, 0xBEEF);
    // The fill value goes to new places only: indexes 3 and 4 become 7, the first three stay.
    words.Resize(5, 7);
    EXPECT_EQ(words[0], 0xBEEF);
    EXPECT_EQ(words[4], 7);
}

TEST_F(BufferTest, SourcesInsideTheBuffer) {
    C_buffer<C_probe> buf(6);
    for (int i = 0; i < 6; ++i)
        buf[i] = C_probe(i);
    // Dropping a consumed prefix reads the old array while it still exists.
    buf.Assign(buf.Begin() + 2, buf.End());
    EXPECT_EQ(Values(buf), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(C_probe::blocks, 4);
    // The fill source is an element of the array being replaced. Value 3 ends at indexes 1, 4, 5
    // and 6, hence four references.
    buf.Resize(7, buf[1]);
    EXPECT_EQ(Values(buf), (std::vector<int>{2, 3, 4, 5, 3, 3, 3}));
    EXPECT_EQ(buf[1].Refs(), 4);
    buf = buf;
    buf.Assign(buf.Begin(), buf.End());
    EXPECT_EQ(Values(buf), (std::vector<int>{2, 3, 4, 5, 3, 3, 3}));

    C_buffer<C_probe> copy(buf);
    EXPECT_EQ(Values(copy), Values(buf));
    EXPECT_EQ(buf[0].Refs(), 2);
}

// The strings of the system live in both containers; their blocks move as raw bytes.
TEST(ContainersOfStrings, SharedBlocksSurviveMovesAndAreReleased) {
    int before = Cstr_w::LiveBlockCount();
    {
        // The inner scope destroys both containers before the last count is compared with the one
        // taken at the start.
        C_vector<Cstr_w> v(2);
        v.PushBack(Cstr_w(u"one"));
        v.PushBack(Cstr_w(u"two"));
        v.PushBack(v[0]);
        // {one, two, one} becomes {two, one, one, two, one}, and the erase then takes off the
        // first. Four elements share two text blocks.
        v.Insert(0, &v[1], 2);
        v.Erase(0, 1);
        ASSERT_EQ(v.Count(), 4);
        EXPECT_TRUE(v[0].EqualsText(u"one"));
        EXPECT_TRUE(v[1].EqualsText(u"one"));
        EXPECT_TRUE(v[2].EqualsText(u"two"));
        EXPECT_TRUE(v[3].EqualsText(u"one"));
        EXPECT_EQ(Cstr_w::LiveBlockCount() - before, 2);

        C_buffer<Cstr_w> buf(2);
        buf[0] = v[2];
        // Index 1 existed before this call and stays empty; indexes 2 to 4 share the text of index
        // 0. The empty strings add no live block.
        buf.Resize(5, buf[0]);
        buf.Resize(6);
        EXPECT_TRUE(buf[4].EqualsText(u"two"));
        EXPECT_EQ(buf[5].Length(), 0u);
        EXPECT_EQ(buf[1].Length(), 0u);
        EXPECT_EQ(Cstr_w::LiveBlockCount() - before, 2);
    }
    EXPECT_EQ(Cstr_w::LiveBlockCount(), before);
}

TEST(BufferDeathTest, SizeBeyond32BitsIsRefused) {
    // This style runs the death test in a newly started process instead of continuing straight
    // from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    C_buffer<uint32_t> buf;
    // 0x40000000 elements of 4 bytes make 2^32 bytes, which would wrap to 0 in 32 bits. The
    // request must end the process, and the message reports the largest 32-bit value.
    EXPECT_EXIT(buf.Resize(0x40000000), ::testing::ExitedWithCode(1),
                "Fatal error: Failed to alloc memory \\(4294967295\\)");
}

} // namespace
