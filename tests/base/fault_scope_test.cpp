// Tests of the failure hooks of the host layer and of the user tree delete under a device root.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "base/platform/host_files.h"
#include "base/platform/host_path.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// The names of a folder in the order the file system gives them (the order the walker deletes in).
std::vector<std::string> ReaddirOrder(const fs::path& folder) {
    std::vector<std::string> names;
    // The folder must exist, as the handle is used at once. The names are deliberately not sorted:
    // a caller compares this order with the order of deletion.
    DIR* d = opendir(folder.c_str());
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // Leaving out the two dot entries makes the size of the result the number of real entries,
        // which the tests below count.
        if (n != "." && n != "..")
            names.push_back(n);
    }
    closedir(d);
    return names;
}

} // namespace

// Each operation runs three times: below the failing path, where it must fail; in a sibling
// folder, where it must work; and below the path again once the scope has ended.
TEST(FaultScope, FailsEachOperationAtOrBelowItsPathUntilItEnds) {
    // Device paths start at Root() here, so "\a\sub" is the folder a/sub created below.
    test::ScopedProgramDir dirs(true);
    const fs::path root = dirs.Root();
    fs::create_directories(root / "a/sub");
    fs::create_directories(root / "ab");
    std::ofstream(root / "a/sub/f") << "x";
    std::ofstream(root / "ab/f") << "x";

    struct Case {
        C_fault_scope::E_operation op;
        int error;
        // Runs the operation in the folder; in this order each leaves what the next one needs.
        std::function<bool(const std::u16string& folder)> run;
    };
    // The folder "new" is made before it is removed, the rename puts f back under its own name,
    // the write leaves the one byte that the read expects, and the unlink comes last because it
    // takes f away.
    const Case cases[] = {
        {C_fault_scope::FAULT_MKDIR, EROFS, [](const std::u16string& d) { return MakeFolder(d + u"\\new"); }},
        {C_fault_scope::FAULT_RMDIR, EBUSY,
         [](const std::u16string& d) { return RemoveFolder(d + u"\\new"); }},
        {C_fault_scope::FAULT_RENAME, EXDEV,
         [](const std::u16string& d) {
             // The second move restores f for the rows that follow. Under the fault the first move
             // fails and && skips the second, which keeps the hit count at 1.
             return MovePath(d + u"\\f", d + u"\\g") && MovePath(d + u"\\g", d + u"\\f");
         }},
        {C_fault_scope::FAULT_WRITE, EIO,
         [](const std::u16string& d) {
             C_host_file f;
             return f.OpenWrite(d + u"\\f") && f.Write("y", 1) == WRITE_OK;
         }},
        {C_fault_scope::FAULT_READ, EIO,
         [](const std::u16string& d) {
             C_host_file f;
             char c;
             return f.OpenRead(d + u"\\f") && f.Read(&c, 1) == 1;
         }},
        {C_fault_scope::FAULT_UNLINK, EACCES, [](const std::u16string& d) { return UnlinkFile(d + u"\\f"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.op));
        {
            C_fault_scope fault(c.op, u"\\a", c.error);
            // Cleared so that the value checked below can only come from this run.
            errno = 0;
            EXPECT_FALSE(c.run(u"\\a\\sub"));
            EXPECT_EQ(errno, c.error);
            EXPECT_EQ(fault.Hits(), 1u);
            // A sibling whose name only starts with the path is not below it.
            EXPECT_TRUE(c.run(u"\\ab"));
        }
        // Shows that the hook is gone, and also moves a/sub on to the state the next row needs.
        EXPECT_TRUE(c.run(u"\\a\\sub"));
    }
}

TEST(FaultScope, LetsTheFirstPassOperationsThroughAndMapsDiskFull) {
    test::ScopedProgramDir dirs(true);
    std::ofstream(dirs.Root() / "out.bin") << "old";
    {
        // An atomic file reports its writes under its target.
        C_fault_scope fault(C_fault_scope::FAULT_WRITE, u"\\out.bin", ENOSPC, 2);
        // With 2 operations let through, "a" and "b" succeed and "c" gets ENOSPC, reported as a
        // full disk. Commit returns that earlier result again without another hit, and the target
        // keeps its old contents.
        C_atomic_file f;
        ASSERT_TRUE(f.Open(u"\\out.bin"));
        EXPECT_EQ(f.Write("a", 1), WRITE_OK);
        EXPECT_EQ(f.Write("b", 1), WRITE_OK);
        EXPECT_EQ(f.Write("c", 1), WRITE_DISK_FULL);
        EXPECT_EQ(f.Commit(), WRITE_DISK_FULL);
        EXPECT_EQ(fault.Hits(), 1u);
    }
    {
        // The rename puts the finished temporary file in place of the target. When it fails, the
        // old file must stay; EIO maps to the general error, unlike ENOSPC.
        C_fault_scope fault(C_fault_scope::FAULT_RENAME, u"\\out.bin", EIO);
        EXPECT_EQ(WriteFileAtomic(u"\\out.bin", "new", 3), WRITE_ERROR);
    }
    EXPECT_EQ(test::TempDir::Read(dirs.Root() / "out.bin"), "old");
    // One entry is out.bin and the other two stood in the root before it; a leftover temporary
    // file would make 4.
    EXPECT_EQ(ReaddirOrder(dirs.Root()).size(), 3u) << "no temporary file may remain";
}

TEST(RemoveUserTree, DeletesEverythingBelowWithoutFollowingLinks) {
    test::ScopedProgramDir dirs(true);
    // A second folder outside the deleted tree, whose file must survive although several links
    // lead to it.
    test::TempDir outside;
    outside.Write("keep/precious.txt", "user data");
    const fs::path t = dirs.Root() / "music/old";
    fs::create_directories(t / ".git/objects");
    fs::create_directories(t / "sub/deeper");
    std::ofstream(t / ".git/objects/ab") << "x";
    std::ofstream(t / ".hidden") << "x";
    std::ofstream(t / "sub/deeper/a.mp3") << "x";
    // Opening a pipe for reading blocks until a writer comes, so a walker that opened each entry
    // would hang here.
    ASSERT_EQ(mkfifo((t / "sub/pipe").c_str(), 0600), 0);
    fs::create_directory_symlink(outside.Path() / "keep", t / "out_folder");
    fs::create_symlink(outside.Path() / "keep/precious.txt", t / "sub/out_file");
    // Points back to the top of the tree; following it would lead round and round.
    fs::create_directory_symlink(t, t / "sub/loop");
    fs::create_directory_symlink(outside.Path() / "keep", dirs.Root() / "music/chosen_link");

    // A chosen link loses only itself.
    EXPECT_TRUE(RemoveUserTree(u"\\music\\chosen_link"));
    // symlink_status looks at the link itself, so a link that remained would be noticed even if
    // its target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dirs.Root() / "music/chosen_link")));
    // A trailing backslash names the same folder and is accepted.
    EXPECT_TRUE(RemoveUserTree(u"\\music\\old\\"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(t)));
    // The delete ends at the chosen folder and leaves its parent.
    EXPECT_TRUE(fs::is_directory(dirs.Root() / "music"));
    EXPECT_EQ(test::TempDir::Read(outside.Path() / "keep/precious.txt"), "user data");
}

TEST(RemoveUserTree, RefusesPathsItMustNotTouch) {
    test::ScopedProgramDir dirs(true);
    std::ofstream(dirs.Root() / "home/victim") << "user data";
    fs::create_directories(dirs.Root() / "a/b");
    // The refused forms are an empty path, the root itself, a path without a leading backslash,
    // "." and ".." parts, and a missing folder. The forward slash matters because the host treats
    // it as a separator: "\a/../home" would otherwise reach the home folder.
    const std::u16string refused[] = {
        u"",          u"\\",          u"\\\\",      u"home\\victim", u"\\a\\..", u"\\a\\..\\home",
        u"\\a\\.\\b", u"\\a/../home", u"\\missing",
    };
    for (const std::u16string& p : refused)
        EXPECT_FALSE(RemoveUserTree(p)) << DeviceTextToHost(p);
    EXPECT_EQ(test::TempDir::Read(dirs.Root() / "home/victim"), "user data");
    EXPECT_TRUE(fs::is_directory(dirs.Root() / "a/b"));
}

TEST(RemoveUserTree, StopsAtTheFirstFailureAndKeepsWhatWasDeleted) {
    test::ScopedProgramDir dirs(true);
    const fs::path t = dirs.Root() / "t";
    fs::create_directories(t);
    for (int i = 0; i < 8; i++)
        std::ofstream(t / std::to_string(i)) << i;
    // Read before the delete, while all files exist, so that the test knows which ones the walker
    // meets first.
    std::vector<std::string> order = ReaddirOrder(t);
    ASSERT_EQ(order.size(), 8u);
    {
        // Only the fifth file met is protected: entries 0 to 3 are already gone when the walk
        // stops, and 4 to 7 must remain.
        C_fault_scope fault(C_fault_scope::FAULT_UNLINK, u"\\t\\" + HostTextToDevice(order[4]), EACCES);
        EXPECT_FALSE(RemoveUserTree(u"\\t"));
        EXPECT_EQ(fault.Hits(), 1u);
    }
    for (size_t i = 0; i < order.size(); i++)
        EXPECT_EQ(fs::exists(t / order[i]), i >= 4) << order[i];

    // Deeper than the walk goes: the delete fails and the deepest level stays.
    fs::path deep = dirs.Root() / "deep";
    // Adds kMaxTreeDepth + 2 levels below "deep"; a maximum of 3 would give i from 0 to 4 and so 5
    // levels.
    for (int i = 0; i <= kMaxTreeDepth + 1; i++)
        deep /= "d";
    fs::create_directories(deep);
    EXPECT_FALSE(RemoveUserTree(u"\\deep"));
    EXPECT_TRUE(fs::exists(deep));
}
