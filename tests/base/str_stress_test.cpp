// Strings whose text block is copied and released on several threads at once, as the decode
// threads do with a track's path.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/core/str.h"

namespace {

TEST(StrStress, SharedBlockSurvivesCopiesOnManyThreads) {
    int base = Cstr_w::LiveBlockCount();
    {
        const Cstr_w path(u"\\Music\\track.mp3");
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&path] {
                for (int i = 0; i < 20000; ++i) {
                    Cstr_w copy(path);
                    Cstr_w other;
                    other = copy;
                    ASSERT_EQ(other.Length(), 16u);
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(Cstr_w::LiveBlockCount(), base + 1);
        EXPECT_EQ(std::u16string(path.Text()), u"\\Music\\track.mp3");
    }
    EXPECT_EQ(Cstr_w::LiveBlockCount(), base);
}

} // namespace
