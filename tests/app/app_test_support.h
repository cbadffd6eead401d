// Small conversions the app tests share.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/playlist.h"
#include "base/core/str.h"

namespace app_test {

inline Cstr_w W(const std::u16string& s) {
    return Cstr_w(s.c_str());
}

inline std::u16string U(const Cstr_w& s) {
    return std::u16string(s.Text(), s.Length());
}

// The data package that the data_package target builds next to the program.
inline std::filesystem::path BuiltPackagePath() {
    return std::filesystem::path(TUNELOFT_TEST_BUILD_DIR).parent_path() / "Melodeck/Data.dta";
}

// A field of a dump line ("" when missing).
inline std::string DumpField(const std::string& dump, const std::string& name) {
    const std::string key = " " + name + "=";
    const size_t at = (" " + dump).find(key);
    if (at == std::string::npos)
        return "";
    const size_t start = at + key.size() - 1;
    return dump.substr(start, dump.find(' ', start) - start);
}

// Writes a small file.
inline void Touch(const std::filesystem::path& p, const std::string& bytes = "12345") {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Replaces the list with the names ("\Music\" before each name that is not a URL) and sets the
// current position.
inline void FillPlaylist(C_playlist& list, const std::vector<std::u16string>& names, int32_t current) {
    list.Clear();
    for (const auto& n : names) {
        C_playlist_entry e;
        e.path = W(n.starts_with(u"http://") ? n : u"\\Music\\" + n);
        list.AddEntry(e);
    }
    list.current = current;
}

} // namespace app_test
