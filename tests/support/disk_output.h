// SDL's disk audio driver writing into a file of its own for one scope, and scoped environment
// variables.
#pragma once

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace test {

// Sets environment variables for one scope.
class C_scoped_env {
public:
    void Set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? old : "", old != nullptr});
        setenv(name, value.c_str(), 1);
    }
    ~C_scoped_env() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had)
                setenv(it->name, it->value.c_str(), 1);
            else
                unsetenv(it->name);
        }
    }

private:
    struct S_saved {
        const char* name;
        std::string value;
        bool had;
    };
    std::vector<S_saved> saved_;
};

// SDL's disk driver writing into a file of its own for one scope.
class C_disk_output {
public:
    C_disk_output() {
        env_.Set("SDL_AUDIODRIVER", "disk");
        env_.Set("SDL_DISKAUDIOFILE", out_.string());
        env_.Set("SDL_DISKAUDIODELAY", "0");
    }
    // Waits (at most a minute) until done() holds.
    static bool WaitUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    }
    // What the driver wrote, once the device is closed.
    std::vector<int16_t> Samples() const {
        std::string bytes = test::TempDir::Read(out_);
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

private:
    test::TempDir dir_;
    std::filesystem::path out_ = dir_.Path() / "out.raw";
    C_scoped_env env_;
};

} // namespace test
