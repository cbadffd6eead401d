// The mutation helper of the reader tests and their child processes.
#include "support/mutation.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

namespace test {

// All choices come from the passed generator, so the same seed and input repeat the same damage.
// Edits build on one another, so later ones see the changed length.
std::string Mutated(std::string bytes, std::mt19937& random, size_t min_size) {
    static const uint32_t kExtremes[] = {0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFF, 0x8000, 0xFF, 0};
    int edits = 1 + int(random() % 6);
    for (int e = 0; e < edits; ++e) {
        size_t at = bytes.empty() ? 0 : random() % bytes.size();
        // Above 128 bytes the two 64-byte windows can't overlap, and both offsets are in range. In
        // 200 bytes, a draw of 5 means offset 5 from the front or 194 from the back.
        if (bytes.size() > 128 && random() % 2) {
            // Near either end: headers lead, directories and trailers close.
            at = random() % 64;
            if (random() % 2)
                at = bytes.size() - 1 - at;
        }
        switch (random() % 5) {
        case 0:
            if (at < bytes.size())
                bytes[at] = char(random());
            break;
        case 1:
            if (at < bytes.size())
                bytes[at] ^= char(1 << (random() % 8));
            break;
        case 2:
            bytes.insert(at, 1, char(random() % 4 == 0 ? 0xFF : random()));
            break;
        case 3:
            // The size test comes first because the unsigned difference would wrap otherwise. With
            // 10 bytes and min_size 8, at most 2 are removed, whatever the draw.
            if (bytes.size() > min_size)
                bytes.erase(at, std::min<size_t>(1 + random() % 8, bytes.size() - min_size));
            break;
        default: {
            uint32_t v = kExtremes[random() % (sizeof kExtremes / sizeof kExtremes[0])];
            // Near the end the value is cut off rather than making the string longer; an empty
            // string is left alone.
            for (size_t b = 0; b < 4 && at + b < bytes.size(); ++b)
                bytes[at + b] = char(v >> (8 * b));
        }
        }
    }
    return bytes;
}

std::string RunInChild(const std::function<void()>& body, unsigned seconds) {
    // Output still buffered at the fork would be copied into the child and written twice.
    std::fflush(nullptr);
    int err[2];
    if (pipe(err) != 0)
        return "no pipe";
    pid_t pid = fork();
    if (pid < 0) {
        close(err[0]);
        close(err[1]);
        return "no fork";
    }
    if (pid == 0) {
        close(err[0]);
        dup2(err[1], 2);
        close(err[1]);
        // The default action of SIGALRM kills the child, which the parent reports as a hang.
        alarm(seconds);
        body();
        std::fflush(nullptr);
        // _exit skips the exit handlers and static destructors inherited from the parent, so the
        // streams are flushed by hand just before.
        _exit(0);
    }
    // While the parent held this write end, the read loop would never see end of file.
    close(err[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    // The pipe is drained before waitpid, since a child with more output than the pipe holds would
    // block and never exit.
    while ((n = read(err[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return std::string("signal ") + strsignal(WTERMSIG(status)) +
               (WTERMSIG(status) == SIGALRM ? " (hang)" : "") + "\n" + text;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A clean exit with text on stderr is not a pass; it falls through to the report at the end.
    if (code == 0 && text.empty())
        return "";
    if (code == 1) {
        // Every line must be FatalError's own.
        bool fatal = !text.empty();
        for (size_t at = 0; fatal && at < text.size();) {
            fatal = text.compare(at, 13, "Fatal error: ") == 0;
            size_t end = text.find('\n', at);
            at = end == std::string::npos ? text.size() : end + 1;
        }
        if (fatal)
            return "";
    }
    return "exit code " + std::to_string(code) + "\n" + text;
}

} // namespace test
