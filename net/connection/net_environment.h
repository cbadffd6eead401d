// C_net_environment: what the network users (downloads, the radio) need from the application: the
// connection, created on demand, its time-out, the temporary folder and the network-log switch.
#pragma once

#include <cstdint>

#include "base/core/str.h"
#include "base/core/unknown.h"
#include "net/connection/net_connection.h"

class C_net_environment {
public:
    static constexpr int32_t kDefaultTimeoutMs = 60000;

    virtual ~C_net_environment() = default;
    // The application's connection, created on first use; never null. The pointer stays the
    // environment's: callers that keep it take a reference of their own.
    virtual C_net_connection* GetNetConnection() = 0;
    virtual int32_t GetNetTimeoutMs() const = 0;
    // "Melodeck\tmp\" in the application.
    virtual Cstr_w GetTempFolder() const = 0;
    virtual bool GetNetLog() const = 0;
};

// The environment of programs without the UI (tools, tests): its settings are plain fields, and the
// connection is made on the system's connection manager or on the one given.
class C_standalone_net_environment : public C_net_environment {
public:
    explicit C_standalone_net_environment(platform::C_connection_manager* manager = nullptr)
        : manager_(manager) {}

    C_net_connection* GetNetConnection() override;
    int32_t GetNetTimeoutMs() const override { return timeout_ms; }
    Cstr_w GetTempFolder() const override { return temp_folder; }
    bool GetNetLog() const override { return net_log; }
    // Drops the environment's reference, as an idle release does; sockets keep theirs.
    void ReleaseConnection() { connection_ = nullptr; }

    int32_t timeout_ms = kDefaultTimeoutMs;
    Cstr_w temp_folder = u"Melodeck\\tmp\\";
    bool net_log = false;
    Cstr_w destination_name;

private:
    C_smart_ptr<platform::C_connection_manager> manager_;
    C_smart_ptr<C_net_connection> connection_;
};
