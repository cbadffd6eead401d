// Splitting HTTP URLs and building the GET request.
#include "net/http/http_url.h"

#include "net/text/string_edit.h"
#include "net/text/text_cursor.h"

bool IsHostName(const char* host) {
    if (!host || !*host)
        return false;
    for (const char* p = host; *p; ++p) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '.' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool ParseHttpUrl(const char* url, Cstr_c& host, int32_t& port, Cstr_c& path) {
    const char* p = url;
    if (!p || !MatchKeyword(p, "http://", true, true))
        return false;
    Cstr_c h;
    if (!ReadTokenOrQuoted(p, h, kHostDelimiters) || !IsHostName(h.Text()))
        return false;
    int32_t n = 80;
    if (*p == ':') {
        ++p;
        if (*p >= '0' && *p <= '9') {
            n = 0;
            while (*p >= '0' && *p <= '9') {
                n = n * 10 + (*p++ - '0');
                if (n > 65535)
                    return false;
            }
            if (n < 1)
                return false;
        }
        // Text glued to the port ("http://h:80x/") is not a port.
        if (*p && *p != '/' && *p != '\\' && *p != '?')
            return false;
    }
    Cstr_c target;
    // "http://h:81?q" asks for "/?q": a request target never starts with the query.
    if (!*p || *p == '?')
        AppendText(target, "/", 1);
    static const char kHex[] = "0123456789ABCDEF";
    for (; *p; ++p) {
        uint8_t c = uint8_t(*p);
        if (c == '\\') {
            AppendText(target, "/", 1);
        } else if (c < 0x21 || c == 0x7F) {
            const char escape[3] = {'%', kHex[c >> 4], kHex[c & 15]};
            AppendText(target, escape, 3);
        } else {
            AppendText(target, p, 1);
        }
    }
    host = h;
    port = n;
    path = target;
    return true;
}

Cstr_c MakeHttpRequest(const Cstr_c& host, int32_t port, const Cstr_c& path) {
    // Path and host are parameters, never the format: a '#' or '%' in a URL stays text.
    Cstr_c host_line = host;
    if (port != 80) {
        Cstr_c with_port;
        with_port.Format("%:%") << host << int(port);
        host_line = with_port;
    }
    Cstr_c request;
    request.Format("GET % HTTP/1.1\r\nhost: %\r\nConnection: close\r\n\r\n") << path << host_line;
    return request;
}
