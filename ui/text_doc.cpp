// The formatted-text document: code writers and readers, link navigation, plain text and pictures.
#include "ui/text_doc.h"

#include <cstring>

#include "base/display/display.h"
#include "net/text/url.h"
#include "ui/application_ui.h"

namespace {

// The uint8_t cast stops bytes above 127 from sign-extending into the higher bits. Bytes 34 12
// (hex) with n 2 give 0x1234; n may be at most 4.
uint32_t ReadLe(const char* p, int32_t n) {
    uint32_t v = 0;
    for (int32_t i = 0; i < n; i++)
        v |= uint32_t(uint8_t(p[i])) << (8 * i);
    return v;
}

// An attribute code holds the old value, then the new one, n bytes each, between two code bytes:
// an 8 byte colour code gives n = (8 - 2) / 2 = 3. Forward reading takes the new value and
// backward the old, so text can be walked either way without a rescan. Link codes do not use n;
// their operands start with a 2 byte link id.
void ApplyCode(C_text_attr& a, uint8_t code, const char* operands, bool forward, const int32_t* selected) {
    const int32_t n = (TextCodeLength(code) - 2) / 2;
    const char* value = forward ? operands + n : operands;
    switch (code) {
    case TEXT_CODE_STYLE:
        // The inverse bit marks the selected link, so it is carried over a style change inside
        // that link.
        a.style = (a.style & TEXT_INVERSE) | uint8_t(value[0]);
        break;
    case TEXT_CODE_FONT:
        // Signed, so a stored 0xff comes back as font -1.
        a.font = int8_t(value[0]);
        break;
    case TEXT_CODE_COLOUR:
        a.colour = ReadLe(value, 3);
        break;
    case TEXT_CODE_BACKGROUND:
        a.value = ReadLe(value, 4);
        break;
    case TEXT_CODE_LINK_START:
    case TEXT_CODE_LINK_END:
        // Forward, a start enters the link; backward, an end does.
        if ((code == TEXT_CODE_LINK_START) == forward) {
            a.in_link = true;
            // An end code needs its link id as well, because backward reading enters the link
            // there.
            if (selected && int32_t(ReadLe(operands, 2)) == *selected)
                a.style |= TEXT_INVERSE;
        } else {
            a.in_link = false;
            a.style &= ~uint32_t(TEXT_INVERSE);
        }
        break;
    default:
        break;
    }
}

} // namespace

// Needs p < end. A code cut off by the end, or lacking its closing byte, is not whole; the link
// searches then step over a single byte.
bool IsWholeTextCode(const char* p, const char* end) {
    const uint8_t c = uint8_t(*p);
    if (!IsTextCode(c))
        return false;
    const int32_t n = TextCodeLength(c);
    return end - p >= n && uint8_t(p[n - 1]) == c;
}

// p points just past the closing byte; the matching opening byte must stand n bytes back.
bool IsWholeTextCodeBefore(const char* p, const char* begin) {
    if (p <= begin)
        return false;
    const uint8_t c = uint8_t(p[-1]);
    if (!IsTextCode(c))
        return false;
    const int32_t n = TextCodeLength(c);
    return p - begin >= n && uint8_t(p[-n]) == c;
}

// Writes 2n + 2 bytes. The code stands at both ends so that a reader coming from either side can
// recognise it.
void C_text_attr::EmitCode(uint8_t code, const void* old_value, const void* new_value, int32_t n,
                           C_vector<char>& out) {
    out.PushBack(char(code));
    out.Insert(out.Count(), static_cast<const char*>(old_value), n);
    out.Insert(out.Count(), static_cast<const char*>(new_value), n);
    out.PushBack(char(code));
}

// Writes only the fields that differ, then makes from equal to to, ready for the next call. Colour
// 0x0000ff to 0xff0000 becomes the code, ff 00 00, 00 00 ff, the code.
void C_text_attr::EmitChanges(C_text_attr& from, const C_text_attr& to, C_vector<char>& out) {
    auto le = [](uint32_t v, char* b) {
        for (int i = 0; i < 4; i++)
            b[i] = char(v >> (8 * i));
    };
    char a[4], b[4];
    if (from.style != to.style) {
        le(from.style, a), le(to.style, b);
        EmitCode(TEXT_CODE_STYLE, a, b, 1, out);
    }
    if (from.font != to.font) {
        le(uint32_t(from.font), a), le(uint32_t(to.font), b);
        EmitCode(TEXT_CODE_FONT, a, b, 1, out);
    }
    if (from.colour != to.colour) {
        le(from.colour, a), le(to.colour, b);
        EmitCode(TEXT_CODE_COLOUR, a, b, 3, out);
    }
    if (from.value != to.value) {
        le(from.value, a), le(to.value, b);
        EmitCode(TEXT_CODE_BACKGROUND, a, b, 4, out);
    }
    from = to;
}

// Checks nothing itself: the cursor must be on a whole code, as IsWholeTextCode tells, and ends
// just past it.
int32_t C_text_attr::ParseCodeForward(const char*& cursor, const int32_t* selected_link) {
    const uint8_t code = uint8_t(*cursor);
    const int32_t n = TextCodeLength(code);
    ApplyCode(*this, code, cursor + 1, true, selected_link);
    cursor += n;
    return n;
}

int32_t C_text_attr::ParseCodeBackward(const char*& cursor, const int32_t* selected_link) {
    const uint8_t code = uint8_t(cursor[-1]);
    const int32_t n = TextCodeLength(code);
    // Moved before applying, since operands are counted from the opening byte in both directions.
    cursor -= n;
    ApplyCode(*this, code, cursor + 1, false, selected_link);
    return n;
}

// Here -1 stands for none in the backgrounds and the selection. The view rectangle is not touched,
// so a refilled document keeps its size.
void C_text_doc::Clear() {
    link_colour = 0xff0000ff;
    first_line = 0;
    pixel_offset = line_count = scroll_pos = total_height = 0;
    bg_colour = bg_image = -1;
    text.Clear();
    wide_text.Clear();
    images.Clear();
    links.Clear();
    selected_link = selected_pos = -1;
    first_attr.Reset();
    wide = false;
    drawn_images.Clear();
}

// Searches from the selected code, or from the top if there is none. A stop code is a position
// without a link: selected_pos is set and selected_link becomes -1. When false is returned the
// selection stays as it was.
bool C_text_doc::SelectNextLink() {
    if (links.IsEmpty() || wide)
        return false;
    const char *begin = Bytes(), *end = BytesEnd();
    const char* p = begin;
    if (selected_pos >= 0 && selected_pos < end - begin) {
        p = begin + selected_pos;
        // Without this step the search would find the selected code again.
        SkipTextCode(p, end);
    }
    while (p < end && *p) {
        const uint8_t c = uint8_t(*p);
        if ((c == TEXT_CODE_LINK_START || c == TEXT_CODE_STOP) && IsWholeTextCode(p, end)) {
            selected_pos = int32_t(p - begin);
            selected_link = c == TEXT_CODE_LINK_START ? int32_t(ReadLe(p + 1, 2)) : -1;
            // first_attr may still carry the highlight of the previous selection.
            first_attr.style &= ~uint32_t(TEXT_INVERSE);
            return true;
        }
        // Whole codes are skipped at once, so operand bytes that look like a code are not taken
        // for one.
        SkipTextCode(p, end);
    }
    return false;
}

bool C_text_doc::SelectPreviousLink() {
    if (links.IsEmpty() || wide || selected_pos < 0)
        return false;
    const char* begin = Bytes();
    const char* p = begin + selected_pos;
    if (p > BytesEnd())
        return false;
    // Only the cursor movement is wanted; these attributes are thrown away.
    C_text_attr scratch;
    while (p > begin && p[-1]) {
        if (!IsWholeTextCodeBefore(p, begin)) {
            p--;
            continue;
        }
        scratch.ParseCodeBackward(p, nullptr);
        // The cursor is now on the opening byte, the same position SelectNextLink stores.
        const uint8_t c = uint8_t(*p);
        if (c == TEXT_CODE_LINK_START || c == TEXT_CODE_STOP) {
            selected_pos = int32_t(p - begin);
            selected_link = c == TEXT_CODE_LINK_START ? int32_t(ReadLe(p + 1, 2)) : -1;
            first_attr.style &= ~uint32_t(TEXT_INVERSE);
            return true;
        }
    }
    return false;
}

// Null unless selected_pos holds a whole link start code whose id is in links. The pointer goes
// into links, so it must not be kept across changes to that list.
const Cstr_c* C_text_doc::GetSelectedLink() const {
    if (selected_link == -1 || selected_pos < 0 || wide)
        return nullptr;
    const char* p = Bytes() + selected_pos;
    if (!IsWholeTextCode(p, BytesEnd()) || uint8_t(*p) != TEXT_CODE_LINK_START)
        return nullptr;
    const int32_t id = int32_t(ReadLe(p + 1, 2));
    return id < links.Count() ? &links[id] : nullptr;
}

// Moves at least one byte, so a damaged code cannot stall a loop. Needs cursor < end.
void SkipTextCode(const char*& cursor, const char* end) {
    cursor += IsWholeTextCode(cursor, end) ? TextCodeLength(uint8_t(*cursor)) : 1;
}

uint32_t ReadTextChar(const char*& cursor, bool wide) {
    if (wide) {
        char16_t c;
        // Copied bytewise because the cursor need not be aligned for char16_t.
        std::memcpy(&c, cursor, 2);
        cursor += 2;
        return c;
    }
    return uint8_t(*cursor++);
}

// Expects the opening code byte to have been read already; the third byte skipped is the closing
// one. Operands ac 20 give 0x20ac.
char16_t ReadTextWideChar(const char*& cursor) {
    const char16_t c = char16_t(ReadLe(cursor, 2));
    cursor += 3;
    return c;
}

int32_t ReadTextImageIndex(const char*& cursor) {
    return int32_t(ReadTextWideChar(cursor));
}

// A negative length reads up to the NUL; otherwise exactly length characters are taken, embedded
// NULs included.
void AppendPlainText(C_vector<char>& out, const void* text, bool wide, int32_t length) {
    for (int32_t i = 0; length < 0 || i < length; i++) {
        const uint32_t u = wide ? uint32_t(static_cast<const char16_t*>(text)[i])
                                : uint8_t(static_cast<const char*>(text)[i]);
        if (u == 0 && length < 0)
            break;
        // Stored as they are, these would be read back as codes or end the link search early, so a
        // space replaces them.
        if (IsTextCode(u) || u == 0) {
            out.PushBack(' ');
        } else if (wide && u >= 128) {
            // The low byte goes first, as ReadTextWideChar expects. Narrow bytes from 128 up are
            // copied unchanged instead.
            const char code[4] = {char(TEXT_CODE_WIDE_CHAR), char(u), char(u >> 8),
                                  char(TEXT_CODE_WIDE_CHAR)};
            out.Insert(out.Count(), code, 4);
        } else {
            out.PushBack(char(u));
        }
    }
}

void AppendInlineImage(C_application_ui* app, const char* page_url, const Cstr_w& alt_text, int32_t width,
                       int32_t height, const char* source, C_text_doc& doc, C_vector<char>& out,
                       uint16_t alignment, int32_t border) {
    C_text_image e;
    e.alt_text = alt_text;
    e.alignment = alignment;
    e.framed = border > 0;
    // If either dimension is -1, both are replaced by a placeholder size, and own_size is not set,
    // which makes LoadInlineImage pick its own box later.
    if (width == -1 || height == -1) {
        const C_font_metrics& m = app->GetFontMetrics(app->small_font);
        width = 30 * m.average_width;
        height = 2 * (m.cell_height + app->skin_sprites->GetSprite(63)->height + 5);
    } else {
        e.own_size = true;
    }
    // One frame pixel on each side: a 240 pixel wide view leaves 238 for a framed image.
    const int32_t frame = e.framed ? 2 : 0;
    C_fixed inverse;
    FitImageSize(width, height, doc.view.w - frame, doc.view.h - frame, C_fixed(1), inverse);
    e.width = width;
    e.height = height;
    if (doc.images.IsEmpty())
        doc.images.Reserve(16);
    if (source && *source && page_url && *page_url) {
        e.url = source;
        ResolveUrl(page_url, e.url);
    }
    // Taken before the push, so it is the new entry's place. The code stores it in 2 bytes, low
    // first: 300 becomes 2c 01. Entries must keep their places while text refers to them.
    const int32_t index = doc.images.Count();
    doc.images.PushBack(e);
    const char code[4] = {char(TEXT_CODE_IMAGE), char(index), char(index >> 8), char(TEXT_CODE_IMAGE)};
    out.Insert(out.Count(), code, 4);
}

C_image* C_application_ui::LoadInlineImage(const Cstr_w& path, C_text_doc& doc, C_text_image* entry) {
    C_smart_ptr<C_image> image;
    image.Attach(CreateImage(GetDisplay()));
    int32_t w = entry->width, h = entry->height;
    // Half the view, less 2 pixels for a frame: a 240 pixel wide view gives 118 framed and 120
    // without.
    if (!entry->own_size) {
        w = doc.view.w / 2 - 2;
        h = doc.view.h / 2 - 2;
        if (!entry->framed)
            w += 2, h += 2;
    }
    const int32_t r = image->Load(path, w, h, C_fixed(1), nullptr, nullptr, nullptr, nullptr, 0);
    if (r != C_image::LOAD_OK) {
        // A failed entry keeps its size, and its alternative text is replaced by the reason.
        entry->failed = true;
        entry->alt_text = r == C_image::LOAD_CANNOT_OPEN ? u"<file not found>"
                          : r == C_image::LOAD_NO_MEMORY ? u"<not enough memory>"
                                                         : u"<load error>";
        return nullptr;
    }
    entry->image = image.Get();
    // The loaded size can differ from the one the text was laid out with.
    entry->width = image->GetWidth();
    entry->height = image->GetHeight();
    return image.Get();
}
