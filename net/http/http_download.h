// C_http_download: HTTP/1.1 GET of one or more URLs in turn into a file, stepped once per frame.
#pragma once

#include <cstdint>

#include "base/core/rect.h"
#include "base/core/str.h"
#include "base/core/unknown.h"
#include "base/core/vector.h"
#include "net/connection/net_environment.h"
#include "net/connection/socket.h"
#include "net/http/download_file.h"
#include "net/text/http_response.h"

enum E_http_state : uint32_t {
    HTTP_IDLE = 0,
    HTTP_START = 1, // connect to the first queued URL on the next Tick
    HTTP_CONNECTING = 2,
    HTTP_REQUEST_SENT = 3,
    HTTP_STATUS_LINE = 4,
    HTTP_HEADERS = 5,          // of a 2xx answer
    HTTP_REDIRECT_HEADERS = 6, // of a 3xx answer
    HTTP_BODY = 7,             // by length or until the server closes
    HTTP_CHUNK_SIZE = 8,
    HTTP_CHUNK_DATA = 9,
    HTTP_CHUNK_END = 10,
};

enum E_http_result : uint32_t {
    HTTP_RESULT_IDLE = 0,         // no URL left
    HTTP_RESULT_RUNNING = 1,      // tick again next frame
    HTTP_RESULT_FAILED = 2,       // socket error, time-out, cut-off body, file write or flush error
    HTTP_RESULT_CLIENT_ERROR = 3, // the server answered 4xx
    HTTP_RESULT_COMPLETE = 4,     // the body is in the file, which is closed
};

// A progress bar's record: the owner's rectangle, the maximum and the value.
struct C_http_progress {
    C_rect rect;
    int32_t maximum = 100;
    int32_t value = 0;
};

class C_http_download {
public:
    static constexpr int32_t kMaxRedirects = 10;
    // Body data is copied for at most this long per Tick.
    static constexpr uint32_t kBodyStepMs = 500;
    // The body progress maximum when the answer gives no length.
    static constexpr int32_t kUnknownLengthMaximum = 20000;

    C_http_download() = default;
    C_http_download(const C_http_download&) = delete;
    C_http_download& operator=(const C_http_download&) = delete;
    // Deletes an output file whose name the owner did not take; releases the socket.
    ~C_http_download() = default;

    // The owner's start: queues the URL, sets the target path (empty: a new file in the
    // temporary folder) and the base URL, and state start.
    void Start(const char* url, const Cstr_w& target);

    // One step; changed is set when progress or the result changed. After a result of 2, 3 or 4
    // the socket is gone and Tick gives that result again until the owner starts anew.
    E_http_result Tick(C_net_environment& env, bool& changed);
    // Starts the request for one URL; false (after NextUrl) when it is not a usable http URL.
    bool Connect(C_net_environment& env, const Cstr_c& url);
    // Finishes the URL in progress: the next one starts, or the download becomes idle.
    void NextUrl();
    // While running: discards the file and the socket and starts the current URL again.
    void Restart();

    // The number of body bytes written to the file.
    uint32_t GetBodyBytes() const { return body_written_; }
    // The URL last connected to (the end of any redirects).
    const Cstr_c& GetLastUrl() const { return last_url_; }

    Cstr_c base_url;
    Cstr_w target_path;
    C_vector<Cstr_c> urls;
    C_smart_ptr<C_socket> socket;
    Cstr_c host;
    int32_t port = 80;
    Cstr_c path;
    C_http_response response;
    int32_t body_bytes_left = 0;
    C_download_file file;
    C_http_progress url_progress;
    C_http_progress body_progress;
    // The largest body a URL may have (0: no limit); a longer length or body fails the URL with
    // result 2 and deletes its file.
    uint32_t max_body_bytes = 0;
    int32_t chunk_bytes_left = 0;
    int32_t minor_version = 0;
    E_http_state state = HTTP_IDLE;

private:
    bool HasLength() const { return response.content_length > 0; }
    // Drops the socket and keeps the result for later Ticks.
    E_http_result Finish(E_http_result result);
    // Flushes and closes the file: complete, or failed on a flush error.
    E_http_result Complete(bool& changed);
    E_http_result HandleLine(C_net_environment& env, const char* line, bool& changed);
    E_http_result HandleStatusLine(const char* line, bool& changed);
    void FollowRedirect(C_net_environment& env, bool& changed);
    E_http_result StartBody(C_net_environment& env, bool& changed);
    Cstr_w MakeTempFileName(C_net_environment& env) const;
    // Deletes the file and fails the URL (a body beyond max_body_bytes).
    E_http_result FailTooLong(bool& changed);
    // Writes body data; false with the result when the download ended.
    bool TakeBody(const C_buffer<char>& data, bool& changed, E_http_result& result);

    Cstr_c last_url_;
    int32_t redirects_ = 0;
    uint32_t body_written_ = 0;
    E_http_result final_result_ = HTTP_RESULT_RUNNING;
};
