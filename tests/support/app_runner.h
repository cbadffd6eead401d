// Runs the real program for an end-to-end test: a fresh program folder with the built data
// package, its own home and runtime folder, the dummy video driver and the disk audio driver at
// real-time pace, a script, and a bound on the run; collects what the run left.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace test {

// The lines of a text without their LF; a last line without one counts too.
std::vector<std::string> SplitLines(const std::string& text);

// This process's environment with the overrides, as "NAME=value" strings, and a null-ended array
// of pointers into them for exec.
class C_child_environment {
public:
    explicit C_child_environment(const std::map<std::string, std::string>& overrides,
                                 const std::vector<std::string>& removed = {});
    char** Get() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

struct C_app_result {
    int exit_code = -1; // -1 when a signal ended the run or it ran out of time
    int signal = 0;     // the signal that ended it, 0 for none
    bool timed_out = false;
    std::string error_output;                 // what the program wrote to stderr
    std::vector<std::string> events;          // the lines of the event log
    std::map<std::string, std::string> dumps; // dump file name -> its line (without the LF)
    std::vector<int16_t> samples;             // what the disk audio driver wrote (S16LE stereo)
    std::map<std::string, std::string> files; // files below the program folder ('/' separators)
    std::filesystem::path out_dir;            // where snapshots and dumps were written

    bool HasEvent(const std::string& line) const;
    // Whether a line of the event log starts with "error".
    bool HasError() const;
    // A snapshot as RGB565 pixels; false when it was not written or cannot be read.
    bool Snapshot(const std::string& name, std::vector<uint16_t>& pixels, int32_t& width,
                  int32_t& height) const;
};

class C_app_runner {
public:
    C_app_runner();

    // Whether the program and its data package were built.
    static bool Available();

    // The folders of the run, inside the test's temporary root (which is TUNELOFT_FS_ROOT, so
    // device paths "\..." stay inside it).
    const std::filesystem::path& Root() const { return root_.Path(); }
    const std::filesystem::path& ProgramDir() const { return program_; }
    const std::filesystem::path& OutDir() const { return out_; }
    // The device form of a path inside the root ("\media\a.mp3").
    std::string DevicePath(const std::filesystem::path& p) const;

    // Leaves "Melodeck/Data.dta" out of the program folder.
    void WithoutPackage() { package_ = false; }
    void SetConfig(const std::string& bytes) { AddFile("Melodeck/config.bin", bytes); }
    void SetPlaylist(const std::string& text) { AddFile("Melodeck/temp.playlist", text); }
    // A file below the program folder.
    void AddFile(const std::string& relative, const std::string& bytes);
    // A file below the root's "media" folder; returns its path.
    std::filesystem::path AddMedia(const std::string& name, const std::string& bytes);
    // Copies the built demo media (melody.mp3 with its cover, melody.ogg, tune.mod) into "media";
    // returns their paths in the list's order.
    std::vector<std::filesystem::path> AddDemoMedia();
    void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }
    // Puts the folder first on the program's PATH (a stub xdg-open, for instance).
    void PrependPath(const std::filesystem::path& folder);
    void SetArguments(const std::vector<std::string>& args) { args_ = args; }
    // Script lines; snapshot and dump names are files of OutDir.
    void SetScript(const std::string& text) { script_ = text; }

    // Signals sent in the order added: each waits for its trigger (an event-log line, or a file of
    // OutDir that exists), then for the delay; without a trigger the delay counts from the signal
    // before it (or from the start).
    void SignalAfterEvent(int sig, const std::string& line, std::chrono::milliseconds delay = {});
    void SignalAfterFile(int sig, const std::string& out_file, std::chrono::milliseconds delay = {});
    void SignalAfterDelay(int sig, std::chrono::milliseconds delay);
    // Drops the signals, so the same folder can be started again (the next start after a kill).
    void ClearSignals() { steps_.clear(); }

    // Runs the program until it ends, killing it after the bound.
    C_app_result Run(std::chrono::seconds bound = std::chrono::seconds(120));

private:
    struct C_signal_step {
        int sig;
        std::string event, file; // at most one set
        std::chrono::milliseconds delay;
    };

    TempDir root_;
    std::filesystem::path program_, home_, runtime_, media_, out_;
    bool package_ = true;
    std::map<std::string, std::string> env_;
    std::vector<std::string> args_;
    std::string script_;
    std::vector<C_signal_step> steps_;
};

} // namespace test
