// The program's entry point. Until the player application is built, a stand-in UI application
// opens the data package and the display, and draws a title, text in every size and style and the
// soft keys; the right soft key or the close key ends it.
#include "base/shell/shell_main.h"

#if !__has_include("app/player_app.h")

#include "base/file/file.h"
#include "base/file/zip_archive.h"
#include "text_ids.h"
#include "ui/application_ui.h"

namespace {

class C_standin_app : public C_application_ui {
public:
    C_standin_app() {
        ApplyColourPreset(0);
        UpdateThemeColour(0);
    }

    int32_t GetFrameRate() override { return 30; }
    // The dummy video driver never gives the window the focus; keep going regardless.
    bool TickWhenInactive() override { return true; }

    void Init(bool, C_host* host) override {
        host_ = host;
        Cstr_w package;
        MakeFullPath(u"Melodeck\\Data.dta", package);
        archive_.Attach(OpenZipArchive(package));
        if (!archive_)
            FatalError("Cannot open the data package");
        InitDisplayAndSkin(archive_.Get());
        for (int i = 0; i < C_settings::kNumColours; i++)
            UpdateThemeColour(i);
        Redraw(true);
    }

    void Relayout(int32_t, int32_t) override { LayoutSoftKeys(); }

    void Redraw(bool) override {
        C_display* d = GetDisplay();
        d->Clear(GetThemeColour(COLOUR_BACKGROUND));
        DrawTitle(u"Tuneloft", GetThemeColour(COLOUR_BARS));
        int32_t y = GetFontMetrics(normal_font).cell_height + 8;
        static const uint32_t kStyles[] = {0, TEXT_BOLD, TEXT_ITALIC, TEXT_BOLD | TEXT_ITALIC};
        for (int32_t font = 0; font < 3; font++)
            for (uint32_t style : kStyles) {
                PrintString(u"Tuneloft \u00e9t\u00e9 \u010de\u0161 \u0416\u0443\u043a", 4, y, font, style, 0,
                            -(screen_width - 8));
                y += GetFontMetrics(font).line_height;
            }
        DrawSoftKeys(TXT_MENU, TXT_BACK, GetThemeColour(COLOUR_BARS));
        present_pending = true;
    }

    C_zip_archive* OpenDataArchive() override {
        archive_->AddRef();
        return archive_.Get();
    }

    void ProcessInput(C_input_state* input) override {
        bool redraw = false;
        SoftKeysInput(input, redraw);
        if (input->key == C_display::KEY_SOFT_RIGHT || input->key == C_display::KEY_ESCAPE)
            host_->RequestExit();
        if (redraw)
            Redraw(false);
    }

private:
    C_smart_ptr<C_zip_archive> archive_;
};

} // namespace

C_application* CreateApplication() {
    return new C_standin_app;
}

#endif

int main(int argc, char** argv) {
    return ShellMain(argc, argv, CreateApplication);
}
