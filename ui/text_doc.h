// The formatted-text document: inline codes that switch style, font, colour and background, mark
// links and stop points, carry 16-bit characters and place pictures; the reading attributes, the
// document with its view state and link navigation, and the writers of codes, plain text and pictures.
#pragma once

#include <cstdint>

#include "base/core/rect.h"
#include "base/core/str.h"
#include "base/core/unknown.h"
#include "base/core/vector.h"
#include "net/text/code_page.h"
#include "ui/image/image.h"

class C_application_ui;

// A code is the code byte, its operands (little-endian, old value before new) and the code byte
// again, so that the stream reads both ways.
enum E_text_code : uint8_t {
    TEXT_CODE_STYLE = 16,      // old, new style (1 byte each)
    TEXT_CODE_FONT = 17,       // old, new font index (signed byte each)
    TEXT_CODE_COLOUR = 18,     // old, new 0xRRGGBB (3 bytes each)
    TEXT_CODE_BACKGROUND = 19, // old, new value (4 bytes each); 0 none
    TEXT_CODE_LINK_START = 20, // link id (16-bit)
    TEXT_CODE_LINK_END = 21,   // link id (16-bit)
    TEXT_CODE_WIDE_CHAR = 22,  // one 16-bit character
    TEXT_CODE_IMAGE = 23,      // picture index (16-bit)
    TEXT_CODE_STOP = 24,       // stop point of link navigation; 2 bytes not read
};

inline bool IsTextCode(uint32_t unit) {
    return unit >= TEXT_CODE_STYLE && unit <= TEXT_CODE_STOP;
}
// Bytes of the code with this byte: 4, or 8 for colour and 10 for background.
inline int32_t TextCodeLength(uint32_t code) {
    return code == TEXT_CODE_COLOUR ? 8 : code == TEXT_CODE_BACKGROUND ? 10 : 4;
}
// True when a whole code starts at p and ends before end (its closing byte repeats the code).
bool IsWholeTextCode(const char* p, const char* end);
// True when a whole code ends just before p and starts at or after begin.
bool IsWholeTextCodeBefore(const char* p, const char* begin);

// The attributes in force at a point of the stream.
struct C_text_attr {
    uint32_t style = 0;  // E_text_style; 0x20 while inside the selected link
    int32_t font = -1;   // 0-2, or -1 for the text font of the settings
    uint32_t colour = 0; // 0xRRGGBB
    uint32_t value = 0;  // background of the run, 0 none
    bool in_link = false;

    void Reset() { *this = C_text_attr(); }
    bool operator==(const C_text_attr&) const = default;

    // Appends code, the n old bytes, the n new bytes, code.
    static void EmitCode(uint8_t code, const void* old_value, const void* new_value, int32_t n,
                         C_vector<char>& out);
    // Appends a code for each field that differs (style, font, colour, value), then from = to.
    static void EmitChanges(C_text_attr& from, const C_text_attr& to, C_vector<char>& out);
    // The cursor is at a whole code byte: moves past the code and applies it. Returns its length.
    int32_t ParseCodeForward(const char*& cursor, const int32_t* selected_link);
    // The cursor is just after a whole code: moves to its first byte and undoes it.
    int32_t ParseCodeBackward(const char*& cursor, const int32_t* selected_link);
};

// A picture of the document.
struct C_text_image {
    C_smart_ptr<C_image> image; // null until loaded
    int32_t width = 0, height = 0;
    bool failed = false; // the placeholder shows skin sprite 62 when set, 63 otherwise
    bool own_size = false;
    bool framed = false; // a 1-pixel frame, 2 more in width and height
    Cstr_c url;          // absolute
    Cstr_w alt_text;
    uint16_t alignment = 0; // bits 0x30: 0x10 top, 0x20 centred, 0x30 base line, else bottom
};

class C_text_doc {
public:
    C_text_doc() { Clear(); }
    C_text_doc(const C_text_doc&) = delete;
    C_text_doc& operator=(const C_text_doc&) = delete;

    void Clear();

    // The text as bytes (16-bit units for a wide document) and its end.
    const char* Bytes() const { return wide ? reinterpret_cast<const char*>(wide_text.Text()) : text.Text(); }
    const char* BytesEnd() const { return Bytes() + (wide ? 2 * wide_text.Length() : text.Length()); }
    // Replaces the 8-bit text with the bytes the writers made.
    void SetText(const C_vector<char>& bytes) { text.AssignBuffer(bytes.Begin(), unsigned(bytes.Count())); }

    bool SelectNextLink();
    bool SelectPreviousLink();
    // The target of the selected link; null for none, for a stop point or an unknown id.
    const Cstr_c* GetSelectedLink() const;
    // The picture of an index read from the stream; null when outside the list.
    const C_text_image* GetImage(int32_t index) const {
        return index >= 0 && index < images.Count() ? &images[index] : nullptr;
    }

    C_rect view;
    bool wide = false;
    Cstr_c text;
    E_code_page code_page = CODE_PAGE_LATIN1;
    Cstr_w wide_text;
    int32_t first_line = 0; // byte offset of the line at the top of the view
    C_text_attr first_attr;
    int32_t pixel_offset = 0; // pixels of the first line above the view
    int32_t line_count = 0, scroll_pos = 0, total_height = 0;
    int32_t bg_colour = -1; // 0xRRGGBB or -1
    int32_t bg_image = -1;  // picture index or -1
    uint32_t link_colour = 0xff0000ff;
    C_vector<Cstr_c> links;
    C_vector<C_image*> drawn_images; // refilled by every draw, for the owner to animate
    int32_t selected_link = -1, selected_pos = -1;
    C_vector<C_text_image> images;
};

// Skips the code or character at the cursor (a code that is not whole counts as one byte).
void SkipTextCode(const char*& cursor, const char* end);
// The next 16-bit unit or 8-bit byte; the cursor moves past it.
uint32_t ReadTextChar(const char*& cursor, bool wide);
// The cursor is after the code byte: the 16-bit operand; the cursor moves past the closing byte.
char16_t ReadTextWideChar(const char*& cursor);
int32_t ReadTextImageIndex(const char*& cursor);

// The one way outside text (tags, web pages, server names) enters a document: bytes and units 16-24
// become blanks, so such text cannot forge codes; 16-bit units from 128 up become code 22. A
// length of -1 runs to the terminating 0.
void AppendPlainText(C_vector<char>& out, const void* text, bool wide, int32_t length = -1);

// Adds a picture entry to the document and its code 23 to the bytes. width or height -1: unknown.
void AppendInlineImage(C_application_ui* app, const char* page_url, const Cstr_w& alt_text, int32_t width,
                       int32_t height, const char* source, C_text_doc& doc, C_vector<char>& out,
                       uint16_t alignment, int32_t border);
