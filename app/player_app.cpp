// The player application object: construction, start-up, the command-line file, activation and
// the shutdown order, and the state line of test scripts.
#include "app/player_app.h"

#include <cstdio>

#include "app/equalizer_screen.h"
#include "app/mini_player_screen.h"
#include "app/screen_table.h"
#include "app/update_screen.h"
#include "base/file/file.h"
#include "base/file/file_zip.h"
#include "base/file/zip_archive.h"
#include "base/platform/host_files.h"
#include "base/platform/host_path.h"

namespace {

constexpr char16_t kTempPlaylist[] = u"Melodeck\\temp.playlist";

const char* PlayerStateName(C_audio_player* player) {
    if (!player)
        return "none";
    if (player->IsFinished())
        return "finished";
    return player->IsPlaying() ? "playing" : "paused";
}

} // namespace

C_application* CreateApplication() {
    return new C_player_app;
}

C_player_app::C_player_app(platform::C_connection_manager* manager) : C_application_ui(manager) {
    RegisterScreens();
}

C_player_app::~C_player_app() {
    C_playlist& list = playback.playlist;
    if (list.current != -1 && playback.player.Get())
        list.saved_position = int32_t(playback.player->GetPosition());
    list.Write(kTempPlaylist, true);
    DeleteTempFolder();
    ClearLyricsEngines(engines.lyrics);
    engines.covers.Clear();
    // The player goes before the sound device it writes to.
    playback.received_kb_text.Clear();
    pictures.speaker[0] = nullptr;
    pictures.speaker[1] = nullptr;
    main_menu = nullptr;
    playback.title_text.Clear();
    playback.player = nullptr;
    pictures.station_icon = nullptr;
    pictures.album_art = nullptr;
    playback.sound_device = nullptr;
    list.Clear();
    pictures.default_art = nullptr;
    pictures.play_icons[0] = nullptr;
    pictures.play_icons[1] = nullptr;
}

void C_player_app::DeleteTempFolder() {
    // Forgotten after an installer was handed to the shell: it stays with the installer in it.
    if (!temp_folder)
        return;
    Cstr_w relative(temp_folder);
    std::u16string name(relative.Text(), relative.Length());
    if (!name.empty() && name.back() == u'\\')
        name.pop_back();
    Cstr_w full;
    MakeFullPath(Cstr_w(name.c_str()), full);
    // A name too long to resolve gives "", which would list from the root: only the program's own
    // folder is deleted, and RemoveTree never follows a link inside it.
    const std::u16string expected = platform::GetProgramFolder() + u"Melodeck\\tmp";
    if (full.Length() == 0 || std::u16string(full.Text(), full.Length()) != expected)
        return;
    platform::RemoveTree(expected);
}

C_zip_archive* C_player_app::OpenDataArchive() {
    Cstr_w path;
    MakeFullPath(u"Melodeck\\Data.dta", path);
    C_zip_archive* archive = path.Length() ? OpenZipArchive(path) : nullptr;
    if (!archive)
        FatalError("Can't open data file", 0);
    return archive;
}

void C_player_app::LoadPlayIcons(C_zip_archive* archive) {
    static const char16_t* const kIcons[2] = {u"play_icons.png", u"play_icons_m.png"};
    for (int i = 0; i < 2; i++) {
        pictures.play_icons[i].Attach(CreateImage(GetDisplay()));
        // A missing picture stays empty; the buttons drawn from it are blank.
        pictures.play_icons[i]->Load(kIcons[i], 1000, GetFontMetrics(normal_font).line_height, C_fixed(1),
                                     nullptr, nullptr, OpenPackageFile, archive, 0);
    }
}

void C_player_app::OnFontsChanged(C_zip_archive* archive) {
    settings.text_font_index = small_font;
    LoadPlayIcons(archive);
    // The title's scroll width was measured in the old font on the old line.
    LayoutMainScreen();
    BuildTitleLine();
}

void C_player_app::Init(bool, C_host*) {
    ApplyColourPreset(0);
    UpdateThemeColour(0);
    C_zip_archive* archive = OpenDataArchive();
    if (!MakeDisplayAndSkin(archive)) {
        archive->Release();
        return;
    }
    settings.text_font_index = small_font;
    LoadPlayIcons(archive);
    archive->Release();
    for (int i = 0; i < C_settings::kNumColours; i++)
        UpdateThemeColour(i);
    if (!HasArgument()) {
        // The file stays until the exit replaces it atomically: deleting it here lost the whole list
        // on any kill or crash.
        C_playlist& list = playback.playlist;
        list.Read(kTempPlaylist, false);
        if (settings.options & C_settings::OPT_SHUFFLE) {
            if (list.play_order.Count() != list.entries.Count())
                list.Shuffle();
        } else {
            list.play_order.Resize(0);
        }
    }
    StartPlayback();
    LoadServiceSettings(services);
    CheckUpdateReminder(*this);
    GetDisplay()->GetTimeDelta();
}

void C_player_app::OpenFile(const char16_t* path) {
    C_playlist& list = playback.playlist;
    list.Clear();
    C_playlist_entry entry;
    entry.path = Cstr_w(path);
    list.AddEntry(entry);
    if (settings.options & C_settings::OPT_SHUFFLE)
        list.Shuffle();
    PlayCurrent();
}

bool OpensMiniPlayerInBackground(const C_screen* screen, uint32_t options) {
    if (!(options & C_settings::OPT_MINI_PLAYER_IN_BACKGROUND))
        return false;
    if (!screen)
        return true;
    switch (screen->id) {
    case SCREEN_DOWNLOAD:
    case SCREEN_WEB_SEARCH:
    case SCREEN_MESSAGE_BOX:
    case SCREEN_QUESTION_BOX:
        return false;
    default:
        return true;
    }
}

void C_player_app::OnActivate(bool now_active) {
    if (now_active)
        just_activated = true;
    active = now_active;
    if (C_screen* screen = current_screen.Get()) {
        if (screen->id == SCREEN_MINI_PLAYER && now_active) {
            C_smart_ptr<C_screen> parent = screen->parent;
            current_screen = parent.Get();
        } else if (screen->id == SCREEN_EQUALIZER) {
            C_equalizer_screen::DropMenu(*this);
        }
    } else {
        DropMainMenu();
    }
    if (now_active) {
        Redraw(true);
        return;
    }
    if (OpensMiniPlayerInBackground(current_screen.Get(), settings.options))
        C_mini_player_screen::Open(*this);
}

std::string C_player_app::DumpState() {
    C_audio_player* player = playback.GetPlayer();
    const C_playlist& list = playback.playlist;
    char line[256];
    std::snprintf(line, sizeof line,
                  " screen=%d entries=%d current=%d entry=%d player=%s position=%u volume=%d options=0x%x "
                  "sleep=%d",
                  current_screen ? int(current_screen->id) : -1, list.entries.Count(), list.current,
                  list.GetCurrentEntryIndex(), PlayerStateName(player), player ? player->GetPosition() : 0u,
                  settings.volume, unsigned(settings.options), playback.sleep_time);
    return C_application_ui::DumpState() + line;
}
