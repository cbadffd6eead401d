// The station list's files: round trips, hostile list files and their backup, the position file,
// the restore of the defaults from a package, failed writes, and the built package's default list.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/station_files.h"
#include "app_test_support.h"
#include "base/file/zip_archive.h"
#include "base/platform/host_path.h"
#include "station_fixture.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace station_test;

namespace {

// The archive opener is given device paths, so paths built with std::filesystem pass through here
// first.
Cstr_w Dev(const fs::path& p) {
    return Cstr_w(platform::HostPathToDevice(p.string()).c_str());
}

// An empty string takes the literal, so Text() is read only where there are characters to copy.
// The length is passed along, so the copy does not depend on a terminator.
std::u16string Wide(const Cstr_w& s) {
    return std::u16string(s.Length() ? s.Text() : u"", s.Length());
}

// Each test gets its own fixture object, with its own program folder and temporary folder, so the
// files of one test are not seen by the next. The app's files lie in the "Melodeck" folder under
// the program folder.
class StationFilesTest : public testing::Test {
protected:
    fs::path Data(const char* name) const { return dirs_.ProgramDir() / "Melodeck" / name; }
    // Replaces the whole file. Binary mode keeps CR LF and bad bytes as given, and the stream is a
    // temporary, closed at the end of its statement, so the bytes are on file before the test goes
    // on to load them.
    void Put(const char* name, const std::string& bytes) const {
        fs::create_directories(Data(name).parent_path());
        std::ofstream(Data(name), std::ios::binary) << bytes;
    }
    std::string Get(const char* name) const { return test::TempDir::Read(Data(name)); }

    // A package holding "Stations.txt" with the bytes (none when null), made by Python's zipfile.
    C_zip_archive* Package(const char* member, bool deflated = true) {
        // With a null member the source file is still written, but empty, and goes in only as
        // "other.txt". The package is then a valid archive that merely lacks the station list.
        fs::path src = tmp_.Write("member.txt", member ? member : "");
        fs::path zip = tmp_.Path() / "pkg.zip";
        // The script takes the package path as its first argument and the source file as its
        // second. Mode 'w' starts the package anew, so a second call in one test replaces the
        // first one's contents.
        std::string script = std::string("import sys,zipfile\n") + "z=zipfile.ZipFile(sys.argv[1],'w'," +
                             (deflated ? "zipfile.ZIP_DEFLATED" : "zipfile.ZIP_STORED") + ")\n" +
                             (member ? "z.write(sys.argv[2],'Stations.txt')\n" : "") +
                             "z.write(sys.argv[2],'other.txt')\nz.close()\n";
        fs::path py = tmp_.Write("zip.py", script);
        // The quotes keep a path with spaces as one argument.
        std::string cmd =
            "/usr/bin/python3 '" + py.string() + "' '" + zip.string() + "' '" + src.string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        // The fixture keeps the archive and the caller gets a plain pointer to it, to be used
        // before the next call puts another archive in its place.
        package_.Attach(OpenZipArchive(Dev(zip)));
        EXPECT_NE(package_.Get(), nullptr);
        return package_.Get();
    }

    // Members are destroyed in reverse order: the archive is let go first, then the folder holding
    // its file, then the program folder.
    test::ScopedProgramDir dirs_;
    test::TempDir tmp_;
    C_smart_ptr<C_zip_archive> package_;
};

// The version line as SaveStations writes it. The loader also takes a bare "1", which several
// tests use.
const std::string kHeader = "1 ;version\r\n";

// Bytes with each "\n" made "\r\n".
std::string Crlf(const std::string& lf) {
    // The input has to be LF only, since a "\r\n" in it would come out as "\r\r\n".
    std::string out;
    for (char c : lf)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Repeats one encoded character, so a name's length in characters and in bytes can differ: 256
// euro signs of three bytes each make 768 bytes.
std::string Utf8(const char* one, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += one;
    return out;
}

} // namespace

// Each case is read twice, with CR LF and with LF alone, and both times the save must give the CR
// LF form. The line ends of the file read are therefore not kept, while all the other bytes are.
TEST_F(StationFilesTest, RoundTripsKeepEveryByte) {
    // The name has 256 characters in 768 bytes and the URL 7 + 512 characters, so the line is 1296
    // bytes long before its line end. A reader that counted bytes against a limit meant for
    // characters would cut it.
    const std::string longest =
        "\"" + Utf8("\xE2\x82\xAC", 256) + "\" \"http://" + std::string(512, 'u') + "\" 999\n";
    struct Case {
        const char* name;
        std::string lines; // after the version line, LF-ended; written with CR LF
        const char* rows;
    } cases[] = {
        {"top-level station", "\"Top\" \"http://a.example/x.mp3\" 128\n", "Top"},
        {"groups",
         "-\"Open\"\n \"s1\" \"http://s1\" 0\n+\"Shut\"\n \"s2\" \"http://s2\" 320\n\"t\" \"http://t\" 64\n",
         "-Open(s1) +Shut(s2) t"},
        {"empty groups", "+\"Empty\"\n-\"Also\"\n", "+Empty() -Also()"},
        {"non-ASCII", "\"Z\xC3\xBCrich \xF0\x9F\x8E\xB5\" \"http://z\" 96\n", nullptr},
        {"longest line", longest, nullptr},
    };
    for (const Case& c : cases) {
        for (bool lf : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (lf ? " read with LF" : ""));
            const std::string file = Crlf("1 ;version\n" + c.lines);
            Put("Stations.txt", lf ? "1 ;version\n" + c.lines : file);
            C_station_list list;
            // Starts as true, so the check below shows that the load cleared it and did not just
            // leave it alone.
            bool not_whole = true;
            ASSERT_TRUE(LoadStations(list, &not_whole));
            EXPECT_FALSE(not_whole);
            // The last two cases have no rows to compare, because Describe keeps only the low byte
            // of each character. Their check is the byte comparison after the save.
            if (c.rows) {
                EXPECT_EQ(Describe(list), c.rows);
            }
            bool pending = false;
            ASSERT_TRUE(SaveStations(list, pending));
            EXPECT_EQ(Get("Stations.txt"), file);
        }
    }
    C_station_list list;
    // Uses the fourth case by its index, so the cases must keep their order. The two-byte sequence
    // becomes one UTF-16 unit and the four-byte one a surrogate pair.
    Put("Stations.txt", Crlf("1\n" + cases[3].lines));
    ASSERT_TRUE(LoadStations(list));
    EXPECT_EQ(Wide(list[0].name), u"Z\u00FCrich \U0001F3B5");
    EXPECT_EQ(list[0].bitrate, 96);
    // None of the saves above had a backup pending, so none may have made one.
    EXPECT_FALSE(fs::exists(Data("Stations.bak")));
}

TEST_F(StationFilesTest, HostileFilesEndCleanlyAndAreBackedUpBeforeTheNextWrite) {
    // A valid first line gets the reader past the version check and on to the noise. The noise
    // comes from a fixed formula, so a failure repeats on every run.
    std::string binary = "1\r\n";
    for (int i = 0; i < 3000; ++i)
        binary += char((i * 7919) >> 3);
    struct Case {
        const char* name;
        std::string bytes;
        // The result and the flag are separate answers. A file can load and still not be whole, as
        // when it is cut mid-line, and then the rows read up to there are kept.
        bool loads;
        const char* rows; // null: not checked
        bool not_whole;
    } cases[] = {
        {"station before any group", "1\r\n \"x\" \"http://x\" 0\r\n\"a\" \"http://a\" 0\r\n", true, "a",
         true},
        {"quote in a group name", "1\r\n-\"Ro\"ck\"\r\n \"s\" \"http://s\" 1\r\n", true, "-Ro(s)", false},
        {"quote in a station name",
         "1\r\n\"a\" \"http://a\" 1\r\n\"b\"c\" \"http://b\" 2\r\n\"d\" \"http://d\" 3\r\n", true, "a", true},
        {"version with comment", "1 ;version\r\n\"a\" \"http://a\" 0\r\n", true, "a", false},
        {"BOM",
         "\xEF\xBB\xBF"
         "1\r\n\"a\" \"http://a\" 0\r\n",
         true, "a", false},
        {"newer version", "2\r\n\"a\" \"http://a\" 0\r\n", false, "", true},
        {"empty", "", false, "", true},
        {"cut mid-line", "1\r\n\"a\" \"http://a\" 0\r\n\"b\" \"http:/", true, "a", true},
        {"5000-byte line",
         "1\r\n\"" + std::string(5000, 'n') + "\" \"http://x\" 0\r\n\"z\" \"http://z\" 0\r\n", true, "",
         true},
        {"binary", binary, true, nullptr, true},
        {"bad UTF-8", "1\r\n\"a\xFF\xC3\" \"http://a\" 0\r\n", true, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the backup of the case before, so that the check after the save speaks for this
        // case alone.
        fs::remove(Data("Stations.bak"));
        Put("Stations.txt", c.bytes);
        C_station_list list;
        bool not_whole = false;
        EXPECT_EQ(LoadStations(list, &not_whole), c.loads);
        EXPECT_EQ(not_whole, c.not_whole);
        if (c.rows) {
            EXPECT_EQ(Describe(list), c.rows);
        }
        // The next save keeps a file that did not load whole as the backup, then writes.
        list.PushBack(MakeList("new")[0]);
        // The load's flag becomes the save's pending backup. The save clears it once the old file
        // is kept, so a later save does not put the new list over that backup.
        bool pending = not_whole;
        ASSERT_TRUE(SaveStations(list, pending));
        EXPECT_FALSE(pending);
        EXPECT_EQ(fs::exists(Data("Stations.bak")), c.not_whole);
        if (c.not_whole) {
            // The backup holds the file's own bytes, with byte order mark, bad UTF-8 and cut line,
            // and not a list written again from what was understood.
            EXPECT_EQ(Get("Stations.bak"), c.bytes);
        }
        C_station_list again;
        ASSERT_TRUE(LoadStations(again, &not_whole));
        EXPECT_FALSE(not_whole);
        EXPECT_EQ(Describe(again), Describe(list));
    }
    // A missing file is not damaged and needs no backup.
    fs::remove(Data("Stations.txt"));
    C_station_list list;
    bool not_whole = true;
    // The load fails here as it does for an empty file, and only the flag tells the two apart:
    // true for the empty file, false for the missing one.
    EXPECT_FALSE(LoadStations(list, &not_whole));
    EXPECT_FALSE(not_whole);
}

// A '"' ends a text in the file, so the save may not write one inside a name or URL. Names get an
// apostrophe for it and URLs get %22, while the tab and the \x01 are dropped. Without this the
// file would load only in part next time.
TEST_F(StationFilesTest, SavedTextsNeverEndTheirQuotesEarly) {
    C_station_list list = MakeList("a -G(b) c");
    list[0].name = u"say \"hi\"\t";
    list[0].url = "http://x/\"q\"\x01";
    list[1].name = u"the \"best\"";
    bool pending = false;
    ASSERT_TRUE(SaveStations(list, pending));
    C_station_list again;
    bool not_whole = true;
    ASSERT_TRUE(LoadStations(again, &not_whole));
    EXPECT_FALSE(not_whole);
    EXPECT_EQ(Describe(again), "say 'hi' -the 'best'(b) c");
    EXPECT_EQ(std::string(again[0].url.Text()), "http://x/%22q%22");
}

TEST(StationUrlField, PrefillAndCommit) {
    struct Case {
        const char* url;
        std::u16string field;
    } prefill[] = {
        {"http://a.example/s.mp3", u"a.example/s.mp3"},
        {"HTTP://a", u"a"},
        {"mms://a/http://", u"mms://a/http://"}, // dropped only where it leads
        {"", u""},
    };
    for (const Case& c : prefill)
        EXPECT_EQ(Wide(StationUrlFieldText(c.url)), c.field) << c.url;
    // The field holds UTF-16 but the stored URL has one byte per character. U+00D6 fits and
    // becomes \xD6, U+20AC does not and becomes '?'. The quote and the line end are handled as in
    // a saved URL.
    struct Commit {
        std::u16string field;
        const char* url;
    } commits[] = {
        {u"a.example/s.mp3", "http://a.example/s.mp3"},
        {u"a/\u00D6\u20AC.ogg", "http://a/\xD6?.ogg"},
        {u"a/\"x\"\n", "http://a/%22x%22"},
    };
    for (const Commit& c : commits)
        EXPECT_EQ(std::string(StationUrlFromField(Cstr_w(c.field.c_str())).Text()), c.url) << c.url;
}

// With ten rows and four to a page, the last page starts at row 10 - 4 = 6. For "9 2" the top
// first comes down to 6, which would leave row 2 above the page, so the top follows the selection
// to 2.
TEST_F(StationFilesTest, PositionFileIsClampedToTheList) {
    struct Case {
        const char* bytes; // null: no file
        const char* list;
        int top, selected;
    } cases[] = {
        {"3 5", "a b c d e f g h i j", 3, 5},
        {"5 99", "a b c d e f g h i j", 6, 9}, // the last row, shown on the page
        {"8 9", "a b c d e f g h i j", 6, 9},  // a top past the last page
        {"99 0", "a b c", 0, 0},
        {"9 2", "a b c d e f g h i j", 2, 2}, // the selection stays on the page
        {"-4 -1", "a b c", 0, 0},
        {"abc", "a b c", 0, 0},
        {"", "a b c", 0, 0},
        {"3 000000000000000000000000000009 and more", "a b c d e f g h i j", 0, 0}, // 31 bytes read
        {"4 4", "", 0, 0},
        {nullptr, "a b c", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes ? c.bytes : "(none)");
        fs::remove(Data("StationsPos.txt"));
        if (c.bytes)
            Put("StationsPos.txt", c.bytes);
        // Both start out unset, so the read has to give them values on every path, also when there
        // is no file or no number in it.
        int top, selected;
        ReadStationsPos(top, selected);
        C_station_list list = MakeList(c.list);
        C_station_view view;
        // Has to be set before the position is applied, since the last possible top row depends on
        // the page size.
        view.rows_per_page = 4;
        ApplyStationsPos(list, view, top, selected);
        EXPECT_EQ(view.top, c.top);
        EXPECT_EQ(view.selected, c.selected);
    }
    ASSERT_TRUE(WriteStationsPos(12, 345));
    EXPECT_EQ(Get("StationsPos.txt"), "12 345");
}

// The file on disk has LF line ends and a bare version line, so even a rewrite of the same rows
// would show. The position is written on both calls, the list only on the second.
TEST_F(StationFilesTest, ClosingWritesTheListOnlyWhenModified) {
    Put("Stations.txt", "1\n\"old\" \"http://o\" 0\n");
    C_station_list list = MakeList("a b");
    C_station_view view = ViewAt(list, 1);
    bool pending = false;
    SaveStationFiles(list, view, false, pending);
    EXPECT_EQ(Get("Stations.txt"), "1\n\"old\" \"http://o\" 0\n");
    EXPECT_EQ(Get("StationsPos.txt"), "0 1");
    SaveStationFiles(list, view, true, pending);
    EXPECT_EQ(Get("Stations.txt"), kHeader + "\"a\" \"http://a\" 0\r\n\"b\" \"http://b\" 0\r\n");
}

// The member has LF line ends and is expected back unchanged, so the restore copies its bytes and
// does not load and save the list, which would give CR LF.
TEST_F(StationFilesTest, RestoreCopiesTheMemberAndDropsThePosition) {
    const std::string member = "1 ;version\n+\"G\"\n \"s\" \"http://s\" 8\n\"t\" \"http://t\" 0\n";
    for (bool deflated : {true, false}) {
        SCOPED_TRACE(deflated ? "deflated" : "stored");
        Put("Stations.txt", kHeader + "\"mine\" \"http://m\" 0\r\n");
        Put("StationsPos.txt", "0 0");
        C_zip_archive* package = Package(member.c_str(), deflated);
        C_station_list list = MakeList("x y z");
        // Three rows at two to a page with the last one selected put the top at row 1, so both
        // values have something to go back from.
        C_station_view view = ViewAt(list, 2, 2);
        bool pending = false;
        RestoreDefaultStations(package, list, view, pending);
        EXPECT_EQ(Get("Stations.txt"), member);
        EXPECT_FALSE(fs::exists(Data("StationsPos.txt")));
        EXPECT_FALSE(fs::exists(Data("Stations.bak")));
        EXPECT_EQ(Describe(list), "+G(s) t");
        EXPECT_EQ(view.top, 0);
        EXPECT_EQ(view.selected, 0);
        // The group is collapsed, so its station is in the list but not among the visible rows:
        // the group and "t" make two.
        EXPECT_EQ(view.visible_rows, 2);
    }
}

TEST_F(StationFilesTest, RestoreOverAListThatDidNotLoadKeepsItsBackup) {
    const std::string newer = "2\r\n\"future\" \"http://f\" 0\r\n";
    Put("Stations.txt", newer);
    C_station_list list;
    bool not_whole = false;
    ASSERT_FALSE(LoadStations(list, &not_whole));
    C_station_view view;
    // The load's flag goes in as the pending backup. The restore writes over Stations.txt without
    // SaveStations being called here, so it has to keep the old file itself and clear the flag.
    RestoreDefaultStations(Package("1\n\"d\" \"http://d\" 0\n"), list, view, not_whole);
    EXPECT_FALSE(not_whole);
    EXPECT_EQ(Get("Stations.bak"), newer);
    EXPECT_EQ(Describe(list), "d");
}

TEST_F(StationFilesTest, OpeningReadsTheListAndPositionOrTheDefaults) {
    struct Case {
        const char* list; // null: no file
        const char* rows;
        int top, selected;
        bool backup;
    } cases[] = {
        {"1\n\"a\" \"http://a\" 0\n\"b\" \"http://b\" 0\n\"c\" \"http://c\" 0\n", "a b c", 1, 2, false},
        {"1\n\"a\" \"http://a\" 0\n \"lost\" \"http://l\" 0\n", "a", 0, 0, true}, // read in part
        {nullptr, "d", 0, 0, false},
        {"\xEF\xBB\xBF"
         "2\n\"a\" \"http://a\" 0\n",
         "d", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list ? c.list : "(none)");
        fs::remove(Data("Stations.txt"));
        fs::remove(Data("Stations.bak"));
        if (c.list)
            Put("Stations.txt", c.list);
        // Fits the three-row list only: at two rows to a page, top 1 shows rows 1 and 2. For the
        // one-row lists both values come down to 0.
        Put("StationsPos.txt", "1 2");
        C_station_list list;
        C_station_view view;
        view.rows_per_page = 2;
        bool pending = false;
        OpenStationFiles(Package("1\n\"d\" \"http://d\" 0\n"), list, view, pending);
        EXPECT_EQ(Describe(list), c.rows);
        EXPECT_EQ(view.top, c.top);
        EXPECT_EQ(view.selected, c.selected);
        // The first write over a list that did not load whole keeps it.
        SaveStations(list, pending);
        // Checked after both the open and the save, so it holds whichever of the two made the
        // backup.
        EXPECT_EQ(fs::exists(Data("Stations.bak")), c.backup);
        if (c.backup) {
            EXPECT_EQ(Get("Stations.bak"), c.list);
        }
    }
}

TEST_F(StationFilesTest, RestoreWithoutTheMemberChangesNothing) {
    const std::string mine = kHeader + "\"mine\" \"http://m\" 0\r\n";
    Put("Stations.txt", mine);
    Put("StationsPos.txt", "0 0");
    C_station_list list;
    C_station_view view;
    bool pending = false;
    RestoreDefaultStations(Package(nullptr), list, view, pending);
    EXPECT_EQ(Get("Stations.txt"), mine);
    EXPECT_TRUE(fs::exists(Data("StationsPos.txt")));
    // The list was empty before the call, so the row comes from the file on disk: a restore that
    // finds no member still loads the list that is there.
    EXPECT_EQ(Describe(list), "mine");
}

// A write that fails part-way (a file size limit, as a full disk would) keeps the old file whole.
TEST_F(StationFilesTest, AFailedWriteKeepsTheOldFile) {
    // Each line has at least 39 bytes, so the 400 lines come to more than 15,600, well past the
    // limit of 4096 set below.
    std::string big = "1\n";
    for (int i = 0; i < 400; ++i)
        big += "\"station " + std::to_string(i) + "\" \"http://example.org/" + std::to_string(i) + "\" 128\n";
    C_zip_archive* package = Package(big.c_str());
    const std::string mine = kHeader + "\"mine\" \"http://m\" 0\r\n";
    for (bool restore : {true, false}) {
        SCOPED_TRACE(restore ? "restore" : "save");
        Put("Stations.txt", mine);
        Put("StationsPos.txt", "0 0");
        // The write runs in a child process, so the size limit does not reach the test's own
        // process. The package is made before this, free of the limit.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            C_station_list list;
            C_station_view view;
            // A restore gives no result to test, so "saved" stays false for it and only the files
            // tell how it went.
            bool pending = false, saved = false;
            for (int i = 0; !restore && i < 400; ++i)
                list.PushBack(MakeList("s" + std::to_string(i) + "_with_a_longer_name")[0]);
            test::WithFileSizeLimit(4096, [&] {
                if (restore)
                    RestoreDefaultStations(package, list, view, pending);
                else
                    saved = SaveStations(list, pending);
            });
            // Leaves at once, without the cleanup of a normal exit. Were the child to return
            // instead, it would run the rest of the test a second time on the same files.
            _exit(saved ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Writing past the limit raises SIGXFSZ, which by default kills the process. Such an end
        // has no exit code to read and fails here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
        EXPECT_EQ(Get("Stations.txt"), mine);
        EXPECT_TRUE(fs::exists(Data("StationsPos.txt")));
        // No half-written temporary file or backup may be left beside the two files.
        for (const auto& e : fs::directory_iterator(Data("Stations.txt").parent_path()))
            EXPECT_TRUE(e.path().filename() == "Stations.txt" || e.path().filename() == "StationsPos.txt")
                << e.path().filename();
    }
}

// The built package's default list reads whole, with every kind of row.
TEST_F(StationFilesTest, ThePackageDefaultListLoadsWhole) {
    const fs::path path = app_test::BuiltPackagePath();
    ASSERT_TRUE(fs::exists(path)) << "the data_package target makes " << path;
    package_.Attach(OpenZipArchive(Dev(path)));
    ASSERT_NE(package_.Get(), nullptr);
    C_station_list list;
    C_station_view view;
    bool pending = false;
    RestoreDefaultStations(package_.Get(), list, view, pending);
    const std::string member = Get("Stations.txt");
    ASSERT_FALSE(member.empty());
    bool not_whole = true;
    // Loads into the list that the restore has already filled. The row count below is right only
    // if the load replaces the old rows and does not add to them.
    ASSERT_TRUE(LoadStations(list, &not_whole));
    EXPECT_FALSE(not_whole);
    size_t lines = 0;
    // Counts the CR LF pairs, stepping over each one found. One belongs to the version line and
    // each of the others to a row, so the list may have no blank lines and must end its last line.
    for (size_t at = member.find("\r\n"); at != std::string::npos; at = member.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(size_t(CountAllRows(list)), lines - 1);
    bool collapsed = false, expanded = false, top_level = false, non_ascii = false;
    for (C_station_cursor c(list); c.IsValid(); c.NextInFile()) {
        const C_station& s = c.Record();
        for (unsigned i = 0; i < s.name.Length(); ++i)
            non_ascii |= s.name.Text()[i] > 0x7F;
        // The condition picks one of the two variables itself, so the assignment sets that flag
        // and leaves the other.
        if (c.IsGroup()) {
            (c.IsExpanded() ? expanded : collapsed) = true;
            continue;
        }
        top_level |= !c.InGroup();
        // A search backwards from position 0 can match only at the start, so this is a test for
        // the prefix.
        EXPECT_EQ(std::string(s.url.Text()).rfind("http://", 0), 0u) << s.url.Text();
        EXPECT_GT(s.bitrate, 0);
    }
    EXPECT_TRUE(collapsed && expanded && top_level && non_ascii);
}
