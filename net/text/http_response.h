// The header fields of one HTTP answer and the parsers of header lines and Content-Type values.
#pragma once

#include <cstdint>

#include "base/core/str.h"
#include "net/text/code_page.h"

enum E_media_type : uint32_t {
    MEDIA_TEXT = 0,
    MEDIA_IMAGE = 1,
    MEDIA_AUDIO = 2,
    MEDIA_VIDEO = 3,
    MEDIA_APPLICATION = 4,
    MEDIA_MESSAGE = 5,
    MEDIA_MULTIPART = 6,
};

// A plain record; fields a header does not set keep their value.
struct C_http_response {
    E_media_type media_type = MEDIA_TEXT;
    Cstr_c subtype;                         // lower case: "html" for text/html
    E_code_page code_page = CODE_PAGE_NONE; // from the charset parameter
    uint32_t last_modified = 0;             // seconds since 1980
    int32_t content_length = 0;             // 0 when there was none
    bool chunked = false;
    bool connection_close = false;
    Cstr_c location;      // successive "location:" values are appended
    uint32_t version = 0; // major << 8 | minor
    uint32_t status = 0;

    void Reset() { *this = C_http_response(); }
};

// Fills the response from one or more header lines (each ending at LF, the last possibly at the
// end of the text); unknown headers and unparsable values leave the fields. Returns 1.
int ParseHttpHeaders(const char* text, C_http_response& response);
// type/subtype and its parameters; code_page is 0 unless a known charset is given.
bool ParseContentType(const char*& cursor, C_http_response& response, E_code_page& code_page);
// The type by its prefix and the subtype (a token up to an RFC 822 special, lower-cased).
bool ParseMediaType(const char*& cursor, C_http_response& response);
// Appends the words and quoted strings of a header value to out, spaces inside kept.
bool ReadPhrase(const char*& cursor, Cstr_c& out);
