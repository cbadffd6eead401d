// One running instance per user and program folder: an flock lock, and a local socket through which
// a second start asks the first to raise its window.
#pragma once

#include <string>

namespace platform {

class C_single_instance {
public:
    enum E_result {
        INSTANCE_FIRST,     // this process holds the lock
        INSTANCE_OTHER,     // another one does; it was asked to raise its window
        INSTANCE_UNCHECKED, // no private folder or lock could be made: run without the check
    };

    C_single_instance() = default;
    ~C_single_instance();
    C_single_instance(const C_single_instance&) = delete;
    C_single_instance& operator=(const C_single_instance&) = delete;

    // Takes the lock for the key (the program folder). Call before anything else starts.
    E_result Acquire(const std::string& key);
    // True when one or more raise requests from processes of the same user arrived since the last call.
    bool TakeRaiseRequest();

private:
    int lock_fd_ = -1;
    int listen_fd_ = -1;
    std::string socket_path_;
};

// The lock file and socket of a key: in $XDG_RUNTIME_DIR when it is the user's own folder and the
// socket path fits, else in a private folder /tmp/tuneloft-<uid>-<hash> (created with mode 0700).
// False when no safe folder can be had.
bool GetInstancePaths(const std::string& key, std::string& lock_path, std::string& socket_path);

} // namespace platform
