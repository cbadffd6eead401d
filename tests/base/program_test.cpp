// The real program under the dummy video driver: a second start raises the first and exits 0, and
// the quit signals end a run through the normal path.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/app_runner.h"
#include "support/temp_dir.h"

namespace {

#ifdef TUNELOFT_PROGRAM_PATH

using namespace std::chrono_literals;

// Generous: these are bounds for a loaded CI machine, not speed checks.
constexpr auto kPatience = 60s;

// One child process of the program; killed and reaped if the test leaves it running.
class C_child {
public:
    explicit C_child(const std::map<std::string, std::string>& env) {
        test::C_child_environment child_env(env);
        char* argv[] = {const_cast<char*>(TUNELOFT_PROGRAM_PATH), nullptr};
        if (posix_spawn(&pid_, TUNELOFT_PROGRAM_PATH, nullptr, nullptr, argv, child_env.Get()) != 0)
            pid_ = -1;
    }
    ~C_child() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }
    void Signal(int sig) { kill(pid_, sig); }
    // The exit code, or -1 when the process did not end in time or was killed by a signal.
    int Wait() {
        auto end = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

class ProgramTest : public testing::Test {
protected:
    void SetUp() override {
        // The program reads its data package from its folder.
        std::filesystem::create_directories(program_.ProgramDir() / "Melodeck");
        std::filesystem::copy_file(TUNELOFT_DATA_PACKAGE, program_.ProgramDir() / "Melodeck/Data.dta");
        runtime_ = root_.Path() / "runtime";
        std::filesystem::create_directories(runtime_);
        chmod(runtime_.c_str(), 0700);
        log_ = root_.Path() / "events.log";
        env_ = {{"SDL_VIDEODRIVER", "dummy"},
                {"SDL_AUDIODRIVER", "dummy"},
                {"TUNELOFT_PROGRAM_DIR", program_.ProgramDir().string()},
                {"HOME", program_.Home().string()},
                {"XDG_RUNTIME_DIR", runtime_.string()},
                {"TUNELOFT_EVENT_LOG", log_.string()}};
    }
    std::vector<std::string> Events() const { return test::SplitLines(test::TempDir::Read(log_)); }
    // Waits until the event log holds the line.
    bool AwaitEvent(const std::string& what) const {
        auto end = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < end) {
            for (const auto& line : Events())
                if (line == what)
                    return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    test::ScopedProgramDir program_;
    test::TempDir root_;
    std::filesystem::path runtime_, log_;
    std::map<std::string, std::string> env_;
};

TEST_F(ProgramTest, SecondStartRaisesTheFirstAndExitsZero) {
    C_child first(env_);
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(AwaitEvent("ready"));
    {
        C_child second(env_);
        ASSERT_TRUE(second.Started());
        EXPECT_EQ(second.Wait(), 0);
    }
    EXPECT_TRUE(AwaitEvent("raise"));
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0);
    // The second start made no application: one run, one raise.
    EXPECT_EQ(Events(), (std::vector<std::string>{"ready", "raise", "exit"}));
}

TEST_F(ProgramTest, QuitSignalsEndTheRunNormally) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        std::filesystem::remove(log_);
        C_child child(env_);
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(AwaitEvent("ready")) << strsignal(sig);
        child.Signal(sig);
        EXPECT_EQ(child.Wait(), 0) << strsignal(sig);
        EXPECT_EQ(Events(), (std::vector<std::string>{"ready", "exit"})) << strsignal(sig);
    }
}

TEST_F(ProgramTest, BrokenPipeDoesNotEndTheRun) {
    C_child child(env_);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(AwaitEvent("ready"));
    child.Signal(SIGPIPE);
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(), 0);
}

#else

TEST(ProgramTest, NeedsTheProgram) {
    FAIL() << "the program is not built";
}

#endif

} // namespace
