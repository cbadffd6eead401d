// The network connection object and the destination list.
#include "net/connection/net_connection.h"

#include <string>

// Keeps the state that sockets share through one reference-counted object: the connection
// manager's handle and a one-entry cache of the last resolved address. A socket stores a handle
// after asking the manager for a connection, and later sockets reuse it until ReleaseHandle gives
// it back, which the destructor also does. The free functions build such an object or list the
// manager's destinations; the overloads without a manager create one and pass it on.
C_net_connection::C_net_connection(const Cstr_w& destination_name, int32_t timeout_ms,
                                   platform::C_connection_manager* manager)
    : timeout_ms_(timeout_ms), destination_name_(destination_name), manager_(manager) {}

C_net_connection::~C_net_connection() {
    ReleaseHandle();
}

void C_net_connection::ReleaseHandle() {
    // Handle 0 means none is held, so a second call releases nothing.
    if (handle_ && manager_)
        manager_->ReleaseConnection(handle_, 1);
    handle_ = 0;
}

bool C_net_connection::FindCachedAddress(const Cstr_c& host, int32_t port,
                                         platform::C_socket_address& address) const {
    // An empty cached host marks the cache as empty; on a miss the address is left untouched.
    if (!cached_host_.Length() || cached_port_ != port || !(cached_host_ == host))
        return false;
    address = cached_address_;
    return true;
}

void C_net_connection::SetCachedAddress(const Cstr_c& host, int32_t port,
                                        const platform::C_socket_address& address) {
    cached_host_ = host;
    cached_port_ = port;
    cached_address_ = address;
}

void C_net_connection::ForgetCachedAddress() {
    cached_host_.Clear();
    cached_port_ = 0;
    cached_address_ = platform::C_socket_address();
}

C_net_connection* CreateNetConnection(const Cstr_w& destination_name, int32_t timeout_ms) {
    C_smart_ptr<platform::C_connection_manager> manager;
    // Attach takes over the reference from creation; the new connection holds its own, so this one
    // can end here.
    manager.Attach(platform::CreateConnectionManager());
    return CreateNetConnection(destination_name, timeout_ms, manager);
}

C_net_connection* CreateNetConnection(const Cstr_w& destination_name, int32_t timeout_ms,
                                      platform::C_connection_manager* manager) {
    return new C_net_connection(destination_name, timeout_ms, manager);
}

void EnumNetDestinations(C_vector<C_net_destination>& out) {
    C_smart_ptr<platform::C_connection_manager> manager;
    manager.Attach(platform::CreateConnectionManager());
    EnumNetDestinations(manager, out);
}

void EnumNetDestinations(platform::C_connection_manager* manager, C_vector<C_net_destination>& out) {
    out.Clear();
    uint8_t id[platform::kDestinationIdSize];
    std::u16string description;
    for (uint32_t i = 0; manager->EnumDestination(i, id, description); ++i) {
        C_net_destination d;
        d.description = description.c_str();
        d.index = int32_t(i);
        out.PushBack(d);
    }
}
