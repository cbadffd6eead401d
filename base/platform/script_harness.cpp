// The script harness: parsing the script, pushing its input as SDL events, snapshots and dumps.
#include "base/platform/script_harness.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/core/utf8_code.h"
#include "base/platform/event_log.h"
#include "base/platform/png_writer.h"
#include "base/platform/sdl_window.h"

namespace platform {

namespace {

// A whole decimal number (at most 9 digits).
bool ParseCount(const std::string& s, int32_t& out) {
    // Nine digits give at most 999999999, which fits int32_t, so the loop below needs no overflow
    // check. out is written only on success.
    if (s.empty() || s.size() > 9)
        return false;
    int32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// A leading '-' is taken off and the rest goes through ParseCount, so "-12" gives -12, while "-",
// "--1" and "+5" are refused.
bool ParseSigned(const std::string& s, int32_t& out) {
    if (!s.empty() && s[0] == '-') {
        if (!ParseCount(s.substr(1), out))
            return false;
        out = -out;
        return true;
    }
    return ParseCount(s, out);
}

std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> words;
    std::istringstream in(s);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Without the first word and the blanks after it.
std::string RestAfterWord(const std::string& s) {
    size_t p = s.find_first_of(" \t");
    if (p == std::string::npos)
        return std::string();
    p = s.find_first_not_of(" \t", p);
    return p == std::string::npos ? std::string() : s.substr(p);
}

// True only when something follows the prefix: "Ctrl+" alone is not a match and stays a key name,
// while "Ctrl++" matches and leaves "+" as the key.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    if (s.size() <= n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(uint8_t(s[i])) != std::tolower(uint8_t(prefix[i])))
            return false;
    return true;
}

int32_t KeyOfName(const std::string& name) {
    return name.empty() ? SDLK_UNKNOWN : SDL_GetKeyFromName(name.c_str());
}

// The key that types the character, or SDLK_UNKNOWN for one that only comes as text.
int32_t KeyOfChar(uint32_t c) {
    // SDL's key codes for letters are the lower-case characters, so 'Q' becomes 'q'; the caller
    // adds Shift for the capital.
    if (c >= 'A' && c <= 'Z')
        return int32_t(c - 'A' + 'a');
    if (c > ' ' && c < 127) {
        char name[2] = {char(c), 0};
        return SDL_GetKeyFromName(name);
    }
    return c == ' ' ? SDLK_SPACE : SDLK_UNKNOWN;
}

} // namespace

// Read in binary, so line ends arrive as they are in the file; Parse strips a '\r' itself.
bool C_script_harness::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the script " + path;
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    return Parse(s.str(), error);
}

// Replaces any earlier script and starts again at frame 0. The first bad line ends the parse, and
// its number counts skipped lines too, so it matches an editor's. The actions are in frame order
// only after a true return, and BeforePump and AfterTick depend on that order.
bool C_script_harness::Parse(const std::string& text, std::string& error) {
    actions_.clear();
    next_ = 0;
    frame_ = 0;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::string why;
        if (!ParseLine(line.substr(first), why)) {
            error = "script line " + std::to_string(number) + ": " + why + ": " + line;
            return false;
        }
    }
    // Later frames may have been added before earlier ones (the release of a press).
    std::stable_sort(actions_.begin(), actions_.end(),
                     [](const C_action& a, const C_action& b) { return a.frame < b.frame; });
    return true;
}

// Only appends; the sort at the end of Parse moves a key release given for a later frame to its
// place.
void C_script_harness::AddKey(uint32_t frame, int32_t key, bool down, uint16_t mod) {
    C_action a = MakeAction(frame, KEY);
    a.key = key;
    a.down = down;
    a.mod = mod;
    actions_.push_back(a);
}

// Turns one line into one or more actions. The words in w serve commands with fixed arguments,
// args serves those whose argument may hold blanks. On false, why holds the reason and Parse puts
// the line number before it.
bool C_script_harness::ParseLine(const std::string& line, std::string& why) {
    std::vector<std::string> w = Words(line);
    int32_t n = 0;
    if (w[0].size() < 2 || w[0][0] != '@' || !ParseCount(w[0].substr(1), n)) {
        why = "no frame number";
        return false;
    }
    if (w.size() < 2) {
        why = "no command";
        return false;
    }
    const uint32_t frame = uint32_t(n);
    const std::string& cmd = w[1];
    // Drops "@N" and the command but keeps the blanks inside the rest: "@3 text a  b" gives "a  b"
    // with both blanks.
    const std::string args = RestAfterWord(RestAfterWord(line));
    // count leaves out the frame and the command, hence the + 2: needs(1) wants exactly three
    // words.
    auto needs = [&](size_t count) {
        if (w.size() == count + 2)
            return true;
        why = "wrong number of arguments";
        return false;
    };
    // Also carries a resize, with the width in x and the height in y.
    auto point = [&](E_kind kind, uint32_t at, int32_t x, int32_t y, bool mini = false,
                     bool double_tap = false) {
        C_action a = MakeAction(at, kind);
        a.x = x;
        a.y = y;
        a.mini = mini;
        a.double_tap = double_tap;
        actions_.push_back(a);
    };
    // Takes the optional words "mini" and "double" from word first on; false for anything else.
    auto options = [&](size_t first, bool& mini, bool& double_tap) {
        // Each word may come once and in either order: "double mini" is fine, "mini mini" is not.
        mini = double_tap = false;
        for (size_t i = first; i < w.size(); ++i) {
            if (w[i] == "mini" && !mini)
                mini = true;
            else if (w[i] == "double" && !double_tap)
                double_tap = true;
            else
                return false;
        }
        return true;
    };
    if (cmd == "key") {
        if (w.size() < 4 || (w[2] != "down" && w[2] != "up")) {
            why = "expected key down|up NAME";
            return false;
        }
        // Takes everything after down or up, because SDL has key names of several words, such as
        // "Left Shift".
        int32_t key = KeyOfName(RestAfterWord(args));
        if (key == SDLK_UNKNOWN) {
            why = "unknown key name";
            return false;
        }
        AddKey(frame, key, w[2] == "down", 0);
        return true;
    }
    if (cmd == "press") {
        std::string name = args;
        bool ctrl = false, shift = false;
        // Strips one prefix per round until none is left, so Ctrl and Shift may come in either
        // order.
        for (bool more = true; more;) {
            more = false;
            if (StartsWithNoCase(name, "Ctrl+")) {
                ctrl = more = true;
                name = name.substr(5);
            } else if (StartsWithNoCase(name, "Shift+")) {
                shift = more = true;
                name = name.substr(6);
            }
        }
        int32_t key = KeyOfName(name);
        if (key == SDLK_UNKNOWN) {
            why = "unknown key name";
            return false;
        }
        // The modifiers go into each event as well as being pressed as keys. "@5 press
        // Ctrl+Shift+a" gives Ctrl, Shift and a down in frame 5, then a, Shift and Ctrl up in
        // frame 6. The modifier state shrinks with the releases: Shift goes up with only Ctrl
        // left, Ctrl goes up with none.
        const uint16_t mod = uint16_t((ctrl ? KMOD_LCTRL : 0) | (shift ? KMOD_LSHIFT : 0));
        if (ctrl)
            AddKey(frame, SDLK_LCTRL, true, KMOD_LCTRL);
        if (shift)
            AddKey(frame, SDLK_LSHIFT, true, mod);
        AddKey(frame, key, true, mod);
        AddKey(frame + 1, key, false, mod);
        if (shift)
            AddKey(frame + 1, SDLK_LSHIFT, false, ctrl ? KMOD_LCTRL : 0);
        if (ctrl)
            AddKey(frame + 1, SDLK_LCTRL, false, 0);
        return true;
    }
    if (cmd == "text") {
        if (args.empty()) {
            why = "no text";
            return false;
        }
        // One TEXT action per character, between the press and release of its key and all in the
        // same frame. "A" gives Shift down, a down, text "A", a up, Shift up; a character without
        // a key, such as "é", gives only the text.
        for (size_t i = 0; i < args.size();) {
            uint32_t c = 0;
            size_t len = DecodeUtf8Strict(args.data(), args.size(), i, c);
            if (len == 0) {
                // Characters before the bad byte have already been added, but the false return
                // makes the whole Parse fail.
                why = "text is not UTF-8";
                return false;
            }
            C_action t = MakeAction(frame, TEXT);
            t.text = args.substr(i, len);
            i += len;
            const int32_t key = KeyOfChar(c);
            const bool capital = c >= 'A' && c <= 'Z';
            if (capital)
                AddKey(frame, SDLK_LSHIFT, true, KMOD_LSHIFT);
            if (key != SDLK_UNKNOWN)
                AddKey(frame, key, true, capital ? KMOD_LSHIFT : 0);
            actions_.push_back(t);
            if (key != SDLK_UNKNOWN)
                AddKey(frame, key, false, capital ? KMOD_LSHIFT : 0);
            if (capital)
                AddKey(frame, SDLK_LSHIFT, false, 0);
        }
        return true;
    }
    if (cmd == "pen" || cmd == "tap") {
        const bool tap = cmd == "tap";
        // Index of X: a tap has its coordinates right after the command, a pen has down, move or
        // up in between.
        const size_t first = tap ? 2 : 3;
        int32_t x = 0, y = 0;
        bool mini = false, twice = false;
        const bool down = !tap && w.size() > 2 && w[2] == "down";
        // The word count is tested first, so the two coordinate words exist when they are read.
        // Coordinates may be negative, for a pen left of or above the window. "double" is refused
        // on a pen move or up.
        if (w.size() < first + 2 || !ParseSigned(w[first], x) || !ParseSigned(w[first + 1], y) ||
            !options(first + 2, mini, twice) || (twice && !tap && !down)) {
            why = tap ? "expected tap X Y [mini] [double]" : "expected pen down|move|up X Y [mini] [double]";
            return false;
        }
        // A tap reaches into later frames, up to frame + 3 when double, so lines for those frames
        // can follow in the script and are merged in by the sort.
        if (tap) {
            point(PEN_DOWN, frame, x, y, mini);
            point(PEN_UP, frame + 1, x, y, mini);
            if (twice) {
                point(PEN_DOWN, frame + 2, x, y, mini, true);
                point(PEN_UP, frame + 3, x, y, mini);
            }
        } else if (down) {
            point(PEN_DOWN, frame, x, y, mini, twice);
        } else if (w[2] == "move") {
            point(PEN_MOVE, frame, x, y, mini);
        } else if (w[2] == "up") {
            point(PEN_UP, frame, x, y, mini);
        } else {
            why = "expected pen down|move|up X Y [mini] [double]";
            return false;
        }
        return true;
    }
    if (cmd == "resize") {
        int32_t width = 0, height = 0;
        // needs also sets why, but the usage message below replaces it. The size is in back-buffer
        // pixels; Push multiplies it by the zoom.
        if (!needs(2) || !ParseCount(w[2], width) || !ParseCount(w[3], height) || width < kMinWindowSide ||
            height < kMinWindowSide || width > 8192 || height > 8192) {
            why = "expected resize W H (240 to 8192 each)";
            return false;
        }
        point(RESIZE, frame, width, height);
        return true;
    }
    if (cmd == "snap" || cmd == "dump") {
        // Only a snap of exactly four words ending in "mini" skips the count check. The file name
        // is a single word, so it cannot hold blanks.
        const bool mini = cmd == "snap" && w.size() == 4 && w[3] == "mini";
        if (!mini && !needs(1)) {
            why = cmd == "snap" ? "expected snap FILE [mini]" : "expected dump FILE";
            return false;
        }
        C_action a = MakeAction(frame, cmd == "snap" ? SNAP : DUMP);
        a.text = w[2];
        a.mini = mini;
        actions_.push_back(a);
        return true;
    }
    if (cmd == "close") {
        if (w.size() > 3 || (w.size() == 3 && w[2] != "mini")) {
            why = "expected close [mini]";
            return false;
        }
        C_action a = MakeAction(frame, CLOSE);
        // The check above leaves "mini" as the only possible third word, so the count alone
        // decides.
        a.mini = w.size() == 3;
        actions_.push_back(a);
        return true;
    }
    static const struct {
        const char* name;
        E_kind kind;
    } plain[] = {{"minimize", MINIMIZE}, {"restore", RESTORE}, {"quit", QUIT}};
    for (const auto& p : plain) {
        if (cmd == p.name) {
            if (!needs(0))
                return false;
            actions_.push_back(MakeAction(frame, p.kind));
            return true;
        }
    }
    why = "unknown command";
    return false;
}

// Leaves next_ where it is, because AfterTick still has to walk the same actions for snapshots and
// dumps. Call it once per frame, before AfterTick: a second call would push the same input again.
// With actions in frames 0 and 2, the call in frame 1 stops at once at the action of frame 2.
void C_script_harness::BeforePump(C_script_host& host) {
    for (size_t i = next_; i < actions_.size() && actions_[i].frame == frame_; ++i)
        if (actions_[i].kind != SNAP && actions_[i].kind != DUMP)
            Push(actions_[i], host);
}

void C_script_harness::AfterTick(C_script_host& host) {
    // Called each frame for its side effect: it remembers the id of an open mini window, so later
    // input can still be addressed to it after it closes.
    MiniId(host);
    // Steps over all actions of this frame, including the input already pushed, so next_ is at a
    // later frame when the next BeforePump runs.
    for (; next_ < actions_.size() && actions_[next_].frame <= frame_; ++next_) {
        if (actions_[next_].kind == SNAP)
            Snap(actions_[next_], host);
        else if (actions_[next_].kind == DUMP)
            Dump(actions_[next_], host);
    }
    ++frame_;
}

uint32_t C_script_harness::MiniId(C_script_host& host) {
    C_window* window = host.GetScriptWindow();
    if (C_popup_window* popup = window ? window->GetPopup() : nullptr)
        mini_id_ = popup->GetSystemId();
    return mini_id_;
}

// Turns an action into the SDL event a real device would cause, so it takes the normal way through
// the queue to the window with that id. Minimise, restore and resize act on the window directly
// instead.
void C_script_harness::Push(const C_action& a, C_script_host& host) {
    C_window* window = host.GetScriptWindow();
    uint32_t id = window ? window->GetSystemId() : 0;
    if (a.mini) {
        // A mini window that is gone still gets its input: the program must drop it.
        id = MiniId(host);
        if (id == 0) {
            LogEvent("error frame " + std::to_string(a.frame) + ": no mini window");
            return;
        }
    }
    // Read once, on the first action that gets here. Only the zoom is wanted; w and h are thrown
    // away. Script positions are back-buffer pixels and SDL's are window pixels: x 100 at zoom 2
    // is sent as 200, and the window divides it back to 100.
    if (zoom_ == 0) {
        int32_t w, h;
        GetScreenSettings(kMinWindowSide, kMinWindowSide, w, h, zoom_);
    }
    // Zeroed, so fields not set below have a plain value: a scripted key is never marked as a
    // repeat.
    SDL_Event e = {};
    switch (a.kind) {
    case KEY:
        e.type = a.down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = id;
        e.key.state = a.down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = a.key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(a.key);
        e.key.keysym.mod = a.mod;
        SDL_PushEvent(&e);
        break;
    case TEXT:
        e.type = SDL_TEXTINPUT;
        e.text.windowID = id;
        // Each action holds one character of at most four bytes, so it fits SDL's fixed text array
        // uncut.
        SDL_strlcpy(e.text.text, a.text.c_str(), sizeof(e.text.text));
        SDL_PushEvent(&e);
        break;
    case PEN_DOWN:
    case PEN_UP:
        e.type = a.kind == PEN_DOWN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = id;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = a.kind == PEN_DOWN ? SDL_PRESSED : SDL_RELEASED;
        // The mini window takes exactly two clicks as a double tap.
        e.button.clicks = a.double_tap ? 2 : 1;
        e.button.x = a.x * zoom_;
        e.button.y = a.y * zoom_;
        SDL_PushEvent(&e);
        break;
    case PEN_MOVE:
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = id;
        // The mini window ignores motion without the left button held.
        e.motion.state = SDL_BUTTON_LMASK;
        e.motion.x = a.x * zoom_;
        e.motion.y = a.y * zoom_;
        SDL_PushEvent(&e);
        break;
    case MINIMIZE:
        // The program's own minimising takes the same path.
        if (window)
            window->Minimize();
        break;
    case RESTORE:
        if (window)
            window->Raise();
        break;
    case RESIZE:
        // The size event comes from SDL itself as a result of the call, so none is pushed here.
        if (SDL_Window* w = SDL_GetWindowFromID(id))
            SDL_SetWindowSize(w, a.x * zoom_, a.y * zoom_);
        break;
    case CLOSE:
        // Only asks for the close, as the window's close button would; the window passes it to its
        // sink and stays open until the program acts.
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
        break;
    case QUIT:
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
        break;
    // BeforePump holds these back; AfterTick takes them once the frame has been drawn.
    case SNAP:
    case DUMP:
        break;
    }
}

// Snapshots and dumps appear whole under their names (written beside them, then renamed), so a
// test that waits for one never reads it half written.
namespace {

bool SavePngWhole(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height) {
    const std::string temporary = path + ".part";
    if (!SaveRgb565Png(temporary, pixels, width, height))
        return false;
    // Reached only after a complete save, so a failed one leaves an older file under the final
    // name untouched.
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

// For the mini window the picture is what its surface shows. For the main window it is the back
// buffer, which is then compared with what the window shows.
void C_script_harness::Snap(const C_action& a, C_script_host& host) {
    if (a.mini) {
        C_window* window = host.GetScriptWindow();
        C_popup_window* popup = window ? window->GetPopup() : nullptr;
        std::vector<uint16_t> front;
        int32_t fw = 0, fh = 0;
        if (!popup || !popup->ReadFront(front, fw, fh)) {
            LogEvent("error snap " + a.text + ": no mini window");
            return;
        }
        MiniId(host);
        if (!SavePngWhole(a.text, front.data(), fw, fh))
            LogEvent("error snap " + a.text + ": cannot write the file");
        return;
    }
    const uint16_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    if (!host.GetBackBuffer(pixels, width, height)) {
        LogEvent("error snap " + a.text + ": no back buffer");
        return;
    }
    // Saved before the comparison, so the picture is there to look at even when the front turns
    // out to differ.
    if (!SavePngWhole(a.text, pixels, width, height)) {
        LogEvent("error snap " + a.text + ": cannot write the file");
        return;
    }
    std::vector<uint16_t> front;
    int32_t fw = 0, fh = 0;
    C_window* window = host.GetScriptWindow();
    if (!window || !window->ReadFront(front, fw, fh)) {
        LogEvent("error snap " + a.text + ": cannot read the front");
        return;
    }
    // ReadFront answers in back-buffer pixels whatever the zoom, so both sizes must be equal
    // before the pixels can be compared one by one.
    if (fw != width || fh != height) {
        LogEvent("error snap " + a.text + ": the front is " + std::to_string(fw) + "x" + std::to_string(fh));
        return;
    }
    const size_t count = size_t(width) * size_t(height);
    // Only the first difference is logged. The index turns back into a position: at width 240, i =
    // 250 is (10, 1).
    for (size_t i = 0; i < count; ++i) {
        if (front[i] != pixels[i]) {
            LogEvent("error snap " + a.text + ": differs from the front at (" +
                     std::to_string(i % size_t(width)) + ", " + std::to_string(i / size_t(width)) + ")");
            return;
        }
    }
}

void C_script_harness::Dump(const C_action& a, C_script_host& host) {
    const std::string line = host.DumpState() + "\n";
    const std::string temporary = a.text + ".part";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    bool ok = f && std::fwrite(line.data(), 1, line.size(), f) == line.size();
    // Closed even after a short write, and a failing close counts as a failed dump because
    // buffered bytes may be written only then.
    if (f && std::fclose(f) != 0)
        ok = false;
    ok = ok && std::rename(temporary.c_str(), a.text.c_str()) == 0;
    if (!ok)
        LogEvent("error dump " + a.text + ": cannot write the file");
}

} // namespace platform
