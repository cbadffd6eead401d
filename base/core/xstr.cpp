// The parameter list of a pending format and the '%' formatter of both string widths.
#include "base/core/xstr.h"

#include <cassert>

#include "base/core/memory.h"

namespace {

// Records format parameters as typed entries and later turns them into text. An entry is a 4-byte
// type word and a payload padded to a multiple of 4; entries fill the inline area first, then one
// growing heap area. Resolve walks them with C_reader, collects the characters in C_output,
// deletes the pending object and leaves the string with plain text, joined to the text it had
// before. The writing and reading sides must agree on every payload size, or the walk loses its
// place.
constexpr uint32_t FIRST_HEAP_AREA = 96;

inline uint32_t ReadWord(const uint8_t* p) {
    uint32_t v;
    MemCopy(&v, p, 4);
    return v;
}

inline uint16_t ReadUnit(const uint8_t* p) {
    uint16_t v;
    MemCopy(&v, p, 2);
    return v;
}

// Bytes of a stored text's payload: the characters and the 0, padded to a multiple of 4.
inline uint32_t TextPayloadSize(uint32_t type, uint32_t length) {
    // 8-bit texts of 3 and 4 characters take 4 and 8 bytes; 16-bit texts of 1 and 2 characters
    // also take 4 and 8. The rounding thus leaves room for the 0 in either width.
    return type == XSTR_PARAM_TEXT ? (length + 4) & ~3u : (2 * length + 5) & ~3u;
}

// Entries store no length, so it is found by scanning to the 0 that AddEntry's padding supplies.
uint32_t StoredTextLength(uint32_t type, const uint8_t* payload) {
    uint32_t n = 0;
    if (type == XSTR_PARAM_TEXT) {
        while (payload[n])
            ++n;
    } else {
        while (ReadUnit(payload + 2 * n))
            ++n;
    }
    return n;
}

// A character of either width converted to the output width: narrowing keeps the low byte,
// widening is without sign (0xE9 becomes U+00E9).
template <typename T> inline T ConvertUnit(uint32_t unit) {
    return T(sizeof(T) == 1 ? unit & 0xFF : unit);
}

// The formatter's output; nothing beyond the longest string is kept, since it could never be shown.
template <typename T> class C_output {
public:
    explicit C_output(uint32_t capacity) : capacity_(capacity) {
        data_ = static_cast<T*>(MemAlloc(capacity_ * sizeof(T)));
    }
    ~C_output() { MemFree(data_); }
    C_output(const C_output&) = delete;
    C_output& operator=(const C_output&) = delete;

    const T* Data() const { return data_; }
    uint32_t Length() const { return length_; }

    // Room for up to n more characters; returns where they go and sets n to what fits.
    T* Extend(uint32_t& n) {
        // The returned pointer holds only until the next Extend, which may move the buffer. Growth
        // doubles the needed length: 105 characters give a capacity of 212. Callers must write no
        // more than the reduced n, which can be 0.
        uint32_t room = Cstr<T>::MAX_LENGTH - length_;
        if (n > room)
            n = room;
        if (length_ + n > capacity_) {
            uint32_t capacity = ((length_ + n) * 2 + 3) & ~3u;
            T* data = static_cast<T*>(MemAlloc(capacity * sizeof(T)));
            MemCopy(data, data_, length_ * sizeof(T));
            MemFree(data_);
            data_ = data;
            capacity_ = capacity;
        }
        T* at = data_ + length_;
        length_ += n;
        return at;
    }
    void Put(T c, uint32_t count = 1) {
        T* at = Extend(count);
        for (uint32_t i = 0; i < count; ++i)
            at[i] = c;
    }

private:
    T* data_;
    uint32_t capacity_;
    uint32_t length_ = 0;
};

// Integer modifiers between '#' and '%'.
template <typename T> struct C_modifiers {
    T fill = ' ';
    uint32_t width = 0;

    // A '0' is never a width digit: "05" means fill '0' and width 5, "12" means width 12, and "10"
    // means width 1 with fill '0'. Other characters are ignored.
    void Take(T c) {
        if (c == '0' || c == ' ')
            fill = c;
        else if (c >= '1' && c <= '9')
            width = width * 10 + uint32_t(c - '0');
    }
};

template <typename T> void PutNumber(C_output<T>& out, uint32_t magnitude, bool negative, C_modifiers<T> m) {
    uint32_t width = m.width;
    // The sign counts towards the width, so one place fewer is left for fill and digits.
    if (negative && width)
        --width;
    // Ten places hold the largest magnitude, 4294967295. Digits are produced lowest first and
    // written out in reverse; the do loop makes 0 print as one digit.
    char digits[10];
    uint32_t n = 0;
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    // The '-' goes in front of the fill: -12 with "05" is -0012.
    if (negative)
        out.Put(T('-'));
    if (width > n)
        out.Put(m.fill, width - n);
    uint32_t count = n;
    T* at = out.Extend(count);
    for (uint32_t i = 0; i < count; ++i)
        at[i] = T(digits[n - 1 - i]);
}

template <typename T> void PutText(C_output<T>& out, uint32_t type, const uint8_t* payload) {
    uint32_t n = StoredTextLength(type, payload);
    T* at = out.Extend(n);
    for (uint32_t i = 0; i < n; ++i)
        at[i] = ConvertUnit<T>(type == XSTR_PARAM_TEXT ? payload[i] : ReadUnit(payload + 2 * i));
}

template <typename T>
void PutParam(C_output<T>& out, uint32_t type, const uint8_t* payload, const C_modifiers<T>& m) {
    switch (type) {
    case XSTR_PARAM_CHAR:
        out.Put(ConvertUnit<T>(payload[0]));
        break;
    case XSTR_PARAM_WIDE_CHAR:
        out.Put(ConvertUnit<T>(ReadUnit(payload)));
        break;
    case XSTR_PARAM_INT: {
        int32_t v = int32_t(ReadWord(payload));
        // The magnitude is taken unsigned so that the most negative value prints too.
        PutNumber(out, v < 0 ? 0u - uint32_t(v) : uint32_t(v), v < 0, m);
        break;
    }
    case XSTR_PARAM_UNSIGNED:
        PutNumber(out, ReadWord(payload), false, m);
        break;
    case XSTR_PARAM_TEXT:
    case XSTR_PARAM_WIDE_TEXT:
        PutText(out, type, payload);
        break;
    default:
        // Reserved types have no output.
        break;
    }
}

} // namespace

// Walks the list: the inline area first, then the heap area, which a continue entry or a full
// inline area leads to.
class C_xstr::C_reader {
public:
    explicit C_reader(const C_xstr& x) : x_(x) {}

    // Returns the current entry without passing it; the only state it changes is the switch to the
    // heap area. Once a heap area exists, used_ counts that area alone, so the inline part is
    // bounded by its full size and left through the continue entry or its end.
    C_entry Peek() {
        if (in_inline_ && x_.heap_capacity_ &&
            (offset_ + 4 > INLINE_AREA_SIZE || ReadWord(x_.inline_area_ + offset_) == XSTR_PARAM_CONTINUE)) {
            in_inline_ = false;
            offset_ = 0;
        }
        const uint8_t* area = in_inline_ ? x_.inline_area_ : x_.area_;
        uint32_t used = in_inline_ && x_.heap_capacity_ ? INLINE_AREA_SIZE : x_.used_;
        if (offset_ + 4 > used)
            return {XSTR_PARAM_END, nullptr};
        return {ReadWord(area + offset_), area + offset_ + 4};
    }

    // Expects the entry that Peek just returned, since the step is worked out from its type and
    // payload. Characters and integers take 4 payload bytes whatever their own size, matching
    // AddValue.
    void Next(const C_entry& e) {
        uint32_t payload;
        switch (e.type) {
        case XSTR_PARAM_TEXT:
        case XSTR_PARAM_WIDE_TEXT:
            payload = TextPayloadSize(e.type, StoredTextLength(e.type, e.payload));
            break;
        case XSTR_PARAM_RESERVED_5:
            payload = 8;
            break;
        case XSTR_PARAM_END:
        case XSTR_PARAM_CONTINUE:
            payload = 0;
            break;
        default:
            payload = 4;
            break;
        }
        offset_ += 4 + payload;
    }

private:
    const C_xstr& x_;
    bool in_inline_ = true;
    uint32_t offset_ = 0;
};

void* C_xstr::operator new(size_t size) {
    return MemAlloc(size);
}
void C_xstr::operator delete(void* p) {
    MemFree(p);
}

C_xstr::~C_xstr() {
    // The previous block is not released here, so its reference must have been handed back through
    // TakePrevious before destruction.
    assert(!previous_);
    if (heap_capacity_)
        MemFree(area_);
    MemFree(format_);
}

void* C_xstr::TakePrevious() {
    void* p = previous_;
    previous_ = nullptr;
    return p;
}

void C_xstr::SetFormat(const void* format, uint32_t bytes) {
    MemFree(format_);
    format_ = nullptr;
    if (format) {
        format_ = MemAlloc(bytes);
        MemCopy(format_, format, bytes);
    }
}

void C_xstr::AddValue(uint32_t type, const void* value) {
    // Indexed by type: the bytes read from value. AddEntry zero-fills the rest of the 4-byte
    // payload.
    static constexpr uint32_t sizes[] = {1, 2, 4, 4};
    assert(type <= XSTR_PARAM_UNSIGNED);
    if (type <= XSTR_PARAM_UNSIGNED)
        AddEntry(type, value, sizes[type], 4);
}

void C_xstr::AddText(uint32_t type, const void* text, uint32_t length) {
    uint32_t unit = type == XSTR_PARAM_TEXT ? 1 : 2;
    // The zeroed padding holds the terminator.
    AddEntry(type, text, length * unit, TextPayloadSize(type, length));
}

// Copies copy_size bytes and zero-fills up to payload_size, which must be a multiple of 4 and not
// below copy_size.
void C_xstr::AddEntry(uint32_t type, const void* payload, uint32_t copy_size, uint32_t payload_size) {
    uint32_t e = payload_size + 4;
    uint32_t capacity = heap_capacity_ ? heap_capacity_ : INLINE_AREA_SIZE;
    if (used_ + e > capacity) {
        if (!heap_capacity_) {
            // With 40 inline bytes used, a 16-byte entry does not fit: a continue mark goes in at
            // 40 and the entry starts the heap area. When all 48 bytes are used there is no room
            // for the mark, and the reader switches on reaching the end instead. Entries already
            // inline stay there.
            if (used_ + 4 <= INLINE_AREA_SIZE) {
                uint32_t next = XSTR_PARAM_CONTINUE;
                MemCopy(inline_area_ + used_, &next, 4);
            }
            heap_capacity_ = e > FIRST_HEAP_AREA ? e : FIRST_HEAP_AREA;
            area_ = static_cast<uint8_t*>(MemAlloc(heap_capacity_));
            used_ = 0;
        } else {
            // Doubling can still be too small for a long text: with 60 of 96 bytes used, a
            // 200-byte entry needs 260, more than the doubled 192.
            uint32_t grown = (capacity * 2 + 3) & ~3u;
            if (grown < used_ + e)
                grown = used_ + e;
            uint8_t* area = static_cast<uint8_t*>(MemAlloc(grown));
            MemCopy(area, area_, used_);
            MemFree(area_);
            area_ = area;
            heap_capacity_ = grown;
        }
    }
    uint8_t* at = area_ + used_;
    MemCopy(at, &type, 4);
    MemCopy(at + 4, payload, copy_size);
    MemSet(at + 4 + copy_size, 0, payload_size - copy_size);
    used_ += e;
}

// Does nothing for a null string or one that already holds text. The stored format is read in
// units of T, so it must have been recorded at the same width as the string.
template <typename T> void C_xstr::Resolve(Cstr<T>& s) {
    if (!s.ptr_ || !IsPending(s.ptr_))
        return;
    C_xstr* x = static_cast<C_xstr*>(s.ptr_);
    x->AddEntry(XSTR_PARAM_END, nullptr, 0, 0);
    const T* format = static_cast<const T*>(x->format_);
    uint32_t format_length = 0;
    while (format && format[format_length])
        ++format_length;

    C_output<T> out((format_length + 100) & ~3u);
    C_reader reader(*x);
    bool stopped = false;
    for (const T* p = format; p && *p;) {
        T c = *p;
        if (c != '%' && c != '#') {
            out.Put(c);
            ++p;
            continue;
        }
        // The doubled form is tested before a parameter is looked up, so "%%" prints a '%' and
        // uses up no parameter. In "%%%" the first two give the literal and the third is a
        // placeholder.
        if (p[1] == c) {
            out.Put(c);
            p += 2;
            continue;
        }
        // A placeholder without a parameter ends the output, literal text included.
        C_entry e = reader.Peek();
        if (e.type == XSTR_PARAM_END) {
            stopped = true;
            break;
        }
        C_modifiers<T> m;
        ++p;
        if (c == '#') {
            // "#%" has no modifiers and acts like a plain '%'. Up to 58 modifier characters are
            // accepted; a 59th, or the end of the format before the '%', is a fatal error.
            for (uint32_t count = 0; *p != '%'; ++p, ++count) {
                if (!*p)
                    FatalError("C_xstr: # without matching % in format string", 0);
                if (count == MAX_MODIFIERS)
                    FatalError("C_xstr: format params too long", 0);
                m.Take(*p);
            }
            ++p;
        }
        PutParam(out, e.type, e.payload, m);
        reader.Next(e);
    }
    if (!stopped) {
        // Format "a%" with parameters 1 and 2 gives "a12". A null format prints its parameters one
        // after another this way.
        for (C_entry e = reader.Peek(); e.type != XSTR_PARAM_END; e = reader.Peek()) {
            PutParam(out, e.type, e.payload, C_modifiers<T>{});
            reader.Next(e);
        }
    }

    // The reference passes from the pending object to the string, and the pointer is replaced
    // before AssignBuffer runs so that the string no longer refers to the deleted object. The
    // output has its own buffer and outlives the parameter list.
    void* previous = x->TakePrevious();
    delete x;
    s.ptr_ = previous;
    if (!previous) {
        s.AssignBuffer(out.Data(), out.Length());
        return;
    }
    uint32_t previous_length = Cstr<T>::BlockLength(previous);
    uint32_t added = out.Length();
    // The sum is cut to the longest string because a text block's count must leave bit 15 clear;
    // with it set, IsPending would take the block for a pending format.
    if (added > Cstr<T>::MAX_LENGTH - previous_length)
        added = Cstr<T>::MAX_LENGTH - previous_length;
    if (!added)
        return;
    // The joined text goes into a new block, so the previous one is not altered for others that
    // may hold it. This string's reference to it is dropped only after its characters are copied.
    void* block = Cstr<T>::NewBlock(previous_length + added);
    MemCopy(Cstr<T>::BlockText(block), Cstr<T>::BlockText(previous), previous_length * sizeof(T));
    MemCopy(Cstr<T>::BlockText(block) + previous_length, out.Data(), added * sizeof(T));
    Cstr<T>::ReleaseBlock(previous);
    s.ptr_ = block;
}

// The template's body is visible only here, so both widths are instantiated for callers elsewhere
// to link against.
template void C_xstr::Resolve(Cstr<char>& s);
template void C_xstr::Resolve(Cstr<char16_t>& s);
