// Quit signals: SIGTERM, SIGINT and SIGHUP end the frame loop the way a quit message does, so the
// application is deleted normally and its state saved; SIGPIPE is ignored.
#pragma once

namespace platform {

// Installs the handlers (they only set a flag) and ignores SIGPIPE.
void InstallQuitSignals();
// True once a quit signal arrived.
bool IsQuitSignalled();
// Tests: forgets a quit signal.
void ResetQuitSignalForTest();

} // namespace platform
