// QuickSort with explicit stacks, and the selection sort it uses for small parts.
#include "base/core/sort.h"

#include <cstdint>

namespace {

void DefaultSwap(void* a, void* b, int size, void*) {
    SwapBytes(a, b, size);
}

// Parts of at most this many elements are sorted by selection.
constexpr int kSelectionMax = 8;
// The larger part is always the one pushed, so the stack never holds more entries than the
// count has bits: 32 serve any int count.
constexpr int kStackSize = 32;

} // namespace

void SwapBytes(void* a, void* b, int size) {
    if (a == b)
        return;
    uint8_t* p = static_cast<uint8_t*>(a);
    uint8_t* q = static_cast<uint8_t*>(b);
    for (int i = 0; i < size; ++i) {
        uint8_t t = p[i];
        p[i] = q[i];
        q[i] = t;
    }
}

void SelectionSort(void* first, void* last, int size, T_sort_swap swap, T_sort_compare compare,
                   void* context) {
    if (!swap)
        swap = DefaultSwap;
    uint8_t* lo = static_cast<uint8_t*>(first);
    uint8_t* hi = static_cast<uint8_t*>(last);
    while (hi > lo) {
        // Of several equal largest elements the first is taken.
        uint8_t* max = lo;
        for (uint8_t* p = lo + size; p <= hi; p += size)
            if (compare(p, max, context) > 0)
                max = p;
        swap(max, hi, size, context);
        hi -= size;
    }
}

void QuickSort(void* base, int count, int element_size, T_sort_compare compare, void* context,
               T_sort_swap swap) {
    if (count < 2 || element_size <= 0)
        return;
    if (!swap)
        swap = DefaultSwap;
    const intptr_t size = element_size;
    uint8_t* lo_stack[kStackSize];
    uint8_t* hi_stack[kStackSize];
    int depth = 0;
    uint8_t* lo = static_cast<uint8_t*>(base);
    uint8_t* hi = lo + intptr_t(count - 1) * size;
    for (;;) {
        intptr_t m = (hi - lo) / size + 1;
        bool have_part = false;
        if (m <= kSelectionMax) {
            SelectionSort(lo, hi, element_size, swap, compare, context);
        } else {
            swap(lo + (m / 2) * size, lo, element_size, context);
            uint8_t* pivot = lo;
            uint8_t* i = lo;
            uint8_t* j = hi + size;
            // Each pointer moves before it is tested, so neither reads outside lo..hi: i stops
            // at hi at the latest, j at lo.
            for (;;) {
                do
                    i += size;
                while (i <= hi && compare(i, pivot, context) <= 0);
                do
                    j -= size;
                while (j > lo && compare(j, pivot, context) >= 0);
                if (j < i)
                    break;
                swap(i, j, element_size, context);
            }
            swap(lo, j, element_size, context);
            // Left part lo..j-1, right part i..hi.
            uint8_t* left_hi = j - size;
            uint8_t* right_lo = i;
            intptr_t left_n = (j - lo) / size;
            intptr_t right_n = (hi - i) / size + 1;
            uint8_t *next_lo, *next_hi, *push_lo, *push_hi;
            intptr_t next_n, push_n;
            if (left_n < right_n) {
                next_lo = lo, next_hi = left_hi, next_n = left_n;
                push_lo = right_lo, push_hi = hi, push_n = right_n;
            } else {
                next_lo = right_lo, next_hi = hi, next_n = right_n;
                push_lo = lo, push_hi = left_hi, push_n = left_n;
            }
            if (push_n >= 2) {
                lo_stack[depth] = push_lo;
                hi_stack[depth] = push_hi;
                ++depth;
            }
            if (next_n >= 2) {
                lo = next_lo;
                hi = next_hi;
                have_part = true;
            }
        }
        if (!have_part) {
            if (depth == 0)
                return;
            --depth;
            lo = lo_stack[depth];
            hi = hi_stack[depth];
        }
    }
}
