// Opening a file with the desktop's program: xdg-open started with an argument list.
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/platform/host_files.h"
#include "base/platform/host_path.h"

// Starts xdg-open on a file and judges it by its first two seconds. A launcher that exits in that
// time decides the result by its exit code; one still running counts as success and its pid goes
// to g_pending. Each later call first reaps the pending launchers that have ended, so they do not
// stay behind as zombies.
extern char** environ;

namespace platform {

namespace {

// Launchers that outlived their wait; reaped by later calls.
std::mutex g_pending_lock;
std::vector<pid_t> g_pending;

void ReapPending() {
    std::lock_guard<std::mutex> guard(g_pending_lock);
    for (size_t i = 0; i < g_pending.size();) {
        int status;
        // 0 means still running. An ended or unknown child is dropped, and i stays put because the
        // next entry moves into its place.
        if (waitpid(g_pending[i], &status, WNOHANG) != 0)
            g_pending.erase(g_pending.begin() + long(i));
        else
            i++;
    }
}

} // namespace

bool LaunchDesktopOpen(std::u16string_view path) {
    ReapPending();
    std::string host = DevicePathToHost(path);
    if (host.empty())
        return false;
    std::string program = "xdg-open";
    char* argv[] = {program.data(), host.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0)
            return false;
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> guard(g_pending_lock);
    g_pending.push_back(pid);
    return true;
}

} // namespace platform
