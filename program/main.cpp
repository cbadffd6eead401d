// The program's entry point. Until the player application is built, a small stand-in application
// opens the display, draws a moving pattern and ends on the close key.
#include "base/shell/shell_main.h"

#if !__has_include("app/player_app.h")

namespace {

class C_placeholder_app : public C_application {
public:
    int32_t GetFrameRate() override { return 30; }
    // The dummy video driver never gives the window the focus; keep going regardless.
    bool TickWhenInactive() override { return true; }

    void Init(bool, C_host* host) override {
        host_ = host;
        display_.Attach(CreateDisplay(240, 320, 0x700));
        if (!display_)
            FatalError("Can't create display");
        display_->SetKeepAlive(0);
        Draw();
    }

    void Tick() override {
        display_->GetTimeDelta();
        for (uint32_t key; (key = display_->PopKey(nullptr)) != 0;)
            if (key == C_display::KEY_ESCAPE)
                host_->RequestExit();
        ++frame_;
        Draw();
    }

private:
    void Draw() {
        const int32_t w = display_->GetWidth(), h = display_->GetHeight();
        display_->SetClipRect({0, 0, w, h});
        display_->Clear(0x203040);
        for (int32_t i = 0; i < 8; ++i)
            display_->FillRect({i * w / 8, 0, w / 8, h / 6}, 0xFF000000u | (uint32_t(i) * 0x1F2F3Fu));
        int32_t y = h / 6 + int32_t(frame_ % uint32_t(h - h / 6 - 8));
        display_->FillRect({0, y, w, 8}, 0x80FFFFFF);
        display_->DrawLine(w / 2, h / 6, w / 2, h, 0xFFFFC000);
        display_->Present();
    }

    uint32_t frame_ = 0;
};

} // namespace

C_application* CreateApplication() {
    return new C_placeholder_app;
}

#endif

int main(int argc, char** argv) {
    return ShellMain(argc, argv, CreateApplication);
}
