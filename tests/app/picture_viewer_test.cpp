// The picture viewer in process on a headless display: fit and zoom steps, panning along the axes
// that need it, percentages, animated and embedded pictures, failures; the text view of the web
// view screens on a document with links.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/headless_player.h"
#include "app/picture_viewer_screen.h"
#include "app/player_app.h"
#include "app/screen_table.h"
#include "app/web_view_screen.h"
#include "base/display/display.h"
#include "base/platform/clock.h"
#include "base/platform/headless_window.h"
#include "support/golden.h"
#include "support/host_tools.h"
#include "support/temp_dir.h"
#include "ui/image/image_decoder.h"

namespace {

namespace fs = std::filesystem;
using app_test::U;
using app_test::W;

// Drives the picture viewer, and the text view of the web view screens, through simulated keys,
// pen events and timed frames. The fixture generates its pictures and starts the player once per
// test; Open then puts a viewer screen on the application, and the tests read its zoom, pan and
// scroll bar state or the back buffer. The text view tests build a document by hand and call the
// input and scroll functions directly, carrying the pending scroll amount and the redraw flag
// between calls as the arguments they share.
class PictureViewer : public ::testing::Test, public test::C_headless_player {
protected:
    // The pictures have to exist before a test opens one, so the script runs here. A constructor
    // cannot use the ASSERT macros, which return from the function, so a missing program is
    // reported with EXPECT and set-up goes on.
    PictureViewer() : C_headless_player(REAL_PLAYERS) {
        const std::string script = std::string(TUNELOFT_TEST_SOURCE_DIR) + "/app/make_viewer_pictures.py";
        EXPECT_EQ(test::MissingPrograms({{"lame", "lame"}}), "");
        test::CommandOutput("/usr/bin/python3 " + script + " '" + (dirs_.Root() / "p").string() + "'");
        Start(false);
    }

    Cstr_w Device(const std::string& name) { return W(dirs_.Device(dirs_.Root() / "p" / name)); }
    // Gives null when no screen is open or another kind is, so the cast is made only after the id
    // has matched. Tests dereference the result right after a successful Open.
    C_picture_viewer_screen* Screen() {
        C_screen* s = app_->current_screen.Get();
        return s && s->id == SCREEN_PICTURE_VIEWER ? static_cast<C_picture_viewer_screen*>(s) : nullptr;
    }
    bool Open(const std::string& name, uint32_t offset = 0) {
        return C_picture_viewer_screen::Open(*app_, Device(name), W(u"Album - Artist"), offset);
    }
    // Returns a copy, so pixels taken before a frame can be compared with those after it. The back
    // buffer is read as rows of 16-bit pixels with no gap between them.
    std::vector<uint16_t> Pixels() {
        C_display* d = app_->GetDisplay();
        const uint16_t* p = static_cast<const uint16_t*>(d->GetBackBuffer());
        return std::vector<uint16_t>(p, p + d->GetWidth() * d->GetHeight());
    }
};

TEST_F(PictureViewer, SmallerThanTheViewHasNothingToZoomOrPan) {
    ASSERT_TRUE(Open("small.png"));
    C_picture_viewer_screen& s = *Screen();
    // Scales and pans are 16.16 fixed point: 0x10000 is a scale of 1, or one pixel. A small
    // picture is not enlarged to fill the view.
    EXPECT_EQ(s.fit_scale.Raw(), 0x10000);
    EXPECT_EQ(s.ToolbarMask(), 0u);
    EXPECT_EQ(s.ZoomPercent(), 100);
    EXPECT_FALSE(C_picture_viewer_screen::ZoomToFull(*app_, s));
    const int32_t x = s.pan_x.Raw(), y = s.pan_y.Raw();
    // Half a second of held directions would move a pannable picture by 100 pixels at the speed
    // checked in the next test; here neither axis may move.
    Frame(500, 0, C_display::HELD_LEFT | C_display::HELD_UP);
    EXPECT_EQ(s.pan_x.Raw(), x);
    EXPECT_EQ(s.pan_y.Raw(), y);
    EXPECT_FALSE(s.vertical_bar.visible || s.horizontal_bar.visible);
    Frame(33, C_display::KEY_SOFT_RIGHT);
    EXPECT_EQ(app_->current_screen.Get(), nullptr);
}

TEST_F(PictureViewer, ZoomStepsFromTheFitScaleAndBack) {
    ASSERT_TRUE(Open("big.jpg"));
    C_picture_viewer_screen& s = *Screen();
    EXPECT_NEAR(s.fit_scale.Raw(), 0x10000 * 35 / 100, 2);
    // The mask is 5 at the fit scale, bits 0 and 2, and 10 at full size, bits 1 and 3: the two
    // ends of the zoom range enable opposite pairs.
    EXPECT_EQ(s.ToolbarMask(), 15u - 10u);
    EXPECT_EQ(s.ZoomPercent(), 35);
    std::vector<int32_t> percents;
    for (int i = 0; i < 8; i++) {
        Frame(33, 'i', C_display::HELD_CONTROL);
        percents.push_back(s.ZoomPercent());
    }
    // Each key press adds 10 points to the 35 of the fit scale. The step from 95 would reach 105
    // and is cut to 100, and the eighth press changes nothing.
    EXPECT_EQ(percents, (std::vector<int32_t>{45, 55, 65, 75, 85, 95, 100, 100}));
    EXPECT_EQ(s.zoom.Raw(), 0x10000);
    EXPECT_EQ(s.ToolbarMask(), 15u - 5u);
    EXPECT_TRUE(s.horizontal_bar.visible && s.vertical_bar.visible);

    // Panning at 0.2 pixels a millisecond, clamped at the picture's edge.
    const int32_t x = s.pan_x.Raw();
    Frame(100, 0, C_display::HELD_RIGHT);
    EXPECT_EQ(s.pan_x.Raw(), x - 20 * 0x10000 + 20 /* 13107 x 100 is 20 - 20/65536 px */);
    Frame(100000, 0, C_display::HELD_RIGHT | C_display::HELD_DOWN);
    // 100000 ms would pan 20000 pixels, so the clamp decides. The lowest pan is the view size less
    // the picture size, a negative number that puts the far edge of the picture on the edge of the
    // view.
    EXPECT_EQ(s.pan_x.Raw() >> 16, s.clip.w - s.picture->GetWidth());
    EXPECT_EQ(s.pan_y.Raw() >> 16, s.clip.h - s.picture->GetHeight());
    // The bar counts from 0 upwards, so its position is the pan with the sign turned.
    EXPECT_EQ(s.horizontal_bar.position, s.picture->GetWidth() - s.clip.w);

    Frame(33, 'f', C_display::HELD_CONTROL);
    // A zoom of 0 stands for the fit scale; the percentage is then taken from fit_scale.
    EXPECT_EQ(s.zoom.Raw(), 0);
    EXPECT_EQ(s.ZoomPercent(), 35);
    ASSERT_TRUE(C_picture_viewer_screen::ZoomIn(s));
    EXPECT_TRUE(C_picture_viewer_screen::ZoomOut(s));
    EXPECT_EQ(s.zoom.Raw(), 0) << "0.45 down by 0.10 is not above the fit scale";
    EXPECT_FALSE(C_picture_viewer_screen::ZoomOut(s));
    Frame(33, 'g', C_display::HELD_CONTROL);
    EXPECT_EQ(s.ZoomPercent(), 100);
}

TEST_F(PictureViewer, AWidePictureDragsOnlySideways) {
    ASSERT_TRUE(Open("wide.png"));
    C_picture_viewer_screen& s = *Screen();
    C_picture_viewer_screen::ZoomToFull(*app_, s);
    ASSERT_EQ(s.ZoomPercent(), 100);
    EXPECT_TRUE(s.horizontal_bar.visible);
    EXPECT_FALSE(s.vertical_bar.visible);
    const int32_t x = s.pan_x.Raw(), y = s.pan_y.Raw();
    // The centre of the clip area, so that the pen goes down on the picture and starts a drag.
    const int32_t cx = s.clip.x + s.clip.w / 2, cy = s.clip.y + s.clip.h / 2;
    Pen(C_display::POINTER_DOWN, cx, cy);
    // A diagonal move: the 30 pixels sideways are taken, the 25 downwards dropped, because the
    // height already fits.
    Pen(C_display::POINTER_MOVE, cx - 30, cy + 25);
    EXPECT_EQ(s.pan_x.Raw(), x - 30 * 0x10000);
    EXPECT_EQ(s.pan_y.Raw(), y);
    Pen(C_display::POINTER_UP, cx - 30, cy + 25);
    Pen(C_display::POINTER_MOVE, cx - 60, cy);
    EXPECT_EQ(s.pan_x.Raw(), x - 30 * 0x10000) << "the drag ended";
}

TEST_F(PictureViewer, AnimatedAndEmbeddedPictures) {
    ASSERT_TRUE(Open("anim.gif"));
    C_picture_viewer_screen& s = *Screen();
    ASSERT_TRUE(s.picture->IsAnimated());
    // Index of a back buffer pixel 20 right and 15 down from the picture's top left corner, in a
    // display 240 pixels wide. The pan is shifted down to whole pixels.
    const int32_t middle =
        s.clip.x + (s.pan_x.Raw() >> 16) + 20 + (s.clip.y + (s.pan_y.Raw() >> 16) + 15) * 240;
    const uint16_t first = Pixels()[middle];
    Frame(150);
    EXPECT_NE(Pixels()[middle], first) << "the next frame is drawn";
    // From here on s refers to a closed screen, so the code below asks Screen() again.
    C_picture_viewer_screen::Close(*app_);

    std::ifstream in(dirs_.Root() / "p/tagged.mp3", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The bytes that begin a JPEG stream. Their first place in the MP3 is the offset of the
    // embedded picture.
    const size_t at = bytes.find("\xFF\xD8\xFF");
    ASSERT_NE(at, std::string::npos);
    EXPECT_FALSE(Open("tagged.mp3")) << "an audio file needs the picture's offset";
    ASSERT_TRUE(Open("tagged.mp3", uint32_t(at)));
    int32_t w = 0, h = 0;
    // The size before scaling, so the check does not depend on the fit scale.
    Screen()->picture->GetOriginalSize(w, h);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 90);
}

TEST_F(PictureViewer, FailedLoadsLeaveNoScreen) {
    // The PNG signature is right and the data after it is not, so the failure comes after the
    // format has been recognised.
    app_test::Touch(dirs_.Root() / "p/damaged.png", "\x89PNG\r\n\x1a\n broken");
    // A GIF whose screen and picture are 0 pixels wide.
    const char gif0[] = "GIF89a\x00\x00\x0a\x00\x00\x00\x00"
                        ",\x00\x00\x00\x00\x00\x00\x0a\x00\x00\x02\x02\x44\x01\x00;";
    // The length is passed because the data holds zero bytes; the 1 taken off is the literal's own
    // terminator.
    app_test::Touch(dirs_.Root() / "p/zero.gif", std::string(gif0, sizeof gif0 - 1));
    // huge.png: a header of 30000 x 30000 pixels, refused by the decoder.
    for (const char* name : {"notes.txt", "missing.png", "damaged.png", "zero.gif", "huge.png"}) {
        EXPECT_FALSE(Open(name)) << name;
        EXPECT_EQ(app_->current_screen.Get(), nullptr) << name;
    }

    // Zoomed past the memory a picture may take: the error box says so.
    ASSERT_TRUE(Open("big.jpg"));
    // Lowered after the picture has opened at its fit scale, so that the zoom to full size is what
    // fails. It is reset before the next ASSERT, whose early return would otherwise leave the low
    // limit to later tests.
    SetImageAllocLimitForTest(1 << 16);
    Frame(33, 'g', C_display::HELD_CONTROL);
    SetImageAllocLimitForTest(0);
    ASSERT_NE(app_->current_screen.Get(), nullptr);
    EXPECT_EQ(app_->current_screen->id, SCREEN_MESSAGE_BOX);
}

// A document of lines: a link on the first, plain lines, then two links far below the view.
class TextView : public PictureViewer {
protected:
    void Build(C_web_view_screen& view) {
        C_vector<char> out;
        auto line = [&](const std::string& text, int32_t link) {
            if (link >= 0)
                Code(out, TEXT_CODE_LINK_START, uint16_t(link));
            out.Insert(out.Count(), text.data(), int(text.size()));
            if (link >= 0)
                Code(out, TEXT_CODE_LINK_END, uint16_t(link));
            out.Insert(out.Count(), "\n", 1);
        };
        line("first link", 0);
        for (int i = 0; i < 20; i++)
            line("plain " + std::to_string(i), -1);
        line("second link", 1);
        line("third link", 2);
        // The terminator is part of the text handed to the document.
        const char nul = 0;
        out.Insert(out.Count(), &nul, 1);
        view.doc.SetText(out);
        for (const char* target : {"#a", "#b", "#c"})
            view.doc.links.PushBack(Cstr_c(target));
        view.doc.view = C_rect(10, 40, 200, 6 * Line());
        app_->LayoutTextDoc(view.doc);
    }
    // A code takes four bytes: the code, the operand's low and high byte, and the code again. Link
    // 1 starts as code, 1, 0, code.
    static void Code(C_vector<char>& out, uint8_t code, uint16_t operand) {
        const char c[4] = {char(code), char(operand), char(operand >> 8), char(code)};
        out.Insert(out.Count(), c, 4);
    }
    int32_t Line() { return app_->GetFontMetrics(app_->ResolveFont(-1)).line_height; }
    C_input_state Key(int32_t key, uint32_t held = 0) {
        C_input_state in;
        in.key = key;
        in.held_keys = held;
        return in;
    }
};

TEST_F(TextView, KeysMoveBetweenVisibleLinksElseScroll) {
    C_web_view_screen view(SCREEN_WEB_SEARCH, nullptr);
    Build(view);
    int32_t scroll = 0;
    bool redraw = false;
    C_input_state down = Key(C_display::KEY_DOWN), up = Key(C_display::KEY_UP);
    ASSERT_TRUE(TextViewKeyInput(*app_, view, &down, scroll, redraw));
    EXPECT_EQ(view.doc.selected_link, 0);
    EXPECT_EQ(scroll, 0) << "a visible link: no scroll";
    TextViewKeyInput(*app_, view, &down, scroll, redraw);
    EXPECT_EQ(view.doc.selected_link, 0) << "the next link is hidden: the selection stays";
    EXPECT_EQ(scroll, Line());
    // Keys only add to the pending amount; the tick moves the document and sets the amount back to
    // 0.
    TextViewScrollTick(*app_, view, 33, scroll, redraw);
    EXPECT_EQ(view.doc.scroll_pos, Line());
    EXPECT_EQ(scroll, 0);
    EXPECT_EQ(view.doc.selected_link, 1) << "the link scrolled above the top gives way to the next";
    TextViewKeyInput(*app_, view, &up, scroll, redraw);
    EXPECT_EQ(view.doc.selected_link, 1);
    EXPECT_EQ(scroll, -Line()) << "no link before the first";

    // Scrolled to the end: the last links are reachable and the first one is dropped from view.
    scroll = 100 * Line();
    TextViewScrollTick(*app_, view, 33, scroll, redraw);
    EXPECT_EQ(view.doc.selected_link, 1) << "kept visible while scrolling down";
    TextViewKeyInput(*app_, view, &down, scroll, redraw);
    EXPECT_EQ(view.doc.selected_link, 2);
    EXPECT_EQ(scroll, 0);
}

TEST_F(TextView, ShiftSpeedDecaysToZero) {
    C_web_view_screen view(SCREEN_WEB_SEARCH, nullptr);
    Build(view);
    int32_t scroll = 0;
    bool redraw = false;
    C_input_state down = Key(C_display::KEY_DOWN, C_display::HELD_SHIFT);
    TextViewKeyInput(*app_, view, &down, scroll, redraw);
    EXPECT_EQ(view.scroll_speed, 256);
    TextViewScrollTick(*app_, view, 1, scroll, redraw);
    // The speed is in 1/256 pixel and loses 200 for each millisecond: 256 - 200 x 1 = 56. The tick
    // has moved the document by the 256 it started with, one pixel.
    EXPECT_EQ(view.scroll_speed, 56);
    EXPECT_EQ(view.doc.scroll_pos, 1);
    // A page: the pixels lost by the speed each frame, until it is 0.
    view.scroll_speed = -view.doc.view.h * 256;
    view.doc.selected_link = view.doc.selected_pos = -1;
    scroll = 40;
    TextViewScrollTick(*app_, view, 10, scroll, redraw);
    EXPECT_EQ(view.scroll_speed, -view.doc.view.h * 256 + 2000);
    EXPECT_EQ(scroll, 0) << "a pending amount waits for no speed";
    // The count of 100 ends the loop if the speed should not reach 0.
    for (int i = 0; i < 100 && view.scroll_speed; i++)
        TextViewScrollTick(*app_, view, 100, scroll, redraw);
    EXPECT_EQ(view.scroll_speed, 0);
    EXPECT_EQ(view.doc.scroll_pos, 0) << "clamped at the top";
}

TEST_F(TextView, ASecondTapOnALinkOpensIt) {
    C_web_view_screen view(SCREEN_WEB_SEARCH, nullptr);
    Build(view);
    int32_t scroll = 0;
    bool redraw = false;
    C_input_state tap;
    tap.pen_events = C_display::POINTER_DOWN;
    tap.pen_x = view.doc.view.x + 3;
    tap.pen_y = view.doc.view.y + 2;
    // The first tap selects and asks for a redraw; the return value turns true when the link is to
    // be opened.
    EXPECT_FALSE(TextViewPenInput(*app_, view, &tap, scroll, redraw));
    EXPECT_EQ(view.doc.selected_link, 0);
    EXPECT_TRUE(redraw);
    EXPECT_TRUE(TextViewPenInput(*app_, view, &tap, scroll, redraw)) << "the selected link again";

    // A drag scrolls by the pen's movement; a tap on plain text drops the selection.
    C_input_state move;
    // Move and release arrive in one input: the 7 pixels upwards still scroll, and the drag is
    // over afterwards.
    move.pen_events = C_display::POINTER_MOVE | C_display::POINTER_UP;
    move.pen_y = tap.pen_y - 7;
    TextViewPenInput(*app_, view, &move, scroll, redraw);
    EXPECT_EQ(scroll, 7);
    EXPECT_FALSE(view.dragging);
    tap.pen_y = view.doc.view.y + Line() + 2;
    EXPECT_FALSE(TextViewPenInput(*app_, view, &tap, scroll, redraw));
    EXPECT_EQ(view.doc.selected_link, -1);
}

TEST_F(PictureViewer, Goldens) {
    ASSERT_TRUE(Open("big.jpg"));
    app_->Redraw(true);
    // Redraw(true) comes first so that the buffer holds the whole screen in its current state. The
    // second picture is taken two zoom steps up, at 55 percent.
    test::ExpectGolden("app/picture_viewer_fit", Pixels().data(), 240, 320);
    Frame(33, 'i', C_display::HELD_CONTROL);
    Frame(33, 'i', C_display::HELD_CONTROL);
    app_->Redraw(true);
    test::ExpectGolden("app/picture_viewer_zoomed", Pixels().data(), 240, 320);
}

} // namespace
