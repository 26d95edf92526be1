#pragma once
// Who owns the other end of a loopback connection. TCP has no peer credentials (SO_PEERCRED is
// for local sockets), but on Linux the kernel knows the user that created each socket of this
// network namespace. The peer's socket is the one whose local end is our peer's address and whose
// remote end is ours: asked for by that four-tuple over the socket diagnostics netlink (one hash
// lookup), else found in the socket tables "/proc/net/tcp" and "tcp6" (reading them walks every
// bucket of the kernel's tables, some milliseconds).
#include "eklo_core/net/tcp_connection.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace eklo::core::net {

// One end of a TCP connection: the address as its network-order bytes (4 for IPv4; an IPv4
// address mapped into IPv6 counts as IPv4) and the port.
struct SocketEndpoint {
    QByteArray address;
    int port = 0;
    bool operator==(const SocketEndpoint &) const = default;
};

// The ends of a connected socket as the kernel sees them on our side; none when it is not connected.
std::optional<SocketEndpoint> local_endpoint(const TcpConnection &connection);
std::optional<SocketEndpoint> peer_endpoint(const TcpConnection &connection);

// The user id in the row of a socket table text (the format of "/proc/net/tcp" and "tcp6")
// whose local end is `local` and remote end is `remote`; none when no row has both.
std::optional<unsigned> socket_table_uid(QByteArrayView table, const SocketEndpoint &local,
                                         const SocketEndpoint &remote);

// The user id that owns the peer's socket of a loopback connection accepted here; none when the
// kernel does not know it (the peer closed meanwhile) or cannot be asked.
std::optional<unsigned> loopback_peer_uid(const TcpConnection &connection);

// True when the peer's socket belongs to the user this process runs as. Where the system keeps no
// such table (not Linux), every peer passes.
bool peer_is_same_user(const TcpConnection &connection);

} // namespace eklo::core::net
