// The screen table and the list of the screens that register in it.
#include "app/screen_table.h"

namespace {

C_screen_entry g_entries[kScreenIdCount];

bool HasHandlers(const C_screen_entry& e) {
    return e.input || e.draw || e.layout;
}

} // namespace

void RegisterScreenEntry(E_screen_id id, const C_screen_entry& entry) {
    if (int32_t(id) >= 0 && int32_t(id) < kScreenIdCount)
        g_entries[id] = entry;
}

const C_screen_entry* GetScreenEntry(int32_t id) {
    if (id < 0 || id >= kScreenIdCount || !HasHandlers(g_entries[id]))
        return nullptr;
    return &g_entries[id];
}

void RegisterScreens() {
    // TODO(merge): register the message box (10) and the question box (11) here once the boxes
    // land: input MessageBoxInput and QuestionBoxInput, draw DrawMessageBox (always full), layout
    // LayoutMessageBox going on with the parent.
}
