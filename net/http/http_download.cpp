// The download's Tick: connect, request, status line, headers, redirects and the body into the file.
#include "net/http/http_download.h"

#include "base/platform/clock.h"
#include "net/connection/tcp_socket.h"
#include "net/http/http_url.h"
#include "net/text/file_name.h"
#include "net/text/string_edit.h"
#include "net/text/text_cursor.h"
#include "net/text/url.h"

namespace {

// Runs HTTP GETs as a state machine that Tick moves on a little per call. A queued URL goes from
// the connect through the request, the status line and the headers to the body, which is written
// to the file by length, by chunks or until the server closes. Tick polls the socket first and
// reads only while it is receiving; lines go to HandleLine, body data to TakeBody. An unusable
// answer leads to NextUrl and so to the next queued URL, while Finish drops the socket and stores
// the result that later Ticks return.
bool IsLetter(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char16_t c) {
    return c >= '0' && c <= '9';
}

// A media subtype names the file's extension only when it is short and plain; "image/a/b" must not
// reach the file system as a name with a separator in it.
bool IsSafeSubtype(const Cstr_c& subtype) {
    // "svg+xml" passes; an upper-case letter or a '.' fails, and the caller then falls back to a
    // fixed extension.
    if (!subtype.Length() || subtype.Length() > 10)
        return false;
    for (const char* p = subtype.Text(); *p; ++p)
        if (!((*p >= 'a' && *p <= 'z') || IsDigit(char16_t(*p)) || *p == '+' || *p == '-'))
            return false;
    return true;
}

} // namespace

void C_http_download::Start(const char* url, const Cstr_w& target) {
    urls.PushBack(Cstr_c(url));
    target_path = target;
    // FollowRedirect resolves a relative Location against this base and moves the base along with
    // each redirect.
    GetBaseUrl(url, base_url);
    state = HTTP_START;
}

E_http_result C_http_download::Finish(E_http_result result) {
    // The state and the queue keep their values, so Restart can still fetch the same URL again
    // after a result.
    socket = nullptr;
    final_result_ = result;
    return result;
}

void C_http_download::NextUrl() {
    if (!urls.IsEmpty()) {
        // The first entry is the URL in progress even after redirects, whose targets are never
        // queued.
        urls.Erase(0);
        ++url_progress.value;
    }
    socket = nullptr;
    redirects_ = 0;
    state = urls.IsEmpty() ? HTTP_IDLE : HTTP_START;
}

void C_http_download::Restart() {
    // Idle has no URL to repeat, and start is about to connect anyway.
    if (state <= HTTP_START)
        return;
    file.Discard();
    socket = nullptr;
    redirects_ = 0;
    final_result_ = HTTP_RESULT_RUNNING;
    state = HTTP_START;
    body_progress.value = 0;
    body_progress.maximum = 1;
}

bool C_http_download::Connect(C_net_environment& env, const Cstr_c& url) {
    Cstr_c h, p;
    int32_t n;
    if (!ParseHttpUrl(url.Text(), h, n, p)) {
        NextUrl();
        return false;
    }
    last_url_ = url;
    host = h;
    port = n;
    path = p;
    // Cleared for each connection, so that the Location and other headers of a redirect answer do
    // not mix with those of the next one.
    response.Reset();
    final_result_ = HTTP_RESULT_RUNNING;
    body_written_ = 0;
    // The factory's reference count of 1 passes to this pointer, so setting socket to nullptr
    // gives it up.
    socket.Attach(CreateTcpSocket(env.GetNetConnection(), false, false, env.GetNetLog()));
    socket->Connect(host.Text(), port);
    state = HTTP_CONNECTING;
    return true;
}

E_http_result C_http_download::Tick(C_net_environment& env, bool& changed) {
    if (state == HTTP_IDLE)
        return HTTP_RESULT_IDLE;
    if (state == HTTP_START) {
        if (urls.IsEmpty()) {
            state = HTTP_IDLE;
            return HTTP_RESULT_IDLE;
        }
        env.GetNetConnection();
        redirects_ = 0;
        // A copy, because Connect may call NextUrl, which erases this entry while Connect still
        // holds a reference to it.
        Cstr_c url = urls[0];
        if (!Connect(env, url))
            changed = true;
        return HTTP_RESULT_RUNNING;
    }
    // A released socket means the download has ended; nothing is polled any more.
    if (!socket)
        return final_result_;

    switch (socket->Poll()) {
    // Done means that the step in progress has finished: first the connect, then the send.
    // Receiving starts only after the whole request is out, and in later states a done poll
    // changes nothing.
    case NET_DONE:
        if (state == HTTP_CONNECTING) {
            socket->SendString(MakeHttpRequest(host, port, path), false);
            state = HTTP_REQUEST_SENT;
        } else if (state == HTTP_REQUEST_SENT) {
            if (!socket->BeginReceive()) {
                changed = true;
                return Finish(HTTP_RESULT_FAILED);
            }
            state = HTTP_STATUS_LINE;
        }
        return HTTP_RESULT_RUNNING;
    // With a length of 500, a close after 300 bytes fails and one after 500 completes. In the
    // headers or the chunk states a close always fails, since only a last chunk of size 0 ends a
    // chunked body.
    case NET_CLOSED:
        changed = true;
        // The close ends a body only without a length or after all of it; anywhere else the
        // answer was cut off.
        if (state == HTTP_BODY && (!HasLength() || body_written_ >= uint32_t(response.content_length)))
            return Complete(changed);
        // The partial file stays on disk for now; Discard removes it on Restart, at the next Open
        // or on destruction, unless its name was taken.
        return Finish(HTTP_RESULT_FAILED);
    case NET_PENDING:
        if (socket->GetState() != SOCKET_RECEIVING)
            return HTTP_RESULT_RUNNING;
        break;
    default:
        changed = true;
        return Finish(HTTP_RESULT_FAILED);
    }

    uint32_t start = GetTickMs();
    // Only body data repeats the loop. The state is tested on each turn because TakeBody can
    // switch to HTTP_CHUNK_END, after which the next read must be a line.
    for (;;) {
        if (state != HTTP_BODY && state != HTTP_CHUNK_DATA) {
            // Status, header and chunk lines: one per Tick.
            C_buffer<char> line;
            if (!socket->ReadLine(line)) {
                // A close in the middle of a line: the answer is cut off.
                if (!socket->HasPeerClosed())
                    return HTTP_RESULT_RUNNING;
                changed = true;
                return Finish(HTTP_RESULT_FAILED);
            }
            return HandleLine(env, line.Data(), changed);
        }
        // Reading stops at the end of the chunk, so the line break behind it is left for
        // HTTP_CHUNK_END.
        int32_t max = state == HTTP_CHUNK_DATA ? chunk_bytes_left : body_bytes_left;
        C_buffer<char> data;
        if (!socket->ReadBytes(data, max))
            return HTTP_RESULT_RUNNING;
        E_http_result result;
        if (!TakeBody(data, changed, result))
            return result;
        // Tested after the write, so each pass stores some data however slow the disk is. The
        // unsigned difference also holds when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
        if (GetTickMs() - start >= kBodyStepMs)
            return HTTP_RESULT_RUNNING;
    }
}

E_http_result C_http_download::FailTooLong(bool& changed) {
    changed = true;
    file.Discard();
    return Finish(HTTP_RESULT_FAILED);
}

bool C_http_download::TakeBody(const C_buffer<char>& data, bool& changed, E_http_result& result) {
    changed = true;
    // StartBody can check only an announced length, so the bytes are counted here as well. With a
    // limit of 1000 and 900 written, a portion of 200 fails before any of it is written. The
    // 64-bit sum cannot wrap below the limit.
    if (max_body_bytes && uint64_t(body_written_) + uint64_t(data.Count()) > max_body_bytes) {
        result = FailTooLong(changed);
        return false;
    }
    if (file.file.Write(data.Data(), uint32_t(data.Count())) != C_file::WRITE_OK) {
        result = Finish(HTTP_RESULT_FAILED);
        return false;
    }
    body_written_ += uint32_t(data.Count());
    body_progress.value += data.Count();
    // Without a length the bar runs round: 19000 plus 1500 passes the maximum of 20000 and starts
    // again at 0. body_written_ keeps the true count.
    if (!HasLength() && response.chunked && body_progress.value >= body_progress.maximum)
        body_progress.value = 0;
    if (state == HTTP_CHUNK_DATA) {
        chunk_bytes_left -= data.Count();
        if (chunk_bytes_left <= 0)
            state = HTTP_CHUNK_END;
    } else if (HasLength() && !response.connection_close) {
        // Without a length the body runs until the server closes.
        body_bytes_left -= data.Count();
        // Reached only when connection_close is unset; otherwise Tick completes the body on
        // NET_CLOSED.
        if (body_bytes_left <= 0) {
            result = Complete(changed);
            return false;
        }
    }
    // The result is not set on this path; Tick reads it only after false.
    return true;
}

E_http_result C_http_download::Complete(bool& changed) {
    changed = true;
    if (file.file.Flush() != C_file::WRITE_OK)
        return Finish(HTTP_RESULT_FAILED);
    // Closing keeps the name, so the owner can still take the file; if nobody does, the destructor
    // deletes it.
    file.Close();
    return Finish(HTTP_RESULT_COMPLETE);
}

E_http_result C_http_download::HandleLine(C_net_environment& env, const char* line, bool& changed) {
    switch (state) {
    case HTTP_STATUS_LINE:
        return HandleStatusLine(line, changed);
    case HTTP_HEADERS:
    case HTTP_REDIRECT_HEADERS:
        // Header lines collect in the response one by one; the empty line ends them, and only then
        // is the answer acted on.
        if (*line) {
            ParseHttpHeaders(line, response);
        } else if (state == HTTP_REDIRECT_HEADERS) {
            FollowRedirect(env, changed);
        } else {
            return StartBody(env, changed);
        }
        return HTTP_RESULT_RUNNING;
    case HTTP_CHUNK_SIZE: {
        if (!*line)
            return HTTP_RESULT_RUNNING;
        const char* p = line;
        int32_t size;
        if (!ParseHex(p, size)) {
            NextUrl();
            changed = true;
            return HTTP_RESULT_RUNNING;
        }
        // A line of "10" announces 16 bytes. The rest of the line after the number is not looked
        // at.
        if (size) {
            chunk_bytes_left = size;
            state = HTTP_CHUNK_DATA;
            return HTTP_RESULT_RUNNING;
        }
        // The last chunk; trailer lines are not read.
        return Complete(changed);
    }
    case HTTP_CHUNK_END:
        // The line read here is the break that follows the chunk's data; its content is ignored.
        state = HTTP_CHUNK_SIZE;
        return HTTP_RESULT_RUNNING;
    default:
        return HTTP_RESULT_RUNNING;
    }
}

E_http_result C_http_download::HandleStatusLine(const char* line, bool& changed) {
    const char* p = line;
    int32_t code = 0;
    if (!MatchKeyword(p, "http/1.", true, true) || (*p != '0' && *p != '1')) {
        NextUrl();
        changed = true;
        return HTTP_RESULT_RUNNING;
    }
    minor_version = *p++ - '0';
    if (!ParseInt(p, code)) {
        NextUrl();
        changed = true;
        return HTTP_RESULT_RUNNING;
    }
    // HTTP/1.0 becomes 0x100 and HTTP/1.1 becomes 0x101.
    response.version = 0x100u | uint32_t(minor_version);
    response.status = uint32_t(code);
    // The hundreds decide: 204 reads a body, 302 redirects, and 404 ends the whole download even
    // when more URLs are queued. Others, such as 503, give up only this URL.
    switch (code / 100) {
    case 2:
        state = HTTP_HEADERS;
        break;
    case 3:
        state = HTTP_REDIRECT_HEADERS;
        break;
    case 4:
        changed = true;
        return Finish(HTTP_RESULT_CLIENT_ERROR);
    default:
        NextUrl();
        changed = true;
        break;
    }
    return HTTP_RESULT_RUNNING;
}

void C_http_download::FollowRedirect(C_net_environment& env, bool& changed) {
    // The body of a redirect answer is never read; Connect makes a new socket for the target.
    socket = nullptr;
    // A 3xx without Location would resolve to the page's own folder; a loop ends after the limit.
    if (!response.location.Length() || redirects_ >= kMaxRedirects) {
        NextUrl();
        changed = true;
        return;
    }
    // Ten redirects are followed and the eleventh ends the URL. The count returns to 0 only for a
    // new URL or a restart.
    ++redirects_;
    // A copy, because Connect resets the response that holds the original.
    Cstr_c location = response.location;
    const char* l = location.Text();
    if (!MatchKeyword(l, "http://", true, false))
        ResolveUrl(base_url.Text(), location);
    // A later relative Location must resolve against the page that sends it, not the first one.
    GetBaseUrl(location.Text(), base_url);
    // An unusable Location ends the URL like any other unusable answer.
    if (!Connect(env, location))
        changed = true;
}

Cstr_w C_http_download::MakeTempFileName(C_net_environment& env) const {
    Cstr_w request_path;
    request_path.AssignOtherWidth(path.Text());
    const char16_t* text = request_path.Text();

    Cstr_w extension;
    const char16_t* e = GetPathExtension(text);
    // An extension with a digit, such as "mp3", fails this test, and the media subtype or "att" is
    // used instead.
    bool letters = e && *e;
    for (const char16_t* q = e; letters && *q; ++q)
        letters = IsLetter(*q);
    if (letters)
        extension = e;
    else if (IsSafeSubtype(response.subtype))
        extension.AssignOtherWidth(response.subtype.Text());
    else
        extension = u"att";

    // The text after the last '/', cut before its first '.', kept only when it is plain.
    const char16_t* name = text;
    for (const char16_t* q = text; *q; ++q)
        if (*q == '/')
            name = q + 1;
    unsigned length = 0;
    bool plain = true;
    for (; name[length] && name[length] != '.'; ++length)
        plain = plain && (IsLetter(name[length]) || IsDigit(name[length]) || name[length] == '_');
    Cstr_w base;
    // "/a/pic_1.tar.gz" gives the base "pic_1"; "/a/my%20pic.png" contains a '%' and leaves the
    // base empty.
    if (plain)
        AppendText(base, name, length);

    Cstr_w folder = env.GetTempFolder();
    MakeUniqueFileName(folder.Text(), base, extension.Text());
    Cstr_w full = folder;
    AppendText(full, base.Text(), base.Length());
    return full;
}

E_http_result C_http_download::StartBody(C_net_environment& env, bool& changed) {
    // A length above the limit fails before any file is made, so a target keeps its old bytes.
    if (max_body_bytes && HasLength() && uint32_t(response.content_length) > max_body_bytes)
        return FailTooLong(changed);
    Cstr_w name = target_path.Length() ? target_path : MakeTempFileName(env);
    // Open first discards the file of an earlier URL unless the owner took its name.
    if (!file.Open(name)) {
        NextUrl();
        changed = true;
        return HTTP_RESULT_RUNNING;
    }
    chunk_bytes_left = 0;
    // Chunks take precedence over a length, which then serves only the progress maximum and the
    // limit check above.
    state = response.chunked ? HTTP_CHUNK_SIZE : HTTP_BODY;
    body_progress.maximum = HasLength() ? response.content_length : kUnknownLengthMaximum;
    body_progress.value = 0;
    body_bytes_left = HasLength() ? response.content_length : 0;
    body_written_ = 0;
    return HTTP_RESULT_RUNNING;
}
