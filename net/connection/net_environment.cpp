// The standalone network environment.
#include "net/connection/net_environment.h"

// Creates the connection on the first call and returns the same one until ReleaseConnection drops
// it; the next call makes another.
C_net_connection* C_standalone_net_environment::GetNetConnection() {
    if (!connection_) {
        if (manager_)
            connection_.Attach(CreateNetConnection(destination_name, timeout_ms, manager_));
        else
            connection_.Attach(CreateNetConnection(destination_name, timeout_ms));
    }
    return connection_;
}
