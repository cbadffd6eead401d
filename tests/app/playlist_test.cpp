// The playlist: play order and shuffle, the m3u and pls files, saving failures and a real reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/app_test_support.h"
#include "app/playlist.h"
#include "audio/codec_test_support.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using app_test::U;
using app_test::W;

// Exercises C_playlist in memory and through real files. Tests build lists with Entry, set
// play_order, current and saved_position by hand, save with Write, then compare either the raw
// bytes on the host or a second list filled by Read. Entries stay in the order they were added,
// play_order holds indices into them, and current counts positions in that order, not entries. The
// file tests share PlaylistFiles, where the device path "\Music\x" and the host path
// Root()/Music/x are the same file.
C_playlist_entry Entry(const std::u16string& path, int32_t duration = 0, const std::u16string& artist = u"",
                       const std::u16string& title = u"", uint16_t bitrate = 0) {
    C_playlist_entry e;
    e.path = W(path);
    e.duration = duration;
    e.artist = W(artist);
    e.title = W(title);
    e.bitrate = bitrate;
    return e;
}

// Copied into a standard vector so that one EXPECT_EQ compares the whole order and prints both
// sides on a mismatch.
std::vector<uint32_t> Order(const C_playlist& list) {
    return std::vector<uint32_t>(list.play_order.begin(), list.play_order.end());
}

// Equal counts with no index out of range or repeated mean that each entry occurs exactly once. An
// empty order passes for an empty list.
bool IsPermutation(const C_playlist& list) {
    std::vector<bool> seen(size_t(list.entries.Count()), false);
    if (list.play_order.Count() != list.entries.Count())
        return false;
    for (uint32_t v : list.play_order) {
        // The range test has to come first: indexing the vector beyond its size is undefined.
        if (v >= seen.size() || seen[v])
            return false;
        seen[v] = true;
    }
    return true;
}

// A program folder with the device root in a temporary tree and a music folder "\Music".
class PlaylistFiles : public ::testing::Test {
protected:
    // The folder must exist before Put is called, because an ofstream creates files but not
    // directories.
    PlaylistFiles() : dirs_(true), music_(dirs_.Root() / "Music") { fs::create_directories(music_); }

    // Takes forward slashes where Device takes backslashes: Host("Rock/a b.mp3") and
    // Device(u"Rock\\a b.mp3") name one file.
    fs::path Host(const std::string& relative) const { return music_ / relative; }
    // "\Music\" + relative.
    std::u16string Device(const std::u16string& relative) const { return u"\\Music\\" + relative; }
    std::string Put(const std::string& name, const std::string& bytes) const {
        fs::path p = music_ / name;
        // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed
        // and the file closed before a test reads it. Binary mode leaves "\r\n" and invalid UTF-8
        // as given, and an existing file is replaced.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }

    // Must stay declared before music_: members are initialised in declaration order and music_ is
    // built from dirs_.Root().
    test::ScopedProgramDir dirs_;
    fs::path music_;
};

TEST(Playlist, OrderQueries) {
    C_playlist list;
    EXPECT_EQ(list.GetCurrentEntryIndex(), -1) << "empty list";
    EXPECT_EQ(list.FindOrderPosition(3), 3) << "no order: the index itself";
    for (int i = 0; i < 4; i++)
        list.AddEntry(Entry(u"\\a" + std::u16string(1, char16_t('0' + i)) + u".mp3"));
    list.current = 9;
    EXPECT_EQ(list.GetCurrentEntryIndex(), 3) << "clamped to the last entry";
    // A negative position is raised to 0, so a list with entries gives a usable index even when
    // nothing is current. Only the empty list answers -1.
    list.current = -1;
    EXPECT_EQ(list.GetCurrentEntryIndex(), 0);

    list.play_order.Resize(4);
    // Position 2 holds entry 3, so current = 2 selects "\a3.mp3". FindOrderPosition goes the other
    // way: entry 1 sits at position 3, and entry 7, absent from the order, gives -1 instead of the
    // index itself.
    uint32_t order[] = {2, 0, 3, 1};
    for (int i = 0; i < 4; i++)
        list.play_order[i] = order[i];
    list.current = 2;
    EXPECT_EQ(list.MapOrder(2), 3);
    EXPECT_EQ(list.GetCurrentEntryIndex(), 3);
    EXPECT_EQ(U(list.GetCurrentEntry().path), u"\\a3.mp3");
    EXPECT_EQ(list.FindOrderPosition(1), 3);
    EXPECT_EQ(list.FindOrderPosition(7), -1);

    // The new entry has index 4 and is appended to the existing order, so earlier positions, and
    // with them current, keep their meaning.
    list.AddEntry(Entry(u"\\new.mp3"));
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{2, 0, 3, 1, 4})) << "added at the order's end";
    list.Clear();
    EXPECT_EQ(list.entries.Count(), 0);
    EXPECT_TRUE(list.play_order.IsEmpty());
    EXPECT_EQ(list.current, -1);
    EXPECT_EQ(list.saved_position, -1);
}

TEST(Playlist, ShuffleGivesAPermutation) {
    // 0 and 1 are the edge sizes. 70000 is beyond 65535, so indices cut to 16 bits would repeat
    // and fail the permutation check.
    for (int n : {0, 1, 2, 1000, 70000}) {
        C_playlist list;
        // Blank entries are enough, since only the indices in play_order are judged.
        list.entries.Resize(n);
        list.Shuffle();
        // Only completeness is required, not a changed order: a random shuffle may give the
        // original order, and with one entry it has no other choice.
        EXPECT_TRUE(IsPermutation(list)) << n << " entries";
        if (n == 1) {
            EXPECT_EQ(list.play_order[0], 0u);
        }
    }
}

TEST(Playlist, UrlsAndTrackInfo) {
    EXPECT_TRUE(IsUrl(u"http://host/x"));
    EXPECT_FALSE(IsUrl(u"HTTP://host/x"));
    EXPECT_FALSE(IsUrl(u"https://host/x"));
    EXPECT_FALSE(IsUrl(u"http:/"));
    // A stream gets no track info even with an mp3 extension, nor does an unsupported or missing
    // extension; callers have to expect null.
    EXPECT_EQ(CreateTrackInfo(W(u"http://host/a.mp3")), nullptr);
    EXPECT_EQ(CreateTrackInfo(W(u"\\a.wav")), nullptr);
    EXPECT_EQ(CreateTrackInfo(W(u"\\noext")), nullptr);
    Cstr_w mp3 = codec_test::DeviceName(codec_test::Fixture("cbr.mp3"));
    // The caller owns the result and deletes it. The ASSERT leaves the test before a null pointer
    // could be used.
    C_track_info* info = CreateTrackInfo(mp3);
    ASSERT_NE(info, nullptr);
    EXPECT_NEAR(double(info->GetDuration()), 6000.0, 100.0);
    delete info;
    // The escape takes exactly four hex digits, so the extension is M, p, U+0100, 3. The letter is
    // lowered and the character with no narrow form becomes '?', which keeps the name from passing
    // as "mp3".
    EXPECT_EQ(GetLowerExtension(W(u"\\a.Mp\u01003")).Text(), std::string("mp?3"));
}

TEST_F(PlaylistFiles, ExtendedRoundTrip) {
    C_playlist list;
    list.file_name = W(Device(u"list.m3u"));
    std::u16string non_utf8 = Device(u"caf") + char16_t(0xDCE9) + u".mp3"; // the byte 0xE9 alone
    // Each entry meets a different rule of the writer: a file below the list's folder with tags,
    // one outside it without a duration, a stream, characters beyond the 16-bit range, a name that
    // is not valid UTF-8, a name starting with '#', and tags with line breaks in them.
    std::vector<C_playlist_entry> entries = {
        Entry(Device(u"Rock\\a.mp3"), 185, u"Artist", u"Title", 192),
        Entry(u"\\Other\\b.mp3", 0, u"Untold artist", u"Untold title"),
        Entry(u"http://radio.example:8000/stream", 0, u"My Station", u"Now \u00e9", 128),
        Entry(Device(u"\u65e5\u672c\\\U0001D11E.ogg"), 60),
        Entry(non_utf8, -1),
        Entry(Device(u"#hash.mp3"), 10),
        Entry(Device(u"inject.mp3"), 20, u"A\r\nB", u"T\n#FILENAME: x"),
    };
    for (const C_playlist_entry& e : entries)
        list.AddEntry(e);
    // With current = 3 this order selects entry 6. The file must store the position 3, not the
    // entry index.
    uint32_t order[] = {2, 0, 1, 6, 5, 4, 3};
    list.play_order.Resize(7);
    for (int i = 0; i < 7; i++)
        list.play_order[i] = order[i];
    list.current = 3;
    list.saved_position = 4321;
    list.needs_save = true;

    // A null path writes to list.file_name, and true selects the extended form with the '#' lines.
    ASSERT_TRUE(list.Write(nullptr, true));
    EXPECT_FALSE(list.needs_save) << "a write clears it";
    // The bytes are checked without going through Read, since a mistake shared by writer and
    // reader would survive a round trip unnoticed.
    std::string bytes = test::TempDir::Read(Host("list.m3u"));
    std::string root = dirs_.Root().string();
    // A leading "\n" in a wanted text pins it to the start of a line. The name "#hash.mp3" is
    // written as an absolute path, because a line starting with '#' would be read as a tag. In
    // tags each '\r' and '\n' becomes a space, so "A\r\nB" turns into "A  B" and the "#FILENAME:
    // x" inside a title cannot start a line of its own.
    for (const std::string& line : {
             "#FILENAME: " + root + "/Music/list.m3u\n",
             std::string(
                 "#PLAYINDEX {\n#2\n#0\n#1\n#6\n#5\n#4\n#3 }\n#CURRINDEX: 3\n#CURRTIME: 4321\n#NEEDSAVE\n"),
             std::string("\nRock/a.mp3\n#TRACKTIME: 185\n#TRACKARTIST: Artist\n#TRACKTITLE: Title\n"
                         "#TRACKBITRATE: 192\n"),
             "\n" + root + "/Other/b.mp3\nhttp://radio.example:8000/stream\n#TRACKARTIST: My Station\n",
             "\n" + root + "/Music/#hash.mp3\n",
             std::string("\ncaf\xE9.mp3\n"),
             std::string("\n#TRACKARTIST: A  B\n#TRACKTITLE: T #FILENAME: x\n"),
         })
        EXPECT_NE(bytes.find(line), std::string::npos) << line << " in\n" << bytes;
    EXPECT_EQ(bytes.find("Untold"), std::string::npos) << "no tags after a file without a duration";

    // "needs save" was cleared by the write; the file holds the flag as it stood.
    C_playlist back;
    ASSERT_TRUE(back.Read(W(Device(u"list.m3u")), false));
    ASSERT_EQ(back.entries.Count(), 7);
    EXPECT_EQ(U(back.file_name), Device(u"list.m3u"));
    EXPECT_EQ(Order(back), std::vector<uint32_t>(std::begin(order), std::end(order)));
    EXPECT_EQ(back.current, 3);
    EXPECT_EQ(back.saved_position, 4321);
    EXPECT_TRUE(back.needs_save);
    for (int i = 0; i < 7; i++) {
        const C_playlist_entry &a = entries[size_t(i)], &b = back.entries[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(U(b.path), U(a.path));
        // Durations below 1 are not written, so the -1 of the fifth entry comes back as 0.
        EXPECT_EQ(b.duration, a.duration < 1 ? 0 : a.duration);
        // Tags are written for entries with a duration and for streams. The second entry has
        // neither, so its artist and title come back empty.
        bool tags = a.duration >= 1 || IsUrl(a.path.Text());
        // Entry 6 is the one with line breaks in its tags, so it is compared with the flattened
        // text.
        std::u16string artist = i == 6 ? u"A  B" : U(a.artist),
                       title = i == 6 ? u"T #FILENAME: x" : U(a.title);
        EXPECT_EQ(U(b.artist), tags ? artist : u"");
        EXPECT_EQ(U(b.title), tags ? title : u"");
        EXPECT_EQ(b.bitrate, tags ? a.bitrate : 0);
    }
}

TEST_F(PlaylistFiles, PlainFileMatchesGolden) {
    C_playlist list;
    list.file_name = W(Device(u"golden.m3u"));
    list.AddEntry(Entry(Device(u"Rock\\a.mp3"), 185, u"Artist", u"Title", 192));
    list.AddEntry(Entry(u"http://radio.example/s", 0, u"Station"));
    list.AddEntry(Entry(Device(u"b.ogg")));
    uint32_t order[] = {2, 0, 1};
    list.play_order.Resize(3);
    for (int i = 0; i < 3; i++)
        list.play_order[i] = order[i];
    list.current = 1;
    // The plain form holds paths alone, in entry order: the play order {2, 0, 1} set above must
    // not rearrange the lines.
    ASSERT_TRUE(list.Write(W(Device(u"plain.m3u")).Text(), false));
    EXPECT_EQ(test::TempDir::Read(Host("plain.m3u")), "Rock/a.mp3\nhttp://radio.example/s\nb.ogg\n");
    ASSERT_TRUE(list.Write(nullptr, true));
    std::string root = dirs_.Root().string();
    // Comparing the whole text also shows what is left out: no #CURRTIME or #NEEDSAVE when neither
    // was set, and no tag lines after "b.ogg".
    EXPECT_EQ(
        test::TempDir::Read(Host("golden.m3u")),
        "#FILENAME: " + root +
            "/Music/golden.m3u\n"
            "#PLAYINDEX {\n#2\n#0\n#1 }\n"
            "#CURRINDEX: 1\n"
            "Rock/a.mp3\n#TRACKTIME: 185\n#TRACKARTIST: Artist\n#TRACKTITLE: Title\n#TRACKBITRATE: 192\n"
            "http://radio.example/s\n#TRACKARTIST: Station\n"
            "b.ogg\n");
}

// One input file with the state Read must leave behind. The defaults are the values expected when
// the file has no matching tag; artists and titles are compared only as far as a case lists them.
struct C_read_case {
    const char* name;
    std::string file;                  // in \Music
    std::string content;               // "$ROOT" stands for the device root's host path
    std::vector<std::u16string> paths; // relative ones are under \Music
    int32_t current = -1;
    int32_t saved = -1;
    std::vector<uint32_t> order = {};
    std::vector<std::u16string> artists = {};
    std::vector<std::u16string> titles = {};
};

TEST_F(PlaylistFiles, ReaderCases) {
    // With ".mp3" the line has 5000 characters, more than the usual Linux path limit of 4096
    // bytes. It must arrive whole, and "next.mp3" shows that reading goes on at the right line.
    std::string long_name(4996, 'n');
    // A stored order is accepted only as a full permutation. Three indices for four entries, or 0,
    // 0, 1 for three, make Read drop the order and reset current to -1 and the saved position to
    // 0, as both belonged to it. Without any order they are kept but limited: current 99 of two
    // entries becomes 1, and the time -5 becomes -1.
    std::vector<C_read_case> cases = {
        {"crlf extm3u",
         "a.m3u",
         "#EXTM3U\r\n#EXTINF:123,A - T\r\nRock\\a.mp3\r\n\r\n  b.mp3\r\n",
         {u"Rock\\a.mp3", u"b.mp3"}},
        {"bom m3u8", "a.m3u8", "\xEF\xBB\xBF#EXTM3U\n\xC3\xA4.mp3\n", {u"\u00e4.mp3"}},
        {"slashes",
         "a.m3u",
         "x/y\\z.mp3\n$ROOT/Other/c.mp3\n/outside/the/root.mp3\n",
         {u"x\\y\\z.mp3", u"\\Other\\c.mp3"}},
        {"file url",
         "a.m3u",
         "file://$ROOT/Music/My%20Song.mp3\nfile://localhost$ROOT/x%2fy.mp3\nfile://elsewhere/z.mp3\n",
         {u"My Song.mp3", u"\\x\\y.mp3"}},
        {"long path",
         "a.m3u",
         long_name + ".mp3\nnext.mp3\n",
         {std::u16string(long_name.begin(), long_name.end()) + u".mp3", u"next.mp3"}},
        {"short order",
         "a.m3u",
         "#PLAYINDEX {\n#2\n#0\n#1 }\n#CURRINDEX: 2\n#CURRTIME: 500\na\nb\nc\nd\n",
         {u"a", u"b", u"c", u"d"},
         -1,
         0},
        {"duplicate order",
         "a.m3u",
         "#PLAYINDEX {\n#0\n#0\n#1 }\n#CURRINDEX: 1\na\nb\nc\n",
         {u"a", u"b", u"c"},
         -1,
         0},
        {"good order",
         "a.m3u",
         "#playindex {\n#1\n#2\n#0\n}\n#currindex: 2\n#CURRTIME: 77\na\nb\nc\n",
         {u"a", u"b", u"c"},
         2,
         77,
         {1, 2, 0}},
        {"no order keeps current", "a.m3u", "#CURRINDEX: 1\n#CURRTIME: 700\na\nb\n", {u"a", u"b"}, 1, 700},
        {"current too high", "a.m3u", "#CURRINDEX: 99\n#CURRTIME: -5\na\nb\n", {u"a", u"b"}, 1, -1},
        {"current negative", "a.m3u", "#CURRINDEX: -7\na\nb\n", {u"a", u"b"}, -1},
        {"tags",
         "a.m3u",
         "#TRACKTITLE: before any entry\na.mp3\n#TRACKTIME: 12\n#trackartist: Caf\xE9\n#TRACKTITLE: "
         "T\xC3\xA9\n",
         {u"a.mp3"},
         -1,
         -1,
         {},
         {u"Caf\u00e9"},
         {u"T\u00e9"}},
        {"pls",
         "a.pls",
         "[playlist]\nFile1=http://radio.example/s\nTitle1=My Station\nLength1=-1\nTitle2=Early\nFile2 = "
         "b.mp3\n"
         "Title3=Caf\xE9\nFile3=c.mp3\nTitle3=Caf\xE9\nFile4=d.mp3\nTitle4=\xC3\xA4\nNumberOfEntries="
         "4\nVersion=2\n",
         {u"http://radio.example/s", u"b.mp3", u"c.mp3", u"d.mp3"},
         -1,
         -1,
         {},
         {u"My Station", u"", u"Caf\u00e9", u"\u00e4"}},
    };
    std::string root = dirs_.Root().string();
    for (const C_read_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content = c.content;
        // The search restarts from the beginning after each replacement, so it ends only because
        // the root path does not itself contain "$ROOT".
        for (size_t at; (at = content.find("$ROOT")) != std::string::npos;)
            content.replace(at, 5, root);
        Put(c.file, content);
        C_playlist list;
        ASSERT_TRUE(list.Read(W(Device(std::u16string(c.file.begin(), c.file.end()))), true));
        ASSERT_EQ(list.entries.Count(), int(c.paths.size()));
        for (size_t i = 0; i < c.paths.size(); i++) {
            std::u16string want = c.paths[i];
            // Expected paths that are neither absolute nor streams are resolved against the list's
            // folder: "b.mp3" becomes "\Music\b.mp3".
            if (!want.starts_with(u"\\") && !want.starts_with(u"http://"))
                want = Device(want);
            EXPECT_EQ(U(list.entries[int(i)].path), want) << i;
        }
        EXPECT_EQ(list.current, c.current);
        EXPECT_EQ(list.saved_position, c.saved);
        EXPECT_EQ(Order(list), c.order);
        for (size_t i = 0; i < c.artists.size(); i++)
            EXPECT_EQ(U(list.entries[int(i)].artist), c.artists[i]) << i;
        // In a pls file a title counts only after its File line: Title2 comes too early and is
        // lost, while Title3 is repeated after File3 and kept. The lone byte 0xE9 is no valid
        // UTF-8 and is read as a single-byte é.
        for (size_t i = 0; i < c.titles.size(); i++)
            EXPECT_EQ(U(list.entries[int(i)].title), c.titles[i]) << i;
    }
}

TEST_F(PlaylistFiles, FileNameTagOnlyForTheOwnList) {
    Put("own.m3u", "#FILENAME: " + dirs_.Root().string() + "/Music/saved.m3u\na.mp3\n");
    C_playlist list;
    ASSERT_TRUE(list.Read(W(Device(u"own.m3u")), true));
    EXPECT_EQ(U(list.file_name), Device(u"own.m3u")) << "a user's file keeps its own name";
    // The same file read with false takes its name from the tag, although no saved.m3u exists on
    // disk.
    ASSERT_TRUE(list.Read(W(Device(u"own.m3u")), false));
    EXPECT_EQ(U(list.file_name), Device(u"saved.m3u"));
}

TEST_F(PlaylistFiles, ExistenceNeverBlocks) {
    Put("here.mp3", "x");
    // Opening a FIFO for reading waits until a writer appears, and none does here, so a check that
    // opens the file would hang the test.
    ASSERT_EQ(mkfifo(Host("fifo.mp3").c_str(), 0600), 0);
    fs::create_directories(Host("folder.mp3"));
    Put("list.m3u", "here.mp3\nfifo.mp3\nfolder.mp3\nmissing.mp3\nhttp://x/y\n");
    C_playlist list;
    ASSERT_TRUE(list.Read(W(Device(u"list.m3u")), true));
    ASSERT_EQ(list.entries.Count(), 5);
    std::vector<int> exists;
    for (const C_playlist_entry& e : list.entries)
        exists.push_back(e.file_exists);
    // Only a regular file counts as present, so the FIFO and the folder give 0. The stream gives 1
    // although no server is involved.
    EXPECT_EQ(exists, (std::vector<int>{1, 0, 0, 0, 1}));
}

TEST_F(PlaylistFiles, MissingFileChangesNothing) {
    C_playlist list;
    list.AddEntry(Entry(u"\\a.mp3"));
    list.current = 0;
    // Read has to fail before it clears anything, so that a caller keeps its current list when the
    // file cannot be opened.
    EXPECT_FALSE(list.Read(W(Device(u"none.m3u")), true));
    EXPECT_EQ(list.entries.Count(), 1);
    EXPECT_EQ(list.current, 0);
}

TEST_F(PlaylistFiles, FailedSaveKeepsTheOldFile) {
    Put("list.m3u", "old.mp3\n");
    C_playlist list;
    list.file_name = W(Device(u"list.m3u"));
    // Each line takes 44 bytes, so 200 entries need about 8800 and run well past the limit of 1000
    // set below.
    for (int i = 0; i < 200; i++)
        list.AddEntry(Entry(
            Device(u"a rather long file name for the limit " + std::u16string(1, u'a' + i % 26) + u".mp3")));
    list.needs_save = true;
    // In a child, so that the file size limit holds for nothing else: it answers through its
    // exit status (0: false with needs save kept).
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Starts as true so that a write that never ran is reported as a failure.
        bool written = true;
        test::WithFileSizeLimit(1000, [&] { written = list.Write(nullptr, true); });
        // _exit skips destructors and exit handlers. A child that returned normally would delete
        // the parent's temporary folder and go on running the remaining tests.
        _exit(!written && list.needs_save ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Exceeding the limit can also end a process by signal, so a normal exit is required as well
    // as status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // A writer that truncated the target first would leave up to 1000 bytes of new lines here.
    EXPECT_EQ(test::TempDir::Read(Host("list.m3u")), "old.mp3\n");
    std::vector<std::string> left;
    for (const auto& f : fs::directory_iterator(music_))
        left.push_back(f.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"list.m3u"}) << "no temporary file is left";

    Put("x.pls", "[playlist]\nFile1=a.mp3\n");
    EXPECT_FALSE(list.Write(W(Device(u"x.pls")).Text(), false)) << "m3u lines in a pls would read back empty";
    // This is the parent's own list, which the child's write could not alter: the flag must
    // survive the refused write to the pls file.
    EXPECT_TRUE(list.needs_save);
    EXPECT_EQ(test::TempDir::Read(Host("x.pls")), "[playlist]\nFile1=a.mp3\n");
}

// mpg123 -t -v -@ lists every file it would play; our plain and extended files must give the
// same list, relative and absolute paths included.
TEST_F(PlaylistFiles, AnotherPlayerReadsOurLists) {
    fs::create_directories(Host("Rock"));
    fs::copy_file(codec_test::Fixture("cbr.mp3"), Host("Rock/a b.mp3"));
    fs::create_directories(dirs_.Root() / "Other");
    fs::copy_file(codec_test::Fixture("mono22.mp3"), dirs_.Root() / "Other" / "c.mp3");
    C_playlist list;
    list.file_name = W(Device(u"list.m3u"));
    list.AddEntry(Entry(Device(u"Rock\\a b.mp3"), 6, u"Artist", u"Title", 128));
    list.AddEntry(Entry(u"\\Other\\c.mp3", 6, u"Other", u"T"));
    // Play order, position and time add '#' lines to the extended file. The other player has to
    // skip them and follow the entry order, which is why both lists must match.
    list.Shuffle();
    list.current = 1;
    list.saved_position = 1500;
    ASSERT_TRUE(list.Write(W(Device(u"plain.m3u")).Text(), false));
    ASSERT_TRUE(list.Write(nullptr, true));
    auto played = [&](const char* name) {
        // Running from "/" makes sure that relative lines are resolved against the list's folder
        // and not the working directory. Error output is merged in so that messages on either
        // stream are parsed.
        std::string out =
            codec_test::CommandOutput("cd / && mpg123 -t -v -@ '" + Host(name).string() + "' 2>&1");
        // It names each file after the folder it last announced.
        std::vector<std::string> files;
        std::string dir, line;
        std::istringstream lines(out);
        while (std::getline(lines, line)) {
            if (line.starts_with("Directory: "))
                dir = line.substr(11);
            // The name lies between the first ": " and the final " ...", six characters in all. In
            // "Playing MPEG stream 1 of 2: c.mp3 ..." the length is 37 and the colon is at 26,
            // which leaves 37 - 26 - 6 = 5 characters, "c.mp3".
            size_t colon = line.find(": ");
            if (line.starts_with("Playing MPEG stream") && colon != std::string::npos &&
                line.ends_with(" ..."))
                files.push_back(dir + line.substr(colon + 2, line.size() - colon - 6));
        }
        return files;
    };
    std::vector<std::string> plain = played("plain.m3u");
    // Stops here on a wrong count, because the next lines index the vector.
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0], Host("Rock/a b.mp3").string());
    EXPECT_EQ(plain[1], (dirs_.Root() / "Other" / "c.mp3").string());
    EXPECT_EQ(played("list.m3u"), plain);
    C_playlist back;
    ASSERT_TRUE(back.Read(W(Device(u"list.m3u")), false));
    ASSERT_EQ(back.entries.Count(), 2);
    EXPECT_EQ(back.entries[0].file_exists, 1);
    EXPECT_EQ(back.entries[1].file_exists, 1);
}

} // namespace
