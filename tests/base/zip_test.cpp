// Tests of the package reader over ZIP files made by Python's zipfile, checked against unzip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/file/file_zip.h"
#include "base/file/zip_archive.h"
#include "base/platform/host_path.h"
#include "support/host_tools.h"
#include "support/mutation.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Host path in the device form that the archive and file openers take.
Cstr_w Dev(const fs::path& p) {
    return Cstr_w(platform::HostPathToDevice(p.string()).c_str());
}

// unzip's view of a member, the reference for every read.
std::string Unzip(const fs::path& zip, const std::string& member) {
    // The single quotes keep spaces in the path from splitting the command, so neither name may
    // contain a single quote. With -p unzip writes only the member's bytes.
    return test::CommandOutput("unzip -p '" + zip.string() + "' '" + member + "'");
}

// The archive is reference counted and open members hold references, so giving it up must be a
// Release and not a delete.
struct C_archive_deleter {
    void operator()(C_zip_archive* a) const { a->Release(); }
};
using C_archive_ptr = std::unique_ptr<C_zip_archive, C_archive_deleter>;

// Gives null when the package is refused; unique_ptr then never calls the deleter.
C_archive_ptr Open(const fs::path& p) {
    return C_archive_ptr(OpenZipArchive(Dev(p)));
}

// Everything a member gives, read in pieces of the given size.
std::string ReadAll(C_file& f, uint32_t piece = 1000) {
    // Appends as many bytes as the position moved and not as many as were asked for, because a
    // Read that fails may still have delivered a part. The request is limited to the bytes left,
    // so a sound member never sees a short read. Stopping on a failure or an empty request keeps
    // the loop finite even if IsEof() stays false.
    std::string out, buf(piece, '\0');
    while (!f.IsEof()) {
        uint32_t left = f.GetBytesLeft();
        uint32_t n = left < piece ? left : piece;
        uint32_t before = f.GetCurrPos();
        bool ok = f.Read(buf.data(), n);
        out.append(buf.data(), f.GetCurrPos() - before);
        if (!ok || n == 0)
            break;
    }
    return out;
}

// Null when the archive has no such name. The caller owns the file, which keeps its own reference
// to the archive.
std::unique_ptr<C_file> Member(C_zip_archive* a, const char16_t* name) {
    return std::unique_ptr<C_file>(OpenPackageFile(name, a));
}

class ZipTest : public ::testing::Test {
protected:
    // Makes the packages once for all tests of the suite, so tests must not change them; those
    // that need damage write altered copies under other names.
    static void SetUpTestSuite() {
        EXPECT_EQ(test::MissingPrograms({{"unzip", "unzip"}}), "");
        dir_ = new test::TempDir;
        std::string script = std::string(TUNELOFT_TEST_SOURCE_DIR) + "/base/make_zip_fixtures.py";
        ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + dir_->Path().string() + "'").c_str()),
                  0);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Valid only between the suite's setup and teardown, while dir_ is set.
    static fs::path Fixture(const char* name) { return dir_->Path() / name; }

    test::ScopedProgramDir dirs_;
    static test::TempDir* dir_;
};

test::TempDir* ZipTest::dir_ = nullptr;

} // namespace

TEST_F(ZipTest, TableKeepsStoredAndDeflatedMembersWithConvertedNames) {
    C_archive_ptr a = Open(Fixture("good.zip"));
    ASSERT_TRUE(a);
    std::vector<std::pair<std::string, uint32_t>> got;
    const C_zip_entry* e = a->GetEntries();
    // The entries are reached one from the other, so GetNumEntries() is the only end mark.
    // GetNext() is called once more after the last entry, and that result is not read.
    for (uint32_t i = 0; i < a->GetNumEntries(); i++, e = e->GetNext()) {
        // Names differ in length, so an entry has to be padded for the next one to start on a
        // 4-byte boundary.
        ASSERT_EQ(reinterpret_cast<uintptr_t>(e) % 4, 0u);
        ASSERT_EQ(e->GetName()[e->GetNameLength()], 0);
        got.emplace_back(std::string(e->GetName(), size_t(e->GetNameLength())), e->GetSize());
    }
    // bzip2 and LZMA members, and the name of 130 bytes, are left out.
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"lang\\english.txt", 12190}, {"big_stored.bin", 20000},
        {"big_deflated.bin", 20000},  {"empty.txt", 0},
        {"after_long.txt", 10},
    };
    // The order of the package is kept, and names come out in lower case with backslashes:
    // Lang/English.TXT becomes lang\english.txt.
    EXPECT_EQ(got, expected);
}

TEST_F(ZipTest, EveryMemberReadsAsUnzipGivesIt) {
    // member is the name as stored, which unzip needs exactly; name is what the reader is asked
    // for, in some rows with different case.
    struct Case {
        const char* zip;
        const char* member;
        const char16_t* name;
    } cases[] = {
        {"good.zip", "Lang/English.TXT", u"lang\\english.txt"},
        {"good.zip", "big_stored.bin", u"big_stored.bin"},
        {"good.zip", "big_deflated.bin", u"BIG_DEFLATED.BIN"},
        {"good.zip", "empty.txt", u"empty.txt"},
        {"good.zip", "after_long.txt", u"after_long.txt"},
        {"described.zip", "Stream/Described.bin", u"stream\\described.bin"},
        {"described.zip", "Stream/Plain.txt", u"stream\\plain.txt"},
    };
    for (const Case& c : cases) {
        C_archive_ptr a = Open(Fixture(c.zip));
        ASSERT_TRUE(a) << c.zip;
        std::string expected = Unzip(Fixture(c.zip), c.member);
        // One byte at a time, a size that straddles the 8192-byte windows, exactly one window, and
        // more than the largest member, which then comes in a single read.
        for (uint32_t piece : {1u, 1000u, 8192u, 30000u}) {
            auto f = Member(a.get(), c.name);
            ASSERT_TRUE(f) << c.member;
            EXPECT_EQ(f->GetSize(), expected.size()) << c.member;
            std::string got = ReadAll(*f, piece);
            EXPECT_EQ(got.size(), expected.size()) << c.member << " in pieces of " << piece;
            // Compared inside EXPECT_TRUE so that a failure prints the label and not thousands of
            // binary bytes.
            EXPECT_TRUE(got == expected) << c.member << " in pieces of " << piece;
            EXPECT_TRUE(f->IsEof());
            uint8_t b;
            EXPECT_FALSE(f->ReadByte(b));
        }
    }
}

TEST_F(ZipTest, NamesMatchIgnoringCaseWithBackslashes) {
    C_archive_ptr a = Open(Fixture("good.zip"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(Member(a.get(), u"lang\\english.txt"));
    EXPECT_TRUE(Member(a.get(), u"LANG\\ENGLISH.TXT"));
    // Only the stored names had their slashes converted; a slash in the requested name is not.
    EXPECT_FALSE(Member(a.get(), u"lang/english.txt"));
    EXPECT_FALSE(Member(a.get(), u"lang\\english.tx"));
    EXPECT_FALSE(Member(a.get(), u"bzip.txt"));
    EXPECT_FALSE(Member(a.get(), u"lzma.txt"));
    // 126 + 4 = 130 characters, the name that the table leaves out. The next request is longer
    // still and must also simply find nothing.
    EXPECT_FALSE(Member(a.get(), (std::u16string(126, u'n') + u".txt").c_str()));
    EXPECT_FALSE(Member(a.get(), std::u16string(300, u'n').c_str()));
    // Without an archive the name is a file.
    std::unique_ptr<C_file> plain(OpenPackageFile(Dev(Fixture("comment.zip")), nullptr));
    // The same file is refused as a package because of its comment, yet opens here as an ordinary
    // file.
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetSize(), fs::file_size(Fixture("comment.zip")));
}

TEST_F(ZipTest, SeeksLandOnTheRightByte) {
    const std::string data = Unzip(Fixture("good.zip"), "big_stored.bin");
    ASSERT_EQ(data.size(), 20000u);
    C_archive_ptr a = Open(Fixture("good.zip"));
    ASSERT_TRUE(a);
    // Values on both sides of the window edges at 8192 and 16384, the last byte, the end, and one
    // past the end. Combined with the starts they cover seeks forward, backward, within a window
    // and to the current place.
    const uint32_t targets[] = {0, 100, 8191, 8192, 8200, 16383, 16384, 19999, 20000, 30000};
    // From a fresh member, after one byte, after the first window, and after reading it all.
    const uint32_t starts[] = {0, 1, 8192, 20000};
    for (const char16_t* name : {u"big_stored.bin", u"big_deflated.bin"}) {
        for (uint32_t start : starts) {
            for (uint32_t target : targets) {
                auto f = Member(a.get(), name);
                ASSERT_TRUE(f);
                std::string skip(start, '\0');
                // For start 0 this is a read of no bytes, which must succeed.
                ASSERT_TRUE(f->Read(skip.data(), start));
                f->Seek(target);
                // A seek past the end stops at the end: 30000 becomes 20000.
                uint32_t pos = target < 20000 ? target : 20000;
                std::string where = platform::DeviceTextToHost(name) + " " + std::to_string(start) + " -> " +
                                    std::to_string(target);
                EXPECT_EQ(f->GetCurrPos(), pos) << where;
                EXPECT_EQ(f->IsEof(), pos == 20000) << where;
                char buf[16];
                // At 19999 one byte is left: Read(16) must return false and still deliver that
                // byte. At 20000 it delivers none.
                uint32_t n = std::min<uint32_t>(16, 20000 - pos);
                EXPECT_EQ(f->Read(buf, 16), n == 16) << where;
                EXPECT_EQ(std::string(buf, n), data.substr(pos, n)) << where;
            }
        }
    }
}

TEST_F(ZipTest, ReadersOfOneMemberAreIndependent) {
    const std::string data = Unzip(Fixture("good.zip"), "big_deflated.bin");
    C_archive_ptr a = Open(Fixture("good.zip"));
    ASSERT_TRUE(a);
    auto f1 = Member(a.get(), u"big_deflated.bin");
    auto f2 = Member(a.get(), u"big_deflated.bin");
    ASSERT_TRUE(f1 && f2);
    char b1[5000], b2[300];
    // The reads alternate between the two files with different lengths, so a shared position or
    // shared inflate state would give the second one wrong bytes.
    ASSERT_TRUE(f1->Read(b1, sizeof(b1)));
    ASSERT_TRUE(f2->Read(b2, sizeof(b2)));
    EXPECT_EQ(std::string(b1, sizeof(b1)), data.substr(0, sizeof(b1)));
    EXPECT_EQ(std::string(b2, sizeof(b2)), data.substr(0, sizeof(b2)));
    // The archive lives on while members hold it.
    C_zip_archive* raw = a.release();
    // Release returns the references left, one for each open member. The archive must still serve
    // the rest of f1 afterwards, and goes away with the last member.
    EXPECT_EQ(raw->Release(), 2);
    EXPECT_EQ(ReadAll(*f1), data.substr(sizeof(b1)));
}

TEST_F(ZipTest, ALineLoopOverAMemberReadsTheText) {
    C_archive_ptr a = Open(Fixture("good.zip"));
    ASSERT_TRUE(a);
    auto f = Member(a.get(), u"lang\\english.txt");
    ASSERT_TRUE(f);
    std::vector<std::string> lines;
    char buf[128];
    // The limit turns a reader that never reports its end into a failed count instead of a hang.
    while (!f->IsEof() && lines.size() < 1000) {
        f->ReadLine(buf, sizeof(buf));
        lines.emplace_back(buf);
    }
    // Exactly 300: the end of the last line must not produce an extra empty line.
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines[0], "line 0 of the lyrics, with some words");
    EXPECT_EQ(lines[299], "line 299 of the lyrics, with some words");
}

TEST_F(ZipTest, ALoneCrAtTheWindowEndKeepsTheNextLine) {
    C_archive_ptr a = Open(Fixture("cr_lines.zip"));
    ASSERT_TRUE(a);
    // 8191 letters and the CR fill the first window of 8192 bytes. To learn whether an LF follows,
    // the reader has to load the next window, and the 'y' it finds there must not be lost.
    const std::vector<std::string> expected = {std::string(8191, 'x'), "y", "z"};
    for (const char16_t* name : {u"stored.txt", u"deflated.txt"}) {
        auto f = Member(a.get(), name);
        ASSERT_TRUE(f);
        std::vector<std::string> lines;
        // Large enough for the 8191 letters and the terminator, so the long line is not split by
        // the buffer.
        std::string buf(9000, '\0');
        while (!f->IsEof() && lines.size() < 10) {
            f->ReadLine(buf.data(), uint32_t(buf.size()));
            lines.emplace_back(buf.c_str());
        }
        EXPECT_EQ(lines, expected) << platform::DeviceTextToHost(name);
    }
}

TEST_F(ZipTest, PackagesWithACommentOrAnotherLayoutAreRefused) {
    // A comment follows the end record, which then no longer lies in the last 22 bytes of the
    // file. A missing file and a directory must give null in the same way.
    EXPECT_FALSE(Open(Fixture("comment.zip")));
    EXPECT_FALSE(Open(dir_->Path() / "missing.zip"));
    EXPECT_FALSE(Open(dir_->Path()));
}

TEST_F(ZipTest, DamagedDirectoriesFailTheOpen) {
    const std::string good = test::TempDir::Read(Fixture("good.zip"));
    // Without a comment the end record is the last 22 bytes. The cases change its fields at fixed
    // offsets: 4 and 6 disk numbers, 8 and 10 entry counts, 12 directory size, 16 directory
    // offset.
    const size_t end = good.size() - 22;
    // ZIP numbers are little-endian, so the low byte comes first.
    auto set16 = [](std::string& s, size_t at, uint16_t v) {
        s[at] = char(v);
        s[at + 1] = char(v >> 8);
    };
    auto set32 = [&](std::string& s, size_t at, uint32_t v) {
        set16(s, at, uint16_t(v));
        set16(s, at + 2, uint16_t(v >> 16));
    };
    // The casts to uint8_t matter where char is signed: a byte such as 0xF0 would otherwise extend
    // its sign over the higher bytes.
    auto get32 = [](const std::string& s, size_t at) {
        return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
               uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
    };
    const uint32_t dir_offset = get32(good, end + 16);
    // Each case breaks one thing in a good package, so a case that opens points at the check that
    // did not hold. Offsets from dir_offset address the first central header, where 28 is the name
    // length and 30 the extra length.
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"too small", [](std::string& s) { s.resize(21); }},
        {"cut in the directory", [&](std::string& s) { s.erase(dir_offset + 10, 30); }},
        {"second disk", [&](std::string& s) { set16(s, end + 4, 1); }},
        {"directory on another disk", [&](std::string& s) { set16(s, end + 6, 1); }},
        {"counts differ", [&](std::string& s) { set16(s, end + 8, 7); }},
        {"more entries than the directory holds",
         [&](std::string& s) {
             // Both counts change together, so they still agree and only the directory's size can
             // give the wrong number away.
             set16(s, end + 8, 40);
             set16(s, end + 10, 40);
         }},
        {"entry count at the maximum",
         [&](std::string& s) {
             // In ZIP, 0xFFFF can mean that the real count is in a ZIP64 record.
             set16(s, end + 8, 0xFFFF);
             set16(s, end + 10, 0xFFFF);
         }},
        {"directory size past the end", [&](std::string& s) { set32(s, end + 12, 0x7FFFFFFF); }},
        {"directory size too small", [&](std::string& s) { set32(s, end + 12, 100); }},
        {"directory offset past the end", [&](std::string& s) { set32(s, end + 16, 0xFFFFFF00); }},
        {"name length runs past the directory", [&](std::string& s) { set16(s, dir_offset + 28, 0xF000); }},
        {"extra length runs past the directory", [&](std::string& s) { set16(s, dir_offset + 30, 0xF000); }},
        {"central signature", [&](std::string& s) { s[dir_offset] = 'X'; }},
        {"end signature", [&](std::string& s) { s[end] = 'X'; }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that damage does not add up.
        std::string bytes = good;
        c.damage(bytes);
        fs::path p = dir_->Write("damaged.zip", bytes);
        EXPECT_FALSE(Open(p)) << c.what;
    }
}

TEST_F(ZipTest, DamagedDeflateDataEndsTheMember) {
    const std::string good = test::TempDir::Read(Fixture("good.zip"));
    const std::string data = Unzip(Fixture("good.zip"), "big_deflated.bin");
    // The local headers come before the directory, so the first hit is the local name and the
    // second the central one. A central header has 46 fixed bytes before its name.
    const size_t local = good.find("big_deflated.bin");                   // the name in the local header
    const size_t central = good.find("big_deflated.bin", local + 1) - 46; // its central header
    const size_t data_start = local + 16 + 6; // after the name and the extra field
    // Both kinds of damage leave the directory readable, so they show only when the data are
    // inflated. The byte 0x07 sets the final-block bit and both type bits, which is block type 3.
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        // Block type 3 does not exist: inflate fails at once.
        {"bad first block", [&](std::string& s) { s[data_start] = 0x07; }},
        // The directory says the compressed data end early: the input runs out mid-stream.
        {"compressed size too small",
         [&](std::string& s) {
             // Offset 20 of the central header is the compressed size, low byte first: 0x0BB8 is
             // 3000.
             s[central + 20] = char(0xB8);
             s[central + 21] = 0x0B; // 3000 bytes
             s[central + 22] = s[central + 23] = 0;
         }},
    };
    for (const Case& c : cases) {
        std::string bad = good;
        c.damage(bad);
        C_archive_ptr a = Open(dir_->Write("corrupt.zip", bad));
        // Opening the package and the member must still succeed, since neither inflates the whole
        // data.
        ASSERT_TRUE(a) << c.what;
        auto f = Member(a.get(), u"big_deflated.bin");
        ASSERT_TRUE(f) << c.what;
        // A line loop ends.
        char line[256];
        int lines = 0;
        // IsEof() has to become true at the damage, although the position is still below the size
        // of 20000; otherwise a caller's line loop would never end.
        while (!f->IsEof() && lines < 100000) {
            f->ReadLine(line, sizeof(line));
            lines++;
        }
        EXPECT_LT(lines, 100000) << c.what;
        EXPECT_LT(f->GetCurrPos(), 20000u) << c.what;
        // A seek back restarts, delivers the good part again and meets the damage again.
        f->Seek(0);
        // The end reached through damage must not stick: after the seek the member counts as
        // readable until inflate fails again.
        EXPECT_FALSE(f->IsEof()) << c.what;
        std::string again = ReadAll(*f);
        EXPECT_TRUE(f->IsEof()) << c.what;
        EXPECT_LT(again.size(), data.size()) << c.what;
        // What comes before the damage must be right byte for byte; only its length may fall
        // short.
        EXPECT_TRUE(again == data.substr(0, again.size())) << c.what;
        f->Seek(19000); // past the damage: the stream stays at the end of what there is
        EXPECT_TRUE(f->IsEof()) << c.what;
        // The seek inflates up to the target and stops where the data stop, which is the length
        // that ReadAll just delivered.
        EXPECT_EQ(f->GetCurrPos(), again.size()) << c.what;
    }
}

TEST_F(ZipTest, APackageCutShortDeliversOnlyTheBytesItHas) {
    const std::string data = Unzip(Fixture("good.zip"), "big_stored.bin");
    struct Case {
        const char16_t* name;
        const char* member;
        size_t extra;      // length of its local extra field
        uint32_t at_least; // bytes that must come before the cut
        bool exact;        // and nothing more
    } cases[] = {
        {u"big_stored.bin", "big_stored.bin", 8, 9000, true},
        // 9000 compressed bytes: the last input read is short, and a whole window comes before it.
        {u"big_deflated.bin", "big_deflated.bin", 6, 8192, false},
    };
    for (const Case& c : cases) {
        // A fresh, whole copy, since the case before left the file shortened.
        fs::path p = dir_->Write("cut.zip", test::TempDir::Read(Fixture("good.zip")));
        C_archive_ptr a = Open(p);
        ASSERT_TRUE(a);
        // The archive keeps no file open: cut the file under it, 9000 bytes into the member's data.
        std::string bytes = test::TempDir::Read(p);
        // The first hit is the name in the local header, directly before the extra field and the
        // data.
        size_t local = bytes.find(c.member);
        ASSERT_NE(local, std::string::npos);
        // Name, extra field, then 9000 bytes of data. The package is cut after opening because its
        // directory, which lies at the end, is lost with the cut.
        fs::resize_file(p, local + std::string(c.member).size() + c.extra + 9000);
        auto f = Member(a.get(), c.name);
        ASSERT_TRUE(f) << c.member;
        std::string got = ReadAll(*f, 777);
        EXPECT_TRUE(f->IsEof()) << c.member;
        EXPECT_GE(got.size(), c.at_least) << c.member;
        EXPECT_LT(got.size(), data.size()) << c.member;
        // The last window is filled only in part, 9000 - 8192 = 808 bytes for the stored member.
        // Taking it as full would deliver leftovers of the window before.
        EXPECT_TRUE(got == data.substr(0, got.size())) << c.member << ": stale bytes delivered";
        if (c.exact) {
            // Stored bytes map one to one, so the count is known exactly. For the deflated member
            // it depends on how far inflate gets with its partial input.
            EXPECT_EQ(got.size(), c.at_least) << c.member;
        }
    }
}

TEST_F(ZipTest, TheBuiltDataPackageOpens) {
    fs::path package = fs::path(TUNELOFT_TEST_BUILD_DIR).parent_path() / "Melodeck/Data.dta";
    ASSERT_TRUE(fs::exists(package)) << "the data_package target makes " << package;
    C_archive_ptr a = Open(package);
    ASSERT_TRUE(a);
    // -Z1 prints one member name per line and nothing else.
    std::string listing = test::CommandOutput("unzip -Z1 '" + package.string() + "'");
    size_t members = 0;
    for (size_t pos = 0, nl; (nl = listing.find('\n', pos)) != std::string::npos; pos = nl + 1) {
        std::string member = listing.substr(pos, nl - pos);
        // Widening byte by byte is right for ASCII names only.
        std::u16string name(member.begin(), member.end());
        // The reader's table uses backslashes while unzip lists slashes; case needs no change
        // because the lookup ignores it.
        for (char16_t& c : name)
            c = c == u'/' ? u'\\' : c;
        auto f = Member(a.get(), name.c_str());
        ASSERT_TRUE(f) << member;
        EXPECT_TRUE(ReadAll(*f) == Unzip(package, member)) << member;
        members++;
    }
    // An empty listing would skip the loop and let the test pass without reading a thing.
    EXPECT_GT(members, 0u);
    // The reader silently leaves out members it can't handle, so equal counts show that the built
    // package contains none of those.
    EXPECT_EQ(a->GetNumEntries(), members);
}

// Seeded damage to two packages: each open fails or gives a table whose members open or fail and
// never give more bytes than their size, with no crash or hang (ASan and UBSan watch the rest).
TEST_F(ZipTest, MutatedPackagesFailOrReadSafely) {
    test::TempDir work;
    const std::string seeds[] = {test::TempDir::Read(Fixture("small.zip")),
                                 test::TempDir::Read(Fixture("described.zip"))};
    // A fixed seed repeats the same damage in each run, so the round number in the trace is enough
    // to find a failing package again.
    std::mt19937 random(20261227);
    int opened = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string bytes = test::Mutated(seeds[round % 2], random);
        SCOPED_TRACE("round " + std::to_string(round));
        C_archive_ptr a = Open(work.Write("m.zip", bytes));
        // A refusal is a valid result here; only packages that open are examined further.
        if (!a)
            continue;
        ++opened;
        const C_zip_entry* e = a->GetEntries();
        for (uint32_t i = 0; i < a->GetNumEntries(); i++, e = e->GetNext()) {
            ASSERT_GE(e->GetNameLength(), 0);
            std::u16string name;
            // The cast keeps bytes from 0x80 up at their value where char is signed, so that the
            // lookup gets the name the table holds.
            for (int k = 0; k < e->GetNameLength(); ++k)
                name += char16_t(uint8_t(e->GetName()[k]));
            auto f = Member(a.get(), name.c_str());
            // Null is allowed: damage may leave an entry in the table whose data can't be opened.
            if (f) {
                // The size comes from the possibly damaged directory, so it is only an upper limit
                // and says nothing about how much can be read.
                ASSERT_LE(ReadAll(*f, 700).size(), f->GetSize());
            }
        }
    }
    // Without this a reader that refused each package would pass.
    EXPECT_GT(opened, 100) << "the damage should leave many packages readable";
}
