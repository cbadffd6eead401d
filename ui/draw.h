// The drawing helpers' records and plain functions: scroll bars with their pen handling, the scroll
// clamp of list views, the image loader's progress callback and the size format.
#pragma once

#include <cstdint>

#include "base/core/rect.h"
#include "base/core/str.h"

struct C_input_state;

// Vertical when h > w, horizontal when h < w.
struct C_scroll_bar {
    bool visible = false;
    C_rect rect;
    int32_t total = 0, page = 0, position = 0; // position 0 to total - page
    int32_t drag_start = -1;                   // pen coordinate where a thumb drag began, -1 none
    int32_t drag_position = 0;
    bool repeating = false; // the pen is held beside the thumb
    int32_t repeat_timer = 0;
    int32_t paging = 0; // 0 none, 1 toward the start, 2 toward the end (drawn as a highlight)
};

// A list screen's rows: the bar's total is the row count, page the visible rows, position the first.
struct C_list_view {
    int32_t first = 0, selected = 0;
    C_scroll_bar bar;
};

// 0 not handled, 1 handled, 2 position changed. Pages at pen down, after 350 ms held, then every 75 ms.
int32_t ScrollBarInput(C_scroll_bar* bar, const C_input_state* input);
// Keeps the selected row visible with one row of margin.
void ClampListScroll(C_list_view* list);
// One r x r corner of a rounded box (radius 1-14, border width t) at its top-left pixel, with the
// back buffer's pitch in pixels; mirrored for the right and bottom corners.
void DrawRoundCorner(uint16_t* corner, int32_t pitch, bool mirror_x, bool mirror_y, uint16_t outside,
                     uint16_t fill, uint16_t border, int32_t r, int32_t t);
// The progress callback of C_image::Load; data is a C_progress_target.
void ImageLoadProgress(int32_t value, void* data);
// "999B", "0.5KB", "1.4MB", "2.7GB": compact for narrow places, bytes to show sizes below 1000 exactly.
void FormatSize(uint64_t bytes, Cstr_w& out, bool compact, bool show_bytes);
