// The download and update screens in process against the fixture server: the reminder under a fixed
// wall clock, the version list read into the screen, the error boxes of the download screen, and the
// signed package flow with the stub desktop opener.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/download_screen.h"
#include "app/headless_player.h"
#include "app/openssl_signer.h"
#include "app/stub_opener.h"
#include "app/update_screen.h"
#include "base/core/date_time.h"
#include "base/platform/clock.h"
#include "support/app_runner.h"
#include "support/golden.h"
#include "support/host_tools.h"
#include "support/local_server.h"
#include "support/temp_dir.h"
#include "support/test_sound_device.h"
#include "text_ids.h"
#include "ui/message_box.h"

namespace {

namespace fs = std::filesystem;
using app_test::U;

// Drives the download and update screens against a local Python server and checks what the user,
// the disk, the server and the desktop opener get to see. Tests drop files into the served folder,
// press keys frame by frame, and then look at the open box, the temporary folder, the request log
// and the opener log. UpdateScreen does this in process, and SignedPackage adds keys, a signed
// package and a list already read, so that the menu offers the download. UpdateEndToEnd runs the
// program itself from a key script instead.
constexpr const char* kListPath = "download/tuneloft/upd_ppc.txt";
constexpr const char* kPackagePath = "download/tuneloft/tuneloft_ppc_2_11.cab";

std::string Bytes(const C_vector<char>& v) {
    return std::string(v.Begin(), size_t(v.Count()));
}

// The fixture server over the files, its request lines going to the log folder.
std::vector<std::string> FixtureServer(const test::TempDir& files, const test::TempDir& log) {
    // Python's -u leaves the output unbuffered, so a parent reading it through a pipe sees each
    // print at once.
    return {"/usr/bin/python3", "-u", std::string(TUNELOFT_TEST_SOURCE_DIR) + "/app/web_fixture_server.py",
            files.Path().string(), (log.Path() / "requests.log").string()};
}

// The fixture server's request lines without their HTTP version.
std::vector<std::string> RequestLines(const fs::path& log) {
    // A log that doesn't exist gives no lines, because reading a stream that failed to open ends
    // at once. Tests rely on this when they remove the log to count only the requests that follow.
    // "GET /a HTTP/1.1" becomes "GET /a".
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.find(" HTTP/")));
    return lines;
}

// The arguments the stub opener got, one string a call.
std::vector<std::string> StubOpenerCalls(const fs::path& log) {
    std::vector<std::string> calls;
    for (const auto& args : app_test::C_stub_opener_scope::Calls(log)) {
        std::string call;
        for (const auto& a : args)
            call += (call.empty() ? "" : " ") + a;
        calls.push_back(call);
    }
    return calls;
}

class UpdateScreen : public ::testing::Test, public test::C_headless_player {
protected:
    UpdateScreen() : C_headless_player(REAL_PLAYERS | REAL_CLOCK), server_(FixtureServer(files_, log_)) {}
    // The application is inherited, so it would outlive this class's members. Ending it here,
    // while the server, the folders and the changed environment still exist, keeps its shutdown
    // from running without them.
    ~UpdateScreen() override { app_.reset(); }

    void SetUp() override {
        // Every address is built from this port, so nothing after this point makes sense without
        // one.
        ASSERT_NE(server_.Port(), 0) << "the fixture server did not start";
        Start();
        app_->services.update = Host().c_str();
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(server_.Port()); }
    std::string Url(const std::string& path) const { return "http://" + Host() + "/" + path; }

    void Frame(int32_t key = 0, uint32_t held = 0) { C_headless_player::Frame(33, key, held); }
    int32_t CurrentId() const { return ScreenId(); }
    // Frames until no download screen is current; a generous bound for a loaded machine.
    void RunDownloads(uint32_t held = 0) {
        // A download that starts another one keeps the loop going, since only the current screen's
        // id is looked at. The sleep gives the server real time between frames, and 30000 rounds
        // of at least 1 ms bound the wait to no less than 30 seconds. The held keys go into each
        // frame because Shift must still be down when the finished list is shown.
        for (int i = 0; i < 30000 && CurrentId() == SCREEN_DOWNLOAD; i++) {
            Frame(0, held);
            usleep(1000);
        }
        ASSERT_NE(CurrentId(), SCREEN_DOWNLOAD) << "the download did not end";
    }
    // Opens the update screen and reads the list served as text.
    void ReadList(const std::string& text, uint32_t held = 0) {
        files_.Write(kListPath, text);
        // An update screen that is already current is used again, so a table of lists doesn't
        // stack one screen per case.
        if (CurrentId() != SCREEN_UPDATE_CHECK)
            C_update_screen::Open(*app_);
        StartUpdateListDownload(*app_);
        RunDownloads(held);
    }
    C_update_screen* Update() const {
        // The update screen may lie under a download screen or a box, so the search goes up the
        // parents from the current screen. It gives null when none of them is the update screen.
        for (C_screen* s = app_->current_screen.Get(); s; s = s->parent.Get())
            if (s->id == SCREEN_UPDATE_CHECK)
                return static_cast<C_update_screen*>(s);
        return nullptr;
    }
    // The open box's title and message ("" when no box is open).
    std::string Box() const {
        C_screen* s = app_->current_screen.Get();
        // Message and question boxes are both read as C_message_box; another screen must not reach
        // the cast below. The result is the title's id, a space and the message, so a box with an
        // empty message still ends in a space, as in "12 ".
        if (!s || (s->id != SCREEN_MESSAGE_BOX && s->id != SCREEN_QUESTION_BOX))
            return "";
        const C_message_box* box = static_cast<const C_message_box*>(s);
        Cstr_c message;
        message.AssignOtherWidth(box->message.Text());
        return std::to_string(box->title) + " " + message.Text();
    }
    std::vector<int> MenuItems() {
        // The left soft key opens the menu and the right one closes it again, so the caller gets
        // the screen back as it was. Separators carry NO_TEXT and are returned as 0. Without an
        // update screen or a menu the result is empty.
        Frame(C_display::KEY_SOFT_LEFT);
        std::vector<int> ids;
        C_update_screen* u = Update();
        if (u && u->menu)
            for (int32_t i = 0; i < u->menu->item_count; i++)
                ids.push_back(u->menu->items[i].id == NO_TEXT ? 0 : u->menu->items[i].id);
        Frame(C_display::KEY_SOFT_RIGHT);
        return ids;
    }
    std::vector<std::string> Requests() const { return RequestLines(log_.Path() / "requests.log"); }
    std::vector<std::string> TmpFiles() const {
        std::vector<std::string> names;
        // The folder may not exist before the first download, and that counts as having no files.
        const fs::path tmp = dirs_.ProgramDir() / "Melodeck/tmp";
        if (fs::exists(tmp))
            for (const auto& e : fs::directory_iterator(tmp))
                names.push_back(e.path().filename().string());
        return names;
    }
    std::vector<std::string> OpenerCalls() const { return StubOpenerCalls(log_.Path() / "opener.log"); }

    // The order of these members matters: the server's command line uses both folders and the
    // opener's log path uses log_, so the folders have to be constructed first and destroyed last.
    test::TempDir files_, log_;
    test::LocalServer server_;
    app_test::C_stub_opener_scope opener_{log_.Path() / "opener.log"};
};

TEST_F(UpdateScreen, ReminderAsksAfter28Days) {
    C_system_time wall;
    wall.year = 2026;
    wall.month = 3;
    wall.day = 10;
    wall.hour = 12;
    SetWallClockForTest(&wall);
    C_date_time probe;
    const int32_t now = int32_t(probe.SetNow());
    // 28 days are 28 x 86400 = 2419200 seconds, and the question comes at exactly that age, not
    // one second earlier. A last check of -1 means there was none: with a server the present time
    // is stored and nothing is asked, without one the -1 stays.
    const struct {
        const char* name;
        uint32_t options;
        bool server;
        int32_t last;
        bool asks;
        int32_t stored;
    } cases[] = {
        {"first run", 0, true, -1, false, now},
        {"a second short", 0, true, now - 2419199, false, now - 2419199},
        {"28 days", 0, true, now - 2419200, true, now - 2419200},
        {"reminder off", C_settings::OPT_NO_UPDATE_REMINDER, true, now - 2419200 * 2, false,
         now - 2419200 * 2},
        {"no server", 0, false, -1, false, -1},
    };
    for (const auto& c : cases) {
        app_->current_screen = nullptr;
        app_->settings.options = c.options;
        app_->settings.last_update_check = c.last;
        app_->services.update = c.server ? Host().c_str() : "";
        CheckUpdateReminder(*app_);
        EXPECT_EQ(CurrentId(), c.asks ? SCREEN_QUESTION_BOX : -1) << c.name;
        EXPECT_EQ(app_->settings.last_update_check, c.stored) << c.name;
        // Deciding whether to ask must not contact the server; a request is made only after the
        // user agrees.
        EXPECT_TRUE(Requests().empty()) << c.name;
    }
    // Agreeing opens the update screen over the list download.
    app_->current_screen = nullptr;
    app_->settings.options = 0;
    app_->settings.last_update_check = now - 2419200;
    app_->services.update = Host().c_str();
    CheckUpdateReminder(*app_);
    files_.Write(kListPath, "2.11 new\n");
    // The list has to be in place before this key, because the same frame already starts its
    // download.
    Frame(C_display::KEY_SOFT_LEFT);
    EXPECT_EQ(CurrentId(), SCREEN_DOWNLOAD);
    RunDownloads();
    EXPECT_EQ(CurrentId(), SCREEN_UPDATE_CHECK);
    EXPECT_EQ(app_->settings.last_update_check, now) << "stored when the list opened";
    // The clock override is not tied to this test's objects, so it is taken back here for the
    // tests that follow in the process.
    SetWallClockForTest(nullptr);
}

// Runs each list through the server, the download and the screen, so the expectations cover what
// is displayed and not just what is parsed. The cases share one update screen, which means each
// list must fully replace the text and menu of the one before. A 0 in a menu is a separator.
TEST_F(UpdateScreen, ListsGiveNewestVersionChangesAndMenu) {
    const std::vector<int> kDownload = {102, 0, 95, 0, 83}, kAgain = {96, 0, 95, 0, 83}, kNone = {95, 0, 83};
    const struct {
        const char* list;
        uint32_t held;
        bool known;
        int major, minor;
        // A flat list of pairs, read two at a time below; the version part includes the space that
        // follows it on the screen.
        std::vector<std::string> changes; // version, text
        std::vector<int> menu;
    } cases[] = {
        {"2.9 a\n2.10 b\n2.11 c\n", 0, true, 2, 11, {"2.11 ", "c"}, kDownload},
        // 2.11 is listed, but the last line says 2.10 is the newest: nothing to download.
        {"2.11 early\n2.10 last\n", 0, true, 2, 10, {"2.11 ", "early"}, kNone},
        {"; comment\n\n2.12   fixes \r\nnot a version\n2.x bad\n2.-3 negative\n",
         0,
         true,
         2,
         12,
         {"2.12 ", "fixes "},
         kDownload},
        // Packed as major x 256 + minor, 1.600 passed for newer than 2.10.
        {"1.600 odd\n", 0, true, 1, 600, {}, kNone},
        {"2.9 a\n2.10 b\n", C_display::HELD_SHIFT, true, 2, 10, {"2.09 ", "a", "2.10 ", "b"}, kDownload},
        {"; nothing\n", 0, false, 0, 0, {}, kAgain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        ReadList(c.list, c.held);
        C_update_screen* u = Update();
        ASSERT_TRUE(u);
        EXPECT_EQ(u->list.has_newest, c.known);
        if (c.known) {
            EXPECT_EQ(u->list.newest.major, c.major);
            EXPECT_EQ(u->list.newest.minor, c.minor);
        }
        // The changes document: each version bold in 0x000040, its text italic, a line each.
        std::string expected;
        C_text_attr attr = u->changes.first_attr, version = attr, text = attr;
        version.style = TEXT_BOLD;
        version.colour = 0x000040;
        text.style = TEXT_ITALIC;
        // The expected bytes come from the same code emitter the text attributes use, starting at
        // the document's first attributes, so the check is on styles and colours rather than on
        // hand-written codes. The buffer is emptied between the two parts, so that the version's
        // codes don't appear again before the text.
        for (size_t i = 0; i < c.changes.size(); i += 2) {
            C_vector<char> codes;
            C_text_attr::EmitChanges(attr, version, codes);
            expected += Bytes(codes) + c.changes[i];
            codes.Clear();
            C_text_attr::EmitChanges(attr, text, codes);
            expected += Bytes(codes) + c.changes[i + 1] + "\n";
        }
        EXPECT_EQ(std::string(u->changes.text.Text(), u->changes.text.Length()), expected);
        EXPECT_EQ(MenuItems(), c.menu);
        EXPECT_TRUE(TmpFiles().empty()) << "the list is deleted";
    }
}

TEST_F(UpdateScreen, ChangesTextCannotForgeCodes) {
    // Bytes 0x10 and 0x17 begin formatting codes in the document, so each is replaced by one blank
    // while 0x04 and 0x01 pass through. The a, 10, 04, 04, 10, space, b of the list thus reads a,
    // blank, 04, 04, two blanks, b.
    ReadList("2.11 a\x10\x04\x04\x10 b\x17\x01\x00\x17\n");
    const std::string text(Update()->changes.text.Text(), Update()->changes.text.Length());
    // After the italic code of the text: the server's codes 16 and 23 are blanks.
    EXPECT_EQ(text.substr(text.rfind('\x12') + 1), "a \x04\x04  b \x01\n");
}

TEST_F(UpdateScreen, ScreensLookRight) {
    app_->settings.options &= ~uint32_t(C_settings::OPT_TRAFFIC_SESSION | C_settings::OPT_TRAFFIC_TOTAL);
    ReadList("2.10 ours\n2.11 Faster start; the lyrics follow the song\n2.12 A new look for the station "
             "list, and the sleep timer can end with the list\n");
    ASSERT_EQ(CurrentId(), SCREEN_UPDATE_CHECK);
    // This pointer serves both pictures, so the back buffer has to stay at one address while the
    // second download runs.
    const auto* pixels = static_cast<const uint16_t*>(app_->GetDisplay()->GetBackBuffer());
    test::ExpectGolden("app/update_screen", pixels, 240, 320);

    // The list fetched again: the box over the screen while part of the body is in.
    files_.Write(kListPath + std::string(".redirect"), "/stall");
    StartUpdateListDownload(*app_);
    auto* d = static_cast<C_download_screen*>(app_->current_screen.Get());
    for (int i = 0; i < 30000 && d->download.GetBodyBytes() < 100; i++) {
        Frame();
        usleep(1000);
    }
    // The stalled body stops after exactly 100 bytes, which puts the second picture at a fixed
    // point of the download. The screen is then drawn directly, without stepping another frame.
    ASSERT_EQ(d->download.GetBodyBytes(), 100u);
    C_download_screen::Draw(*app_, *d);
    test::ExpectGolden("app/download_screen", pixels, 240, 320);
}

TEST_F(UpdateScreen, DownloadErrorsShowTheirBoxes) {
    C_update_screen::Open(*app_);
    // A missing file gives the HTTP error title, while a server error or an oversized body gives
    // the general failure. The box shows the address only when the download was started without a
    // name; with one, its message is empty.
    const struct {
        const char* path;
        const char16_t* name;
        std::string box;
    } cases[] = {
        {"missing", u"named", std::to_string(TXT_HTTP_ERROR) + " "},
        {"missing", u"", std::to_string(TXT_HTTP_ERROR) + " " + Url("missing")},
        {"500", u"", std::to_string(TXT_DOWNLOAD_FAILED) + " " + Url("500")},
        {"500", u"named", std::to_string(TXT_DOWNLOAD_FAILED) + " "},
        {"oversized", u"", std::to_string(TXT_DOWNLOAD_FAILED) + " " + Url("oversized")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.name[0] ? " named" : ""));
        C_download_screen::Start(*app_, Url(c.path).c_str(), c.name, TXT_DOWNLOADING, 1000);
        RunDownloads();
        EXPECT_EQ(Box(), c.box);
        ASSERT_EQ(app_->current_screen->parent.Get(), Update()) << "the box is over the update screen";
        // Closing the box must lead straight back to the update screen, which the next case needs
        // as the parent of its download.
        Frame(C_display::KEY_SOFT_LEFT);
        EXPECT_EQ(CurrentId(), SCREEN_UPDATE_CHECK);
        EXPECT_TRUE(TmpFiles().empty());
    }
}

TEST_F(UpdateScreen, CancelDuringTheBodyLeavesNoFile) {
    C_update_screen::Open(*app_);
    C_download_screen::Start(*app_, Url("stall").c_str(), u"", TXT_DOWNLOADING, 0);
    auto* d = static_cast<C_download_screen*>(app_->current_screen.Get());
    // The wait for a first byte matters: the temporary file is then known to exist, so the cancel
    // has something to delete.
    for (int i = 0; i < 30000 && d->download.GetBodyBytes() == 0; i++) {
        Frame();
        usleep(1000);
    }
    ASSERT_GT(d->download.GetBodyBytes(), 0u);
    EXPECT_EQ(TmpFiles().size(), 1u) << "the body is arriving";
    // One frame has to do it all: leave the download screen and delete the partial file. No
    // further frame runs before the checks.
    Frame(C_display::KEY_SOFT_RIGHT);
    EXPECT_EQ(CurrentId(), SCREEN_UPDATE_CHECK);
    EXPECT_TRUE(TmpFiles().empty());
}

TEST_F(UpdateScreen, FilesForAnotherParentAreDeletedNeverOpened) {
    files_.Write("tool.sh", "run me\n");
    // No update screen is open here, so nothing is waiting for this file. It is fetched, then
    // deleted, and the box gives its address instead of handing it to the desktop opener.
    C_download_screen::Start(*app_, Url("tool.sh").c_str(), u"", TXT_DOWNLOADING, 0);
    RunDownloads();
    EXPECT_EQ(Box(), std::to_string(TXT_CANNOT_OPEN) + " " + Url("tool.sh"));
    EXPECT_TRUE(TmpFiles().empty());
    EXPECT_TRUE(OpenerCalls().empty());
}

// Starts each test on an update screen that has read a list naming 2.11, with the matching package
// and signature on the server and the public key configured. Tests then change one of these parts
// and call Download.
class SignedPackage : public UpdateScreen {
protected:
    void SetUp() override {
        UpdateScreen::SetUp();
        ASSERT_EQ(test::MissingPrograms({{"openssl", "openssl"}}), "");
        key_ = app_test::MakeSigningKey(keys_.Path() / "key.pem");
        ASSERT_EQ(key_.size(), 64u);
        other_ = app_test::MakeSigningKey(keys_.Path() / "other.pem");
        package_ = std::string(3000, '\0');
        // Since 13 is odd, the pattern 5, 18, 31 and so on passes through all 256 byte values
        // before it repeats. The package therefore holds NULs and high bytes, which a text-mode
        // copy or a C string would damage.
        for (size_t i = 0; i < package_.size(); i++)
            package_[i] = char(i * 13 + 5);
        ServePackage(package_, "key.pem");
        app_->services.update_key = key_.c_str();
        ReadList("2.11 signed\n");
        ASSERT_EQ(Update()->list.newest.minor, 11);
    }
    // The package, and its signature made with the key file over the bytes signed.
    void ServePackage(const std::string& bytes, const char* key, const std::string* signed_bytes = nullptr) {
        // Signing a separate copy lets a test serve bytes that differ from the signed ones. With a
        // null signed_bytes the signature matches the served package, provided the key is the
        // configured one.
        const fs::path signed_file = keys_.Write("signed", signed_bytes ? *signed_bytes : bytes);
        files_.Write(kPackagePath, bytes);
        app_test::SignFile(keys_.Path() / key, signed_file,
                           files_.Path() / (std::string(kPackagePath) + ".sig"));
    }
    // Chooses the download in the menu and steps the downloads to their end.
    void Download() {
        // The left soft key opens the menu and Enter takes its first item, which is the download
        // only while the list offers one. Signature and package are separate downloads, so each
        // round runs one to its end and gives the update screen a frame to act on the result. The
        // loop stops early once the program asks to exit.
        Frame(C_display::KEY_SOFT_LEFT);
        Frame(13);
        for (int i = 0; i < 4 && !host_.exit_requested; i++) {
            RunDownloads();
            Frame();
        }
    }
    std::vector<std::string> PackageRequests() const {
        std::vector<std::string> r;
        // The signature's name contains ".cab" too, so a complete run counts two requests and one
        // that stops after the signature counts one.
        for (const auto& line : Requests())
            if (line.find(".cab") != std::string::npos)
                r.push_back(line);
        return r;
    }

    test::TempDir keys_;
    std::string key_, other_, package_;
};

TEST_F(SignedPackage, GoodPackageIsHandedToTheOpenerAndTheProgramEnds) {
    Download();
    // The signature is fetched first, so a package that could not be verified is never downloaded.
    EXPECT_EQ(PackageRequests(), (std::vector<std::string>{"GET /" + std::string(kPackagePath) + ".sig",
                                                           "GET /" + std::string(kPackagePath)}));
    const std::vector<std::string> calls = OpenerCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The path is what follows the first space in the joined arguments. If there is no space, npos
    // + 1 wraps to 0 and the whole call is taken.
    const fs::path opened = calls[0].substr(calls[0].find(' ') + 1);
    EXPECT_EQ(opened.parent_path(), dirs_.ProgramDir() / "Melodeck/tmp");
    EXPECT_EQ(test::TempDir::Read(opened), package_);
    EXPECT_TRUE(host_.exit_requested);
    EXPECT_EQ(TmpFiles(), (std::vector<std::string>{opened.filename().string()})) << "the signature went";
    // The opener may still be reading the package after the program has gone, so the shutdown must
    // leave this file alone although it lies in the temporary folder.
    app_.reset();
    EXPECT_TRUE(fs::exists(opened)) << "the exit keeps the forgotten folder";
}

TEST_F(SignedPackage, TamperedPackagesAreRefused) {
    std::string flipped = package_;
    flipped[1500] ^= 0x20;
    // A signature that is missing or not 64 bytes long ends the flow before the package is
    // requested. One of the right length can be judged only against the package, so those two
    // cases make both requests.
    const struct {
        const char* name;
        std::string bytes;
        const char* key;
        const std::string* signed_bytes;
        bool signature_file;         // false: no .sig on the server
        std::string signature_bytes; // replaces the signature when not empty
        bool package_asked;
    } cases[] = {
        {"one byte flipped", flipped, "key.pem", &package_, true, "", true},
        {"another key", package_, "other.pem", nullptr, true, "", true},
        {"no signature", package_, "key.pem", nullptr, false, "", false},
        {"63-byte signature", package_, "key.pem", nullptr, true, std::string(63, 'x'), false},
        {"65-byte signature", package_, "key.pem", nullptr, true, std::string(65, 'x'), false},
    };
    const std::string sig = files_.Path() / (std::string(kPackagePath) + ".sig");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes package and signature anew each round, which also brings back a signature that an
        // earlier case removed or replaced.
        ServePackage(c.bytes, c.key, c.signed_bytes);
        if (!c.signature_file)
            fs::remove(sig);
        if (!c.signature_bytes.empty())
            files_.Write(std::string(kPackagePath) + ".sig", c.signature_bytes);
        // With the log gone, the count below covers this case alone.
        fs::remove(log_.Path() / "requests.log");
        Download();
        EXPECT_FALSE(host_.exit_requested);
        EXPECT_TRUE(OpenerCalls().empty());
        EXPECT_TRUE(TmpFiles().empty()) << "what was fetched is deleted";
        EXPECT_EQ(PackageRequests().size(), c.package_asked ? 2u : 1u);
        // The download screen reports a missing signature itself (4xx), the checks the rest.
        EXPECT_EQ(Box(), c.signature_file ? std::to_string(TXT_DOWNLOAD_FAILED) + " " + Url(kPackagePath)
                                          : std::to_string(TXT_HTTP_ERROR) + " ");
        // The box has to go before the next case, whose first key must open the update screen's
        // menu.
        Frame(C_display::KEY_SOFT_LEFT);
        EXPECT_EQ(CurrentId(), SCREEN_UPDATE_CHECK);
    }
}

TEST_F(SignedPackage, PackageRedirectedToAnUpperCaseNameIsStillThePackage) {
    // By its name the file passed for a list: the last check was stored and the package deleted.
    files_.Write("download/tuneloft/UPDATE.CAB", package_);
    files_.Write(std::string(kPackagePath) + ".redirect", "/download/tuneloft/UPDATE.CAB");
    // Handling the file as a list would overwrite this value with the present time, so the 7 still
    // being there at the end shows that it was handled as the package.
    app_->settings.last_update_check = 7;
    Download();
    ASSERT_EQ(OpenerCalls().size(), 1u);
    EXPECT_NE(OpenerCalls()[0].find("UPDATE.CAB"), std::string::npos) << OpenerCalls()[0];
    EXPECT_TRUE(host_.exit_requested);
    EXPECT_EQ(app_->settings.last_update_check, 7);
}

TEST_F(SignedPackage, WithoutKeyNothingIsFetched) {
    app_->services.update_key = "";
    // Reading the list during the set-up was logged as well; removing the log makes an empty
    // result mean that this download sent nothing.
    fs::remove(log_.Path() / "requests.log");
    Download();
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(Box(), std::to_string(TXT_DOWNLOAD_FAILED) + " " + Url(kPackagePath));
}

TEST_F(SignedPackage, FailedOpenerShowsThePathAndStays) {
    // The stub inherits this variable and reports failure through its exit status. The opener
    // scope clears it when the test ends.
    setenv("STUB_XDG_OPEN_STATUS", "3", 1);
    Download();
    EXPECT_FALSE(host_.exit_requested);
    ASSERT_EQ(OpenerCalls().size(), 1u);
    const std::string path = OpenerCalls()[0].substr(OpenerCalls()[0].find(' ') + 1);
    // The package is kept because the box tells the user its path, and that path has to lead
    // somewhere.
    EXPECT_TRUE(fs::exists(path)) << "the package stays";
    const std::string box = Box();
    EXPECT_EQ(box.substr(0, box.find(' ')), std::to_string(TXT_CANNOT_OPEN));
    EXPECT_NE(box.find("tuneloft_ppc_2_11"), std::string::npos) << box;
}

TEST_F(SignedPackage, ListRedirectedToACabIsReadAsAList) {
    files_.Write("download/tuneloft/x.cab", "2.12 via a redirect\n");
    files_.Write(std::string(kListPath) + ".redirect", "/download/tuneloft/x.cab");
    // What a file is taken for depends on the download that was started, not on the name it ends
    // up with. The newest minor going from 11 to 12 proves that the .cab was parsed as a list.
    StartUpdateListDownload(*app_);
    RunDownloads();
    EXPECT_EQ(Update()->list.newest.minor, 12);
    EXPECT_TRUE(OpenerCalls().empty());
    EXPECT_FALSE(host_.exit_requested);
    EXPECT_TRUE(TmpFiles().empty());
}

// The real program: the reminder at start, the list, the menu's download, the signature and the
// package, with the stub opener first on PATH. Frames are 1/30 s; the steps leave seconds between.
class UpdateEndToEnd : public ::testing::Test {
protected:
    UpdateEndToEnd() : server_(FixtureServer(files_, log_)) {}

    void SetUp() override {
        // Skipping returns from the set-up, and the test body doesn't run either, so a build
        // without the program reports a skip and not a failure.
        if (!test::C_app_runner::Available())
            GTEST_SKIP() << "the program or its data package is not built";
        ASSERT_NE(server_.Port(), 0) << "the fixture server did not start";
        ASSERT_EQ(test::MissingPrograms({{"openssl", "openssl"}}), "");
        key_ = app_test::MakeSigningKey(keys_.Path() / "key.pem");
        ASSERT_EQ(key_.size(), 64u);
        package_ = std::string(2000, 'p');
        files_.Write(kListPath, "2.10 ours\n2.11 the update\n");
        files_.Write(kPackagePath, package_);
        app_test::SignFile(keys_.Path() / "key.pem", files_.Path() / kPackagePath,
                           files_.Path() / (std::string(kPackagePath) + ".sig"));
        C_settings settings;
        settings.SetDefaults();
        settings.last_update_check = 0; // long ago: the reminder asks at start
        // The configuration is the settings structure's own bytes, so this test and the program
        // have to be built with the same layout of C_settings.
        runner_.SetConfig(std::string(reinterpret_cast<const char*>(&settings), sizeof settings));
        runner_.AddFile("Melodeck/services.txt",
                        "update=127.0.0.1:" + std::to_string(server_.Port()) + "\nupdate-key=" + key_ + "\n");
        runner_.PrependPath(fs::path(TUNELOFT_TEST_SOURCE_DIR) / "support/stub_bin");
        runner_.SetEnv("STUB_XDG_OPEN_LOG", (log_.Path() / "opener.log").string());
        // Yes to the reminder; after the list the menu, whose first item is the download.
        runner_.SetScript("@10 press F1\n@100 press F1\n@105 press Return\n@400 dump d.txt\n@401 quit\n");
    }

    test::TempDir files_, log_, keys_;
    test::LocalServer server_;
    test::C_app_runner runner_;
    std::string key_, package_;
};

TEST_F(UpdateEndToEnd, SignedPackageIsOpenedAndTheProgramEnds) {
    const test::C_app_result r = runner_.Run(std::chrono::seconds(120));
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    // The script would write the dump at frame 400, about 13 seconds in. Its absence shows that
    // the program ended by itself after handing over the package, not through the scripted quit.
    EXPECT_FALSE(r.dumps.count("d.txt")) << "the program ended before the quit";
    const std::string tmp = (runner_.ProgramDir() / "Melodeck/tmp").string();
    const std::vector<std::string> calls = StubOpenerCalls(log_.Path() / "opener.log");
    ASSERT_EQ(calls.size(), 1u) << testing::PrintToString(RequestLines(log_.Path() / "requests.log"));
    const fs::path opened = calls[0].substr(calls[0].find(' ') + 1);
    EXPECT_EQ(opened.parent_path().string(), tmp);
    EXPECT_EQ(test::TempDir::Read(opened), package_) << "still there after the exit";
}

TEST_F(UpdateEndToEnd, TamperedPackageIsRefusedAndTheProgramGoesOn) {
    std::string flipped = package_;
    // One bit turns a 'p' into a 'q'. The signature from the set-up still covers the unchanged
    // bytes, so the size matches and only the verification can tell.
    flipped[1000] ^= 1;
    files_.Write(kPackagePath, flipped);
    const test::C_app_result r = runner_.Run(std::chrono::seconds(120));
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_NE(r.dumps.at("d.txt").find(" screen=10 "), std::string::npos) << r.dumps.at("d.txt");
    EXPECT_TRUE(StubOpenerCalls(log_.Path() / "opener.log").empty());
    const std::vector<std::string> requests = RequestLines(log_.Path() / "requests.log");
    // Comparing whole lines leaves out the request for the .sig, so this says that the package was
    // fetched exactly once and not tried again after the refusal.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /" + std::string(kPackagePath)), 1)
        << testing::PrintToString(requests);
}

TEST_F(UpdateEndToEnd, ListDownloadFailuresAndCancel) {
    const struct {
        const char* name;
        std::string redirect; // where the list's address leads, "" for a missing list
        std::string script;
        const char* screen;
    } cases[] = {
        {"404", "", "@10 press F1\n@120 dump d.txt\n@121 quit\n", " screen=10 "},
        {"500", "/500", "@10 press F1\n@120 dump d.txt\n@121 quit\n", " screen=10 "},
        {"oversized", "/oversized", "@10 press F1\n@120 dump d.txt\n@121 quit\n", " screen=10 "},
        // The body stalls after its first bytes; the right soft key cancels back to the update screen.
        {"cancel", "/stall", "@10 press F1\n@90 press F2\n@120 dump d.txt\n@121 quit\n", " screen=18 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files go before each run, since a redirect left from the previous case would
        // otherwise decide this one. Removing a file that isn't there is no error, and with
        // neither present the list's address gives a 404.
        fs::remove(files_.Path() / kListPath);
        fs::remove(files_.Path() / (std::string(kListPath) + ".redirect"));
        if (!c.redirect.empty())
            files_.Write(std::string(kListPath) + ".redirect", c.redirect);
        runner_.SetScript(c.script);
        const test::C_app_result r = runner_.Run(std::chrono::seconds(120));
        EXPECT_EQ(r.exit_code, 0) << r.error_output;
        // A run without a dump yields npos and fails with a readable message, where at() would
        // throw. The spaces around the screen number keep 10 from matching inside a longer one.
        EXPECT_NE(r.dumps.count("d.txt") ? r.dumps.at("d.txt").find(c.screen) : std::string::npos,
                  std::string::npos)
            << (r.dumps.count("d.txt") ? r.dumps.at("d.txt") : "no dump");
        // With a start position of 0, rfind returns 0 only for a name that begins with the prefix,
        // so no failed or cancelled download may leave a file in the temporary folder.
        for (const auto& [name, bytes] : r.files)
            EXPECT_NE(name.rfind("Melodeck/tmp/", 0), 0u) << name;
    }
}

} // namespace
