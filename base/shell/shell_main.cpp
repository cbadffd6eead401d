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
#include "base/platform/event_log.h"
#include "base/platform/events.h"
#include "base/platform/host_path.h"
#include "base/platform/script_harness.h"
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

// What the script harness sees of the application.
class C_app_script_host : public platform::C_script_host {
public:
    explicit C_app_script_host(C_application& app) : app_(app) {}

    platform::C_window* GetScriptWindow() override {
        return app_.GetDisplay() ? app_.GetDisplay()->GetHwnd() : nullptr;
    }
    bool GetBackBuffer(const uint16_t*& pixels, int32_t& width, int32_t& height) override {
        C_display* d = app_.GetDisplay();
        // The script reads the pixels as 16-bit values, so any other pixel size is refused. On
        // false the three outputs keep their old values.
        if (!d || !d->GetBackBuffer() || d->GetPixelFormat()->bytes_per_pixel != 2)
            return false;
        pixels = static_cast<const uint16_t*>(d->GetBackBuffer());
        width = d->GetWidth();
        height = d->GetHeight();
        return true;
    }
    std::string DumpState() override { return app_.DumpState(); }

private:
    C_application& app_;
};

class C_system_loop_platform : public C_loop_platform {
public:
    C_system_loop_platform(platform::C_single_instance& instance, platform::C_script_harness& script)
        : instance_(instance), script_(script) {}

    uint32_t GetTick() override { return GetTickMs(); }
    void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    bool Pump(C_application& app) override {
        if (!script_.Empty()) {
            C_app_script_host host(app);
            script_.BeforePump(host);
        }
        platform::PumpEvents();
        // A start that found this instance running leads here. Taking the request is logged even
        // when there is no window to raise.
        if (instance_.TakeRaiseRequest()) {
            if (app.GetDisplay() && app.GetDisplay()->GetHwnd())
                app.GetDisplay()->GetHwnd()->Raise();
            platform::LogEvent("raise");
        }
        // Logged once, after the first event pump rather than at construction.
        if (!ready_) {
            ready_ = true;
            platform::LogEvent("ready");
        }
        return !platform::IsQuitRequested();
    }

    bool IsActive(C_application& app) override {
        C_display* display = app.GetDisplay();
        return display && display->GetHwnd() && display->GetHwnd()->IsActive();
    }

    // Input and a timeout both give true; only a quit gives false.
    bool Wait(uint32_t ms) override { return platform::WaitForInput(ms) != platform::WAIT_QUIT; }

    void AfterTick(C_application& app) override {
        if (!script_.Empty()) {
            C_app_script_host host(app);
            script_.AfterTick(host);
        }
    }

private:
    // Held by reference, so both must outlive the loop; ShellMain declares them before it.
    platform::C_single_instance& instance_;
    platform::C_script_harness& script_;
    bool ready_ = false;
};

} // namespace

std::u16string GetModulePath() {
    return platform::HostPathToDevice(platform::GetExecutablePath());
}

// argv[0] is skipped and the rest becomes one text, so unquoted blanks in a file name survive:
// "my" and "song.mp3" in /home/u give "/home/u/my song.mp3" before the conversion to the device
// form.
std::u16string BuildCommandLine(int argc, char** argv, const std::string& current_folder) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text += ' ';
        text += argv[i];
    }
    // Must come before the test of text[0] below, and keeps a start without arguments from naming
    // the current folder.
    if (text.empty())
        return std::u16string();
    // A URL keeps its '/': only the text is widened.
    if (StartsWithHttp(text))
        return platform::HostTextToDevice(text);
    if (text[0] != '/') {
        std::string folder = current_folder;
        // An empty folder also gets its slash, so "a.mp3" then becomes "/a.mp3"; a folder that
        // ends with one, such as the root, gets no second.
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        text = folder + text;
    }
    return platform::HostPathToDevice(text);
}

int ShellMain(int argc, char** argv, T_create_application create) {
    // A bad script stops the start before anything else happens.
    platform::C_script_harness script;
    const char* script_path = std::getenv("TUNELOFT_SCRIPT");
    // An empty variable counts as unset.
    if (script_path && *script_path) {
        std::string error;
        if (!script.Load(script_path, error)) {
            std::fprintf(stderr, "tuneloft: TUNELOFT_SCRIPT %s\n", error.c_str());
            platform::LogEvent("error " + error);
            return 2;
        }
    }

    // Before SDL and before the application exists: a second start only asks the first to show.
    platform::C_single_instance instance;
    // The key is the program's own folder, so it does not depend on the folder the program is
    // started from.
    std::string key = platform::DevicePathToHost(platform::GetProgramFolder());
    if (instance.Acquire(key) == platform::C_single_instance::INSTANCE_OTHER)
        return 0;

    platform::InstallQuitSignals();
    // A failure here does not end the start. The result is kept so that the hook and the shutdown
    // below are undone only if they were set up.
    bool video = platform::InitVideo();
    if (video)
        SetMessageBoxHook(platform::ShowSystemMessageBox);

    // With an error code the lookup does not throw on a missing folder; it gives an empty path,
    // which BuildCommandLine accepts.
    std::error_code ec;
    std::string folder = std::filesystem::current_path(ec).string();
    std::u16string command_line = BuildCommandLine(argc, argv, folder);

    // Stays 1 when create returns null; otherwise the run's own result replaces it.
    int result = 1;
    if (C_application* app = create()) {
        C_system_loop_platform loop(instance, script);
        result = RunApplication(app, command_line.c_str(), loop);
        platform::LogEvent("exit");
    }
    if (video) {
        // The hook goes first, so no message box is sent to the platform's version once video has
        // shut down.
        SetMessageBoxHook(nullptr);
        platform::QuitVideo();
    }
    return result;
}
