// Popup menus: items, layout from the bottom of the screen, drawing and the keys and pen.
#include "ui/menu.h"

#include <algorithm>

#include "base/display/display.h"
#include "ui/application_ui.h"

bool C_menu_item::IsSeparator() const {
    return id == NO_TEXT && !label.Length();
}

void C_menu::AddItem(int32_t id, uint32_t flags, const char16_t*, int32_t icon) {
    if (item_count >= kMaxItems)
        return;
    C_menu_item& it = items[item_count++];
    it.id = id;
    it.label.Clear();
    it.icon = icon;
    // An item without a text id is a separator here, so it is disabled whatever flags the caller
    // passed; the selection and the pen then pass over it.
    it.flags = flags | (id == NO_TEXT ? uint32_t(C_menu_item::DISABLED) : 0u);
}

// The label is the only text of such an item. Having no id of its own, it reports its command
// through its index, so inserting an item before it changes that command.
void C_menu::AddTextItem(const Cstr_w& label, uint32_t flags) {
    if (item_count >= kMaxItems)
        return;
    C_menu_item& it = items[item_count++];
    it.id = NO_TEXT;
    it.label = label;
    it.icon = 0;
    it.flags = flags;
}

namespace {

// A null result marks a row without text. Layout, drawing and the pen's hit test all use this same
// test to choose between a text row and a 4-pixel separator row.
const char16_t* ItemText(const C_application_ui& app, const C_menu_item& it) {
    if (it.label.Length())
        return it.label.Text();
    return it.id >= 0 && it.id < NO_TEXT ? app.GetText(it.id) : nullptr;
}

} // namespace

void C_application_ui::CreateMenu(C_smart_ptr<C_menu>& out, C_menu* parent) {
    out.Attach(new C_menu(parent));
}

// Sizes the menu upwards from the bottom of the screen: each row moves y up and adds to h, which
// starts with 3 pixels of margin at the top and bottom. With H = 320, a line height of 16, three
// text rows and one separator, y is 311 - 52 = 259 and h is 58. s is the item to select.
void C_application_ui::LayoutMenu(C_menu* menu, int32_t s) {
    const C_font_metrics& m = GetFontMetrics(normal_font);
    const int32_t lh = m.line_height, aw = m.average_width, W = screen_width, H = screen_height;
    int32_t x = 4, y = H - 9, w = 15 * aw, h = 6;
    for (int32_t i = 0; i < menu->item_count; i++) {
        const C_menu_item& it = menu->items[i];
        const char16_t* text = ItemText(*this, it);
        const int32_t row = text ? lh : 4;
        if (text) {
            int32_t g = GetTextWidth(text, true, 0, normal_font, TEXT_BOLD);
            if (it.flags & C_menu_item::CHECKED)
                g += 2 * aw;
            if (it.icon)
                g += 2 * aw + button_sprites->GetSprite(it.icon)->width;
            if (it.flags & C_menu_item::SUBMENU)
                g += skin_sprites->GetSprite(43)->width + 2;
            // The widest row decides, but no row may ask for more than the screen less 16 pixels;
            // longer texts are shortened when drawn.
            w = std::max(w, std::min(g, W - 16));
        }
        y -= row;
        h += row;
        // Moves the wanted selection down past disabled items as the loop reaches them. If items 0
        // and 1 are disabled, s goes 0, 1, 2. Running past the last item leaves nothing selected
        // (-1); the search does not wrap to the top.
        if (i == s && (it.flags & C_menu_item::DISABLED))
            s++;
    }
    menu->selected = s >= menu->item_count ? -1 : s;
    w += 6;
    // A submenu overlaps the parent's right edge by 10 pixels but stays 6 pixels inside the
    // screen. It stands at the height of the parent's selection, or higher when it would otherwise
    // reach too low, and never above the top of the screen.
    if (C_menu* p = menu->parent.Get()) {
        y = std::max(std::min(y - lh, p->rect.y + p->selected * lh), 0);
        x = std::min(W - w - 6, p->rect.x + p->rect.w - 10);
    }
    menu->rect = C_rect(x, y, w, h);
    Redraw(false);
}

void C_application_ui::DrawMenu(C_menu* menu) {
    C_display* d = GetDisplay();
    const uint32_t c2 = GetThemeColour(COLOUR_PANELS);
    DimScreen();
    // The direct parent is painted first and then covered by a dark layer, so that the open
    // submenu stands out on top of it. Menus further up the chain are not drawn.
    if (C_menu* p = menu->parent.Get()) {
        DrawPanel(p->rect, c2, 0);
        DrawShadow(p->rect);
        DrawMenuItems(p);
        d->FillRect(C_rect(p->rect.x - 1, p->rect.y - 1, p->rect.w + 2, p->rect.h + 2), 0x40000000);
    }
    DrawPanel(menu->rect, c2, 0);
    DrawShadow(menu->rect);
    DrawMenuItems(menu);
}

// Repaints the whole list including its ground, so MenuInput can call it alone after a change of
// selection without dimming the screen again. The row steps, 3 pixels below the top and then a
// line height or 4 pixels, must match those of LayoutMenu and MenuInput.
void C_application_ui::DrawMenuItems(C_menu* menu) {
    C_display* d = GetDisplay();
    const C_font_metrics& m = GetFontMetrics(normal_font);
    const int32_t lh = m.line_height, aw = m.average_width, W = screen_width;
    const uint32_t c2 = GetThemeColour(COLOUR_PANELS);
    const C_rect& r0 = menu->rect;
    d->FillRect(r0, c2);
    int32_t r = r0.y + 3;
    const int32_t arrow_w = skin_sprites->GetSprite(43)->width, arrow_h = skin_sprites->GetSprite(43)->height;
    for (int32_t i = 0; i < menu->item_count; i++) {
        const C_menu_item& it = menu->items[i];
        const char16_t* text = ItemText(*this, it);
        if (!text) {
            DrawGroove(r0.x + 4, r0.w - 8, r, c2);
            r += 4;
            continue;
        }
        const bool disabled = it.flags & C_menu_item::DISABLED;
        const uint32_t colour = disabled ? ScaleColour(c2, 0x8000) & 0xffffff : 0;
        if (i == menu->selected)
            d->FillRect(C_rect(r0.x + 1, r - 1, r0.w - 2, lh), GetThemeColour(COLOUR_SELECTION));
        if (it.icon) {
            const C_sprite_set::C_sprite* s = button_sprites->GetSprite(it.icon);
            // Icons line up at the right edge of the panel, moved left by the arrow's width and a
            // gap when the item opens a submenu.
            int32_t ix = r0.x + r0.w + 3 - aw - s->width;
            if (it.flags & C_menu_item::SUBMENU)
                ix -= arrow_w + 2;
            button_sprites->Draw(ix, r, it.icon);
            if (disabled)
                d->FillRect(C_rect(ix, r, s->width, s->height), c2 & 0xc0ffffff);
        }
        // The negative limit is a width in pixels up to 10 pixels before the screen's edge; a
        // longer text ends in an ellipsis. The returned width places the tick right after the
        // text.
        const int32_t tw =
            PrintText(text, true, r0.x + 3, r, 0, normal_font, TEXT_BOLD, colour, -(W - r0.x - 10));
        if (it.flags & C_menu_item::CHECKED) {
            skin_sprites->Draw(r0.x + 3 + tw + 5, r + lh / 2, 57);
        }
        if (it.flags & C_menu_item::SUBMENU) {
            const int32_t ax = r0.x + r0.w + 3 - arrow_w - 6, ay = r + (lh - arrow_h) / 2;
            const C_sprite_set::C_sprite* s = skin_sprites->GetSprite(44);
            skin_sprites->Draw(ax, ay, 44);
            if (disabled)
                d->FillRect(C_rect(ax, ay, s->width, s->height), c2 & 0x80ffffff);
        }
        r += lh;
    }
    present_pending = true;
}

// Returns the chosen command, or -1 when there is none. The menu is closed or replaced through
// ptr: null closes it, the parent goes back one level. Pen events are first turned into a
// selection and a key, so both kinds of input end in the same switch.
int32_t C_application_ui::MenuInput(C_smart_ptr<C_menu>& ptr, C_input_state* input) {
    C_menu* menu = ptr.Get();
    if (!menu)
        return -1;
    const int32_t lh = GetFontMetrics(normal_font).line_height;
    int32_t key = input->key;
    bool changed = false;
    const uint32_t ev = input->pen_events;
    if (ev & (C_display::POINTER_DOWN | C_display::POINTER_MOVE | C_display::POINTER_UP)) {
        if (IsPenInRect(input, menu->rect)) {
            int32_t r = menu->rect.y + 3;
            for (int32_t i = 0; i < menu->item_count; i++) {
                const int32_t row = ItemText(*this, menu->items[i]) ? lh : 4;
                if (input->pen_y >= r && input->pen_y < r + row) {
                    // A disabled row ends the search without touching the selection, so lifting
                    // the pen on it chooses nothing.
                    if (!(menu->items[i].flags & C_menu_item::DISABLED)) {
                        changed = menu->selected != i;
                        menu->selected = i;
                        if (ev & C_display::POINTER_UP)
                            key = 13;
                    }
                    break;
                }
                r += row;
            }
        } else if (ev & C_display::POINTER_DOWN) {
            key = 27;
        }
    }
    const int32_t n = menu->item_count;
    switch (key) {
    case 3:
    case 13: {
        const int32_t s = menu->selected;
        if (s < 0 || s >= n)
            return -1;
        const C_menu_item& it = menu->items[s];
        // The command is worked out before ptr is cleared, since the menu and this item may be
        // destroyed with it. A label item at index 2 gives 0x10002. A submenu item leaves the menu
        // open, so it can serve as the parent of the next one.
        const int32_t command = it.id == NO_TEXT ? kMenuLabelCommand + s : it.id;
        if (!(it.flags & C_menu_item::SUBMENU))
            ptr = nullptr;
        return command;
    }
    case 4:
    case 20:
    case 27:
    case 31:
    case 132: {
        // A reference of its own is needed: replacing ptr may destroy the menu, and with it the
        // reference that kept the parent alive.
        C_smart_ptr<C_menu> parent = menu->parent;
        ptr = parent.Get();
        if (ptr)
            Redraw(false);
        return -1;
    }
    case 21:
    case 23: {
        // At most one round: a menu without an enabled item keeps its selection.
        int32_t s = menu->selected;
        for (int32_t k = 0; k < n; k++) {
            // Key 21 steps up and 23 down, both wrapping around. With four items, 21 goes from 0
            // to 3; from -1, 21 starts at the last item and 23 at the first.
            s = key == 21 ? (s <= 0 ? n - 1 : s - 1) : (s + 1 >= n ? 0 : s + 1);
            if (!(menu->items[s].flags & C_menu_item::DISABLED)) {
                menu->selected = s;
                break;
            }
        }
        DrawMenuItems(menu);
        return -1;
    }
    case 22:
    case 30: {
        // These keys act on submenu items only and leave the menu open; with another item or no
        // selection they do nothing.
        const int32_t s = menu->selected;
        return s >= 0 && s < n && (menu->items[s].flags & C_menu_item::SUBMENU) ? menu->items[s].id : -1;
    }
    default:
        if (changed)
            DrawMenuItems(menu);
        return -1;
    }
}
