#pragma once

#include <sys/types.h>

#include <optional>

// Who is at the other end of a local socket, so the message window takes frames only
// from processes of its own user.
namespace PeerCredentials {

// The user id of the peer of a connected local socket; nothing when it cannot be read.
std::optional<uid_t> PeerUid(int socketDescriptor);

// A peer is let in only when its user is known and is our own.
bool Accepts(std::optional<uid_t> peer, uid_t self);

} // namespace PeerCredentials
