// Downloads one URL into a file through the player's HTTP client, to check it against real servers:
// tuneloft-fetch URL OUTPUT. Prints the result code, the HTTP status, the byte count and the last URL.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "base/platform/host_path.h"
#include "net/connection/net_environment.h"
#include "net/http/http_download.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tuneloft-fetch URL OUTPUT\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::path output = std::filesystem::absolute(argv[2], ec);
    Cstr_w target(platform::HostPathToDevice(output.string()).c_str());

    C_standalone_net_environment env;
    C_http_download download;
    download.Start(argv[1], target);
    E_http_result result;
    for (;;) {
        bool changed = false;
        result = download.Tick(env, changed);
        if (result != HTTP_RESULT_RUNNING)
            break;
        // A frame loop would wait for the next frame; a short pause keeps this one from spinning.
        if (!changed)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (result == HTTP_RESULT_COMPLETE)
        download.file.TakeName();
    std::printf("result %u status %u bytes %u url %s\n", unsigned(result), unsigned(download.response.status),
                unsigned(download.GetBodyBytes()), download.GetLastUrl().Text());
    return result == HTTP_RESULT_COMPLETE ? 0 : 1;
}
