// C_net_connection: the application-wide network connection (the connection manager's handle, the
// time-out, the last resolved host and the traffic counters), and the list of destinations.
#pragma once

#include <cstdint>

#include "base/core/str.h"
#include "base/core/unknown.h"
#include "base/core/vector.h"
#include "base/platform/net_connection_manager.h"

class C_net_connection : public core::C_unknown {
public:
    // Takes a reference to the manager.
    C_net_connection(const Cstr_w& destination_name, int32_t timeout_ms,
                     platform::C_connection_manager* manager);
    // Releases the connection manager's connection when one is held.
    ~C_net_connection() override;

    int32_t GetTimeout() const { return timeout_ms_; }
    const Cstr_w& GetDestinationName() const { return destination_name_; }
    platform::C_connection_manager* GetManager() const { return manager_.Get(); }

    platform::T_connection_handle GetHandle() const { return handle_; }
    void SetHandle(platform::T_connection_handle handle) { handle_ = handle; }
    // Releases the held handle (cache argument 1) and forgets it.
    void ReleaseHandle();

    // The address of the last resolved host and port; false when it is another host or port.
    bool FindCachedAddress(const Cstr_c& host, int32_t port, platform::C_socket_address& address) const;
    void SetCachedAddress(const Cstr_c& host, int32_t port, const platform::C_socket_address& address);
    // After a failed connect, so that the next one resolves again.
    void ForgetCachedAddress();

    void AddBytesSent(uint32_t n) {
        bytes_sent_run += n;
        total_bytes_sent += n;
    }
    void AddBytesReceived(uint32_t n) {
        bytes_received_run += n;
        total_bytes_received += n;
    }

    // The traffic counters: this run's, and the totals that the settings keep.
    uint32_t bytes_sent_run = 0;
    uint32_t bytes_received_run = 0;
    uint32_t total_bytes_sent = 0;
    uint32_t total_bytes_received = 0;
    // Milliseconds without network use; every socket operation sets it to 0 and the UI adds the
    // frame time to release an idle connection.
    int32_t idle_ms = 0;

private:
    Cstr_c cached_host_;
    int32_t cached_port_ = 0;
    int32_t timeout_ms_;
    platform::C_socket_address cached_address_;
    platform::T_connection_handle handle_ = 0;
    Cstr_w destination_name_;
    C_smart_ptr<platform::C_connection_manager> manager_;
};

// A connection with a reference count of 1, on the system's connection manager or the one given.
C_net_connection* CreateNetConnection(const Cstr_w& destination_name, int32_t timeout_ms);
C_net_connection* CreateNetConnection(const Cstr_w& destination_name, int32_t timeout_ms,
                                      platform::C_connection_manager* manager);

struct C_net_destination {
    Cstr_w description;
    int32_t index = 0;
};

// Every destination the connection manager lists, in its order.
void EnumNetDestinations(C_vector<C_net_destination>& out);
void EnumNetDestinations(platform::C_connection_manager* manager, C_vector<C_net_destination>& out);
