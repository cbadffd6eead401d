// The frame loop on a fake clock and pump, the command line, the module path and the
// single-instance lock.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/platform/single_instance.h"
#include "base/shell/frame_loop.h"
#include "base/shell/shell_main.h"
#include "support/temp_dir.h"

namespace {

// Drives RunApplication with a scripted application and a fake clock, then compares the whole
// order of calls as one string. A scenario feeds both fakes: the loop side answers pumps, window
// state and waits, while the application side makes requests at chosen moments. Both append words
// to the same log, and a Tick advances the loop's clock, so sleep lengths can be checked exactly
// without real time passing. The later tests check how arguments become a command line, the form
// of the module path, and the single-instance lock, whose tests redirect XDG_RUNTIME_DIR and
// restore it afterwards.
struct C_scenario {
    const char* name;
    std::vector<int32_t> rates;    // GetFrameRate answers in turn; the last one repeats
    std::vector<uint32_t> tick_ms; // how long each Tick takes; the last one repeats
    std::string active;            // the window's state at start, then at each pass; the last repeats
    bool tick_when_inactive = false;
    int exit_at_tick = 0; // the Tick that asks to exit (1-based)
    bool exit_in_init = false;
    bool exit_in_activate = false;
    int quit_at_pump = 0; // the pump that meets a quit (1-based)
    int wait_at_tick = 0; // the Tick that asks for a 100 ms wait
    bool quit_in_wait = false;
    uint32_t start_tick = 1000;
    const char16_t* command_line = u"";
    const char* expected = "";
};

// Time moves only through Sleep and Advance, so every sleep in the log is the frame period minus
// what the Tick took: at rate 30 the period is 33 ms, and a 10 ms Tick leaves sleep23.
class C_fake_loop : public C_loop_platform {
public:
    C_fake_loop(const C_scenario& s, std::string& log) : s_(s), log_(log), tick_(s.start_tick) {}

    uint32_t GetTick() override { return tick_; }
    void Sleep(uint32_t ms) override {
        log_ += " sleep" + std::to_string(ms);
        tick_ += ms;
    }
    // pumps_ counts from 1, so the default quit_at_pump of 0 never matches. A loop that fails to
    // stop is ended after 50 pumps, and the extra word in the log makes the comparison fail
    // instead of hanging the test.
    bool Pump(C_application&) override {
        ++pumps_;
        if (pumps_ > 50) {
            log_ += " runaway";
            return false;
        }
        return pumps_ != s_.quit_at_pump;
    }
    // Indexed by the number of pumps so far: before the first pump it reads character 0, after
    // pump 1 character 1, and past the end the last one. The string must not be empty, or the
    // fallback index would wrap.
    bool IsActive(C_application&) override {
        size_t i = size_t(pumps_) < s_.active.size() ? size_t(pumps_) : s_.active.size() - 1;
        return s_.active[i] == '1';
    }
    // The clock stands still here, unlike in Sleep. That is why the pacing after a 100 ms wait
    // still shows sleep23.
    bool Wait(uint32_t ms) override {
        log_ += " wait" + std::to_string(ms);
        return !s_.quit_in_wait;
    }
    void Advance(uint32_t ms) { tick_ += ms; }

private:
    const C_scenario& s_;
    std::string& log_;
    uint32_t tick_;
    int pumps_ = 0;
};

// Logs each callback and makes the scenario's requests from inside it. host_ and has_argument_
// come from the base class, and RunApplication must have set them before it calls Init.
class C_scripted_app : public C_application {
public:
    C_scripted_app(const C_scenario& s, std::string& log, C_fake_loop& loop)
        : s_(s), log_(log), loop_(loop) {}
    // The log ends with this word only if RunApplication deletes the application it was given. The
    // log and the loop are held by reference, so they must outlive that deletion.
    ~C_scripted_app() override { log_ += " del"; }

    int32_t GetFrameRate() override {
        log_ += " rate";
        size_t i = rate_calls_++;
        return s_.rates[i < s_.rates.size() ? i : s_.rates.size() - 1];
    }
    void OnActivate(bool active) override {
        log_ += active ? " act1" : " act0";
        if (s_.exit_in_activate)
            host_->RequestExit();
    }
    bool TickWhenInactive() override {
        log_ += " twi";
        return s_.tick_when_inactive;
    }
    void Init(bool has_argument, C_host* host) override {
        // The one word without a leading space, so an expected string matches only when Init is
        // the first call. The plus sign records that a command line was present.
        log_ += has_argument ? "init+" : "init";
        EXPECT_EQ(host, host_);
        EXPECT_EQ(has_argument, has_argument_);
        if (s_.exit_in_init)
            host->RequestExit();
    }
    void Tick() override {
        ++ticks_;
        log_ += " tick";
        size_t i = size_t(ticks_ - 1);
        // Spends the Tick's time before any request is made, so the loop sees the elapsed time
        // when it works out the sleep.
        loop_.Advance(s_.tick_ms[i < s_.tick_ms.size() ? i : s_.tick_ms.size() - 1]);
        if (ticks_ == s_.wait_at_tick)
            host_->RequestWait(100);
        if (ticks_ == s_.exit_at_tick)
            host_->RequestExit();
    }
    void OpenFile(const char16_t* text) override {
        log_ += " open";
        EXPECT_EQ(std::u16string(text), std::u16string(s_.command_line));
    }

private:
    const C_scenario& s_;
    std::string& log_;
    C_fake_loop& loop_;
    size_t rate_calls_ = 0;
    int ticks_ = 0;
};

TEST(FrameLoop, Scenarios) {
    std::vector<C_scenario> scenarios;
    // Stores a copy, so s can be reused. Each braced assignment to s also resets the fields it
    // does not name to their defaults, and no flag leaks into the next scenario.
    auto add = [&](C_scenario s) { scenarios.push_back(s); };
    C_scenario s;
    s = {"rate 30, short ticks sleep the rest", {30}, {10}, "1"};
    s.exit_at_tick = 3, s.expected = "init rate tick rate sleep23 tick rate sleep23 tick del";
    add(s);
    s = {"a long tick is not caught up", {30}, {50, 10}, "1"};
    // The first Tick ends at 1050, past its 33 ms, so there is no sleep. The second pass is timed
    // from 1050: 10 ms of Tick leave 23. A fixed schedule would have aimed at 1066 and slept only
    // 6.
    s.exit_at_tick = 3, s.expected = "init rate tick rate tick rate sleep23 tick del";
    add(s);
    s = {"the tick count wraps", {30}, {10}, "1"};
    // Sixteen milliseconds before the 32-bit count wraps: the Tick ends at 0xFFFFFFFA and the
    // sleep of 23 carries the clock to 17. The elapsed time must come from unsigned subtraction to
    // stay right.
    s.start_tick = 0xFFFFFFF0u, s.exit_at_tick = 3;
    s.expected = "init rate tick rate sleep23 tick rate sleep23 tick del";
    add(s);
    s = {"rate 40 gives 25 ms; a new rate is taken each pass", {40, 40, 20}, {5}, "1"};
    // The rate is asked after the Tick and applies to that same pass: 25 - 5 gives 20, then the
    // third answer, 20 per second, gives 50 - 5 = 45.
    s.exit_at_tick = 3, s.expected = "init rate tick rate sleep20 tick rate sleep45 tick del";
    add(s);
    s = {"exit from Init still opens the file", {30}, {10}, "1"};
    s.exit_in_init = true, s.command_line = u"\\music\\a b.mp3", s.expected = "init+ rate open del";
    add(s);
    s = {"exit from Init while inactive", {30}, {10}, "0"};
    s.exit_in_init = true, s.expected = "init rate twi del";
    add(s);
    s = {"inactive at start, ticking anyway", {30}, {10}, "0"};
    s.tick_when_inactive = true, s.exit_at_tick = 2, s.expected = "init rate twi tick rate sleep23 tick del";
    add(s);
    s = {"activation changes: one OnActivate each, no Tick while inactive", {30}, {10}, "11001"};
    s.exit_at_tick = 2;
    // The second pass turns inactive and asks TickWhenInactive once; the third, with no change,
    // does not ask again. Without a Tick no time is spent, so both sleep the full 33 ms.
    s.expected = "init rate tick rate sleep23 act0 twi rate sleep33 rate sleep33 act1 tick del";
    add(s);
    s = {"inactive but told to tick", {30}, {10}, "110"};
    s.tick_when_inactive = true, s.exit_at_tick = 3;
    s.expected = "init rate tick rate sleep23 act0 twi tick rate sleep23 tick del";
    add(s);
    s = {"exit from OnActivate ends the same pass without a Tick", {30}, {10}, "110"};
    s.exit_in_activate = true, s.expected = "init rate tick rate sleep23 act0 twi del";
    add(s);
    s = {"quit met while pumping: no further Tick", {30}, {10}, "1"};
    s.quit_at_pump = 2, s.expected = "init rate tick rate sleep23 del";
    add(s);
    s = {"quit at the very first pump", {30}, {10}, "1"};
    s.quit_at_pump = 1, s.expected = "init rate del";
    add(s);
    s = {"a requested wait comes before the pacing", {30}, {10}, "1"};
    s.wait_at_tick = 1, s.exit_at_tick = 2, s.expected = "init rate tick wait100 rate sleep23 tick del";
    add(s);
    s = {"quit while waiting", {30}, {10}, "1"};
    s.wait_at_tick = 1, s.quit_in_wait = true, s.expected = "init rate tick wait100 del";
    add(s);

    for (const C_scenario& sc : scenarios) {
        std::string log;
        C_fake_loop loop(sc, log);
        auto* app = new C_scripted_app(sc, log, loop);
        EXPECT_EQ(RunApplication(app, sc.command_line, loop), 0) << sc.name;
        EXPECT_EQ(log, sc.expected) << sc.name;
    }
}

// The script harness counts frames by this call: once per pass, also without a Tick, and before
// an exit asked for by the Tick ends the run.
TEST(FrameLoop, AfterTickComesOncePerPass) {
    struct C_counting_loop : C_fake_loop {
        using C_fake_loop::C_fake_loop;
        void AfterTick(C_application&) override { ++calls; }
        int calls = 0;
    };
    // The states after character 0 give four passes: active, inactive, inactive, active. The Tick
    // of the last one asks to exit, and its AfterTick still counts.
    C_scenario sc = {"activation changes", {30}, {10}, "11001"};
    sc.exit_at_tick = 2;
    std::string log;
    C_counting_loop loop(sc, log);
    EXPECT_EQ(RunApplication(new C_scripted_app(sc, log, loop), sc.command_line, loop), 0);
    EXPECT_EQ(loop.calls, 4) << log;
}

// Init must be told there is no argument and OpenFile must not be called, so the log has neither
// the plus sign nor "open".
TEST(FrameLoop, NullCommandLineCountsAsEmpty) {
    C_scenario sc = {"null", {30}, {10}, "1"};
    sc.exit_in_init = true;
    std::string log;
    C_fake_loop loop(sc, log);
    EXPECT_EQ(RunApplication(new C_scripted_app(sc, log, loop), nullptr, loop), 0);
    EXPECT_EQ(log, "init rate del");
}

TEST(CommandLine, JoinedAndMadeAbsolute) {
    struct {
        std::vector<const char*> args;
        const char* folder;
        std::u16string expected;
    } cases[] = {
        {{}, "/home/me", u""},
        {{"a.mp3"}, "/home/me", u"\\home\\me\\a.mp3"},
        {{"My", "Song.mp3"}, "/home/me", u"\\home\\me\\My Song.mp3"},
        {{"sub/b.ogg"}, "/home/me/", u"\\home\\me\\sub\\b.ogg"},
        {{"x.it"}, "/", u"\\x.it"},
        {{"/abs/x.ogg"}, "/home/me", u"\\abs\\x.ogg"},
        {{"HTTP://radio.example:8000/live"}, "/home/me", u"HTTP://radio.example:8000/live"},
        {{"http://a/b", "c"}, "/home/me", u"http://a/b c"},
        {{"httpx.mp3"}, "/m", u"\\m\\httpx.mp3"},
        {{"caf\xc3\xa9.mp3"}, "/m", u"\\m\\caf\u00e9.mp3"},
        {{"\xff.mp3"}, "/m", u"\\m\\\xdcff.mp3"},
    };
    for (const auto& c : cases) {
        // The program name takes argv[0] and must not show up in the result; with no further
        // arguments the command line is empty.
        std::vector<char*> argv{const_cast<char*>("tuneloft")};
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(BuildCommandLine(int(argv.size()), argv.data(), c.folder), c.expected)
            << (c.args.empty() ? "(none)" : c.args[0]);
    }
}

TEST(ModulePath, IsTheExecutableInDeviceForm) {
    std::u16string path = GetModulePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], u'\\');
    EXPECT_EQ(path.find(u'/'), std::u16string::npos);
    // Eleven is the backslash plus the ten letters of the test executable's name, so renaming that
    // target means changing both the text and the count.
    EXPECT_EQ(path.substr(path.size() - 11), u"\\base_tests");
}

// Keeps XDG_RUNTIME_DIR as it was.
class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override {
        if (const char* v = std::getenv("XDG_RUNTIME_DIR")) {
            had_ = true;
            // Copied at once, because a later setenv may invalidate the pointer from getenv. had_
            // keeps an unset variable apart from one set to an empty string.
            old_ = v;
        }
        key_ = dir_.Path().string() + "/program";
    }
    void TearDown() override {
        if (had_)
            setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    // Points XDG_RUNTIME_DIR at a private folder of the test.
    void UsePrivateRuntime() {
        // The mode is set explicitly because a runtime folder open to others is passed over in
        // favour of one under /tmp.
        ASSERT_EQ(chmod(runtime_.Path().c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    }
    test::TempDir dir_, runtime_;
    std::string key_;
    bool had_ = false;
    std::string old_;
};

TEST_F(SingleInstanceTest, SecondStartAsksTheFirstToRaise) {
    UsePrivateRuntime();
    platform::C_single_instance first;
    ASSERT_EQ(first.Acquire(key_), platform::C_single_instance::INSTANCE_FIRST);
    EXPECT_FALSE(first.TakeRaiseRequest());
    {
        // The second instance is gone before the first looks, so the request has to stay pending
        // until TakeRaiseRequest collects and clears it.
        platform::C_single_instance second;
        EXPECT_EQ(second.Acquire(key_), platform::C_single_instance::INSTANCE_OTHER);
    }
    EXPECT_TRUE(first.TakeRaiseRequest());
    EXPECT_FALSE(first.TakeRaiseRequest()) << "one request, one raise";

    // Another program folder is another instance.
    platform::C_single_instance elsewhere;
    EXPECT_EQ(elsewhere.Acquire(key_ + "2"), platform::C_single_instance::INSTANCE_FIRST);

    std::string lock, socket;
    ASSERT_TRUE(platform::GetInstancePaths(key_, lock, socket));
    EXPECT_EQ(std::filesystem::path(lock).parent_path(), runtime_.Path());
    struct stat st;
    // The socket file exists because first still holds the lock. The mask 077 picks the group and
    // other bits, all of which must be off.
    ASSERT_EQ(stat(socket.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "no one else may connect";
}

TEST_F(SingleInstanceTest, ReleasedLockCanBeTakenAgain) {
    UsePrivateRuntime();
    {
        platform::C_single_instance first;
        ASSERT_EQ(first.Acquire(key_), platform::C_single_instance::INSTANCE_FIRST);
    }
    // The scope above destroyed the first holder, so its destructor alone must free the lock
    // within the same process.
    platform::C_single_instance again;
    EXPECT_EQ(again.Acquire(key_), platform::C_single_instance::INSTANCE_FIRST);
}

TEST_F(SingleInstanceTest, FallbackFolderMustBePrivate) {
    // A runtime folder that others can enter is not used; neither is a planted /tmp folder.
    test::TempDir open_runtime;
    ASSERT_EQ(chmod(open_runtime.Path().c_str(), 0755), 0);
    setenv("XDG_RUNTIME_DIR", open_runtime.Path().c_str(), 1);
    std::string lock, socket;
    ASSERT_TRUE(platform::GetInstancePaths(key_, lock, socket));
    std::filesystem::path folder = std::filesystem::path(lock).parent_path();
    EXPECT_EQ(folder.parent_path(), "/tmp");
    // A Unix socket address on Linux has 108 bytes for the path including the terminating zero, so
    // the length must stay below that.
    EXPECT_LT(socket.size(), 108u);
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Now the fallback folder exists but is open to others. It must be refused, not repaired, and
    // Acquire then reports INSTANCE_UNCHECKED, neither first nor other.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_FALSE(platform::GetInstancePaths(key_, lock, socket));
    platform::C_single_instance refused;
    EXPECT_EQ(refused.Acquire(key_), platform::C_single_instance::INSTANCE_UNCHECKED);
    std::error_code ec;
    // The folder lies directly under /tmp, outside the test's temporary folders, so it is removed
    // by hand. The error code overload keeps a failed removal from throwing.
    std::filesystem::remove_all(folder, ec);
}

} // namespace
