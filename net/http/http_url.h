// The parts of an "http://" URL that a request needs: the host, the port and the request target.
#pragma once

#include <cstdint>

#include "base/core/str.h"

// True for a host of letters, digits, '-', '.' and '_' only (and at least one of them).
bool IsHostName(const char* host);

// Splits an "http://" URL (any case). The host ends at '/', '\', ':' or a control character (a
// double-quoted host is taken without its quotes) and must be a host name; the port is 80 or the
// decimal number after a ':', within 1-65535; the path is the rest ("/" when empty, and put before a
// bare query) with '\' made '/' and the bytes below 0x21 and 0x7F percent-encoded, so no URL can add
// lines to a request. False when the URL is not one of these.
bool ParseHttpUrl(const char* url, Cstr_c& host, int32_t& port, Cstr_c& path);

// "GET path HTTP/1.1" with the host line ("host:port" when the port is not 80) and
// "Connection: close".
Cstr_c MakeHttpRequest(const Cstr_c& host, int32_t port, const Cstr_c& path);
