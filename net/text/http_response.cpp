// Parsing of HTTP header lines into C_http_response.
#include "net/text/http_response.h"

#include "net/text/internet_date.h"
#include "net/text/string_edit.h"
#include "net/text/text_cursor.h"

namespace {

// Indices of kHeaderKeywords that the parser handles.
enum E_header : int {
    // These numbers are positions in kHeaderKeywords: a keyword added or removed before
    // "location:" shifts them and must be matched here.
    HEADER_STATUS = 0,
    HEADER_LAST_MODIFIED = 2,
    HEADER_CONTENT_TYPE = 3,
    HEADER_CONTENT_TYPE_SPACE = 4,
    HEADER_CONTENT_LENGTH = 5,
    HEADER_TRANSFER_ENCODING = 6,
    HEADER_CONNECTION = 7,
    HEADER_CONECTION = 8,
    HEADER_LOCATION = 14,
};

// Index = the header's identity. "conection" (no colon) is a misspelling some servers send.
const char kHeaderKeywords[] = "http/\0"
                               "date:\0"
                               "last-modified:\0"
                               "content-type:\0"
                               "content type:\0"
                               "content-length:\0"
                               "transfer-encoding:\0"
                               "connection:\0"
                               "conection\0"
                               "cache-control:\0"
                               "pragma:\0"
                               "trailer:\0"
                               "upgrade:\0"
                               "warning:\0"
                               "location:\0"
                               "set-cookie:\0"
                               "expires:\0"
                               "content-language:\0"
                               "content-encoding:\0"
                               "content-location:\0"
                               "p3p:\0"
                               "vary:\0"
                               "etag:\0"
                               "accept-ranges:\0"
                               "tcn:\0"
                               "mime-version:\0";

struct S_media_prefix {
    const char* prefix;
    E_media_type type;
};

// The first matching prefix wins, so "text/" has to stand before "text"; the other way round
// "text/html" would leave "/html" as the subtype.
const S_media_prefix kMediaPrefixes[] = {
    {"text/", MEDIA_TEXT},           {"text", MEDIA_TEXT},        {"image/", MEDIA_IMAGE},
    {"video/", MEDIA_VIDEO},         {"audio/", MEDIA_AUDIO},     {"application/", MEDIA_APPLICATION},
    {"multipart/", MEDIA_MULTIPART}, {"message/", MEDIA_MESSAGE},
};

// A token or quoted string of a header value, lower-cased.
bool ReadLowerWord(const char*& cursor, Cstr_c& word) {
    if (!ReadTokenOrQuoted(cursor, word, kRfc822Specials))
        return false;
    word.ToLower();
    return true;
}

// Expects the text behind "http/": "1.1 200 OK" gives version 0x101 and status 200. All three
// numbers are read before anything is stored, so a line that does not parse changes neither field.
void ParseStatusLine(const char* p, C_http_response& response) {
    int major, minor, status;
    if (!ParseInt(p, major) || *p != '.')
        return;
    ++p;
    if (!ParseInt(p, minor) || !ParseInt(p, status))
        return;
    response.version = uint32_t(minor) | uint32_t(major) << 8;
    response.status = uint32_t(status);
}

// Reads one header from its own copy of the line pointer, so a value that fails to parse cannot
// disturb the caller's place in the text. The keyword match moves p to the value; index -1, for an
// unknown header, falls to the default.
void ParseHeaderLine(const char* p, C_http_response& response) {
    int index = MatchKeywordList(p, kHeaderKeywords);
    SkipBlanks(p);
    Cstr_c word;
    switch (index) {
    case HEADER_STATUS:
        ParseStatusLine(p, response);
        break;
    case HEADER_LAST_MODIFIED: {
        C_date_time date;
        if (ParseDate(p, date))
            response.last_modified = date.seconds;
        break;
    }
    case HEADER_CONTENT_TYPE:
    case HEADER_CONTENT_TYPE_SPACE:
        // The response's own code_page is the output, so a Content-Type without a known charset
        // sets it back to none.
        ParseContentType(p, response, response.code_page);
        break;
    case HEADER_CONTENT_LENGTH: {
        int length;
        if (ParseInt(p, length))
            response.content_length = length;
        break;
    }
    case HEADER_TRANSFER_ENCODING:
        if (ReadLowerWord(p, word) && word.EqualsText("chunked"))
            response.chunked = true;
        break;
    case HEADER_CONECTION:
        // The keyword has no colon of its own: "Conection: close" still counts.
        if (*p == ':')
            ++p;
        SkipBlanks(p);
        [[fallthrough]];
    case HEADER_CONNECTION:
        if (ReadLowerWord(p, word) && word.EqualsText("close"))
            response.connection_close = true;
        break;
    case HEADER_LOCATION:
        ReadPhrase(p, response.location);
        break;
    default:
        break;
    }
}

} // namespace

// Walks the text line by line. Fields change only when a header gives a value, so a response used
// for a second answer needs Reset first, or an old chunked or connection_close stays true.
int ParseHttpHeaders(const char* text, C_http_response& response) {
    if (!text)
        return 1;
    for (const char* line = text; *line;) {
        ParseHeaderLine(line, response);
        // The next line is found from this line's own start, whatever the header parser consumed.
        while (*line && *line != '\n')
            ++line;
        if (*line == '\n')
            ++line;
    }
    return 1;
}

bool ParseMediaType(const char*& cursor, C_http_response& response) {
    const char* p = cursor;
    const S_media_prefix* found = nullptr;
    for (const S_media_prefix& m : kMediaPrefixes) {
        if (MatchKeyword(p, m.prefix, true, true)) {
            found = &m;
            break;
        }
    }
    if (!found)
        return false;
    response.media_type = found->type;
    Cstr_c subtype;
    if (!ReadLowerWord(p, subtype))
        return false;
    response.subtype = subtype;
    cursor = p;
    return true;
}

// Reads type/subtype, then "; name=value" pairs until one does not fit. A parameter that does not
// parse ends the loop but does not fail the call, since the type is already known.
bool ParseContentType(const char*& cursor, C_http_response& response, E_code_page& code_page) {
    code_page = CODE_PAGE_NONE;
    const char* p = cursor;
    if (!ParseMediaType(p, response))
        return false;
    for (;;) {
        // Marks the end of the last complete part; a break further down leaves the cursor here, in
        // front of the piece that did not parse.
        cursor = p;
        SkipBlanks(p);
        if (*p != ';')
            break;
        ++p;
        SkipBlanks(p);
        Cstr_c name, value;
        if (!ReadToken(p, name, kParamNameDelimiters))
            break;
        SkipBlanks(p);
        if (*p != '=')
            break;
        ++p;
        SkipBlanks(p);
        // The quoted form goes first: it drops the quotes and lets the value hold delimiters.
        if (!ReadQuoted(p, value, '"') && !ReadToken(p, value, kParamValueDelimiters))
            break;
        name.ToLower();
        if (name.EqualsText("charset")) {
            // ParseCharsetName compares exactly with lower-case names. An unknown charset leaves
            // the page of an earlier parameter, or none.
            value.ToLower();
            ParseCharsetName(value, code_page);
        }
    }
    return true;
}

// The cursor moves word by word and out grows with each; false means that no word was found and
// out is unchanged.
bool ReadPhrase(const char*& cursor, Cstr_c& out) {
    bool any = false;
    Cstr_c word;
    while (ReadTokenOrQuoted(cursor, word, kPhraseDelimiters)) {
        AppendText(out, word.Text(), word.Length());
        any = true;
        SkipBlanks(cursor);
    }
    return any;
}
