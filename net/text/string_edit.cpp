// Appending to strings and masking.
#include "net/text/string_edit.h"

#include "base/core/memory.h"

namespace {

// Appends by building a new string from the old and the added characters and moving it into place.
// The result is cut at the length limit: 65530 characters plus 10 give 65535. The old text is
// replaced last, so chars may point into s itself.
template <typename T> void Append(Cstr<T>& s, const T* chars, unsigned length) {
    unsigned old = s.Length();
    if (!length || old >= Cstr<T>::MAX_LENGTH)
        return;
    unsigned total = old + length > Cstr<T>::MAX_LENGTH ? Cstr<T>::MAX_LENGTH : old + length;
    Cstr<T> joined;
    joined.AssignBuffer(nullptr, total);
    T* out = joined.CharAtWritable(0);
    MemCopy(out, s.Text(), old * sizeof(T));
    MemCopy(out + old, chars, (total - old) * sizeof(T));
    s = static_cast<Cstr<T>&&>(joined);
}

} // namespace

void AppendText(Cstr_c& s, const char* chars, unsigned length) {
    Append(s, chars, length);
}
void AppendText(Cstr_w& s, const char16_t* chars, unsigned length) {
    Append(s, chars, length);
}

void MaskText(Cstr_w& s) {
    unsigned n = s.Length();
    for (unsigned i = 0; i < n; ++i)
        *s.CharAtWritable(i) = u'*';
}
