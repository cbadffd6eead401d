// The engine lists: the stored file (round trip, every cut, 16-bit strings, a huge count), the
// access request URL, the access answers, and a seeded mutation loop over answers and files.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "app/lyrics_engines.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Low byte first, as the stored file has its integers. The casts keep the low 8 bits of each
// shift, so 0x80000002 becomes 02 00 00 80.
std::string Le32(uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
// The length counts bytes and there is no terminator; an empty string is four zero bytes and
// nothing else.
std::string Str(const std::string& s) {
    return Le32(uint32_t(s.size())) + s;
}

class LyricsEnginesTest : public ::testing::Test {
protected:
    // The place where SaveLyricsEngines writes and LoadLyricsEngines reads, so a test can check or
    // replace the bytes between the two calls.
    fs::path File() const { return dirs_.ProgramDir() / "Melodeck" / "LrcEngines.bin"; }
    // Opening with "wb" cuts an existing file to nothing first, so a shorter content leaves no
    // tail of the previous one.
    void WriteFile(const fs::path& p, const std::string& bytes) const {
        fs::create_directories(p.parent_path());
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Writes the answer to disk and parses it by its bare name, which is resolved against the
    // program folder. The results land in lyrics_ and covers_, which keep their content from one
    // call to the next unless the test resets them.
    E_access_result Answer(const std::string& bytes, E_search_kind kind, Cstr_w& message) {
        WriteFile(dirs_.ProgramDir() / "answer.txt", bytes);
        return ParseAccessResponse(u"answer.txt", kind, lyrics_, covers_, message);
    }

    test::ScopedProgramDir dirs_;
    C_lyrics_engines lyrics_;
    C_vector<C_cover_engine> covers_;
};

// The fetched flag is left out on purpose of the comparison's scope: these are the fields that the
// stored file carries.
void ExpectEmpty(const C_lyrics_engines& l) {
    EXPECT_EQ(l.version, 0);
    EXPECT_EQ(l.flags, 0);
    EXPECT_EQ(l.search_template.Length(), 0u);
    EXPECT_EQ(l.link_patterns.Length(), 0u);
    EXPECT_EQ(l.sites.Count(), 0);
}

TEST_F(LyricsEnginesTest, FileRoundTripAndEveryCutEmptiesTheList) {
    C_lyrics_engines saved;
    saved.version = -7;
    saved.search_template = "127.0.0.1:8/s?a=@0&t=@2";
    saved.link_patterns = "<a class=r href=@";
    saved.flags = 1;
    saved.fetched = true;
    const char* sites[3][3] = {
        {"127.0.0.1:8", "<pre>@", "</pre>"}, {"b.example", "<div id=l>@", "</div>"}, {"c", "", ""}};
    for (auto& s : sites)
        saved.sites.PushBack(C_lyrics_engine{s[0], s[1], s[2]});
    SaveLyricsEngines(saved);

    // The order of the file: version, search template, link patterns, flags, the number of sites,
    // then three strings for each site. The version is signed and -7 is stored as F9 FF FF FF.
    std::string expected =
        Le32(uint32_t(-7)) + Str("127.0.0.1:8/s?a=@0&t=@2") + Str("<a class=r href=@") + Le32(1) + Le32(3);
    for (auto& s : sites)
        expected += Str(s[0]) + Str(s[1]) + Str(s[2]);
    const std::string bytes = test::TempDir::Read(File());
    ASSERT_EQ(bytes, expected);

    C_lyrics_engines loaded;
    // Set beforehand so that the check after the load means something: the flag is not in the
    // file, and loading must reset it.
    loaded.fetched = true;
    ASSERT_TRUE(LoadLyricsEngines(loaded));
    EXPECT_FALSE(loaded.fetched);
    EXPECT_EQ(loaded.version, -7);
    EXPECT_EQ(loaded.flags, 1);
    EXPECT_TRUE(loaded.search_template == saved.search_template);
    EXPECT_TRUE(loaded.link_patterns == saved.link_patterns);
    ASSERT_EQ(loaded.sites.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(loaded.sites[i].host.Text(), sites[i][0]);
        EXPECT_STREQ(loaded.sites[i].start_patterns.Text(), sites[i][1]);
        EXPECT_STREQ(loaded.sites[i].end_pattern.Text(), sites[i][2]);
    }

    // Every length from 0 to one byte short is tried, so the cut falls inside each integer and
    // each string at least once.
    for (size_t n = 0; n < bytes.size(); ++n) {
        WriteFile(File(), bytes.substr(0, n));
        // Starts from a full list, so a load that merely gave up without clearing would be caught.
        C_lyrics_engines l = saved;
        EXPECT_FALSE(LoadLyricsEngines(l)) << "cut at " << n;
        ExpectEmpty(l);
    }
    fs::remove(File());
    EXPECT_FALSE(LoadLyricsEngines(loaded));
    ExpectEmpty(loaded);
}

TEST_F(LyricsEnginesTest, StoredOddities) {
    // A 16-bit string is skipped (the field stays empty); a count of 0xFFFFFFFF reserves nothing
    // and fails at the first missing site.
    WriteFile(File(), Le32(3) + Le32(0x80000002) + "xxxx" + Str("p@") + Le32(0) + Le32(1) + Str("h") +
                          Str("s") + Str("e"));
    C_lyrics_engines l;
    // The top bit of the length marks the 16-bit string and the rest counts its characters: 2 of
    // them take the 4 bytes "xxxx". Skipping any other number of bytes would misread "p@" and all
    // that follows.
    ASSERT_TRUE(LoadLyricsEngines(l));
    EXPECT_EQ(l.search_template.Length(), 0u);
    EXPECT_STREQ(l.link_patterns.Text(), "p@");
    EXPECT_EQ(l.sites.Count(), 1);

    WriteFile(File(),
              Le32(3) + Str("t") + Str("p") + Le32(0) + Le32(0xFFFFFFFF) + Str("h") + Str("s") + Str("e"));
    // The list still holds the site of the load before, and the one complete site in this file is
    // read before the failure; neither may remain.
    EXPECT_FALSE(LoadLyricsEngines(l));
    ExpectEmpty(l);
}

TEST_F(LyricsEnginesTest, AccessRequestUrl) {
    C_lyrics_engines l;
    l.version = 12;
    struct S_row {
        E_search_kind kind;
        const char16_t* language;
        const char* url;
    };
    // The language is taken from the fifth and sixth characters, so "abcdde-more" gives "de".
    // Anything but two lower-case letters there, a shorter text or a null pointer falls back to
    // "lo". The lyrics request carries the list's version, here 12; the cover request has a fixed
    // cc=1.
    const S_row rows[] = {
        {SEARCH_LYRICS, u"xxxxen",
         "http://127.0.0.1:99/internal/tuneloft/access.php?lrc=12&pl=PPC&v=210&sh=en"},
        {SEARCH_COVERS, u"abcdde-more",
         "http://127.0.0.1:99/internal/tuneloft/access.php?cc=1&pl=PPC&v=210&sh=de"},
        {SEARCH_LYRICS, u"xxxxEN",
         "http://127.0.0.1:99/internal/tuneloft/access.php?lrc=12&pl=PPC&v=210&sh=lo"},
        {SEARCH_LYRICS, u"xxxxe",
         "http://127.0.0.1:99/internal/tuneloft/access.php?lrc=12&pl=PPC&v=210&sh=lo"},
        {SEARCH_LYRICS, u"xxxxe1",
         "http://127.0.0.1:99/internal/tuneloft/access.php?lrc=12&pl=PPC&v=210&sh=lo"},
        {SEARCH_COVERS, nullptr, "http://127.0.0.1:99/internal/tuneloft/access.php?cc=1&pl=PPC&v=210&sh=lo"},
    };
    for (const S_row& r : rows)
        EXPECT_STREQ(MakeAccessRequestUrl("127.0.0.1:99", r.kind, l, r.language).Text(), r.url);
}

TEST_F(LyricsEnginesTest, WhenTheAccessServiceIsAsked) {
    C_lyrics_engines l;
    C_vector<C_cover_engine> covers;
    // An empty template loads the file, and the request is made all the same.
    C_lyrics_engines stored;
    stored.search_template = "s/@2";
    SaveLyricsEngines(stored);
    EXPECT_TRUE(NeedsAccessRequest(SEARCH_LYRICS, l, covers));
    EXPECT_STREQ(l.search_template.Text(), "s/@2");
    // A filled template does not settle it: the load leaves fetched unset, and for lyrics the
    // request is wanted until that flag is set.
    EXPECT_TRUE(NeedsAccessRequest(SEARCH_LYRICS, l, covers));
    l.fetched = true;
    EXPECT_FALSE(NeedsAccessRequest(SEARCH_LYRICS, l, covers));

    // Covers go by their own list and not by the flag set above: an empty list asks, and a single
    // entry is enough to stop it.
    EXPECT_TRUE(NeedsAccessRequest(SEARCH_COVERS, l, covers));
    covers.PushBack(C_cover_engine{"c/@1", "x@"});
    EXPECT_FALSE(NeedsAccessRequest(SEARCH_COVERS, l, covers));
}

TEST_F(LyricsEnginesTest, AccessAnswers) {
    struct S_row {
        const char* name;
        E_search_kind kind;
        std::string answer;
        E_access_result result;
        std::u16string message;
        int sites, covers;
    };
    // Longer than the 511 characters that the expected message keeps of it.
    const std::string cap(600, 'z');
    // A first byte of '0' brings a message: blanks after it and the CR are dropped, and an LF
    // follows the first line even when nothing else does. '1' brings a new list and '2' confirms
    // the stored one. Sites are read three lines at a time and covers two, past comments and empty
    // lines, so the closing "left" and "over" make no site and "lone" makes no cover.
    const S_row rows[] = {
        {"message", SEARCH_LYRICS, "0  Please update\r\nline two\nline three", ACCESS_MESSAGE,
         u"Please update\nline two\nline three", 1, 0},
        {"message cap", SEARCH_LYRICS, "0x\n" + cap, ACCESS_MESSAGE, u"x\n" + std::u16string(511, u'z'), 1,
         0},
        {"message bytes are 8-bit", SEARCH_LYRICS, "0\xE9t\xE9", ACCESS_MESSAGE, u"\u00E9t\u00E9\n", 1, 0},
        {"error code", SEARCH_LYRICS, "err:42\nrest", ACCESS_MESSAGE, u"Error code: 42", 1, 0},
        {"error code, upper case", SEARCH_COVERS, "ERR:7", ACCESS_MESSAGE, u"Error code: 7", 1, 1},
        {"other answer", SEARCH_LYRICS, "<html>", ACCESS_FAILED, u"", 1, 0},
        {"empty answer", SEARCH_LYRICS, "", ACCESS_FAILED, u"", 1, 0},
        {"new lyrics list, comments and leftovers", SEARCH_LYRICS,
         "1\n5 1\nh:1/s?q=@2\n<a href=@\n;comment\n\nh:1\n<pre>@\n</pre>\n; x\nb\n\nbs@\nbe\nleft\nover\n",
         ACCESS_SEARCH, u"", 2, 0},
        {"stored list is current", SEARCH_LYRICS, "2\n", ACCESS_SEARCH, u"", 1, 0},
        {"cover pairs, comments and a lone template", SEARCH_COVERS,
         "1\n3\nc1/@1\n;c\nimg src=@\n\nc2/@0\nx@@\"\nlone\n", ACCESS_SEARCH, u"", 1, 2},
        {"no covers", SEARCH_COVERS, "2\n3\n;only a comment\n", ACCESS_FAILED, u"", 1, 0},
    };
    for (const S_row& r : rows) {
        // Each row starts from one "old" entry in both lists, so a count of 1 afterwards means the
        // list was left alone. Clearing also resets the fetched flag that an earlier row may have
        // set.
        ClearLyricsEngines(lyrics_);
        lyrics_.search_template = "old";
        lyrics_.sites.PushBack(C_lyrics_engine{"old", "", ""});
        covers_.Clear();
        covers_.PushBack(C_cover_engine{"old", "old"});
        Cstr_w message;
        EXPECT_EQ(Answer(r.answer, r.kind, message), r.result) << r.name;
        EXPECT_EQ(std::u16string(message.Text()), r.message) << r.name;
        // The answer file is removed whatever the outcome, also after a message or a failure.
        EXPECT_FALSE(fs::exists(dirs_.ProgramDir() / "answer.txt")) << r.name;
        EXPECT_EQ(lyrics_.sites.Count(), r.sites) << r.name;
        // The rows for lyrics have 0 here although the old cover is still in the list, so the
        // count is compared for cover rows alone.
        if (r.kind == SEARCH_COVERS) {
            EXPECT_EQ(covers_.Count(), r.covers) << r.name;
        }
        EXPECT_EQ(lyrics_.fetched, r.result == ACCESS_SEARCH && r.kind == SEARCH_LYRICS) << r.name;
    }
}

TEST_F(LyricsEnginesTest, ANewListIsParsedAndSaved) {
    Cstr_w message;
    ASSERT_EQ(
        Answer("1\n5 1\nh:1/s?q=@2\n<a href=@\nH:1\n<pre>@\n</pre>\nb\nbs@\nbe\n", SEARCH_LYRICS, message),
        ACCESS_SEARCH);
    C_lyrics_engines stored;
    ASSERT_TRUE(LoadLyricsEngines(stored));
    // Memory and file are held to the same values, which shows that the list was saved as it was
    // parsed. "5 1" is the version and the flags, and the host keeps its upper case.
    for (const C_lyrics_engines* l : {&lyrics_, &stored}) {
        EXPECT_EQ(l->version, 5);
        EXPECT_EQ(l->flags, 1);
        EXPECT_STREQ(l->search_template.Text(), "h:1/s?q=@2");
        EXPECT_STREQ(l->link_patterns.Text(), "<a href=@");
        ASSERT_EQ(l->sites.Count(), 2);
        EXPECT_STREQ(l->sites[0].host.Text(), "H:1");
        EXPECT_STREQ(l->sites[1].end_pattern.Text(), "be");
    }
    // A '2' keeps what is stored and in memory.
    ASSERT_EQ(Answer("2\n", SEARCH_LYRICS, message), ACCESS_SEARCH);
    EXPECT_EQ(lyrics_.sites.Count(), 2);
    EXPECT_TRUE(lyrics_.fetched);
}

TEST_F(LyricsEnginesTest, MutatedAnswersAndFiles) {
    std::mt19937 random(31);
    const std::string answers[] = {
        "1\n5 1\nh:1/s?q=@2\n<a href=@\nh:1\n<pre>@\n</pre>\n",
        "1\n3\nc1/@1\nimg src=@\n",
        "0 message\nrest",
    };
    C_lyrics_engines good;
    good.search_template = "t@2";
    good.sites.PushBack(C_lyrics_engine{"h", "s@", "e"});
    SaveLyricsEngines(good);
    const std::string file = test::TempDir::Read(File());
    for (int round = 0; round < 400; ++round) {
        // The kind passed to the parser below follows the same remainder: the cover answer is the
        // one at index 1.
        std::string a = answers[round % 3];
        std::string f = file;
        for (std::string* s : {&a, &f}) {
            int edits = 1 + int(random() % 4);
            // The check for an empty string guards the remainder below: erasing can use up a short
            // answer before all the edits are done, and a size of 0 would divide by zero.
            for (int e = 0; e < edits && !s->empty(); ++e) {
                size_t at = random() % s->size();
                switch (random() % 3) {
                case 0:
                    (*s)[at] = char(random());
                    break;
                case 1:
                    s->erase(at, 1 + random() % 8);
                    break;
                default:
                    // A run of up to 600 equal bytes, so four edits can add 2400 and push a
                    // message well past its cap.
                    s->insert(at, std::string(1 + random() % 600, char(random())));
                    break;
                }
            }
        }
        Cstr_w message;
        E_access_result r = Answer(a, round % 3 == 1 ? SEARCH_COVERS : SEARCH_LYRICS, message);
        EXPECT_LE(int(r), 2);
        // The inserted runs can be longer than this, so the bound holds because the parser cuts
        // the message and not because the input is short.
        EXPECT_LE(message.Length(), 1100u);
        WriteFile(File(), f);
        C_lyrics_engines l;
        // Damaged bytes may still form a valid file, so success is allowed; after a failure
        // nothing of the damaged list may be left.
        if (!LoadLyricsEngines(l))
            ExpectEmpty(l);
    }
}

} // namespace
