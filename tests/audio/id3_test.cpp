// The ID3 reader: tags written by mutagen read back field by field, byte fixtures for the rarer
// forms and damaged tags, and a seeded mutation loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "audio/id3/id3_tag.h"
#include "base/platform/host_path.h"
#include "support/memory_file.h"
#include "support/mutation.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::string;

// A literal with its embedded zero bytes.
template <size_t N> Bytes B(const char (&s)[N]) {
    // N counts the terminator that the compiler adds, so N - 1 keeps the zeros inside the literal
    // and drops that last one. B("ab\0cd") has N = 6 and gives five bytes, where a plain
    // conversion from const char* would stop at "ab".
    return Bytes(s, N - 1);
}

using test::C_memory_file;

// Owns a tag returned by Read or ReadFile. The destructor frees it also when a failed ASSERT
// leaves the test early, and a null tag is fine because deleting null does nothing.
struct C_tag_holder {
    explicit C_tag_holder(C_id3_tag* t) : tag(t) {}
    ~C_tag_holder() { delete tag; }
    C_id3_tag* operator->() const { return tag; }
    // Lets ASSERT_TRUE(tag) and bool(tag) test for a tag, while explicit keeps the holder from
    // turning into a number in comparisons.
    explicit operator bool() const { return tag != nullptr; }
    C_id3_tag* tag;
};

// Parks the stream at byte 5 before reading, so a reader that leaves the position at 0 or at the
// end is caught; streams of five bytes or fewer start at 0. The caller owns the result, which is
// null when there is no readable tag. The stream is gone by the time the caller looks at the tag.
C_id3_tag* Read(const Bytes& bytes) {
    C_memory_file file(bytes);
    file.Seek(5 < bytes.size() ? 5 : 0);
    C_id3_tag* tag = ReadId3Tags(file);
    EXPECT_EQ(file.GetCurrPos(), 5 < bytes.size() ? 5u : 0u) << "the stream position is kept";
    return tag;
}

// Rebuilds the five-element form, four letters and a zero, that a literal such as "TDRC" has, from
// an id known just as a pointer. The id must have at least four characters, as four are read
// unconditionally.
uint32_t Id(const char* id) {
    return Id3FrameId({id[0], id[1], id[2], id[3], 0});
}

std::u16string Text(const C_id3_tag& tag, const char* id) {
    Cstr_w out;
    if (!tag.GetText(Id(id), out))
        return u"<none>";
    return std::u16string(out.Text(), out.Length());
}

struct S_text {
    const char* id;
    std::u16string text;
};
// Uses EXPECT rather than ASSERT, so one wrong frame does not hide the results for the ones after
// it.
void ExpectTexts(const C_id3_tag& tag, std::initializer_list<S_text> texts) {
    for (const S_text& t : texts)
        EXPECT_EQ(Text(tag, t.id), t.text) << t.id;
}

// --- Builders ---

Bytes Be32(uint32_t v) {
    return Bytes{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
// Spreads 28 bits over four bytes of seven bits, leaving each top bit clear. 300 is 2 * 128 + 44
// and becomes 00 00 02 2C. Bits above 0x0FFFFFFF are lost.
Bytes Syncsafe(uint32_t v) {
    return Bytes{char(v >> 21 & 0x7F), char(v >> 14 & 0x7F), char(v >> 7 & 0x7F), char(v & 0x7F)};
}
// The v2.2 layout: a three-letter id and a 24-bit big-endian size, six header bytes in all, with
// no room for flags.
Bytes Frame22(const char* id, const Bytes& data) {
    uint32_t n = uint32_t(data.size());
    return Bytes(id, 3) + char(n >> 16) + char(n >> 8) + char(n) + data;
}
// The v2.3 layout: ten header bytes, with a plain big-endian size that counts the data but not the
// header. Bytes that a flag puts before the content, such as a group byte, must already be in
// data.
Bytes Frame23(const char* id, const Bytes& data, uint16_t flags = 0) {
    return Bytes(id, 4) + Be32(uint32_t(data.size())) + char(flags >> 8) + char(flags) + data;
}
// Differs from Frame23 in the syncsafe size. The two encodings agree up to 127 bytes and part at
// 128, which is 00 00 00 80 there and 00 00 01 00 here.
Bytes Frame24(const char* id, const Bytes& data, uint16_t flags = 0) {
    return Bytes(id, 4) + Syncsafe(uint32_t(data.size())) + char(flags >> 8) + char(flags) + data;
}
// The size covers the body without the ten header bytes. The zero revision is appended as a char,
// because a string literal holding it would end there.
Bytes Tag(int version, uint8_t flags, const Bytes& body) {
    return Bytes("ID3") + char(version) + '\0' + char(flags) + Syncsafe(uint32_t(body.size())) + body;
}
// Repeats the header's fields under the reversed mark. The caller has to pass the same flags and
// body size as for the header, since the tag's start is worked out from them.
Bytes Footer(int version, uint8_t flags, uint32_t body_size) {
    return Bytes("3DI") + char(version) + '\0' + char(flags) + Syncsafe(body_size);
}
// Puts encoding byte 0 in front, which is how a text frame announces Latin-1.
Bytes Latin1(const Bytes& s) {
    return Bytes(1, '\0') + s;
}
// A field of exactly n bytes, zero-padded.
Bytes Field(const Bytes& s, size_t n) {
    // Appending n zeros first means substr has at least n bytes to take, so a short value is
    // padded and a long one is cut.
    return (s + Bytes(n, '\0')).substr(0, n);
}
// The fields add up to 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128 bytes. The tag has to be the last thing
// in the file, so tests append it after the audio. A track number goes in through comment, as its
// last two bytes.
Bytes V1(const Bytes& title, const Bytes& comment, uint8_t genre, const Bytes& year = "2001") {
    return "TAG" + Field(title, 30) + Field("Artist", 30) + Field("Album", 30) + Field(year, 4) +
           Field(comment, 30) + char(genre);
}
// Stand-in audio, long enough for the tag scans.
Bytes Audio(size_t n = 300) {
    // The byte 0x55 is the letter U, which occurs in none of the marks "ID3", "3DI" and "TAG", so
    // a scan cannot find a tag in the filler.
    return Bytes(n, '\x55');
}

// --- Tags written by mutagen ---

class Id3Mutagen : public ::testing::Test {
protected:
    // Runs the script once for the whole suite, since the tests just read its files. Its exit
    // status is kept for SetUp to check before each test.
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        std::string cmd = "/usr/bin/python3 \"" + std::string(TUNELOFT_TEST_SOURCE_DIR) +
                          "/audio/make_id3_fixtures.py\" \"" + dir_->Path().string() + "\"";
        ready_ = std::system(cmd.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so a failed script gives this
    // message instead of a string of errors about absent files.
    void SetUp() override {
        ASSERT_TRUE(ready_) << "the fixture script failed (python3-mutagen, python3-pil)";
    }

    static std::string PathOf(const char* name) { return (dir_->Path() / name).string(); }
    // Read through a real file stream.
    static C_id3_tag* ReadFile(const char* name) {
        C_file file;
        EXPECT_TRUE(file.Open(Cstr_w(platform::HostPathToDevice(PathOf(name)).c_str())));
        return ReadId3Tags(file);
    }
    // Checks the reported place rather than a copy of the picture: the bytes at offset in the file
    // itself must equal the cover that was embedded. The sum is taken in 64 bits so that a bad
    // offset cannot wrap past the check, and the check must come before substr, which throws when
    // offset lies beyond the end.
    static void ExpectPictureIsTheCover(const C_id3_tag& tag, const char* name) {
        uint32_t offset = 0, size = 0;
        ASSERT_TRUE(tag.GetPicture(offset, size));
        Bytes file = test::TempDir::Read(PathOf(name));
        ASSERT_LE(uint64_t(offset) + size, file.size());
        EXPECT_EQ(file.substr(offset, size), test::TempDir::Read(PathOf("cover.jpg")));
    }

    // A pointer, so that the folder is made when the suite starts and removed when it ends, not
    // during static construction.
    static inline test::TempDir* dir_ = nullptr;
    static inline bool ready_ = false;
};

// Both tags hold a title, but one of more than thirty characters does not fit an ID3v1 field, so
// finding it whole proves that the v2.3 frame was preferred.
TEST_F(Id3Mutagen, Version23WithV1AnswersTheV23Frames) {
    C_tag_holder tag(ReadFile("v23.mp3"));
    ASSERT_TRUE(tag);
    EXPECT_TRUE(tag->HasV1());
    // The v2.3 year frame (TYER) is dropped, so only ID3v1's year is left.
    ExpectTexts(*tag.tag, {{"TIT2", u"A title longer than thirty characters \u00e9\u4e2d"},
                           {"TPE1", u"Latin Artist \u00e9"},
                           {"TALB", u"Album"},
                           {"TCON", u"Rock"},
                           {"TRCK", u"3/12"},
                           {"TDRC", u"1999"},
                           {"USLT", u"verse\nchorus"}});
    // The ID3v1 block comes first and has its fixed 128 bytes; the v2.3 block follows at index 1.
    ASSERT_EQ(tag->GetBlocks().Count(), 2);
    EXPECT_EQ(tag->GetBlocks()[0].size, 128u);
    // With no TDRC in the v2.3 block, the "1999" found above can have come just from the ID3v1
    // block.
    for (int i = 0; i < tag->GetBlocks()[1].block->frames.Count(); ++i)
        EXPECT_NE(tag->GetBlocks()[1].block->frames[i]->id, Id3FrameId("TDRC"));

    C_id3_frame* comment = tag->FindFrame(Id3FrameId("COMM"));
    ASSERT_NE(comment, nullptr);
    // Fields are counted in the order of the frame's bytes, with the encoding at 0. A comment then
    // has its language, description and text at 1 to 3; a picture has its MIME type, picture type,
    // description and data at 1 to 4.
    EXPECT_EQ(std::string(comment->GetField(1)->language), "eng");
    EXPECT_EQ(std::u16string(comment->GetFieldText(2)), u"note");
    EXPECT_EQ(std::u16string(comment->GetFieldText(3)), u"line one\nline two");
    C_id3_frame* picture = tag->FindFrame(ID3_PICTURE);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(std::string(picture->GetField(1)->text8.Text()), "image/jpeg");
    EXPECT_EQ(picture->GetField(2)->value, 3u);
    EXPECT_EQ(std::u16string(picture->GetFieldText(3)), u"Cover");
    ExpectPictureIsTheCover(*tag.tag, "v23.mp3");
}

TEST_F(Id3Mutagen, Version24TextsInEveryEncoding) {
    C_tag_holder tag(ReadFile("v24.mp3"));
    ASSERT_TRUE(tag);
    EXPECT_FALSE(tag->HasV1());
    ExpectTexts(*tag.tag, {{"TIT2", u"UTF-8 \u00fcber \U0001F600"},
                           {"TPE1", u"Big Endian \u0416"},
                           {"TALB", u"Bom Album"},
                           {"TDRC", u"2004-05-06"},
                           {"TCON", u"RockPop"}}); // a list is joined without separator
    EXPECT_EQ(tag->FindFrame(Id3FrameId("TXXX")), nullptr);
    EXPECT_EQ(std::u16string(tag->FindFrame(ID3_PICTURE)->GetFieldText(3)), u"Front \u00e9");
    ExpectPictureIsTheCover(*tag.tag, "v24.mp3");
}

TEST_F(Id3Mutagen, Version1AloneBecomesFrames) {
    C_tag_holder tag(ReadFile("v1.mp3"));
    ASSERT_TRUE(tag);
    EXPECT_TRUE(tag->HasV1());
    ExpectTexts(*tag.tag, {{"TIT2", u"Old Title"},
                           {"TPE1", u"Old Artist"},
                           {"TALB", u"Old Album"},
                           {"TDRC", u"1987"},
                           {"TRCK", u"7"},
                           {"TCON", u"Rock"},
                           {"COMM", u"<none>"}});
}

// --- Byte fixtures ---

TEST(Id3TagKind, HeadersFootersAndV1AreRecognised) {
    // A positive size is the whole tag measured from its header: 10 + 300 = 310, or 320 when flag
    // 0x10 announces a footer. A footer gives a negative size, the step from its own start back to
    // the header: 300 + 10 = 310. The rejected rows are too short, have FF as version or revision,
    // have a size byte with its top bit set, or lack the mark.
    struct Case {
        Bytes bytes;
        int kind;
        int32_t size;
    } cases[] = {
        {"TAG", ID3_TAG_V1, 128},
        {"TA", ID3_TAG_NONE, 0},
        {Tag(3, 0, Bytes(300, 'x')).substr(0, 10), ID3_TAG_HEADER, 310},
        {Tag(4, 0x10, Bytes(300, 'x')).substr(0, 10), ID3_TAG_HEADER, 320},
        {Footer(4, 0x10, 300), ID3_TAG_FOOTER, -310},
        {Tag(3, 0, "").substr(0, 9), ID3_TAG_NONE, 0},
        {B("ID3\xFF\0\0\0\0\0\0"), ID3_TAG_NONE, 0},
        {B("ID3\3\xFF\0\0\0\0\0"), ID3_TAG_NONE, 0},
        {B("ID3\3\0\0\0\0\x80\0"), ID3_TAG_NONE, 0},
        {B("XYZ\3\0\0\0\0\0\0"), ID3_TAG_NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        auto* b = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(Id3TagKindAt(b, uint32_t(c.bytes.size())), c.kind);
        EXPECT_EQ(Id3TagSizeAt(b, uint32_t(c.bytes.size())), c.size);
    }
}

TEST(Id3Text, DecodesEachEncodingAndUsesItsTerminator) {
    // The UTF-16 literals are split after the byte order mark because a hex escape takes in all
    // hex digits that follow it, and the letter a is one.
    struct Case {
        Bytes bytes;
        int encoding;
        bool keep_line_feeds;
        std::u16string text;
        // Bytes the cursor moves, counting the byte order mark and the terminator. FF FE, two
        // characters and the double zero make 2 + 4 + 2 = 8, and the z after them is left for the
        // next field. Trimmed spaces count as well, so "abc" with three spaces uses 6.
        size_t used;
    } cases[] = {
        {"abc   ", 0, false, u"abc", 6},
        {B("ab\0cd"), 0, false, u"ab", 3},
        {"\xe9\n", 0, false, u"\u00e9 ", 2},
        {"\xe9\n", 0, true, u"\u00e9\n", 2},
        {B("\xFF\xFE"
           "a\0\x16\x04\0\0z\0"),
         1, false, u"a\u0416", 8},
        {B("\xFE\xFF\0a\x04\x16"), 1, false, u"a\u0416", 6},
        {B("\0a\0b"), 1, false, u"ab", 4},                // no BOM: big-endian
        {B("\xFF\xFE\0a"), 2, false, u"\uFFFE\u0061", 4}, // encoding 2 looks for no BOM
        {B("\0a\0"), 2, false, u"a", 2},                  // the odd byte is left
        {B("\0"), 1, false, u"", 0},
        {"\xc3\xbc\xe2\x82\xac", 3, false, u"\u00fc\u20ac", 5},
        {B("x\0y"), 3, false, u"x", 2},
        {"abc", 7, false, u"", 0}, // unknown encoding
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes) + " encoding " + std::to_string(c.encoding));
        const uint8_t* start = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const uint8_t* cursor = start;
        Cstr_w text = DecodeId3Text(cursor, uint32_t(c.bytes.size()), c.encoding, c.keep_line_feeds);
        EXPECT_EQ(std::u16string(text.Text(), text.Length()), c.text);
        EXPECT_EQ(size_t(cursor - start), c.used);
    }
}

// Matching goes by the full length: TEN is known as a three-letter id, while TENC, which begins
// with the same letters, is already current and must not be taken for an old one.
TEST(Id3Upgrade, OldIdsMatchExactlyByLength) {
    struct Case {
        const char* id;
        int length;
        bool known;
        const char* upgraded; // "" for no successor
    } cases[] = {
        {"TT2", 3, true, "TIT2"},  {"PIC", 3, true, "APIC"},  {"TAL", 3, true, "TALB"},
        {"TYE", 3, true, ""},      {"IPLS", 4, true, "TIPL"}, {"TYER", 4, true, ""},
        {"TORY", 4, true, "TDOR"}, {"TALB", 4, false, ""},    {"TENC", 4, false, ""},
        {"TEN", 3, true, "TENC"},  {"TXX", 3, true, "TXXX"},  {"TIT2", 4, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Zero-filled, so a three-letter id has a zero as its fourth character.
        char id[5] = {};
        for (int i = 0; i < c.length; ++i)
            id[i] = c.id[i];
        // A value that no row expects. For a known id without successor it shows that the function
        // really wrote 0 and did not just leave the variable alone.
        uint32_t upgraded = 12345;
        ASSERT_EQ(UpgradeId3FrameId(Id3FrameId(id), c.length, upgraded), c.known);
        if (c.known) {
            char expected[5] = {};
            for (int i = 0; c.upgraded[i]; ++i)
                expected[i] = c.upgraded[i];
            EXPECT_EQ(upgraded, *c.upgraded ? Id3FrameId(expected) : 0u);
        }
    }
}

// A zero at comment byte 28 followed by a nonzero byte 29 marks a track number. The
// thirty-character row has text in both places and so has no track; "short" has zeros in both, and
// track 0 counts as none. Track 200 checks that the byte is read as unsigned. Genres 147 and 148
// lie on either side of the end of the name list.
TEST(Id3V1, FieldsTrackCommentAndGenre) {
    struct Case {
        Bytes comment;
        uint8_t genre;
        std::u16string track, text, genre_name;
    } cases[] = {
        {Field("A comment of twenty-eight ch", 28) + '\0' + '\7', 17, u"7", u"A comment of twenty-eight ch",
         u"Rock"},
        {"Thirty characters of comment!!", 147, u"<none>", u"Thirty characters of comment!!", u"Synthpop"},
        {"short", 148, u"<none>", u"short", u"<none>"},
        {"   ", 255, u"<none>", u"<none>", u"<none>"},
        {Bytes(28, '\0') + '\0' + char(200), 0, u"200", u"<none>", u"Blues"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.comment));
        C_tag_holder tag(Read(Audio() + V1("Song   ", c.comment, c.genre)));
        ASSERT_TRUE(tag);
        EXPECT_TRUE(tag->HasV1());
        ExpectTexts(*tag.tag, {{"TIT2", u"Song"},
                               {"TPE1", u"Artist"},
                               {"TDRC", u"2001"},
                               {"TRCK", c.track},
                               {"COMM", c.text},
                               {"TCON", c.genre_name}});
    }
}

TEST(Id3V2, Version22FramesAreUpgradedAndItsPictureLocated) {
    Bytes jpeg = "\xFF\xD8picture\xFF\xD9";
    // A v2.2 picture names its format with three bare letters, with no terminator, where later
    // versions have a MIME string.
    Bytes pic = B("\0JPG\3") + "desc" + '\0' + jpeg;
    // The artist stands after the picture to show that reading goes on behind it, and the zeros at
    // the end are padding, which must not be counted as frames.
    Bytes body = Frame22("TT2", Latin1("Hello")) + Frame22("TYE", Latin1("1999")) + Frame22("PIC", pic) +
                 Frame22("TP1", Latin1("Me")) + Bytes(20, '\0');
    Bytes file = Tag(2, 0, body) + Audio();
    C_tag_holder tag(Read(file));
    ASSERT_TRUE(tag);
    EXPECT_EQ(Text(*tag.tag, "TIT2"), u"Hello");
    EXPECT_EQ(Text(*tag.tag, "TPE1"), u"Me");
    EXPECT_EQ(tag->GetFrameCount(), 3); // the year has no successor and is dropped
    uint32_t offset = 0, size = 0;
    ASSERT_TRUE(tag->GetPicture(offset, size));
    // The offset is from the start of the file. The tag header takes 10 bytes, the title frame 12,
    // the year frame 11 and the picture's frame header 6; the fields before the image add 1 + 3 +
    // 1 + 5, so the image starts at 49 and is 11 bytes long.
    EXPECT_EQ(file.substr(offset, size), jpeg);
    EXPECT_EQ(std::u16string(tag->FindFrame(ID3_PICTURE)->GetFieldText(3)), u"desc");
}

TEST(Id3V2, FramesTextRulesAndFrameFlags) {
    Bytes body = Frame23("TIT2", Latin1("Line\nbreak")) + Frame23("TYER", Latin1("1999")) +
                 Frame23("USLT", B("\0eng\0keep\nthis")) +
                 Frame23("TALB", Bytes(4, '\0') + Latin1("zipped"), 0x0080) +    // compressed: dropped
                 Frame23("TPE1", Bytes(1, '\x80') + Latin1("secret"), 0x0040) +  // encrypted: raw
                 Frame23("TCON", Bytes(1, '\x01') + Latin1("Grouped"), 0x0020) + // group byte skipped
                 Frame23("TCOP", Latin1("odd flags"), 0x0001) +                  // undefined flag: raw
                 Frame23("XXXX", Latin1("unknown"));
    C_tag_holder tag(Read(Tag(3, 0, body) + Audio()));
    ASSERT_TRUE(tag);
    // The line feed in the title becomes a space, while the one in the lyrics survives: the rule
    // depends on the frame.
    EXPECT_EQ(Text(*tag.tag, "TIT2"), u"Line break");
    EXPECT_EQ(Text(*tag.tag, "USLT"), u"keep\nthis");
    EXPECT_EQ(tag->FindFrame(Id3FrameId("TALB")), nullptr);
    EXPECT_EQ(Text(*tag.tag, "TCON"), u"Grouped");
    for (const char* id : {"TPE1", "TCOP"}) {
        SCOPED_TRACE(id);
        C_id3_frame* raw = tag->FindFrame(Id(id));
        ASSERT_NE(raw, nullptr);
        // A frame that cannot be interpreted stays in the list with its bytes but without fields,
        // so code that walks frames must not take field 0 for granted.
        EXPECT_EQ(raw->GetFieldCount(), 0);
        EXPECT_GT(raw->raw_size, 0u);
    }
    // TIT2, USLT, TPE1, TCON and TCOP remain. The year without successor, the compressed album and
    // the unknown id are gone.
    EXPECT_EQ(tag->GetFrameCount(), 5);
}

TEST(Id3V2, Version24FrameFlags) {
    // Flag 0x40 puts a group byte before the text and 0x01 a four-byte length after it. The
    // declared 9 deliberately differs from the 7 bytes that follow, so data_length must come from
    // the length field.
    Bytes body = Frame24("TIT2", Bytes(1, '\x05') + Syncsafe(9) + Latin1("Extras"), 0x0041) + // group, length
                 Frame24("TALB", Latin1("packed"), 0x0008) +  // no length: rejected
                 Frame24("TPE1", B("\0\xFF\0\xFF"), 0x0002) + // unsynchronised
                 Frame24("APIC", B("\0image/png\0\3\0\xFF\0\x01"), 0x0002);
    C_tag_holder tag(Read(Tag(4, 0, body) + Audio()));
    ASSERT_TRUE(tag);
    EXPECT_EQ(Text(*tag.tag, "TIT2"), u"Extras");
    EXPECT_EQ(tag->FindFrame(Id3FrameId("TIT2"))->data_length, 9u);
    EXPECT_EQ(tag->FindFrame(Id3FrameId("TALB")), nullptr);
    // The stored bytes 00 FF 00 FF become 00 FF FF: the first is the encoding, and the zero after
    // the first FF is the one inserted by unsynchronisation.
    EXPECT_EQ(Text(*tag.tag, "TPE1"), u"\u00ff\u00ff");
    ASSERT_NE(tag->FindFrame(ID3_PICTURE), nullptr);
    EXPECT_EQ(tag->FindFrame(ID3_PICTURE)->GetField(4)->binary_size, 2u);
    uint32_t offset, size;
    EXPECT_FALSE(tag->GetPicture(offset, size)); // read from a copy: not a place in the file
}

TEST(Id3V2, UnsynchronisedTagIsUndoneAndItsPictureHasNoFileOffset) {
    // Frame sizes count the bytes after resynchronisation (FF 00 -> FF).
    Bytes body = Frame23("TIT2", Bytes(3, 'x')).substr(0, 10) + B("\0\xFF\0\xFF\0") +
                 Frame23("APIC", Bytes(16, 'x')).substr(0, 10) + B("\0image/jpeg\0\3\0\xFF\0\xD8");
    // Flag 0x80 marks the whole tag as unsynchronised. The title's header says 3 although five
    // bytes follow, 00 FF 00 FF 00, which shrink to 00 FF FF. If sizes were applied to the stored
    // bytes, the picture's header would be looked for two bytes early.
    C_tag_holder tag(Read(Tag(3, 0x80, body) + Audio()));
    ASSERT_TRUE(tag);
    EXPECT_EQ(Text(*tag.tag, "TIT2"), u"\u00ff\u00ff");
    ASSERT_NE(tag->FindFrame(ID3_PICTURE), nullptr);
    EXPECT_EQ(tag->FindFrame(ID3_PICTURE)->GetField(4)->binary_size, 2u);
    uint32_t offset, size;
    EXPECT_FALSE(tag->GetPicture(offset, size));
}

TEST(Id3V2, ExtendedHeadersAndTheirCrc) {
    Bytes frames = Frame23("TIT2", Latin1("Checked"));
    // In v2.3 the checksum covers the frames without the padding, so the padding is added
    // separately below. The v2.4 checksum further down includes its five padding bytes.
    uint32_t crc = Id3Crc32(reinterpret_cast<const uint8_t*>(frames.data()), uint32_t(frames.size()));
    Bytes padding(7, '\0');
    // The v2.3 size leaves out its own four bytes: 2 of flags, 4 of padding size and 4 of checksum
    // make 10, or 6 without the checksum. The v2.4 size counts itself.
    Bytes ext23 = Be32(10) + B("\x80\0") + Be32(uint32_t(padding.size()));
    Bytes frames24 = Frame24("TIT2", Latin1("Four")) + Bytes(5, '\0');
    uint32_t crc24 = Id3Crc32(reinterpret_cast<const uint8_t*>(frames24.data()), uint32_t(frames24.size()));
    // Five bytes of seven bits hold the 32-bit checksum. The first gets just the top four bits, so
    // it needs no mask.
    Bytes crc5 = Bytes{char(crc24 >> 28), char(crc24 >> 21 & 0x7F), char(crc24 >> 14 & 0x7F),
                       char(crc24 >> 7 & 0x7F), char(crc24 & 0x7F)};
    // Extended size 12 = 4 + flag count + flag byte + 6-byte CRC block.
    Bytes ext24 = Syncsafe(12) + '\1' + '\x20' + '\5' + crc5;
    Bytes bad_crc5 = crc5;
    // Flipping the lowest bit leaves the top bit clear, so the value is still well formed and the
    // tag can be refused for its checksum alone.
    bad_crc5[4] ^= 1;
    struct Case {
        const char* name;
        Bytes file;
        bool readable;
        // The v2.3 checksum bit 0x80 is reported as 0x20, the v2.4 value, so that users of the
        // flags need not look at the version.
        uint32_t extended_flags;
        std::u16string title;
    } cases[] = {
        {"v2.3 CRC", Tag(3, 0x40, ext23 + Be32(crc) + frames + padding), true, 0x20, u"Checked"},
        {"v2.3 bad CRC", Tag(3, 0x40, ext23 + Be32(crc ^ 1) + frames + padding), false, 0, u""},
        {"v2.3 no CRC", Tag(3, 0x40, Be32(6) + Bytes(2, '\0') + Be32(0) + frames), true, 0, u"Checked"},
        {"v2.3 padding too large", Tag(3, 0x40, Be32(6) + Bytes(2, '\0') + Be32(999) + frames), false, 0,
         u""},
        {"v2.3 size too large", Tag(3, 0x40, Be32(999) + frames), false, 0, u""},
        {"v2.4 CRC", Tag(4, 0x40, ext24 + frames24), true, 0x20, u"Four"},
        {"v2.4 bad CRC", Tag(4, 0x40, Syncsafe(12) + '\1' + '\x20' + '\5' + bad_crc5 + frames24), false, 0,
         u""},
        {"v2.4 update and restrictions",
         Tag(4, 0x40, Syncsafe(9) + '\1' + '\x50' + '\0' + '\1' + '\x3F' + frames24), true, 0x50, u"Four"},
        {"v2.4 restrictions without data", Tag(4, 0x40, Syncsafe(7) + '\1' + '\x10' + '\0' + frames24), false,
         0, u""},
        {"v2.4 size below 6", Tag(4, 0x40, Syncsafe(5) + '\1' + frames24), false, 0, u""},
        {"v2.4 no flag bytes", Tag(4, 0x40, Syncsafe(6) + '\0' + '\0' + frames24), false, 0, u""},
        {"v2.2 extended flag", Tag(2, 0x40, Frame22("TT2", Latin1("x"))), false, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C_tag_holder tag(Read(c.file + Audio()));
        ASSERT_EQ(bool(tag), c.readable);
        if (!c.readable)
            continue;
        EXPECT_EQ(tag->GetBlocks()[0].block->extended_flags, c.extended_flags);
        EXPECT_EQ(Text(*tag.tag, "TIT2"), c.title);
    }
}

TEST(Id3Scan, SeekFramesChainTagsAndAFooterFindsAnAppendedTag) {
    // The second tag can be reached just through the SEEK frame, as audio separates it from the
    // first.
    Bytes second = Tag(4, 0, Frame24("TIT2", Latin1("Second")) + Frame24("TALB", Latin1("Far")));
    Bytes gap = Audio(77);
    // The SEEK value counts from the end of the tag that holds it. This tag is 10 + 16 + 14 + 14 =
    // 54 bytes long, so with the gap of 77 the second tag begins at 131.
    Bytes first = Tag(4, 0,
                      Frame24("TIT2", Latin1("First")) + Frame24("TPE1", Latin1("One")) +
                          Frame24("SEEK", Be32(uint32_t(gap.size()))));
    Bytes appended_body = Frame24("TIT2", Latin1("Appended"));
    Bytes appended = Tag(4, 0x10, appended_body) + Footer(4, 0x10, uint32_t(appended_body.size()));
    Bytes file = first + gap + second + Audio() + appended + V1("Version one", "", 0);
    C_tag_holder tag(Read(file));
    ASSERT_TRUE(tag);
    ASSERT_EQ(tag->GetBlocks().Count(), 4); // v1, the two chained, the appended
    EXPECT_EQ(tag->GetBlocks()[2].position, first.size() + gap.size());
    // The last block that has a frame wins: the title stands in all four, the album comes from the
    // second tag over ID3v1's, and the artist from the first.
    ExpectTexts(*tag.tag, {{"TIT2", u"Appended"}, {"TALB", u"Far"}, {"TPE1", u"One"}});

    // Without the ID3v1 tag the footer is the file's last 10 bytes.
    C_tag_holder no_v1(Read(first + gap + second + Audio() + appended));
    ASSERT_TRUE(no_v1);
    EXPECT_EQ(Text(*no_v1.tag, "TIT2"), u"Appended");
}

TEST(Id3Scan, DamagedTagsEndSafely) {
    Bytes good = Frame23("TIT2", Latin1("Kept"));
    struct Case {
        const char* name;
        Bytes file;
        bool readable;
        std::u16string title;
    } cases[] = {
        {"odd-length UTF-16 list",
         Tag(3, 0,
             good + Frame23("TPE1", B("\1\xFF\xFE"
                                      "a\0b"))),
         true, u"Kept"},
        {"unknown encoding", Tag(3, 0, Frame23("TIT2", "\7abc")), true, u""},
        {"truncated frame header", Tag(3, 0, good + B("TPE1\0\0")), true, u"Kept"},
        {"frame larger than the tag", Tag(3, 0, good + B("TPE1") + Be32(9999) + Bytes(2, '\0') + Latin1("x")),
         true, u"Kept"},
        {"flag bytes beyond a small frame", Tag(3, 0, Frame23("TPE1", "ab", 0x00E0) + good), true, u"Kept"},
        {"v2.4 flag bytes beyond a small frame",
         Tag(4, 0, Frame24("TPE1", "a", 0x0045) + Frame24("TIT2", Latin1("Kept"))), true, u"Kept"},
        {"SEEK far beyond the end",
         Tag(4, 0, Frame24("TIT2", Latin1("Kept")) + Frame24("SEEK", Be32(0xFFFFFFF0))), true, u"Kept"},
        {"SEEK to the tag's own end", Tag(4, 0, Frame24("TIT2", Latin1("Kept")) + Frame24("SEEK", Be32(0))),
         true, u"Kept"},
        {"SEEK kept raw (encrypted)",
         Tag(4, 0, Frame24("TIT2", Latin1("Kept")) + Frame24("SEEK", '\1' + Be32(3), 0x0004)), true, u"Kept"},
        {"header declaring 256 MB",
         Tag(3, 0, good).substr(0, 6) + Syncsafe(0x0FFFFFFF) + good + Bytes(900, '\0'), false, u""},
    };
    // One MiB is ample for these files, while the last row's header claims 0x0FFFFFFF = 268435455
    // bytes.
    SetMemAllocLimitForTest(1 << 20); // a header's size must not be allocated before it is checked
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C_tag_holder tag(Read(c.file + Audio()));
        ASSERT_EQ(bool(tag), c.readable);
        if (c.readable) {
            EXPECT_EQ(Text(*tag.tag, "TIT2"), c.title);
        }
    }
    // A footer whose tag would start before the file.
    C_tag_holder footer(Read(Audio() + Footer(4, 0x10, 0x0FFFFFFF)));
    // Unlike the oversized header above, which gives null, a footer that leads nowhere leaves a
    // tag object without frames.
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->GetFrameCount(), 0);
    SetMemAllocLimitForTest(0);
}

// 128 bytes, the size of an ID3v1 tag, is the limit: one byte less gives null, and from there on a
// file without tags gives an empty tag object.
TEST(Id3Scan, ShortStreamsHaveNoTags) {
    EXPECT_EQ(Read(Bytes(127, 'x')), nullptr);
    C_tag_holder tag(Read(Bytes(128, 'x')));
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->GetFrameCount(), 0);
    EXPECT_FALSE(tag->HasV1());
}

TEST(Id3Mutation, DamagedCopiesOfEveryFixtureNeitherCrashNorHang) {
    Bytes body = Frame23("TIT2", B("\1\xFF\xFE"
                                   "a\0b\0")) +
                 Frame23("APIC", B("\0image/jpeg\0\3d\0jpegdata")) + Frame23("COMM", B("\0eng\0text")) +
                 Frame23("TCON", Bytes(4, '\0') + "x", 0x00E0);
    Bytes body24 = Frame24("TIT2", B("\3\xc3\xbc\0x"), 0x0043) + Frame24("SEEK", Be32(3)) +
                   Frame24("SYLT", B("\0eng\2\1d\0\0\0\0\0")) + Frame24("ASPI", Bytes(16, '\1'));
    std::vector<Bytes> seeds = {
        Tag(3, 0, body) + Audio() + V1("t", "c", 3),
        Tag(3, 0xC0, Be32(10) + B("\x80\0") + Be32(0) + Be32(0) + body) + Audio(),
        Tag(4, 0x50, Syncsafe(12) + '\1' + '\x20' + '\5' + Bytes(5, '\0') + body24) + Audio() +
            Footer(4, 0x10, uint32_t(body24.size())),
        Tag(2, 0, Frame22("TT2", Latin1("x")) + Frame22("PIC", B("\0JPG\3d\0xyz"))) + Audio(),
    };
    // The fixed seed makes the same damage in the same order on each run, so a failing round can
    // be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 50000; ++round) {
        // Rounds take the four seeds in turn, 12500 copies of each. Read also checks the stream
        // position for every damaged copy, and the result may be null, which delete accepts.
        delete Read(test::Mutated(seeds[round % seeds.size()], random, 140));
    }
}

} // namespace
