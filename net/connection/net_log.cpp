// The network debug log, written through a C_text_log that lives for one piece.
#include "net/connection/net_log.h"

#include "base/core/text_log.h"
#include "base/platform/host_path.h"
#include "net/text/string_edit.h"

void NetLog(const char* text) {
    // The device root is the user's home folder; the log file is created with mode 0600.
    Cstr_w path(platform::GetDeviceRootFolder().c_str());
    AppendText(path, u"Tuneloft.txt", 12);
    C_text_log log;
    if (log.Open(path, false))
        log.WriteRaw(text);
}
