// C_sprite_set_imp: the description parser, the run-length coder of sprites and their clipped,
// blended drawing.
#include "base/gfx/sprite_set.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/display/display.h"
#include "base/gfx/bitmap.h"
#include "base/gfx/clip_area.h"

// Turns a text description and its picture sheets into run-length coded sprites and draws them,
// clipped and blended, into a 16-bit back buffer. Load parses the text into a C_description, loads
// the sheets that have sprites, and Build codes each defined rectangle into one word vector. That
// vector is copied to a single block, and the records of the defined sprites point into it. Draw
// finds its rows through the offset table at the head of a sprite's data and decodes them. The
// coder and DrawRow must agree on the code ranges.
static_assert(std::endian::native == std::endian::little, "sprite codes are little-endian words");

namespace {

constexpr uint32_t kLineBufferSize = 128;
// The code buffer is reserved at one word per pixel, up to this many words; it grows past that.
constexpr uint64_t kMaxReservedWords = 1u << 22;

// Mask thresholds of the pixel classes.
constexpr uint8_t kMaskTransparentMax = 50, kMaskOpaqueMin = 204, kMaskBlendBase = 51, kMaskBlendStep = 51;

// One pair of picture and mask. The bitmap stays unset while sprite_count is 0, because LoadSheets
// passes such a sheet over; Build reaches bitmaps only through defined sprites, so it does not
// meet an unset one.
struct C_sheet {
    Cstr_c picture, mask; // mask empty when none was named
    uint32_t sprite_count = 0;
    C_smart_ptr<C_bitmap> bitmap;
};

struct C_sprite_def {
    bool defined = false;
    int16_t x = 0, y = 0, width = 0, height = 0, hot_x = 0, hot_y = 0;
    uint32_t sheet = 0;
    uint32_t line = 0; // for the messages about its rectangle
};

struct C_description {
    std::vector<C_sheet> sheets;
    std::vector<C_sprite_def> sprites;
    uint64_t total_pixels = 0;
};

// "*picture" or "*picture mask": the sheet becomes current, added when the pair is new.
uint32_t SelectSheet(C_description& d, const char* text) {
    const char* blank = text;
    while (*blank && *blank != ' ')
        ++blank;
    Cstr_c picture, mask;
    picture.AssignBuffer(text, unsigned(blank - text));
    if (*blank)
        mask = blank + 1;
    for (uint32_t i = 0; i < d.sheets.size(); ++i)
        if (d.sheets[i].picture == picture && d.sheets[i].mask == mask)
            return i;
    C_sheet& sheet = d.sheets.emplace_back();
    sheet.picture = picture;
    sheet.mask = mask;
    return uint32_t(d.sheets.size() - 1);
}

// "number x y width height hot-x hot-y" on the current sheet.
void DefineSprite(C_description& d, const char* text, uint32_t sheet, uint32_t line) {
    int32_t v[7];
    for (int32_t& n : v)
        n = ScanNumber(text);
    const int32_t n = v[0];
    if (n < 0)
        FatalError("Spr bad rect", int32_t(line));
    // Numbers may come in any order and leave gaps: a first sprite 5 makes six slots, of which 0
    // to 4 stay undefined.
    if (uint32_t(n) >= d.sprites.size())
        d.sprites.resize(size_t(n) + 1);
    C_sprite_def& s = d.sprites[size_t(n)];
    if (s.defined)
        FatalError("Spr already init", n);
    s = {true,          int16_t(v[1]), int16_t(v[2]), int16_t(v[3]), int16_t(v[4]),
         int16_t(v[5]), int16_t(v[6]), sheet,         line};
    // Only the left, top and size can be judged here. The right and bottom edges wait for Build,
    // since the sheet's size is unknown until it is loaded.
    if (s.x < 0 || s.y < 0 || s.width < 1 || s.height < 1)
        FatalError("Spr bad rect", int32_t(line));
    ++d.sheets[sheet].sprite_count;
    d.total_pixels += uint64_t(s.width) * uint64_t(s.height);
}

void ParseDescription(C_file& file, C_description& d) {
    char line[kLineBufferSize];
    uint32_t line_number = 0;
    int64_t sheet = -1;
    while (!file.IsEof()) {
        file.ReadLine(line, sizeof(line));
        ++line_number;
        if (line[0] == 0 || line[0] == ';')
            continue;
        if (line[0] == '*') {
            sheet = SelectSheet(d, line + 1);
            continue;
        }
        if (sheet < 0)
            FatalError("Spr no img", int32_t(line_number));
        DefineSprite(d, line, uint32_t(sheet), line_number);
    }
}

// The sheet's name below the prefix, widened byte by byte.
Cstr_w SheetPath(const char16_t* prefix, const Cstr_c& name) {
    std::u16string path = prefix ? prefix : u"";
    // The step through uint8_t keeps bytes from 0x80 up positive: 0xE9 becomes 0x00E9, where a
    // signed char would give 0xFFE9.
    for (unsigned i = 0; i < name.Length(); ++i)
        path += char16_t(uint8_t(*name.CharAt(i)));
    return Cstr_w(path.c_str());
}

enum E_pixel_class { PIXEL_TRANSPARENT, PIXEL_BLENDED, PIXEL_OPAQUE };

// Appends the codes of one sprite to the words of the set.
class C_sprite_coder {
public:
    explicit C_sprite_coder(std::vector<uint16_t>& words) : words_(words) {}

    // Lays out a table of two words per row, then the coded rows. No pixel index is tested here,
    // so the caller must have checked the rectangle against the sheet, as Build does.
    void Code(C_bitmap& sheet, const C_sprite_def& s) {
        const uint16_t* pixels = static_cast<const uint16_t*>(sheet.GetPixels());
        const uint8_t* mask = sheet.GetMask();
        const size_t pitch = size_t(sheet.GetWidth());
        // The colour key is the sheet's own top-left pixel, whatever the rectangle.
        const uint16_t key = pixels[0];
        const size_t base = words_.size();
        words_.resize(base + 2 * size_t(s.height));
        for (int32_t r = 0; r < s.height; ++r) {
            // Offsets count bytes from the table's start, so they still hold after the copy to the
            // final block. With height 3 the table is 6 words and the first row lies at 12. The
            // low half goes first, which lets Draw read both words as one little-endian uint32_t.
            const uint32_t offset = uint32_t((words_.size() - base) * 2);
            // Written by index, since CodeRow appends to words_ and may move its storage.
            words_[base + 2 * size_t(r)] = uint16_t(offset);
            words_[base + 2 * size_t(r) + 1] = uint16_t(offset >> 16);
            const size_t at = (size_t(s.y) + size_t(r)) * pitch + size_t(s.x);
            CodeRow(pixels + at, mask ? mask + at : nullptr, key, s.width);
        }
        if (words_.size() & 1)
            words_.push_back(0); // the next sprite starts at a multiple of 4 bytes
    }

private:
    void CodeRow(const uint16_t* pixels, const uint8_t* mask, uint16_t key, int32_t width) {
        classes_.resize(size_t(width));
        levels_.resize(size_t(width));
        for (int32_t i = 0; i < width; ++i) {
            if (!mask) {
                classes_[i] = pixels[i] == key ? PIXEL_TRANSPARENT : PIXEL_OPAQUE;
                continue;
            }
            const uint8_t m = mask[i];
            classes_[i] = m <= kMaskTransparentMax ? PIXEL_TRANSPARENT
                          : m >= kMaskOpaqueMin    ? PIXEL_OPAQUE
                                                   : PIXEL_BLENDED;
            // Only the levels of blended pixels are used. Their mask values 51 to 203 give 0 to 2:
            // 101 gives 50 / 51 = 0, 102 gives 1 and 203 gives 152 / 51 = 2.
            levels_[i] = uint16_t((m - kMaskBlendBase) / kMaskBlendStep);
        }
        for (int32_t i = 0; i < width;) {
            int32_t end = i;
            while (end < width && classes_[end] == classes_[i])
                ++end;
            // A transparent run at the row's end is not written: the row end skips it.
            if (classes_[i] != PIXEL_TRANSPARENT || end < width)
                CodeRun(classes_[i], pixels, i, end);
            i = end;
        }
        words_.push_back(C_sprite_set::CODE_END);
    }

    // Splits a run that is longer than one code can express. 300 opaque pixels become copies of
    // 127, 127 and 46; 150 transparent ones become the codes 239 (skip 112) and 165 (skip 38). As
    // n is at least 1, no run code can equal CODE_END.
    void CodeRun(E_pixel_class kind, const uint16_t* pixels, int32_t from, int32_t to) {
        const uint32_t limit = kind == PIXEL_OPAQUE        ? C_sprite_set::MAX_COPY
                               : kind == PIXEL_TRANSPARENT ? C_sprite_set::MAX_SKIP
                                                           : C_sprite_set::MAX_BLEND;
        while (from < to) {
            const uint32_t n = uint32_t(to - from) < limit ? uint32_t(to - from) : limit;
            switch (kind) {
            case PIXEL_OPAQUE:
                words_.push_back(uint16_t(n));
                words_.insert(words_.end(), pixels + from, pixels + from + n);
                break;
            case PIXEL_TRANSPARENT:
                words_.push_back(uint16_t(C_sprite_set::CODE_SKIP_BASE + n));
                break;
            case PIXEL_BLENDED:
                words_.push_back(uint16_t(C_sprite_set::CODE_BLEND_BASE + n));
                for (uint32_t k = 0; k < n; ++k) {
                    words_.push_back(levels_[size_t(from) + k]);
                    words_.push_back(pixels[size_t(from) + k]);
                }
                break;
            }
            from += int32_t(n);
        }
    }

    std::vector<uint16_t>& words_;
    std::vector<E_pixel_class> classes_;
    std::vector<uint16_t> levels_;
};

// One channel of the background d mixed with the sprite's s by a blend level.
inline uint32_t Mix(uint32_t d, uint32_t s, uint32_t level) {
    // Levels 0, 1 and 2 give the sprite a quarter, a half and three quarters of the weight. With d
    // 10 and s 20 the results are 51 >> 2 = 12, 31 >> 1 = 15 and 71 >> 2 = 17. Rounding cannot
    // lift a result above the larger input, so a channel stays within its bits.
    switch (level) {
    case 0:
        return (3 * d + s + 1) >> 2;
    case 1:
        return (d + s + 1) >> 1;
    default:
        return (d + 3 * s + 1) >> 2;
    }
}

uint16_t Blend565(uint16_t d, uint16_t s, uint32_t level) {
    // The coder writes only levels 0 to 2 for blended pixels; a higher level shows as full red
    // instead of being mixed.
    if (level > 2)
        return 0xF800;
    return uint16_t(Mix(d >> 11, s >> 11, level) << 11 | Mix((d >> 5) & 0x3F, (s >> 5) & 0x3F, level) << 5 |
                    Mix(d & 0x1F, s & 0x1F, level));
}

uint16_t Blend444(uint16_t d, uint16_t s, uint32_t level) {
    if (level > 2)
        return 0xF00;
    return uint16_t(Mix((d >> 8) & 0xF, (s >> 8) & 0xF, level) << 8 |
                    Mix((d >> 4) & 0xF, (s >> 4) & 0xF, level) << 4 | Mix(d & 0xF, s & 0xF, level));
}

using T_blend = uint16_t (*)(uint16_t d, uint16_t s, uint32_t level);

// Walks one row's codes; out is where column left of the sprite goes in the back buffer. Clipped,
// only columns left .. right - 1 are drawn: runs that cross an edge are drawn in part, and the walk
// stops at the right edge. Unclipped, left is 0 and right the width.
template <bool clipped>
void DrawRow(uint16_t* out, const uint16_t* code, int32_t left, int32_t right, T_blend blend) {
    int32_t c = 0;
    for (;;) {
        const uint32_t word = *code++;
        if (word == C_sprite_set::CODE_END)
            return;
        int32_t n, from = 0, to;
        if (word <= C_sprite_set::CODE_COPY_MAX) {
            n = int32_t(word);
            to = n;
            // from and to bound the part of the run to draw, counted from the run's start. With
            // left 5, right 10 and a run of 8 at c 0, from is 5 and to is 8, so three pixels go to
            // out[0] onward. A run wholly left of the area gives from >= to and draws nothing.
            if constexpr (clipped) {
                from = left > c ? left - c : 0;
                to = right - c < n ? right - c : n;
            }
            if (from < to)
                MemCopy(out + (c + from - left), code + from, size_t(to - from) * 2);
            code += n;
        } else if (word <= C_sprite_set::CODE_BLEND_BASE) {
            // The largest skip code, 127 + 112 = 239, equals CODE_BLEND_BASE, hence the <= in the
            // test above.
            n = int32_t(word - C_sprite_set::CODE_SKIP_BASE);
        } else {
            n = int32_t(word - C_sprite_set::CODE_BLEND_BASE);
            to = n;
            if constexpr (clipped) {
                from = left > c ? left - c : 0;
                to = right - c < n ? right - c : n;
            }
            for (int32_t k = from; k < to; ++k)
                out[c + k - left] = blend(out[c + k - left], code[2 * k + 1], code[2 * k]);
            code += 2 * n;
        }
        c += n;
        // The rest of the row can stay unread, since Draw finds the next row by its own offset.
        // Stopping here also keeps right - c above 0 for the next run.
        if constexpr (clipped)
            if (c >= right)
                return;
    }
}

// records_ has count_ entries whose data pointers lead into block_, so the three are set together
// in Build and cleared together in Free.
class C_sprite_set_imp : public C_sprite_set {
public:
    explicit C_sprite_set_imp(C_display* display) : display_(display) {}
    ~C_sprite_set_imp() override { Free(); }

    bool Load(const char16_t* file, const char16_t* prefix, FileOpenCallback opener,
              C_zip_archive* archive) override;
    void Free() override;
    void Draw(int32_t x, int32_t y, int32_t n) override;
    const C_sprite* GetSprite(int32_t n) override;

private:
    bool LoadSheets(C_description& d, const char16_t* prefix, FileOpenCallback opener,
                    C_zip_archive* archive);
    void Build(C_description& d);

    uint32_t count_ = 0;
    C_smart_ptr<C_display> display_;
    uint8_t* block_ = nullptr;
    C_sprite* records_ = nullptr;
};

bool C_sprite_set_imp::Load(const char16_t* file, const char16_t* prefix, FileOpenCallback opener,
                            C_zip_archive* archive) {
    if (display_->GetPixelFormat()->bytes_per_pixel != 2)
        FatalError("Wrong disp. mode!", 0);
    // The old set goes before the loading can fail, so a false return leaves an empty set.
    Free();
    C_description d;
    {
        std::unique_ptr<C_file> description(OpenResourceFile(Cstr_w(file), opener, archive));
        if (!description)
            return false;
        ParseDescription(*description, d);
    }
    if (!LoadSheets(d, prefix, opener, archive))
        return false;
    Build(d);
    return true;
}

bool C_sprite_set_imp::LoadSheets(C_description& d, const char16_t* prefix, FileOpenCallback opener,
                                  C_zip_archive* archive) {
    for (C_sheet& sheet : d.sheets) {
        // A sheet named without sprites is not loaded, so its files are not even looked for.
        if (!sheet.sprite_count)
            continue;
        sheet.bitmap.Attach(CreateDisplayBitmap(display_));
        const Cstr_w picture = SheetPath(prefix, sheet.picture);
        const Cstr_w mask = sheet.mask.Length() ? SheetPath(prefix, sheet.mask) : Cstr_w();
        if (!sheet.bitmap->Load(picture.Text(), C_bitmap::LOAD_DITHER,
                                sheet.mask.Length() ? mask.Text() : nullptr, opener, archive))
            return false;
    }
    return true;
}

void C_sprite_set_imp::Build(C_description& d) {
    std::vector<uint16_t> words;
    words.reserve(size_t(d.total_pixels < kMaxReservedWords ? d.total_pixels : kMaxReservedWords));
    // Byte offsets, not pointers: words may still move as it grows, and its content ends up in
    // block_.
    std::vector<size_t> offsets(d.sprites.size());
    C_sprite_coder coder(words);
    for (size_t n = 0; n < d.sprites.size(); ++n) {
        const C_sprite_def& s = d.sprites[n];
        if (!s.defined)
            continue;
        C_bitmap& sheet = *d.sheets[s.sheet].bitmap;
        // The coder reads the rectangle from the sheet's pixels and mask.
        if (int32_t(s.x) + s.width > sheet.GetWidth() || int32_t(s.y) + s.height > sheet.GetHeight())
            FatalError("Spr bad rect", int32_t(s.line));
        // Each sprite begins at an even word index, because Code pads an odd length. The uint32_t
        // table that Draw reads therefore lies at a multiple of 4 bytes within the block.
        offsets[n] = words.size() * 2;
        coder.Code(sheet, s);
    }

    count_ = uint32_t(d.sprites.size());
    records_ = static_cast<C_sprite*>(MemAlloc(count_ * sizeof(C_sprite)));
    block_ = static_cast<uint8_t*>(MemAlloc(words.size() * 2));
    MemCopy(block_, words.data(), words.size() * 2);
    for (size_t n = 0; n < d.sprites.size(); ++n) {
        const C_sprite_def& s = d.sprites[n];
        records_[n] = s.defined ? C_sprite{s.width, s.height, s.hot_x, s.hot_y, block_ + offsets[n]}
                                : C_sprite{0, 0, 0, 0, nullptr};
    }
}

// Resetting the pointers keeps a second call, such as the destructor's after an explicit Free,
// from releasing the blocks twice.
void C_sprite_set_imp::Free() {
    MemFree(block_);
    MemFree(records_);
    block_ = nullptr;
    records_ = nullptr;
    count_ = 0;
}

const C_sprite_set::C_sprite* C_sprite_set_imp::GetSprite(int32_t n) {
    // The cast turns a negative n into a large number, so one comparison covers both ends. An
    // undefined number passes and yields its all-zero record, unlike in Draw.
    if (uint32_t(n) >= count_)
        FatalError("Invalid spr. rect", 0);
    return &records_[n];
}

void C_sprite_set_imp::Draw(int32_t x, int32_t y, int32_t n) {
    if (uint32_t(n) >= count_)
        FatalError("Bad spr index!", n);
    const C_sprite& s = records_[n];
    if (!s.data)
        FatalError("Bad spr mask!", n);
    const int32_t left = x - s.hot_x, top = y - s.hot_y;
    C_clip_rect area;
    if (!ClipArea(display_->GetClipRect(), left, top, s.width, s.height, area))
        return;
    const T_blend blend = display_->GetPixelFormat()->bits_per_pixel == 12 ? Blend444 : Blend565;
    const size_t pitch = size_t(display_->GetWidth());
    uint16_t* dst = static_cast<uint16_t*>(display_->GetBackBuffer()) + size_t(area.top) * pitch;
    const uint32_t* rows = reinterpret_cast<const uint32_t*>(s.data);
    // Only a cut at the left or right needs the clipped walk; rows above and below the area are
    // left out by the loop's bounds.
    const bool cut = area.left > left || area.right < left + s.width;
    for (int32_t r = area.top - top; r < area.bottom - top; ++r, dst += pitch) {
        const uint16_t* code = reinterpret_cast<const uint16_t*>(s.data + rows[r]);
        if (cut)
            DrawRow<true>(dst + area.left, code, area.left - left, area.right - left, blend);
        else
            DrawRow<false>(dst + area.left, code, 0, s.width, blend);
    }
}

} // namespace

C_sprite_set* CreateSpriteSet(C_display* display) {
    return new C_sprite_set_imp(display);
}

int32_t ScanNumber(const char*& cursor) {
    const char* p = cursor;
    bool negative = false;
    for (;; ++p) {
        if (*p == '-')
            negative = true;
        else if (*p != ' ' && *p != '\t')
            break;
    }
    if (*p < '0' || *p > '9')
        FatalError("ScanNumber fail", 0);
    // 64 bits leave room for the step before the test, at most 2147483647 * 10 + 9. The limit
    // applies to the value without its sign, so -2147483648 is refused too.
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX)
            FatalError("ScanNumber fail", 0);
    }
    // The character after the number goes with it, but the line's end stays.
    if (*p)
        ++p;
    // For "12,34" the cursor now stands on the 3, so the next call can start on the digits at
    // once.
    cursor = p;
    return int32_t(negative ? -value : value);
}
