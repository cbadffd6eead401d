// The module fixtures of make_modules.py for the playback tests: written once per test process
// into a temporary folder, loaded by name with their sample data.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "audio/module/loader.h"
#include "base/file/file.h"
#include "base/platform/host_path.h"
#include "support/temp_dir.h"

namespace module_test {

inline const std::filesystem::path& FixtureDir() {
    static test::TempDir dir;
    static bool made = [] {
        std::string cmd = std::string("/usr/bin/python3 '") + TUNELOFT_TEST_SOURCE_DIR +
                          "/audio/make_modules.py' '" + dir.Path().string() + "'";
        return std::system(cmd.c_str()) == 0;
    }();
    EXPECT_TRUE(made) << "make_modules.py failed";
    return dir.Path();
}

// The device form of a fixture's path, as the players open it.
inline Cstr_w FixturePath(const std::string& name) {
    return Cstr_w(platform::HostPathToDevice((FixtureDir() / name).string()).c_str());
}

// Loads a fixture with its sample data; false when it does not load.
inline bool LoadFixture(C_module& module, const std::string& name) {
    C_file file;
    Cstr_w path = FixturePath(name);
    if (!file.Open(path, C_file::FILE_READ))
        return false;
    std::string ext = name.substr(name.rfind('.') + 1);
    std::u16string wide(ext.begin(), ext.end());
    if (!LoadModule(module, file, wide.c_str()))
        return false;
    ReadSampleData(module, file);
    return true;
}

} // namespace module_test
