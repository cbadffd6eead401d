// The Linux connection manager: there is nothing to dial, so the one destination is always connected.
#include "base/platform/net_connection_manager.h"

#include <cstring>

namespace platform {

namespace {

// Any fixed value: the identifier only has to be the same on every enumeration.
const uint8_t kInternetId[kDestinationIdSize] = {'t', 'u', 'n', 'e', 'l', 'o', 'f', 't',
                                                 'i', 'n', 't', 'e', 'r', 'n', 'e', 't'};

class C_linux_connection_manager : public C_connection_manager {
public:
    bool Establish(const uint8_t*, T_connection_handle& handle) override {
        handle = ++last_handle_ ? last_handle_ : ++last_handle_;
        return true;
    }
    bool QueryStatus(T_connection_handle, uint32_t& status) override {
        status = kConnectionConnected;
        return true;
    }
    void ReleaseConnection(T_connection_handle, uint32_t) override {}
    bool EnumDestination(uint32_t index, uint8_t* id, std::u16string& description) override {
        if (index != 0)
            return false;
        std::memcpy(id, kInternetId, sizeof(kInternetId));
        description = u"The Internet";
        return true;
    }
    bool ResolveHost(const char* host, int port, C_socket_address& address) override {
        return ResolveHostAddress(host, port, address);
    }
    C_stream_socket* CreateSocket() override { return CreateStreamSocket(); }

private:
    T_connection_handle last_handle_ = 0;
};

} // namespace

C_connection_manager* CreateConnectionManager() {
    return new C_linux_connection_manager;
}

} // namespace platform
