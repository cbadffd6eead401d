// The web search screen in process against the fixture server, frame by frame: a lyrics search
// through the access, search, timing and result states to a saved, timed file that a parent lyrics
// screen shows; the stored engine list of a later run; a cover search over two engines whose
// chosen picture becomes the album art; unset services; full disks during both saves.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/lyrics_screen.h"
#include "app/web_search_support.h"
#include "base/platform/host_files.h"
#include "base/platform/net_connection_manager_fake.h"
#include "support/host_tools.h"
#include "support/local_server.h"
#include "support/temp_dir.h"
#include "text_ids.h"

namespace {

namespace fs = std::filesystem;
using S = C_web_search_screen;

// Generous: it only bounds a test that has gone wrong.
constexpr auto kDeadline = std::chrono::seconds(60);

// Runs the real search screen on a fake clock while its downloads go to a real local server. A
// test writes the server's answers into files_, calls Start and PlayTrack, opens a search, and
// lets RunUntil step frames until the screen settles. OpenLink then acts as the user on the page
// shown, and the checks read the screen's fields, the saved files and the server's log. Services
// are written in SetUp, before Start, so a test that wants other settings must change them before
// starting. states_ gathers the states seen between frames.
class WebSearchScreen : public app_test::WebSearchPlayer {
protected:
    WebSearchScreen()
        : server_({"/usr/bin/python3", "-u", std::string(TUNELOFT_TEST_SOURCE_DIR) + "/app/web_fixture_server.py",
                   files_.Path().string(), (log_.Path() / "requests.log").string()}) {}

    // Both services point at the local server, so the access request and the karaoke request land
    // in the same log.
    void SetUp() override {
        ASSERT_NE(server_.Port(), 0) << "the fixture server did not start";
        WriteServices("access=" + Host() + "\nkaraoke=" + Host() + "/k/\n");
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(server_.Port()); }
    // Opening the stream truncates the file, so a second call replaces the settings instead of
    // adding to them.
    void WriteServices(const std::string& text) {
        fs::create_directories(Data());
        std::ofstream(Data() / "services.txt") << "; the test's services\n" << text;
    }
    // Frames of the fake clock, with a little real time for the server, until done holds; the
    // states the search went through are kept (each once in a row).
    bool RunUntil(const std::function<bool()>& done) {
        // The deadline runs on the real clock, as Frame moves only the fake one. The condition is
        // tested before the first frame, so one that already holds costs no frame.
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            Frame(33);
            NoteState();
        }
        return true;
    }
    // Until the search shows a page or edits its terms, or is gone.
    bool Settle() {
        return RunUntil([&] { return Settled(); });
    }
    std::string Describe() const {
        std::string d = DescribeScreen();
        for (const std::string& r : Requests())
            d += " [" + r + "]";
        return d;
    }
    // Looks once after a frame, so a state entered and left within a single frame is not recorded.
    // Repeats in a row collapse into one entry, but a later return to a state is added again.
    // Nothing is noted when no search screen is found.
    void NoteState() {
        if (S* s = Search())
            if (states_.empty() || states_.back() != s->state)
                states_.push_back(s->state);
    }
    // Selects the link with the target and opens it with OK.
    void OpenLink(const char* target) {
        S* s = Search();
        ASSERT_TRUE(s);
        C_text_doc& doc = s->doc;
        // Clearing the selection makes the walk begin at the first link, whatever was selected
        // before.
        doc.selected_link = doc.selected_pos = -1;
        while (doc.SelectNextLink())
            if (const Cstr_c* t = doc.GetSelectedLink(); t && t->EqualsText(target))
                break;
        // The loop also ends when the links run out, so the selection is checked again before OK
        // is pressed. A failed assertion leaves only this helper; the calling test goes on.
        const Cstr_c* t = doc.GetSelectedLink();
        ASSERT_TRUE(t && t->EqualsText(target)) << "no link " << target;
        Frame(33, '\r');
        NoteState();
    }
    // The document's bytes, codes and all.
    std::string DocText() const {
        S* s = Search();
        return s ? std::string(s->doc.Bytes(), s->doc.BytesEnd()) : std::string();
    }
    std::vector<std::string> Links() const {
        std::vector<std::string> out;
        if (S* s = Search())
            for (int i = 0; i < s->doc.links.Count(); i++)
                out.push_back(s->doc.links[i].Text());
        return out;
    }
    std::vector<std::string> Requests() const {
        std::ifstream in(log_.Path() / "requests.log");
        std::vector<std::string> lines;
        // For "GET /l/1 HTTP/1.1" the last space is at 8, so four characters from position 4 give
        // "/l/1".
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.substr(4, line.rfind(' ') - 4)); // the path of "GET path HTTP/1.1"
        return lines;
    }
    // A temporary folder that was never created counts as empty.
    bool TempFolderEmpty() const {
        const fs::path tmp = Data() / "tmp";
        return !fs::exists(tmp) || fs::is_empty(tmp);
    }
    // The access answer with a lyrics list: the search template, its link pattern, and one site.
    std::string LyricsList(int flags) const {
        // The flags follow the version, 4, on the second line. With 1 the search also asks the
        // karaoke service for timing; with 0 it does not. The site's start pattern has two parts,
        // the div and then the pre, and ResultPage builds pages to match.
        return "1\n4 " + std::to_string(flags) + "\n" + Host() + "/s?a=@0&t=@2\n<a class=\"r\" href=@\n" +
               "; the one site\n" + Host() + "\n<div class=\"lyrics\">@<pre>@\n</pre>\n";
    }
    static std::string ResultPage(const std::string& lyrics) {
        return "<html><div class=\"lyrics\"><pre>" + lyrics + "</pre></div></html>";
    }
    // Two pictures of their own colour.
    void WritePictures() {
        // The folder must exist first, since saving a picture does not create it. One picture lies
        // in a subfolder and one at the root, so that relative and absolute links can both be
        // tried.
        fs::create_directories(files_.Path() / "img");
        test::CommandOutput("/usr/bin/python3 -c \"from PIL import Image; import sys; "
                            "Image.new('RGB', (60, 40), (200, 40, 40)).save(sys.argv[1], quality=90); "
                            "Image.new('RGB', (50, 50), (40, 40, 200)).save(sys.argv[2], quality=90)\" '" +
                            (files_.Path() / "img" / "one.jpg").string() + "' '" +
                            (files_.Path() / "two.jpg").string() + "'");
    }

    test::TempDir files_, log_;
    test::LocalServer server_;
    std::vector<int32_t> states_;
};

TEST_F(WebSearchScreen, LyricsSearchSavesTimedLyricsAndReloadsTheLyricsScreen) {
    const std::string host = Host();
    files_.Write("internal/tuneloft/access.php?lrc=0&pl=PPC&v=210&sh=en", LyricsList(1));
    // Dropping the foreign host leaves four results: /gone at index 0, /l/1 at 1, /l/2 at 2 and
    // /500 at 3. The index and link checks below depend on this order.
    files_.Write("s?a=AC%2FDC&t=%C3%87a+va",
                 "<a class=\"r\" href=\"http://" + host + "/gone\"> <a class=\"r\" href=\"http://other.example/x\">"
                 "<a class=\"r\" href='http://" + host + "/l/1'> <a class=\"r\" href=\"http://" + host +
                 "/l/2\"> <a class=\"r\" href=\"http://" + host + "/500\">");
    // The literal is split after the hex escape because the F that follows is itself a hex digit
    // and would be read into it. The request name shows that the karaoke terms are reduced further
    // than the search terms: AC/DC becomes ACDC and the accented letter is dropped.
    files_.Write("k/gc2.php?artist=ACDC&song=a+va", std::string("karaoke:A\x05" "FiA\x0a" "Se;30"));
    files_.Write("l/1", ResultPage("First line\nSecond line &amp; more"));
    files_.Write("l/2", ResultPage("Other words\nfrom the second page"));
    Start();
    PlayTrack(u"AC/DC", u"Live", u"\u00C7a va");
    C_lyrics_screen::Open(*app_);
    ASSERT_EQ(ScreenId(), SCREEN_LYRICS);
    // Kept to prove later that the search returns to this very screen and not to a new one.
    C_screen* lyrics = Screen();
    Frame(33, '#');
    NoteState();
    ASSERT_TRUE(Search()) << Describe();
    EXPECT_EQ(Search()->parent.Get(), lyrics);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Search()) << Describe();
    ASSERT_EQ(Search()->state, S::STATE_PAGE);
    // /gone and /l/1 are both fetched in the result state, which appears once because repeats in a
    // row are not kept.
    EXPECT_EQ(states_, (std::vector<int32_t>{S::STATE_ACCESS, S::STATE_LYRICS_SEARCH, S::STATE_TIMING,
                                              S::STATE_RESULT_PAGE, S::STATE_PAGE}));
    // The karaoke request goes out before any result page, so the timing is at hand when the first
    // page is shown.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"/internal/tuneloft/access.php?lrc=0&pl=PPC&v=210&sh=en",
                                                     "/s?a=AC%2FDC&t=%C3%87a+va", "/k/gc2.php?artist=ACDC&song=a+va",
                                                     "/gone", "/l/1"}))
        << "the 404 page is passed over";
    EXPECT_EQ(Links(), (std::vector<std::string>{"#d", "#lp", "#ln"})) << "the missing page counts as the first";
    EXPECT_TRUE(Search()->timing_file.Length()) << "a karaoke answer is kept";
    EXPECT_NE(DocText().find("Second line & more"), std::string::npos);

    // Next, previous (back to the first page), next again.
    OpenLink("#ln");
    ASSERT_TRUE(Settle());
    // /500 still follows /l/2, so the next link is offered although that page will fail.
    EXPECT_EQ(Links(), (std::vector<std::string>{"#d", "#lp", "#ln"}));
    EXPECT_NE(DocText().find("from the second page"), std::string::npos);
    OpenLink("#lp");
    ASSERT_TRUE(Settle());
    EXPECT_NE(DocText().find("First line"), std::string::npos);
    EXPECT_EQ(Search()->index, 1);

    OpenLink("#d");
    EXPECT_EQ(Screen(), lyrics) << "saving closes the search";
    // The page has no times of its own; they come from the karaoke answer, one for each line. The
    // entity is saved as a plain ampersand.
    EXPECT_EQ(Read(dirs_.Root() / "Music" / "track.lrc"), "[00:01.000]First line\n[00:02.000]Second line & more\n");
    C_lyrics_screen& l = *static_cast<C_lyrics_screen*>(lyrics);
    // Nothing reopens the lyrics screen here, so the two rows show that closing the search made it
    // load the saved file.
    ASSERT_EQ(l.lyrics.rows.Count(), 2) << "the lyrics screen read the new file";
    EXPECT_TRUE(l.lyrics.timed);
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(WebSearchScreen, ResultsThatFailEndInNothingFoundAndTermEditing) {
    const std::string host = Host();
    files_.Write("internal/tuneloft/access.php?lrc=0&pl=PPC&v=210&sh=en", LyricsList(0));
    // Each link fails in its own way: a server error, a page whose text is a single line, and a
    // body that never ends and so runs into the size limit.
    files_.Write("s?a=&t=Song", "<a class=\"r\" href=\"http://" + host + "/500\"> <a class=\"r\" href=\"http://" +
                                    host + "/flat\"> <a class=\"r\" href=\"http://" + host + "/endless\">");
    // Start patterns found, but no line break in the lyrics.
    files_.Write("flat", ResultPage("one line only"));
    files_.Write("s?a=&t=Other", "nothing");
    Start();
    PlayTrack(u"", u"", u"Song");
    C_web_search_screen::Open(*app_, SEARCH_LYRICS);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(ScreenId(), SCREEN_MESSAGE_BOX) << "nothing found";
    // The box lies on top of the search, which is therefore reached through the parent. Its id is
    // checked before the cast.
    ASSERT_TRUE(Screen()->parent && Screen()->parent->id == SCREEN_WEB_SEARCH);
    S* s = static_cast<S*>(Screen()->parent.Get());
    EXPECT_EQ(s->state, S::STATE_TERMS);
    // Term 1 is the title: the text typed below arrives as t=Other while the artist stays empty.
    EXPECT_EQ(s->edit_term, 1);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"/internal/tuneloft/access.php?lrc=0&pl=PPC&v=210&sh=en",
                                                     "/s?a=&t=Song", "/500", "/flat", "/endless"}))
        << "no karaoke request without the flag";
    EXPECT_TRUE(TempFolderEmpty());

    // The box goes; a new title and OK search again, without asking for the list in this run.
    Frame(33, '\r');
    // The same object is back, so s stays valid for the steps that follow.
    ASSERT_EQ(Search(), s);
    s->edit_field->SetText(u"Other", 100);
    Frame(33, '\r');
    ASSERT_TRUE(Settle());
    // Five requests came before and only the new search page is added, so the access list was not
    // asked for again.
    EXPECT_EQ(Requests().size(), 6u);
    EXPECT_EQ(Requests().back(), "/s?a=&t=Other");
    Frame(33, '\r'); // the nothing-found box
    ASSERT_EQ(Search(), s) << Describe();
    Frame(33, C_display::KEY_ESCAPE);
    // This search was opened without a parent screen, so leaving it shows no screen at all.
    EXPECT_EQ(ScreenId(), -1) << "back on the main screen";
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(WebSearchScreen, AListKeptFromAnEarlierRunServesAnAnswerOfTwo) {
    files_.Write("internal/tuneloft/access.php?lrc=0&pl=PPC&v=210&sh=en", LyricsList(0));
    files_.Write("s?a=&t=Song", "no links here");
    Start();
    PlayTrack(u"", u"", u"Song");
    C_web_search_screen::Open(*app_, SEARCH_LYRICS);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(fs::exists(Data() / "LrcEngines.bin"));
    // Ends the first run. The data folder stays, and with it the stored list that the second run
    // starts from.
    app_.reset();

    // The next run is told to keep its list: the search uses the stored template, and a second
    // search in the run asks no more.
    files_.Write("internal/tuneloft/access.php?lrc=4&pl=PPC&v=210&sh=en", "2\n");
    // The stored list has version 4, which the new run sends as lrc=4. The answer 2 carries no
    // list, so the template in the requests below can only come from the stored file.
    Start();
    PlayTrack(u"", u"", u"Song");
    for (int i = 0; i < 2; i++) {
        C_web_search_screen::Open(*app_, SEARCH_LYRICS);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(ScreenId(), SCREEN_MESSAGE_BOX);
        app_->SetScreen(nullptr);
    }
    // Three searches but two access requests, one for each run.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"/internal/tuneloft/access.php?lrc=0&pl=PPC&v=210&sh=en",
                                                     "/s?a=&t=Song",
                                                     "/internal/tuneloft/access.php?lrc=4&pl=PPC&v=210&sh=en",
                                                     "/s?a=&t=Song", "/s?a=&t=Song"}));
}

TEST_F(WebSearchScreen, CoverSearchTriesTheNextEngineAndSavesTheChosenPicture) {
    const std::string host = Host();
    WritePictures();
    const std::string two = test::TempDir::Read(files_.Path() / "two.jpg");
    ASSERT_FALSE(two.empty()) << "no pictures: python3-pil missing";
    // The second line gives the number of engines, each with a template and a link pattern. @1
    // takes the album and @0 the artist, so only the second engine is sent both.
    files_.Write("internal/tuneloft/access.php?cc=1&pl=PPC&v=210&sh=en",
                 "1\n2\n" + host + "/a/find?q=@1\n<img src=@\n" + host + "/b/find?q=@1&by=@0\n<img src=@\n");
    // Neither the png nor the gif is taken as a cover, which makes the search move on to the
    // second engine.
    files_.Write("a/find?q=Live", "<img src=\"pic.png\"> <img src='x.gif'>");
    // The page is /b/find, so ../img/one.jpg resolves to /img/one.jpg and bad.jpg to /b/bad.jpg,
    // while a leading slash starts from the host.
    files_.Write("b/find?q=Live&by=AC%2FDC",
                 "<img src=\"../img/one.jpg\"> <img src=\"/missing.jpg\"> <img src=\"bad.jpg\"> <img src='/two.jpg'>");
    // A picture behind a redirect to a length far above the limit.
    files_.Write("b/bad.jpg.redirect", "/oversized");
    Start();
    PlayTrack(u"AC/DC", u"Live", u"Song");
    C_web_search_screen::Open(*app_, SEARCH_COVERS);
    ASSERT_TRUE(Settle());
    S* s = Search();
    ASSERT_TRUE(s) << Describe();
    ASSERT_EQ(s->state, S::STATE_PAGE);
    EXPECT_EQ(s->index, 1) << "the first engine found no picture";
    EXPECT_EQ(Links(), (std::vector<std::string>{"http://" + host + "/img/one.jpg", "http://" + host + "/missing.jpg",
                                                 "http://" + host + "/b/bad.jpg", "http://" + host + "/two.jpg"}))
        << "relative links resolved against the search page; no next engine";
    // The page is shown before its pictures have arrived, so settling is not enough. Failed
    // pictures are counted as well, or the count would stop at two.
    ASSERT_TRUE(RunUntil([&] { return s->pictures_reported == 4; }));
    ASSERT_EQ(s->doc.images.Count(), 4);
    EXPECT_TRUE(s->doc.images[0].image);
    EXPECT_TRUE(s->doc.images[1].failed);
    // The placeholder text tells the two failures apart: the 404 reads as not found, the oversized
    // body as a failed load.
    EXPECT_EQ(std::u16string(s->doc.images[1].alt_text.Text()), u"<file not found>");
    EXPECT_TRUE(s->doc.images[2].failed);
    EXPECT_EQ(std::u16string(s->doc.images[2].alt_text.Text()), u"<load failed>");
    EXPECT_TRUE(s->doc.images[3].image);

    // A failed picture is not saved.
    const std::string bad = "http://" + host + "/b/bad.jpg";
    OpenLink(bad.c_str());
    EXPECT_EQ(Search(), s);
    OpenLink(("http://" + host + "/two.jpg").c_str());
    // The slash in the artist cannot stand in a file name and becomes an underscore.
    const fs::path art = dirs_.Root() / "Music" / "AC_DC - Live.jpg";
    // Equal bytes mean the download was saved as it came, not encoded again.
    EXPECT_EQ(test::TempDir::Read(art), two);
    EXPECT_EQ(ScreenId(), SCREEN_PICTURE_VIEWER) << "the new album art is shown";
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(WebSearchScreen, EndlessAndOversizedSearchPagesEndInTheErrorBox) {
    Start();
    PlayTrack(u"", u"", u"Song");
    for (const char* route : {"/endless", "/oversized"}) {
        SCOPED_TRACE(route);
        // The first run's list has version 4, which the second request names.
        for (const char* version : {"0", "4"})
            files_.Write(std::string("internal/tuneloft/access.php?lrc=") + version + "&pl=PPC&v=210&sh=en",
                         "1\n4 0\n" + Host() + route + "\n<a href=@\n" + Host() + "\n<pre>@\n</pre>\n");
        // Makes the second pass ask for the list again as a new run would. Otherwise it would keep
        // the template of the first pass and /oversized would not be requested.
        app_->engines.lyrics.fetched = false;
        C_web_search_screen::Open(*app_, SEARCH_LYRICS);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(ScreenId(), SCREEN_MESSAGE_BOX) << Describe();
        // The text is compared because a search without results also ends in a message box.
        EXPECT_EQ(static_cast<C_message_box*>(Screen())->message, Cstr_w(app_->GetText(TXT_DOWNLOAD_FAILED)))
            << Describe();
        // Unlike the nothing-found case, there is no search to go back to for new terms.
        EXPECT_EQ(Screen()->parent.Get(), nullptr) << "the search is closed under the box";
        app_->SetScreen(nullptr);
        EXPECT_TRUE(TempFolderEmpty());
    }
}

TEST_F(WebSearchScreen, UnsetServicesContactNoOne) {
    // SetUp has already written the file, so it must go before Start.
    fs::remove(Data() / "services.txt");
    C_smart_ptr<C_fake_connection_manager> manager;
    // The test keeps its own reference, so the counters can still be read after the searches.
    manager.Attach(new C_fake_connection_manager);
    Start(240, 320, manager.Get());
    PlayTrack(u"A", u"B", u"C");
    for (int32_t kind : {SEARCH_LYRICS, SEARCH_COVERS}) {
        C_web_search_screen::Open(*app_, kind);
        // A fixed number of frames gives a wrongly started request time to show up in the
        // counters.
        for (int i = 0; i < 10; i++)
            Frame(33);
        EXPECT_EQ(ScreenId(), SCREEN_MESSAGE_BOX) << kind;
        app_->SetScreen(nullptr);
    }
    // The stored list is there, but the list must be asked for in each run first.
    EXPECT_EQ(manager->sockets_created, 0);
    EXPECT_TRUE(manager->requests.empty());
    EXPECT_TRUE(manager->resolved.empty());
    EXPECT_TRUE(Requests().empty());
}

TEST_F(WebSearchScreen, FullDiskKeepsTheOldFilesAndShowsTheBox) {
    const std::string host = Host();
    WritePictures();
    files_.Write("internal/tuneloft/access.php?lrc=0&pl=PPC&v=210&sh=en", LyricsList(0));
    files_.Write("s?a=A&t=Song", "<a class=\"r\" href=\"http://" + host + "/l/1\">");
    files_.Write("l/1", ResultPage("New first\nNew second"));
    files_.Write("internal/tuneloft/access.php?cc=1&pl=PPC&v=210&sh=en", "1\n1\n" + host + "/c?q=@1\n<img src=@\n");
    files_.Write("c?q=Album", "<img src=\"/two.jpg\">");
    Start();
    PlayTrack(u"A", u"Album", u"Song");
    const fs::path music = dirs_.Root() / "Music";
    // The temporary stream closes at the end of the statement, so the old text is on disk before
    // writes begin to fail.
    std::ofstream(music / "track.lrc") << "[00:00.00]old lyrics\n";
    std::ofstream(music / "A - Album.jpg") << "old picture";
    const std::u16string folder = dirs_.Device(music);
    // Only writes under the music folder fail, so the searches can still store their downloads
    // elsewhere. The scope lasts to the end of the test and covers both saves.
    platform::C_fault_scope full(platform::C_fault_scope::FAULT_WRITE, folder, ENOSPC);

    C_web_search_screen::Open(*app_, SEARCH_LYRICS);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Search()) << Describe();
    OpenLink("#d");
    EXPECT_EQ(ScreenId(), SCREEN_MESSAGE_BOX) << "the disk-full box";
    // The old lyrics must survive whole, neither cut short nor removed by the failed save.
    EXPECT_EQ(Read(music / "track.lrc"), "[00:00.00]old lyrics\n");
    app_->SetScreen(nullptr);

    C_web_search_screen::Open(*app_, SEARCH_COVERS);
    ASSERT_TRUE(Settle());
    // The picture has to be loaded before its link is opened, since one without a usable picture
    // is not saved and the write would not be tried.
    ASSERT_TRUE(RunUntil([&] { return Search() && Search()->pictures_reported == 1; }));
    OpenLink(("http://" + host + "/two.jpg").c_str());
    EXPECT_EQ(ScreenId(), SCREEN_MESSAGE_BOX);
    EXPECT_EQ(Read(music / "A - Album.jpg"), "old picture");
    // Proves that the saves really ran into the fault; without a hit, unchanged files would show
    // nothing.
    EXPECT_GT(full.Hits(), 0u);
}

} // namespace
