// The event log of a run.
#include "base/platform/event_log.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void LogEvent(const std::string& line) {
    const char* path = std::getenv("TUNELOFT_EVENT_LOG");
    if (!path || !*path)
        return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

} // namespace platform
