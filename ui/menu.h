// C_menu: a popup list of up to 18 command items with icons, checks and submenus, drawn over the
// dimmed screen; the application lays it out, draws it and turns keys and pen into commands.
#pragma once

#include <cstdint>

#include "base/core/rect.h"
#include "base/core/str.h"
#include "base/core/unknown.h"

// Commands of label items are this + the item's index.
constexpr int32_t kMenuLabelCommand = 0x10000;

struct C_menu_item {
    enum : uint32_t {
        DISABLED = 1, // also every separator
        SUBMENU = 2,  // shows an arrow
        CHECKED = 4,  // shows a tick
    };
    int32_t id = 0;   // text id of the label and the command; NO_TEXT for a label item or a separator
    Cstr_w label;     // shown instead of the id's text when not empty
    int32_t icon = 0; // button sprite, 0 none
    uint32_t flags = 0;

    bool IsSeparator() const;
};

class C_menu : public core::C_unknown {
public:
    static constexpr int32_t kMaxItems = 18;

    explicit C_menu(C_menu* parent_) : parent(parent_) {}

    // Items past 18 are ignored. The hint is not kept.
    void AddItem(int32_t id, uint32_t flags = 0, const char16_t* hint = nullptr, int32_t icon = 0);
    void AddTextItem(const Cstr_w& label, uint32_t flags = 0);

    C_rect rect;
    uint32_t tag = 0; // chosen by whoever builds the menu, to tell menus with shared ids apart
    int32_t item_count = 0;
    int32_t selected = 0; // -1 none
    C_menu_item items[kMaxItems];
    C_smart_ptr<C_menu> parent;
};
