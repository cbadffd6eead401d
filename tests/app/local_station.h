// A station on 127.0.0.1 for the radio tests: Debian's icecast2 on a free port with a random
// password, fed in real time by ffmpeg with the demo MP3 on one mount, ready once the server lists it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "support/host_tools.h"
#include "support/local_server.h"

namespace app_test {

class C_local_station {
public:
    // Call inside ASSERT_NO_FATAL_FAILURE; the mount starts with '/'.
    void Start(const std::string& mount, std::chrono::seconds deadline) {
        ASSERT_EQ(test::MissingPrograms(
                      {{"/usr/bin/icecast2", "icecast2"}, {"ffmpeg", "ffmpeg"}, {"curl", "curl"}}),
                  "");
        std::random_device random;
        char text[17];
        std::snprintf(text, sizeof text, "%08x%08x", random(), random());
        password_ = text;
        server_ = std::make_unique<test::LocalServer>(
            std::vector<std::string>{"/bin/bash", Script("icecast_server.sh").string(), password_});
        ASSERT_NE(server_->Port(), 0) << "icecast2 did not start";
        source_ = std::make_unique<test::LocalServer>(std::vector<std::string>{
            "/bin/bash", Script("icecast_source.sh").string(), std::to_string(server_->Port()), password_,
            mount, (std::filesystem::path(TUNELOFT_RUNNER_DEMO) / "melody.mp3").string(), "audio/mpeg",
            "mp3"});
        // The source is on the air once the server lists its mount.
        const std::string status =
            "curl -s http://127.0.0.1:" + std::to_string(server_->Port()) + "/status-json.xsl";
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (test::CommandOutput(status).find(mount + "\"") == std::string::npos) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "the source did not connect";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    void Stop() {
        source_.reset();
        server_.reset();
    }
    std::string Url(const std::string& mount) const { return server_->Url(mount); }

private:
    static std::filesystem::path Script(const char* name) {
        return std::filesystem::path(TUNELOFT_TEST_SOURCE_DIR) / "audio" / name;
    }

    std::string password_;
    std::unique_ptr<test::LocalServer> server_, source_;
};

} // namespace app_test
