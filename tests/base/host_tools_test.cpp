// The tests' check for outside programs: a missing one is named with its Debian package.
#include <gtest/gtest.h>

#include "support/host_tools.h"

TEST(HostTools, MissingProgramsNameTheirPackage) {
    EXPECT_EQ(test::MissingPrograms({{"sh", "dash"}}), "");
    const std::string missing =
        test::MissingPrograms({{"sh", "dash"}, {"tuneloft-no-such-program", "tuneloft-no-such-package"}});
    EXPECT_NE(missing.find("tuneloft-no-such-program is missing"), std::string::npos) << missing;
    EXPECT_NE(missing.find("Debian's tuneloft-no-such-package package"), std::string::npos) << missing;
    EXPECT_EQ(missing.find("dash"), std::string::npos) << missing;
}
