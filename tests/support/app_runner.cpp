// The end-to-end runner: program folder, environment, the child process, signals and results.
#include "support/app_runner.h"

#include "support/golden.h"
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

// Prepares a temporary folder tree, starts the program in it as a child process and gathers what
// the run produced. The setters store settings or write files, and nothing starts until Run. Run
// merges the environment, spawns the child and then polls for its exit, the time bound and the
// next signal step, serving the steps strictly in order. Results are read after the child has been
// reaped, so they no longer change. The folders outlive a run, so a second Run finds the files of
// the first.
extern char** environ;

namespace test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Empty in suites built without the program.
#ifdef TUNELOFT_PROGRAM_PATH
const std::string kProgram = TUNELOFT_PROGRAM_PATH;
#else
// An empty path makes Available() false, so Run returns before it tries to start anything.
const std::string kProgram;
#endif
#ifdef TUNELOFT_RUNNER_DEMO
const char* const kDemo = TUNELOFT_RUNNER_DEMO;
#else
const char* const kDemo = nullptr;
#endif
#ifdef TUNELOFT_RUNNER_PACKAGE
const char* const kPackage = TUNELOFT_RUNNER_PACKAGE;
#else
const char* const kPackage = nullptr;
#endif

} // namespace

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // A final LF adds no empty line: "a\n" gives one line and "a\n\nb" gives three.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

namespace {

// The whole log is read again at each poll, and a line must match in full; a prefix is not enough.
bool LogHas(const fs::path& log, const std::string& line) {
    for (const auto& l : SplitLines(TempDir::Read(log)))
        if (l == line)
            return true;
    return false;
}

} // namespace

C_child_environment::C_child_environment(const std::map<std::string, std::string>& overrides,
                                         const std::vector<std::string>& removed) {
    // Removal comes before the overrides, so a name in both lists ends up set to the override.
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        // The split is at the first '=', since a value may contain more of them.
        size_t eq = kv.find('=');
        if (eq != std::string::npos)
            all[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& name : removed)
        all.erase(name);
    for (const auto& [k, v] : overrides)
        all[k] = v;
    for (const auto& [k, v] : all)
        strings_.push_back(k + "=" + v);
    // Pointers are taken only once strings_ is complete: a growing vector moves its strings, and
    // short ones keep their characters inside the object, so earlier pointers would dangle.
    for (auto& s : strings_)
        pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
}

bool C_app_result::HasEvent(const std::string& line) const {
    for (const auto& e : events)
        if (e == line)
            return true;
    return false;
}

bool C_app_result::HasError() const {
    for (const auto& e : events)
        if (e.rfind("error", 0) == 0)
            return true;
    return false;
}

bool C_app_result::Snapshot(const std::string& name, std::vector<uint16_t>& pixels, int32_t& width,
                            int32_t& height) const {
    return ReadPng565((out_dir / name).string(), pixels, width, height);
}

C_app_runner::C_app_runner() {
    program_ = root_.Path() / "program";
    home_ = root_.Path() / "home";
    runtime_ = root_.Path() / "runtime";
    media_ = root_.Path() / "media";
    out_ = root_.Path() / "out";
    for (const auto& p : {program_ / "Melodeck", home_, runtime_, media_, out_})
        fs::create_directories(p);
    // The XDG rules want a runtime folder that only its owner can enter, while create_directories
    // leaves the mode to the umask.
    chmod(runtime_.c_str(), 0700);
}

bool C_app_runner::Available() {
    // The null checks must come first, because building a path from a null pointer is undefined.
    return !kProgram.empty() && kPackage && kDemo && fs::exists(kProgram) && fs::exists(kPackage);
}

std::string C_app_runner::DevicePath(const fs::path& p) const {
    std::string rel = "\\" + fs::relative(p, root_.Path()).string();
    for (char& c : rel)
        if (c == '/')
            c = '\\';
    return rel;
}

void C_app_runner::AddFile(const std::string& relative, const std::string& bytes) {
    // Write takes a name relative to the root, so "Melodeck/config.bin" is passed on as
    // "program/Melodeck/config.bin".
    root_.Write(fs::relative(program_ / relative, root_.Path()).string(), bytes);
}

fs::path C_app_runner::AddMedia(const std::string& name, const std::string& bytes) {
    return root_.Write(fs::relative(media_ / name, root_.Path()).string(), bytes);
}

void C_app_runner::PrependPath(const fs::path& folder) {
    const char* path = std::getenv("PATH");
    // A PATH already set for the run wins over the inherited one, so repeated calls stack up with
    // the latest folder in front.
    std::string old = env_.count("PATH") ? env_["PATH"] : std::string(path ? path : "/usr/bin:/bin");
    env_["PATH"] = folder.string() + ":" + old;
}

std::vector<fs::path> C_app_runner::AddDemoMedia() {
    std::vector<fs::path> listed;
    if (!kDemo)
        return listed;
    for (const auto& entry : fs::directory_iterator(kDemo))
        if (entry.path().extension() != ".m3u")
            fs::copy_file(entry.path(), media_ / entry.path().filename(), fs::copy_options::overwrite_existing);
    // The order comes from the playlist because a directory iterator promises none.
    for (const auto& name : SplitLines(TempDir::Read(fs::path(kDemo) / "demo.m3u")))
        listed.push_back(media_ / name);
    return listed;
}

void C_app_runner::SignalAfterEvent(int sig, const std::string& line, std::chrono::milliseconds delay) {
    steps_.push_back({sig, line, "", delay});
}

void C_app_runner::SignalAfterFile(int sig, const std::string& out_file, std::chrono::milliseconds delay) {
    steps_.push_back({sig, "", out_file, delay});
}

void C_app_runner::SignalAfterDelay(int sig, std::chrono::milliseconds delay) {
    steps_.push_back({sig, "", "", delay});
}

C_app_result C_app_runner::Run(std::chrono::seconds bound) {
    C_app_result result;
    result.out_dir = out_;
    if (!Available()) {
        result.error_output = "the program or its data package is not built";
        return result;
    }
    if (package_)
        fs::copy_file(kPackage, program_ / "Melodeck" / "Data.dta", fs::copy_options::overwrite_existing);
    const fs::path log = root_.Path() / "events.log";
    const fs::path audio = root_.Path() / "audio.raw";
    const fs::path errors = root_.Path() / "stderr.txt";
    // A log left by an earlier run could fire an event trigger at once and mix old lines into the
    // new result.
    fs::remove(log);
    fs::remove(audio);

    std::map<std::string, std::string> env = {
        {"SDL_VIDEODRIVER", "dummy"},
        {"SDL_AUDIODRIVER", "disk"},
        {"SDL_DISKAUDIOFILE", audio.string()},
        {"TUNELOFT_PROGRAM_DIR", program_.string()},
        {"TUNELOFT_FS_ROOT", root_.Path().string()},
        {"TUNELOFT_EVENT_LOG", log.string()},
        {"HOME", home_.string()},
        {"XDG_RUNTIME_DIR", runtime_.string()},
    };
    if (!script_.empty())
        env["TUNELOFT_SCRIPT"] = root_.Write("script.txt", script_).string();
    // Applied last, so SetEnv can replace the defaults above. It can also set a name from the
    // removed list, since removal touches only inherited variables.
    for (const auto& [k, v] : env_)
        env[k] = v;
    // Without SDL_DISKAUDIODELAY the driver keeps real-time pace.
    std::vector<std::string> removed = {"SDL_DISKAUDIODELAY", "TUNELOFT_SCREEN", "TUNELOFT_ZOOM"};
    // A script set in the tester's own shell must not drive a run that has none.
    if (script_.empty())
        removed.push_back("TUNELOFT_SCRIPT");
    C_child_environment child_env(env, removed);
    std::vector<std::string> args = {kProgram};
    args.insert(args.end(), args_.begin(), args_.end());
    // argv points into the strings of args, so args must be complete here and stay unchanged until
    // the spawn.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child starts in the output folder, which is why plain file names in a script land there.
    posix_spawn_file_actions_addchdir_np(&actions, out_.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, with 0 for success.
    const int spawned = posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argv.data(), child_env.Get());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.error_output = "cannot start the program";
        return result;
    }

    const auto start = Clock::now();
    auto step_base = start; // when the previous signal went out
    size_t step = 0;
    bool triggered = false;
    auto trigger_time = start;
    int status = 0;
    for (;;) {
        // WNOHANG keeps the loop free to send signals. Checking for the exit first also means that
        // no signal goes to a process number already reaped, which the system may have given to
        // another process.
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        const auto now = Clock::now();
        if (now - start > bound) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            // This wait blocks until the killed child is reaped and refills status, so a timed-out
            // run normally reports SIGKILL as its signal too.
            waitpid(pid, &status, 0);
            break;
        }
        if (step < steps_.size()) {
            const C_signal_step& s = steps_[step];
            if (!triggered) {
                if (!s.event.empty())
                    triggered = LogHas(log, s.event);
                else if (!s.file.empty())
                    triggered = fs::exists(out_ / s.file);
                else
                    triggered = true;
                // A step without a trigger counts from the previous signal, the others from the
                // poll that saw the trigger. With a 500 ms delay, a signal sent at 2.0 s puts the
                // next plain step at 2.5 s, while a log line seen at 3.0 s gives 3.5 s.
                trigger_time = s.event.empty() && s.file.empty() ? step_base : now;
            }
            // At most one signal goes out per pass, and clearing the flag makes the next step wait
            // for its own trigger.
            if (triggered && now >= trigger_time + s.delay) {
                kill(pid, s.sig);
                step_base = now;
                triggered = false;
                ++step;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);

    result.error_output = TempDir::Read(errors);
    result.events = SplitLines(TempDir::Read(log));
    // Everything except PNG files counts as a dump, and only its first line is kept.
    for (const auto& entry : fs::directory_iterator(out_)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".png") {
            std::vector<std::string> lines = SplitLines(TempDir::Read(entry.path()));
            result.dumps[name] = lines.empty() ? std::string() : lines[0];
        }
    }
    const std::string raw = TempDir::Read(audio);
    // Two bytes make one sample, so an odd last byte is dropped: 9 bytes give 4 samples. The copy
    // keeps the bytes as they are, which fits S16LE on a little-endian host.
    result.samples.resize(raw.size() / 2);
    if (!result.samples.empty())
        std::memcpy(result.samples.data(), raw.data(), result.samples.size() * 2);
    // With an error code the walk does not throw; a folder that cannot be read turns the iterator
    // into the end, and the files found so far are kept.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(program_, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // is_regular_file follows links, so the second test is needed to keep linked files out.
        if (it->is_regular_file() && !it->is_symlink())
            result.files[fs::relative(it->path(), program_).string()] = TempDir::Read(it->path());
    }
    return result;
}

} // namespace test
