// The ID3 tables (frame kinds, id upgrades, genres) and the decoding of ID3 texts.
#include "audio/id3/id3_frame.h"

#include "base/core/byte_order.h"
#include "base/core/vector.h"
#include "net/text/utf8.h"

namespace {

// Turns frame ids into field layouts and string bytes into 16-bit text, with constant tables
// searched from the front. Ids are compared as words with the first character in the lowest byte.
// An older id goes through UpgradeId3FrameId first; NewId3Frame then copies the types found by
// FindId3FrameKind into an otherwise empty frame, and filling in the values is left to the caller.
// DecodeId3Text takes one string at a time and moves the caller's cursor, so an unmoved cursor
// tells the caller that nothing was used.
struct S_frame_kind {
    char id[5];
    uint8_t count;
    // Unused places are 0, which is also ID3_FIELD_ENCODING, so count alone tells where the types
    // end.
    uint8_t types[6];
};

// The types stand in the order in which their bytes follow in the frame, and callers fetch fields
// by this position: text is field 1 in the {0, 5} rows and field 3 in COMM and USLT, picture data
// is field 4 in APIC. A binary field takes the rest of the frame and therefore comes last.
constexpr S_frame_kind FRAME_KINDS[] = {
    {"COMM", 4, {0, 6, 3, 4}},
    {"TDRC", 2, {0, 5}},
    {"TCON", 2, {0, 5}},
    {"WORS", 1, {1}},
    {"TRSO", 2, {0, 5}},
    {"USLT", 4, {0, 6, 3, 4}},
    {"TIT2", 2, {0, 5}},
    {"TRCK", 2, {0, 5}},
    {"TOFN", 2, {0, 5}},
    {"TEXT", 2, {0, 5}},
    {"TIT1", 2, {0, 5}},
    {"TALB", 2, {0, 5}},
    {"TRSN", 2, {0, 5}},
    {"APIC", 5, {0, 1, 7, 3, 10}},
    {"TENC", 2, {0, 5}},
    {"ASPI", 5, {9, 9, 8, 7, 10}},
    {"TOLY", 2, {0, 5}},
    {"WCOP", 1, {1}},
    {"TLEN", 2, {0, 5}},
    {"SEEK", 1, {9}},
    {"MCDI", 1, {10}},
    {"TPE1", 2, {0, 5}},
    {"TCOP", 2, {0, 5}},
    {"UFID", 2, {1, 10}},
    {"SYLT", 6, {0, 6, 7, 7, 3, 10}},
};

struct S_upgrade {
    char old_id[5];
    char new_id[5]; // empty: no successor
};

// Three-character and four-character ids share the table; the length test in UpgradeId3FrameId
// keeps them apart.
constexpr S_upgrade UPGRADES[] = {
    {"POP", "POPM"}, {"WCP", "WCOP"},  {"WPB", "WPUB"}, {"BUF", "RBUF"},  {"PIC", "APIC"}, {"COM", "COMM"},
    {"IPL", "TIPL"}, {"MLL", "MLLT"},  {"WAF", "WOAF"}, {"WCM", "WCOM"},  {"UFI", "UFID"}, {"CRA", "AENC"},
    {"ULT", "USLT"}, {"TOL", "TOLY"},  {"TBP", "TBPM"}, {"TPB", "TPUB"},  {"CNT", "PCNT"}, {"WAR", "WOAR"},
    {"LNK", "LINK"}, {"CRM", ""},      {"TOF", "TOFN"}, {"MCI", "MCDI"},  {"TPA", "TPOS"}, {"WAS", "WOAS"},
    {"TOA", "TOPE"}, {"TAL", "TALB"},  {"TLA", "TLAN"}, {"IPLS", "TIPL"}, {"TCR", "TCOP"}, {"TRC", "TSRC"},
    {"TOR", "TDOR"}, {"TCM", "TCOM"},  {"ETC", "ETCO"}, {"STC", "SYTC"},  {"TLE", "TLEN"}, {"SLT", "SYLT"},
    {"TEN", "TENC"}, {"TP2", "TPE2"},  {"TP1", "TPE1"}, {"TOT", "TOAL"},  {"EQU", ""},     {"RVA", ""},
    {"GEO", "GEOB"}, {"TP4", "TPE4"},  {"TP3", "TPE3"}, {"TFT", "TFLT"},  {"TIM", ""},     {"REV", "RVRB"},
    {"TSI", ""},     {"EQUA", ""},     {"TSS", "TSSE"}, {"TRK", "TRCK"},  {"TDA", ""},     {"TMT", "TMED"},
    {"TKE", "TKEY"}, {"TORY", "TDOR"}, {"TRD", ""},     {"TYE", ""},      {"TT2", "TIT2"}, {"TT1", "TIT1"},
    {"WXX", "WXXX"}, {"TIME", ""},     {"TSIZ", ""},    {"TT3", "TIT3"},  {"TRDA", ""},    {"RVAD", ""},
    {"TDY", "TDLY"}, {"TXT", "TEXT"},  {"TYER", ""},    {"TDAT", ""},     {"TXX", "TXXX"},
};

// The position is the genre byte, so inserting, removing or moving an entry would rename the
// genres after it.
constexpr const char* GENRES[] = {
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "Alternrock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychedelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock&Roll",
    "Hard Rock",
    "Folk",
    "Folk/Rock",
    "National/Folk",
    "Swing",
    "Fast-Fusion",
    "Bebob",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avantgarde",
    "Gothic_rock",
    "Progressive Rock",
    "Psychedelic Rock",
    "Symphonic Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhythmic Soul",
    "Freestyle",
    "Duet",
    "Punk_rock",
    "Drum_solo",
    "A-Cappella",
    "Euro-House",
    "Dance Hall",
    "Goa",
    "Drum & Bass",
    "Club-House",
    "Hardcore",
    "Terror",
    "Indie",
    "Britpop",
    "Negerpunk",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta Rap",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Contemporary Christian",
    "Christian Rock",
    "Merengue",
    "Salsa",
    "Thrash Metal",
    "Anime",
    "Jpop",
    "Synthpop",
};
// 148 is also the limit that Id3GenreName tests.
static_assert(sizeof(GENRES) / sizeof(GENRES[0]) == 148);
static_assert(sizeof(UPGRADES) / sizeof(UPGRADES[0]) == 71);
static_assert(sizeof(FRAME_KINDS) / sizeof(FRAME_KINDS[0]) == 25);

// The id of a table entry; a 3-character id has a 0 top byte.
constexpr uint32_t TableId(const char* s) {
    // Same byte order as Id3FrameId, so the result can be compared with ids read from a file:
    // "TT2" gives 0x00325454.
    uint32_t id = 0;
    for (int i = 0; i < 4 && s[i]; ++i)
        id |= uint32_t(uint8_t(s[i])) << (8 * i);
    return id;
}
constexpr int TableIdLength(const char* s) {
    int n = 0;
    while (n < 4 && s[n])
        ++n;
    return n;
}

Cstr_w ToText(const C_vector<char16_t>& chars, bool keep_line_feeds) {
    Cstr_w text;
    int n = chars.Count();
    if (n == 0)
        return text;
    text.AssignBuffer(nullptr, unsigned(n));
    // The loop goes by the length the string reports after AssignBuffer, not by n.
    unsigned length = text.Length();
    for (unsigned i = 0; i < length; ++i) {
        char16_t c = chars[int(i)];
        *text.CharAtWritable(i) = c == u'\n' && !keep_line_feeds ? u' ' : c;
    }
    return text;
}

} // namespace

const char16_t* C_id3_frame::GetFieldText(int i) const {
    const C_id3_field* field = GetField(i);
    return field ? field->text.Text() : u"";
}

const uint8_t* FindId3FrameKind(uint32_t id, int& field_count) {
    for (const S_frame_kind& kind : FRAME_KINDS) {
        if (TableId(kind.id) == id) {
            field_count = kind.count;
            // Points into the constant table, so it stays valid and must not be freed.
            return kind.types;
        }
    }
    field_count = 0;
    return nullptr;
}

C_id3_frame* NewId3Frame(uint32_t id) {
    int count = 0;
    const uint8_t* types = FindId3FrameKind(id, count);
    if (!types)
        return nullptr;
    // The new frame belongs to the caller, who attaches it to a smart pointer.
    auto* frame = new C_id3_frame(id);
    frame->fields.Resize(count);
    for (int i = 0; i < count; ++i)
        frame->fields[i].type = types[i];
    return frame;
}

bool UpgradeId3FrameId(uint32_t id, int length, uint32_t& new_id) {
    // Length 3 gives 0x00FFFFFF. Length 4 is handled apart, since shifting a 32-bit value by 32 is
    // undefined.
    uint32_t mask = length >= 4 ? 0xFFFFFFFFu : (uint32_t(1) << (8 * length)) - 1;
    for (const S_upgrade& u : UPGRADES) {
        if (TableIdLength(u.old_id) == length && TableId(u.old_id) == (id & mask)) {
            // This may be 0 although the result is true, so callers test both. When the result is
            // false, new_id is left as it was.
            new_id = TableId(u.new_id);
            return true;
        }
    }
    return false;
}

Cstr_w DecodeId3Text(const uint8_t*& cursor, uint32_t length, int encoding, bool keep_line_feeds) {
    C_vector<char16_t> chars;
    const uint8_t* p = cursor;
    switch (encoding) {
    case ID3_LATIN1: {
        uint32_t n = 0;
        while (n < length && p[n])
            ++n;
        // Trailing blanks are cut from the text, yet the cursor goes by n: "Rock" with two blanks
        // and a terminator yields 4 characters and moves the cursor 7 bytes.
        uint32_t text_length = n;
        while (text_length > 0 && p[text_length - 1] == ' ')
            --text_length;
        // Latin-1 bytes equal the first 256 Unicode code points, so widening is the whole
        // conversion.
        for (uint32_t i = 0; i < text_length; ++i)
            chars.PushBack(char16_t(p[i]));
        cursor = p + (n < length ? n + 1 : n);
        break;
    }
    case ID3_UTF16_BOM:
    case ID3_UTF16_BE: {
        uint32_t used = 0;
        // Without a byte order mark the text is read as big-endian. For ID3_UTF16_BE no mark is
        // looked for.
        bool big_endian = true;
        if (encoding == ID3_UTF16_BOM && length >= 2) {
            if (p[0] == 0xFE && p[1] == 0xFF) {
                used = 2;
            } else if (p[0] == 0xFF && p[1] == 0xFE) {
                used = 2;
                big_endian = false;
            }
        }
        // An odd last byte is left alone. For FF FE 41 00 42 the mark and one character are used
        // and the cursor moves 4 bytes; with a single byte it does not move.
        uint32_t even = length & ~1u;
        while (used < even) {
            char16_t c = char16_t(big_endian ? GetBe16(p + used) : GetLe16(p + used));
            // Advanced before the zero test, so the terminator is consumed.
            used += 2;
            if (c == 0)
                break;
            chars.PushBack(c);
        }
        cursor = p + used;
        break;
    }
    case ID3_UTF8: {
        uint32_t n = 0;
        while (n < length && p[n])
            ++n;
        // Unlike in Latin-1, trailing blanks are kept.
        Utf8ToWide(reinterpret_cast<const char*>(p), int(n), chars);
        cursor = p + (n < length ? n + 1 : n);
        break;
    }
    default:
        break;
    }
    return ToText(chars, keep_line_feeds);
}

const char* Id3GenreName(uint32_t genre) {
    return genre < 148 ? GENRES[genre] : nullptr;
}
