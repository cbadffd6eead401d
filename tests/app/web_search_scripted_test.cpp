// The web search screen over scripted peers of the fake connection manager, so that host names
// and answers are fixed: goldens of its settled states, and pages, tags and links carrying bytes
// 16-24 that must not become formatting codes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/web_search_support.h"
#include "base/platform/net_connection_manager_fake.h"
#include "support/golden.h"
#include "support/host_tools.h"
#include "support/mutation.h"
#include "ui/menu.h"
#include "ui/message_box.h"

namespace {

namespace fs = std::filesystem;
using S = C_web_search_screen;

class WebSearchScripted : public app_test::WebSearchPlayer {
protected:
    void StartScripted(int32_t w = 240, int32_t h = 320) {
        fs::create_directories(Data());
        std::ofstream(Data() / "services.txt") << "access=service.test\nkaraoke=timing.test/k/\n";
        manager_.Attach(new C_fake_connection_manager);
        Start(w, h, manager_.Get());
    }
    // The next connection's answer: 200 with the body, then the peer closes.
    void Answer(const std::string& body) {
        auto peer = manager_->AddPeer();
        peer->Deliver("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        peer->CloseFromPeer();
    }
    // Frames until the search shows a page or edits its terms (or is gone); bounded.
    void Settle() {
        for (int i = 0; i < 2000; i++) {
            if (Settled())
                return;
            Frame(33);
        }
        FAIL() << "the search did not settle";
    }
    void Golden(const std::string& name, int32_t w = 240, int32_t h = 320) {
        C_display* d = app_->GetDisplay();
        test::ExpectGolden("app/" + name, static_cast<const uint16_t*>(d->GetBackBuffer()), w, h);
    }
    static std::string LyricsList() {
        return "1\n3 0\nlyrics.test/find?q=@2&a=@0\n<a href=@\n"
               "sing.test\n<div id=\"l\">@\n</div>\n";
    }

    void SettledStates(int32_t w, int32_t h, const std::string& suffix);

    C_smart_ptr<C_fake_connection_manager> manager_;
};

// The access state, the lyrics preview and term editing at a screen size; the goldens' names end
// in the suffix.
void WebSearchScripted::SettledStates(int32_t w, int32_t h, const std::string& suffix) {
    StartScripted(w, h);
    PlayTrack(u"The Band", u"First Album", u"Open Road");
    Answer(LyricsList());
    Answer("<a href=\"http://sing.test/1\"> <a href=\"http://sing.test/2\">");
    Answer("<div id=\"l\">Out on the open road<br />we drive all night<br>\n"
           "with the <b>radio</b> on&nbsp;loud<br/>and the stars above<br>caf&eacute; lights<br>"
           "fading<br>behind<br>us<br>one<br>more</div>");
    C_web_search_screen::Open(*app_, SEARCH_LYRICS);
    ASSERT_TRUE(Search());
    EXPECT_EQ(Search()->state, S::STATE_ACCESS);
    Golden("web_search_access" + suffix, w, h);
    Settle();
    ASSERT_TRUE(Search());
    ASSERT_EQ(Search()->state, S::STATE_PAGE);
    Golden("web_search_lyrics" + suffix, w, h);

    // The terms from the menu.
    Frame(33, C_display::KEY_SOFT_LEFT);
    ASSERT_NO_FATAL_FAILURE(PickItem(Search()->menu.Get(), 188));
    ASSERT_EQ(Search()->state, S::STATE_TERMS);
    EXPECT_EQ(Search()->edit_term, 0);
    Golden("web_search_terms" + suffix, w, h);
}

TEST_F(WebSearchScripted, SettledStates) {
    SettledStates(240, 320, "");
}

TEST_F(WebSearchScripted, SettledStatesOnTheBigScreen) {
    SettledStates(480, 640, "_big");
}

TEST_F(WebSearchScripted, CoverPage) {
    const std::string dir = (dirs_.Root() / "pics").string();
    fs::create_directories(dir);
    test::CommandOutput("/usr/bin/python3 -c \"from PIL import Image; import sys; "
                        "Image.new('RGB', (120, 90), (230, 160, 40)).save(sys.argv[1] + '/a.jpg', quality=90); "
                        "Image.new('RGB', (90, 90), (40, 120, 200)).save(sys.argv[1] + '/b.jpg', quality=90)\" '" +
                        dir + "'");
    const std::string a = Read(dir + "/a.jpg"), b = Read(dir + "/b.jpg");
    ASSERT_FALSE(a.empty() || b.empty()) << "no pictures: python3-pil missing";
    StartScripted();
    PlayTrack(u"The Band", u"First Album", u"Open Road");
    Answer("1\n1\ncovers.test/q?album=@1\n<img src=@\n");
    Answer("<img src=\"/a.jpg\"><img src=\"b.jpg\">");
    Answer(a);
    Answer(b);
    C_web_search_screen::Open(*app_, SEARCH_COVERS);
    Settle();
    S* s = Search();
    ASSERT_TRUE(s);
    ASSERT_EQ(s->state, S::STATE_PAGE);
    for (int i = 0; i < 200 && s->pictures_reported < 2; i++)
        Frame(33);
    ASSERT_EQ(s->pictures_reported, 2);
    EXPECT_TRUE(s->doc.images[0].image && s->doc.images[1].image);
    C_web_search_screen::Draw(*app_, *s, true);
    Golden("web_search_covers");

    // A page down glides to the end (the page is taller than the view), a page up back.
    ASSERT_TRUE(s->scroll_bar.visible);
    Frame(33, 35);
    for (int i = 0; i < 60; i++)
        Frame(33);
    EXPECT_EQ(s->doc.scroll_pos, s->doc.total_height - s->doc.view.h);
    Frame(33, C_display::KEY_UP, C_display::HELD_CONTROL);
    for (int i = 0; i < 60; i++)
        Frame(33);
    EXPECT_EQ(s->doc.scroll_pos, 0);
    // The menu's cancel closes the search.
    Frame(33, C_display::KEY_SOFT_LEFT);
    ASSERT_NO_FATAL_FAILURE(PickItem(s->menu.Get(), 81));
    EXPECT_EQ(ScreenId(), -1);
}

TEST_F(WebSearchScripted, TermEditingKeysMenuAndPen) {
    StartScripted();
    PlayTrack(u"The Band", u"", u"");
    app_->engines.lyrics.fetched = true;
    app_->engines.lyrics.search_template = "lyrics.test/find?q=@2";
    C_web_search_screen::Open(*app_, SEARCH_LYRICS);
    S* s = Search();
    ASSERT_TRUE(s);
    ASSERT_EQ(s->state, S::STATE_TERMS) << "no title: the title is asked for";
    EXPECT_EQ(s->edit_term, 1);
    // Return without a title keeps editing; the menu's search is disabled.
    Frame(33, '\r');
    ASSERT_EQ(Search(), s);
    EXPECT_EQ(s->state, S::STATE_TERMS);
    Frame(33, C_display::KEY_SOFT_LEFT);
    ASSERT_TRUE(s->menu);
    EXPECT_TRUE(s->menu->items[0].flags & C_menu_item::DISABLED);
    Frame(33, C_display::KEY_ESCAPE);
    EXPECT_FALSE(s->menu);
    ASSERT_EQ(Search(), s) << "the menu went, the screen stays";
    // Down and Up switch the term, wrapping; the text goes back into its term.
    s->edit_field->SetText(u"Road", 100);
    Frame(33, C_display::KEY_DOWN);
    EXPECT_EQ(s->edit_term, 0);
    EXPECT_EQ(std::u16string(s->title.Text()), u"Road");
    EXPECT_EQ(std::u16string(s->edit_field->GetText()), u"The Band");
    Frame(33, C_display::KEY_UP);
    EXPECT_EQ(s->edit_term, 1);
    // A tap on the artist's lines edits the artist.
    const int32_t lh = app_->GetFontMetrics(app_->normal_font).line_height;
    Tap(s->doc.view.x + 20, s->doc.view.y + 2 * lh + lh / 2);
    EXPECT_EQ(s->edit_term, 0);
    // The menu's search starts from the first engine.
    Answer("no links");
    Frame(33, C_display::KEY_SOFT_LEFT);
    ASSERT_NO_FATAL_FAILURE(PickItem(s->menu.Get(), 190));
    EXPECT_EQ(s->state, S::STATE_LYRICS_SEARCH);
    EXPECT_FALSE(s->edit_field);
    Settle();
    EXPECT_EQ(ScreenId(), SCREEN_MESSAGE_BOX) << "nothing found";
    Frame(33, '\r');
    ASSERT_EQ(Search(), s);
    Frame(33, C_display::KEY_ESCAPE);
    EXPECT_EQ(ScreenId(), -1);
}

TEST_F(WebSearchScripted, AStreamSplitsItsTitleAndHasNoAlbumArtFile) {
    StartScripted();
    ASSERT_NO_FATAL_FAILURE(PlayOne(u"http://radio.test/live"));
    test::LastFakePlayer()->title = u"Some Artist  - Some Song";
    Answer("1\n1\ncovers.test/q?album=@1\n<img src=@\n");
    C_web_search_screen::Open(*app_, SEARCH_COVERS);
    S* s = Search();
    ASSERT_TRUE(s);
    EXPECT_EQ(std::u16string(s->artist.Text()), u"Some Artist");
    EXPECT_EQ(std::u16string(s->title.Text()), u"Some Song");
    EXPECT_EQ(s->target.Length(), 0u);
    Settle();
    ASSERT_EQ(Search(), s);
    ASSERT_EQ(s->state, S::STATE_TERMS) << "covers need an album";
    Answer("<img src=\"/a.jpg\">");
    Answer("\xff\xd8 a picture");
    s->edit_field->SetText(u"Typed Album", 100);
    Frame(33, '\r');
    Settle();
    ASSERT_EQ(Search(), s);
    for (int i = 0; i < 100 && s->pictures_reported < 1; i++)
        Frame(33);
    // Even a downloaded picture has nowhere to go: the box, nothing written.
    s->picture_files[0] = s->temp_files[0];
    s->doc.images[0].failed = false;
    C_web_search_screen::SaveDownloadedPicture(*app_, *s, 0);
    ASSERT_EQ(ScreenId(), SCREEN_MESSAGE_BOX);
    EXPECT_EQ(static_cast<C_message_box*>(Screen())->title, 66);
    EXPECT_EQ(Screen()->parent.Get(), s);
}

// Every code byte of the document starts a whole code of a kind the screen writes, whose link id or
// picture index is one of the document's.
void ExpectOnlyOwnCodes(const C_text_doc& doc) {
    const char* p = doc.Bytes();
    const char* end = doc.BytesEnd();
    int links = 0;
    while (p < end) {
        const uint8_t c = uint8_t(*p);
        if (!IsTextCode(c)) {
            p++;
            continue;
        }
        ASSERT_TRUE(IsWholeTextCode(p, end)) << "a broken code at " << (p - doc.Bytes());
        ASSERT_NE(c, TEXT_CODE_STOP);
        ASSERT_NE(c, TEXT_CODE_WIDE_CHAR) << "no wide characters in these pages";
        const int32_t operand = uint8_t(p[1]) | uint8_t(p[2]) << 8;
        if (c == TEXT_CODE_LINK_START) {
            EXPECT_EQ(operand, links) << "link ids in order";
            links++;
        }
        if (c == TEXT_CODE_LINK_END) {
            EXPECT_LT(operand, doc.links.Count());
        }
        if (c == TEXT_CODE_IMAGE) {
            EXPECT_LT(operand, doc.images.Count());
        }
        p += TextCodeLength(c);
    }
    EXPECT_EQ(links, doc.links.Count());
}

TEST_F(WebSearchScripted, ControlBytesFromOutsideStayText) {
    std::string codes;
    for (char c = 16; c <= 24; c++)
        codes += c;
    StartScripted();
    PlayTrack(u"A\x10\x14\x17\x18", u"Al\x13\x17", u"T\x15\x16itle");
    Answer(LyricsList());
    Answer("<a href=\"http://sing.test/" + codes + "\">");
    Answer("<div id=\"l\">line " + codes + "<br>\x17\x01next</div>");
    C_web_search_screen::Open(*app_, SEARCH_LYRICS);
    Settle();
    ASSERT_TRUE(Search());
    ASSERT_EQ(Search()->state, S::STATE_PAGE);
    ExpectOnlyOwnCodes(Search()->doc);
    app_->SetScreen(nullptr);

    Answer("1\n1\ncovers.test/q?album=@1\n<img src=@\n");
    Answer("<img src=\"/p" + codes + ".jpg\">");
    Answer("not a picture");
    C_web_search_screen::Open(*app_, SEARCH_COVERS);
    Settle();
    ASSERT_TRUE(Search());
    for (int i = 0; i < 200 && Search()->pictures_reported < 1; i++)
        Frame(33);
    ExpectOnlyOwnCodes(Search()->doc);
    C_web_search_screen::Draw(*app_, *Search(), true);
}

// Damaged access answers, search pages, timing answers and result pages, each run to its end
// through the screen: every run settles (a page, term editing, or a box) and the document keeps
// only codes of its own.
TEST_F(WebSearchScripted, MutatedAnswersAndPages) {
    StartScripted();
    PlayTrack(u"The Band", u"First Album", u"Open Road");
    const std::string lyrics_list = "1\n3 1\nlyrics.test/find?q=@2&a=@0\n<a href=@\nsing.test\n<div id=\"l\">@<pre>@\n</pre>\n";
    const std::string search = "<a href=\"http://sing.test/1\"> <a href='http://sing.test/2'> <a href=\"/3\">";
    const std::string timing = std::string("karaoke:A\x05OuA\x0awe;20");
    const std::string page = "<div id=\"l\"><pre>Out on the &amp; open road<br />we <b>drive</b> all &#233; night\n"
                             "<font color=red>under</font> &eacute;</pre>";
    const std::string covers = "1\n2\ncovers.test/q?album=@1\n<img src=@\ncovers.test/r?@9@@\n@@\"> \n";
    const std::string cover_page = "<img src=\"/a.jpg\"><img src='b.jpg'><img src=\"c.JPG\">";
    std::mt19937 random(31);
    int pages[2] = {0, 0};
    for (int round = 0; round < 200; round++) {
        SCOPED_TRACE(round);
        app_->engines.lyrics.fetched = false;
        app_->engines.covers.Clear();
        const bool lyrics = round % 2 == 0;
        if (lyrics) {
            Answer(test::Mutated(lyrics_list, random));
            Answer(test::Mutated(search, random));
            Answer(test::Mutated(timing, random));
            for (int i = 0; i < 3; i++)
                Answer(test::Mutated(page, random));
        } else {
            Answer(test::Mutated(covers, random));
            for (int i = 0; i < 2; i++)
                Answer(test::Mutated(cover_page, random));
            for (int i = 0; i < 3; i++)
                Answer(test::Mutated("\xff\xd8\xff\xe0 not quite a picture", random));
        }
        C_web_search_screen::Open(*app_, lyrics ? SEARCH_LYRICS : SEARCH_COVERS);
        ASSERT_NO_FATAL_FAILURE(Settle());
        if (S* s = Search()) {
            pages[s->kind] += s->state == S::STATE_PAGE;
            for (int i = 0; i < 100 && s->pictures_reported < s->picture_files.Count(); i++)
                Frame(33);
            ExpectOnlyOwnCodes(s->doc);
            C_web_search_screen::Draw(*app_, *s, true);
        }
        app_->SetScreen(nullptr);
        // No answer is left over for the next round.
        manager_->DropPeers();
    }
    EXPECT_GT(pages[SEARCH_LYRICS], 0) << "some damaged runs still show lyrics";
    EXPECT_GT(pages[SEARCH_COVERS], 0) << "and pictures";
}

} // namespace
