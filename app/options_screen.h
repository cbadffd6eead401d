// The options screen: five option bits, the network connection and the language.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/core/rect.h"
#include "base/core/str.h"
#include "base/core/vector.h"
#include "net/connection/net_connection.h"
#include "ui/draw.h"
#include "ui/screen.h"

class C_player_app;
struct C_input_state;

class C_options_screen : public C_screen {
public:
    static constexpr int32_t kNumRows = 7;

    // Row types.
    enum : int32_t {
        ROW_CHECK = 6,
        ROW_CHECK_INVERTED = 7, // ticked while the bit is clear
        ROW_CONNECTION = 8,
        ROW_LANGUAGE = 21,
    };
    struct C_row {
        int32_t type;
        int32_t text_id; // the help text is text_id + 1
        uint32_t mask;
        uint32_t offset; // of the settings field
        uint32_t unused[2];
    };
    static const C_row kRows[kNumRows];

    explicit C_options_screen(C_screen* parent_) : C_screen(SCREEN_OPTIONS, parent_) {}

    // Opens the screen over the current one.
    static void Open(C_player_app& app);
    static void Register();

    void Layout(C_player_app& app);
    void Relayout(C_player_app& app) { Layout(app); }
    void Draw(C_player_app& app);
    void ProcessInput(C_player_app& app, C_input_state* input);
    // row, or minus the row when chosen with the pen (the list does not scroll then).
    void SelectRow(int32_t row);

    C_list_view list;
    int32_t visible_rows = 0;
    int32_t row_height = 1;
    C_rect list_rect;
    int32_t help_top = 0;
    C_vector<C_net_destination> connections;
    C_vector<Cstr_c> languages;
};
