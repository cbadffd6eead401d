// Downloads from real servers on 127.0.0.1 that the tests start and stop: python3's http.server for
// plain files and its folder redirect, and a scripted server for chunked, cut-off, redirecting and
// hostile answers. Good downloads must equal what curl fetches; hostile ones give their result codes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "base/platform/host_path.h"
#include "net/http/http_download.h"
#include "support/host_tools.h"
#include "support/local_server.h"
#include "support/temp_dir.h"
#include "tests/net/run_download.h"

namespace {

namespace fs = std::filesystem;

// Single quotes make the shell take spaces, "&" and "?" literally. The text itself must hold no
// single quote, since that would end the quoting early.
std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

// What curl makes of the URL (following redirects as the client does), or "<failed>".
std::string Curl(const std::string& url, const fs::path& out) {
    // --noproxy: a proxy set in the environment must not stand between curl and the local server.
    std::string cmd = "curl -sL --noproxy '*' --max-redirs 10 -o " + Quote(out.string()) + " " + Quote(url);
    // Without -f, curl exits 0 for a 404 or 500 answer as well and saves its page, so "<failed>"
    // stands for transfer errors or too many redirects, not for an HTTP error status.
    if (std::system(cmd.c_str()) != 0)
        return "<failed>";
    return test::TempDir::Read(out);
}

// Runs both servers once for the whole suite, while the program folder, output folder and net
// environment are built anew for each test. Tests may therefore reuse output names such as "ours"
// freely, but must leave the served files as they are.
class HttpEndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder has to exist before plain_ is started, because its path goes into that
        // server's command line.
        files_ = new test::TempDir;
        // A fixed seed gives the same 1,048,576 bytes on each run. Each char keeps the low 8 bits
        // of a random number, so zero bytes and line ends occur in the body and would expose a
        // client that handles it as text.
        std::mt19937 random(7);
        std::string big(1 << 20, 0);
        for (char& c : big)
            c = char(random());
        files_->Write("big.bin", big);
        files_->Write("my file.tar.gz", "spaced name\n");
        files_->Write("dir/inner.txt", "inside\n");
        files_->Write("empty.txt", "");
        // Port 0 lets the system pick a free port, so parallel runs don't collide. With -u Python
        // writes its start-up line, which names that port, at once instead of holding it in a
        // buffer.
        plain_ = new test::LocalServer({"/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind",
                                        "127.0.0.1", "--directory", files_->Path().string()});
        scripted_ =
            new test::LocalServer({"/usr/bin/python3", "-u",
                                   std::string(TUNELOFT_TEST_SOURCE_DIR) + "/net/scripted_http_server.py"});
    }
    static void TearDownTestSuite() {
        // The server goes before files_, which is the folder it serves from.
        delete plain_;
        delete scripted_;
        delete files_;
    }

    // A fatal failure in SetUp keeps the test body from running, so a missing curl or a server
    // without a port is reported as such and not as a failed download.
    void SetUp() override {
        ASSERT_EQ(test::MissingPrograms({{"curl", "curl"}}), "");
        ASSERT_NE(plain_->Port(), 0) << "python3 -m http.server did not start";
        ASSERT_NE(scripted_->Port(), 0) << "the scripted server did not start";
    }

    // Steps a download to its end, as a frame loop would (with a bound on the frames).
    E_http_result Fetch(const std::string& url, const fs::path& out, C_http_download& d) {
        d.Start(url.c_str(), Cstr_w(platform::HostPathToDevice(out.string()).c_str()));
        E_http_result r = test::RunDownload(d, env_);
        // Other results return without TakeName. The caller owns d, so it can still look at the
        // response, byte count and last URL after this returns.
        if (r == HTTP_RESULT_COMPLETE)
            d.file.TakeName();
        return r;
    }

    static test::TempDir* files_;
    static test::LocalServer* plain_;
    static test::LocalServer* scripted_;
    // Destruction runs in reverse order: env_ ends first, then the output folder, then the program
    // folder.
    test::ScopedProgramDir dirs_;
    test::TempDir out_;
    C_standalone_net_environment env_;
};

test::TempDir* HttpEndToEndTest::files_ = nullptr;
test::LocalServer* HttpEndToEndTest::plain_ = nullptr;
test::LocalServer* HttpEndToEndTest::scripted_ = nullptr;

// Each row is downloaded twice, by the client and by curl, and the two files must hold the same
// bytes. The status and byte count must be those of the last answer, so "/dir" has to report 200
// and the size of the listing, not the 301 before it.
TEST_F(HttpEndToEndTest, PlainFilesAndTheFolderRedirectMatchCurl) {
    struct S_row {
        std::string url, curl_url;
    };
    const S_row rows[] = {
        {plain_->Url("/big.bin"), plain_->Url("/big.bin")},
        // Our client encodes the space itself; curl is given the encoded form.
        {plain_->Url("/my file.tar.gz"), plain_->Url("/my%20file.tar.gz")},
        // "/dir" answers 301 with "Location: /dir/", on this server's port.
        {plain_->Url("/dir"), plain_->Url("/dir")},
        {plain_->Url("/empty.txt"), plain_->Url("/empty.txt")},
    };
    for (const S_row& r : rows) {
        C_http_download d;
        fs::path ours = out_.Path() / "ours", theirs = out_.Path() / "theirs";
        // The name is shared by all rows, so a file left by the previous row could otherwise pass
        // for this row's output. Removing a file that isn't there is no error.
        fs::remove(ours);
        ASSERT_EQ(Fetch(r.url, ours, d), HTTP_RESULT_COMPLETE) << r.url;
        std::string expected = Curl(r.curl_url, theirs);
        // EXPECT_EQ would print both bodies on a mismatch, which for big.bin means a megabyte of
        // random bytes.
        EXPECT_TRUE(test::TempDir::Read(ours) == expected) << r.url;
        EXPECT_EQ(d.GetBodyBytes(), expected.size()) << r.url;
        EXPECT_EQ(d.response.status, 200u) << r.url;
    }
    // The slash at the end of the last URL proves that the redirect was followed and that the
    // client records the address it ended at, not the one it was given.
    C_http_download d;
    ASSERT_EQ(Fetch(plain_->Url("/dir"), out_.Path() / "listing", d), HTTP_RESULT_COMPLETE);
    EXPECT_STREQ(d.GetLastUrl().Text(), plain_->Url("/dir/").c_str());
}

// The 404 must stay readable in the response after the download has ended, and nothing may be left
// at the output path.
TEST_F(HttpEndToEndTest, MissingFileIsAClientErrorAndLeavesNoFile) {
    C_http_download d;
    fs::path out = out_.Path() / "missing";
    EXPECT_EQ(Fetch(plain_->Url("/no-such-file"), out, d), HTTP_RESULT_CLIENT_ERROR);
    EXPECT_EQ(d.response.status, 404u);
    EXPECT_FALSE(fs::exists(out));
}

// HTTP_RESULT_IDLE is an ending here, not a sign that nothing was started: the download ran and
// stopped without a file to keep. It has to stay distinct from FAILED and CLIENT_ERROR, so each
// row pins the exact code.
TEST_F(HttpEndToEndTest, ScriptedAnswers) {
    struct S_row {
        const char* path;
        E_http_result result;
    };
    const S_row rows[] = {
        {"/chunked", HTTP_RESULT_COMPLETE},
        {"/no-length", HTTP_RESULT_COMPLETE},
        {"/length-kept-open", HTTP_RESULT_COMPLETE},
        {"/length-with-close", HTTP_RESULT_COMPLETE},
        {"/chain", HTTP_RESULT_COMPLETE}, // relative, folder-relative and absolute redirects
        {"/truncated", HTTP_RESULT_FAILED},
        {"/chunked-cut", HTTP_RESULT_FAILED},
        {"/chunked-no-end", HTTP_RESULT_FAILED},
        {"/close-early", HTTP_RESULT_FAILED},
        {"/close-in-headers", HTTP_RESULT_FAILED},
        {"/huge-header", HTTP_RESULT_FAILED},
        {"/404", HTTP_RESULT_CLIENT_ERROR},
        {"/loop", HTTP_RESULT_IDLE},
        {"/no-location", HTTP_RESULT_IDLE},
        {"/500", HTTP_RESULT_IDLE},
        {"/garbage", HTTP_RESULT_IDLE},
        {"/http-1.2", HTTP_RESULT_IDLE},
        {"/icy", HTTP_RESULT_IDLE},
    };
    for (const S_row& r : rows) {
        C_http_download d;
        fs::path ours = out_.Path() / "ours";
        fs::remove(ours);
        // A non-fatal check lets the remaining rows run after a mismatch.
        EXPECT_EQ(Fetch(scripted_->Url(r.path), ours, d), r.result) << r.path;
        if (r.result == HTTP_RESULT_COMPLETE) {
            std::string expected = Curl(scripted_->Url(r.path), out_.Path() / "theirs");
            EXPECT_TRUE(test::TempDir::Read(ours) == expected) << r.path;
            // Two empty bodies would compare equal, so this makes sure that the server really sent
            // something. Curl's "<failed>" passes this line but not the comparison above.
            EXPECT_GT(expected.size(), 0u) << r.path;
        }
    }
}

// The body sent back is compared with the full request text, so an added header, a changed letter
// case or a different order fails the test. The host line must carry the port.
TEST_F(HttpEndToEndTest, RequestArrivesByteForByte) {
    C_http_download d;
    fs::path out = out_.Path() / "echo";
    ASSERT_EQ(Fetch(scripted_->Url("/echo"), out, d), HTTP_RESULT_COMPLETE);
    EXPECT_EQ(test::TempDir::Read(out),
              "GET /echo HTTP/1.1\r\nhost: 127.0.0.1:" + std::to_string(scripted_->Port()) +
                  "\r\nConnection: close\r\n\r\n");
}

// A regular file stands where the path needs a folder, so opening the output fails whatever rights
// the user has. The download must end as IDLE and leave the blocking file's content alone.
TEST_F(HttpEndToEndTest, UnopenableOutputMovesOn) {
    fs::path blocker = out_.Write("blocker", "a regular file");
    C_http_download d;
    EXPECT_EQ(Fetch(plain_->Url("/big.bin"), blocker / "out.bin", d), HTTP_RESULT_IDLE);
    EXPECT_EQ(test::TempDir::Read(blocker), "a regular file");
}

TEST_F(HttpEndToEndTest, FetchToolMatchesCurl) {
    fs::path tool = fs::path(TUNELOFT_TEST_BUILD_DIR) / ".." / "tools" / "tuneloft-fetch";
    ASSERT_TRUE(fs::exists(tool)) << "tuneloft-fetch is not built (the tools are built with the tests)";
    for (const std::string& url : {scripted_->Url("/chain"), plain_->Url("/big.bin")}) {
        fs::path ours = out_.Path() / "tool-out", report = out_.Path() / "report";
        // The tool's standard output goes to the report file, which is read back below; the
        // download itself goes to the path given as its second argument.
        int rc = std::system((Quote(tool.string()) + " " + Quote(url) + " " + Quote(ours.string()) + " > " +
                              Quote(report.string()))
                                 .c_str());
        EXPECT_EQ(rc, 0) << url;
        std::string expected = Curl(url, out_.Path() / "theirs");
        EXPECT_TRUE(test::TempDir::Read(ours) == expected) << url;
        std::string line = test::TempDir::Read(report);
        EXPECT_EQ(
            line.rfind("result 4 status 200 bytes " + std::to_string(expected.size()) + " url http://", 0),
            0u)
            << line;
    }
}

} // namespace
