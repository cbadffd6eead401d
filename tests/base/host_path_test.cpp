// Tests of the host layer: device <-> Linux names, the program folders, files and folders on disk.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

#include "base/platform/host_files.h"
#include "base/platform/host_path.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Names are converted between the device form, UTF-16 with backslashes, and the Linux form, bytes
// with slashes, and then used on real files in temporary folders. A byte that is not valid UTF-8,
// or a backslash inside a Linux name, becomes the code unit 0xDC00 plus the byte, so that the
// exact name can be restored. The tests prepare and inspect files through Linux paths, while most
// functions under test get device paths, many of them built by this helper. Tests of the program
// folder first redirect it through the environment, because lookups and tree removal depend on it.
std::u16string Dev(const fs::path& p) {
    return HostPathToDevice(p.string());
}

// Makes names that are not UTF-8 readable in failure messages. The loop variable is unsigned
// because a negative char would print as ffffffe9 and be cut to fit the buffer, which holds two
// digits, a space and the end mark.
std::string Hex(const std::string& s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        snprintf(buf, sizeof(buf), "%02x ", c);
        out += buf;
    }
    return out;
}

// Returns a set, so tests do not depend on the order of the listing. A failed listing is reported
// here and gives an empty set.
std::set<std::u16string> Names(const std::u16string& folder) {
    std::vector<C_folder_entry> entries;
    EXPECT_TRUE(ListFolder(folder, entries));
    std::set<std::u16string> names;
    for (const C_folder_entry& e : entries)
        names.insert(e.name);
    return names;
}

} // namespace

TEST(HostText, ConvertsBothWays) {
    struct Case {
        std::u16string device;
        std::string host;
    } cases[] = {
        {u"abc", "abc"},
        {u"caf\u00e9", "caf\xc3\xa9"},
        {u"\u20ac", "\xe2\x82\xac"},
        {u"\U0001F3B5.mp3", "\xf0\x9f\x8e\xb5.mp3"}, // a surrogate pair is one 4-byte sequence
        {u"\xdce9t\xdce9", "\xe9t\xe9"},             // Latin-1 bytes that are not UTF-8
        {u"a\xdc5c"
         u"b",
         "a\\b"}, // a '\' inside a Linux name
        {u"", ""},
    };
    for (const Case& c : cases) {
        // Each direction is compared with a written value, since two matching mistakes would
        // cancel out in a round trip.
        EXPECT_EQ(DeviceTextToHost(c.device), c.host) << Hex(c.host);
        EXPECT_EQ(HostTextToDevice(c.host), c.device) << Hex(c.host);
    }
}

// Each byte of a bad sequence is escaped by itself. Decoding the overlong form would yield a slash
// that was never in the name, and decoding ED A0 80 would yield a lone surrogate that could not be
// turned back into these bytes.
TEST(HostText, EscapesEveryByteOfAnInvalidSequence) {
    struct Case {
        std::string host;
        std::u16string device;
    } cases[] = {
        {"\xc3", u"\xdcc3"},                               // cut sequence
        {"\xc3z", u"\xdcc3z"},                             // continuation missing
        {"\xc0\xaf", u"\xdcc0\xdcaf"},                     // overlong '/'
        {"\xed\xa0\x80", u"\xdced\xdca0\xdc80"},           // an encoded surrogate
        {"\xf4\x90\x80\x80", u"\xdcf4\xdc90\xdc80\xdc80"}, // above U+10FFFF
        {"\x80\xc3\xa9", u"\xdc80\u00e9"},                 // stray continuation, then a valid one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostTextToDevice(c.host), c.device) << Hex(c.host);
        EXPECT_EQ(DeviceTextToHost(c.device), c.host) << Hex(c.host);
    }
}

TEST(HostText, AnyLinuxNameSurvivesTheRoundTrip) {
    // The fixed seed produces the same names in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 5000; i++) {
        std::string s(rng() % 12, '\0');
        // Gives 1 to 255. Zero is left out because it ends a name and could not survive the trip.
        for (char& c : s)
            c = char(1 + rng() % 255);
        ASSERT_EQ(DeviceTextToHost(HostTextToDevice(s)), s) << Hex(s);
    }
}

TEST(HostText, LoneSurrogatesOutsideTheEscapesBecomeReplacementCharacters) {
    EXPECT_EQ(DeviceTextToHost(u"a\xd800"
                               u"b"),
              "a\xef\xbf\xbd"
              "b");
    // 0xDC10 would stand for the byte 0x10, which is plain ASCII and needs no escape, so it counts
    // as a stray surrogate.
    EXPECT_EQ(DeviceTextToHost(u"\xdc10"), "\xef\xbf\xbd");
    // The explicit length keeps the zero inside the string; without it the literal would already
    // end at "ab". The conversion stops at the zero.
    EXPECT_EQ(DeviceTextToHost(std::u16string(u"ab\0cd", 5)), "ab");
}

TEST(HostPath, MapsSeparatorsOneToOne) {
    EXPECT_EQ(DevicePathToHost(u"\\home\\me\\Music\\a.mp3"), "/home/me/Music/a.mp3");
    EXPECT_EQ(HostPathToDevice("/home/me/Music/a.mp3"), u"\\home\\me\\Music\\a.mp3");
    EXPECT_EQ(DevicePathToHost(u"\\x"), "/x");
    // The backslash in the name must not turn into a plain one, or the file "a\b" would read as b
    // inside a folder a.
    EXPECT_EQ(HostPathToDevice("/x/a\\b"), u"\\x\\a\xdc5c"
                                           u"b");
    EXPECT_EQ(DevicePathToHost(u"\\x\\a\xdc5c"
                               u"b"),
              "/x/a\\b");
}

TEST(HostFiles, NamesThatAreNotUtf8AreListedOpenedAndDeleted) {
    test::TempDir dir;
    // Covers Latin-1 bytes, valid two-byte and four-byte UTF-8, a backslash in a name, and mixed
    // case.
    const std::string names[] = {"\xe9t\xe9.mp3", "Caf\xc3\xa9.txt", "\xf0\x9f\x8e\xb5", "back\\slash",
                                 "MiXeD.Txt"};
    for (const std::string& n : names)
        dir.Write(n, "data of " + n);
    std::u16string folder = Dev(dir.Path()) + u"\\";
    std::vector<C_folder_entry> entries;
    ASSERT_TRUE(ListFolder(folder, entries));
    ASSERT_EQ(entries.size(), std::size(names));
    for (const C_folder_entry& e : entries) {
        std::string host = DeviceTextToHost(e.name);
        C_host_file f;
        ASSERT_TRUE(f.OpenRead(folder + e.name)) << Hex(host);
        std::string content(64, '\0');
        // Each content is well below 64 bytes, so one read takes it whole, and the returned count
        // trims the buffer.
        content.resize(size_t(f.Read(content.data(), uint32_t(content.size()))));
        EXPECT_EQ(content, "data of " + host);
        EXPECT_FALSE(e.is_folder);
        EXPECT_EQ(e.size, content.size());
        f.Close();
        // Deleting by the listed name shows that the name leads back to the same file on disk.
        EXPECT_TRUE(UnlinkFile(folder + e.name)) << Hex(host);
    }
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST(HostFiles, ReadsAndExistenceChecksIgnoreCaseOnAMissButWritesDoNot) {
    test::TempDir dir;
    dir.Write("Music/Album/Song.MP3", "song");
    std::u16string base = Dev(dir.Path());
    C_host_file f;
    // Folders and file name all differ in case from the disk, so each part of the path has to be
    // matched separately.
    ASSERT_TRUE(f.OpenRead(base + u"\\music\\ALBUM\\song.mp3"));
    char buf[8];
    EXPECT_EQ(f.Read(buf, sizeof(buf)), 4);
    C_path_info info;
    ASSERT_TRUE(GetPathInfo(base + u"\\MUSIC\\album", info));
    EXPECT_TRUE(info.is_folder);
    // Ignoring case finds both folders but must not make up for a file that is not there.
    EXPECT_FALSE(GetPathInfo(base + u"\\music\\album\\other.mp3", info));

    std::string found;
    ASSERT_TRUE(FindPathIgnoringCase(dir.Path().string() + "/music/album/SONG.mp3", found));
    // The result carries the spelling on disk, not the one asked for.
    EXPECT_EQ(found, (dir.Path() / "Music/Album/Song.MP3").string());

    // A write makes the exact name, beside the one that differs in case.
    C_host_file w;
    // The folders are spelled exactly here, so only the file name differs in case. Matching it
    // loosely would overwrite Song.MP3.
    ASSERT_TRUE(w.OpenWrite(base + u"\\Music\\Album\\song.mp3"));
    EXPECT_EQ(w.Write("new", 3), WRITE_OK);
    w.Close();
    EXPECT_EQ(test::TempDir::Read(dir.Path() / "Music/Album/Song.MP3"), "song");
    EXPECT_EQ(test::TempDir::Read(dir.Path() / "Music/Album/song.mp3"), "new");
}

TEST(HostFiles, OnlyRegularFilesOpenForReading) {
    test::TempDir dir;
    fs::create_directories(dir.Path() / "folder");
    // Opening a pipe in the ordinary way waits for the other end, so a plain open would hang the
    // test here.
    ASSERT_EQ(mkfifo((dir.Path() / "fifo").c_str(), 0600), 0);
    std::u16string base = Dev(dir.Path());
    C_host_file f;
    EXPECT_FALSE(f.OpenRead(base + u"\\folder"));
    EXPECT_FALSE(f.OpenRead(base + u"\\fifo"));  // must neither block nor open
    EXPECT_FALSE(f.OpenWrite(base + u"\\fifo")); // no reader: fails at once
    EXPECT_FALSE(f.OpenRead(base + u"\\missing"));
    // Below a regular file nothing opens, even for root.
    dir.Write("plain", "x");
    EXPECT_FALSE(f.OpenRead(base + u"\\plain\\x"));
    EXPECT_FALSE(f.OpenWrite(base + u"\\plain\\x"));
}

TEST(HostFolders, ProgramFolderAndDeviceRootFollowTheEnvironment) {
    test::ScopedProgramDir dirs;
    EXPECT_EQ(GetProgramFolder(), Dev(dirs.ProgramDir()) + u"\\");
    EXPECT_EQ(GetDeviceRootFolder(), Dev(dirs.Home()) + u"\\");

    test::TempDir other;
    // The value already ends in a slash, and the result must still have exactly one separator at
    // its end.
    setenv("TUNELOFT_PROGRAM_DIR", (other.Path().string() + "/").c_str(), 1);
    EXPECT_EQ(GetProgramFolder(), Dev(other.Path()) + u"\\");
    unsetenv("HOME");
    // Without HOME the device root falls back to the program folder.
    EXPECT_EQ(GetDeviceRootFolder(), GetProgramFolder());

    unsetenv("TUNELOFT_PROGRAM_DIR");
    std::string exe = GetExecutablePath();
    ASSERT_FALSE(exe.empty());
    // With no variable set, the folder that holds the running executable is used.
    EXPECT_EQ(GetProgramFolder(), HostPathToDevice(fs::path(exe).parent_path().string() + "/"));
}

TEST(HostFolders, MakeRemoveAndMoveFolders) {
    test::TempDir dir;
    std::u16string a = Dev(dir.Path() / "a");
    // Starts as true, so the false below proves that the call wrote it.
    bool exists = true;
    EXPECT_TRUE(MakeFolder(a, &exists));
    EXPECT_FALSE(exists);
    // Making the folder again fails, and the flag tells that it was already there.
    EXPECT_FALSE(MakeFolder(a, &exists));
    EXPECT_TRUE(exists);
    dir.Write("a/f", "1");
    dir.Write("b", "2");
    EXPECT_FALSE(RemoveFolder(a)); // not empty
    // A move never replaces what is there.
    EXPECT_FALSE(MovePath(Dev(dir.Path() / "b"), Dev(dir.Path() / "a/f")));
    EXPECT_TRUE(MovePath(Dev(dir.Path() / "b"), Dev(dir.Path() / "a/g")));
    EXPECT_EQ(test::TempDir::Read(dir.Path() / "a/g"), "2");
    // The move took b into the folder as g and left f alone.
    EXPECT_EQ(Names(a + u"\\"), (std::set<std::u16string>{u"f", u"g"}));
}

TEST(HostFolders, ListingShowsLinksWithoutEnteringThem) {
    test::TempDir dir;
    dir.Write("target/inside", "x");
    fs::create_directory_symlink(dir.Path() / "target", dir.Path() / "folder_link");
    fs::create_symlink(dir.Path() / "gone", dir.Path() / "dangling");
    std::vector<C_folder_entry> entries;
    ASSERT_TRUE(ListFolder(Dev(dir.Path()), entries));
    // Three entries: the file inside the target is not listed, neither through the folder nor
    // through the link.
    ASSERT_EQ(entries.size(), 3u);
    for (const C_folder_entry& e : entries) {
        // The folder flag looks through a link to its target, so the link to a folder has both
        // flags, while the dangling one has no target and is a link only.
        if (e.name == u"target")
            EXPECT_TRUE(e.is_folder && !e.is_link);
        else if (e.name == u"folder_link")
            EXPECT_TRUE(e.is_folder && e.is_link);
        else
            EXPECT_TRUE(e.name == u"dangling" && e.is_link && !e.is_folder);
    }
    // Unlinking a link leaves its target.
    EXPECT_TRUE(UnlinkFile(Dev(dir.Path() / "folder_link")));
    EXPECT_TRUE(fs::exists(dir.Path() / "target/inside"));
}

TEST(RemoveTree, DeletesBelowTheProgramFolderWithoutFollowingLinks) {
    test::ScopedProgramDir dirs;
    test::TempDir outside;
    outside.Write("keep/precious.txt", "user data");
    fs::path tmp = dirs.ProgramDir() / "Melodeck/tmp";
    fs::create_directories(tmp / "sub/deeper");
    std::ofstream(tmp / "sub/deeper/a.jpg") << "a";
    std::ofstream(tmp / "b.lrc") << "b";
    // One link to a folder and one to a file, at different depths. Removal has to delete the links
    // themselves and leave what they point to.
    fs::create_directory_symlink(outside.Path() / "keep", tmp / "link_to_folder");
    fs::create_symlink(outside.Path() / "keep/precious.txt", tmp / "sub/link_to_file");

    EXPECT_TRUE(RemoveTree(Dev(tmp)));
    EXPECT_FALSE(fs::exists(tmp));
    // Only the named folder goes; its parent stays.
    EXPECT_TRUE(fs::exists(dirs.ProgramDir() / "Melodeck"));
    EXPECT_EQ(test::TempDir::Read(outside.Path() / "keep/precious.txt"), "user data");
}

TEST(RemoveTree, RefusesPathsItMustNotTouch) {
    test::ScopedProgramDir dirs;
    test::TempDir outside;
    outside.Write("victim/file", "user data");
    // A link inside the program folder leads outside: its folders must not be entered.
    fs::create_directory_symlink(outside.Path(), dirs.ProgramDir() / "escape");
    std::u16string program = GetProgramFolder();
    // The last two paths begin with the program folder and would pass a plain prefix test. One
    // climbs out with "..", the other goes through the link. The program folder itself is refused
    // with and without its final separator.
    const std::u16string refused[] = {
        u"",
        u"\\",
        program,
        program.substr(0, program.size() - 1),
        Dev(outside.Path() / "victim"),
        program + u"Melodeck\\..\\..\\..\\" + Dev(outside.Path().filename()) + u"\\victim",
        program + u"escape\\victim",
    };
    for (const std::u16string& p : refused)
        EXPECT_FALSE(RemoveTree(p)) << DeviceTextToHost(p);
    EXPECT_EQ(test::TempDir::Read(outside.Path() / "victim/file"), "user data");
    EXPECT_TRUE(fs::exists(dirs.ProgramDir()));
}

TEST(AtomicFile, ReplacesTheTargetOnlyOnCommit) {
    test::TempDir dir;
    fs::path target = dir.Write("state.bin", "old");
    std::u16string t = Dev(target);
    {
        // The inner block ends the object's life before the target is read, which shows that a
        // dropped file leaves the old contents.
        C_atomic_file f;
        ASSERT_TRUE(f.Open(t));
        EXPECT_EQ(f.Write("new contents", 12), WRITE_OK);
        // Dropped without Commit.
    }
    EXPECT_EQ(test::TempDir::Read(target), "old");
    EXPECT_EQ(WriteFileAtomic(t, "new contents", 12), WRITE_OK);
    EXPECT_EQ(test::TempDir::Read(target), "new contents");
    // Neither the dropped nor the committed write leaves a temporary file in the folder.
    EXPECT_EQ(Names(Dev(dir.Path())), std::set<std::u16string>{u"state.bin"});
    // The parent is a regular file, so nothing can be created below it.
    EXPECT_EQ(WriteFileAtomic(Dev(target / "below_a_file"), "x", 1), WRITE_ERROR);
}

TEST(AtomicFile, AFailedWriteKeepsTheOldFileWhole) {
    test::TempDir dir;
    fs::path target = dir.Write("config.bin", "previous settings");
    std::string big(100000, 'x');
    E_write_result r = WRITE_OK;
    // 100000 bytes against a limit of 4096 make the write break off partway.
    test::WithFileSizeLimit(4096, [&] { r = WriteFileAtomic(Dev(target), big.data(), uint32_t(big.size())); });
    // Hitting the size limit is a general error, kept apart from a full disk.
    EXPECT_EQ(r, WRITE_ERROR);
    EXPECT_EQ(test::TempDir::Read(target), "previous settings");
    EXPECT_EQ(Names(Dev(dir.Path())), std::set<std::u16string>{u"config.bin"});
}

TEST(HostFiles, AFullDiskIsReportedAsSuch) {
    C_host_file f;
    // Linux lets this device be opened but answers each write with "no space left", which tests a
    // full disk without filling one.
    ASSERT_TRUE(f.OpenWrite(u"\\dev\\full", C_host_file::WRITE_OPEN_EXISTING));
    EXPECT_EQ(f.Write("abc", 3), WRITE_DISK_FULL);
}
