// The program's entry logic and the frame loop's services on the real system.
#include "base/shell/shell_main.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "base/core/str.h"
#include "base/platform/clock.h"
#include "base/platform/events.h"
#include "base/platform/host_path.h"
#include "base/platform/sdl_window.h"
#include "base/platform/signals.h"
#include "base/platform/single_instance.h"
#include "base/shell/frame_loop.h"

namespace {

bool StartsWithHttp(const std::string& s) {
    static const char prefix[] = "http://";
    if (s.size() < 7)
        return false;
    for (size_t i = 0; i < 7; ++i) {
        if (ToLower(s[i]) != prefix[i])
            return false;
    }
    return true;
}

// TUNELOFT_EVENT_LOG names a file that gets one line per milestone of the run ("ready" when the
// loop runs, "raise" for each raise request, "exit" after the application was deleted), so that
// scripts and process tests can follow a run without a screen.
void LogEvent(const char* what) {
    const char* path = std::getenv("TUNELOFT_EVENT_LOG");
    if (!path || !*path)
        return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", what);
        std::fclose(f);
    }
}

class C_system_loop_platform : public C_loop_platform {
public:
    explicit C_system_loop_platform(platform::C_single_instance& instance) : instance_(instance) {}

    uint32_t GetTick() override { return GetTickMs(); }
    void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    bool Pump(C_application& app) override {
        platform::PumpEvents();
        if (instance_.TakeRaiseRequest()) {
            if (app.GetDisplay() && app.GetDisplay()->GetHwnd())
                app.GetDisplay()->GetHwnd()->Raise();
            LogEvent("raise");
        }
        if (!ready_) {
            ready_ = true;
            LogEvent("ready");
        }
        return !platform::IsQuitRequested();
    }

    bool IsActive(C_application& app) override {
        C_display* display = app.GetDisplay();
        return display && display->GetHwnd() && display->GetHwnd()->IsActive();
    }

    bool Wait(uint32_t ms) override { return platform::WaitForInput(ms) != platform::WAIT_QUIT; }

private:
    platform::C_single_instance& instance_;
    bool ready_ = false;
};

} // namespace

std::u16string GetModulePath() {
    return platform::HostPathToDevice(platform::GetExecutablePath());
}

std::u16string BuildCommandLine(int argc, char** argv, const std::string& current_folder) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text += ' ';
        text += argv[i];
    }
    if (text.empty())
        return std::u16string();
    // A URL keeps its '/': only the text is widened.
    if (StartsWithHttp(text))
        return platform::HostTextToDevice(text);
    if (text[0] != '/') {
        std::string folder = current_folder;
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        text = folder + text;
    }
    return platform::HostPathToDevice(text);
}

int ShellMain(int argc, char** argv, T_create_application create) {
    // Before SDL and before the application exists: a second start only asks the first to show.
    platform::C_single_instance instance;
    std::string key = platform::DevicePathToHost(platform::GetProgramFolder());
    if (instance.Acquire(key) == platform::C_single_instance::INSTANCE_OTHER)
        return 0;

    platform::InstallQuitSignals();
    bool video = platform::InitVideo();
    if (video)
        SetMessageBoxHook(platform::ShowSystemMessageBox);

    std::error_code ec;
    std::string folder = std::filesystem::current_path(ec).string();
    std::u16string command_line = BuildCommandLine(argc, argv, folder);

    int result = 1;
    if (C_application* app = create()) {
        C_system_loop_platform loop(instance);
        result = RunApplication(app, command_line.c_str(), loop);
        LogEvent("exit");
    }
    if (video) {
        SetMessageBoxHook(nullptr);
        platform::QuitVideo();
    }
    return result;
}
