// The web search's text routines: search URLs, the stream-title split, link extraction (with its
// hang guard and cap), the picture filter, the lyrics host filter and the lyrics cutter, and a
// seeded mutation loop over pages and patterns.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/web_search_text.h"

namespace {

// Runs ExtractLinks over one page and copies its result into standard strings, so that a test can
// compare whole lists with == and gtest prints both lists when they differ. The length comes from
// page.size(), so a zero byte inside a page does not shorten what is handed over.
std::vector<std::string> Links(const std::string& page, const char* patterns, const char* base,
                               E_link_base mode = LINK_BASE_PREFIX) {
    C_vector<Cstr_c> out;
    ExtractLinks(page.c_str(), int(page.size()), patterns, base, mode, out);
    std::vector<std::string> v;
    for (int i = 0; i < out.Count(); ++i)
        v.push_back(out[i].Text());
    return v;
}

// In a template, @0, @1 and @2 are replaced by the artist, album and title. Terms go out as UTF-8
// with a space as a plus sign and other special bytes percent-escaped, so "AC/DC Live" becomes
// AC%2FDC+Live.
TEST(WebSearchTextTest, SearchTemplates) {
    struct S_row {
        const char* search_template;
        const char16_t *artist, *album, *title;
        const char* url;
    };
    // An @ consumes the character after it even when that names no term: @9 vanishes, and in
    // "@@0@" the first @ takes the second, which leaves a plain 0. A lone @ at the end vanishes
    // too. Dash, underscore and dot are not escaped, while the tilde is.
    const S_row rows[] = {
        {"x/s?a=@0&t=@2", u"AC/DC Live", u"", u"\u00C7a va", "x/s?a=AC%2FDC+Live&t=%C3%87a+va"},
        {"x/@1/@9y", u"", u"Best-of_1.2", u"", "x/Best-of_1.2/y"},
        {"x/@2@", u"", u"", u"\u20AC~", "x/%E2%82%AC%7E"},
        {"@@0@", u"a", u"", u"", "0"},
        {"", u"a", u"b", u"c", ""},
    };
    for (const S_row& r : rows) {
        // The old text proves that the result replaces the output instead of being appended, which
        // the empty template depends on.
        Cstr_c out = "stale";
        ExpandSearchTemplate(r.search_template, r.artist, r.album, r.title, out);
        EXPECT_STREQ(out.Text(), r.url) << r.search_template;
    }
}

TEST(WebSearchTextTest, StreamTitleSplit) {
    struct S_row {
        const char16_t *stream, *artist, *title;
    };
    // Only the first dash counts, and it needs at least two characters before it. "AB-C-D" splits
    // into AB and C-D, but "A-Song - x" stays whole as the title, without a try at the later dash.
    // Blanks and tabs around the dash are trimmed.
    const S_row rows[] = {
        {u"Artist - Song", u"Artist", u"Song"}, {u"-Song", u"", u"-Song"},
        {u"A-Song - x", u"", u"A-Song - x"},    {u"AB-C-D", u"AB", u"C-D"},
        {u"No dash", u"", u"No dash"},          {u"Ab \t-\t ", u"Ab", u""},
    };
    for (const S_row& r : rows) {
        // A title that does not split must clear the artist, hence the stale start value.
        Cstr_w artist = u"stale", title;
        SplitStreamTitle(r.stream, artist, title);
        EXPECT_EQ(std::u16string(artist.Text()), r.artist);
        EXPECT_EQ(std::u16string(title.Text()), r.title);
    }
}

TEST(WebSearchTextTest, LinkPatterns) {
    using V = std::vector<std::string>;
    const std::string page = "<a href=\"http://h/1\">x</a> <a href='rel/2'>y</a> <a href=\"/root\">z</a>"
                             " <a href=\"HTTP://Other/3\"> <a href=>";
    struct S_row {
        const char* name;
        std::string page;
        // Pieces separated by @ are searched for in turn, and the link is the quoted string after
        // the last one. After @@ come the characters that end an unquoted link: with "img=@@;&"
        // a.jpg stops at the semicolon and b.jpg at the ampersand.
        const char* patterns;
        const char* base;
        E_link_base mode;
        V links;
    };
    const S_row rows[] = {
        {"both quotes, prefixed", page, "<a href=@", "http://", LINK_BASE_PREFIX,
         V{"http://h/1", "http://rel/2", "http:///root", "HTTP://Other/3"}},
        {"resolved against the page", page, "<a href=@", "http://s:81/dir/", LINK_BASE_RESOLVE,
         V{"http://h/1", "http://s:81/dir/rel/2", "http://s:81/root", "HTTP://Other/3"}},
        {"several pieces", "<li><b>a</b><i>\"one\"</i></li><li><b>b</b><i>'two'</i></li>", "<li>@</b>@<i>@",
         "", LINK_BASE_PREFIX, V{"one", "two"}},
        {"delimiter mode", "img=a.jpg;img=b.jpg&img=\x01", "img=@@;&", "", LINK_BASE_PREFIX,
         V{"a.jpg", "b.jpg"}},
        {"a missing piece ends it", page, "<nothing@", "", LINK_BASE_PREFIX, V{}},
        {"an empty pattern", "\"q\"\"r\" x \"s\"", "", "", LINK_BASE_PREFIX, V{"q", "r"}},
        {"a pattern of an empty piece", "abc def", "@@", "", LINK_BASE_PREFIX, V{"abc def"}},
        {"an empty piece with nothing at the cursor", "\x02zzz", "@@ ", "", LINK_BASE_PREFIX, V{}},
        {"an unclosed quote runs to the end", "x=\"tail", "x=@", "", LINK_BASE_PREFIX, V{"tail"}},
        {"an empty quote moves on", "x=\"\" x=\"b\"", "x=@", "", LINK_BASE_PREFIX, V{"b"}},
    };
    for (const S_row& r : rows)
        EXPECT_EQ(Links(r.page, r.patterns, r.base, r.mode), r.links) << r.name;
}

TEST(WebSearchTextTest, LinkPatternsAlwaysEndAndKeepAtMostFifty) {
    std::string many;
    // More links than the cap of 50, so the last one kept, x49, shows that the earliest links win.
    for (int i = 0; i < 80; ++i)
        many += "<a href=\"x" + std::to_string(i) + "\">";
    std::vector<std::string> links = Links(many, "href=@", "");
    ASSERT_EQ(links.size(), 50u);
    EXPECT_EQ(links.back(), "x49");

    // A pattern cut at every character of the page, and every piece followed by delimiter mode.
    const std::string page = "<a href=\"u\">@@<b>'v'</b>";
    // The upper bound is inclusive so that both the empty and the whole page serve as patterns.
    // The page holds @@ itself, so some cuts fall between the two signs. Returning at all is the
    // main check here, since a search that stops advancing would hang the test.
    for (size_t i = 0; i <= page.size(); ++i) {
        for (const std::string& p :
             {page.substr(0, i), page.substr(i), "@@" + page.substr(i), page.substr(0, i) + "@@"}) {
            std::vector<std::string> got = Links(page, p.c_str(), "");
            EXPECT_LE(got.size(), 50u) << p;
        }
    }
}

TEST(WebSearchTextTest, PictureLinks) {
    struct S_row {
        const char* link;
        bool kept;
    };
    // The text after the last dot must be exactly jpg in either case. A query after the name
    // therefore rules out c.jpg?x=1.
    const S_row rows[] = {{"a/b.JPG", true}, {"c.jpg?x=1", false}, {"http://h/d.jpg", true},
                          {"e.jpeg", false}, {"jpg", false},       {"f.jpg.png", false},
                          {"g.", false},     {"h.Jpg", true}};
    for (const S_row& r : rows)
        EXPECT_EQ(IsJpegLink(r.link), r.kept) << r.link;
}

TEST(WebSearchTextTest, LyricsLinksKeepKnownHostsWithTheirPort) {
    C_vector<C_lyrics_engine> sites;
    sites.PushBack(C_lyrics_engine{"127.0.0.1:5000", "", ""});
    sites.PushBack(C_lyrics_engine{"lyrics.example", "", ""});
    C_vector<Cstr_c> links, kept;
    // The host must match a site including its port, in either case, and only http links pass.
    // Kept links lose the scheme but keep their spelling.
    for (const char* l :
         {"http://127.0.0.1:5000/song1", "http://127.0.0.1:5001/song2", "HTTP://Lyrics.Example/s3",
          "http:///root", "ftp://lyrics.example/x", "http://lyrics.example", "lyrics.example/x"})
        links.PushBack(Cstr_c(l));
    FilterLyricsLinks(links, sites, kept);
    ASSERT_EQ(kept.Count(), 3);
    EXPECT_STREQ(kept[0].Text(), "127.0.0.1:5000/song1");
    EXPECT_STREQ(kept[1].Text(), "Lyrics.Example/s3");
    EXPECT_STREQ(kept[2].Text(), "lyrics.example");
    EXPECT_EQ(FindLyricsSite(sites, "Lyrics.example/x"), &sites[1]);
    EXPECT_EQ(FindLyricsSite(sites, "other/x"), nullptr);
    // Only unaccented letters, digits and spaces survive. The dash goes but both spaces around it
    // stay, hence the double space.
    EXPECT_EQ(std::u16string(ReduceTimingTerm(u"AC/DC - \u00C7a_va 2!").Text()), u"ACDC  ava 2");
}

TEST(WebSearchTextTest, TimingRequestAndAnswer) {
    // The terms are reduced before they are encoded, so the slash disappears instead of becoming
    // %2F.
    EXPECT_STREQ(MakeTimingRequest("127.0.0.1:9/k/", u"AC/DC", u"\u00C7a va!").Text(),
                 "127.0.0.1:9/k/gc2.php?artist=ACDC&song=a+va");
    for (const char* a : {"karaoke:abcd;9", "KaraOKE:", "karaoke:"})
        EXPECT_TRUE(IsTimingAnswer(a)) << a;
    for (const char* a : {"", "karaoke", " karaoke:", "<html>"})
        EXPECT_FALSE(IsTimingAnswer(a)) << a;
}

TEST(WebSearchTextTest, LyricsCutter) {
    struct S_row {
        const char* name;
        std::string page;
        const char *start, *end;
        bool ok;
        std::string text;
        // One more than the number of line feeds in the text: "a\nb\n\nc" has 4.
        int lines;
    };
    // Text is one byte per character, so &eacute; becomes \xE9 while &#x263a; is dropped. Line
    // feeds survive after a start pattern with <pre>, although that tag lies before the cut. Tag
    // names are compared whole, and an unknown tag ends the text.
    const S_row rows[] = {
        {"breaks, blanks and entities",
         "xx<div>One &amp; two  <br />  Caf&eacute; &#233;&#x263a;<BR>end</DIV>", "<div>@", "</div>", true,
         "One & two\nCaf\xE9 \xE9\nend", 3},
        {"preformatted", "<pre>a\r\nb\n\nc</pre>", "<pre>@", "</pre>", true, "a\nb\n\nc", 4},
        {"line feeds outside pre are dropped", "<p>a\nb<br>c", "<p>@", "", true, "ab\nc", 2},
        {"style tags are skipped", "S:x<b>bold</b> <i>it</i><br><u>u</u> <font\ncolor=red>f</font>< /b>",
         "S:@", "", true, "xbold it\nu f", 2},
        {"an unknown tag ends the text", "S:one<br>two<script>three<br>", "S:@", "", true, "one\ntwo", 2},
        {"<body> is not <b>", "S:one<br><body>two", "S:@", "", true, "one\n", 2},
        {"an unclosed tag ends the text", "S:one<br>two<b", "S:@", "", true, "one\ntwo", 2},
        {"control codes dropped", "S:a\x01\x10\x18\tb&#16;&#24;<br>c", "S:@", "", true, "ab\nc", 2},
        {"no line feed", "S:just one line", "S:@", "", false, "just one line", 1},
        {"a missing start piece", "S:a<br>b", "S:@T:@", "", false, "", 1},
        {"the end pattern in another case", "S:a<br>b END c", "S:@", "end", true, "a\nb ", 2},
        {"an unknown entity stays", "S:a &zz; b<br>", "S:@", "", true, "a &zz; b\n", 2},
    };
    for (const S_row& r : rows) {
        Cstr_c text;
        int lines = 0;
        C_lyrics_engine site{"", r.start, r.end};
        EXPECT_EQ(CutLyricsPage(r.page.c_str(), int(r.page.size()), site, text, lines), r.ok) << r.name;
        // A page without a line feed is refused yet still hands back its text and count, so those
        // are checked as well.
        if (r.ok || r.text.size()) {
            EXPECT_EQ(std::string(text.Text()), r.text) << r.name;
            EXPECT_EQ(lines, r.lines) << r.name;
        }
    }
}

TEST(WebSearchTextTest, MutatedPagesAndPatterns) {
    // The fixed seed repeats the same edits on every run, so a failing round can be reproduced.
    std::mt19937 random(17);
    const std::string seeds[] = {
        "<a href=\"http://h/1\">x</a> <a href='rel/2'>y</a>",
        "<div>One &amp; two<br />Caf&eacute;&#x263a;<b>b</b></div>",
        "<pre>a\nb</pre><img src=\"p.jpg\">",
    };
    const char* patterns[] = {"<a href=@", "@@\"'", "", "@", "<div>@", "<pre>@", "src=@@\">"};
    for (int round = 0; round < 2000; ++round) {
        std::string page = seeds[round % 3];
        int edits = 1 + int(random() % 6);
        for (int e = 0; e < edits; ++e) {
            size_t at = page.empty() ? 0 : random() % page.size();
            // Three out of four edits use bytes 16 to 24, the formatting codes; the rest use any
            // byte.
            char c = random() % 4 ? char(16 + random() % 9) : char(random());
            if (random() % 2 && !page.empty())
                page[at] = c;
            else
                page.insert(at, std::string(1 + random() % 3, c));
        }
        // The 7 is the number of patterns above and must change with that list.
        const char* p = patterns[random() % 7];
        std::string pattern = p;
        if (random() % 3 == 0 && !pattern.empty())
            pattern[random() % pattern.size()] = char(random());
        C_vector<Cstr_c> links;
        ExtractLinks(page.c_str(), int(page.size()), pattern.c_str(), "http://b/", E_link_base(random() % 2),
                     links);
        EXPECT_LE(links.Count(), kMaxPageLinks);
        Cstr_c text;
        int lines = 0;
        C_lyrics_engine site{"", pattern.c_str(), "</div>"};
        // The return value is ignored because a damaged page may hold no lyrics; the text must be
        // free of control bytes either way.
        CutLyricsPage(page.c_str(), int(page.size()), site, text, lines);
        // The cast matters where char is signed: \xE9 would otherwise be negative and fail the
        // comparison.
        for (const char* t = text.Text(); *t; ++t)
            EXPECT_TRUE(*t == '\n' || uint8_t(*t) >= 32) << round;
    }
}

} // namespace
