// The event log named by TUNELOFT_EVENT_LOG: one line per milestone of a run, so that scripts and
// process tests can follow a run without a screen.
#pragma once

#include <string>

namespace platform {

// Appends the line; does nothing when the variable is not set or the file cannot be opened.
void LogEvent(const std::string& line);

} // namespace platform
