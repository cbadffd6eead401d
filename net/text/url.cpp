// ResolveUrl and GetBaseUrl.
#include "net/text/url.h"

#include <cstring>

#include "net/text/string_edit.h"
#include "net/text/text_cursor.h"

namespace {

constexpr unsigned kHttpLength = 7; // "http://"

// Where the path of a URL starts: the first '/' from the ninth character on (after "http://" and
// at least one host character), or the end of the text when there is none.
unsigned PathStart(const char* url, unsigned length) {
    for (unsigned i = kHttpLength + 1; i < length; ++i)
        if (url[i] == '/')
            return i;
    return length;
}

Cstr_c Join(const char* head, unsigned head_length, const char* tail) {
    Cstr_c s;
    AppendText(s, head, head_length);
    AppendText(s, tail, unsigned(std::strlen(tail)));
    return s;
}

} // namespace

void ResolveUrl(const char* base, Cstr_c& link) {
    if (!base)
        base = "";
    const char* l = link.Text();
    if (MatchKeyword(l, "http://", true, false) || MatchKeyword(l, "https://", true, false))
        return;
    unsigned base_length = unsigned(std::strlen(base));
    if (l[0] == '/' && l[1] == '/') {
        // A protocol-relative link ("//host/pic.png") names its own host.
        link = Join("http:", 5, l);
        return;
    }
    if (l[0] == '/') {
        link = Join(base, PathStart(base, base_length), l);
        return;
    }
    unsigned keep = base_length;
    if (l[0] == '.' && l[1] == '.' && l[2] == '/') {
        // The host part ends at the first '/' after "http://"; no folder is dropped before it.
        unsigned host_end = PathStart(base, base_length);
        while (l[0] == '.' && l[1] == '.' && l[2] == '/') {
            l += 3;
            // Cut after the '/' before the final one.
            unsigned last = keep;
            if (last > 0 && base[last - 1] == '/')
                --last;
            while (last > host_end && base[last - 1] != '/')
                --last;
            if (last > host_end)
                keep = last;
        }
    }
    link = Join(base, keep, l);
}

void GetBaseUrl(const char* url, Cstr_c& base) {
    const char* p = url;
    if (!url || !MatchKeyword(p, "http://", true, false))
        return;
    unsigned length = unsigned(std::strlen(url));
    if (const char* q = std::strchr(url, '?'))
        length = unsigned(q - url);
    Cstr_c b;
    if (length > 0 && url[length - 1] == '/') {
        AppendText(b, url, length);
    } else {
        unsigned cut = length;
        while (cut > kHttpLength && url[cut - 1] != '/')
            --cut;
        if (cut > kHttpLength) {
            AppendText(b, url, cut);
        } else {
            AppendText(b, url, length);
            AppendText(b, "/", 1);
        }
    }
    base = b;
}
