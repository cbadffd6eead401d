// Tests of C_file: paths, buffered reading and seeking, line reading, writing, the registry store.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/file/file.h"
#include "base/file/file_streams.h"
#include "base/platform/host_path.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// C_file takes device paths with backslashes, while the test helpers and std::filesystem work with
// host paths; this bridges the two.
Cstr_w Dev(const fs::path& p) {
    return Cstr_w(platform::HostPathToDevice(p.string()).c_str());
}

// Copies by length, not up to the first 0, so a comparison covers the whole string.
std::u16string Str(const Cstr_w& s) {
    return std::u16string(s.Text(), s.Length());
}

// i * 7 alone repeats every 256 bytes and would look the same in every 8192-byte block. The i /
// 251 part shifts it: byte 0 is 0 but byte 8192 is 32, so data taken from the wrong block does not
// match.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = char((i * 7 + i / 251) & 0xFF);
    return s;
}

// Every line of a file, read while IsEof is false; at most limit lines so a hang shows as a failure.
template <typename T_char>
std::vector<std::basic_string<T_char>> ReadLines(C_file& f, uint32_t size, size_t limit = 100000) {
    std::vector<std::basic_string<T_char>> lines;
    // One unit more than the reader is told about; the '#' in it must survive each call.
    std::vector<T_char> buf(size + 1, T_char('#'));
    // The end is tested before each read, so a final line end adds no empty line: "a\nb\n" gives
    // two lines.
    while (!f.IsEof() && lines.size() < limit) {
        // Chosen at compile time, so the byte and the 16-bit reader run through the same loop and
        // the same checks.
        if constexpr (sizeof(T_char) == 1)
            f.ReadLine(buf.data(), size);
        else
            f.ReadLineW(buf.data(), size);
        EXPECT_EQ(buf[size], T_char('#')) << "wrote past the buffer";
        // Takes the text up to its terminating 0, so it also relies on the reader having written
        // one.
        lines.emplace_back(buf.data());
    }
    return lines;
}

// Puts a 0 after each byte, low byte first, so "a" becomes 61 00 in hex. The bytes are the same on
// any host byte order.
std::string Utf16le(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        out += c;
        out += '\0';
    }
    return out;
}

// dirs_ provides a program folder for relative names and the registry store; dir_ holds files that
// the tests reach by absolute path.
class FileTest : public ::testing::Test {
protected:
    test::ScopedProgramDir dirs_;
    test::TempDir dir_;

    // Returns the name in device form, ready to pass to C_file::Open.
    Cstr_w WriteFile(const std::string& name, const std::string& bytes) {
        return Dev(dir_.Write(name, bytes));
    }
};

} // namespace

TEST(MakeFullPath, ResolvesAgainstTheProgramFolder) {
    test::ScopedProgramDir dirs;
    // A fixed program folder lets the expected paths be written out in full. Each leading "..\"
    // removes one folder from its end: the first drops App, the second drops Storage.
    setenv("TUNELOFT_PROGRAM_DIR", "/Storage/App", 1);
    struct Case {
        const char16_t* name;
        std::u16string full;
    } cases[] = {
        {u"Melodeck\\config.bin", u"\\Storage\\App\\Melodeck\\config.bin"},
        {u"..\\x.txt", u"\\Storage\\x.txt"},
        {u"..\\..\\x.txt", u"\\x.txt"},
        {u"..\\..\\..\\..\\x.txt", u"\\x.txt"},     // nothing more goes at the root
        {u"a\\..\\b", u"\\Storage\\App\\a\\..\\b"}, // only leading "..\" count
        {u"\\Temp\\y.txt", u"\\Temp\\y.txt"},
        {u"", u"\\Storage\\App\\"},
        {u"..\\", u"\\Storage\\"},
    };
    for (const Case& c : cases) {
        Cstr_w out;
        MakeFullPath(c.name, out);
        EXPECT_EQ(Str(out), c.full) << platform::DeviceTextToHost(c.name);
    }
}

TEST(MakeFullPath, GivesNothingFromTheLengthOf255On) {
    test::ScopedProgramDir dirs;
    setenv("TUNELOFT_PROGRAM_DIR", "/Storage/App", 1); // 13 characters in device form
    Cstr_w out;
    // 13 + 241 = 254 is the longest result allowed; one more character reaches 255 and gives an
    // empty string.
    MakeFullPath(Cstr_w(std::u16string(241, u'a').c_str()), out);
    EXPECT_EQ(out.Length(), 254u);
    MakeFullPath(Cstr_w(std::u16string(242, u'a').c_str()), out);
    EXPECT_EQ(out.Length(), 0u); // emptied, not left at the previous result
    // Absolute names are not limited here.
    MakeFullPath(Cstr_w((u"\\" + std::u16string(300, u'a')).c_str()), out);
    EXPECT_EQ(out.Length(), 301u);
}

TEST(FileDeath, ProgrammingErrorsStopWithTheirTexts) {
    // In this style the child process starts the test program anew and runs this test up to the
    // death check, so the setup below must be repeatable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::ScopedProgramDir dirs;
    test::TempDir dir;
    Cstr_w path = Dev(dir.Write("f.bin", "abc"));
    Cstr_w out = Dev(dir.Path() / "out.bin");
    // The text is used as a regular expression on the error output, which is why the brackets in
    // the last row are escaped. Each run has to end its process; one that returns fails the test.
    struct Case {
        const char* text;
        std::function<void()> run;
    } cases[] = {
        {"C_file: inv mode", [&] { C_file().Open(path, 3); }},
        {"C_file: inv mode", [&] { C_file().Open(path, 0x100); }},
        {"C_file: no init",
         [] {
             char b[4];
             C_file().ReadLine(b, 4);
         }},
        {"C_file: no init",
         [] {
             char16_t b[4];
             C_file().ReadLineW(b, 4);
         }},
        {"C_file: cannot read from file",
         [&] {
             // Opening succeeds; it is the read from a file opened for writing that stops the
             // program. The next row does the reverse.
             C_file f;
             f.Open(out, C_file::FILE_WRITE);
             uint8_t b;
             f.ReadByte(b);
         }},
        {"C_file: cannot write to file",
         [&] {
             C_file f;
             f.Open(path, C_file::FILE_READ);
             f.Write("x", 1);
         }},
        {"C_file: regwrite overflow",
         [] {
             C_file f;
             f.Open(u":HKCU\\Software\\big", C_file::FILE_WRITE);
             // One byte more than the 8192 a registry value can take in one file object.
             std::string data(8193, 'x');
             f.Write(data.data(), uint32_t(data.size()));
         }},
        {"C_file: regwrite overflow",
         [] {
             C_file f;
             f.Open(u":HKCU\\Software\\big", C_file::FILE_WRITE);
             // The limit holds for the position too, even when nothing is written.
             f.Seek(8193);
         }},
        {"File \\(1\\)",
         [&] {
             // The file holds 3 bytes, so the fourth GetByte runs past the end. Unlike C_file,
             // whose reads return false there, this reader stops the program.
             C_file_read r;
             r.Open(path);
             for (int i = 0; i < 4; i++)
                 r.GetByte();
         }},
    };
    for (const Case& c : cases)
        EXPECT_DEATH(c.run(), std::string("Fatal error: ") + c.text) << c.text;
}

TEST_F(FileTest, ReadLineSplitsLinesAsTheLineEndsSay) {
    // The size includes the terminating 0, so 4 leaves room for 3 characters: "abcdefg" comes in
    // pieces "abc", "def", "g". CR LF counts as one line end, a lone CR, a lone LF or a 0 also
    // ends a line, and in "a\n\rb" the CR after the LF ends an empty line.
    struct Case {
        std::string bytes;
        uint32_t size;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb", 16, {"a", "b"}},
        {"a\nb\n", 16, {"a", "b"}},
        {"a\rb", 16, {"a", "b"}}, // a lone CR keeps the next character
        {"one\rtwo\rthree\r", 16, {"one", "two", "three"}},
        {"a\r\rb", 16, {"a", "", "b"}},
        {"a\r\n\r\nb", 16, {"a", "", "b"}},
        {"a\n\rb\r\n", 16, {"a", "", "b"}},
        {std::string("a\0b", 3), 16, {"a", "b"}},
        {"no final end", 16, {"no final end"}},
        {"abcdef", 4, {"abc", "def"}},
        {"abcdefg\n", 4, {"abc", "def", "g"}},
        {"abc\r\nd", 4, {"abc", "", "d"}}, // a full buffer leaves the line end for the next call
        {"", 16, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        Cstr_w path = WriteFile("lines" + std::to_string(n++), c.bytes);
        C_file f;
        ASSERT_TRUE(f.Open(path));
        EXPECT_EQ(ReadLines<char>(f, c.size), c.lines) << "bytes: " << c.bytes << ", size " << c.size;

        // Opens a new file on the object that is still open. The same text in 16-bit units must
        // split at the same places, with the size counted in units and not in bytes.
        ASSERT_TRUE(f.Open(WriteFile("wide" + std::to_string(n), Utf16le(c.bytes))));
        std::vector<std::u16string> wide = ReadLines<char16_t>(f, c.size);
        std::vector<std::u16string> expected;
        // The expected lines are ASCII, so each byte can be widened to one unit.
        for (const std::string& l : c.lines)
            expected.emplace_back(l.begin(), l.end());
        EXPECT_EQ(wide, expected) << "wide bytes: " << c.bytes << ", size " << c.size;
    }
}

TEST_F(FileTest, ReadLineWithTinyBuffers) {
    C_file f;
    ASSERT_TRUE(f.Open(WriteFile("x.txt", "xy")));
    char buf[2] = {'#', '#'};
    f.ReadLine(buf, 1); // room only for the 0: nothing is read
    EXPECT_EQ(buf[0], 0);
    // The position must not move, or the first character would be lost to the next call.
    EXPECT_EQ(f.GetCurrPos(), 0u);
    buf[0] = '#';
    f.ReadLine(buf, 0); // no room at all: nothing is written
    EXPECT_EQ(buf[0], '#');
}

TEST_F(FileTest, ReadLineWTakesUnitsAboveTheByteRange) {
    // "\u00e9\u20ac", CR, "x" as UTF-16LE after a byte-order mark.
    std::string bytes = std::string("\xff\xfe\xe9\x00\xac\x20\x0d\x00x\x00", 10);
    // The byte-order mark is not skipped; it arrives as the first unit of the first line. The
    // explicit length 10 above is needed because the bytes contain zeros.
    C_file f;
    ASSERT_TRUE(f.Open(WriteFile("w.txt", bytes)));
    EXPECT_EQ(ReadLines<char16_t>(f, 16), (std::vector<std::u16string>{u"\xfeff\u00e9\u20ac", u"x"}));
}

TEST_F(FileTest, LoneCrPushBackWorksAcrossBlockBoundaries) {
    // The CR is the last byte of the first 8192-byte block; the next line starts the second.
    std::string bytes = std::string(8191, 'x') + "\r" + "y\rz";
    C_file f;
    ASSERT_TRUE(f.Open(WriteFile("edge.txt", bytes)));
    // The size 9000 is larger than the line of 8191, so the split comes from the CR and not from a
    // full buffer.
    EXPECT_EQ(ReadLines<char>(f, 9000), (std::vector<std::string>{std::string(8191, 'x'), "y", "z"}));

    // 16-bit units read from an odd offset straddle the block end: the unit after the CR lies
    // across it, and the push-back reaches into the block before.
    std::string wide = "-" + Utf16le(std::string(4094, 'w')) + std::string("\r\0", 2) + Utf16le("after");
    ASSERT_TRUE(f.Open(WriteFile("edge16.txt", wide)));
    // Behind the one byte "-", the 4094 units of 'w' fill bytes 1 to 8188 and the CR takes 8189
    // and 8190. The 'a' of "after" then lies on 8191 and 8192, one byte in each block.
    f.Seek(1);
    EXPECT_EQ(ReadLines<char16_t>(f, 5000),
              (std::vector<std::u16string>{std::u16string(4094, u'w'), u"after"}));
}

TEST_F(FileTest, ReadLineMatchesPythonOnAWholeTextFile) {
    // Mixed line ends over many blocks, split by Python for comparison.
    std::string text;
    // The ends take turns, and since each is followed by "line", no CR is ever joined to an LF
    // from the next entry. The varying number of dots moves the line ends to different places
    // relative to the block limits.
    const char* ends[] = {"\r\n", "\n", "\r"};
    for (int i = 0; i < 3000; i++)
        text += "line " + std::to_string(i) + std::string(i % 37, '.') + ends[i % 3];
    Cstr_w path = WriteFile("mixed.txt", text);
    fs::path expected = dir_.Path() / "expected.txt";
    // splitlines gives no empty line for the final line end, just as ReadLines does, and both
    // sides join with a plain LF, so the results can be compared as whole strings.
    std::string cmd = "/usr/bin/python3 -c \"import sys; d=open(sys.argv[1],'rb').read().decode(); "
                      "open(sys.argv[2],'w').write(chr(10).join(d.splitlines()))\" '" +
                      platform::DevicePathToHost(Str(path)) + "' '" + expected.string() + "'";
    // A missing or failing Python ends the test here, before the result file is read.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string joined;
    C_file f;
    ASSERT_TRUE(f.Open(path));
    // The longest line has 45 characters, so a buffer of 256 never splits one.
    std::vector<std::string> lines = ReadLines<char>(f, 256);
    for (size_t i = 0; i < lines.size(); i++)
        joined += (i ? "\n" : "") + lines[i];
    EXPECT_EQ(joined, test::TempDir::Read(expected));
}

TEST_F(FileTest, LineLoopsEndOnFilesThatShrinkOrGrow) {
    std::string text;
    for (int i = 0; i < 4000; i++)
        text += "entry " + std::to_string(i) + "\r\n";
    Cstr_w path = WriteFile("shrinking.txt", text);
    C_file f;
    ASSERT_TRUE(f.Open(path));
    // The size was taken at Open, when the file had over 40000 bytes. A loop that only counted up
    // to that size would go on with nothing to read, so a failed read has to mark the end as well.
    fs::resize_file(platform::DevicePathToHost(Str(path)), 100);
    std::vector<std::string> lines = ReadLines<char>(f, 64);
    // The 100 bytes left hold eleven lines. The bound is loose, but far below the limit at which
    // ReadLines gives up.
    EXPECT_LT(lines.size(), 100u);
    EXPECT_TRUE(f.IsEof());
    // A Seek clears the end: the part that is left reads again.
    f.Seek(0);
    EXPECT_FALSE(f.IsEof());
    char buf[64];
    f.ReadLine(buf, 64);
    EXPECT_STREQ(buf, "entry 0");

    Cstr_w grow = WriteFile("growing.txt", "a\nb\n");
    ASSERT_TRUE(f.Open(grow));
    {
        // The inner block closes the stream, so the added bytes are in the file before reading
        // starts.
        std::ofstream more(platform::DevicePathToHost(Str(grow)), std::ios::app);
        more << std::string(20000, 'c') << "\n";
    }
    // Growth after the open is not seen, and the loop ends at the size taken then.
    EXPECT_EQ(ReadLines<char>(f, 64), (std::vector<std::string>{"a", "b"}));
}

TEST_F(FileTest, SeekWithinAndAcrossBlocks) {
    const std::string data = Pattern(20000);
    Cstr_w path = WriteFile("data.bin", data);
    // The targets lie on and next to the block limits 8192 and 16384, at the last byte, at the end
    // and beyond it.
    const uint32_t targets[] = {0, 100, 8191, 8192, 8193, 16383, 16384, 19999, 20000, 30000};
    // Start from a fresh file, from inside the first block, and from the last block.
    const uint32_t starts[] = {0, 1, 17000};
    for (uint32_t start : starts) {
        for (uint32_t target : targets) {
            C_file f;
            ASSERT_TRUE(f.Open(path));
            std::string skip(start, '\0');
            // Reading is what brings a block into the buffer, so the start is reached by Read and
            // not by Seek. For start 0 this reads nothing and still returns true.
            ASSERT_TRUE(f.Read(skip.data(), start));
            EXPECT_TRUE(f.Seek(target));
            // A Seek beyond the end stops at the end and still succeeds: 30000 becomes 20000.
            uint32_t expect_pos = target < 20000 ? target : 20000;
            EXPECT_EQ(f.GetCurrPos(), expect_pos) << start << " -> " << target;
            EXPECT_EQ(f.GetBytesLeft(), 20000 - expect_pos);
            EXPECT_EQ(f.IsEof(), expect_pos == 20000) << start << " -> " << target;
            char got[10];
            // At 19999 a single byte is left: Read returns false for the 10 asked for, yet that
            // byte must have been delivered.
            uint32_t n = std::min<uint32_t>(10, 20000 - expect_pos);
            EXPECT_EQ(f.Read(got, 10), n == 10) << start << " -> " << target;
            EXPECT_EQ(std::string(got, n), data.substr(expect_pos, n)) << start << " -> " << target;
        }
    }
}

TEST_F(FileTest, ReadsReportShortDataAndLittleEndianValues) {
    C_file f;
    ASSERT_TRUE(f.Open(WriteFile("v.bin", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10))));
    uint32_t d;
    uint16_t w;
    uint8_t b;
    ASSERT_TRUE(f.ReadDword(d));
    // The lowest byte comes first in the file: 01 02 03 04 reads as 0x04030201.
    EXPECT_EQ(d, 0x04030201u);
    ASSERT_TRUE(f.ReadWord(w));
    EXPECT_EQ(w, 0x0605);
    ASSERT_TRUE(f.ReadByte(b));
    EXPECT_EQ(b, 7);
    EXPECT_FALSE(f.ReadDword(d)); // 3 bytes left
    // An absolute position, so it does not matter where the failed read left the file.
    f.Seek(4);
    char buf[10] = {};
    EXPECT_FALSE(f.Read(buf, 10)); // 6 left: delivered, but false
    EXPECT_EQ(std::string(buf, 6), "\x05\x06\x07\x08\x09\x0a");
    EXPECT_TRUE(f.IsEof());
    // Asking for nothing succeeds even at the end of the file.
    EXPECT_TRUE(f.Read(buf, 0));
}

TEST_F(FileTest, WritesReportTheirResults) {
    C_file f;
    // The device "\dev\full" is the Linux /dev/full, which refuses every byte as a full disk.
    ASSERT_TRUE(f.Open(u"\\dev\\full", C_file::FILE_WRITE));
    EXPECT_EQ(f.Write("abc", 3), C_file::WRITE_DISK_FULL);
    EXPECT_EQ(f.WriteDword(1), C_file::WRITE_DISK_FULL);
    EXPECT_EQ(f.Write("abc", 0), C_file::WRITE_OK); // nothing is touched
    // Flush does not repeat the errors of the earlier writes.
    EXPECT_EQ(f.Flush(), C_file::WRITE_OK);
    EXPECT_TRUE(f.IsEof());

    Cstr_w path = Dev(dir_.Path() / "out.bin");
    ASSERT_TRUE(f.Open(path, C_file::FILE_WRITE));
    EXPECT_EQ(f.WriteDword(0x04030201), C_file::WRITE_OK);
    EXPECT_EQ(f.WriteByte(5), C_file::WRITE_OK);
    EXPECT_EQ(f.GetCurrPos(), 5u);
    // Moves back inside the written data; the next byte replaces the 2 and the size stays 5, as
    // nothing is inserted.
    f.Seek(1);
    EXPECT_EQ(f.Write("X", 1), C_file::WRITE_OK);
    EXPECT_EQ(f.GetSize(), 5u);
    f.Close();
    EXPECT_EQ(test::TempDir::Read(dir_.Path() / "out.bin"), "\x01X\x03\x04\x05");

    // Plain write mode truncates; 0x400 keeps the file and needs it to exist.
    ASSERT_TRUE(f.Open(path, C_file::FILE_WRITE | C_file::FILE_WRITE_OPEN_EXISTING));
    // Only the first byte changes, which shows that the old contents were kept.
    EXPECT_EQ(f.Write("Y", 1), C_file::WRITE_OK);
    f.Close();
    EXPECT_EQ(test::TempDir::Read(dir_.Path() / "out.bin"), "YX\x03\x04\x05");
    EXPECT_FALSE(f.Open(Dev(dir_.Path() / "missing"), C_file::FILE_WRITE | C_file::FILE_WRITE_OPEN_EXISTING));
    ASSERT_TRUE(f.Open(path, C_file::FILE_WRITE));
    // Closed without any write: opening in plain write mode was already enough to empty the file.
    f.Close();
    EXPECT_EQ(fs::file_size(dir_.Path() / "out.bin"), 0u);
}

TEST_F(FileTest, OpenFailsCleanly) {
    C_file f;
    dir_.Write("plain", "x");
    fs::create_directories(dir_.Path() / "folder");
    // A path that runs through a plain file, a folder in place of a file, and a name that does not
    // exist. After each failure the object must count as closed.
    const Cstr_w bad[] = {Dev(dir_.Path() / "plain/below"), Dev(dir_.Path() / "folder"),
                          Dev(dir_.Path() / "none")};
    for (const Cstr_w& name : bad) {
        EXPECT_FALSE(f.Open(name)) << platform::DeviceTextToHost(Str(name));
        EXPECT_FALSE(f.IsOpen());
    }
    EXPECT_FALSE(f.Open(Dev(dir_.Path() / "plain/below"), C_file::FILE_WRITE));
    // Relative names resolve against the program folder.
    std::ofstream(dirs_.ProgramDir() / "rel.txt") << "relative";
    ASSERT_TRUE(f.Open(u"rel.txt"));
    EXPECT_EQ(f.GetSize(), 8u);
}

TEST_F(FileTest, AtomicWritesKeepTheOldFileUntilCommit) {
    std::ofstream(dirs_.ProgramDir() / "config.bin") << "old";
    C_file f;
    ASSERT_TRUE(f.Open(u"config.bin", C_file::FILE_WRITE | C_file::FILE_WRITE_ATOMIC));
    EXPECT_EQ(f.Write("new!", 4), C_file::WRITE_OK);
    // The size is that of the new data, while readers of the target still see the old 3 bytes.
    EXPECT_EQ(f.GetSize(), 4u);
    EXPECT_EQ(test::TempDir::Read(dirs_.ProgramDir() / "config.bin"), "old");
    f.Close(); // without Commit
    EXPECT_EQ(test::TempDir::Read(dirs_.ProgramDir() / "config.bin"), "old");

    ASSERT_TRUE(f.Open(u"config.bin", C_file::FILE_WRITE | C_file::FILE_WRITE_ATOMIC));
    EXPECT_EQ(f.Write("new!", 4), C_file::WRITE_OK);
    // Puts the new data in place of the target and also closes the object, so no Close has to
    // follow.
    EXPECT_EQ(f.Commit(), C_file::WRITE_OK);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(test::TempDir::Read(dirs_.ProgramDir() / "config.bin"), "new!");

    EXPECT_EQ(WriteFileAtomic(u"Melodeck\\temp.playlist", "list", 4), C_file::WRITE_ERROR); // no folder
    // The atomic write does not create folders itself, so a caller has to make the parents first.
    ASSERT_TRUE(MakeParentDirs(u"Melodeck\\temp.playlist"));
    EXPECT_EQ(WriteFileAtomic(u"Melodeck\\temp.playlist", "list", 4), C_file::WRITE_OK);
    EXPECT_EQ(test::TempDir::Read(dirs_.ProgramDir() / "Melodeck/temp.playlist"), "list");
    size_t entries = 0;
    for (auto& e : fs::directory_iterator(dirs_.ProgramDir() / "Melodeck"))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 1u); // no temporary file left behind
}

TEST_F(FileTest, MakeParentDirsAndDelete) {
    Cstr_w name = Dev(dir_.Path() / "A/B/f.txt");
    // The last part counts as the file name: A and B are created, f.txt is not.
    EXPECT_TRUE(MakeParentDirs(name));
    EXPECT_TRUE(fs::is_directory(dir_.Path() / "A/B"));
    EXPECT_FALSE(fs::exists(dir_.Path() / "A/B/f.txt"));
    EXPECT_TRUE(MakeParentDirs(name)); // existing folders are fine
    // An empty name has no parent to make, which is reported as a failure.
    EXPECT_FALSE(MakeParentDirs(u""));
    EXPECT_TRUE(MakeParentDirs(u"Melodeck\\tmp\\x.jpg"));
    EXPECT_TRUE(fs::is_directory(dirs_.ProgramDir() / "Melodeck/tmp"));

    dir_.Write("A/B/f.txt", "x");
    EXPECT_TRUE(DeleteFileOrValue(name));
    // The result says whether something was deleted, so a second call on the same name fails.
    EXPECT_FALSE(DeleteFileOrValue(name));
    EXPECT_FALSE(DeleteFileOrValue(Dev(dir_.Path() / "A"))); // folders are not files
}

TEST_F(FileTest, FileDatesAreLocalTime) {
    const char* old_tz = std::getenv("TZ");
    // Copied now, because the pointer from getenv may no longer be valid once setenv changes the
    // variable.
    std::string saved = old_tz ? old_tz : "";
    // In this notation the sign is reversed: -2 means two hours ahead of UTC. It has no summer
    // time, so the expected value holds for any date.
    setenv("TZ", "<+02>-2", 1);
    Cstr_w path = WriteFile("dated.txt", "x");
    C_date_time d;
    // Month and day count from 0, so 4 and 0 mean the first of May.
    d.year = 2007, d.month = 4, d.day = 0, d.hour = 12, d.minute = 30, d.second = 15;
    d.seconds = d.ToSeconds();
    ASSERT_TRUE(SetFileDate(path, d));
    // 2007-05-01 12:30:15 at UTC+2 is 10:30:15 UTC.
    auto t = fs::last_write_time(platform::DevicePathToHost(Str(path)));
    // The file clock may count from another epoch than Unix time, so the value is converted to the
    // system clock first.
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::file_clock::to_sys(t).time_since_epoch())
                    .count();
    EXPECT_EQ(secs, 1178015415);
    C_date_time back;
    ASSERT_TRUE(GetFileDate(path, back));
    EXPECT_EQ(back.seconds, d.seconds);
    EXPECT_EQ(back.hour, 12);
    EXPECT_EQ(back.day, 0);
    // Registry values carry no date, even though C_file opens them by name like files.
    EXPECT_FALSE(GetFileDate(u":HKCU\\a\\b", back));
    EXPECT_FALSE(GetFileDate(Dev(dir_.Path() / "none"), back));
    // The time zone belongs to the whole process and would otherwise change what later tests see.
    // An unset variable is removed again, not set to an empty text.
    if (old_tz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
}

TEST_F(FileTest, RegistryValuesLiveInTheStore) {
    C_file f;
    ASSERT_TRUE(f.Open(u":HKCU\\Software\\Tuneloft\\LastFolder", C_file::FILE_WRITE));
    EXPECT_EQ(f.Write("\\Music", 6), C_file::WRITE_OK);
    EXPECT_EQ(f.WriteDword(7), C_file::WRITE_OK);
    // Successive writes append to the same value: 6 bytes of text and 4 of the number.
    EXPECT_EQ(f.GetSize(), 10u);
    f.Close(); // the value is stored now
    // Root, key and value become folders and a file in lower case, which is how names in different
    // case find the same value.
    fs::path file = dirs_.ProgramDir() / "Melodeck/registry/hkcu/software/tuneloft/lastfolder";
    EXPECT_EQ(test::TempDir::Read(file), std::string("\\Music\x07\0\0\0", 10));

    // Key and value names ignore case; the root does not.
    ASSERT_TRUE(f.Open(u":HKCU\\SOFTWARE\\tuneloft\\LASTFOLDER"));
    EXPECT_EQ(f.GetSize(), 10u);
    char buf[16] = {};
    EXPECT_TRUE(f.Read(buf, 6));
    EXPECT_STREQ(buf, "\\Music");
    // As with files, a position beyond the end stops at the end, here 10.
    f.Seek(100);
    EXPECT_TRUE(f.IsEof());
    f.Seek(6);
    uint32_t v;
    EXPECT_TRUE(f.ReadDword(v));
    EXPECT_EQ(v, 7u);
    // Reading past the end, then seeking back, reads the value again.
    uint8_t b;
    EXPECT_FALSE(f.ReadByte(b));
    EXPECT_TRUE(f.IsEof());
    // Clears the end mark set by the failed read; position and bytes left are back at their
    // starting values.
    f.Seek(0);
    EXPECT_FALSE(f.IsEof());
    EXPECT_EQ(f.GetCurrPos(), 0u);
    EXPECT_EQ(f.GetBytesLeft(), 10u);
    ASSERT_TRUE(f.ReadByte(b));
    EXPECT_EQ(b, '\\');
    f.Close();

    // An empty value reads as 0 bytes.
    ASSERT_TRUE(f.Open(u":HKLM\\Software\\Empty", C_file::FILE_WRITE));
    f.Close();
    ASSERT_TRUE(f.Open(u":HKLM\\Software\\Empty"));
    EXPECT_EQ(f.GetSize(), 0u);
    EXPECT_TRUE(f.IsEof());
    f.Close();

    EXPECT_TRUE(DeleteFileOrValue(u":HKCU\\Software\\Tuneloft\\LastFolder"));
    EXPECT_FALSE(DeleteFileOrValue(u":HKCU\\Software\\Tuneloft\\LastFolder"));
    EXPECT_FALSE(f.Open(u":HKCU\\Software\\Tuneloft\\LastFolder"));
}

TEST_F(FileTest, NamesThatAreNoRegistryPathFailAndCreateNothing) {
    const char16_t* bad[] = {
        u":\\Music",           // the file browser's default folder
        u":HKXX\\Software\\v", // unknown root
        u":hkcu\\Software\\v", // roots are matched with case
        u":HKCU\\NoBackslash", // no key part
        u":HKCU",
        u":",
        u":HKCU\\..\\v", // names must stay in the store
        u":HKCU\\a\\..\\..\\v",
        u":HKCU\\a\\..",
        u":HKCU\\a\\.",
        u":HKCU\\a/b\\v",
        u":HKCU\\a\\\\v", // empty key name
        u":HKCU\\\\v",
        u":HKCU\\a\\", // empty value name
    };
    for (const char16_t* name : bad) {
        C_file f;
        std::string n = platform::DeviceTextToHost(name);
        EXPECT_FALSE(f.Open(name)) << n;
        // Tried for writing too, since that mode creates missing keys and could leave something on
        // disk for a bad name.
        EXPECT_FALSE(f.Open(name, C_file::FILE_WRITE)) << n;
        EXPECT_FALSE(DeleteFileOrValue(name)) << n;
    }
    // Even the store's own folder must not appear, so a name has to be checked before anything is
    // created.
    EXPECT_TRUE(fs::is_empty(dirs_.ProgramDir()));
    EXPECT_TRUE(fs::is_empty(dirs_.ProgramDir().parent_path() / "home"));
}

TEST(ParseRegistryPath, SplitsRootKeyAndValue) {
    E_registry_root root;
    Cstr_w key, value;
    // The last backslash separates the value from the key, so the key itself may contain
    // backslashes.
    ASSERT_TRUE(ParseRegistryPath(u":HKCR\\a\\b\\name", root, key, value));
    EXPECT_EQ(root, REGISTRY_CLASSES_ROOT);
    EXPECT_EQ(Str(key), u"a\\b");
    EXPECT_EQ(Str(value), u"name");
    // Parsing alone accepts an empty key and returns it as such, although opening a name of this
    // form fails, as the test above shows.
    ASSERT_TRUE(ParseRegistryPath(u":HKLM\\\\v", root, key, value));
    EXPECT_EQ(root, REGISTRY_LOCAL_MACHINE);
    EXPECT_EQ(Str(key), u"");
    // With a single backslash there is no key part to split off, and without the leading colon the
    // name is an ordinary file path.
    EXPECT_FALSE(ParseRegistryPath(u":HKCU\\v", root, key, value));
    EXPECT_FALSE(ParseRegistryPath(u"HKCU\\a\\v", root, key, value));
}
