// The display as input device and clock: key table, key queue, held keys, pen, time and keep-alive.
#include "base/display/display_imp.h"

#include "base/platform/clock.h"

namespace {

// Virtual keys of the key table.
enum : uint32_t {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_DELETE = 46,
    VK_F1 = 112,
    VK_F2 = 113,
    VK_F3 = 114,
    VK_F4 = 115,
    VK_F8 = 119,
    VK_F9 = 120,
    VK_F12 = 123,
    VK_VOLUME_DOWN = 0xAE,
    VK_VOLUME_UP = 0xAF,
    VK_MEDIA_NEXT = 0xB0,
    VK_MEDIA_PREV = 0xB1,
    VK_MEDIA_STOP = 0xB2,
    VK_MEDIA_PLAY = 0xB3,
    VK_APP1 = 0xC1,
    VK_APP4 = 0xC4,
};

constexpr uint32_t kPokeIntervalMs = 4900;

// Where a key goes while a text field is active.
enum E_field_route {
    ROUTE_FIELD,  // the field's: it never reaches the key queue
    ROUTE_APP,    // the application's, as without a field
    ROUTE_RETURN, // a line feed in a multi-line field, the application's from a single-line one
};

struct C_field_route {
    uint32_t first, last; // virtual keys
    E_field_route route;
};

// The keys that are not the field's. Escape and the close request (key 31) cancel an edit.
constexpr C_field_route kFieldRoutes[] = {
    {VK_RETURN, VK_RETURN, ROUTE_RETURN},
    {VK_ESCAPE, VK_ESCAPE, ROUTE_APP},
    {VK_UP, VK_UP, ROUTE_APP},
    {VK_DOWN, VK_DOWN, ROUTE_APP},
    {VK_F1, VK_F12, ROUTE_APP},
    {VK_VOLUME_DOWN, VK_MEDIA_PLAY, ROUTE_APP}, // volume and media keys
    {VK_APP1, VK_APP4, ROUTE_APP}, // F5, F6, F7 and F10
};

E_field_route FieldRoute(uint32_t vk) {
    for (const C_field_route& r : kFieldRoutes)
        if (vk >= r.first && vk <= r.last)
            return r.route;
    return ROUTE_FIELD;
}

} // namespace

void C_display_imp::SetupKeys() {
    key_bytes_[0] = VK_LEFT;
    key_bytes_[1] = VK_UP;
    key_bytes_[2] = VK_RIGHT;
    key_bytes_[3] = VK_DOWN;
    key_bytes_[4] = VK_RETURN;
    key_bytes_[5] = VK_F1;
    key_bytes_[6] = VK_F2;
    key_bytes_[11] = VK_SHIFT;
    // Held volume keys: bits 0x1000000 (up) and 0x2000000 (down).
    key_bytes_[24] = VK_VOLUME_UP;
    key_bytes_[25] = VK_VOLUME_DOWN;
    key_bytes_[30] = VK_CONTROL;
}

uint32_t C_display_imp::TranslateKey(uint32_t vk, bool pressed) {
    switch (vk) {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_SPACE:
        return vk;
    case VK_ESCAPE:
        return KEY_ESCAPE;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        return KEY_LEFT + (vk - VK_LEFT);
    case VK_DELETE:
        return KEY_DELETE;
    case VK_F1:
        return KEY_SOFT_LEFT;
    case VK_F2:
        return KEY_SOFT_RIGHT;
    case VK_F3:
        return KEY_F3;
    case VK_F4:
        return KEY_F4;
    case VK_F8:
        return '*';
    case VK_F9:
        return '#';
    case VK_VOLUME_UP:
        return KEY_VOLUME_UP;
    case VK_VOLUME_DOWN:
        return KEY_VOLUME_DOWN;
    case VK_MEDIA_STOP:
        return KEY_MEDIA_STOP;
    case VK_MEDIA_PLAY:
        return KEY_MEDIA_PLAY;
    case VK_MEDIA_NEXT:
        return KEY_MEDIA_NEXT;
    case VK_MEDIA_PREV:
        return KEY_MEDIA_PREVIOUS;
    default:
        break;
    }
    if (vk >= '0' && vk <= '9') {
        uint32_t bit = HELD_DIGIT_0 << (vk - '0');
        held_keys_ = pressed ? held_keys_ | bit : held_keys_ & ~bit;
        return vk;
    }
    if (vk >= VK_APP1 && vk <= VK_APP4)
        return KEY_APP_1 + (vk - VK_APP1);
    if (vk >= 'A' && vk <= 'Z')
        return (held_keys_ & HELD_SHIFT) ? vk : vk + ('a' - 'A');
    for (uint32_t i = 5; i <= 7; ++i)
        if (key_bytes_[i] != 0 && key_bytes_[i] == vk)
            return KEY_APP_1 + (i - 5);
    return 0;
}

void C_display_imp::UpdateHeldKeys(uint32_t vk, bool pressed) {
    // A key byte of 0 controls nothing.
    for (uint32_t i = 0; i < 32; ++i) {
        if (key_bytes_[i] != 0 && key_bytes_[i] == vk) {
            held_keys_ = pressed ? held_keys_ | (1u << i) : held_keys_ & ~(1u << i);
            break;
        }
    }
}

bool C_display_imp::OfferKeyToField(const platform::C_window_event& e) {
    const E_field_route route = FieldRoute(e.key);
    if (route == ROUTE_APP || (route == ROUTE_RETURN && !text_target_->IsMultiLine()))
        return false;
    if (e.on) {
        if (route == ROUTE_RETURN)
            text_target_->OnFieldLineFeed();
        else
            text_target_->OnFieldKey(e.key, e.modifiers);
    }
    // Shift and Ctrl stay known to the application; a release never leaves a key held.
    if (!e.on || e.key == VK_SHIFT || e.key == VK_CONTROL)
        UpdateHeldKeys(e.key, e.on);
    return true;
}

void C_display_imp::OnKey(uint32_t vk, bool pressed, uint8_t repeat, bool update_held) {
    if (update_held)
        UpdateHeldKeys(vk, pressed);
    uint32_t code = TranslateKey(vk, pressed);
    // F4 counts as pressed also when it is released.
    if (vk == VK_F4)
        pressed = true;
    if (!pressed || code == 0)
        return;
    key_queue_[key_write_] = {code, repeat};
    last_key_ = code;
    key_write_ = uint8_t((key_write_ + 1) & 15);
    // A full queue overwrites its oldest entry.
    if (key_count_ < 16)
        ++key_count_;
}

uint32_t C_display_imp::TakeLastKey() {
    uint32_t k = last_key_;
    last_key_ = 0;
    return k;
}

uint32_t C_display_imp::PopKey(uint8_t* repeat) {
    PumpMessages();
    if (key_count_ == 0)
        return 0;
    const C_queued_key& k = key_queue_[(key_write_ - key_count_) & 15];
    --key_count_;
    if (repeat)
        *repeat = k.repeat;
    return k.code;
}

uint32_t C_display_imp::TakePointerEvents() {
    uint32_t e = pointer_events_;
    pointer_events_ = 0;
    return e;
}

uint32_t C_display_imp::GetTime() const {
    return GetTickMs() - creation_tick_;
}

uint32_t C_display_imp::GetTimeDeltaMax(uint32_t max) {
    PumpMessages();
    uint32_t now = GetTime();
    uint32_t delta = now - last_time_;
    last_time_ = now;
    return (max != 0 && delta >= max) ? max : delta;
}

// The device's backlight and power time-outs have no counterpart here: the keep-alive holds the
// system's screen-saver inhibition and changes no setting, so nothing is left changed after a crash.
void C_display_imp::SetKeepAlive(uint32_t value) {
    uint8_t v = uint8_t(value);
    if (v == keep_alive_)
        return;
    keep_alive_ = v;
    window_->SetScreenSaverInhibited(v != 0);
}

void C_display_imp::KeepAlivePoke() {
    if (!keep_alive_)
        return;
    uint32_t now = GetTime();
    if (now - last_poke_ < kPokeIntervalMs)
        return;
    last_poke_ = now;
    window_->KeepAlivePoke();
}
