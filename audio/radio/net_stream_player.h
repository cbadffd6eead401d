// C_net_stream_player: a player of a live network stream (internet radio), with its stream states,
// change flags and the factory of the radio player.
#pragma once

#include <cstdint>

#include "audio/player/audio_player.h"
#include "base/core/str.h"
#include "net/connection/net_environment.h"

// What GetStreamState reports; 4 to 7 are final.
enum E_stream_state : uint32_t {
    STREAM_IDLE = 0,
    STREAM_CONNECTING = 1,
    STREAM_BUFFERING = 2,
    STREAM_PLAYING = 3,
    STREAM_ERROR_STATUS = 4,
    STREAM_SERVER_FULL = 5,
    STREAM_UNUSABLE = 6,
    STREAM_UNSUPPORTED = 7,
    STREAM_WAITING = 9,
};

// Change flags of a stream player (TakeChangeFlags).
enum : uint32_t {
    STREAM_CHANGED_TITLE = 0x1,
    STREAM_CHANGED_STATION = 0x2,
    STREAM_CHANGED_GENRE = 0x4,
    STREAM_CHANGED_BITRATE = 0x8,
    // The state changed, or the reconnect countdown passed a whole second.
    STREAM_CHANGED_STATE = 0x10,
    STREAM_CHANGED_ICON = 0x20,
    STREAM_CHANGED_RATE = 0x40,
};

class C_net_stream_player : public C_audio_player {
public:
    explicit C_net_stream_player(C_sound_device* device) : C_audio_player(device) {}

    bool IsLiveStream() override { return true; }

    virtual E_stream_state GetStreamState() = 0;
    // Milliseconds left before the next reconnect.
    virtual int32_t GetReconnectDelay() = 0;
    // Headers, audio and metadata.
    virtual uint32_t GetBytesReceived() = 0;
    // The station icon's file (in the temporary folder) once downloaded; false before.
    virtual bool GetIconFile(Cstr_w& out) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
};

// The player for "http://" entries (count 1). The environment gives the network connection, the
// network-log switch and the temporary folder, and must outlive the player.
C_audio_player* CreateRadioPlayer(C_sound_device* device, C_net_environment* environment);
