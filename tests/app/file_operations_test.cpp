// The file browser's operations on the file system: typed names, tree deletes, folder counts and
// copies with progress, all below a temporary device root.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "app/app_test_support.h"
#include "app/device_helpers.h"
#include "app/file_operations.h"
#include "base/file/file.h"
#include "base/platform/host_files.h"
#include "support/memory_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using app_test::Touch;
using app_test::W;
using platform::C_fault_scope;

// The output of a shell command run on the fixture (find and wc only).
std::string Shell(const std::string& command) {
    // When popen fails the result is an empty string, on which std::stoul throws, so a shell that
    // did not run cannot pass for a count of zero.
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[256];
    // fgets hands over at most 255 characters at a time; appending the pieces puts longer lines
    // back together.
    while (p && fgets(buf, sizeof(buf), p))
        out += buf;
    if (p)
        pclose(p);
    return out;
}

// Adds up one decimal number per line: "6\n40000\n" gives 40006 and empty text gives 0. An empty
// line in between would make std::stoull throw.
uint64_t Sum(const std::string& lines) {
    uint64_t total = 0;
    size_t pos = 0;
    while (pos < lines.size()) {
        size_t end = lines.find('\n', pos);
        total += std::stoull(lines.substr(pos, end - pos));
        // A last line without a newline ends the loop here; its substr length, npos - pos, is
        // clipped to the end of the text.
        pos = end == std::string::npos ? lines.size() : end + 1;
    }
    return total;
}

// Builds a fresh tree for each test with the entries that are easy to get wrong: hidden names, a
// folder holding nothing but a hidden file, a name containing a backslash, a name that is not
// UTF-8, a pipe, links and a file beyond 4 GB.
class FileOperations : public ::testing::Test {
protected:
    // tree_ is computed from dirs_, so dirs_ has to stay declared before it: members are
    // initialised in declaration order.
    FileOperations() : dirs_(true), tree_(dirs_.Root() / "tree") {
        outside_.Write("keep/precious.txt", "user data");
        fs::create_directories(tree_ / ".git/objects");
        fs::create_directories(tree_ / "only_hidden");
        fs::create_directories(tree_ / "Music/Album");
        Touch(tree_ / ".git/objects/ab", "object");
        Touch(tree_ / ".hidden", "h");
        Touch(tree_ / "only_hidden/.rc", "rc");
        Touch(tree_ / "Music/Album/a.mp3", std::string(40000, 'a'));
        Touch(tree_ / "Music/back\\slash.mp3", "bs");
        Touch(tree_ / "Music/bad\xff.ogg", "nonutf8");
        // The pipe is neither a folder, a regular file nor a link, so the expected counts leave it
        // out.
        mkfifo((tree_ / "Music/pipe").c_str(), 0600);
        // This link leads out of the tree to the user data; code that followed it while deleting
        // would destroy precious.txt.
        fs::create_directory_symlink(outside_.Path() / "keep", tree_ / "Music/outside");
        // This link points back at the tree's own root, so a walk that entered links would go
        // round in circles.
        fs::create_directory_symlink(tree_, tree_ / "Music/Album/loop");
        Touch(tree_ / "big.bin", "");
        // 5 << 30 is 5368709120, above the 32-bit limit of 4294967295; a size cut to 32 bits would
        // read 1073741824. Being sparse, the file needs hardly any disk space.
        fs::resize_file(tree_ / "big.bin", 5ull << 30); // sparse
    }

    Cstr_w Device(const fs::path& p) const { return W(dirs_.Device(p)); }

    test::TempDir outside_;
    test::ScopedProgramDir dirs_;
    fs::path tree_;
};

// Three dots are an ordinary name while one or two are refused, spaces are fine around text but
// not alone, and the length limit is tried at exactly the maximum and one above it.
TEST(TypedName, RefusesNamesThatLeaveTheirFolder) {
    const std::pair<std::u16string, bool> cases[] = {
        {u"Song.mp3", true},
        {u" leading and trailing ", true},
        {u".hidden", true},
        {u"...", true},
        {u"", false},
        {u"   ", false},
        {u".", false},
        {u"..", false},
        {u"a\\b", false},
        {u"a/b", false},
        {u"tab\there", false},
        {u"\x1f", false},
        {std::u16string(kMaxTypedNameLength, u'n'), true},
        {std::u16string(kMaxTypedNameLength + 1, u'n'), false},
    };
    for (const auto& [name, ok] : cases)
        EXPECT_EQ(IsValidTypedName(W(name)), ok) << std::string(name.begin(), name.end());
}

TEST_F(FileOperations, CountsMatchFindWithHiddenEntriesAndLinksNeverEntered) {
    const std::string q = "'" + tree_.string() + "'";
    // The folder count starts at 1 for the root itself, which find lists too.
    uint32_t folders = 1, files = 0;
    uint64_t bytes = 0;
    ASSERT_TRUE(CountFolderContents(Device(tree_), folders, files, bytes));
    // find lists the folder itself and does not follow links either.
    EXPECT_EQ(folders, std::stoul(Shell("find " + q + " -type d | wc -l")));
    // A link counts as one file even when it points at a folder: seven regular files and two links
    // make 9.
    EXPECT_EQ(files, std::stoul(Shell("find " + q + " -type f | wc -l")) +
                         std::stoul(Shell("find " + q + " -type l | wc -l")));
    // Only regular files add bytes: 40018 from the small ones plus 5368709120 from big.bin is
    // 5368749138.
    EXPECT_EQ(bytes, Sum(Shell("find " + q + " -type f -printf '%s\\n'")));
    EXPECT_GT(bytes, 5ull << 30);

    // The listing the browser shows has the same 64-bit size and the dot-folder as hidden.
    C_vector<C_browser_entry> listed;
    ListDirectory(Device(tree_), listed, LIST_FOLDERS | LIST_FILES | LIST_HIDDEN, nullptr);
    uint64_t big = 0;
    uint32_t git_flags = 0;
    for (const C_browser_entry& e : listed) {
        std::u16string name(e.name.Text(), e.name.Length());
        if (name == u"big.bin")
            big = e.size;
        // The top bit marks that the entry was found, so a missing .git (0) differs from one
        // listed without flags (0x80000000).
        if (name == u".git")
            git_flags = e.flags | 0x80000000u;
    }
    EXPECT_EQ(big, 5ull << 30);
    EXPECT_EQ(git_flags, 0x80000000u | C_browser_entry::FLAG_HIDDEN);

    fs::create_directory(tree_ / "empty");
    folders = 1, files = 0, bytes = 0;
    ASSERT_TRUE(CountFolderContents(Device(tree_ / "empty"), folders, files, bytes));
    EXPECT_EQ(folders, 1u);
    EXPECT_EQ(files, 0u);
    EXPECT_EQ(bytes, 0u);
    EXPECT_FALSE(CountFolderContents(Device(tree_ / "missing"), folders, files, bytes));
}

TEST_F(FileOperations, DeletesATreeWithoutLeavingItThroughLinks) {
    // A chosen link loses only itself.
    EXPECT_TRUE(DeleteFolderTree(Device(tree_ / "Music/outside")));
    EXPECT_TRUE(fs::exists(outside_.Path() / "keep/precious.txt"));
    // The link is put back so that the delete of the whole tree below meets it as well.
    fs::create_directory_symlink(outside_.Path() / "keep", tree_ / "Music/outside");

    // A trailing backslash is accepted and names the same folder.
    EXPECT_TRUE(DeleteFolderTree(W(std::u16string(Device(tree_).Text()) + u"\\")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree_)));
    EXPECT_EQ(test::TempDir::Read(outside_.Path() / "keep/precious.txt"), "user data");
}

TEST_F(FileOperations, RefusesPathsOutsideAChosenEntry) {
    // The text is copied into a string because the Cstr_w returned by Device is gone at the end of
    // this statement.
    const std::u16string tree = Device(tree_).Text();
    // Refused are the empty path, the bare root, paths without a leading backslash and paths with
    // a "." or ".." part, even where they would resolve to something inside the tree.
    const std::u16string refused[] = {
        u"", u"\\", u"tree", u"tree\\Music", tree + u"\\Music\\..", tree + u"\\.\\Music"};
    for (const std::u16string& p : refused)
        EXPECT_FALSE(DeleteFolderTree(W(p))) << std::string(p.begin(), p.end());
    EXPECT_TRUE(fs::exists(tree_ / "Music/Album/a.mp3"));
    EXPECT_TRUE(fs::exists(tree_ / ".git/objects/ab"));
}

TEST_F(FileOperations, AFaultMidTreeStopsTheDelete) {
    {
        // The fault lasts until the end of this block, so the second delete runs without it.
        C_fault_scope fault(C_fault_scope::FAULT_UNLINK, Device(tree_ / "Music/Album/a.mp3").Text(), EACCES);
        EXPECT_FALSE(DeleteFolderTree(Device(tree_)));
        // A single hit shows that the failed unlink was not tried again. Which other entries are
        // already gone depends on the directory order, so only the faulted file is checked
        // afterwards.
        EXPECT_EQ(fault.Hits(), 1u);
    }
    EXPECT_TRUE(fs::exists(tree_ / "Music/Album/a.mp3"));
    // The rest goes once the fault is gone.
    EXPECT_TRUE(DeleteFolderTree(Device(tree_)));
    EXPECT_FALSE(fs::exists(tree_));
}

TEST_F(FileOperations, RenamesNeverReplaceAnExistingName) {
    const fs::path m = tree_ / "Music";
    Touch(m / "other.mp3", "other");
    EXPECT_FALSE(MoveFileOrFolder(Device(m / "back\\slash.mp3"), Device(m / "other.mp3")));
    EXPECT_EQ(test::TempDir::Read(m / "back\\slash.mp3"), "bs");
    EXPECT_EQ(test::TempDir::Read(m / "other.mp3"), "other");
    // A change of letter case alone must go through; a check for existing names that ignored case
    // would find the source itself and refuse.
    EXPECT_TRUE(MoveFileOrFolder(Device(m / "other.mp3"), Device(m / "Other.MP3")));
    EXPECT_EQ(test::TempDir::Read(m / "Other.MP3"), "other");
    C_fault_scope fault(C_fault_scope::FAULT_RENAME, Device(m).Text(), EACCES);
    EXPECT_FALSE(MoveFileOrFolder(Device(m / "Other.MP3"), Device(m / "x.mp3")));
}

// A source that records the size of every read.
class C_counting_stream : public test::C_memory_stream {
public:
    // The sizes go into the caller's vector, which must outlive the stream.
    C_counting_stream(std::string bytes, std::vector<uint32_t>& reads)
        : C_memory_stream(std::move(bytes)), reads_(reads) {}
    bool Read(void* buffer, uint32_t size) override {
        // Recorded before the read runs, so the list holds the sizes asked for, whatever the read
        // returns.
        reads_.push_back(size);
        return C_memory_stream::Read(buffer, size);
    }

private:
    std::vector<uint32_t>& reads_;
};

class C_counting_file : public C_file {
public:
    C_counting_file(std::string bytes, std::vector<uint32_t>& reads) {
        AttachStream(new C_counting_stream(std::move(bytes), reads));
    }
};

TEST_F(FileOperations, CopiesInStepsAndReplacesTheTargetWhole) {
    std::string bytes(40000, 0);
    // Multiplying by 7 runs through all 256 byte values, zero included, so a copy that treated the
    // data as text would show.
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = char(i * 7);
    std::vector<uint32_t> reads;
    std::vector<std::pair<uint32_t, uint32_t>> bar;
    Touch(tree_ / "copy.bin", "old target");
    C_counting_file source(bytes, reads);
    EXPECT_EQ(CopyFileWithProgress(source, Device(tree_ / "copy.bin"),
                                   [&](uint32_t pos, uint32_t steps) { bar.emplace_back(pos, steps); }),
              COPY_OK);
    // 16384 + 16384 + 7232 = 40000: the last read asks for just the remainder, and no extra read
    // probes for the end.
    EXPECT_EQ(reads, (std::vector<uint32_t>{16384, 16384, 7232}));
    // The step count is 40000 / 16384 rounded down, 2. Three reads give four calls, the last
    // repeating the final position.
    EXPECT_EQ(bar, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {1, 2}, {2, 2}, {2, 2}}));
    EXPECT_EQ(test::TempDir::Read(tree_ / "copy.bin"), bytes);

    // An empty source still makes the file, in one step.
    reads.clear();
    C_counting_file empty("", reads);
    // The progress callback may be null.
    EXPECT_EQ(CopyFileWithProgress(empty, Device(tree_ / "new.bin"), nullptr), COPY_OK);
    EXPECT_EQ(test::TempDir::Read(tree_ / "new.bin"), "");
    EXPECT_TRUE(reads.empty());
}

TEST_F(FileOperations, AFailedCopyKeepsTheOldTargetAndLeavesNoPartialFile) {
    const fs::path target = tree_ / "Music/target.mp3";
    const fs::path source_path = tree_ / "Music/Album/a.mp3";
    struct Case {
        const char* what;
        C_fault_scope::E_operation op;
        fs::path path;
        int error;
        uint32_t pass;
        E_copy_result result;
    };
    // Only ENOSPC has a result of its own; EIO while writing, reading or renaming is reported as
    // COPY_WRITE_ERROR.
    const Case cases[] = {
        {"disk full", C_fault_scope::FAULT_WRITE, target, ENOSPC, 1, COPY_DISK_FULL},
        {"write error", C_fault_scope::FAULT_WRITE, target, EIO, 0, COPY_WRITE_ERROR},
        {"read error", C_fault_scope::FAULT_READ, source_path, EIO, 0, COPY_WRITE_ERROR},
        {"rename fails", C_fault_scope::FAULT_RENAME, target, EIO, 0, COPY_WRITE_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Touch(target, "old target");
        // Counted after the target is written, so any leftover temporary file would raise the
        // number by one.
        size_t before = std::distance(fs::directory_iterator(target.parent_path()), {});
        C_file source;
        ASSERT_TRUE(source.Open(Device(source_path)));
        // Set up only after the target is written and the source opened, so that preparation
        // cannot trigger it; it ends with each round.
        C_fault_scope fault(c.op, Device(c.path).Text(), c.error, c.pass);
        EXPECT_EQ(CopyFileWithProgress(source, Device(target), nullptr), c.result);
        EXPECT_EQ(fault.Hits(), 1u);
        EXPECT_EQ(test::TempDir::Read(target), "old target");
        EXPECT_EQ(size_t(std::distance(fs::directory_iterator(target.parent_path()), {})), before);
    }
    // The parent folders do not exist, and the copy must report that instead of creating them.
    test::C_memory_file source("abc");
    EXPECT_EQ(CopyFileWithProgress(source, Device(tree_ / "no/such/folder.bin"), nullptr),
              COPY_CANNOT_CREATE);
}

} // namespace
