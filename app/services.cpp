// Reading the service settings file.
#include "app/services.h"

#include <cstring>

#include "base/file/file.h"
#include "net/http/http_url.h"
#include "net/text/string_edit.h"

namespace {

// Reads the service settings from "name=value" lines and keeps just the values that pass a check.
// LoadServiceSettings resets the settings, splits each line at its first '=', trims both halves
// and picks the target by name. Addresses are tried as part of a full URL, the key digit by digit.
bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The text between start and end without blanks (spaces and tabs) on either side.
Cstr_c Trimmed(const char* start, const char* end) {
    while (start < end && (*start == ' ' || *start == '\t'))
        ++start;
    while (end > start && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    Cstr_c out;
    AppendText(out, start, unsigned(end - start));
    return out;
}

} // namespace

bool IsServiceAddress(const char* value) {
    if (!value || !*value)
        return false;
    Cstr_c url("http://");
    AppendText(url, value, unsigned(strlen(value)));
    AppendText(url, "/", 1);
    Cstr_c host, path;
    int32_t port;
    return ParseHttpUrl(url.Text(), host, port, path);
}

bool IsServiceKey(const char* value) {
    unsigned n = 0;
    // A 65th digit ends the test at once; a null value leaves n at 0 and fails below.
    for (; value && IsHexDigit(value[n]); ++n)
        if (n == 64)
            return false;
    return n == 64 && !value[n];
}

void LoadServiceSettings(C_service_settings& settings, const Cstr_w& file_name) {
    // Reset before opening, so a missing file cannot leave earlier values behind.
    settings = C_service_settings();
    C_file f;
    if (!f.Open(file_name))
        return;
    char line[1024];
    while (!f.IsEof()) {
        f.ReadLine(line, sizeof(line));
        const char* equals = strchr(line, '=');
        if (line[0] == ';' || !equals)
            continue;
        Cstr_c name = Trimmed(line, equals);
        Cstr_c value = Trimmed(equals + 1, line + strlen(line));
        if (name.EqualsText("update-key")) {
            if (IsServiceKey(value.Text()))
                settings.update_key = value;
            continue;
        }
        Cstr_c* target = name.EqualsText("access")    ? &settings.access
                         : name.EqualsText("update")  ? &settings.update
                         : name.EqualsText("karaoke") ? &settings.karaoke
                                                      : nullptr;
        // Unknown names have no target. When a name is repeated, the last valid value wins.
        if (target && IsServiceAddress(value.Text()))
            *target = value;
    }
}
