// The script harness of headless runs: TUNELOFT_SCRIPT names a file of frame-numbered lines whose
// input goes into SDL's queue before that frame's pump, and whose snapshots and dumps are taken
// after that frame's Tick.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/platform/window.h"

namespace platform {

// What the harness asks of the running program.
class C_script_host {
public:
    // The main window; null while there is none.
    virtual C_window* GetScriptWindow() = 0;
    // The RGB565 back buffer; false while there is none.
    virtual bool GetBackBuffer(const uint16_t*& pixels, int32_t& width, int32_t& height) = 0;
    // One line of key=value pairs.
    virtual std::string DumpState() = 0;

protected:
    ~C_script_host() = default;
};

class C_script_harness {
public:
    // Reads the script; false with a message that names the bad line.
    bool Load(const std::string& path, std::string& error);
    // Script lines:
    //   @N key down|up NAME          SDL key name ("Escape", "Space", "a", "VolumeUp")
    //   @N press [Ctrl+][Shift+]NAME down at N, up at N + 1
    //   @N text CHARS                each character typed (key and text events), capitals with Shift
    //   @N pen down|move|up X Y [mini] [double]
    //                                back-buffer pixels; "mini": to the mini window (its own
    //                                pixels), "double" (down only): the second click of a double click
    //   @N tap X Y [mini] [double]   pen down at N, up at N + 1; "double": again at N + 2 and N + 3,
    //                                the second down a double click
    //   @N minimize | restore | resize W H | close [mini] | quit
    //   @N snap FILE.png [mini] | dump FILE after Tick N; "mini": what the mini window shows
    // N counts the frames from 0; empty lines and lines starting with '#' are skipped.
    bool Parse(const std::string& text, std::string& error);

    bool Empty() const { return actions_.empty(); }
    // Pushes the input of the current frame.
    void BeforePump(C_script_host& host);
    // Takes the frame's snapshots and dumps, then counts the frame. A snapshot unlike what the
    // window shows, or a file that cannot be written, puts an "error" line into the event log.
    void AfterTick(C_script_host& host);

private:
    enum E_kind { KEY, TEXT, PEN_DOWN, PEN_MOVE, PEN_UP, MINIMIZE, RESTORE, RESIZE, CLOSE, QUIT, SNAP, DUMP };
    struct C_action {
        uint32_t frame = 0;
        E_kind kind = QUIT;
        int32_t key = 0; // SDL key code
        bool down = false;
        uint16_t mod = 0;
        int32_t x = 0, y = 0;
        bool mini = false;       // addressed to the mini window
        bool double_tap = false; // a pen down that is the second click of a double click
        std::string text;        // file name, or the UTF-8 of one typed character
    };

    static C_action MakeAction(uint32_t frame, E_kind kind) {
        C_action a;
        a.frame = frame;
        a.kind = kind;
        return a;
    }
    bool ParseLine(const std::string& line, std::string& why);
    void AddKey(uint32_t frame, int32_t key, bool down, uint16_t mod);
    void Push(const C_action& a, C_script_host& host);
    void Snap(const C_action& a, C_script_host& host);
    void Dump(const C_action& a, C_script_host& host);
    // The id of the mini window, or of the last one seen once it is gone (0: never seen).
    uint32_t MiniId(C_script_host& host);

    std::vector<C_action> actions_; // by frame, in script order within a frame
    size_t next_ = 0;
    uint32_t frame_ = 0;
    int32_t zoom_ = 0;
    uint32_t mini_id_ = 0;
};

} // namespace platform
