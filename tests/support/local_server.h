// A test server process on 127.0.0.1: started with its arguments, its port read from the first line
// it prints ("... port N ..."), stopped when the object goes. /usr/bin/timeout ends it by itself
// should the test die first.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test {

class LocalServer {
public:
    // Runs /usr/bin/timeout LIFETIME args...; the port is 0 when the server did not start.
    explicit LocalServer(const std::vector<std::string>& args, int lifetime_s = 300) {
        std::vector<std::string> all = {"/usr/bin/timeout", std::to_string(lifetime_s)};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        output_ = fdopen(out[0], "r");
        char line[512];
        // Both servers print "Serving HTTP on 127.0.0.1 port N ..." once they listen.
        while (pid_ > 0 && output_ && std::fgets(line, sizeof(line), output_)) {
            std::string s(line);
            size_t at = s.find(" port ");
            if (at != std::string::npos) {
                port_ = std::atoi(s.c_str() + at + 6);
                break;
            }
        }
    }
    ~LocalServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            waitpid(pid_, &status, 0);
        }
        if (output_)
            std::fclose(output_);
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
    int port_ = 0;
};

} // namespace test
