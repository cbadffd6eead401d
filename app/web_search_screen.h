// The web search screen for lyrics and covers: a search page from the engine lists, the result
// links or pictures it names, the lyrics cut out of a result page and offered for saving, or the
// chosen picture saved as the track's album art. One download step per frame.
#pragma once

#include <cstdint>

#include "app/lyrics_engines.h"
#include "app/web_view_screen.h"
#include "base/core/buffer.h"
#include "base/core/str.h"
#include "base/core/vector.h"
#include "base/gfx/bitmap.h"
#include "net/http/http_download.h"
#include "ui/edit_field.h"

class C_player_app;
struct C_input_state;

class C_web_search_screen : public C_web_view_screen {
public:
    enum E_state : int32_t {
        STATE_NONE = 0,
        STATE_ACCESS = 1,        // asking the access service for the engine lists
        STATE_PAGE = 2,          // showing pictures or a lyrics preview
        STATE_TERMS = 3,         // editing the search terms
        STATE_COVER_SEARCH = 4,  // fetching a cover search page
        STATE_LYRICS_SEARCH = 5, // fetching a lyrics search page
        STATE_TIMING = 6,        // asking the karaoke timing service
        STATE_RESULT_PAGE = 7,   // fetching a lyrics result page
    };

    explicit C_web_search_screen(C_screen* parent) : C_web_view_screen(SCREEN_WEB_SEARCH, parent) {}
    // Deletes every temporary file and the timing file that are still recorded.
    ~C_web_search_screen() override;

    // Opens the screen over the current one for kind 0 (covers) or 1 (lyrics). Without a player
    // only a full redraw happens.
    static void Open(C_player_app& app, int32_t kind);
    static void Layout(C_player_app& app, C_web_search_screen& screen);
    static void Draw(C_player_app& app, C_web_search_screen& screen, bool frame);
    static void ProcessInput(C_player_app& app, C_web_search_screen& screen, C_input_state* input);

    static void StartSearch(C_player_app& app, C_web_search_screen& screen);
    // Queues "http://" + url as the main download's only URL, notes its host and starts it.
    static void StartSearchDownload(C_player_app& app, C_web_search_screen& screen, const Cstr_c& url,
                                    uint32_t limit);
    static void ShowCoverResults(C_player_app& app, C_web_search_screen& screen, const Cstr_w& page_file);
    static void ShowLyricsLinks(C_player_app& app, C_web_search_screen& screen, const Cstr_w& page_file);
    static void TakeTimingAnswer(C_player_app& app, C_web_search_screen& screen, const Cstr_w& answer_file);
    static void NextResultLink(C_player_app& app, C_web_search_screen& screen);
    static void ShowLyricsPage(C_player_app& app, C_web_search_screen& screen, const Cstr_w& page_file);
    static void OpenSelectedLink(C_player_app& app, C_web_search_screen& screen);
    static void SaveDownloadedPicture(C_player_app& app, C_web_search_screen& screen, int32_t index);
    // term: 0 artist, 1 title (lyrics) or album (covers).
    static void EditSearchTerms(C_player_app& app, C_web_search_screen& screen, int32_t term);
    static void CloseWebSearch(C_player_app& app, C_web_search_screen& screen, bool redraw);

    // The term the search needs: the album for covers, the title for lyrics.
    Cstr_w& RequiredTerm() { return kind == SEARCH_COVERS ? album : title; }
    void DeleteTempFiles();
    // Deletes the files, drops the field, the menu and the downloads; the state becomes none.
    void DropWork();

    E_search_kind kind = SEARCH_LYRICS;
    Cstr_w artist, album, title;
    Cstr_w target; // the lyrics file or the album art file; empty when the entry has none
    int32_t box_radius = 0, box_border = 0;
    C_vector<Cstr_w> temp_files;
    C_buffer<Cstr_w> picture_files; // one per picture link; empty until it arrived
    int32_t pictures_reported = 0;  // pictures whose download ended, in queue order
    Cstr_w timing_file;
    Cstr_w lyrics_text_file; // the cut lyrics of the page shown (also a temporary file)
    C_vector<Cstr_c> result_links; // without "http://"
    C_http_download download;
    Cstr_c download_host;
    C_rect box; // the view's rounded box
    C_rect progress_rect;
    E_state state = STATE_NONE;
    int32_t index = 0; // the cover engine or the result link being tried
    C_smart_ptr<C_edit_field> edit_field;
    int32_t edit_term = 0;
    Cstr_c search_url; // of the page shown, for its pictures
    C_smart_ptr<C_bitmap> traffic_background;
};

// Saves the lyrics of the page shown to the track's lyrics file (timed when the timing answer
// fits, else the text as it is), reloads a parent lyrics screen and closes the search.
void SaveLyrics(C_player_app& app, C_web_search_screen& screen);

// Registers the screen's dispatch entry.
void RegisterWebSearchScreen();
