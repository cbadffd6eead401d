// The search engine lists of the web search: the lyrics sites (kept in "Melodeck\LrcEngines.bin"
// between runs), the cover searches, the access service request and its answer.
#pragma once

#include <cstdint>

#include "base/core/str.h"
#include "base/core/vector.h"

// One lyrics site.
struct C_lyrics_engine {
    Cstr_c host;           // lower case, compared with the host of a result link
    Cstr_c start_patterns; // '@'-ended pieces that lead to the lyrics; a piece "<pre>" keeps line feeds
    Cstr_c end_pattern;    // the text that ends the lyrics
};

struct C_lyrics_engines {
    int32_t version = 0;    // sent back to the access service
    Cstr_c search_template; // without scheme; '@0' artist, '@1' album, '@2' title
    Cstr_c link_patterns;   // '@'-ended pieces that lead to each result link
    int32_t flags = 0;      // bit 0: ask the karaoke timing service
    bool fetched = false;   // the access service answered in this run (not stored)
    C_vector<C_lyrics_engine> sites;
};

inline constexpr int32_t kLyricsFlagTiming = 1;

// One cover search; the list is filled only from the access answer.
struct C_cover_engine {
    Cstr_c search_template;
    Cstr_c link_patterns;
};

inline constexpr const char16_t* kLyricsEnginesFile = u"Melodeck\\LrcEngines.bin";

void ClearLyricsEngines(C_lyrics_engines& list);
// Replaces the file (atomically); a file that cannot be written is not reported.
void SaveLyricsEngines(const C_lyrics_engines& list, const Cstr_w& file_name = kLyricsEnginesFile);
// Clears the list and reads the file; on any shortage the list is cleared again and false returned.
bool LoadLyricsEngines(C_lyrics_engines& list, const Cstr_w& file_name = kLyricsEnginesFile);

enum E_search_kind : int32_t {
    SEARCH_COVERS = 0,
    SEARCH_LYRICS = 1,
};

// Whether a search of this kind must ask the access service first. A lyrics list whose template is
// empty is loaded from its file first (the request is made whatever the file held).
bool NeedsAccessRequest(E_search_kind kind, C_lyrics_engines& lyrics, const C_vector<C_cover_engine>& covers,
                        const Cstr_w& file_name = kLyricsEnginesFile);

// "http://" + access + "/internal/tuneloft/access.php" with the keys lrc (or cc), pl, v and sh; the
// language code is the fifth and sixth characters of language_text, else "lo".
Cstr_c MakeAccessRequestUrl(const Cstr_c& access, E_search_kind kind, const C_lyrics_engines& lyrics,
                            const char16_t* language_text);

enum E_access_result : int32_t {
    ACCESS_SEARCH = 0,  // the lists are ready: go on with the search
    ACCESS_MESSAGE = 1, // fail, showing message (the service's text, or "Error code: ...")
    ACCESS_FAILED = 2,  // fail with the general error text
};

// Reads the access service's answer from the file (deleted afterwards) and updates the lists; a
// new lyrics list is saved to lyrics_file.
E_access_result ParseAccessResponse(const Cstr_w& answer_file, E_search_kind kind, C_lyrics_engines& lyrics,
                                    C_vector<C_cover_engine>& covers, Cstr_w& message,
                                    const Cstr_w& lyrics_file = kLyricsEnginesFile);
