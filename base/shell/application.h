// The application interface that the shell drives through its frame loop, and the host services
// the shell offers back to it.
#pragma once

#include <cstdint>
#include <string>

#include "base/core/unknown.h"
#include "base/display/display.h"
#include "base/platform/window.h"

// Host services offered to the application.
class C_host {
public:
    // Ends the frame loop after the current Tick.
    virtual void RequestExit() = 0;
    // Asks the loop to wait up to ms for input after the current Tick.
    virtual void RequestWait(int32_t ms) = 0;

protected:
    ~C_host() = default;
};

// The shell's own host: lives on the stack for the whole run.
class C_host_imp : public C_host {
public:
    void RequestExit() override { exit_ = true; }
    void RequestWait(int32_t ms) override { wait_ms_ = ms; }

    bool IsExitRequested() const { return exit_; }
    // The stored wait length; taking it sets it back to 0.
    int32_t TakeWait() {
        int32_t ms = wait_ms_;
        wait_ms_ = 0;
        return ms;
    }

private:
    bool exit_ = false;
    int32_t wait_ms_ = 0;
};

// The one application object. Not reference counted: the shell deletes it at the end of the run.
class C_application {
public:
    C_application() = default;
    C_application(const C_application&) = delete;
    C_application& operator=(const C_application&) = delete;
    // Releases the display.
    virtual ~C_application() = default;

    // Frames per second; must be positive.
    virtual int32_t GetFrameRate() { return 40; }
    virtual void OnActivate(bool) {}
    virtual bool TickWhenInactive() { return false; }
    virtual void Init(bool has_argument, C_host* host) = 0;
    virtual void Tick() = 0;
    // The command line (a device path or a URL) when one was given.
    virtual void OpenFile(const char16_t*) {}
    // The state for test scripts (their "dump" line): key=value pairs separated by blanks. This one
    // gives the display's size, whether its window is active and, while the mini window is shown,
    // "mini=X,Y"; applications append their own.
    virtual std::string DumpState() {
        C_display* d = display_.Get();
        if (!d)
            return "width=0 height=0 active=0";
        const bool active = d->GetHwnd() && d->GetHwnd()->IsActive();
        std::string line = "width=" + std::to_string(d->GetWidth()) +
                           " height=" + std::to_string(d->GetHeight()) + " active=" + (active ? "1" : "0");
        // The mini window, while there is one: its place in back-buffer pixels of the desktop.
        if (const platform::C_popup_window* mini = d->GetHwnd() ? d->GetHwnd()->GetPopup() : nullptr) {
            int32_t x = 0, y = 0;
            mini->GetPosition(x, y);
            line += " mini=" + std::to_string(x) + "," + std::to_string(y);
        }
        return line;
    }

    // Set by the shell before Init.
    void SetHost(C_host* host, bool has_argument) {
        host_ = host;
        has_argument_ = has_argument;
    }
    C_host* GetHost() const { return host_; }
    bool HasArgument() const { return has_argument_; }
    // Null until the application made its display.
    C_display* GetDisplay() const { return display_.Get(); }

    static void* operator new(size_t size) { return MemAlloc(size); }
    static void operator delete(void* p) { MemFree(p); }

protected:
    C_host* host_ = nullptr;
    bool has_argument_ = false;
    C_smart_ptr<C_display> display_;
};

// The application of the program; null means none. Supplied by the program, not by the base library.
C_application* CreateApplication();

// The executable's full path in device form ("\usr\bin\tuneloft").
std::u16string GetModulePath();
