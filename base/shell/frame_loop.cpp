// The frame loop: pump, activation, Tick, the optional wait, and pacing without catch-up.
#include "base/shell/frame_loop.h"

namespace {

int32_t PeriodOf(int32_t rate) {
    return rate > 0 ? 1000 / rate : 0;
}

int EndRun(C_application* app) {
    delete app;
    return 0;
}

} // namespace

int RunApplication(C_application* app, const char16_t* command_line, C_loop_platform& platform) {
    C_host_imp host;
    const bool has_argument = command_line && command_line[0] != 0;
    app->SetHost(&host, has_argument);
    app->Init(has_argument, &host);

    uint32_t prev = platform.GetTick();
    int32_t rate = app->GetFrameRate();
    int32_t period = PeriodOf(rate);
    if (has_argument)
        app->OpenFile(command_line);
    bool active = platform.IsActive(*app);
    bool ticking = active || app->TickWhenInactive();
    if (host.IsExitRequested())
        return EndRun(app);

    for (;;) {
        if (!platform.Pump(*app))
            return EndRun(app);

        bool now_active = platform.IsActive(*app);
        if (now_active != active) {
            active = now_active;
            app->OnActivate(active);
            ticking = active || app->TickWhenInactive();
        }

        if (ticking)
            app->Tick();
        platform.AfterTick(*app);
        // Tested only here, so an exit asked for in OnActivate takes effect after this pass's Tick.
        if (host.IsExitRequested())
            return EndRun(app);

        int32_t wait = host.TakeWait();
        if (wait > 0 && !platform.Wait(uint32_t(wait)))
            return EndRun(app);

        int32_t new_rate = app->GetFrameRate();
        if (new_rate != rate) {
            rate = new_rate;
            period = PeriodOf(rate);
        }

        // Signed, so the wrap of the tick count does no harm; a late frame is not caught up.
        uint32_t now = platform.GetTick();
        int32_t remaining = int32_t(prev + uint32_t(period) - now);
        if (remaining > 0) {
            platform.Sleep(uint32_t(remaining));
            prev += uint32_t(period);
        } else {
            prev = now;
        }
    }
}
