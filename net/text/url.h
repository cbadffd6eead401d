// Relative links made absolute against a page's base URL, and the base URL of a page.
#pragma once

#include "base/core/str.h"

// Makes link absolute against base (a GetBaseUrl result, ending with '/'): "http://" and
// "https://" links stay; "//host/..." takes "http:"; "/x" goes after the base's scheme, host and
// port; each leading "../" drops one folder of the base, never its host; anything else is appended.
void ResolveUrl(const char* base, Cstr_c& link);
// For an "http://" URL: the URL without its query, cut after its last '/' (one is appended after a
// bare host). The port is kept. Other URLs leave base as it was.
void GetBaseUrl(const char* url, Cstr_c& base);
