// ResolveUrl and GetBaseUrl.
#include <gtest/gtest.h>

#include "net/text/url.h"

namespace {

// Checks the two steps of following a link: GetBaseUrl cuts a page address down to its folder, and
// ResolveUrl rewrites a link in place against such a base.
TEST(ResolveUrl, Table) {
    struct S_row {
        const char* base;
        const char* link;
        const char* expected;
    };
    // Each "../" removes one folder but stops at the host, so a third one on "/b/c/" changes
    // nothing. "..x" is an ordinary name, "//h" borrows only the scheme, and a link with its own
    // scheme is kept in its own letter case.
    const S_row rows[] = {
        {"http://a/b/c/", "../../x", "http://a/x"},
        {"http://a/b/c/", "../../../x", "http://a/x"},
        {"http://a/b/c/", "../x", "http://a/b/x"},
        {"http://a/b/c/", "/x", "http://a/x"},
        {"http://a/b/c/", "x", "http://a/b/c/x"},
        {"http://a/b/c/", "..x", "http://a/b/c/..x"},
        {"http://a/b/c/", "HTTPS://z/", "HTTPS://z/"},
        {"http://a/b/c/", "Http://z/p", "Http://z/p"},
        {"http://a/b/c/", "//h/p.png", "http://h/p.png"},
        {"http://a:81/b/", "/x", "http://a:81/x"},
        {"http://a:81/b/", "../x", "http://a:81/x"},
        {"http://host", "/x", "http://host/x"}, // no '/' after the host: the whole base
        {"http://a/", "../x", "http://a/x"},
        {"http://", "/x", "http:///x"},
        {"", "/x", "/x"},
        {"", "x", "x"},
        {"http://a/b/", "", "http://a/b/"},
    };
    for (const S_row& r : rows) {
        Cstr_c link(r.link);
        ResolveUrl(r.base, link);
        EXPECT_STREQ(link.Text(), r.expected) << r.base << " + " << r.link;
    }
}

TEST(GetBaseUrl, Table) {
    struct S_row {
        const char* url;
        const char* expected;
    };
    // The query is left out before the last '/' is looked for; otherwise "?q=/x/y" would end the
    // base inside the query. A bare host gains a '/', and schemes other than http leave the output
    // unchanged.
    const S_row rows[] = {
        {"http://a:81/b/c.html?x=1", "http://a:81/b/"},
        {"http://a/b/c.html", "http://a/b/"},
        {"http://a/b/", "http://a/b/"},
        {"http://a/b/?q=/x/y", "http://a/b/"},
        {"HTTP://a/File:123/x", "HTTP://a/File:123/"},
        {"http://a", "http://a/"},
        {"http://a?x=1/y", "http://a/"},
        {"http://", "http://"},
        {"ftp://a/b", "untouched"},
        {"https://a/b", "untouched"},
        {"", "untouched"},
    };
    for (const S_row& r : rows) {
        Cstr_c base("untouched");
        GetBaseUrl(r.url, base);
        EXPECT_STREQ(base.Text(), r.expected) << r.url;
    }
}

} // namespace
