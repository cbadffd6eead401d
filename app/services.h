// The addresses of our own services, read once at start from "Melodeck\services.txt" in the program
// folder. Every service is unset by default, and an unset one is never contacted.
#pragma once

#include "base/core/str.h"

inline constexpr const char16_t* kServicesFile = u"Melodeck\\services.txt";

struct C_service_settings {
    Cstr_c access;     // host[:port] of the engine list service
    Cstr_c update;     // host[:port] of the update service
    Cstr_c karaoke;    // host[:port]/folder/ of the karaoke timing service
    Cstr_c update_key; // 64 hexadecimal digits
};

// True when "http://" + value + "/" is a usable http URL.
bool IsServiceAddress(const char* value);
// True for exactly 64 hexadecimal digits.
bool IsServiceKey(const char* value);

// Reads the UTF-8 "name=value" lines (';' starts a comment line; blanks around names and values are
// dropped). A value that does not pass its check leaves the setting unset; a missing file leaves
// everything unset.
void LoadServiceSettings(C_service_settings& settings, const Cstr_w& file_name = kServicesFile);
