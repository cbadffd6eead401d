// HTTP header parsing: captured answers of a real server, single header lines, Content-Type values.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "net/text/http_response.h"
#include "net/text/url.h"
#include "support/temp_dir.h"
#include "utc_seconds.h"

namespace {

// Callers pass the result's c_str() straight to the parser; the temporary string lives until that
// call has returned.
std::string Fixture(const char* name) {
    return test::TempDir::Read(std::string(TUNELOFT_TEST_SOURCE_DIR) + "/net/fixtures/" + name);
}

// Both RunCases and the reset test see only the fields compared here, so a field added to
// C_http_response needs a line here too. The label tells which case failed.
void ExpectSame(const C_http_response& got, const C_http_response& want, const std::string& label) {
    EXPECT_EQ(got.media_type, want.media_type) << label;
    EXPECT_STREQ(got.subtype.Text(), want.subtype.Text()) << label;
    EXPECT_EQ(got.code_page, want.code_page) << label;
    EXPECT_EQ(got.last_modified, want.last_modified) << label;
    EXPECT_EQ(got.content_length, want.content_length) << label;
    EXPECT_EQ(got.chunked, want.chunked) << label;
    EXPECT_EQ(got.connection_close, want.connection_close) << label;
    EXPECT_STREQ(got.location.Text(), want.location.Text()) << label;
    EXPECT_EQ(got.version, want.version) << label;
    EXPECT_EQ(got.status, want.status) << label;
}

// A case lists only the differences from a reset record, so a header that changes some other field
// by accident fails as well.
struct S_case {
    std::string text;
    std::function<void(C_http_response&)> expect; // the fields that change from a reset record
};

// Both records are new for each case, so nothing carries over from the one before. The parser has
// to return 1 for all of them, including empty text and lines from which it takes nothing.
void RunCases(const std::vector<S_case>& cases) {
    for (const S_case& c : cases) {
        C_http_response got, want;
        EXPECT_EQ(ParseHttpHeaders(c.text.c_str(), got), 1);
        c.expect(want);
        ExpectSame(got, want, c.text);
    }
}

// Header blocks captured from `python3 -m http.server` (see fixtures/capture_http_answers.py).
TEST(ParseHttpHeaders, CapturedAnswers) {
    const uint32_t mtime = Seconds1980(2007, 3, 4, 5, 6, 7);
    RunCases({
        {Fixture("file_200.http"),
         [&](C_http_response& r) {
             // The version holds the major number above the low byte and the minor number in it:
             // "HTTP/1.0" gives 0x100 and "HTTP/1.1" gives 0x101.
             r.version = 0x100, r.status = 200, r.media_type = MEDIA_AUDIO, r.subtype = "mpeg";
             r.content_length = 1000, r.last_modified = mtime;
         }},
        {Fixture("page_200.http"),
         [&](C_http_response& r) {
             // No media type is set here because text is what a reset record already holds; only
             // the subtype changes.
             r.version = 0x100, r.status = 200, r.subtype = "html", r.content_length = 29;
             r.last_modified = mtime;
         }},
        {Fixture("listing_200.http"),
         [](C_http_response& r) {
             r.version = 0x100, r.status = 200, r.subtype = "html", r.code_page = CODE_PAGE_UTF8;
             r.content_length = 195;
         }},
        {Fixture("missing_404.http"),
         [](C_http_response& r) {
             r.version = 0x100, r.status = 404, r.subtype = "html", r.code_page = CODE_PAGE_UTF8;
             r.content_length = 335, r.connection_close = true;
         }},
        {Fixture("folder_301.http"),
         [](C_http_response& r) { r.version = 0x100, r.status = 301, r.location = "/dir/"; }},
    });
}

// The server's relative redirect for a folder, followed the way the download client does it, must
// stay on the server's port.
TEST(ParseHttpHeaders, RelativeRedirectKeepsThePort) {
    C_http_response r;
    ParseHttpHeaders(Fixture("folder_301.http").c_str(), r);
    Cstr_c base;
    // The base must keep ":8000". The location "/dir/" names no host, so the port in the resolved
    // link can come from nowhere else.
    GetBaseUrl("http://127.0.0.1:8000/dir", base);
    // ResolveUrl rewrites its second argument in place, so it gets a copy and the parsed record
    // keeps "/dir/".
    Cstr_c link = r.location;
    ResolveUrl(base.Text(), link);
    EXPECT_STREQ(link.Text(), "http://127.0.0.1:8000/dir/");
}

// Header names are matched loosely but from the start of the line: "content type" and "Conection
// close" count, with or without hyphen or colon, while "X-Connection" doesn't. Values are
// stricter. "gzip, chunked" doesn't set chunked, and a Last-Modified without the comma and GMT
// form is ignored. A status line must have a major and minor version and a status, or neither
// field is stored.
TEST(ParseHttpHeaders, SingleLines) {
    RunCases({
        {"Content-Type: text/html; charset=UTF-8\r\n",
         [](C_http_response& r) { r.subtype = "html", r.code_page = CODE_PAGE_UTF8; }},
        {"content type: image/JPEG",
         [](C_http_response& r) { r.media_type = MEDIA_IMAGE, r.subtype = "jpeg"; }},
        {"Content-Type: application/vnd.x",
         [](C_http_response& r) { r.media_type = MEDIA_APPLICATION, r.subtype = "vnd"; }},
        {"Content-Type: text/plain ; format=flowed ;CHARSET = \"KOI8-R\"\r\n",
         [](C_http_response& r) { r.subtype = "plain", r.code_page = CODE_PAGE_KOI8_R; }},
        {"Content-Type: text/html; charset=iso-8859-2\nContent-Type: text/plain; charset=utf-16\n",
         [](C_http_response& r) { r.subtype = "plain"; }}, // each Content-Type starts the code page afresh
        {"Content-Type: font/woff2", [](C_http_response&) {}},
        {"Transfer-Encoding: Chunked\r\n", [](C_http_response& r) { r.chunked = true; }},
        {"Transfer-Encoding: gzip, chunked\r\n", [](C_http_response&) {}},
        {"Connection: Close\r\n", [](C_http_response& r) { r.connection_close = true; }},
        {"Conection: close\r\n", [](C_http_response& r) { r.connection_close = true; }},
        {"conection close", [](C_http_response& r) { r.connection_close = true; }},
        {"Connection: keep-alive\r\n", [](C_http_response&) {}},
        {"Content-Length: 123\r\n", [](C_http_response& r) { r.content_length = 123; }},
        {"Content-Length: 99999999999\r\n", [](C_http_response& r) { r.content_length = INT_MAX; }},
        {"Content-Length:\r\n5\r\n", [](C_http_response&) {}}, // a value never comes from the next line
        {"HTTP/1.1 404 Not Found\r\n", [](C_http_response& r) { r.version = 0x101, r.status = 404; }},
        {"http/1.0 200", [](C_http_response& r) { r.version = 0x100, r.status = 200; }},
        {"HTTP/1.1\r\nHTTP/2 200\r\nHTTP/x.1 200\r\n", [](C_http_response&) {}},
        {"Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n",
         [](C_http_response& r) { r.last_modified = Seconds1980(1994, 11, 6, 8, 49, 37); }},
        {"Last-Modified: Sun Nov  6 08:49:37 1994\r\n", [](C_http_response&) {}},
        {"Location: http://a/x\r\nLocation: y z\r\n",
         [](C_http_response& r) { r.location = "http://a/xy z"; }},
        {"X-Connection: close\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n", [](C_http_response&) {}},
        {"", [](C_http_response&) {}},
    });
}

// On success the cursor stops right after the subtype: "text/html;" moves it 4 + 1 + 4 = 9
// characters, to the semicolon. The slash is optional, letters are stored in lower case, and
// quotes are consumed but not stored, so "image/" plus the quoted png counts 6 + 5 = 11. On
// failure the cursor stays where it was, even if the type has already been stored.
TEST(ParseMediaType, PrefixesAndSubtype) {
    struct S_row {
        const char* text;
        bool ok;
        E_media_type type;
        const char* subtype;
        int consumed;
    };
    const S_row rows[] = {
        {"text/html;", true, MEDIA_TEXT, "html", 9},
        {"TEXT", false, MEDIA_TEXT, "", 0}, // the type is taken, the missing subtype fails
        {"textplain", true, MEDIA_TEXT, "plain", 9},
        {"Video/MP4", true, MEDIA_VIDEO, "mp4", 9},
        {"audio/x-scpls", true, MEDIA_AUDIO, "x-scpls", 13},
        {"multipart/mixed", true, MEDIA_MULTIPART, "mixed", 15},
        {"message/rfc822", true, MEDIA_MESSAGE, "rfc822", 14},
        {"image/\"png\"", true, MEDIA_IMAGE, "png", 11},
        {"font/woff", false, MEDIA_APPLICATION, "", 0}, // nothing stored
    };
    for (const S_row& r : rows) {
        C_http_response response;
        // The preset differs from the reset value, text. That way the "TEXT" row shows that the
        // type is stored before the failure, and the "font/woff" row shows that an unknown type
        // leaves the old one alone.
        response.media_type = MEDIA_APPLICATION;
        const char* cursor = r.text;
        EXPECT_EQ(ParseMediaType(cursor, response), r.ok) << r.text;
        EXPECT_EQ(response.media_type, r.type) << r.text;
        EXPECT_STREQ(response.subtype.Text(), r.subtype) << r.text;
        EXPECT_EQ(cursor - r.text, r.consumed) << r.text;
    }
}

// A bad parameter doesn't make the call fail; it ends the reading and leaves the cursor after the
// last good part. In "text/html; =x; charset=koi8-r" that is position 9, so the charset behind it
// is never seen. With windows-1251 the whole text is used: 9 + 2 + 8 + 12 = 31. An empty quoted
// charset is well formed and is consumed up to 21, but it selects no code page.
TEST(ParseContentType, StopsAtTheFirstBadParameter) {
    struct S_row {
        const char* text;
        E_code_page page;
        int consumed;
    };
    const S_row rows[] = {
        {"text/html; charset=windows-1251", CODE_PAGE_WINDOWS_1251, 31},
        {"text/html; charset", CODE_PAGE_NONE, 9},
        {"text/html; charset=", CODE_PAGE_NONE, 9},
        {"text/html; =x; charset=koi8-r", CODE_PAGE_NONE, 9},
        {"text/html; charset=utf-8 ; q=1", CODE_PAGE_UTF8, 30},
        {"text/html; charset=\"\"", CODE_PAGE_NONE, 21},
        {"text/html x", CODE_PAGE_NONE, 9},
    };
    for (const S_row& r : rows) {
        C_http_response response;
        // No row expects Greek, so a page left unwritten by the parser shows up as a mismatch.
        E_code_page page = CODE_PAGE_GREEK;
        const char* cursor = r.text;
        EXPECT_TRUE(ParseContentType(cursor, response, page)) << r.text;
        EXPECT_EQ(page, r.page) << r.text;
        EXPECT_EQ(cursor - r.text, r.consumed) << r.text;
    }
    C_http_response response;
    E_code_page page = CODE_PAGE_GREEK;
    // An unknown media type makes the call fail, yet the page must still be cleared, so a caller
    // can't go on with the code page of an earlier header.
    const char* cursor = "nothing/x";
    EXPECT_FALSE(ParseContentType(cursor, response, page));
    EXPECT_EQ(page, CODE_PAGE_NONE);
}

// A phrase runs on over several words and stops at a line end or at a character such as "(".
// Spaces between plain words are kept, as in "b c", but those after a quoted string are dropped,
// so "q" in quotes, two spaces and "rest(x" give "qrest". Reading no word at all returns false.
TEST(ReadPhrase, WordsAndQuotedStrings) {
    struct S_row {
        const char* text;
        bool ok;
        const char* out;
    };
    const S_row rows[] = {
        {"http://a/b c\r\n", true, "<http://a/b c"},
        {"\"q\"  rest(x", true, "<qrest"},
        {"(x", false, "<"},
        {"\r\n", false, "<"},
    };
    for (const S_row& r : rows) {
        // The leading "<" shows that the text is appended, not assigned, and that a failed read
        // leaves the string as it was. Repeated Location headers join up for the same reason.
        Cstr_c out("<");
        const char* cursor = r.text;
        EXPECT_EQ(ReadPhrase(cursor, out), r.ok) << r.text;
        EXPECT_STREQ(out.Text(), r.out) << r.text;
    }
}

// The first call supplies version, status, length, code page and the close flag; the second brings
// a location, the chunked flag and a media type other than the reset one. Without such values a
// Reset that skipped a field could go unnoticed.
TEST(HttpResponse, ResetClearsEveryField) {
    C_http_response r;
    ParseHttpHeaders(Fixture("missing_404.http").c_str(), r);
    ParseHttpHeaders("Location: x\r\nTransfer-Encoding: chunked\r\nContent-Type: image/png", r);
    r.Reset();
    // Reset must lead to the same state as construction, because the cases above describe their
    // results as changes to a newly made record.
    ExpectSame(r, C_http_response(), "reset");
}

} // namespace
