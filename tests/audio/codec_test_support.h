// What the MP3 and Ogg Vorbis player tests share: the generated fixtures, a capture of a player on
// the real sound device over the fake driver, outside decoders and signal measures.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/platform/host_path.h"
#include "base/platform/sound_driver_fake.h"
#include "base/sound/sound_device.h"
#include "support/host_tools.h"

namespace codec_test {

namespace fs = std::filesystem;
using Samples = std::vector<int16_t>;

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The fixtures of make_codec_fixtures.sh, made once per build folder and script version: each test
// process that finds none makes them in a folder of its own and renames it into place.
inline const fs::path& FixtureDir() {
    static const fs::path dir = [] {
        fs::path script = fs::path(TUNELOFT_TEST_SOURCE_DIR) / "audio" / "make_codec_fixtures.sh";
        uint32_t hash = 2166136261u;
        for (char c : ReadFile(script))
            hash = (hash ^ uint8_t(c)) * 16777619u;
        char name[32];
        std::snprintf(name, sizeof name, "codec_fixtures_%08x", hash);
        fs::path target = fs::path(TUNELOFT_TEST_BUILD_DIR) / name;
        if (!fs::exists(target)) {
            EXPECT_EQ(test::MissingPrograms({{"sox", "sox"}, {"lame", "lame"}, {"oggenc", "vorbis-tools"}}),
                      "");
            fs::path work = target;
            work += ".tmp" + std::to_string(std::random_device()());
            std::string cmd = "bash '" + script.string() + "' '" + work.string() + "' 2>/dev/null";
            EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
            std::error_code ec;
            fs::rename(work, target, ec);
            fs::remove_all(work, ec);
        }
        return target;
    }();
    return dir;
}

inline fs::path Fixture(const char* name) {
    return FixtureDir() / name;
}

// A file name as the program writes it.
inline Cstr_w DeviceName(const fs::path& path) {
    return Cstr_w(platform::HostPathToDevice(fs::absolute(path).string()).c_str());
}

using test::CommandOutput;

inline Samples FromBytes(const std::string& bytes, size_t skip = 0) {
    Samples s((bytes.size() - skip) / 2);
    if (!s.empty())
        std::memcpy(s.data(), bytes.data() + skip, s.size() * 2);
    return s;
}

// One channel of interleaved samples.
inline Samples Channel(const Samples& s, int channel, int channels) {
    Samples out;
    for (size_t i = size_t(channel); i < s.size(); i += size_t(channels))
        out.push_back(s[i]);
    return out;
}

// Frequency of a tone over frames [first, first + count): the spacing of its rising zero crossings,
// each counted once the signal has been below -threshold, so that near-silence adds none.
inline double ToneFrequency(const Samples& mono, size_t first, size_t count, double rate,
                            int threshold = 1000) {
    long first_crossing = -1, last_crossing = -1, crossings = 0;
    bool armed = false;
    for (size_t i = first + 1; i < first + count && i < mono.size(); ++i) {
        if (mono[i] < -threshold)
            armed = true;
        if (armed && mono[i - 1] < 0 && mono[i] >= 0) {
            armed = false;
            if (first_crossing < 0)
                first_crossing = long(i);
            else
                ++crossings;
            last_crossing = long(i);
        }
    }
    return crossings ? double(crossings) * rate / double(last_crossing - first_crossing) : 0;
}

struct C_difference {
    int max = 0;
    double rms = 0;
};
// Over the common length of both.
inline C_difference Difference(const Samples& a, const Samples& b) {
    C_difference d;
    size_t n = std::min(a.size(), b.size());
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        int diff = std::abs(int(a[i]) - int(b[i]));
        d.max = std::max(d.max, diff);
        sum += double(diff) * diff;
    }
    d.rms = n ? std::sqrt(sum / double(n)) : 0;
    return d;
}

// The index of the first difference of the common length, or -1.
inline long FirstMismatch(const Samples& a, const Samples& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return long(i);
    return -1;
}

// Left over right level in dB (RMS) of the last seconds of a stereo 44100 Hz capture.
inline double ChannelBalanceDb(const Samples& s, double seconds) {
    size_t frames = std::min(s.size() / 2, size_t(seconds * 44100));
    double sum[2] = {0, 0};
    for (size_t i = s.size() - 2 * frames; i < s.size(); ++i)
        sum[i % 2] += double(s[i]) * s[i];
    return 10 * std::log10((sum[0] + 1) / (sum[1] + 1));
}

// A player of type T on a device of the given format over the fake driver. Buffers are completed
// only once the player has a whole one ready (or has stopped decoding), so nothing underruns, and
// the capture holds exactly what the player handed the device.
template <typename T> class C_capture_rig {
public:
    explicit C_capture_rig(uint32_t rate = 44100, uint32_t channels = 2) {
        driver_.Attach(new C_sound_driver_fake);
        device_.Attach(CreateSoundDevice(rate, channels, SOUND_DEVICE_WRITERS_OWN_BUFFER, driver_));
        player.Attach(new T(device_));
        int16_t* first;
        device_->GetBuffer(first, per_buffer_);
        // What the device queued at opening, before any player was registered.
        inflight_.assign(kSoundDriverSlots, 0);
    }
    ~C_capture_rig() {
        player = nullptr;
        driver_->CompleteWhile([&] { device_ = nullptr; });
    }

    bool Open(const fs::path& path) { return player->Open(DeviceName(path)); }

    // One buffer played: the oldest queued one is completed and refilled.
    void Step() {
        uint32_t ready = 0;
        if (player->IsPlaying()) {
            for (;;) {
                bool done = player->IsDecodingDone();
                ready = player->GetBufferedValues();
                if (done || ready >= per_buffer_)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ready = std::min(ready, per_buffer_);
        }
        Samples played;
        ASSERT_TRUE(driver_->CompleteNext(&played));
        captured.insert(captured.end(), played.begin(), played.begin() + inflight_.front());
        inflight_.pop_front();
        inflight_.push_back(ready);
    }

    // Plays until all that was decoded has been heard, or at least limit values were captured.
    Samples& PlayToEnd(size_t limit = SIZE_MAX) {
        while (captured.size() < limit && !testing::Test::HasFatalFailure()) {
            bool pending = false;
            for (uint32_t n : inflight_)
                pending = pending || n;
            if (!pending && player->IsDecodingDone() && player->GetBufferedValues() == 0)
                break;
            Step();
        }
        return captured;
    }

    // Seeks and waits until the thread has taken the target; the buffers refilled before it are
    // not counted.
    void Seek(uint32_t ms) {
        player->Seek(ms);
        while (player->IsSeekPending() && !player->IsDecodingDone())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (uint32_t& n : inflight_)
            n = 0;
    }

    uint32_t ValuesPerBuffer() const { return per_buffer_; }

    C_smart_ptr<T> player;
    Samples captured;

private:
    C_smart_ptr<C_sound_driver_fake> driver_;
    C_smart_ptr<C_sound_device> device_;
    uint32_t per_buffer_ = 0;
    std::deque<uint32_t> inflight_;
};

// The WAV written by tuneloft-render: its 16-bit samples, after checking the header's format.
inline Samples ReadRenderedWav(const fs::path& path) {
    std::string bytes = ReadFile(path);
    EXPECT_GE(bytes.size(), 44u);
    if (bytes.size() < 44)
        return {};
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    uint16_t channels, bits;
    uint32_t rate, data_size;
    std::memcpy(&channels, bytes.data() + 22, 2);
    std::memcpy(&rate, bytes.data() + 24, 4);
    std::memcpy(&bits, bytes.data() + 34, 2);
    std::memcpy(&data_size, bytes.data() + 40, 4);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(data_size, bytes.size() - 44);
    return FromBytes(bytes, 44);
}

inline fs::path RenderTool() {
    return fs::path(TUNELOFT_TEST_BUILD_DIR) / ".." / "tools" / "tuneloft-render";
}

} // namespace codec_test
