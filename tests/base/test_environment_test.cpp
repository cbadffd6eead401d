// The environment the test runner gives every test: each entry of the list, not only the first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "<unset>";
}

TEST(TestEnvironment, EveryEntryReachesTheTest) {
    // The later entries of the list, which tools/test.sh does not export itself.
    EXPECT_EQ(Env("TUNELOFT_TEST_SOURCE_DIR"), TUNELOFT_TEST_SOURCE_DIR);
    EXPECT_EQ(Env("TUNELOFT_TEST_BUILD_DIR"), TUNELOFT_TEST_BUILD_DIR);
    const std::string stub = std::string(TUNELOFT_TEST_SOURCE_DIR) + "/support/stub_bin:";
    EXPECT_EQ(Env("PATH").substr(0, stub.size()), stub) << "the stand-ins come first on PATH";
}

} // namespace
