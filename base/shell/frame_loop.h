// The frame loop that drives the application, over the few system services it needs, so tests can
// run it on a fake clock and a fake event pump.
#pragma once

#include <cstdint>

#include "base/shell/application.h"

// What the frame loop asks of the system.
class C_loop_platform {
public:
    // Milliseconds, wrapping at 32 bits.
    virtual uint32_t GetTick() = 0;
    virtual void Sleep(uint32_t ms) = 0;
    // Dispatches every pending event; false when a quit was met.
    virtual bool Pump(C_application& app) = 0;
    // Whether the application's window is active (shown and not minimised); false without a display.
    virtual bool IsActive(C_application& app) = 0;
    // Waits up to ms for input, dispatching other events; false when a quit was met.
    virtual bool Wait(uint32_t ms) = 0;
    // Called once per pass right after the Tick step (also when the pass did not tick).
    virtual void AfterTick(C_application&) {}

protected:
    ~C_loop_platform() = default;
};

// Hands the application its host, initialises it, opens the command line (when not empty) and runs
// the frame loop until the application asks to exit or a quit arrives. Deletes the application;
// returns 0.
int RunApplication(C_application* app, const char16_t* command_line, C_loop_platform& platform);
