// What both windows share: clipping a presented rectangle to the back buffer.
#include "base/platform/window.h"

namespace platform {

bool ClipToBuffer(const C_rect& r, int32_t width, int32_t height, C_rect& out) {
    int64_t l = r.x < 0 ? 0 : r.x, t = r.y < 0 ? 0 : r.y;
    int64_t rr = int64_t(r.x) + r.w, b = int64_t(r.y) + r.h;
    if (rr > width)
        rr = width;
    if (b > height)
        b = height;
    if (rr <= l || b <= t)
        return false;
    out = C_rect(int32_t(l), int32_t(t), int32_t(rr - l), int32_t(b - t));
    return true;
}

bool IsDesktopOrSelfInFront(const C_window* main, const C_popup_window* popup) {
    if (!main)
        return false;
    return !main->IsActive() || main->HasFocus() || (popup && popup->HasFocus());
}

} // namespace platform
