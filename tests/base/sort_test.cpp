// QuickSort checked against std::sort, with a swap routine that guards the array bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/core/sort.h"

namespace {

// Elements of a chosen size whose first byte is the key and the rest a tag that must travel
// with it.
struct C_sort_case {
    std::vector<uint8_t> bytes;
    int size = 1;
    int count = 0;
    uint8_t* lo = nullptr;
    uint8_t* hi = nullptr;
    int out_of_bounds = 0;
    int same_address = 0;
    std::vector<std::pair<int, int>> swaps;

    int IndexOf(const void* p) const { return int((static_cast<const uint8_t*>(p) - lo) / size); }
};

int CompareKeys(const void* a, const void* b, void* context) {
    auto* c = static_cast<C_sort_case*>(context);
    if (a < c->lo || a >= c->hi || b < c->lo || b >= c->hi)
        ++c->out_of_bounds;
    return int(*static_cast<const uint8_t*>(a)) - int(*static_cast<const uint8_t*>(b));
}

void CheckedSwap(void* a, void* b, int size, void* context) {
    auto* c = static_cast<C_sort_case*>(context);
    if (a < c->lo || a >= c->hi || b < c->lo || b >= c->hi) {
        ++c->out_of_bounds;
        return;
    }
    if (a == b)
        ++c->same_address;
    c->swaps.emplace_back(c->IndexOf(a), c->IndexOf(b));
    SwapBytes(a, b, size);
}

// Builds the case from keys; each element's tag bytes hold its original index.
C_sort_case Make(const std::vector<uint8_t>& keys, int size) {
    C_sort_case c;
    c.size = size;
    c.count = int(keys.size());
    // One guard element on either side, so a stray access lands in memory the test owns.
    c.bytes.assign(size_t(c.count + 2) * size_t(size), 0xEE);
    c.lo = c.bytes.data() + size;
    c.hi = c.lo + size_t(c.count) * size_t(size);
    for (int i = 0; i < c.count; ++i) {
        uint8_t* e = c.lo + size_t(i) * size_t(size);
        e[0] = keys[size_t(i)];
        for (int k = 1; k < size; ++k)
            e[k] = uint8_t(i >> (8 * ((k - 1) % 4)));
    }
    return c;
}

void ExpectSorted(C_sort_case& c, const std::vector<uint8_t>& keys, bool user_swap, const std::string& what) {
    SCOPED_TRACE(what);
    std::vector<std::vector<uint8_t>> expected;
    for (int i = 0; i < c.count; ++i)
        expected.emplace_back(c.lo + size_t(i) * size_t(c.size), c.lo + size_t(i + 1) * size_t(c.size));
    QuickSort(c.lo, c.count, c.size, CompareKeys, &c, user_swap ? CheckedSwap : nullptr);
    EXPECT_EQ(c.out_of_bounds, 0);
    EXPECT_EQ(c.bytes.front(), 0xEE);
    EXPECT_EQ(c.bytes.back(), 0xEE);
    // The keys are in order and the elements are a permutation of the input (tags intact).
    std::vector<std::vector<uint8_t>> got;
    for (int i = 0; i < c.count; ++i)
        got.emplace_back(c.lo + size_t(i) * size_t(c.size), c.lo + size_t(i + 1) * size_t(c.size));
    std::vector<uint8_t> sorted_keys = keys;
    std::sort(sorted_keys.begin(), sorted_keys.end());
    for (int i = 0; i < c.count; ++i)
        ASSERT_EQ(got[size_t(i)][0], sorted_keys[size_t(i)]) << "at " << i;
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
}

TEST(QuickSort, MatchesStdSortOverSizesAndShapes) {
    std::mt19937 rng(12345);
    for (int size : {1, 4, 28})
        for (bool user_swap : {true, false})
            for (int count = 0; count <= 40; ++count)
                for (int shape = 0; shape < 6; ++shape) {
                    std::vector<uint8_t> keys(size_t(count), 0);
                    for (int i = 0; i < count; ++i) {
                        switch (shape) {
                        case 0:
                            keys[size_t(i)] = uint8_t(rng());
                            break; // mostly distinct
                        case 1:
                            keys[size_t(i)] = uint8_t(rng() % 3);
                            break; // duplicate-heavy
                        case 2:
                            keys[size_t(i)] = 5;
                            break; // all equal
                        case 3:
                            keys[size_t(i)] = uint8_t(i);
                            break; // sorted
                        case 4:
                            keys[size_t(i)] = uint8_t(count - i);
                            break; // reversed
                        default:
                            keys[size_t(i)] = uint8_t(i % 2 ? 255 : 0); // extremes
                        }
                    }
                    C_sort_case c = Make(keys, size);
                    ExpectSorted(c, keys, user_swap,
                                 "size " + std::to_string(size) + " count " + std::to_string(count) +
                                     " shape " + std::to_string(shape) + (user_swap ? " user swap" : ""));
                }
}

TEST(QuickSort, LargeInputs) {
    std::mt19937 rng(99);
    for (int modulus : {256, 2}) {
        std::vector<uint8_t> keys(10000);
        for (auto& k : keys)
            k = uint8_t(rng() % unsigned(modulus));
        C_sort_case c = Make(keys, 4);
        ExpectSorted(c, keys, true, "modulus " + std::to_string(modulus));
    }
}

TEST(QuickSort, SmallPartsBySelectionLargerOnesPartitionedAroundTheMiddle) {
    // Eight elements: selection only, so the first swap moves the first of the largest to the
    // end, and sorted input swaps every element with itself.
    C_sort_case eight = Make({3, 9, 1, 9, 0, 2, 5, 4}, 4);
    QuickSort(eight.lo, 8, 4, CompareKeys, &eight, CheckedSwap);
    ASSERT_FALSE(eight.swaps.empty());
    EXPECT_EQ(eight.swaps[0], std::make_pair(1, 7));
    EXPECT_EQ(eight.swaps.size(), 7u);

    C_sort_case sorted = Make({0, 1, 2, 3, 4, 5, 6, 7}, 1);
    QuickSort(sorted.lo, 8, 1, CompareKeys, &sorted, CheckedSwap);
    EXPECT_EQ(sorted.same_address, 7);

    // Nine: the element at index 4 becomes the pivot first.
    C_sort_case nine = Make({8, 7, 6, 5, 4, 3, 2, 1, 0}, 4);
    QuickSort(nine.lo, 9, 4, CompareKeys, &nine, CheckedSwap);
    ASSERT_FALSE(nine.swaps.empty());
    EXPECT_EQ(nine.swaps[0], std::make_pair(4, 0));
}

TEST(QuickSort, SwapBytesIgnoresTheSameAddress) {
    uint8_t a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    SwapBytes(a, b, 3);
    EXPECT_EQ(std::memcmp(a, "\4\5\6", 3), 0);
    EXPECT_EQ(std::memcmp(b, "\1\2\3", 3), 0);
    SwapBytes(a, a, 3);
    EXPECT_EQ(std::memcmp(a, "\4\5\6", 3), 0);
}

} // namespace
