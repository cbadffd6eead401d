// Path extensions, file kinds, and free file names in a real folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/platform/host_path.h"
#include "net/text/file_name.h"
#include "support/temp_dir.h"

namespace {

// For failure messages and ASCII names only: each unit is cut to its low byte. Null gives an empty
// string, which the null row of the file kind table relies on when it prints.
std::string Narrow(const char16_t* s) {
    std::string out;
    for (; s && *s; ++s)
        out += char(*s);
    return out;
}

TEST(GetPathExtension, Table) {
    struct S_row {
        const char16_t* path;
        const char16_t* extension; // null: none
    };
    // Null and empty differ: "x." has an extension of no characters, "noext" has none. A dot
    // before the last separator does not count, and a character such as the '|' in "a.m|p3" rules
    // the extension out.
    const S_row rows[] = {
        {u"a.mp3", u"mp3"},
        {u"\\Music\\a.tar.gz", u"gz"},
        {u"\\a.b\\", nullptr},
        {u"\\a.b\\song", nullptr},
        {u"/get.php?id=5", nullptr},
        {u"noext", nullptr},
        {u"x.", u""},
        {u".ogg", u"ogg"},
        {u"a.m|p3", nullptr},
        {u"", nullptr},
    };
    for (const S_row& r : rows) {
        const char16_t* got = GetPathExtension(r.path);
        // The null case is compared as a pointer and kept apart, because a std::u16string must not
        // be built from null. Two strings are built below so that the text is compared and not the
        // addresses.
        if (!r.extension) {
            EXPECT_EQ(got, nullptr) << Narrow(r.path);
        } else {
            ASSERT_NE(got, nullptr) << Narrow(r.path);
            EXPECT_EQ(std::u16string(got), std::u16string(r.extension)) << Narrow(r.path);
        }
    }
    EXPECT_EQ(GetPathExtension(nullptr), nullptr);
}

TEST(GetFileKind, Table) {
    struct S_row {
        const char16_t* extension;
        E_file_kind kind;
    };
    // The match ignores case and takes the whole extension: "mp" and "mp3x" stand on either side
    // of "mp3" and must not be found. Empty and null both fall to FILE_KIND_OTHER.
    const S_row rows[] = {
        {u"MP3", FILE_KIND_AUDIO},    {u"ogg", FILE_KIND_AUDIO},    {u"wav", FILE_KIND_AUDIO},
        {u"zip", FILE_KIND_ARCHIVE},  {u"jar", FILE_KIND_ARCHIVE},  {u"Html", FILE_KIND_TEXT},
        {u"txt", FILE_KIND_TEXT},     {u"doc", FILE_KIND_DOCUMENT}, {u"JPEG", FILE_KIND_PICTURE},
        {u"tiff", FILE_KIND_PICTURE}, {u"ico", FILE_KIND_PICTURE},  {u"rm", FILE_KIND_VIDEO},
        {u"avi", FILE_KIND_VIDEO},    {u"exe", FILE_KIND_PROGRAM},  {u"", FILE_KIND_OTHER},
        {u"mp", FILE_KIND_OTHER},     {u"mp3x", FILE_KIND_OTHER},   {u"s3m", FILE_KIND_OTHER},
        {nullptr, FILE_KIND_OTHER},
    };
    for (const S_row& r : rows)
        EXPECT_EQ(GetFileKind(r.extension), r.kind) << Narrow(r.extension);
}

class MakeUniqueFileNameTest : public testing::Test {
protected:
    // The device form of the test's folder, with a final '\'.
    Cstr_w Folder(const std::filesystem::path& p) {
        std::u16string device = platform::HostPathToDevice(p.string()) + u"\\";
        return Cstr_w(device.c_str());
    }
    // An ofstream makes no folders and fails without a word, so "tmp" must exist before this is
    // called; the test below gets it from its first Make. The stream is a temporary, closed by the
    // end of the statement.
    void Touch(const std::string& name) { std::ofstream(dir_.ProgramDir() / "tmp" / name) << "x"; }
    std::string Make(const char16_t* stem, const char16_t* extension) {
        Cstr_w name(stem);
        // The name goes in as the stem and comes back as the whole file name. The temporary folder
        // string lives until the call has returned, so its Text() stays valid for the call.
        MakeUniqueFileName(Folder(dir_.ProgramDir() / "tmp").Text(), name, extension);
        return platform::DeviceTextToHost(name.Text());
    }
    static bool IsRandom(const std::string& name, const std::string& extension) {
        // The length is tested first, since substr(8) throws on a name shorter than eight
        // characters. With "htm" the name must have 8 + 1 + 3 = 12.
        if (name.size() != 8 + 1 + extension.size() || name.substr(8) != "." + extension)
            return false;
        for (int i = 0; i < 8; ++i)
            if (name[i] < 'a' || name[i] > 'z')
                return false;
        return true;
    }

    test::ScopedProgramDir dir_;
};

TEST_F(MakeUniqueFileNameTest, TakesTheNameThenNumbersThenRandomLetters) {
    EXPECT_EQ(Make(u"page", u"htm"), "page.htm");
    EXPECT_TRUE(std::filesystem::is_directory(dir_.ProgramDir() / "tmp")) << "the folder is made";
    EXPECT_FALSE(std::filesystem::exists(dir_.ProgramDir() / "tmp" / "page.htm")) << "the probe is deleted";

    Touch("page.htm");
    EXPECT_EQ(Make(u"page", u"htm"), "page[0].htm");
    Touch("PAGE[0].HTM"); // the device's names ignore case
    EXPECT_EQ(Make(u"page", u"htm"), "page[1].htm");
    // With "page.htm" and the upper-case "[0]" already there, this fills the numbers up to 9. All
    // ten are then taken, and the next name has to be random.
    for (int i = 1; i < 10; ++i)
        Touch("page[" + std::to_string(i) + "].htm");
    std::string name = Make(u"page", u"htm");
    EXPECT_TRUE(IsRandom(name, "htm")) << name;

    // An empty extension adds no dot, and an empty stem skips the plain and numbered names and
    // goes straight to random letters.
    EXPECT_EQ(Make(u"lyrics", u""), "lyrics");
    name = Make(u"", u"jpg");
    EXPECT_TRUE(IsRandom(name, "jpg")) << name;
}

TEST_F(MakeUniqueFileNameTest, AFolderWithTheNameCountsAsTaken) {
    // This makes "tmp" as well, so the search starts in a folder that exists and meets a directory
    // where it wants a file.
    std::filesystem::create_directories(dir_.ProgramDir() / "tmp" / "page.htm");
    EXPECT_EQ(Make(u"page", u"htm"), "page[0].htm");
}

// A folder below a regular file can be created by nobody (not even root): the search ends with
// the last candidate, which the caller then fails to open.
TEST_F(MakeUniqueFileNameTest, GivesUpWhenNothingCanBeCreated) {
    std::ofstream(dir_.ProgramDir() / "f.txt") << "x";
    Cstr_w name(u"page");
    MakeUniqueFileName(Folder(dir_.ProgramDir() / "f.txt" / "sub").Text(), name, u"htm");
    std::string got = platform::DeviceTextToHost(name.Text());
    // The last candidate ends in "bin", not in the "htm" that was asked for, which shows that the
    // search ran to its end.
    EXPECT_TRUE(IsRandom(got, "bin")) << got;
}

TEST_F(MakeUniqueFileNameTest, RelativeFolderResolvesAgainstTheProgramFolder) {
    Cstr_w name(u"a");
    MakeUniqueFileName(u"Melodeck\\tmp\\", name, u"lrc");
    // The name comes back without the folder, although the folder was resolved and created on the
    // way.
    EXPECT_TRUE(name.EqualsText(u"a.lrc"));
    EXPECT_TRUE(std::filesystem::is_directory(dir_.ProgramDir() / "Melodeck" / "tmp"));
}

} // namespace
