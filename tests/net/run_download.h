// Steps a download against a real server to its end as a frame loop would: one Tick per frame, a
// short sleep while nothing changed, and a bound on the frames.
#pragma once

#include <chrono>
#include <thread>

#include "net/http/http_download.h"

namespace test {

inline E_http_result RunDownload(C_http_download& d, C_net_environment& env) {
    E_http_result r = HTTP_RESULT_RUNNING;
    for (int i = 0; i < 20000 && r == HTTP_RESULT_RUNNING; ++i) {
        bool changed = false;
        r = d.Tick(env, changed);
        if (r == HTTP_RESULT_RUNNING && !changed)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return r;
}

} // namespace test
