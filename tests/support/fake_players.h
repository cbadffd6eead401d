// Players for tests of what drives them: a file player and a stream player whose state the test
// sets and whose calls are recorded, installed in place of the real players by SetPlayerFactory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/playback_control.h"
#include "audio/radio/net_stream_player.h"

namespace test {

// What a fake player answers, and the calls it was given ("Open", "Play", "Seek 0", ...).
struct C_fake_player_state {
    int kind = AUDIO_PLAYER_MP3;
    bool open_result = true;
    bool playing = false;
    bool finished = false;
    uint32_t position = 0;
    uint32_t duration = 60000;
    int bitrate = 128, sample_rate = 44100, channels = 2;
    Cstr_w title, artist, album, year, genre;
    uint32_t change_flags = 0;
    int32_t gain = 0x10000;
    uint32_t ticked_ms = 0; // the elapsed times of every Tick, added
    Cstr_w path;
    std::vector<std::string> calls;
    // Stream players only.
    E_stream_state stream_state = STREAM_PLAYING;
    uint32_t bytes_received = 0;
    Cstr_w icon_file;
    int32_t reconnect_delay = 0;
};

// Every fake player made since the last Reset, and the test's hook into each Open.
struct C_fake_players {
    // Called by Open with the new player's state once the path is stored: may set open_result,
    // position, duration and the rest by the path.
    std::function<void(C_fake_player_state&)> on_open;
    std::vector<C_fake_player_state*> made; // valid while the player lives
    std::vector<std::u16string> opened;     // every Open's path, in order
    void Reset() {
        on_open = nullptr;
        made.clear();
        opened.clear();
    }
};

inline C_fake_players& FakePlayers() {
    static C_fake_players players;
    return players;
}

// The common part of both fakes over their base class.
template <typename T_base> class C_fake_player_of : public T_base {
public:
    explicit C_fake_player_of(C_sound_device* device) : T_base(device) {
        FakePlayers().made.push_back(&state);
    }
    ~C_fake_player_of() override {
        auto& made = FakePlayers().made;
        for (size_t i = 0; i < made.size(); i++)
            if (made[i] == &state)
                made.erase(made.begin() + long(i));
    }

    void Write(int16_t*, uint32_t, C_fixed) override {}
    int GetKind() override { return state.kind; }
    bool Open(const Cstr_w& path) override {
        state.path = path;
        state.calls.push_back("Open");
        FakePlayers().opened.emplace_back(path.Text(), path.Length());
        if (FakePlayers().on_open)
            FakePlayers().on_open(state);
        return state.open_result;
    }
    bool Play() override {
        state.calls.push_back("Play");
        state.playing = true;
        return true;
    }
    void Pause() override {
        state.calls.push_back("Pause");
        state.playing = false;
    }
    bool Resume() override {
        state.calls.push_back("Resume");
        bool was = state.playing;
        state.playing = true;
        return !was;
    }
    bool IsPlaying() override { return state.playing; }
    void Tick(uint32_t elapsed_ms) override { state.ticked_ms += elapsed_ms; }
    bool IsFinished() override { return state.finished; }
    uint32_t GetPosition() override { return state.position; }
    void SetGain(C_fixed gain) override { state.gain = gain.Raw(); }
    void Seek(uint32_t ms) override {
        state.calls.push_back("Seek " + std::to_string(ms));
        if (state.playing)
            state.position = ms;
    }
    int GetBitrate() override { return state.bitrate; }
    int GetSampleRate() override { return state.sample_rate; }
    int GetChannels() override { return state.channels; }
    uint32_t TakeChangeFlags() override {
        uint32_t f = state.change_flags;
        state.change_flags = 0;
        return f;
    }
    uint32_t GetDuration() override { return state.duration; }
    bool GetTitle(Cstr_w& out) override { return Text(state.title, out); }
    bool GetArtist(Cstr_w& out) override { return Text(state.artist, out); }
    bool GetAlbum(Cstr_w& out) override { return Text(state.album, out); }
    bool GetYear(Cstr_w& out) override { return Text(state.year, out); }
    bool GetGenre(Cstr_w& out) override { return Text(state.genre, out); }

    C_fake_player_state state;

private:
    static bool Text(const Cstr_w& value, Cstr_w& out) {
        out = value;
        return value.Length() != 0;
    }
};

class C_fake_player : public C_fake_player_of<C_audio_player> {
public:
    using C_fake_player_of::C_fake_player_of;
};

class C_fake_stream_player : public C_fake_player_of<C_net_stream_player> {
public:
    explicit C_fake_stream_player(C_sound_device* device) : C_fake_player_of(device) {
        state.position = 0xFFFFFFFFu;
        state.duration = 0xFFFFFFFFu;
    }
    E_stream_state GetStreamState() override { return state.stream_state; }
    int32_t GetReconnectDelay() override { return state.reconnect_delay; }
    uint32_t GetBytesReceived() override { return state.bytes_received; }
    bool GetIconFile(Cstr_w& out) override {
        out = state.icon_file;
        return state.icon_file.Length() != 0;
    }
    void Close() override { state.calls.push_back("Close"); }
    bool IsOpen() override { return state.open_result; }
};

// A stream player for "http://" entries, a file player for the rest.
inline C_audio_player* CreateFakePlayer(E_player_kind kind, C_sound_device* device, C_net_environment*) {
    if (kind == PLAYER_RADIO)
        return new C_fake_stream_player(device);
    return new C_fake_player(device);
}

// Installs the fakes for the life of the object.
class ScopedFakePlayers {
public:
    ScopedFakePlayers() {
        FakePlayers().Reset();
        SetPlayerFactory(CreateFakePlayer);
    }
    ~ScopedFakePlayers() {
        SetPlayerFactory(nullptr);
        FakePlayers().Reset();
    }
};

// The state of the newest fake player still alive (null when none).
inline C_fake_player_state* LastFakePlayer() {
    auto& made = FakePlayers().made;
    return made.empty() ? nullptr : made.back();
}

} // namespace test
