// Folder listings with their filters, extension lists, folders, moves, disk space and the desktop opener.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/app_test_support.h"
#include "app/device_helpers.h"
#include "app/stub_opener.h"
#include "audio/codec_test_support.h"
#include "base/file/file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using app_test::Touch;
using app_test::U;
using app_test::W;

// The tests work in a subfolder of the temporary root, so the program folder beside it does not
// show up in their listings.
class DeviceHelpers : public ::testing::Test {
protected:
    DeviceHelpers() : dirs_(true), tree_(dirs_.Root() / "tree") { fs::create_directories(tree_); }

    std::u16string Device(const fs::path& p) const { return dirs_.Device(p); }

    // Members are built in declaration order, and the path of tree_ is taken from dirs_, so dirs_
    // has to come first.
    test::ScopedProgramDir dirs_;
    fs::path tree_;
};

// name -> kind * 100 + entry flags
std::map<std::u16string, int> Listed(const C_vector<C_browser_entry>& list) {
    std::map<std::u16string, int> out;
    // The map makes the comparison independent of directory order, which the file system does not
    // guarantee. A row of kind 2 with flags 4 is stored as 204.
    for (const C_browser_entry& e : list)
        out[U(e.name)] = int(e.kind) * 100 + int(e.flags);
    return out;
}

// One tree holds entries of every sort the filters must tell apart, and each case lists exactly
// the rows it expects, so an extra row fails as well as a missing one.
TEST_F(DeviceHelpers, ListingFilters) {
    fs::create_directories(tree_ / ".svn");
    fs::create_directories(tree_ / ".git");
    fs::create_directories(tree_ / "Sub");
    Touch(tree_ / ".hidden.mp3");
    Touch(tree_ / "a.mp3");
    Touch(tree_ / "b.txt");
    // The single byte E9 is not valid UTF-8. The listing must still return the file, with the byte
    // carried as the unit 0xDC00 + 0xE9 = 0xDCE9.
    Touch(tree_ / "caf\xE9.ogg");
    Touch(tree_ / "ro.xm");
    // Without write permission the file is expected with flag 2, hence 302 in the cases below.
    chmod((tree_ / "ro.xm").c_str(), 0444);
    // A link to itself and a link to nothing have no target to classify, so no case expects
    // either. The link to Sub resolves and is expected as a folder with flag 4.
    fs::create_symlink("loop", tree_ / "loop");
    fs::create_symlink("nowhere", tree_ / "dangling");
    fs::create_directory_symlink("Sub", tree_ / "link_to_sub");
    // The pipe's name passes the audio filter, so its absence from the expected rows shows that
    // the file type is checked too.
    ASSERT_EQ(mkfifo((tree_ / "fifo.mp3").c_str(), 0600), 0);

    // The unit is added by its number because a lone surrogate cannot be written as a universal
    // character name in a literal.
    const std::u16string cafe = u"caf" + std::u16string(1, char16_t(0xDCE9)) + u".ogg";
    struct {
        uint32_t flags;
        const char* extensions;
        std::map<std::u16string, int> want;
    } cases[] = {
        {LIST_FOLDERS, nullptr, {{u"Sub", 200}, {u"link_to_sub", 204}}},
        {LIST_FOLDERS | LIST_HIDDEN,
         nullptr,
         {{u"Sub", 200}, {u"link_to_sub", 204}, {u".svn", 201}, {u".git", 201}}},
        {LIST_FILES, nullptr, {{u"a.mp3", 300}, {u"b.txt", 300}, {cafe, 300}, {u"ro.xm", 302}}},
        {LIST_FILES | LIST_HIDDEN,
         kAudioExtensions,
         {{u"a.mp3", 300}, {cafe, 300}, {u"ro.xm", 302}, {u".hidden.mp3", 301}}},
        {LIST_FOLDERS | LIST_FILES,
         kAudioExtensions,
         {{u"Sub", 200}, {u"link_to_sub", 204}, {u"a.mp3", 300}, {cafe, 300}, {u"ro.xm", 302}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        C_vector<C_browser_entry> list;
        EXPECT_FALSE(ListDirectory(W(Device(tree_)), list, c.flags, c.extensions)) << "a full listing";
        EXPECT_EQ(Listed(list), c.want);
    }

    C_vector<C_browser_entry> list;
    ListDirectory(W(Device(tree_)), list, LIST_FILES, nullptr);
    for (const C_browser_entry& e : list) {
        if (U(e.name) != u"a.mp3")
            continue;
        // Touch writes "12345" by default, which gives the five bytes.
        EXPECT_EQ(e.size, 5u);
        C_date_time date;
        ASSERT_TRUE(GetFileDate(W(Device(tree_ / "a.mp3")), date));
        EXPECT_EQ(e.modified.seconds, date.seconds);
        EXPECT_EQ(e.modified.month, date.month);
    }

    C_vector<C_browser_entry> none;
    // With LIST_TEST_ONLY the result says whether a matching entry exists, and the list stays
    // empty.
    EXPECT_TRUE(ListDirectory(W(Device(tree_)), none, LIST_FILES | LIST_TEST_ONLY, kAudioExtensions));
    EXPECT_EQ(none.Count(), 0);
    // Sub must still be empty at this point; Loud.MP3 is put into it only further down.
    EXPECT_FALSE(
        ListDirectory(W(Device(tree_ / "Sub")), none, LIST_FILES | LIST_FOLDERS | LIST_TEST_ONLY, nullptr));
    // A missing folder returns false just as a full listing does, so the result alone does not
    // tell the two apart.
    EXPECT_FALSE(ListDirectory(W(Device(tree_ / "missing")), none, LIST_FILES, nullptr));

    // The root is the device root; its rows get a leading '\'.
    C_vector<C_browser_entry> roots;
    ListRootFolders(roots);
    std::map<std::u16string, int> root_rows = Listed(roots);
    EXPECT_EQ(root_rows.count(u"\\tree"), 1u);
    EXPECT_EQ(root_rows.count(u"\\program"), 1u);

    C_vector<Cstr_w> files;
    Touch(tree_ / "Sub" / "Loud.MP3");
    ListFilesOfFolder(W(Device(tree_ / "Sub")), files);
    ASSERT_EQ(files.Count(), 1);
    // The file on disk is Loud.MP3, while the returned path is expected to end in lower case.
    EXPECT_EQ(U(files[0]), Device(tree_ / "Sub" / "loud.mp3"));
}

// The text after the last dot must equal a whole entry of the list in either case: "a.mp" is no
// match for mp3, and "song.mp3.txt" counts as txt. A name that is nothing but an extension
// matches.
TEST(ExtensionList, Matches) {
    struct {
        const char16_t* name;
        bool match;
    } cases[] = {
        {u"Song.MP3", true}, {u"song.mp3.txt", false}, {u"song", false}, {u"a.xm", true},
        {u"a.IT", true},     {u"a.mp", false},         {u".ogg", true},  {u"a.", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchExtensionList(c.name, kAudioExtensions), c.match)
            << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
}

TEST_F(DeviceHelpers, FoldersAndMoves) {
    EXPECT_TRUE(CreateFolder(W(Device(tree_ / "new"))));
    EXPECT_TRUE(fs::is_directory(tree_ / "new"));
    EXPECT_TRUE(CreateFolder(W(Device(tree_ / "new")))) << "an existing folder";
    Touch(tree_ / "file");
    EXPECT_FALSE(CreateFolder(W(Device(tree_ / "file")))) << "a file of that name is no folder";

    Touch(tree_ / "new" / "x");
    EXPECT_FALSE(RemoveFolder(W(Device(tree_ / "new")))) << "not empty";
    EXPECT_FALSE(MoveFileOrFolder(W(Device(tree_ / "new" / "x")), W(Device(tree_ / "file")))) << "no replace";
    // After the refused move both ends are checked: the target keeps its contents and the source
    // is still in its folder.
    EXPECT_EQ(test::TempDir::Read(tree_ / "file"), "12345");
    EXPECT_TRUE(fs::exists(tree_ / "new" / "x"));
    // Moving x away also empties the folder, which the successful removal below depends on.
    EXPECT_TRUE(MoveFileOrFolder(W(Device(tree_ / "new" / "x")), W(Device(tree_ / "moved"))));
    EXPECT_TRUE(fs::exists(tree_ / "moved"));
    EXPECT_TRUE(RemoveFolder(W(Device(tree_ / "new"))));
    EXPECT_FALSE(fs::exists(tree_ / "new"));
}

// Sizes come back as two 32-bit halves. A total of 5 GiB, for instance, is high 1 and low
// 0x40000000.
TEST_F(DeviceHelpers, DiskSpaceAsDfSees) {
    uint32_t free_low = 0, free_high = 0, total_low = 0, total_high = 0;
    ASSERT_TRUE(GetDiskSpace(W(Device(tree_)), free_low, free_high, total_low, total_high));
    // With -B1 df prints plain bytes, and tail drops its header line. The avail column is what
    // ordinary users can still fill, without the blocks reserved for root.
    std::string df =
        codec_test::CommandOutput("df -B1 --output=size,avail '" + tree_.string() + "' | tail -1");
    unsigned long long size = 0, avail = 0;
    ASSERT_EQ(std::sscanf(df.c_str(), "%llu %llu", &size, &avail), 2) << df;
    EXPECT_EQ((uint64_t(total_high) << 32) | total_low, size);
    double free_bytes = double((uint64_t(free_high) << 32) | free_low);
    EXPECT_NEAR(free_bytes, double(avail), 256.0 * 1024 * 1024) << "free space moves with other writers";
    EXPECT_FALSE(GetDiskSpace(W(Device(tree_ / "missing")), free_low, free_high, total_low, total_high));
}

// The stub xdg-open of tests/support/stub_bin records its arguments.
class ShellOpenTest : public DeviceHelpers {
protected:
    std::vector<std::vector<std::string>> Calls() const { return opener_.Calls(); }

    // The log path is declared before the opener scope because the scope is constructed from it.
    fs::path log_ = dirs_.Root() / "xdg.log";
    app_test::C_stub_opener_scope opener_{log_};
};

TEST_F(ShellOpenTest, PassesThePathAsOneArgument) {
    // Each name holds something a shell or an option parser would treat specially: a blank,
    // quotes, a command separator, a substitution, a leading dash or a line break.
    std::vector<std::string> names = {"with space.jpg", "quote'\"s.txt", ";rm -rf x", "$(id)", "-n",
                                      "new\nline.png"};
    for (const std::string& name : names) {
        Touch(tree_ / name, "data");
        EXPECT_TRUE(ShellOpen(W(Device(tree_ / name)))) << name;
    }
    std::vector<std::vector<std::string>> calls = Calls();
    ASSERT_EQ(calls.size(), names.size());
    // Comparing with a one-element vector checks the argument count as well as the text. The path
    // is absolute, so even "-n" reaches the opener starting with a slash.
    for (size_t i = 0; i < names.size(); i++)
        EXPECT_EQ(calls[i], (std::vector<std::string>{(tree_ / names[i]).string()}));
    EXPECT_FALSE(fs::exists(tree_ / "x")) << "nothing ran through a shell";
}

TEST_F(ShellOpenTest, StatusAndRefusals) {
    Touch(tree_ / "a.jpg", "data");
    // The stub's variables belong to the whole process, so each is unset before the next call that
    // should behave normally.
    setenv("STUB_XDG_OPEN_STATUS", "3", 1);
    EXPECT_FALSE(ShellOpen(W(Device(tree_ / "a.jpg"))));
    unsetenv("STUB_XDG_OPEN_STATUS");
    setenv("STUB_XDG_OPEN_SLEEP", "3", 1);
    EXPECT_TRUE(ShellOpen(W(Device(tree_ / "a.jpg")))) << "still running counts as started";
    unsetenv("STUB_XDG_OPEN_SLEEP");
    EXPECT_TRUE(ShellOpen(W(Device(tree_ / "a.jpg"))));
    // The call that ended with status 3 is counted too, since the stub did run for it.
    EXPECT_EQ(Calls().size(), 3u);

    // x.AppImage holds the same bytes as a.jpg, which was opened, so its name alone must cause the
    // refusal. The last two files have ordinary extensions and are refused for their first bytes.
    Touch(tree_ / "x.desktop", "[Desktop Entry]\n");
    Touch(tree_ / "x.AppImage", "data");
    // The literal is split because E is a hexadecimal digit and would otherwise become part of the
    // \x7f escape.
    Touch(tree_ / "elf.jpg", "\x7f"
                             "ELF\x02\x01");
    Touch(tree_ / "script.txt", "#!/bin/sh\n");
    for (const char* name : {"x.desktop", "x.AppImage", "elf.jpg", "script.txt"})
        EXPECT_FALSE(ShellOpen(W(Device(tree_ / name)))) << name;
    EXPECT_EQ(Calls().size(), 3u) << "the stub never ran for a refused file";

    fs::create_directories(dirs_.Root() / "empty_bin");
    // This comes last because, with PATH reduced to an empty folder, the stub can no longer be
    // found.
    setenv("PATH", (dirs_.Root() / "empty_bin").c_str(), 1);
    EXPECT_FALSE(ShellOpen(W(Device(tree_ / "a.jpg")))) << "no xdg-open";
}

} // namespace
