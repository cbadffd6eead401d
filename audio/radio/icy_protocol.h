// The text parts of an ICY radio answer: status lines, header values, the in-stream metadata blocks,
// and the cleaning of texts that come from the server.
#pragma once

#include <cstdint>

#include "base/core/str.h"

// What an answer's status line asks for.
enum E_icy_status : int {
    ICY_STATUS_IGNORED = 0, // read the next line as a status line
    ICY_STATUS_HEADERS,     // 2xx: the stream's headers follow
    ICY_STATUS_REDIRECT,    // 3xx: redirect headers follow
    ICY_STATUS_ERROR,       // stream state 4
    ICY_STATUS_FULL,        // stream state 5
    ICY_STATUS_UNUSABLE,    // stream state 6
};

// "ICY <code> ..." or "HTTP/1.x <code> ...", keywords in any case.
E_icy_status ParseIcyStatusLine(const char* line);

// The values of an "ice-audio-info:" list; 0 where a name was absent.
struct C_ice_audio_info {
    int sample_rate = 0;
    int channels = 0;
    int bitrate = 0;
};
// name=value pairs separated by ';' with blanks around both; names in any case. A pair without
// '=' or without a value ends the list.
C_ice_audio_info ParseIceAudioInfo(const char* value);

// The value starts with the media type (lower case) as a whole token, ended by ';', a blank or
// the end, in any case.
bool IsMediaType(const char* value, const char* type);

// The input buffer for an announced bitrate (kbit/s): three seconds of it, never below
// 16384 bytes; 0 when the bitrate is not believable (0, negative or above 640), so it is refused.
int32_t InputBufferForBitrate(int kbit);
constexpr int32_t RADIO_INPUT_BUFFER_BYTES = 16384;

// An accepted "icy-metaint:" value, or 0 for none (0, negative or above 1 MiB).
int32_t CheckMetadataInterval(int value);

// The stream title of a metadata block ("StreamTitle='...';StreamUrl='...';"), without its single
// quotes and cut at the first ';'. False when the block names no title; any key other than
// StreamTitle or StreamUrl ends the parse.
bool ParseIcyMetadata(const char* text, Cstr_c& title);

// A text from the server, each byte widened, without control bytes (below 32, and 127): bytes
// 16-24 are formatting codes in the UI's documents, and CR and LF break the playlist and station
// files.
Cstr_w ServerText(const char* text);
// The same rule for a text that is already wide (Ogg comments).
Cstr_w WithoutControlChars(const Cstr_w& text);
