// Tests of the tracker-module model: packed rows, the loader table, the MOD, S3M, XM and IT loaders
// against the fixtures of make_modules.py, the sample-data pass, IT decompression and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "audio/module/engine.h"
#include "audio/module/it_decompress.h"
#include "audio/module/load_it.h"
#include "audio/module/mixer.h"
#include "audio/module/module.h"
#include "base/platform/host_path.h"
#include "support/memory_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using test::C_memory_file;

// The fixture folder, written once per test process by make_modules.py.
const fs::path& FixtureDir() {
    // The two statics are set up in this order on the first call: the lambda that runs the script
    // needs the folder to exist. The folder object lives until the process ends, so the returned
    // reference stays valid for all tests.
    static test::TempDir dir;
    static bool made = [] {
        // The single quotes keep a path with spaces in it as one shell argument.
        std::string cmd = std::string("/usr/bin/python3 '") + TUNELOFT_TEST_SOURCE_DIR +
                          "/audio/make_modules.py' '" + dir.Path().string() + "'";
        return std::system(cmd.c_str()) == 0;
    }();
    // This is EXPECT and not ASSERT because ASSERT needs a function that returns void. It runs on
    // each call, so after a failed script each test that asks for the folder reports it, not just
    // the first one.
    EXPECT_TRUE(made);
    return dir.Path();
}

std::string Fixture(const std::string& name) {
    std::string bytes = test::TempDir::Read(FixtureDir() / name);
    // An empty string counts as a failed read. The check is non-fatal because the function returns
    // a value, so the caller goes on with no bytes.
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

// Lists the files to load and leaves out the .expect files that describe them.
std::vector<std::string> ModuleFixtures() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FixtureDir()))
        if (entry.path().extension() != ".expect")
            names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no fixed order. The mutation test draws from one
    // random sequence across all names, so without the sort a failing round could not be repeated.
    std::sort(names.begin(), names.end());
    return names;
}

std::u16string Extension(const std::string& name) {
    // For a name without a dot rfind gives npos, and npos + 1 wraps to 0, so the whole name is
    // taken as the extension.
    std::string ext = name.substr(name.rfind('.') + 1);
    return std::u16string(ext.begin(), ext.end());
}

// Runs the two passes of a load over one file object. The sample pass may go on from the position
// the loader left, so the file must not be reopened or rewound between them. With with_data false
// the samples keep the lengths of the header and have no data, and CheckInvariants must then be
// told so.
bool Load(C_module& m, const std::string& bytes, const std::u16string& extension, bool with_data = true) {
    C_memory_file file(bytes);
    bool ok = LoadModule(m, file, extension.c_str());
    if (ok && with_data)
        ReadSampleData(m, file);
    return ok;
}

// Keeps only the low byte of each character, which is enough to compare ASCII titles and names.
std::string Narrow(const Cstr_w& s) {
    std::string out;
    for (unsigned i = 0; i < s.Length(); ++i)
        out += char(s.Text()[i]);
    return out;
}

std::string Hex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// The codes of a row record as hex, "-" for an empty row.
std::string RowHex(const uint8_t* record) {
    // The low five bits of the first byte are the record's length with that byte included; the top
    // three are its repeat count. 0x25 is a record of 5 bytes and so has 4 code bytes to print,
    // while 0x01 has none.
    int len = record[0] & 31;
    return len <= 1 ? "-" : Hex(record + 1, size_t(len - 1));
}

// What the engine relies on in every module that loads, damaged or not.
void CheckInvariants(const C_module& m, bool with_data) {
    // A failed ASSERT leaves only this function, not its caller. A caller that goes on to use the
    // module in ways that need these bounds has to ask HasFatalFailure first.
    ASSERT_GE(m.channel_count, 1u);
    ASSERT_LE(m.channel_count, MODULE_MAX_CHANNELS);
    ASSERT_LE(m.order_count, MODULE_MAX_ORDERS);
    ASSERT_GE(m.initial_speed, 1);
    ASSERT_GE(m.initial_tempo, 1);
    // No lower bound is set for order_count, so a module without orders passes; the patterns of
    // those it has must exist.
    for (uint32_t i = 0; i < m.order_count; ++i)
        ASSERT_LT(m.orders[i].pattern, m.pattern_count) << "order " << i;
    ASSERT_EQ(uint32_t(m.rows.Count()), m.pattern_count);
    ASSERT_EQ(uint32_t(m.streams.Count()), m.pattern_count * m.channel_count);
    for (const C_buffer<uint8_t>& s : m.streams) {
        // A stream with no bytes at all is allowed and stands for a channel without rows;
        // FindPackedRow returns null for it.
        if (s.IsEmpty())
            continue;
        int pos = 0;
        // Walks the records as a reader would. A length of 0 with repeat bits set would keep the
        // walk in place for good, so it is refused, and a record must leave room for the final
        // zero. In {0xE1, 0} the record has length 1, and 0 + 1 <= 2 - 1 holds.
        while (pos < s.Count() && s[pos]) {
            int len = s[pos] & 31;
            ASSERT_GE(len, 1);
            ASSERT_LE(pos + len, s.Count() - 1) << "record past the stream's terminator";
            // The decoded codes are not compared with anything. The call is here so that a record
            // that leads the reader out of bounds shows up under the sanitizers.
            C_packed_code codes[MAX_PACKED_CODES];
            ReadPackedCodes(s.Data() + pos, codes);
            pos += len;
        }
        ASSERT_EQ(pos, s.Count() - 1) << "the terminator is the last byte";
    }
    ASSERT_EQ(uint32_t(m.instruments.Count()), m.instrument_count);
    for (const C_module_instrument& ins : m.instruments) {
        for (uint8_t note : ins.note_of_note)
            ASSERT_LT(note, MODULE_NOTES);
        for (const C_module_envelope* e :
             {&ins.volume_envelope, &ins.panning_envelope, &ins.pitch_envelope}) {
            // With loop_end below the point count and loop_start not above loop_end, all three
            // indices name a point that exists. An envelope without points has no valid index, so
            // its flags must be 0 to keep it from being used.
            ASSERT_LE(e->point_count, MODULE_ENVELOPE_POINTS);
            if (e->point_count) {
                ASSERT_LT(e->sustain_point, e->point_count);
                ASSERT_LT(e->loop_end, e->point_count);
                ASSERT_LE(e->loop_start, e->loop_end);
            } else {
                ASSERT_EQ(e->flags, 0);
            }
        }
        // The whole arrays are checked, slots past point_count included, so unused points must
        // also hold a value from 0 to 256.
        for (int k = 0; k < MODULE_ENVELOPE_POINTS; ++k) {
            ASSERT_GE(ins.volume_envelope.points[k].value, 0);
            ASSERT_LE(ins.volume_envelope.points[k].value, 256);
            ASSERT_GE(ins.panning_envelope.points[k].value, 0);
            ASSERT_LE(ins.panning_envelope.points[k].value, 256);
        }
    }
    ASSERT_EQ(uint32_t(m.samples.Count()), m.sample_count);
    for (const C_smart_ptr<C_module_sample>& s : m.samples) {
        // The end is bounded even when the sample does not loop. With the loop flag set the loop
        // must hold at least one frame, since a start equal to the end would give the mixer
        // nothing to advance over.
        ASSERT_LE(s->loop_end, s->length);
        if (s->flags & C_module_sample::FLAG_LOOP) {
            ASSERT_LT(s->loop_start, s->loop_end);
        }
        if (with_data) {
            // After the data pass the length is the number of frames that were really read, one
            // signed byte for each, and no longer what the header claimed.
            ASSERT_EQ(uint32_t(s->data.Count()), s->length);
        }
    }
}

// Runs of blanks count as one separator and a blank line gives no words. Text that may hold spaces
// itself, such as a title, must therefore be taken from the raw line.
std::vector<std::string> Split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string t; in >> t;)
        out.push_back(t);
    return out;
}

// Looks a field up by the name used in the .expect file and returns it as 32 bits. A signed value
// is widened before the cast, so a relative_note of -11 becomes 0xFFFFFFF5, the same bits that
// CheckFixture gets from the text "-11".
uint32_t SampleField(const C_module_sample& s, const std::string& field) {
    static const std::map<std::string, uint32_t (*)(const C_module_sample&)> fields = {
        {"length", [](const C_module_sample& s) { return s.length; }},
        {"loop_start", [](const C_module_sample& s) { return s.loop_start; }},
        {"loop_end", [](const C_module_sample& s) { return s.loop_end; }},
        {"flags", [](const C_module_sample& s) { return s.flags; }},
        {"c_speed", [](const C_module_sample& s) { return uint32_t(s.c_speed); }},
        {"relative_note", [](const C_module_sample& s) { return uint32_t(int32_t(s.relative_note)); }},
        {"volume", [](const C_module_sample& s) { return uint32_t(s.volume); }},
        {"panning", [](const C_module_sample& s) { return uint32_t(s.panning); }},
    };
    auto it = fields.find(field);
    // An unknown name fails the test here and yields 0, so a misspelt field in an .expect file
    // does not go unnoticed.
    EXPECT_NE(it, fields.end()) << field;
    return it == fields.end() ? 0 : it->second(s);
}

// CheckFixture sends each key it does not handle itself to this lookup, so a mistyped key ends as
// a failed expectation too. A new module-wide number needs only a new entry in the map.
uint32_t ModuleField(const C_module& m, const std::string& field) {
    static const std::map<std::string, uint32_t (*)(const C_module&)> fields = {
        {"channels", [](const C_module& m) { return m.channel_count; }},
        {"order_count", [](const C_module& m) { return m.order_count; }},
        {"pattern_count", [](const C_module& m) { return m.pattern_count; }},
        {"instrument_count", [](const C_module& m) { return m.instrument_count; }},
        {"sample_count", [](const C_module& m) { return m.sample_count; }},
        {"speed", [](const C_module& m) { return uint32_t(m.initial_speed); }},
        {"tempo", [](const C_module& m) { return uint32_t(m.initial_tempo); }},
        {"global_volume", [](const C_module& m) { return uint32_t(m.initial_global_volume); }},
        {"flags", [](const C_module& m) { return uint32_t(m.flags); }},
    };
    auto it = fields.find(field);
    EXPECT_NE(it, fields.end()) << field;
    return it == fields.end() ? 0 : it->second(m);
}

const C_module_envelope& Envelope(const C_module_instrument& ins, const std::string& kind) {
    // Only "vol" and "pan" are tested for; any other word selects the pitch envelope.
    return kind == "vol" ? ins.volume_envelope : kind == "pan" ? ins.panning_envelope : ins.pitch_envelope;
}

// Loads a fixture and compares the module with every line of its .expect file.
void CheckFixture(const std::string& name) {
    SCOPED_TRACE(name);
    std::string bytes = Fixture(name);
    // The file is read to the end before the module is loaded, because a "load 0" line may stand
    // anywhere and decides whether the load has to fail. Without such a line the load has to
    // succeed.
    std::ifstream in(FixtureDir() / (name + ".expect"));
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> raw;
    bool expect_load = true;
    for (std::string line; std::getline(in, line);) {
        auto t = Split(line);
        if (t.empty())
            continue;
        if (t[0] == "load")
            expect_load = t[1] == "1";
        // The words and the raw line go into two lists under the same index. Blank lines are
        // skipped in both, so the lists stay in step.
        lines.push_back(t);
        raw.push_back(line);
    }
    C_module m;
    bool ok = Load(m, bytes, Extension(name));
    // For a fixture that must be refused this is the whole check; its other lines are not looked
    // at.
    ASSERT_EQ(ok, expect_load);
    if (!ok)
        return;
    CheckInvariants(m, true);
    std::map<std::pair<uint32_t, uint32_t>, std::set<uint32_t>> listed_rows;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& t = lines[i];
        SCOPED_TRACE(raw[i]);
        // Base 0 accepts decimal and 0x numbers alike. at() throws when a line has too few words,
        // where [] would read past the vector.
        auto n = [&](size_t k) { return uint32_t(std::stoul(t.at(k), nullptr, 0)); };
        const std::string& key = t[0];
        // The load line has been dealt with above. Its empty branch keeps it from reaching
        // ModuleField, which would report it as an unknown field.
        if (key == "load") {
        } else if (key == "title") {
            // The text starts after "title ", which is 6 characters. A line with nothing behind
            // the key stands for an empty title.
            EXPECT_EQ(Narrow(m.title), raw[i].size() > 6 ? raw[i].substr(6) : "");
        } else if (key == "orders") {
            // Word 0 is the key, so word k belongs to order k - 1. Only the listed orders are
            // compared; their number is a line of its own.
            for (size_t k = 1; k < t.size(); ++k)
                EXPECT_EQ(m.orders[k - 1].pattern, n(k)) << "order " << k - 1;
        } else if (key == "rows") {
            EXPECT_EQ(m.rows[int(n(1))], n(2));
        } else if (key == "panning") {
            EXPECT_EQ(m.default_panning[n(1)], n(2));
        } else if (key == "sample") {
            // The index is checked with ASSERT before it is used, because the next line would
            // otherwise reach past the samples.
            ASSERT_LT(n(1), m.sample_count);
            EXPECT_EQ(SampleField(m.Sample(n(1)), t[2]), uint32_t(std::stol(t[3], nullptr, 0)));
        } else if (key == "sample_name") {
            // The key is 11 characters long, so the search for the index starts behind it and the
            // name begins one space after the index. In "sample_name 3 big drum" the 3 is at 12
            // and the name at 14. An empty name still needs the space after the index, since
            // substr throws when it starts past the end.
            std::string text = raw[i].substr(raw[i].find(t[1], 11) + t[1].size() + 1);
            EXPECT_EQ(Narrow(m.Sample(n(1)).name), text);
        } else if (key == "sample_data") {
            const C_module_sample& s = m.Sample(n(1));
            // The data is viewed as unsigned bytes, because Hex uses the upper half of a byte as
            // an index.
            EXPECT_EQ(Hex(reinterpret_cast<const uint8_t*>(s.data.Data()), size_t(s.data.Count())), t[2]);
        } else if (key == "note_map") {
            const C_module_instrument& ins = m.instruments[int(n(1))];
            EXPECT_EQ(ins.sample_of_note[n(2)], n(3));
            EXPECT_EQ(ins.note_of_note[n(2)], n(4));
        } else if (key == "fadeout") {
            EXPECT_EQ(m.instruments[int(n(1))].fadeout, n(2));
        } else if (key == "envelope") {
            // The words are instrument, kind, flags, point count, sustain point, loop start and
            // loop end, then a tick and a value for each point from word 8 on.
            const C_module_envelope& e = Envelope(m.instruments[int(n(1))], t[2]);
            EXPECT_EQ(e.flags, n(3));
            EXPECT_EQ(e.point_count, n(4));
            EXPECT_EQ(e.sustain_point, n(5));
            EXPECT_EQ(e.loop_start, n(6));
            EXPECT_EQ(e.loop_end, n(7));
            // The number of words has to match before the points are read. An envelope of 3 points
            // takes 8 + 6 = 14 words.
            ASSERT_EQ(t.size(), 8u + 2 * e.point_count);
            for (int k = 0; k < e.point_count; ++k) {
                EXPECT_EQ(e.points[k].tick, int(n(8 + 2 * k))) << "point " << k;
                EXPECT_EQ(e.points[k].value, int(n(9 + 2 * k))) << "point " << k;
            }
        } else if (key == "row") {
            // The words are pattern, channel, row and the record's codes in hex, without its first
            // byte. Repeat counts are thus not compared, only what the row plays.
            uint32_t p = n(1), c = n(2), r = n(3);
            ASSERT_LT(p, m.pattern_count);
            ASSERT_LT(c, m.channel_count);
            const uint8_t* record = FindPackedRow(m.Stream(p, c), r);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(RowHex(record), t[4]);
            // Remembers the row, so that the loop at the end can demand that the others of this
            // stream are empty.
            listed_rows[{p, c}].insert(r);
        } else {
            EXPECT_EQ(ModuleField(m, key), n(1));
        }
    }
    // A stream with at least one listed row must be listed in full: a row left out of the .expect
    // file has to be empty in the module. Streams with no listed row are not looked at here.
    for (const auto& [stream, rows] : listed_rows) {
        for (uint32_t r = 0; r < m.rows[int(stream.first)]; ++r) {
            if (rows.count(r))
                continue;
            const uint8_t* record = FindPackedRow(m.Stream(stream.first, stream.second), r);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(RowHex(record), "-") << "pattern " << stream.first << " channel " << stream.second
                                           << " row " << r << " should be empty";
        }
    }
}

// ---- packed rows ----

struct C_writer_case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*write)(C_packed_row_writer& w);
    // The complete stored bytes, with the zero that ends the stream.
    std::vector<uint8_t> stream;
};

TEST(PackedRows, WriterForms) {
    const C_writer_case cases[] = {
        {"one empty row", [](C_packed_row_writer& w) { w.EndRow(); }, {0x01, 0}},
        {"eight empty rows are one record",
         [](C_packed_row_writer& w) {
             // The top three bits of the first byte count the rows after the first one, so a
             // record covers 8 rows at most. 0xE1 is 7 << 5 | 1: seven repeats of a record of one
             // byte.
             for (int i = 0; i < 8; ++i)
                 w.EndRow();
         },
         {0xE1, 0}},
        {"a ninth starts a new record",
         [](C_packed_row_writer& w) {
             // Eight repeats would not fit into three bits, so the ninth row opens a record
             // although it equals the others.
             for (int i = 0; i < 9; ++i)
                 w.EndRow();
         },
         {0xE1, 0x01, 0}},
        {"zero effect and volume column write nothing",
         [](C_packed_row_writer& w) {
             // Effect 0 with parameter 0 means no effect, so the row stays as short as an
             // untouched one and can merge with empty rows.
             w.Effect(0, 0);
             w.VolumeColumn(0, 0);
             w.EndRow();
         },
         {0x01, 0}},
        {"arpeggio 5 is code 3",
         [](C_packed_row_writer& w) {
             // A parameter other than 0 makes effect 0 a real one. The code is the effect number
             // plus 3 in this table: 0 gives 3 here, and 12 gives 15 below.
             w.Effect(0, 5);
             w.EndRow();
         },
         {0x03, 3, 5, 0}},
        {"identical rows with content share a record",
         [](C_packed_row_writer& w) {
             for (int i = 0; i < 2; ++i) {
                 // Each row gives 4 code bytes, so the record has 5 with its first byte. One
                 // repeat makes that 1 << 5 | 5 = 0x25.
                 w.Note(48);
                 w.Effect(12, 0x20);
                 w.EndRow();
             }
         },
         {0x25, 1, 48, 15, 0x20, 0}},
        {"different rows do not merge",
         [](C_packed_row_writer& w) {
             // Only neighbours with the same codes merge. The empty third row differs from the
             // second and gets the record 0x01.
             w.Note(48);
             w.EndRow();
             w.Note(49);
             w.EndRow();
             w.EndRow();
         },
         {0x03, 1, 48, 0x03, 1, 49, 0x01, 0}},
        {"notes above 119 are dropped, key off kept",
         [](C_packed_row_writer& w) {
             // Note 120 leaves no trace, while the key off is stored as code 1 with 96. The volume
             // column of type 1 is written in spite of its zero parameter, unlike type 0 with 0
             // above. That makes 1 + 2 + 3 = 6 bytes.
             w.Note(120);
             w.Note(MODULE_KEY_OFF);
             w.VolumeColumn(1, 0);
             w.EndRow();
         },
         {0x06, 1, 96, 30, 1, 0, 0}},
        {"a record never exceeds 31 bytes",
         [](C_packed_row_writer& w) {
             // Sixteen codes of 2 bytes and the first byte would need 33, but a five-bit length
             // ends at 31. Fifteen codes fill that exactly and the last one is dropped, not moved
             // to another record.
             for (int i = 0; i < 16; ++i)
                 w.Code(MODULE_CODE_SET_SPEED, uint8_t(i));
             w.EndRow();
         },
         [] {
             std::vector<uint8_t> v = {31};
             for (int i = 0; i < 15; ++i)
                 v.insert(v.end(), {MODULE_CODE_SET_SPEED, uint8_t(i)});
             v.push_back(0);
             return v;
         }()},
    };
    for (const C_writer_case& c : cases) {
        // Each case gets a new writer, so no row of the case before can merge with its first row.
        C_packed_row_writer w;
        c.write(w);
        C_buffer<uint8_t> out;
        w.Store(out);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), c.stream) << c.name;
    }
}

TEST(PackedRows, FindPackedRow) {
    C_packed_row_writer w;
    // The eight empty rows become one record at offset 0 and the note a second one at offset 1.
    // Rows 0 to 7 therefore share one pointer, row 8 gets the next, and row 9 meets the final zero
    // and gives null.
    for (int i = 0; i < 8; ++i)
        w.EndRow();
    w.Note(50);
    w.EndRow();
    C_buffer<uint8_t> s;
    w.Store(s);
    EXPECT_EQ(FindPackedRow(s, 3), s.Data());
    EXPECT_EQ(FindPackedRow(s, 7), s.Data());
    ASSERT_EQ(FindPackedRow(s, 8), s.Data() + 1);
    EXPECT_EQ(FindPackedRow(s, 9), nullptr);
    EXPECT_EQ(FindPackedRow(C_buffer<uint8_t>(), 0), nullptr);
}

// Random rows, with runs of repeats, through the writer and back must give the same codes.
TEST(PackedRows, RoundTrip) {
    // A fixed seed makes a failure repeatable, and the standard fixes the numbers that mt19937
    // gives.
    std::mt19937 rng(12345);
    for (int stream = 0; stream < 50; ++stream) {
        std::vector<std::vector<uint8_t>> rows;
        C_packed_row_writer w;
        int count = 1 + int(rng() % 300);
        for (int r = 0; r < count; ++r) {
            std::vector<uint8_t> codes;
            // About one row in three copies the row before it, so that merged records occur often
            // enough to be tested.
            if (!rows.empty() && rng() % 3 == 0) {
                codes = rows.back();
            } else {
                // At most three codes of up to 3 bytes make a record of at most 10 bytes. The
                // limit of 31 is never reached, so no code is dropped and the comparison can be
                // exact.
                for (int k = int(rng() % 4); k > 0; --k) {
                    uint8_t code = uint8_t(1 + rng() % 52);
                    uint8_t p = uint8_t(rng());
                    // The volume column is the one code here with two parameters. Its type is
                    // drawn from 1 to 7, because type 0 with parameter 0 would write nothing and
                    // the rows would differ.
                    if (code == MODULE_CODE_VOLUME_COLUMN)
                        codes.insert(codes.end(), {code, uint8_t(1 + rng() % 7), p});
                    else
                        codes.insert(codes.end(), {code, p});
                }
            }
            for (size_t i = 0; i < codes.size();) {
                if (codes[i] == MODULE_CODE_VOLUME_COLUMN) {
                    w.VolumeColumn(codes[i + 1], codes[i + 2]);
                    i += 3;
                } else {
                    w.Code(codes[i], codes[i + 1]);
                    i += 2;
                }
            }
            w.EndRow();
            rows.push_back(codes);
        }
        C_buffer<uint8_t> s;
        w.Store(s);
        for (int r = 0; r < count; ++r) {
            const uint8_t* record = FindPackedRow(s, uint32_t(r));
            ASSERT_NE(record, nullptr) << "stream " << stream << " row " << r;
            // The codes are the bytes after the first one, up to the length in its low five bits.
            // A merged record gives the same codes for each of its rows.
            std::vector<uint8_t> back(record + 1, record + (record[0] & 31));
            ASSERT_EQ(back, rows[size_t(r)]) << "stream " << stream << " row " << r;
        }
        EXPECT_EQ(FindPackedRow(s, uint32_t(count)), nullptr);
    }
}

TEST(PackedRows, ReadPackedCodesStopsAtTheRecordEnd) {
    // A record of 6 bytes: note 48, then a volume column cut after its type.
    const uint8_t record[] = {0x05, 1, 48, 30, 3, 0x77};
    // The length in 0x05 takes in the bytes up to the 3, so 0x77 lies outside the record. A reader
    // that ignored the length would return 0x77 as param2.
    C_packed_code codes[MAX_PACKED_CODES];
    ASSERT_EQ(ReadPackedCodes(record, codes), 2);
    EXPECT_EQ(codes[0].code, 1);
    EXPECT_EQ(codes[0].param, 48);
    EXPECT_EQ(codes[1].code, 30);
    EXPECT_EQ(codes[1].param, 3);
    EXPECT_EQ(codes[1].param2, 0) << "a parameter past the record reads as 0";
}

// ---- the model ----

TEST(Module, ResetAndEnvelopeBounds) {
    C_module m;
    EXPECT_EQ(m.initial_global_volume, 64);
    const uint8_t lrrl[] = {0, 255, 255, 0, 0, 255, 255, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(m.default_panning[i], lrrl[i]) << i;
    // The value is changed first, so that the check after Free can tell a real reset from an
    // untouched default.
    m.default_panning[0] = 77;
    m.Free();
    EXPECT_EQ(m.default_panning[0], 0) << "a reused module starts from the default panning";

    C_module_instrument ins;
    EXPECT_EQ(ins.note_of_note[100], 100);
    EXPECT_EQ(ins.volume_envelope.flags, 0);
    C_module_envelope e;
    // All values start out of range to see Bound bring them in together. Sustain 40 and loop end
    // 26 come down to 24, and loop start 30, which was also behind its end, lands on the same
    // point.
    e.flags = C_module_envelope::ON;
    e.point_count = 200;
    e.sustain_point = 40;
    e.loop_start = 30;
    e.loop_end = 26;
    e.Bound();
    EXPECT_EQ(e.point_count, MODULE_ENVELOPE_POINTS);
    EXPECT_EQ(e.sustain_point, 24);
    EXPECT_EQ(e.loop_end, 24);
    EXPECT_EQ(e.loop_start, 24);
    e.point_count = 0;
    e.Bound();
    EXPECT_EQ(e.flags, 0) << "an envelope without points is off";
}

TEST(Module, SetLoopClampsTheEndFirst) {
    struct {
        uint32_t length, start, end;
        bool on;
        uint32_t want_end;
        bool want_loop;
    } cases[] = {
        {100, 10, 50, true, 50, true},  {100, 10, 500, true, 100, true}, {100, 100, 500, true, 100, false},
        {100, 60, 50, true, 50, false}, {100, 10, 50, false, 50, false}, {0, 0, 10, true, 0, false},
    };
    for (const auto& c : cases) {
        C_module_sample s;
        // The length has to be set before SetLoop is called, since the loop end is clamped against
        // it.
        s.length = c.length;
        // For length 100 and a loop from 100 to 500 the end becomes 100 first, and a start of 100
        // is then no longer below it, so there is no loop. Comparing before clamping would let 100
        // < 500 pass and leave a loop of no frames.
        s.SetLoop(c.start, c.end, c.on);
        EXPECT_EQ(s.loop_end, c.want_end) << c.length << " " << c.start << " " << c.end;
        EXPECT_EQ((s.flags & C_module_sample::FLAG_LOOP) != 0, c.want_loop) << c.length << " " << c.start;
    }
}

// ---- the fixtures ----

TEST(ModuleLoader, FixturesMatchWhatTheScriptWrote) {
    std::vector<std::string> names = ModuleFixtures();
    // Without this check an empty folder would let the test pass with nothing compared.
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names)
        CheckFixture(name);
}

TEST(ModuleLoader, LoaderTableMatchesExtensionPrefixes) {
    std::string mod = Fixture("mod_basic.mod");
    std::string xm = Fixture("xm_basic.xm");
    struct {
        const std::string* bytes;
        std::u16string extension;
        bool loads;
        uint32_t channels;
    } cases[] = {
        {&mod, u"mod", true, 4}, {&mod, u"MOD", true, 4},  {&mod, u"Mod", true, 4}, {&mod, u"mod2", true, 4},
        {&mod, u"mo", false, 0}, {&mod, u"wav", false, 0}, {&xm, u"xm", true, 2},
        {&xm, u"XM", true, 2},   {&mod, u"", false, 0},
    };
    // Case does not matter and the table's extension only has to be a prefix, so "mod2" passes and
    // "mo" does not. For "wav", which no loader claims, the load fails outright, although the same
    // bytes do load as "xm" in the next test through their signature.
    for (const auto& c : cases) {
        C_module m;
        std::string ext(c.extension.begin(), c.extension.end());
        ASSERT_EQ(Load(m, *c.bytes, c.extension, false), c.loads) << ext;
        if (c.loads) {
            EXPECT_EQ(m.channel_count, c.channels) << ext;
        }
    }
    C_module m;
    C_memory_file file(mod);
    EXPECT_FALSE(LoadModule(m, file, nullptr));
}

TEST(ModuleLoader, SignatureLoadersTakeFilesTheirExtensionRefuses) {
    // When the loaders of the extension refuse a file, the signature loaders are asked; the
    // 15-sample MOD, which has no signature, is only tried for its own extension.
    struct {
        const char* fixture;
        std::u16string extension, own;
        bool loads;
        uint8_t format;
    } cases[] = {
        {"xm_basic.xm", u"mod", u"xm", true, MODULE_FORMAT_XM},
        {"it_basic.it", u"mod", u"it", true, MODULE_FORMAT_IT},
        {"s3m_basic.s3m", u"mod", u"s3m", true, MODULE_FORMAT_S3M},
        {"mod_basic.mod", u"xm", u"mod", true, MODULE_FORMAT_MOD},
        {"it_basic.it", u"s3m", u"it", true, MODULE_FORMAT_IT},
        {"mod15_st.mod", u"xm", u"mod", false, 0},
        {"mod15_st.mod", u"wav", u"mod", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " as " + std::string(c.extension.begin(), c.extension.end()));
        C_module m, own;
        ASSERT_EQ(Load(m, Fixture(c.fixture), c.extension, false), c.loads);
        // Loading under the fixture's own extension must work in each case, so a refusal above is
        // due to the extension and not to the fixture.
        ASSERT_TRUE(Load(own, Fixture(c.fixture), c.own, false));
        if (!c.loads)
            continue;
        // The same module as under its own extension.
        EXPECT_EQ(m.format, c.format);
        EXPECT_EQ(m.channel_count, own.channel_count);
        EXPECT_EQ(m.order_count, own.order_count);
        EXPECT_EQ(m.sample_count, own.sample_count);
    }
    // Bytes that are no module of any signature fall through to the 15-sample loader.
    C_module zeros;
    // 700 bytes end before offset 1080, where a MOD signature would stand. The 15 instruments show
    // which loader took the file.
    ASSERT_TRUE(Load(zeros, std::string(700, '\0'), u"mod"));
    EXPECT_EQ(zeros.instrument_count, 15u);
}

TEST(ModuleLoader, ModSignatures) {
    struct {
        const char* id;
        uint32_t channels;
    } cases[] = {{"M.K.", 4}, {"8CHN", 8},  {"    ", 4}, {"CD81", 8}, {"32CH", 32},
                 {"2CHN", 2}, {"16CN", 16}, {"OKTA", 8}, {"M.K!", 0}, {"9CHN", 0}};
    for (const auto& c : cases) {
        // 1084 bytes reach to the end of the signature. Behind them is room for one pattern of 64
        // rows with 4 bytes per channel, sized for 32 channels, the widest case, so that each
        // signature finds its first pattern complete.
        std::string bytes(1084 + 64 * 4 * 32, '\0');
        std::memcpy(&bytes[1080], c.id, 4);
        // create() hands over ownership of the loader. The test relies on the table's order: entry
        // 0 must stay the MOD loader that goes by signature.
        std::unique_ptr<C_module_loader> loader(MODULE_LOADERS[0].create());
        C_memory_file file(bytes);
        ASSERT_EQ(loader->Detect(file), c.channels != 0) << c.id;
        if (!c.channels)
            continue;
        C_module m;
        // Detect has read from the file, so the position is set back before Load reads it from the
        // start.
        file.Seek(0);
        ASSERT_TRUE(loader->Load(m, file)) << c.id;
        EXPECT_EQ(m.channel_count, c.channels) << c.id;
    }
    // The signature takes bytes 1080 to 1083, so a file of 1083 bytes lacks the last of them and
    // Detect has to refuse it.
    std::string short_file(1083, '\0');
    std::memcpy(&short_file[1080], "M.K", 3);
    std::unique_ptr<C_module_loader> loader(MODULE_LOADERS[0].create());
    C_memory_file file(short_file);
    EXPECT_FALSE(loader->Detect(file)) << "1083 bytes cannot hold a signature";
}

// 15-sample detection over a header with one sample whose fields the cases set.
TEST(ModuleLoader, Mod15Detection) {
    struct C_case {
        const char* what;
        const char* name;
        // Sample sizes in a MOD header are counted in words of 2 bytes and stored high byte first,
        // which is why they are written in two parts below.
        uint16_t length, loop_start, loop_length;
        uint8_t finetune, volume, restart;
        bool detected;
    } cases[] = {
        {"a plain st- module", "st-01", 100, 0, 1, 0, 64, 0, true},
        {"restart above 127", "st-01", 100, 0, 1, 0, 64, 128, false},
        {"nonzero finetune", "st-01", 100, 0, 1, 1, 64, 0, false},
        {"volume above 64", "st-01", 100, 0, 1, 0, 65, 0, false},
        {"length above 32768 words", "st-01", 40000, 0, 1, 0, 64, 0, false},
        {"a letter name with a loop past the end", "piano", 100, 100, 20, 0, 64, 0, true},
        {"a letter name, scanned to the end", "piano", 100, 0, 1, 0, 64, 0, true},
    };
    for (const C_case& c : cases) {
        // A 15-sample header is 20 bytes of title, 15 sample headers of 30, the song length and
        // the restart byte, and 128 orders: 600 in all.
        std::string h(600, '\0');
        std::memcpy(&h[20], c.name, std::strlen(c.name));
        // The first sample header starts at 20 and its name takes 22 bytes; the length, finetune,
        // volume, loop start and loop length follow.
        h[20 + 22] = char(c.length >> 8);
        h[20 + 23] = char(c.length);
        h[20 + 24] = char(c.finetune);
        h[20 + 25] = char(c.volume);
        h[20 + 26] = char(c.loop_start >> 8);
        h[20 + 27] = char(c.loop_start);
        h[20 + 28] = char(c.loop_length >> 8);
        h[20 + 29] = char(c.loop_length);
        // The song length stands at 20 + 15 * 30 = 470 and the restart byte right behind it.
        h[470] = 1;
        h[471] = char(c.restart);
        // Entry 4 of the table must stay the 15-sample loader for this test.
        std::unique_ptr<C_module_loader> loader(MODULE_LOADERS[4].create());
        C_memory_file file(h);
        EXPECT_EQ(loader->Detect(file), c.detected) << c.what;
    }
}

// ---- sample data ----

struct C_sample_case {
    const char* what;
    std::string bytes;
    // Set on the sample as a format loader would leave them before the data pass. Length and loop
    // are in frames, not bytes, so 3 frames of 16-bit data take 6 bytes.
    uint32_t flags, length, offset, loop_start, loop_end;
    // The expected frames, always 8-bit signed whatever the file held. Their number is also the
    // length expected after the pass.
    std::vector<int8_t> data;
    uint32_t want_loop_start, want_loop_end;
};

TEST(ModuleSampleData, Forms) {
    using S = C_module_sample;
    // Unsigned bytes are shifted by 128, so 0x80 becomes 0 and 0x00 becomes -128. 16-bit data is
    // low byte first: 34 12 is 0x1234 and keeps 0x12. Deltas are summed: 5, 5, -5 give 5, 10, 5,
    // and 0x0100, 0x0100, 0xFE00 give 0x0100, 0x0200, 0, whose high bytes are 1, 2, 0. Strings
    // with zero bytes need their size stated, as a literal would end at the first zero.
    const C_sample_case cases[] = {
        {"8-bit unsigned", std::string("\x80\x81\x7f\x00", 4), 0, 4, 0, 0, 0, {0, 1, -1, -128}, 0, 0},
        {"8-bit signed", "\x80\x01", S::FLAG_SIGNED, 2, 0, 0, 0, {-128, 1}, 0, 0},
        {"16-bit keeps the high byte",
         std::string("\x34\x12\xff\x80\x00\x00", 6),
         S::FLAG_16BIT | S::FLAG_SIGNED,
         3,
         0,
         0,
         0,
         {0x12, -128, 0},
         0,
         0},
        {"8-bit delta", "\x05\x05\xfb", S::FLAG_SIGNED | S::FLAG_DELTA, 3, 0, 0, 0, {5, 10, 5}, 0, 0},
        {"16-bit delta",
         std::string("\x00\x01\x00\x01\x00\xfe", 6),
         S::FLAG_16BIT | S::FLAG_SIGNED | S::FLAG_DELTA,
         3,
         0,
         0,
         0,
         {1, 2, 0},
         0,
         0},
        {"at a file offset", "xxAB", S::FLAG_SIGNED, 2, 2, 0, 0, {'A', 'B'}, 0, 0},
        {"without the loop flag the loop starts at 0",
         "abcd",
         S::FLAG_SIGNED,
         4,
         0,
         2,
         4,
         {'a', 'b', 'c', 'd'},
         0,
         4},
        {"a length the file cannot hold is capped, and the loop with it",
         "abcd",
         S::FLAG_SIGNED | S::FLAG_LOOP,
         0xFFFFFFFF,
         0,
         1,
         3000,
         {'a', 'b', 'c', 'd'},
         1,
         4},
        {"an odd byte of 16-bit data is no sample",
         std::string("\x00\x10\x00", 3),
         S::FLAG_16BIT | S::FLAG_SIGNED,
         100,
         0,
         0,
         0,
         {0x10},
         0,
         0},
        {"an offset past the end reads nothing", "ab", S::FLAG_SIGNED | S::FLAG_LOOP, 10, 50, 0, 5, {}, 0, 0},
    };
    for (const C_sample_case& c : cases) {
        C_module m;
        m.AllocateSamples(1);
        C_module_sample& s = m.Sample(0);
        s.flags = c.flags;
        s.length = c.length;
        s.file_offset = c.offset;
        s.loop_start = c.loop_start;
        s.loop_end = c.loop_end;
        C_memory_file file(c.bytes);
        ReadSampleData(m, file);
        std::vector<int8_t> got(s.data.begin(), s.data.end());
        EXPECT_EQ(got, c.data) << c.what;
        // The length must have come down to what the file held. A claimed 0xFFFFFFFF becomes 4 and
        // takes the loop end from 3000 to 4 with it; an offset of 50 in a file of 2 bytes leaves 0
        // for all three.
        EXPECT_EQ(s.length, c.data.size()) << c.what;
        EXPECT_EQ(s.loop_start, c.want_loop_start) << c.what;
        EXPECT_EQ(s.loop_end, c.want_loop_end) << c.what;
    }
}

TEST(ModuleSampleData, SamplesFollowEachOtherAtTheCurrentPosition) {
    C_module m;
    m.AllocateSamples(3);
    // No offsets are set, so each sample starts where the one before ended: "ab", then nothing for
    // the empty one, then "cde". An empty sample must not move the position.
    m.Sample(0).length = 2;
    m.Sample(1).length = 0;
    m.Sample(2).length = 3;
    for (uint32_t i = 0; i < 3; ++i)
        m.Sample(i).flags = C_module_sample::FLAG_SIGNED;
    C_memory_file file("abcde");
    ReadSampleData(m, file);
    EXPECT_EQ(std::string(m.Sample(0).data.begin(), m.Sample(0).data.end()), "ab");
    EXPECT_TRUE(m.Sample(1).data.IsEmpty());
    EXPECT_EQ(std::string(m.Sample(2).data.begin(), m.Sample(2).data.end()), "cde");
}

// ---- IT decompression ----

// Bits written least significant first, as the compressed blocks hold them.
class C_bits {
public:
    // Appends the low n bits of v and opens a new byte whenever the last one is full. Put(5, 9)
    // gives the bytes 05 00, and the next value starts at bit 1 of the second byte.
    C_bits& Put(uint32_t v, int n) {
        for (int k = 0; k < n; ++k, ++count_) {
            if (count_ % 8 == 0)
                bytes_.push_back(0);
            bytes_.back() = uint8_t(bytes_.back() | ((v >> k) & 1) << (count_ % 8));
        }
        return *this;
    }
    // A block with its 16-bit length (or a stated one).
    std::string Block(int stated = -1) const {
        // A stated length larger than the data imitates a block that the end of the file cuts off.
        size_t n = stated < 0 ? bytes_.size() : size_t(stated);
        return std::string{char(n & 255), char(n >> 8)} + std::string(bytes_.begin(), bytes_.end());
    }

private:
    std::vector<uint8_t> bytes_;
    // Bits written so far; bytes_ holds as many bytes as they need, rounded up.
    int count_ = 0;
};

TEST(ItDecompress, DamagedBlocksEndTheSample) {
    // Reading starts at a width of 9 bits. A value with bit 8 set changes the width to its low
    // byte plus 1 in 8 bits: 256 + 2 gives 3, 256 + 20 gives 21, and 511 wraps to 0. At width 3
    // the bits of 6 are -2, so 6 and 3 give -2 and then 1. Two values of 9 bits fill 3 bytes and
    // leave 6 bits, too few for a third.
    struct {
        const char* what;
        std::string file;
        std::vector<int8_t> want;
    } cases[] = {
        {"deltas at width 9, then a width of 0",
         C_bits().Put(5, 9).Put(3, 9).Put(511, 9).Block(),
         {5, 8, 0x55, 0x55}},
        {"a width above 9", C_bits().Put(7, 9).Put(256 + 20, 9).Put(1, 9).Block(), {7, 0x55, 0x55, 0x55}},
        {"a block cut by the end of the file",
         C_bits().Put(1, 9).Put(1, 9).Put(1, 9).Block(200),
         {1, 2, 3, 0x55}},
        {"bits that run out inside the block", C_bits().Put(2, 9).Put(2, 9).Block(), {2, 4, 0x55, 0x55}},
        {"width 3 from the width-9 escape, then deltas -2 and 3",
         C_bits().Put(256 + 2, 9).Put(6, 3).Put(3, 3).Block(),
         {-2, 1, 0x55, 0x55}},
        {"an empty file", "", {0x55, 0x55, 0x55, 0x55}},
    };
    for (const auto& c : cases) {
        // The buffer is filled with 0x55 first, so frames that the decoder did not reach can be
        // told from decoded zeros.
        std::vector<int8_t> out(4, 0x55);
        C_memory_file file(c.file);
        ItDecompress8(file, out.data(), 4, false);
        EXPECT_EQ(out, c.want) << c.what;
    }
    // 16-bit: a width-17 escape to 0 stops at once.
    std::vector<int16_t> out(3, 0x5555);
    // 0x1FFFF has bit 16 set, and its low 16 bits plus 1 wrap to a width of 0. The 5 behind it
    // would decode as 1005 if the reader went on.
    C_memory_file file(C_bits().Put(1000, 17).Put(0x1FFFF, 17).Put(5, 17).Block());
    ItDecompress16(file, out.data(), 3, false);
    EXPECT_EQ(out, (std::vector<int16_t>{1000, 0x5555, 0x5555}));
}

TEST(ItDecompress, It215SumsTwice) {
    // Deltas 1, 0, 0 give 1, 1, 1 with one sum and 1, 2, 3 with two.
    std::string block = C_bits().Put(1, 9).Put(0, 9).Put(0, 9).Block();
    std::vector<int8_t> out(3, 0);
    C_memory_file a(block);
    ItDecompress8(a, out.data(), 3, false);
    EXPECT_EQ(out, (std::vector<int8_t>{1, 1, 1}));
    // The first run has moved the position of its file, so the second one gets a new file over the
    // same block.
    C_memory_file b(block);
    ItDecompress8(b, out.data(), 3, true);
    EXPECT_EQ(out, (std::vector<int8_t>{1, 2, 3}));
}

// ---- IT tuning ----

TEST(ItLoader, FindLinearFinetune) {
    struct {
        uint32_t c5;
        int relative_note;
        uint16_t finetune;
    } exact[] = {{16726, 1, 0}, {8363, -11, 0}, {0, -48, 1}, {1, -48, 1}};
    for (const auto& c : exact) {
        // 99 is none of the expected notes, so it shows if the function leaves its output unset.
        int8_t note = 99;
        EXPECT_EQ(FindLinearFinetune(c.c5, note), c.finetune) << c.c5;
        EXPECT_EQ(note, c.relative_note) << c.c5;
    }
    // Any other speed: the note and finetune reach the target frequency, one finetune step less
    // does not (hz of linear period q as in linear mode).
    auto hz = [](int q) {
        return uint32_t(std::floor(535232.0 * std::exp2(-(q % 768) / 768.0))) >> (q / 768);
    };
    for (uint32_t c5 : {44100u, 22050u, 9000u, 12345u, 96000u, 0x7FFFFu}) {
        int8_t note = 0;
        uint16_t ft = FindLinearFinetune(c5, note);
        // For c5 16726 the note is 1, so q is 7744 - 64 * 49 = 4608, six octaves down: 535232 >> 6
        // = 8363, which is half of 16726 and thus the target.
        int q = 7744 - 64 * (note + 48);
        uint32_t target = c5 / 2;
        if (ft == 0) {
            // Nearest note: no farther from the target than the note below.
            EXPECT_LE(hz(q) - target, target - hz(q + 64)) << c5;
        } else {
            // Two finetune steps make one step of q. An odd ft would give the same q in both
            // lines, and they could not both hold, so the result also has to be even here.
            EXPECT_GE(hz(q - ft / 2), target) << c5;
            EXPECT_LT(hz(q - (ft - 1) / 2), target) << c5;
        }
    }
}

// ---- module information ----

TEST(ModuleInfo, TitleAndDuration) {
    test::ScopedProgramDir program;
    test::TempDir dir;
    auto device = [](const fs::path& p) { return Cstr_w(platform::HostPathToDevice(p.string()).c_str()); };
    fs::path good = dir.Write("song.xm", Fixture("xm_basic.xm"));
    // Starts with the text that opens an XM file but has no header behind it. The result must be
    // null and not an object that is half filled.
    fs::path bad = dir.Write("bad.xm", "Extended Module: but nothing more");
    fs::path untitled = dir.Write("plain.it", Fixture("it_commands.it"));

    std::unique_ptr<C_module_info> info(CreateModuleInfo(device(good)));
    ASSERT_NE(info, nullptr);
    Cstr_w title;
    EXPECT_TRUE(info->GetTitle(title));
    EXPECT_EQ(Narrow(title), "extended");
    // 6 rows of 3 ticks at BPM 150 (735 frames).
    EXPECT_EQ(info->GetDuration(), 300u);
    // The string still holds the title from above, so the length of 0 shows that a failed query
    // also clears its output.
    EXPECT_FALSE(info->GetArtist(title));
    EXPECT_EQ(title.Length(), 0u);

    std::unique_ptr<C_module_info> plain(CreateModuleInfo(device(untitled)));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->GetTitle(title));

    EXPECT_EQ(CreateModuleInfo(device(bad)), nullptr);
    EXPECT_EQ(CreateModuleInfo(device(dir.Path() / "missing.s3m")), nullptr);
}

// ---- real files ----

// The module files of the Debian packages that tools/deps.sh installs; a missing package fails.
TEST(ModuleLoader, RealFilesLoad) {
    // Names the packages one by one, so the trace of a failure tells which one is not as expected.
    const char* packages[] = {"bb",      "open-invaders-data", "tuxtype-data",   "pachi-data",
                              "gweled", "criticalmass-data",  "ceferino-data"};
    test::TempDir dir;
    for (const char* package : packages) {
        SCOPED_TRACE(package);
        fs::path list = dir.Path() / "files.txt";
        // dpkg -L writes the paths of an installed package one per line and fails for one that is
        // not installed. Its error text is dropped because the assertion below says what to do.
        // The list file is overwritten for each package.
        int rc = std::system(("dpkg -L " + std::string(package) + " > '" + list.string() + "' 2>/dev/null").c_str());
        std::vector<std::pair<std::string, std::u16string>> files;
        std::ifstream in(list);
        for (std::string line; std::getline(in, line);)
            for (const char* ext : {"mod", "s3m", "xm"})
                if (line.ends_with(std::string(".") + ext))
                    files.emplace_back(line, std::u16string(ext, ext + strlen(ext)));
        // A package that is installed but has no module files fails as well, as it would otherwise
        // pass with nothing tested.
        ASSERT_TRUE(rc == 0 && !files.empty())
            << "Debian's " << package << " package is missing: tools/deps.sh installs it";
        for (const auto& [f, ext] : files) {
            SCOPED_TRACE(f);
            C_module m;
            ASSERT_TRUE(Load(m, test::TempDir::Read(f), ext.c_str()));
            CheckInvariants(m, true);
            // CheckInvariants accepts a module without orders or sample data, which a damaged file
            // may give. A real song must have both.
            EXPECT_GT(m.order_count, 0u);
            uint32_t with_data = 0;
            for (const C_smart_ptr<C_module_sample>& s : m.samples)
                with_data += s->length ? 1 : 0;
            EXPECT_GT(with_data, 0u);
        }
    }
}

// ---- damaged files ----

// Times the song and plays its first orders through the engine and the mixer, with a restart at
// the second order on the way, as a seek would.
void PlayBriefly(C_module& m) {
    // Runs on damaged modules too, so the timing has to come to an end whatever jumps and loops
    // the patterns contain.
    ComputeSongTiming(m, 44100);
    C_module_engine engine;
    engine.SetUp(&m, 44100);
    C_fixed gain = ModuleChannelGain(m.channel_count);
    int32_t left[64], right[64];
    // The cap ends songs that loop forever, and 64 frames per tick are enough to run the mixer
    // without the cost of whole ticks.
    for (int tick = 0; tick < 400 && !engine.IsOver(); ++tick) {
        // The order count is not looked at, so Restart also has to cope with a module that has
        // fewer than two orders.
        if (tick == 200)
            engine.Restart(1);
        engine.AdvanceTick();
        // The voices of a tick are mixed into the same two buffers, so these are cleared once per
        // tick and not per voice. Left uncleared, the sums would grow from tick to tick.
        std::fill(std::begin(left), std::end(left), 0);
        std::fill(std::begin(right), std::end(right), 0);
        for (uint32_t c = 0; c < m.channel_count; ++c)
            MixVoice(engine.voices[c], left, right, 64, gain);
    }
}

// Truncations, bit flips and huge values over every fixture: each load fails or gives a module the
// engine plays, with no crash, hang or fatal exit (ASan and UBSan watch the rest).
TEST(ModuleLoader, MutatedFilesFailOrLoadSafely) {
    // The seed and the sorted names make a round repeatable from the name and number in its trace.
    // Adding a draw or a fixture changes the damage in the rounds that follow.
    std::mt19937 rng(20240601);
    // Values at the edges of 8, 16 and 32 bits, signed and unsigned, where counts and offsets are
    // likely to wrap.
    const uint32_t huge[] = {0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x0FFFFFFF, 0xFFFF, 0x8000, 0xFF, 0x100, 0};
    for (const std::string& name : ModuleFixtures()) {
        const std::string original = Fixture(name);
        for (int round = 0; round < 150; ++round) {
            std::string bytes = original;
            // Up to three kinds of damage are applied on top of each other. A truncation can leave
            // no bytes at all, and the loop must stop then, because the remainder by a span of 0
            // below is undefined.
            int kinds = 1 + int(rng() % 3);
            for (int k = 0; k < kinds && !bytes.empty(); ++k) {
                // Mostly the headers, where the counts and offsets are.
                size_t span = std::min<size_t>(bytes.size(), rng() % 2 ? 400 : bytes.size());
                size_t at = rng() % span;
                switch (rng() % 3) {
                case 0:
                    bytes.resize(at);
                    break;
                case 1:
                    for (int f = 1 + int(rng() % 8); f > 0; --f)
                        bytes[rng() % span] ^= char(1 << (rng() % 8));
                    break;
                default: {
                    uint32_t v = huge[rng() % (sizeof(huge) / sizeof(huge[0]))];
                    // Written low byte first and cut at the end of the file, so the size stays as
                    // it is.
                    for (size_t b = 0; b < 4 && at + b < bytes.size(); ++b)
                        bytes[at + b] = char(v >> (8 * b));
                }
                }
            }
            // Each damaged file is also loaded as "mod", which leads it past the MOD loaders and
            // the signature loaders as well as its own.
            for (const std::u16string& ext : {Extension(name), std::u16string(u"mod")}) {
                C_module m;
                if (Load(m, bytes, ext)) {
                    SCOPED_TRACE(name + " round " + std::to_string(round));
                    CheckInvariants(m, true);
                    // The failed check has only left CheckInvariants. The engine relies on these
                    // bounds, so a module that breaks them must not be played.
                    if (HasFatalFailure())
                        return;
                    PlayBriefly(m);
                }
            }
        }
    }
}

} // namespace
