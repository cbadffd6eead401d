// Plays a mono 8- or 16-bit WAV file (or an "ISND" file) through a voice on the sound output, to
// check the sound path by ear: play_wav FILE [VOLUME_PERCENT].
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/platform/host_path.h"
#include "base/sound/sound_device.h"
#include "base/sound/sound_source.h"
#include "base/sound/sound_voice.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: play_wav FILE [VOLUME_PERCENT]\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(argv[1], ec);
    Cstr_w name(platform::HostPathToDevice(path.string()).c_str());

    C_smart_ptr<C_sound_device> device;
    device.Attach(CreateSoundDevice(44100, 2, 2));
    C_smart_ptr<C_sound_source> source;
    source.Attach(device->CreateSource());
    if (!source->Load(name, nullptr, nullptr)) {
        std::fprintf(stderr, "play_wav: %s is not a mono 8- or 16-bit WAV or ISND file\n", argv[1]);
        return 1;
    }
    C_sound_samples samples = source->GetSamples();
    std::printf("%u samples at %u Hz, %.2f s\n", samples.count, samples.rate,
                double(samples.count) / samples.rate);

    C_smart_ptr<C_sound> voice;
    voice.Attach(device->CreateSound());
    voice->SetSource(source);
    if (argc > 2)
        voice->SetVolume(C_fixed::FromHundredths(std::atoi(argv[2])));
    voice->Play();
    // The bound only guards against an output that never asks for sound.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(2000 + uint64_t(samples.count) * 1000 / samples.rate);
    while (voice->IsPlaying() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bool finished = !voice->IsPlaying();
    voice->Stop();
    voice = nullptr;
    device = nullptr;
    if (!finished) {
        std::fprintf(stderr, "play_wav: the sound output never took the samples\n");
        return 1;
    }
    return 0;
}
