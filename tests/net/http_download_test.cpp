// C_http_download's state machine over scripted fake peers and a fake clock: the request bytes, URL
// checks, status lines, body endings, chunked bodies, redirects, output names and the owner's file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "base/platform/clock.h"
#include "base/platform/net_connection_manager_fake.h"
#include "net/http/http_download.h"
#include "support/mutation.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Makes line ends visible in failure messages. Only CR and LF are rewritten; other control
// characters go through as they are.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

class HttpDownloadTest : public ::testing::Test {
protected:
    // fake_ is a plain pointer to the object that manager_ holds, kept so that the tests can
    // script peers and look at counters. The environment takes the manager, so it is made after
    // Attach.
    HttpDownloadTest() {
        fake_ = new C_fake_connection_manager;
        manager_.Attach(fake_);
        env_ = std::make_unique<C_standalone_net_environment>(manager_);
    }

    // A peer that sends the pieces as chunks of separate receive passes, then closes when asked.
    std::shared_ptr<C_fake_peer> Serve(const std::vector<std::string>& pieces, bool close = true) {
        // Peers answer connections in the order they were added. A test with a redirect or a
        // second URL must therefore call Serve in the order in which the download will connect.
        auto peer = fake_->AddPeer();
        for (const std::string& p : pieces) {
            peer->Deliver(p);
            peer->Pause();
        }
        if (close)
            peer->CloseFromPeer();
        return peer;
    }

    // Ticks until the result is no longer "running" (bounded, so a stall fails as 1).
    E_http_result Run(C_http_download& d, int max_ticks = 2000) {
        E_http_result r = HTTP_RESULT_RUNNING;
        for (int i = 0; i < max_ticks && r == HTTP_RESULT_RUNNING; ++i) {
            bool changed = false;
            r = d.Tick(*env_, changed);
        }
        return r;
    }

    std::string Read(const std::string& name) const { return test::TempDir::Read(dirs_.ProgramDir() / name); }

    test::ScopedProgramDir dirs_;
    C_fake_tick_scope clock_{1000};
    C_fake_connection_manager* fake_;
    C_smart_ptr<platform::C_connection_manager> manager_;
    // Declared after manager_ and so destroyed before it.
    std::unique_ptr<C_standalone_net_environment> env_;
};

TEST_F(HttpDownloadTest, RequestBytes) {
    struct S_row {
        const char* url;
        const char* host;
        int port;
        const char* request_line;
        const char* host_line;
    };
    // Spaces and control characters in the path are percent-encoded, so CR and LF become %0D%0A
    // and cannot start a header line of their own. An existing %41 is not encoded again, a '\'
    // becomes '/', and the part after '#' is sent too. The host line names the port only when it
    // is not 80.
    const S_row rows[] = {
        {"http://example.org", "example.org", 80, "GET /", "example.org"},
        {"HTTP://Example.ORG/a/b.mp3?x=1&y=%41#f", "Example.ORG", 80, "GET /a/b.mp3?x=1&y=%41#f",
         "Example.ORG"},
        {"http://h:8080/dir/my file.tar.gz", "h", 8080, "GET /dir/my%20file.tar.gz", "h:8080"},
        {"http://h\\x\\y", "h", 80, "GET /x/y", "h"},
        {"http://h/a\r\nX-Injected: 1", "h", 80, "GET /a%0D%0AX-Injected:%201", "h"},
        {"http://h/\t\x7F\x01~", "h", 80, "GET /%09%7F%01~", "h"},
        {"http://\"quoted.host\"/p", "quoted.host", 80, "GET /p", "quoted.host"},
        {"http://h:/p", "h", 80, "GET /p", "h"},
        {"http://h:80/p", "h", 80, "GET /p", "h"},
        {"http://h:8000?q=1", "h", 8000, "GET /?q=1", "h:8000"},
        {"http://my_host-1.example:65535", "my_host-1.example", 65535, "GET /", "my_host-1.example:65535"},
    };
    for (const S_row& r : rows) {
        // The peer stays open and says nothing, so the download can get no further than its
        // request.
        auto peer = Serve({}, false);
        C_http_download d;
        d.Start(r.url, u"out.bin");
        for (int i = 0; i < 10 && peer->sent.empty(); ++i) {
            bool changed = false;
            d.Tick(*env_, changed);
        }
        std::string expected = std::string(r.request_line) + " HTTP/1.1\r\nhost: " + r.host_line +
                               "\r\nConnection: close\r\n\r\n";
        EXPECT_EQ(Escape(peer->sent), Escape(expected)) << Escape(r.url);
        // One fake serves all rows and its list of resolved names grows, so only the last entry
        // belongs to this row.
        EXPECT_EQ(fake_->resolved.back(), r.host) << Escape(r.url);
        // The port lies in bytes 2 and 3 with the high byte first: 8080 is 0x1F, 0x90, and 0x1F <<
        // 8 | 0x90 gives 8080 again.
        EXPECT_EQ(peer->connected_to.bytes[2] << 8 | peer->connected_to.bytes[3], r.port) << Escape(r.url);
    }
}

TEST_F(HttpDownloadTest, UnusableUrlsMoveToTheNextOne) {
    // The ports 0 and 65536 lie just outside the usable range; 65535 is accepted in the request
    // table above. "80x" shows that the whole port text has to be a number.
    const char* bad[] = {
        "ftp://h/x",
        "http://",
        "http:///x",
        "http://a b/",
        "http://h:0/",
        "http://h:65536/",
        "http://h:-1/",
        "http://h:80x/",
        "http://h%41/",
        "https://h/",
        "http://\"h\r\nX: y\"/p",
    };
    for (const char* url : bad) {
        C_http_download d;
        d.Start(url, u"out.bin");
        bool changed = false;
        // Giving up a URL takes a Tick of its own: it still reports "running" and asks for a
        // redraw. Only the next Tick finds the list empty and reports idle.
        EXPECT_EQ(d.Tick(*env_, changed), HTTP_RESULT_RUNNING) << Escape(url);
        EXPECT_TRUE(changed) << Escape(url);
        EXPECT_EQ(d.state, HTTP_IDLE) << Escape(url);
        EXPECT_EQ(d.Tick(*env_, changed), HTTP_RESULT_IDLE) << Escape(url);
        EXPECT_EQ(d.url_progress.value, 1) << Escape(url);
    }
    // Each of the URLs was refused before a connection was tried.
    EXPECT_EQ(fake_->sockets_created, 0);

    // With another URL queued, that one runs.
    Serve({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
    C_http_download d;
    d.Start("ftp://h/x", u"out.bin");
    // Start has put its URL into the list, so this one is second and gets its turn when the first
    // is given up.
    d.urls.PushBack(Cstr_c("http://h/good"));
    EXPECT_EQ(Run(d), HTTP_RESULT_COMPLETE);
    // Counts the URL that was given up; the one that succeeded does not add to it.
    EXPECT_EQ(d.url_progress.value, 1);
    EXPECT_EQ(Read("out.bin"), "ok");
}

TEST_F(HttpDownloadTest, BodyEndings) {
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct S_row {
        const char* name;
        std::vector<std::string> pieces;
        bool close;
        E_http_result result;
        std::string body;
        // 0 means no limit, which is what the rows without a last value get.
        uint32_t max_body = 0;
    };
    // A peer left open shows that the download finds the end by itself, from the length or the
    // last chunk. Chunk sizes are hexadecimal: 1a is 26 letters and A is 10 digits, 36 bytes in
    // all, with size lines cut between pieces. A body cut short fails, while a size line without
    // digits gives up the URL and, with no other queued, ends idle. The limit of 10 is passed by
    // the second chunk, 6 + 6 = 12.
    const S_row rows[] = {
        {"length, kept open",
         {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "hel", "lo"},
         false,
         HTTP_RESULT_COMPLETE,
         "hello"},
        {"length and Connection: close",
         {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhel", "lo"},
         true,
         HTTP_RESULT_COMPLETE,
         "hello"},
        {"no length, until close",
         {"HTTP/1.0 200 OK\r\n\r\n", "no ", "length"},
         true,
         HTTP_RESULT_COMPLETE,
         "no length"},
        {"length 0 counts as none",
         {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "zero"},
         true,
         HTTP_RESULT_COMPLETE,
         "zero"},
        {"negative length counts as none",
         {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", "neg"},
         true,
         HTTP_RESULT_COMPLETE,
         "neg"},
        {"empty body", {"HTTP/1.1 204 No Content\r\n\r\n"}, true, HTTP_RESULT_COMPLETE, ""},
        {"close before the length",
         {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", "fifty"},
         true,
         HTTP_RESULT_FAILED,
         ""},
        {"close before the length, Connection: close",
         {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhel"},
         true,
         HTTP_RESULT_FAILED,
         ""},
        {"close before the status line", {}, true, HTTP_RESULT_FAILED, ""},
        {"close in the headers", {"HTTP/1.1 200 OK\r\nContent-Le"}, true, HTTP_RESULT_FAILED, ""},
        {"chunked",
         {chunked, "1a;ext=1\r", "\nabcdefghijklmnopqrstuvwxyz\r", "\n", "A\r\n0123",
          "456789\r\n\r\n0\r\nX: y\r\n\r\n"},
         false,
         HTTP_RESULT_COMPLETE,
         "abcdefghijklmnopqrstuvwxyz0123456789"},
        {"chunked, cut inside a chunk", {chunked, "10\r\nabc"}, true, HTTP_RESULT_FAILED, ""},
        {"chunked, cut between chunks", {chunked, "3\r\nabc\r\n"}, true, HTTP_RESULT_FAILED, ""},
        {"chunked, size beyond 32 bits", {chunked, "FFFFFFFFFF\r\nabc"}, true, HTTP_RESULT_FAILED, ""},
        {"chunked, size line without digits", {chunked, "zz\r\n"}, false, HTTP_RESULT_IDLE, ""},
        {"limit: a length above it",
         {"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n", "hello world"},
         false,
         HTTP_RESULT_FAILED,
         "",
         10},
        {"limit: a length equal to it",
         {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "hello"},
         false,
         HTTP_RESULT_COMPLETE,
         "hello",
         5},
        {"limit: an unlengthed body running past it, never closed",
         {"HTTP/1.0 200 OK\r\n\r\n", "hello", " world"},
         false,
         HTTP_RESULT_FAILED,
         "",
         8},
        {"limit: an unlengthed body within it",
         {"HTTP/1.0 200 OK\r\n\r\n", "hello"},
         true,
         HTTP_RESULT_COMPLETE,
         "hello",
         5},
        {"limit: chunks running past it",
         {chunked, "6\r\nabcdef\r\n", "6\r\nghijkl\r\n"},
         false,
         HTTP_RESULT_FAILED,
         "",
         10},
    };
    for (const S_row& r : rows) {
        // The rows share one output name, and a file left from an earlier row would spoil the
        // check that none exists.
        fs::remove(dirs_.ProgramDir() / "out.bin");
        Serve(r.pieces, r.close);
        C_http_download d;
        d.max_body_bytes = r.max_body;
        d.Start("http://h/file", u"out.bin");
        EXPECT_EQ(Run(d), r.result) << r.name;
        // The file has to be read while d is alive: its destructor deletes a file whose name was
        // not taken.
        if (r.result == HTTP_RESULT_COMPLETE) {
            EXPECT_EQ(Read("out.bin"), r.body) << r.name;
            EXPECT_EQ(d.GetBodyBytes(), r.body.size()) << r.name;
        } else if (r.max_body) {
            // A body cut at the limit leaves no file behind.
            EXPECT_FALSE(fs::exists(dirs_.ProgramDir() / "out.bin")) << r.name;
        }
    }
}

TEST_F(HttpDownloadTest, StatusLines) {
    struct S_row {
        const char* line;
        E_http_result result;
    };
    // The protocol name is matched without regard to case, several spaces may follow it, and the
    // reason text may be missing. A 404 is reported as a client error; the other refused answers
    // only give up the URL, and as it is the sole one, the result is idle.
    const S_row rows[] = {
        {"HTTP/1.1 200 OK", HTTP_RESULT_COMPLETE},      {"http/1.0   200", HTTP_RESULT_COMPLETE},
        {"HTTP/1.2 200 OK", HTTP_RESULT_IDLE},          {"ICY 200 OK", HTTP_RESULT_IDLE},
        {"HTTP/1.1 500 Oops", HTTP_RESULT_IDLE},        {"HTTP/1.1 abc", HTTP_RESULT_IDLE},
        {"HTTP/1.1 302 No Location", HTTP_RESULT_IDLE}, {"http/1.0 404 Not Found", HTTP_RESULT_CLIENT_ERROR},
    };
    for (const S_row& r : rows) {
        Serve({std::string(r.line) + "\r\nContent-Length: 2\r\n\r\nok"});
        fs::remove(dirs_.ProgramDir() / "out.bin");
        C_http_download d;
        d.Start("http://h/file", u"out.bin");
        EXPECT_EQ(Run(d), r.result) << r.line;
        // Checked before d goes out of scope, when a completed file still exists. A refused answer
        // must not have created one.
        EXPECT_EQ(fs::exists(dirs_.ProgramDir() / "out.bin"), r.result == HTTP_RESULT_COMPLETE) << r.line;
    }
}

TEST_F(HttpDownloadTest, AfterTheEndTickRepeatsTheResultAndPollsNothing) {
    for (const char* answer :
         {"HTTP/1.1 404 Not Found\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}) {
        // The peer does not close by itself, so the closed flag tested at the end can only come
        // from the download.
        auto peer = Serve({answer}, false);
        C_http_download d;
        d.Start("http://h/file", u"out.bin");
        E_http_result r = Run(d);
        EXPECT_TRUE(r == HTTP_RESULT_CLIENT_ERROR || r == HTTP_RESULT_COMPLETE) << answer;
        // Data is now waiting, so a further poll would have something to read. The call count
        // taken next must stay the same through five Ticks, and the file must not grow.
        peer->Deliver("more data after the end");
        int calls = peer->receive_calls;
        for (int i = 0; i < 5; ++i) {
            bool changed = false;
            EXPECT_EQ(d.Tick(*env_, changed), r);
            EXPECT_FALSE(changed);
        }
        EXPECT_EQ(peer->receive_calls, calls);
        EXPECT_TRUE(peer->closed);
        if (r == HTTP_RESULT_COMPLETE) {
            EXPECT_EQ(Read("out.bin"), "ok");
        }
    }
}

TEST_F(HttpDownloadTest, RedirectsAreResolvedAgainstTheBaseUrl) {
    struct S_row {
        const char* url;
        const char* location;
        const char* request;
        const char* last_url;
    };
    // The first row drops "c" from /a/b/c, goes up from /a/b/ to /a/ and adds x/y.jpg. A location
    // that starts with '/' keeps host and port, here 8000; a full URL replaces both and keeps its
    // own spelling, as "HTTP" shows.
    const S_row rows[] = {
        {"http://h/a/b/c", "../x/y.jpg", "GET /a/x/y.jpg HTTP/1.1\r\nhost: h\r\n", "http://h/a/x/y.jpg"},
        {"http://h/a/b", "/file.mp3", "GET /file.mp3 HTTP/1.1\r\nhost: h\r\n", "http://h/file.mp3"},
        {"http://h:8000/dir", "/dir/", "GET /dir/ HTTP/1.1\r\nhost: h:8000\r\n", "http://h:8000/dir/"},
        {"http://h/a", "HTTP://other.host:81/z", "GET /z HTTP/1.1\r\nhost: other.host:81\r\n",
         "HTTP://other.host:81/z"},
    };
    for (const S_row& r : rows) {
        Serve({std::string("HTTP/1.1 301 Moved\r\nLocation: ") + r.location + "\r\n\r\n"}, false);
        // The second peer answers the second connection, so the request it records is the one made
        // after the redirect.
        auto target = Serve({"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone"});
        C_http_download d;
        d.Start(r.url, u"out.bin");
        EXPECT_EQ(Run(d), HTTP_RESULT_COMPLETE) << r.url;
        // rfind with position 0 matches at the start only, which makes this a prefix test; the
        // header lines after the host are left open.
        EXPECT_EQ(target->sent.rfind(r.request, 0), 0u) << Escape(target->sent);
        EXPECT_STREQ(d.GetLastUrl().Text(), r.last_url);
        EXPECT_EQ(Read("out.bin"), "done");
    }
}

TEST_F(HttpDownloadTest, RedirectThatEndsTheUrlAsksForARedraw) {
    // The empty string stands for an answer with no Location header at all. The other location
    // uses https, which is among the unusable URLs above.
    for (const char* location : {"", "https://h/x"}) {
        std::string head = "HTTP/1.1 302 Found\r\n";
        if (*location)
            head += std::string("Location: ") + location + "\r\n";
        Serve({head + "\r\n"}, false);
        C_http_download d;
        d.Start("http://h/a", u"out.bin");
        bool changed = false;
        for (int i = 0; i < 50 && d.state != HTTP_IDLE; ++i) {
            // Cleared before each Tick, so that after the loop it tells of the last Tick alone.
            // The loop watches the state and not the result, because the Tick that gives up the
            // URL may still report "running".
            changed = false;
            d.Tick(*env_, changed);
        }
        EXPECT_EQ(d.state, HTTP_IDLE) << location;
        EXPECT_TRUE(changed) << location; // the Tick that gave up the URL
        EXPECT_EQ(d.url_progress.value, 1) << location;
    }
}

TEST_F(HttpDownloadTest, RedirectLoopEndsAfterTenThenTheNextUrlRuns) {
    std::vector<std::shared_ptr<C_fake_peer>> loop;
    // One answer more than the limit: the first request takes one and each allowed redirect takes
    // another. The last peer is still asked for /loop, but its own redirect is not followed.
    for (int i = 0; i <= C_http_download::kMaxRedirects; ++i)
        loop.push_back(Serve({"HTTP/1.1 302 Found\r\nLocation: /loop\r\n\r\n"}, false));
    // Added after the whole loop, so it gets the next connection. If one redirect too many were
    // followed, it would be asked for /loop and not for /second.
    auto next = Serve({"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nnext"});
    C_http_download d;
    d.Start("http://h/start", u"out.bin");
    d.urls.PushBack(Cstr_c("http://h/second"));
    EXPECT_EQ(Run(d), HTTP_RESULT_COMPLETE);
    EXPECT_EQ(loop.back()->sent.rfind("GET /loop ", 0), 0u);
    EXPECT_EQ(next->sent.rfind("GET /second ", 0), 0u);
    // The whole chain of redirects counts as one URL given up.
    EXPECT_EQ(d.url_progress.value, 1);
    EXPECT_EQ(Read("out.bin"), "next");
}

TEST_F(HttpDownloadTest, TemporaryFileNames) {
    struct S_row {
        const char* path;
        const char* content_type;
        const char* name; // a pattern
    };
    // Base name and extension are chosen apart. A base that is not acceptable, such as "bad-name",
    // gives way to eight random letters. An extension that the path does not supply comes from the
    // subtype of the content type, and "att" is the last resort. "/get.php?id=5" keeps "get" but
    // takes "jpeg", because the query stands behind the dot.
    const S_row rows[] = {
        {"/get.php?id=5", "image/jpeg", "get\\.jpeg"},
        {"/dir/my file.tar.gz", nullptr, "[a-z]{8}\\.gz"}, // '%' is not allowed in a base name
        {"/song.ogg", "text/html", "song\\.ogg"},
        {"/song.mp3", "audio/mpeg", "song\\.mpeg"}, // a path extension must be letters only
        {"/a.b1", "text/html", "a\\.html"},
        {"/pic", "image/a/b", "pic\\.att"},                       // a subtype with a separator
        {"/x.1", "application/much-too-long-subtype", "x\\.att"}, // longer than 10
        {"/", nullptr, "[a-z]{8}\\.att"},
        {"/bad-name.txt", nullptr, "[a-z]{8}\\.txt"},
    };
    for (const S_row& r : rows) {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n";
        if (r.content_type)
            head += std::string("Content-Type: ") + r.content_type + "\r\n";
        Serve({head + "\r\nbody"});
        C_http_download d;
        // The empty output name is what asks for a temporary file.
        d.Start((std::string("http://h") + r.path).c_str(), Cstr_w());
        ASSERT_EQ(Run(d), HTTP_RESULT_COMPLETE) << r.path;
        Cstr_c name;
        name.AssignOtherWidth(d.file.name.Text());
        std::string s = name.Text();
        ASSERT_EQ(s.rfind("Melodeck\\tmp\\", 0), 0u) << s;
        // The prefix checked above is 13 characters long: 8 for the first folder, 3 for "tmp" and
        // two separators.
        std::string leaf = s.substr(13);
        EXPECT_TRUE(std::regex_match(leaf, std::regex(r.name))) << r.path << " gave " << leaf;
        // Read inside the loop body, since d deletes the temporary file when the round ends.
        EXPECT_EQ(test::TempDir::Read(dirs_.ProgramDir() / "Melodeck" / "tmp" / leaf), "body");
    }
}

TEST_F(HttpDownloadTest, TheOwnerKeepsTheFileOnlyByTakingItsName) {
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n";
    for (bool take : {true, false}) {
        Serve({answer + "data"});
        fs::path file = dirs_.ProgramDir() / (take ? "kept.bin" : "dropped.bin");
        {
            // The inner block ends the life of d before the check below it: what the destructor
            // does with the file is the point of the test.
            C_http_download d;
            d.Start("http://h/f", take ? u"kept.bin" : u"dropped.bin");
            ASSERT_EQ(Run(d), HTTP_RESULT_COMPLETE);
            EXPECT_TRUE(fs::exists(file));
            if (take) {
                // Taking the name hands the file over to the caller, and the destructor then
                // leaves it alone.
                EXPECT_TRUE(d.file.TakeName().EqualsText(u"kept.bin"));
            }
        }
        EXPECT_EQ(fs::exists(file), take);
    }
    // A download dropped in the middle of its body leaves nothing behind.
    Serve({answer + "da"}, false);
    {
        C_http_download d;
        d.Start("http://h/f", u"partial.bin");
        // Two of the four promised bytes arrive and the peer stays open, so the download can
        // neither complete nor fail. Twenty Ticks are enough to get it into the body.
        for (int i = 0; i < 20; ++i) {
            bool changed = false;
            ASSERT_EQ(d.Tick(*env_, changed), HTTP_RESULT_RUNNING);
        }
        // The file must exist now; otherwise its absence after the block would prove nothing.
        EXPECT_TRUE(fs::exists(dirs_.ProgramDir() / "partial.bin"));
    }
    EXPECT_FALSE(fs::exists(dirs_.ProgramDir() / "partial.bin"));
}

TEST_F(HttpDownloadTest, UnopenableOutputMovesToTheNextUrl) {
    // Root may write anywhere, but nothing can be made below a regular file.
    const fs::path blocker = dirs_.ProgramDir() / "blocker";
    std::ofstream(blocker) << "a file";
    Serve({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
    C_http_download d;
    d.Start("http://h/f", u"blocker\\out.bin");
    // The answer was a good one, but without a file to write to the URL is given up, and with no
    // other in the list the result is idle.
    EXPECT_EQ(Run(d), HTTP_RESULT_IDLE);
    EXPECT_EQ(d.url_progress.value, 1);
    EXPECT_EQ(test::TempDir::Read(blocker), "a file");
}

// The tick source is a plain function and can hold no state, so its count lives here.
std::atomic<uint32_t> g_ticks{0};
uint32_t HundredMsPerCall() {
    // The addition gives the new value, so each reading of the clock is 100 ms later than the one
    // before.
    return g_ticks += 100;
}

TEST_F(HttpDownloadTest, BodyIsCopiedForAtMostHalfASecondPerTick) {
    // No length is given, so the body runs until the peer closes: 40 pieces of 1000 bytes, 40000
    // in all.
    std::vector<std::string> pieces = {"HTTP/1.1 200 OK\r\n\r\n"};
    for (int i = 0; i < 40; ++i)
        pieces.push_back(std::string(1000, char('a' + i % 26)));
    Serve(pieces);
    C_http_download d;
    d.Start("http://h/f", u"out.bin");
    bool changed = false;
    // The steps before the body run on the still clock, so the next Tick is the first one whose
    // time is measured.
    while (d.state != HTTP_BODY)
        ASSERT_EQ(d.Tick(*env_, changed), HTTP_RESULT_RUNNING);
    // The moving clock goes on from the time of the fake one, so the download sees no jump when
    // the source is changed.
    g_ticks = clock_.Now();
    SetTickSourceForTest(HundredMsPerCall);
    EXPECT_EQ(d.Tick(*env_, changed), HTTP_RESULT_RUNNING);
    uint32_t first = d.GetBodyBytes();
    EXPECT_GT(first, 0u);
    // Time passes only when the clock is read, so 500 ms are used up after five readings; with at
    // most 1000 bytes between two of them, 5000 is the upper bound.
    EXPECT_LE(first, 5000u); // five reads of one chunk at most in the 500 ms
    E_http_result r = Run(d);
    // The moving source must not outlast this test. Between setting it and this line only EXPECT
    // checks are used, because a failed ASSERT would return and leave it in place.
    SetTickSourceForTest(nullptr);
    EXPECT_EQ(r, HTTP_RESULT_COMPLETE);
    EXPECT_EQ(d.GetBodyBytes(), 40000u);
}

TEST_F(HttpDownloadTest, BodyProgress) {
    struct S_row {
        const char* header;
        int32_t maximum, value;
    };
    // Without a length the bar runs in rounds of 20000: the first 20 chunks bring it back to 0,
    // and the last 5 leave it at 5000. With a length the maximum is the length itself, and the bar
    // ends full.
    const S_row rows[] = {
        {"Transfer-Encoding: chunked", 20000, 5000}, // cycles back to 0 at the maximum
        {"Content-Length: 25000", 25000, 25000},
    };
    for (const S_row& r : rows) {
        bool chunked = r.header[0] == 'T';
        std::vector<std::string> pieces = {std::string("HTTP/1.1 200 OK\r\n") + r.header + "\r\n\r\n"};
        // 3e8 is hexadecimal for 1000, so both rows carry the same 25000 bytes and differ only in
        // their framing.
        for (int i = 0; i < 25; ++i)
            pieces.push_back(chunked ? "3e8\r\n" + std::string(1000, 'c') + "\r\n" : std::string(1000, 'c'));
        if (chunked)
            pieces.push_back("0\r\n\r\n");
        // The peer stays open: the end comes from the length in one row and from the chunk of size
        // 0 in the other.
        Serve(pieces, false);
        C_http_download d;
        d.Start("http://h/f", u"out.bin");
        // The maximum stays at 100 until the headers have told which kind of bar is needed.
        EXPECT_EQ(d.body_progress.maximum, 100);
        ASSERT_EQ(Run(d), HTTP_RESULT_COMPLETE) << r.header;
        EXPECT_EQ(d.body_progress.maximum, r.maximum) << r.header;
        EXPECT_EQ(d.body_progress.value, r.value) << r.header;
        EXPECT_EQ(Read("out.bin").size(), 25000u);
    }
}

TEST_F(HttpDownloadTest, TheNetworkLogSwitchReachesTheSocket) {
    // The run without the log has to come first: the file made by the other run would still be
    // there and break the check for its absence.
    for (bool log : {false, true}) {
        env_->net_log = log;
        Serve({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
        C_http_download d;
        d.Start("http://h/f", u"out.bin");
        ASSERT_EQ(Run(d), HTTP_RESULT_COMPLETE);
        EXPECT_EQ(fs::exists(dirs_.Home() / "Tuneloft.txt"), log);
    }
    std::string text = test::TempDir::Read(dirs_.Home() / "Tuneloft.txt");
    // Only the beginning is compared, up to the request line; what is logged after it is left
    // open.
    EXPECT_EQ(text.rfind("connecting to host: h\nCon st: 16\n> GET /f HTTP/1.1\r\n", 0), 0u) << Escape(text);
}

} // namespace

// Seeded damage to whole answers (status line, headers, chunked and plain bodies, redirects),
// delivered in up to three pieces by a peer that then closes: every download ends, and what it
// wrote is never longer than the answer. Each round has connections of its own.
TEST(HttpDownloadMutation, DamagedAnswersEndTheDownload) {
    auto fixture = [](const char* name) {
        return test::TempDir::Read(std::string(TUNELOFT_TEST_SOURCE_DIR) + "/net/fixtures/" + name);
    };
    const std::string seeds[] = {
        fixture("file_200.http") + "0123456789abcdef",
        fixture("folder_301.http"),
        fixture("missing_404.http"),
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nTransfer-Encoding: chunked\r\n"
        "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n1a;x=1\r\nabcdefghijklmnopqrstuvwxyz\r\n"
        "3\r\nabc\r\n0\r\n\r\n",
        "HTTP/1.1 302 Found\r\nLocation: http://other.test:81/a/../b?c#d\r\nContent-Length: 2\r\n\r\nok",
    };
    test::ScopedProgramDir dirs;
    C_fake_tick_scope clock(1000);
    // A fixed seed gives the same damage on each run, so the round number in a failure message is
    // enough to find the answer again.
    std::mt19937 random(20261227);
    for (int round = 0; round < 1500; ++round) {
        // The 5 must equal the number of seeds; 1500 rounds then use each of them 300 times.
        const std::string answer = test::Mutated(seeds[round % 5], random);
        auto* fake = new C_fake_connection_manager;
        C_smart_ptr<platform::C_connection_manager> manager;
        manager.Attach(fake);
        C_standalone_net_environment env(manager);
        for (int peers = 0; peers < 2; ++peers) { // the second for a redirect
            auto peer = fake->AddPeer();
            // The + 1 lets a cut fall at the very end and also keeps the divisor above 0 when the
            // damage left an empty answer. Pieces may be empty. Both peers send the same answer,
            // but cut in different places.
            size_t cut1 = random() % (answer.size() + 1), cut2 = random() % (answer.size() + 1);
            // Puts the cuts in order; otherwise cut2 - cut1 would wrap around to a huge length and
            // the middle piece would repeat the rest of the answer.
            if (cut1 > cut2)
                std::swap(cut1, cut2);
            for (const std::string& piece :
                 {answer.substr(0, cut1), answer.substr(cut1, cut2 - cut1), answer.substr(cut2)}) {
                peer->Deliver(piece);
                peer->Pause();
            }
            peer->CloseFromPeer();
        }
        fs::remove(dirs.ProgramDir() / "out.bin");
        C_http_download d;
        d.Start("http://h/file", u"out.bin");
        E_http_result r = HTTP_RESULT_RUNNING;
        // The bound turns a download that stalls into a failed check below, where it would
        // otherwise hang the test.
        for (int tick = 0; tick < 5000 && r == HTTP_RESULT_RUNNING; ++tick) {
            bool changed = false;
            r = d.Tick(env, changed);
        }
        ASSERT_NE(r, HTTP_RESULT_RUNNING) << "round " << round << ": " << Escape(answer);
        if (r == HTTP_RESULT_COMPLETE) {
            // Status line, headers and chunk sizes are not part of the body, so it cannot be
            // longer than the answer. This holds after a redirect too, as the second peer sends
            // the same text.
            EXPECT_LE(test::TempDir::Read(dirs.ProgramDir() / "out.bin").size(), answer.size()) << round;
        }
    }
}
