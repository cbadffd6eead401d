// Search URLs, link extraction and the lyrics cutter.
#include "app/web_search_text.h"

#include <cstring>

#include "net/text/html_entity.h"
#include "net/text/text_cursor.h"
#include "net/text/string_edit.h"
#include "net/text/url.h"
#include "net/text/utf8.h"

namespace {

bool IsUnreserved(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// Works on its own copy of the pointer, so a caller still holds the whole link and has to step
// over the seven characters itself, as FilterLyricsLinks does.
bool StartsWithHttp(const char* link) {
    return MatchKeyword(link, "http://", true, false);
}

void AppendChar(Cstr_c& s, char c) {
    AppendText(s, &c, 1);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Case-insensitive match of the pattern at p (within end).
bool MatchesAt(const char* p, const char* end, const char* pattern, int length) {
    // Too few bytes left counts as no match, which keeps the loop from reading past end.
    if (end - p < length)
        return false;
    for (int i = 0; i < length; ++i)
        if (ToLower(p[i]) != ToLower(pattern[i]))
            return false;
    return true;
}

// A tag name at p not followed by a letter or digit (so "<b>" is bold but "<body>" is not).
bool IsTagName(const char* p, const char* name) {
    if (!MatchKeyword(p, name, true, true))
        return false;
    // MatchKeyword has moved p behind the name, so this is the character that follows it. Only the
    // local copy of p moves, which lets CutLyricsPage test several names against the same tag
    // pointer.
    char c = ToLower(*p);
    return !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
}

} // namespace

// Appends without clearing, because the callers build a URL piece by piece. A null text adds
// nothing. For example "a é" becomes "a+%C3%A9".
void UrlEncode(const char16_t* text, Cstr_c& out) {
    for (; text && *text; ++text) {
        char16_t c = *text;
        if (c == ' ') {
            AppendChar(out, '+');
        } else if (IsUnreserved(c)) {
            AppendChar(out, char(c));
        } else {
            char bytes[4];
            int n = EncodeUtf8Char(c, bytes);
            for (int i = 0; i < n; ++i) {
                // The two hex digits come packed in one value with the first digit in the low
                // byte, hence the low half is written before the high half.
                uint16_t hex = ByteToHex(uint8_t(bytes[i]), true);
                char code[3] = {'%', char(hex & 0xFF), char(hex >> 8)};
                AppendText(out, code, 3);
            }
        }
    }
}

void ExpandSearchTemplate(const char* search_template, const Cstr_w& artist, const Cstr_w& album,
                          const Cstr_w& title, Cstr_c& out) {
    out.Clear();
    for (const char* p = search_template; p && *p; ++p) {
        if (*p != '@') {
            AppendChar(out, *p);
            continue;
        }
        // Stopping here matters: stepping on would put p on the terminating NUL, and the loop's
        // own increment would then carry it past the end of the template.
        if (!p[1])
            break;
        ++p;
        if (*p == '0')
            UrlEncode(artist.Text(), out);
        else if (*p == '1')
            UrlEncode(album.Text(), out);
        else if (*p == '2')
            UrlEncode(title.Text(), out);
    }
}

// Splits at the first dash only: "Ann - Song - Live" has it at index 4, end moves back to 3, and
// the result is artist "Ann" and title "Song - Live". The artist must not be the same object as
// stream_title, since it is cleared before the title is read.
void SplitStreamTitle(const Cstr_w& stream_title, Cstr_w& artist, Cstr_w& title) {
    artist.Clear();
    title = stream_title;
    int dash = stream_title.Find('-');
    if (dash < 2)
        return;
    const char16_t* text = stream_title.Text();
    unsigned end = unsigned(dash);
    while (end && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    const char16_t* rest = text + dash + 1;
    while (*rest == ' ' || *rest == '\t')
        ++rest;
    artist = stream_title.Left(end);
    title = rest;
}

// On failure cursor and remaining stay unchanged. With 10 bytes remaining and a 3-byte piece found
// at offset 4, the cursor moves by 7 and 3 bytes remain.
bool FindInText(const char*& cursor, int& remaining, const char* piece, int length) {
    for (int at = 0; at + length <= remaining; ++at) {
        if (!memcmp(cursor + at, piece, size_t(length))) {
            cursor += at + length;
            remaining -= at + length;
            return true;
        }
    }
    return false;
}

void ExtractLinks(const char* page, int length, const char* patterns, const char* base, E_link_base mode,
                  C_vector<Cstr_c>& out) {
    const char* cursor = page;
    int remaining = length;
    // Counts the links of this call only, so links already in out do not use up the limit.
    int found = 0;
    while (found < kMaxPageLinks) {
        const char* round_start = cursor;
        const char* p = patterns;
        const char* delimiters = nullptr;
        bool ok = true;
        while (ok && *p) {
            const char* end = strchr(p, '@');
            // With the patterns "a@b@@ >" the loop finds "a", then "b", then meets the empty piece
            // and leaves " >" as delimiters. A single '@' at the end adds no empty piece, so the
            // quoted form is used.
            if (end == p) {
                // An empty piece: the rest of the pattern is the set of delimiters.
                delimiters = p + 1;
                break;
            }
            if (!end)
                end = p + strlen(p);
            ok = FindInText(cursor, remaining, p, int(end - p));
            p = *end ? end + 1 : end;
        }
        if (!ok)
            break;
        const char* start = nullptr;
        int n = 0;
        bool got = delimiters ? ScanToken(cursor, delimiters, start, n)
                              : (ScanQuoted(cursor, '"', start, n) || ScanQuoted(cursor, '\'', start, n));
        // The scanners stop at the NUL after the page, so the cursor stays within it.
        remaining = length - int(cursor - page);
        if (got && n > 0) {
            Cstr_c link;
            AppendText(link, start, unsigned(n));
            if (!StartsWithHttp(link.Text())) {
                if (mode == LINK_BASE_RESOLVE) {
                    ResolveUrl(base, link);
                } else {
                    Cstr_c full(base);
                    AppendText(full, link.Text(), link.Length());
                    link = full;
                }
            }
            out.PushBack(link);
            ++found;
        } else if (cursor == round_start) {
            // Nothing was taken and the cursor stands where the round began, so another round
            // would repeat this one forever. An empty link that did move the cursor is merely
            // skipped.
            break;
        }
    }
}

// The name must end right after "jpg": "a.JPG" passes, while "a.jpeg" and "a.jpg?x=1" do not.
bool IsJpegLink(const char* link) {
    const char* dot = strrchr(link, '.');
    if (!dot)
        return false;
    const char* ext = dot + 1;
    return MatchKeyword(ext, "jpg", true, true) && !*ext;
}

// A port stays part of the result: "Host:80/a" gives "host:80". A link without a slash is taken
// whole.
Cstr_c GetLinkHost(const char* link) {
    const char* slash = strchr(link, '/');
    Cstr_c host;
    AppendText(host, link, unsigned(slash ? slash - link : strlen(link)));
    host.ToLower();
    return host;
}

// The result points into sites, so it is valid only as long as that vector is not changed.
const C_lyrics_engine* FindLyricsSite(const C_vector<C_lyrics_engine>& sites, const char* link) {
    Cstr_c host = GetLinkHost(link);
    for (int i = 0; i < sites.Count(); ++i)
        if (host == sites[i].host)
            return &sites[i];
    return nullptr;
}

void FilterLyricsLinks(const C_vector<Cstr_c>& links, const C_vector<C_lyrics_engine>& sites,
                       C_vector<Cstr_c>& out) {
    for (int i = 0; i < links.Count(); ++i) {
        const char* link = links[i].Text();
        if (!StartsWithHttp(link))
            continue;
        link += 7;
        if (FindLyricsSite(sites, link))
            out.PushBack(Cstr_c(link));
    }
}

Cstr_w ReduceTimingTerm(const Cstr_w& term) {
    Cstr_w out;
    // IsUnreserved also accepts '-', '.' and '_', so these are excluded again here. "It's 9-5"
    // becomes "Its 95".
    for (const char16_t* p = term.Text(); *p; ++p)
        if (*p == ' ' || (IsUnreserved(*p) && *p != '-' && *p != '.' && *p != '_'))
            AppendText(out, p, 1);
    return out;
}

Cstr_c MakeTimingRequest(const Cstr_c& karaoke, const Cstr_w& artist, const Cstr_w& title) {
    Cstr_c url = karaoke;
    // The number is the exact length of the literal, as in the "&song=" call below; change both
    // together.
    AppendText(url, "gc2.php?artist=", 15);
    UrlEncode(ReduceTimingTerm(artist).Text(), url);
    AppendText(url, "&song=", 6);
    UrlEncode(ReduceTimingTerm(title).Text(), url);
    return url;
}

bool IsTimingAnswer(const char* answer) {
    return MatchKeyword(answer, "karaoke:", true, false);
}

bool CutLyricsPage(const char* page, int length, const C_lyrics_engine& site, Cstr_c& text, int& lines) {
    text.Clear();
    // Counts the line feeds put into the text plus one, so "a<br>b" gives 2.
    lines = 1;
    const char* cursor = page;
    int remaining = length;
    bool preformatted = false;
    for (const char* p = site.start_patterns.Text(); *p;) {
        const char* end = strchr(p, '@');
        if (!end)
            end = p + strlen(p);
        int n = int(end - p);
        // Only a start piece that is exactly "<pre>" in lower case makes the page's own line feeds
        // count as line breaks.
        if (n == 5 && !memcmp(p, "<pre>", 5))
            preformatted = true;
        if (!FindInText(cursor, remaining, p, n))
            return false;
        p = *end ? end + 1 : end;
    }

    const char* page_end = page + length;
    const char* end_pattern = site.end_pattern.Text();
    int end_length = int(site.end_pattern.Length());
    C_vector<char> out;
    bool after_break = false;
    // Every character put ends the state after a break, so the "<br>" branch has to set
    // after_break after its put call.
    auto put = [&](char c) {
        out.PushBack(c);
        after_break = false;
    };
    while (cursor < page_end && *cursor) {
        // Tested before the tag handling, so the end pattern may itself be a tag. The length check
        // is needed because an empty pattern would match at once and leave no text.
        if (end_length && MatchesAt(cursor, page_end, end_pattern, end_length))
            break;
        char c = *cursor;
        if (c == '\r') {
            ++cursor;
        } else if (c == '\n') {
            ++cursor;
            if (preformatted) {
                put('\n');
                ++lines;
            }
        } else if (c == '&') {
            ++cursor;
            char16_t v = ParseHtmlCharRef(cursor);
            // Latin-1 letters come as 0x7F00 plus their code.
            if (v >= 0x7F00 && v <= 0x7FFF)
                v = char16_t(v & 0xFF);
            // The text holds one byte per character, so references to control characters or to
            // codes above 255 are dropped.
            if (v >= 32 && v <= 255)
                put(char(v));
        } else if (c == '<') {
            const char* tag = cursor + 1;
            SkipBlanks(tag);
            if (IsTagName(tag, "br")) {
                // Blanks before a break are removed here and those after it are skipped below, so
                // "one  <br> two" becomes "one", a line feed and "two".
                while (!out.IsEmpty() && IsBlank(out[out.Count() - 1]))
                    out.PopBack();
                put('\n');
                ++lines;
                after_break = true;
            } else {
                if (*tag == '/')
                    ++tag;
                // These formatting tags, opening or closing, are removed and the text around them
                // kept. Any other tag is taken as the end of the lyrics.
                if (!IsTagName(tag, "b") && !IsTagName(tag, "i") && !IsTagName(tag, "u") &&
                    !IsTagName(tag, "font"))
                    break;
            }
            // Past the '>' of the tag; a tag left open ends the text.
            const char* close = static_cast<const char*>(memchr(tag, '>', size_t(page_end - tag)));
            if (!close)
                break;
            cursor = close + 1;
        } else {
            ++cursor;
            // The flag stays set while blanks are skipped, so a whole run of them goes. A line
            // feed outside preformatted text leaves it set too, which also drops the indentation
            // of the next source line.
            if (IsBlank(c) && after_break)
                continue;
            // The cast keeps bytes from 128 up, which would be negative where char is signed. Tabs
            // and other control characters are dropped.
            if (uint8_t(c) >= 32)
                put(c);
        }
    }
    AppendText(text, out.IsEmpty() ? "" : &out[0], unsigned(out.Count()));
    // A single line without a break is refused, although text and lines are already filled in
    // then.
    return text.Length() && lines > 1;
}
