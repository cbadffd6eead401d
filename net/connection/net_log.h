// NetLog: the network debug log "\Tuneloft.txt" in the device root.
#pragma once

// Appends the text (without a line end) to the log file; each call opens, writes and closes it.
void NetLog(const char* text);
