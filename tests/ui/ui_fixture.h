// The UI tests' application: a C_application_ui on a headless window that records what the base
// asks of it, with the test packages made once per run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/display/display.h"
#include "base/file/zip_archive.h"
#include "base/platform/headless_window.h"
#include "base/platform/host_path.h"
#include "base/platform/net_connection_manager_fake.h"
#include "support/temp_dir.h"
#include "ui/application_ui.h"

namespace test {

// The folder with ui.zip and texts.zip (see make_ui_package.py), made at the first call.
inline const std::string& UiPackageFolder() {
    static TempDir* dir = nullptr;
    static std::string path;
    if (!dir) {
        dir = new TempDir; // kept for the whole run
        path = dir->Path().string();
        const std::string script = std::string(TUNELOFT_TEST_SOURCE_DIR) + "/ui/make_ui_package.py";
        const std::string cmd =
            "/usr/bin/python3 '" + script + "' '" + path + "' '" + std::string(TUNELOFT_DATA_PACKAGE) + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    return path;
}

inline C_zip_archive* OpenTestPackage(const char* name) {
    const std::string p = UiPackageFolder() + "/" + name;
    return OpenZipArchive(Cstr_w(platform::HostPathToDevice(p).c_str()));
}

class TestApp : public C_application_ui {
public:
    using C_application_ui::C_application_ui;

    void Init(bool, C_host*) override {}
    void Relayout(int32_t height, int32_t width) override {
        calls.push_back("relayout " + std::to_string(height) + " " + std::to_string(width));
    }
    void Redraw(bool full) override { calls.push_back(full ? "redraw full" : "redraw"); }
    C_zip_archive* OpenDataArchive() override {
        if (archive)
            archive->AddRef();
        return archive.Get();
    }
    void ProcessInput(C_input_state* input) override {
        calls.push_back("input");
        inputs.push_back(*input);
        if (on_input)
            on_input(*this);
    }

    std::vector<std::string> calls;
    std::vector<C_input_state> inputs;
    void (*on_input)(TestApp&) = nullptr;
    C_smart_ptr<C_zip_archive> archive;
};

// An application started on a headless window of the given size with the test package.
class UiTest : public ::testing::Test {
protected:
    // With real_skin the built data package is used as it is (all its sprites), else ui.zip.
    void Start(int32_t w, int32_t h, platform::C_connection_manager* manager = nullptr,
               bool real_skin = false) {
        app_.reset(MakeApp(manager));
        app_->ApplyColourPreset(0);
        for (int i = 0; i < C_settings::kNumColours; i++)
            app_->UpdateThemeColour(i);
        if (real_skin)
            app_->archive.Attach(
                OpenZipArchive(Cstr_w(platform::HostPathToDevice(TUNELOFT_DATA_PACKAGE).c_str())));
        else
            app_->archive.Attach(OpenTestPackage("ui.zip"));
        ASSERT_TRUE(app_->archive);
        window_ = new platform::C_headless_window(w, h);
        C_display* display = CreateDisplayOnWindow(window_, w, h, 0x700);
        ASSERT_TRUE(display);
        app_->InitOnDisplay(display, app_->archive.Get());
        display->Release();
    }
    void TearDown() override { app_.reset(); }
    // Tests with their own application class make it here.
    virtual TestApp* MakeApp(platform::C_connection_manager* manager) { return new TestApp(manager); }
    // The back buffer as 16-bit pixels.
    const uint16_t* Pixels() { return static_cast<const uint16_t*>(app_->GetDisplay()->GetBackBuffer()); }

    ScopedProgramDir dirs_;
    std::unique_ptr<TestApp> app_;
    platform::C_headless_window* window_ = nullptr;
};

} // namespace test
