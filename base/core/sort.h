// QuickSort: an in-place, unstable sort by a compare routine with a context pointer.
#pragma once

// Above 0 when a sorts after b, 0 for equal, below 0 when a sorts before b.
using T_sort_compare = int (*)(const void* a, const void* b, void* context);
// Exchanges the two elements of size bytes.
using T_sort_swap = void (*)(void* a, void* b, int size, void* context);

// Sorts count elements of element_size bytes ascending; a null swap exchanges the bytes. The
// swap routine is also called with both arguments equal. count must be below 2^30.
void QuickSort(void* base, int count, int element_size, T_sort_compare compare, void* context,
               T_sort_swap swap = nullptr);

// Exchanges size bytes; nothing when a and b are the same address.
void SwapBytes(void* a, void* b, int size);

// The selection sort of the elements first..last (both included) that QuickSort uses for small
// parts; a null swap exchanges the bytes.
void SelectionSort(void* first, void* last, int size, T_sort_swap swap, T_sort_compare compare,
                   void* context);
