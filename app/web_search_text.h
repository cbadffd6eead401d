// The text routines of the web search: search URLs, the link patterns of result pages, the picture
// link filter and the lyrics cut out of a result page.
#pragma once

#include <cstdint>

#include "app/lyrics_engines.h"
#include "base/core/str.h"
#include "base/core/vector.h"

// At most this many links are taken from one page.
inline constexpr int kMaxPageLinks = 50;

// Body limits of the search's downloads (C_http_download::max_body_bytes).
inline constexpr uint32_t kServiceAnswerLimit = 64u << 10; // access and karaoke answers
inline constexpr uint32_t kSearchPageLimit = 1u << 20;     // search and result pages
inline constexpr uint32_t kPictureLimit = 8u << 20;        // each picture

// Copies the template; "@0", "@1" and "@2" become the URL-encoded artist, album and title, '@' with
// any other character drops both, and a final '@' is dropped.
void ExpandSearchTemplate(const char* search_template, const Cstr_w& artist, const Cstr_w& album,
                          const Cstr_w& title, Cstr_c& out);
// Appends the text: ' ' as '+', letters, digits, '-', '.' and '_' as they are, any other character
// as its UTF-8 bytes in "%XX" form.
void UrlEncode(const char16_t* text, Cstr_c& out);

// A stream title split at its first '-' when that is at index 2 or later (blanks next to it
// dropped); otherwise the whole text is the title and the artist is empty.
void SplitStreamTitle(const Cstr_w& stream_title, Cstr_w& artist, Cstr_w& title);

// Case-sensitive search for the piece within the remaining bytes; when found the cursor moves past
// it (remaining shrinks) and true is returned.
bool FindInText(const char*& cursor, int& remaining, const char* piece, int length);

// How a link that does not start with "http://" is completed.
enum E_link_base : int {
    LINK_BASE_PREFIX = 0,  // the base is put in front
    LINK_BASE_RESOLVE = 1, // made absolute by ResolveUrl against the base (a GetBaseUrl result)
};

// Appends the links found by the '@'-ended pattern pieces in the page (length bytes followed by a
// NUL): each round finds the pieces in order, then takes the quoted text at the cursor (double,
// then single quote), or after an empty piece the run of characters up to one of the rest of the
// pattern. A round that finds no link without moving ends the search, as do a missing piece and
// the kMaxPageLinks-th link.
void ExtractLinks(const char* page, int length, const char* patterns, const char* base, E_link_base mode,
                  C_vector<Cstr_c>& out);

// True when the text after the link's last '.' is "jpg" in any case.
bool IsJpegLink(const char* link);

// The lower-case host of a link without scheme: the text up to its first '/'.
Cstr_c GetLinkHost(const char* link);
// Keeps the "http://" links whose host is that of one of the sites, without the "http://".
void FilterLyricsLinks(const C_vector<Cstr_c>& links, const C_vector<C_lyrics_engine>& sites,
                       C_vector<Cstr_c>& out);
// The site whose host is the link's host (link without scheme), or null.
const C_lyrics_engine* FindLyricsSite(const C_vector<C_lyrics_engine>& sites, const char* link);

// The artist or title for the karaoke timing service: letters a-z, A-Z, digits and blanks only.
Cstr_w ReduceTimingTerm(const Cstr_w& term);
// The timing request without scheme: the karaoke service (host[:port]/folder/) + "gc2.php" with the
// reduced, URL-encoded artist and song.
Cstr_c MakeTimingRequest(const Cstr_c& karaoke, const Cstr_w& artist, const Cstr_w& title);
// True when the answer starts with "karaoke:" in any case.
bool IsTimingAnswer(const char* answer);

// Cuts the lyrics out of a result page (length bytes followed by a NUL) with the site's patterns:
// plain 8-bit text from after the start pieces to the end pattern (any case) or the page's end.
// False when a start piece is missing, or when the text is empty or has no line feed.
bool CutLyricsPage(const char* page, int length, const C_lyrics_engine& site, Cstr_c& text, int& lines);
