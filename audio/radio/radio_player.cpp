// C_radio_player: opening a station, the connection state machine of Tick, the ICY answer and the
// in-stream metadata, reconnects, the station icon, and the ring reader of the sound device.
#include "audio/radio/radio_player.h"

#include "audio/radio/icy_protocol.h"
#include "base/core/memory.h"
#include "net/connection/tcp_socket.h"
#include "net/http/http_url.h"
#include "net/text/text_cursor.h"

namespace {

// Keyword at the start of a header line (any case); the cursor moves past it and the blanks after.
bool TakeHeader(const char*& p, const char* keyword) {
    if (!MatchKeyword(p, keyword, true, true))
        return false;
    SkipBlanks(p);
    return true;
}

} // namespace

C_audio_player* CreateRadioPlayer(C_sound_device* device, C_net_environment* environment) {
    return new C_radio_player(device, environment);
}

C_radio_player::C_radio_player(C_sound_device* device, C_net_environment* environment)
    : C_net_stream_player(device), environment_(environment) {}

// Close comes first so that the device lets go of the player, and the input buffer goes last
// because the decoders read from it.
C_radio_player::~C_radio_player() {
    Close();
    ResetStreamFormat();
    delete icon_;
    MemFree(input_);
}

// --- Opening, playing, closing ---

bool C_radio_player::Open(const Cstr_w& url) {
    // Closing before the address is parsed means that a rejected address leaves the player closed,
    // not playing the previous station.
    Close();
    Cstr_c text;
    text.AssignOtherWidth(url.Text(), '?');
    Cstr_c host, path;
    int32_t port;
    // Host and path reach the request only as checked characters, the path percent-encoded.
    if (!ParseHttpUrl(text.Text(), host, port, path))
        return false;
    host_ = host;
    port_ = port;
    path_ = path;
    ResetRingPositions();
    ResetHistory();
    bitrate_ = 0;
    sample_rate_ = 0;
    stream_channels_ = 0;
    stream_pcm_rate_ = 0;
    ResetAnswerState();
    // The result is dropped on purpose: changes raised for the previous station must not be
    // reported for this one.
    TakeChangeFlags();
    station_.Clear();
    title_.Clear();
    genre_.Clear();
    // A player opened again starts afresh: an earlier final state or countdown must not stay.
    state_.store(STREAM_IDLE, std::memory_order_release);
    reconnect_delay_ = 0;
    reconnect_countdown_ = 0;
    phase_ = PHASE_CLOSED;
    delete icon_;
    icon_ = nullptr;
    icon_state_ = ICON_NONE;
    // No connection is made here. The first Tick finds no socket and the state STREAM_IDLE, and
    // connects then.
    open_ = true;
    return true;
}

bool C_radio_player::Play() {
    return open_ && !IsPlaying() ? Resume() : false;
}

void C_radio_player::Pause() {
    C_sound_device* device = GetDevice();
    if (!IsPlaying() || !device)
        return;
    device->Unregister(this, true);
    if (socket_ && socket_->GetState() == SOCKET_RECEIVING)
        socket_->EndReceive();
    playing_.store(false, std::memory_order_release);
}

bool C_radio_player::Resume() {
    if (IsPlaying() || !open_)
        return false;
    playing_.store(true, std::memory_order_release);
    // Pause dropped the queued bytes, so the metadata countdown no longer matches the stream: a
    // connection in use starts again, with the decoder and the metadata state reset.
    if (socket_) {
        // The old socket is let go before Connect creates its successor. The metadata counters are
        // reset later, by SendRequest through ResetAnswerState. Without a socket nothing connects
        // here: Tick handles the idle and waiting states.
        socket_ = nullptr;
        ResetStreamFormat();
        Connect();
    }
    if (C_sound_device* device = GetDevice())
        device->Register(this);
    return true;
}

void C_radio_player::Close() {
    // The device must stop reading before the socket and decoder go. The icon and the last stream
    // state outlive Close; Open or the destructor deletes the icon.
    Pause();
    if (!open_)
        return;
    socket_ = nullptr;
    ResetStreamFormat();
    phase_ = PHASE_CLOSED;
    open_ = false;
}

bool C_radio_player::GetTitle(Cstr_w& out) {
    out = title_;
    return true;
}

bool C_radio_player::GetArtist(Cstr_w& out) {
    // The artist slot carries the station: the icy-name header, or the artist comment of an Ogg
    // stream.
    out = station_;
    return out.Length() != 0;
}

bool C_radio_player::GetGenre(Cstr_w& out) {
    out = genre_;
    return out.Length() != 0;
}

bool C_radio_player::GetIconFile(Cstr_w& out) {
    out.Clear();
    if (icon_state_ != ICON_READY || !icon_)
        return false;
    out = icon_->file.name;
    return true;
}

// --- The device's side ---

void C_radio_player::Write(int16_t* values, uint32_t count, C_fixed) {
    if (ReadRing(values, count) == count)
        return;
    uint32_t playing = STREAM_PLAYING;
    // A short read means the ring ran dry. Exchanging only from STREAM_PLAYING keeps a waiting or
    // final state that Tick has set meanwhile; ReceiveStream then refills the input before it
    // decodes again.
    if (state_.compare_exchange_strong(playing, STREAM_BUFFERING, std::memory_order_acq_rel))
        RaiseChangeFlags(STREAM_CHANGED_STATE);
}

// --- The connection ---

void C_radio_player::SetState(E_stream_state state) {
    // The state is stored before the flag is raised, so whoever reacts to the flag finds the new
    // state.
    state_.store(state, std::memory_order_release);
    RaiseChangeFlags(STREAM_CHANGED_STATE);
}

void C_radio_player::Connect() {
    socket_.Attach(
        CreateTcpSocket(environment_->GetNetConnection(), false, false, environment_->GetNetLog()));
    // This only starts the connection; Tick learns the outcome from Poll and sends the request on
    // NET_DONE.
    socket_->Connect(host_.Text(), port_);
    phase_ = PHASE_CONNECTED;
    // Redirects reuse the socket and bypass this method, so the count covers one chain of
    // redirects and starts again with each new connection.
    redirects_ = 0;
    SetState(STREAM_CONNECTING);
}

// Lets go of the socket, so a caller must not use socket_ afterwards. Tick leaves the player alone
// in the states set here, except STREAM_WAITING, which LoseConnection passes to get a reconnect.
void C_radio_player::SetError(E_stream_state state) {
    phase_ = PHASE_CLOSED;
    socket_ = nullptr;
    SetState(state);
}

void C_radio_player::LoseConnection(int32_t delay_ms) {
    SetError(STREAM_WAITING);
    ResetStreamFormat();
    // Besides its length, the delay records that a connection was lost: while it is nonzero, a
    // further failure waits RECONNECT_LATER_MS instead of RECONNECT_FIRST_MS. HandleHeader clears
    // it once an answer's headers are complete.
    reconnect_delay_ = delay_ms;
    reconnect_countdown_ = delay_ms;
}

void C_radio_player::Tick(uint32_t elapsed_ms) {
    if (!open_)
        return;
    if (!socket_) {
        uint32_t state = state_.load(std::memory_order_acquire);
        if (state == STREAM_IDLE) {
            Connect();
        } else if (state == STREAM_WAITING) {
            // Whole seconds are compared so that the display is told once a second: 5000 to 4984
            // changes 5 to 4 and raises the flag, 4984 to 4968 does not.
            int32_t before = reconnect_countdown_ / 1000;
            // In 64 bits because int32_t minus uint32_t is unsigned: 300 - 500 must give -200,
            // which becomes 0, not a value near four thousand million.
            int64_t left = int64_t(reconnect_countdown_) - elapsed_ms;
            reconnect_countdown_ = left < 0 ? 0 : int32_t(left);
            if (reconnect_countdown_ == 0)
                Connect();
            else if (reconnect_countdown_ / 1000 != before)
                RaiseChangeFlags(STREAM_CHANGED_STATE);
        }
    } else {
        // The meaning of NET_DONE depends on the phase: connected, request sent, or receiving
        // ended. Each Tick takes one such step and returns without waiting for the network.
        switch (socket_->Poll()) {
        case NET_DONE:
            if (phase_ == PHASE_CONNECTED) {
                SendRequest();
            } else if (phase_ == PHASE_REQUEST_SENT) {
                if (socket_->BeginReceive())
                    phase_ = PHASE_STATUS_LINE;
                else
                    LoseConnection(reconnect_delay_ ? RECONNECT_LATER_MS : RECONNECT_FIRST_MS);
            } else if (phase_ == PHASE_STREAMING) {
                // Receiving was ended while streaming.
                LoseConnection(RECONNECT_AFTER_END_MS);
            }
            break;
        case NET_PENDING:
            // A connect or send under way is pending too, and there is nothing to read until
            // receiving has begun.
            if (socket_->GetState() != SOCKET_RECEIVING)
                break;
            if (phase_ == PHASE_STREAMING) {
                ReceiveStream();
            } else {
                // One line is handled per Tick. HandleLine may drop or reconnect the socket, so
                // nothing here uses socket_ after it.
                C_buffer<char> line;
                if (socket_->ReadLine(line)) {
                    bytes_received_ += uint32_t(line.Count());
                    HandleLine(line.Data());
                }
            }
            break;
        default:
            LoseConnection(reconnect_delay_ ? RECONNECT_LATER_MS : RECONNECT_FIRST_MS);
            break;
        }
    }
    // The icon advances apart from the stream, so its download goes on while the stream waits to
    // reconnect or has failed.
    TickIcon();
}

void C_radio_player::SendRequest() {
    // Path and host are parameters of the format, so a '%' in them stays text.
    Cstr_c request;
    // HTTP/1.0 keeps the server from chunked transfer coding, which would mix size lines into the
    // audio. Icy-MetaData asks for titles inside the stream; the server then announces their
    // spacing in icy-metaint.
    request.Format("GET % HTTP/1.0\r\nHost: %\r\nIcy-MetaData: 1\r\nUser-Agent: Tuneloft\r\n\r\n")
        << path_ << host_;
    socket_->SendString(request, false);
    phase_ = PHASE_REQUEST_SENT;
    // Redirects and reconnects pass here too, so no answer inherits the format, input or metadata
    // position of the one before.
    ResetAnswerState();
}

void C_radio_player::ResetAnswerState() {
    input_fill_ = 0;
    ogg_offset_ = 0;
    metadata_interval_ = 0;
    // -1 means that the stream carries no metadata; 0 would mean that a block is due now.
    metadata_countdown_ = -1;
    // -1 means that the length byte of the next block is still to be read.
    metadata_left_ = -1;
    metadata_text_.Clear();
    ResetStreamFormat();
}

void C_radio_player::HandleLine(const char* line) {
    switch (phase_) {
    case PHASE_STATUS_LINE:
        HandleStatusLine(line);
        break;
    case PHASE_HEADERS:
        HandleHeader(line);
        break;
    case PHASE_REDIRECT_HEADERS:
        HandleRedirectHeader(line);
        break;
    default:
        break;
    }
}

void C_radio_player::HandleStatusLine(const char* line) {
    switch (ParseIcyStatusLine(line)) {
    case ICY_STATUS_IGNORED:
        break;
    case ICY_STATUS_HEADERS:
        phase_ = PHASE_HEADERS;
        break;
    case ICY_STATUS_REDIRECT:
        phase_ = PHASE_REDIRECT_HEADERS;
        break;
    case ICY_STATUS_ERROR:
        SetError(STREAM_ERROR_STATUS);
        break;
    case ICY_STATUS_FULL:
        SetError(STREAM_SERVER_FULL);
        break;
    case ICY_STATUS_UNUSABLE:
        SetError(STREAM_UNUSABLE);
        break;
    }
}

void C_radio_player::HandleHeader(const char* line) {
    const char* p = line;
    if (!*p) {
        // An empty line ends the headers. A server that named no content type is taken to send
        // MP3.
        if (format_ == STREAM_FORMAT_NONE)
            StartMp3();
        phase_ = PHASE_STREAMING;
        reconnect_delay_ = 0;
        // Playback does not start yet: ReceiveStream first fills the input to three quarters.
        SetState(STREAM_BUFFERING);
    } else if (MatchKeyword(p, "icy-notice", true, false) || MatchKeyword(p, "icy-pub", true, false)) {
        // Nothing to show.
    } else if (TakeHeader(p, "icy-name:")) {
        station_ = ServerText(p);
        RaiseChangeFlags(STREAM_CHANGED_STATION);
    } else if (TakeHeader(p, "icy-genre:")) {
        genre_ = ServerText(p);
        RaiseChangeFlags(STREAM_CHANGED_GENRE);
    } else if (TakeHeader(p, "icy-url:")) {
        StartIconDownload(p);
    } else if (TakeHeader(p, "icy-br:")) {
        int kbit = 0;
        if (ParseInt(p, kbit))
            SetAnnouncedBitrate(kbit);
    } else if (TakeHeader(p, "ice-audio-info:")) {
        C_ice_audio_info info = ParseIceAudioInfo(p);
        if (info.sample_rate) {
            // A provisional value for display: the decoders overwrite the rate and channel count
            // with those of the audio they find.
            stream_pcm_rate_ = info.sample_rate;
            RaiseChangeFlags(STREAM_CHANGED_RATE);
        }
        if (info.channels)
            stream_channels_ = info.channels;
        if (info.bitrate)
            SetAnnouncedBitrate(info.bitrate);
    } else if (TakeHeader(p, "content-type:")) {
        if (IsMediaType(p, "audio/mpeg"))
            StartMp3();
        else if (IsMediaType(p, "application/ogg") || IsMediaType(p, "audio/ogg"))
            StartOgg();
        else
            SetError(STREAM_UNSUPPORTED);
    } else if (TakeHeader(p, "icy-metaint:")) {
        int interval = 0;
        ParseInt(p, interval);
        metadata_interval_ = CheckMetadataInterval(interval);
        // Counts the audio bytes left before the next metadata block. It starts at the full
        // interval because the first block follows the first stretch of audio.
        metadata_countdown_ = metadata_interval_ ? metadata_interval_ : -1;
    }
}

void C_radio_player::SetAnnouncedBitrate(int kbit) {
    // A refused bitrate, such as 700, changes neither the shown value nor the buffer.
    int32_t bytes = InputBufferForBitrate(kbit);
    if (!bytes)
        return;
    bitrate_ = kbit;
    RaiseChangeFlags(STREAM_CHANGED_BITRATE);
    MakeInputBuffer(bytes);
}

void C_radio_player::MakeInputBuffer(int32_t bytes) {
    // A buffer of the right size is kept, but its contents are discarded either way, so this
    // belongs before the audio or where no buffer exists yet.
    if (bytes != input_capacity_) {
        MemFree(input_);
        input_ = static_cast<uint8_t*>(MemAlloc(size_t(bytes)));
        input_capacity_ = bytes;
    }
    input_fill_ = 0;
    ogg_offset_ = 0;
    // A decoder pointing into the old buffer would read freed memory.
    if (format_ == STREAM_FORMAT_MP3)
        mad_stream_buffer(&mp3_.stream, input_, 0);
}

void C_radio_player::HandleRedirectHeader(const char* line) {
    const char* p = line;
    // Headers that end without a location leave nowhere to go.
    if (!*p) {
        SetError(STREAM_UNUSABLE);
        return;
    }
    if (!TakeHeader(p, "location:"))
        return;
    // A Location of another scheme (https://...) cannot be followed, nor a server that keeps
    // sending the player round.
    Cstr_c url;
    const char* rest = p;
    if (MatchKeyword(rest, "http://", true, true)) {
        url = p;
    } else {
        for (const char* q = p; *q && *q != '/'; ++q)
            if (*q == ':' && q[1] == '/' && q[2] == '/') {
                SetError(STREAM_UNUSABLE);
                return;
            }
        url.Format("http://%") << p;
    }
    // Parsing into locals leaves the current address intact when the new one is rejected.
    Cstr_c host, path;
    int32_t port;
    // The count rises before the test, so MAX_REDIRECTS redirects are followed and the next one
    // ends the attempt.
    if (++redirects_ > MAX_REDIRECTS || !ParseHttpUrl(url.Text(), host, port, path)) {
        SetError(STREAM_UNUSABLE);
        return;
    }
    // The screen shows where the stream moved.
    SetTitle(ServerText(rest));
    // The new address replaces the opened one, so later reconnects go straight to where the stream
    // moved.
    host_ = host;
    port_ = port;
    path_ = path;
    socket_->Connect(host_.Text(), port_);
    phase_ = PHASE_CONNECTED;
}

void C_radio_player::SetTitle(const Cstr_w& title) {
    title_ = title;
    RaiseChangeFlags(STREAM_CHANGED_TITLE);
}

// --- The station icon ---

void C_radio_player::StartIconDownload(const char* value) {
    const char* p = value;
    // The icon is tried once per Open: a reconnect that repeats the header finds another icon
    // state and starts nothing, even after a failed download.
    if (icon_state_ != ICON_NONE || !MatchKeyword(p, "http://", true, true))
        return;
    // The host keeps its port and loses its path: "host:8000/live" gives "host:8000".
    const char* host = p;
    while (*p && *p != '/')
        ++p;
    Cstr_c host_part;
    host_part.AssignBuffer(host, unsigned(p - host));
    Cstr_c url;
    url.Format("http://%/favicon.ico") << host_part;
    icon_ = new C_http_download;
    // No target: the file goes to the temporary folder and is deleted with the download.
    icon_->Start(url.Text(), Cstr_w());
    icon_state_ = ICON_DOWNLOADING;
}

void C_radio_player::TickIcon() {
    if (icon_state_ != ICON_DOWNLOADING)
        return;
    bool changed = false;
    switch (icon_->Tick(*environment_, changed)) {
    case HTTP_RESULT_COMPLETE:
        icon_state_ = ICON_READY;
        RaiseChangeFlags(STREAM_CHANGED_ICON);
        break;
    case HTTP_RESULT_RUNNING:
        break;
    default:
        // The failed download object stays until the next Open or the destructor; GetIconFile
        // answers false meanwhile.
        icon_state_ = ICON_FAILED;
        break;
    }
}

// --- Stream data and metadata ---

void C_radio_player::ReceiveStream() {
    if (!input_)
        MakeInputBuffer(RADIO_INPUT_BUFFER_BYTES);
    int32_t max = GetInputRoom();
    // Read before MetadataStep, which may change the countdown. Capping the read at the countdown
    // stops it at the block's edge: with room for 4000 bytes and 500 left, 500 are read and the
    // next Tick turns to the block.
    bool metadata = metadata_countdown_ != -1;
    if (metadata) {
        if (!MetadataStep())
            max = 0;
        else if (max > metadata_countdown_)
            max = metadata_countdown_;
    }
    // A read with a maximum of 0 would take everything queued: with no room, nothing is read.
    C_buffer<char> data;
    if (max > 0 && socket_->ReadBytes(data, max)) {
        bytes_received_ += uint32_t(data.Count());
        if (metadata) {
            metadata_countdown_ -= data.Count();
            if (metadata_countdown_ == 0)
                metadata_left_ = -1;
        }
        PushStreamBytes(reinterpret_cast<const uint8_t*>(data.Data()), data.Count());
    }
    // Decoding goes on even when this Tick brought no bytes, from what the input still holds.
    uint32_t state = state_.load(std::memory_order_acquire);
    if (state == STREAM_BUFFERING) {
        // With a buffer of 48000 bytes playback waits for 36000. The local state stays at
        // buffering after the exchange, yet control falls through, so decoding starts in this same
        // Tick.
        if (int64_t(input_fill_) * 4 < int64_t(input_capacity_) * 3)
            return;
        uint32_t buffering = STREAM_BUFFERING;
        if (state_.compare_exchange_strong(buffering, STREAM_PLAYING, std::memory_order_acq_rel))
            RaiseChangeFlags(STREAM_CHANGED_STATE);
    } else if (state != STREAM_PLAYING) {
        return;
    }
    if (format_ == STREAM_FORMAT_MP3)
        DecodeMp3();
    else if (format_ == STREAM_FORMAT_OGG && !OpenOggStream())
        SetError(STREAM_UNSUPPORTED);
}

// False means that the bytes needed have not arrived. True can also come with a block half read;
// the countdown is then still 0, so ReceiveStream reads no audio.
bool C_radio_player::MetadataStep() {
    if (metadata_countdown_ != 0)
        return true;
    C_buffer<char> data;
    if (metadata_left_ == -1) {
        metadata_text_.Clear();
        if (!socket_->ReadBytes(data, 1))
            return false;
        ++bytes_received_;
        // The length byte counts units of 16 bytes: 3 means 48, 255 means 4080. Without the
        // unsigned cast a byte above 127 could turn negative.
        metadata_left_ = int32_t(uint8_t(data[0])) * 16;
    }
    // An empty block means no news: the title stays and the next stretch of audio begins.
    if (metadata_left_ == 0) {
        metadata_countdown_ = metadata_interval_;
        return true;
    }
    if (!socket_->ReadBytes(data, metadata_left_))
        return false;
    bytes_received_ += uint32_t(data.Count());
    for (char c : data)
        metadata_text_.PushBack(c);
    // A block may arrive in pieces: of 48 bytes, 20 now leave 28 for a later Tick, and the text
    // gathers in metadata_text_ until then.
    metadata_left_ -= data.Count();
    if (metadata_left_ > 0)
        return true;
    metadata_countdown_ = metadata_interval_;
    TakeMetadataBlock();
    return true;
}

void C_radio_player::TakeMetadataBlock() {
    // The parser stops at a zero byte, which a block filled to its last byte does not bring along.
    metadata_text_.PushBack(0);
    Cstr_c title;
    if (ParseIcyMetadata(metadata_text_.Begin(), title)) {
        Cstr_w text = ServerText(title.Text());
        // Stations repeat the title in block after block; comparing first keeps the change flag
        // for real changes.
        if (!(text == title_))
            SetTitle(text);
    }
    metadata_text_.Clear();
}
