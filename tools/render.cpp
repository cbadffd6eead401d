// Renders an audio file through its player and the real sound device into a 44100 Hz 16-bit stereo
// WAV, as fast as the player decodes: tuneloft-render INPUT OUTPUT.wav [--seconds N] [--start MS].
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/module/module_player.h"
#include "audio/mp3/mp3_player.h"
#include "audio/ogg/ogg_player.h"
#include "audio/radio/radio_player.h"
#include "base/platform/host_path.h"
#include "base/platform/sound_driver_fake.h"
#include "base/sound/sound_device.h"
#include "net/text/utf8.h"

namespace {

constexpr uint32_t RATE = 44100;
constexpr uint32_t CHANNELS = 2;
// How often the loop looks for decoded data while the player has not a whole buffer yet.
constexpr uint32_t POLL_US = 200;

// A player with what the render loop asks of it beyond C_audio_player.
struct S_source {
    C_smart_ptr<C_audio_player> player;
    // Values decoded and not yet taken by the device.
    std::function<uint32_t()> buffered;
    // The player adds nothing more (end of input, or its thread ended).
    std::function<bool()> done;
    std::function<bool()> seek_pending;
};

template <typename T> S_source Source(T* player) {
    S_source s;
    s.player.Attach(player);
    s.buffered = [player] { return player->GetBufferedValues(); };
    s.done = [player] { return player->IsDecodingDone(); };
    s.seek_pending = [player] { return player->IsSeekPending(); };
    return s;
}

// A module player renders on the device's thread whenever a buffer is asked for, until the song ends.
S_source ModuleSource(C_module_player* player) {
    S_source s;
    s.player.Attach(player);
    s.buffered = [player] { return player->IsFinished() ? 0u : 0xFFFFFFFFu; };
    s.done = [player] { return player->IsFinished(); };
    s.seek_pending = [] { return false; };
    return s;
}

std::string Extension(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = char(ToLower(c));
    return ext;
}

// The player for a file, picked by its extension as the playback control does.
bool CreateSource(const std::string& path, C_sound_device* device, S_source& source) {
    std::string ext = Extension(path);
    if (path.compare(0, 7, "http://") == 0) {
        // A station: decoding happens in Tick, so the render loop's wait for data ticks it with the
        // time elapsed and prints each new title; a final state ends the recording.
        static C_standalone_net_environment environment;
        auto* radio = static_cast<C_radio_player*>(CreateRadioPlayer(device, &environment));
        source.player.Attach(radio);
        auto last = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
        source.buffered = [radio, last] {
            auto now = std::chrono::steady_clock::now();
            radio->Tick(uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now - *last).count()));
            *last = now;
            if (radio->TakeChangeFlags() & STREAM_CHANGED_TITLE) {
                Cstr_w title;
                radio->GetTitle(title);
                Cstr_c text;
                WideToUtf8(title.Text(), text);
                std::printf("title: %s\n", text.Text());
                std::fflush(stdout);
            }
            return radio->GetBufferedValues();
        };
        source.done = [radio] {
            E_stream_state state = radio->GetStreamState();
            return state >= STREAM_ERROR_STATUS && state <= STREAM_UNSUPPORTED;
        };
        source.seek_pending = [] { return false; };
    } else if (ext == "mp3")
        source = Source(static_cast<C_mp3_player*>(CreateMp3Player(device)));
    else if (ext == "ogg")
        source = Source(static_cast<C_ogg_player*>(CreateOggPlayer(device)));
    else if (ext == "mod" || ext == "s3m" || ext == "xm" || ext == "it")
        source = ModuleSource(CreateModulePlayer(device));
    else
        return false;
    return true;
}

std::string Utf8(const Cstr_w& text) {
    Cstr_c out;
    WideToUtf8(text.Text(), out);
    return out.Text();
}

void PrintTrackInfo(C_audio_player& player) {
    Cstr_w title, artist, album, year, genre;
    player.GetTitle(title);
    player.GetArtist(artist);
    player.GetAlbum(album);
    player.GetYear(year);
    player.GetGenre(genre);
    std::printf("title=\"%s\" artist=\"%s\" album=\"%s\" year=\"%s\" genre=\"%s\" duration=%ums rate=%d "
                "channels=%d bitrate=%d\n",
                Utf8(title).c_str(), Utf8(artist).c_str(), Utf8(album).c_str(), Utf8(year).c_str(),
                Utf8(genre).c_str(), player.GetDuration(), player.GetSampleRate(), player.GetChannels(),
                player.GetBitrate());
}

void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i));
}

// A 44100 Hz 16-bit stereo WAV written as the samples come, its lengths filled in at the end.
class C_wav_writer {
public:
    ~C_wav_writer() {
        if (file_)
            std::fclose(file_);
    }
    bool Open(const std::string& path) {
        file_ = std::fopen(path.c_str(), "wb");
        if (!file_)
            return false;
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
        return WriteHeader();
    }
    void Append(const int16_t* values, size_t count) {
        if (count && std::fwrite(values, 2, count, file_) != count)
            failed_ = true;
        values_ += count;
    }
    size_t Values() const { return values_; }
    bool Finish() {
        bool ok = !failed_ && std::fseek(file_, 0, SEEK_SET) == 0 && WriteHeader();
        ok = std::fclose(file_) == 0 && ok;
        file_ = nullptr;
        return ok;
    }

private:
    bool WriteHeader() {
        uint32_t data = uint32_t(values_ * 2);
        std::string header = "RIFF";
        PutLe(header, 36 + data, 4);
        header += "WAVEfmt ";
        PutLe(header, 16, 4);
        PutLe(header, 1, 2);
        PutLe(header, CHANNELS, 2);
        PutLe(header, RATE, 4);
        PutLe(header, RATE * CHANNELS * 2, 4);
        PutLe(header, CHANNELS * 2, 2);
        PutLe(header, 16, 2);
        header += "data";
        PutLe(header, data, 4);
        return std::fwrite(header.data(), 1, header.size(), file_) == header.size();
    }

    FILE* file_ = nullptr;
    size_t values_ = 0;
    bool failed_ = false;
};

// Plays the source into the WAV until it ends or seconds (when not negative) have been written,
// from start_ms when that is not negative.
void Render(S_source& source, C_sound_driver_fake& driver, uint32_t per_buffer, long start_ms, double seconds,
            C_wav_writer& wav) {
    C_audio_player& player = *source.player;
    player.Play();
    if (start_ms >= 0) {
        player.Seek(uint32_t(start_ms));
        while (source.seek_pending() && !source.done())
            std::this_thread::sleep_for(std::chrono::microseconds(POLL_US));
    }
    size_t limit = seconds >= 0 ? size_t(seconds * RATE) * CHANNELS : SIZE_MAX;
    // The values each queued buffer got from the player; the ones queued when the device
    // opened hold nothing of it.
    std::deque<uint32_t> inflight(kSoundDriverSlots, 0);
    std::vector<int16_t> played;
    for (;;) {
        bool pending = false;
        for (uint32_t n : inflight)
            pending = pending || n;
        if (wav.Values() >= limit || (!pending && source.done() && source.buffered() == 0))
            break;
        uint32_t ready;
        for (;;) {
            bool done = source.done();
            ready = source.buffered();
            if (done || ready >= per_buffer)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(POLL_US));
        }
        if (!driver.CompleteNext(&played))
            break;
        size_t n = inflight.front();
        wav.Append(played.data(), n < limit - wav.Values() ? n : limit - wav.Values());
        inflight.pop_front();
        inflight.push_back(ready < per_buffer ? ready : per_buffer);
    }
}

void Usage() {
    std::fprintf(stderr, "usage: tuneloft-render INPUT OUTPUT.wav [--seconds N] [--start MS]\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        Usage();
        return 2;
    }
    std::string input = argv[1], output = argv[2];
    double seconds = -1;
    long start_ms = -1;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--start") && i + 1 < argc) {
            start_ms = std::atol(argv[++i]);
        } else {
            Usage();
            return 2;
        }
    }

    // A driver that plays nothing: each buffer is completed as soon as the player has filled it.
    C_smart_ptr<C_sound_driver_fake> driver;
    driver.Attach(new C_sound_driver_fake);
    C_smart_ptr<C_sound_device> device;
    device.Attach(CreateSoundDevice(RATE, CHANNELS, SOUND_DEVICE_WRITERS_OWN_BUFFER, driver));
    int16_t* first;
    uint32_t per_buffer;
    device->GetBuffer(first, per_buffer);

    int result = 0;
    {
        S_source source;
        std::error_code ec;
        std::string full = std::filesystem::absolute(input, ec).string();
        Cstr_w name(platform::HostPathToDevice(full).c_str());
        if (input.compare(0, 7, "http://") == 0)
            name.AssignOtherWidth(input.c_str());
        if (!CreateSource(input, device, source)) {
            std::fprintf(stderr, "tuneloft-render: no player for %s\n", input.c_str());
            result = 1;
        } else if (!source.player->Open(name)) {
            std::fprintf(stderr, "tuneloft-render: cannot open %s\n", input.c_str());
            result = 1;
        } else {
            C_audio_player& player = *source.player;
            C_wav_writer wav;
            if (!wav.Open(output)) {
                std::fprintf(stderr, "tuneloft-render: cannot write %s\n", output.c_str());
                result = 1;
            } else {
                Render(source, *driver, per_buffer, start_ms, seconds, wav);
                PrintTrackInfo(player);
                if (!wav.Finish()) {
                    std::fprintf(stderr, "tuneloft-render: cannot write %s\n", output.c_str());
                    result = 1;
                }
            }
        }
    }
    driver->CompleteWhile([&] { device = nullptr; });
    return result;
}
