// The web search's routines against the fixture server: body limits on its hostile routes, and a
// lyrics search (services file, access answer, search page, result pages) stepped without a screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/lyrics_engines.h"
#include "app/services.h"
#include "app/web_search_text.h"
#include "net/http/http_download.h"
#include "support/temp_dir.h"
#include "support/local_server.h"
#include "tests/net/run_download.h"

namespace {

namespace fs = std::filesystem;

class WebFixtureTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so files_ and log_ must stay above
    // server_: their paths are already read here. Destruction runs the other way, so the server
    // goes before its folders.
    WebFixtureTest()
        : server_({"/usr/bin/python3", "-u",
                   std::string(TUNELOFT_TEST_SOURCE_DIR) + "/app/web_fixture_server.py",
                   files_.Path().string(), (log_.Path() / "requests.log").string()}) {}

    // The check sits here because a fatal assertion cannot be used in a constructor. Failing in
    // SetUp also keeps the test body from running against port 0.
    void SetUp() override { ASSERT_NE(server_.Port(), 0) << "the fixture server did not start"; }

    std::string Host() const { return "127.0.0.1:" + std::to_string(server_.Port()); }

    // Steps the download to its end as a frame loop would, with a bound on the frames.
    E_http_result Fetch(const std::string& url, const char16_t* target, uint32_t limit) {
        C_http_download d;
        // The limit has to be in place before Start, as the download runs under it from its first
        // bytes.
        d.max_body_bytes = limit;
        d.Start(url.c_str(), target);
        E_http_result r = test::RunDownload(d, env_);
        // The download object dies when this function returns. Only a complete one has its file
        // name taken first, and the limits test relies on the target existing after success and
        // being absent after any other result.
        if (r == HTTP_RESULT_COMPLETE)
            d.file.TakeName();
        return r;
    }

    // One entry for each whole request line, oldest first. If the log cannot be opened, the result
    // is empty.
    std::vector<std::string> Requests() const {
        std::ifstream in(log_.Path() / "requests.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    test::ScopedProgramDir dirs_;
    test::TempDir files_, log_;
    test::LocalServer server_;
    C_standalone_net_environment env_;
};

TEST_F(WebFixtureTest, BodyLimitsOnHostileRoutes) {
    files_.Write("page.html", std::string(4000, 'p'));
    struct S_row {
        const char* path;
        uint32_t limit;
        E_http_result result;
        std::string body;
    };
    // The first two rows bracket the limit: the 4000-byte page passes under the search page limit
    // and fails at 3999, one byte short. A 500 is expected to end as IDLE, unlike the 404, which
    // is a client error. The body column is compared for complete rows only.
    const S_row rows[] = {
        {"/page.html", kSearchPageLimit, HTTP_RESULT_COMPLETE, std::string(4000, 'p')},
        {"/page.html", 3999, HTTP_RESULT_FAILED, ""},
        {"/endless", kServiceAnswerLimit, HTTP_RESULT_FAILED, ""},
        {"/oversized", kPictureLimit, HTTP_RESULT_FAILED, ""},
        {"/slow", kServiceAnswerLimit, HTTP_RESULT_COMPLETE, "slow body\n"},
        {"/500", kServiceAnswerLimit, HTTP_RESULT_IDLE, ""},
        {"/missing", kServiceAnswerLimit, HTTP_RESULT_CLIENT_ERROR, ""},
    };
    for (const S_row& r : rows) {
        // The rows share one target name. Without this, the file of the first row would still be
        // there when the second, failing row checks that none exists.
        fs::remove(dirs_.ProgramDir() / "out.bin");
        EXPECT_EQ(Fetch(server_.Url(r.path), u"out.bin", r.limit), r.result) << r.path;
        EXPECT_EQ(fs::exists(dirs_.ProgramDir() / "out.bin"), r.result == HTTP_RESULT_COMPLETE) << r.path;
        if (r.result == HTTP_RESULT_COMPLETE) {
            EXPECT_EQ(test::TempDir::Read(dirs_.ProgramDir() / "out.bin"), r.body) << r.path;
        }
    }
}

TEST_F(WebFixtureTest, LyricsSearchWithoutTheScreen) {
    const std::string host = Host();
    fs::create_directories(dirs_.ProgramDir() / "Melodeck");
    std::ofstream(dirs_.ProgramDir() / "Melodeck" / "services.txt")
        << "; test services\naccess=" << host << "\nkaraoke=" << host << "/k/\n";
    // The file name is the exact request, query included, so a change in how the address is built
    // shows up as a missing page. The answer holds a version and flags line, the search template,
    // the link pattern and one site with its start and end patterns.
    files_.Write("internal/tuneloft/access.php?lrc=0&pl=PPC&v=210&sh=en",
                 "1\n4 0\n" + host + "/s?a=@0&t=@2\n<a class=\"r\" href=@\n; the site\n" + host +
                     "\n<pre>@\n</pre>\n");
    // Four links, one of them in single quotes. The one to other.example belongs to no listed
    // site, so three should remain.
    files_.Write("s?a=AC%2FDC&t=%C3%87a+va", "<a class=\"r\" href=\"http://" + host +
                                                 "/gone\"> <a class=\"r\" href=\"http://other.example/x\">"
                                                 " <a class=\"r\" href='http://" +
                                                 host + "/l/1'> <a class=\"r\" href=\"http://" + host +
                                                 "/500\">");
    files_.Write("l/1", "<html><pre>First line\nSecond &amp; last</pre></html>");

    C_service_settings services;
    LoadServiceSettings(services);
    ASSERT_STREQ(services.access.Text(), host.c_str());

    C_lyrics_engines lyrics;
    C_vector<C_cover_engine> covers;
    ASSERT_TRUE(NeedsAccessRequest(SEARCH_LYRICS, lyrics, covers));
    // Of the language text only the en part reaches the request, as sh=en in the log below.
    Cstr_c access = MakeAccessRequestUrl(services.access, SEARCH_LYRICS, lyrics, u"xxxxen");
    ASSERT_EQ(Fetch(access.Text(), u"answer.txt", kServiceAnswerLimit), HTTP_RESULT_COMPLETE);
    Cstr_w message;
    ASSERT_EQ(ParseAccessResponse(u"answer.txt", SEARCH_LYRICS, lyrics, covers, message), ACCESS_SEARCH);
    // The parsed answer counts for the rest of the run, so the same question now gives the
    // opposite answer.
    EXPECT_FALSE(NeedsAccessRequest(SEARCH_LYRICS, lyrics, covers));

    Cstr_c search;
    // @0 takes the first term and @2 the third; the template has no @1. The slash becomes %2F, the
    // accented letter its two UTF-8 bytes %C3%87, and the space a plus sign.
    ExpandSearchTemplate(lyrics.search_template.Text(), u"AC/DC", u"", u"\u00C7a va", search);
    std::string url = "http://" + std::string(search.Text());
    ASSERT_EQ(Fetch(url, u"search.html", kSearchPageLimit), HTTP_RESULT_COMPLETE);
    std::string page = test::TempDir::Read(dirs_.ProgramDir() / "search.html");
    C_vector<Cstr_c> links, kept;
    ExtractLinks(page.c_str(), int(page.size()), lyrics.link_patterns.Text(), "http://", LINK_BASE_PREFIX,
                 links);
    FilterLyricsLinks(links, lyrics.sites, kept);
    ASSERT_EQ(kept.Count(), 3);

    // Each result link in turn: the missing page and the 500 are passed over.
    std::vector<std::string> texts;
    for (int i = 0; i < kept.Count(); ++i) {
        // Every link reuses result.html, so the page must be read before the next turn. The kept
        // links carry no scheme, hence the prefix.
        E_http_result r = Fetch("http://" + std::string(kept[i].Text()), u"result.html", kSearchPageLimit);
        if (r != HTTP_RESULT_COMPLETE)
            continue;
        std::string result = test::TempDir::Read(dirs_.ProgramDir() / "result.html");
        const C_lyrics_engine* site = FindLyricsSite(lyrics.sites, kept[i].Text());
        // The filter kept only links of listed sites, so a null here means the filter and the
        // lookup disagree.
        ASSERT_NE(site, nullptr);
        Cstr_c text;
        int lines = 0;
        if (CutLyricsPage(result.c_str(), int(result.size()), *site, text, lines))
            texts.push_back(text.Text());
    }
    EXPECT_EQ(texts, std::vector<std::string>{"First line\nSecond & last"});
    // /500 comes after /l/1 because the loop does not stop at the first text found.
    EXPECT_EQ(Requests(), (std::vector<std::string>{
                              "GET /internal/tuneloft/access.php?lrc=0&pl=PPC&v=210&sh=en HTTP/1.1",
                              "GET /s?a=AC%2FDC&t=%C3%87a+va HTTP/1.1",
                              "GET /gone HTTP/1.1",
                              "GET /l/1 HTTP/1.1",
                              "GET /500 HTTP/1.1",
                          }));
}

} // namespace
