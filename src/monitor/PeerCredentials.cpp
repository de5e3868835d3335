#include "monitor/PeerCredentials.h"

#include <sys/socket.h>

namespace PeerCredentials {

std::optional<uid_t> PeerUid(int socketDescriptor)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (socketDescriptor < 0
        || getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
        || size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

bool Accepts(std::optional<uid_t> peer, uid_t self)
{
    return peer && *peer == self;
}

} // namespace PeerCredentials
