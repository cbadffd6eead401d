// Conversion between the program's device paths ('\' separators, UTF-16) and Linux paths ('/', bytes),
// and the two folders the program is anchored to: the program folder and the device root.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-16 text to the bytes of a Linux name. Surrogate pairs become one UTF-8 sequence; the lone units
// U+DC80-U+DCFF become the raw bytes 0x80-0xFF and U+DC5C the byte '\', so every Linux name survives
// HostTextToDevice and back. Other lone surrogates become U+FFFD. Conversion stops at a 0 unit.
std::string DeviceTextToHost(std::u16string_view text);
// Bytes of a Linux name to UTF-16: valid UTF-8 is decoded (above U+FFFF as a surrogate pair); every
// byte that is not part of a valid sequence becomes U+DC80 + (byte - 0x80), and a '\' byte U+DC5C.
std::u16string HostTextToDevice(std::string_view bytes);

// A device path to a Linux path: '\' becomes '/', the text as DeviceTextToHost.
// "\home\me\a.mp3" gives "/home/me/a.mp3". A relative device path stays relative. When the
// environment variable TUNELOFT_FS_ROOT names a folder (read on every call), absolute paths get it
// as a prefix, so "\" is that folder.
std::string DevicePathToHost(std::u16string_view device_path);
// The reverse: '/' becomes '\', the text as HostTextToDevice. Under TUNELOFT_FS_ROOT the root is
// stripped from an absolute path; one outside it gives "" (which opens nothing).
std::u16string HostPathToDevice(std::string_view host_path);
// TUNELOFT_FS_ROOT without its final '/', or "" when it is not set (or is "/").
std::string GetFsRoot();

// On a miss of an exact path: looks for a match of each component that ignores the case of A-Z.
// Returns true with the Linux path that exists (the exact path itself when it exists).
bool FindPathIgnoringCase(const std::string& host_path, std::string& found);

// The executable's full Linux path ("" when it cannot be read).
std::string GetExecutablePath();
// The program folder in device form with a final '\': TUNELOFT_PROGRAM_DIR when it is set (read on
// every call, so a test may change it), else the executable's folder.
std::u16string GetProgramFolder();
// The device's root folder for the files the program keeps there (the network log): $HOME in device
// form with a final '\', the program folder when HOME is not set.
std::u16string GetDeviceRootFolder();

} // namespace platform
