/*
 * Finds the user behind a connection's peer by reading both ends from our socket, swapping them
 * and looking up the socket that has them that way round. loopback_peer_uid() asks netlink first
 * and reads the socket tables when that question could not be settled. Both ways need endpoints in
 * one form: address bytes in network order, mapped addresses cut to 4 bytes, ports in host order.
 * On Linux, peer_is_same_user() treats an unknown owner as a different user.
 */
#include "eklo_core/net/socket_owner.h"

#include <QList>

#ifdef Q_OS_LINUX
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#endif

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace eklo::core::net {

namespace {

std::optional<SocketEndpoint> endpoint_of(const sockaddr_storage &address) {
    if (address.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
        return SocketEndpoint{QByteArray(reinterpret_cast<const char *>(&v4.sin_addr), 4), ntohs(v4.sin_port)};
    }
    if (address.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
        QByteArray bytes(reinterpret_cast<const char *>(&v6.sin6_addr), 16);
        // A mapped address is ten zero bytes, two 0xff bytes and the four IPv4 bytes. Keeping the
        // last four makes it equal to the endpoint an AF_INET socket gives for the same address.
        if (bytes.startsWith(QByteArray(10, '\0') + QByteArray(2, '\xff'))) bytes = bytes.right(4);
        return SocketEndpoint{bytes, ntohs(v6.sin6_port)};
    }
    return std::nullopt;
}

std::optional<SocketEndpoint> name_of(const TcpConnection &connection, bool peer) {
    if (!connection.is_open()) return std::nullopt;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int r = peer ? ::getpeername(connection.fd(), reinterpret_cast<sockaddr *>(&address), &length)
                       : ::getsockname(connection.fd(), reinterpret_cast<sockaddr *>(&address), &length);
    if (r != 0) return std::nullopt;
    return endpoint_of(address);
}

// "0100007F:1F90" (the kernel prints each 32-bit word of the address as it lies in memory, in hex)
// into an endpoint; none when it does not read.
std::optional<SocketEndpoint> parse_table_endpoint(const QByteArray &field) {
    const qsizetype colon = field.indexOf(':');
    // Eight hex digits are the single word of an IPv4 address, 32 are the four words of an IPv6
    // one.
    if (colon != 8 && colon != 32) return std::nullopt;
    QByteArray bytes;
    for (qsizetype at = 0; at < colon; at += 8) {
        bool ok = false;
        const quint32 word = field.mid(at, 8).toUInt(&ok, 16);
        if (!ok) return std::nullopt;
        // Storing the number back restores the bytes the kernel printed it from: on a
        // little-endian machine "0100007F" is 0x0100007F and lies in memory as 7f 00 00 01, which
        // is network order.
        bytes.append(reinterpret_cast<const char *>(&word), 4);
    }
    bool ok = false;
    // Unlike the address, the port is printed as a plain number, so it needs no byte swap: "1F90"
    // is 8080.
    const int port = field.mid(colon + 1).toInt(&ok, 16);
    if (!ok || field.size() - colon - 1 != 4) return std::nullopt;
    if (bytes.size() == 16 && bytes.startsWith(QByteArray(10, '\0') + QByteArray(2, '\xff'))) bytes = bytes.right(4);
    return SocketEndpoint{bytes, port};
}

// A path that cannot be opened gives empty text, which has no rows, so the search in it ends as
// not found.
QByteArray read_whole(const char *path) {
    // The tables report a size of 0, so read to the end.
    QByteArray text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) text.append(chunk, n);
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    ::close(fd);
    return text;
}

#ifdef Q_OS_LINUX
// The owner of the IPv4 TCP socket with these ends, asked of the kernel by its four-tuple. Not
// found: nullopt in the inner optional; the question could not be asked: nullopt.
std::optional<std::optional<unsigned>> diagnostics_uid(const SocketEndpoint &local, const SocketEndpoint &remote) {
    // The request below is laid out for IPv4 alone; other ends are left to the tables.
    if (local.address.size() != 4 || remote.address.size() != 4) return std::nullopt;
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return std::nullopt;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST; // one socket by its ends, not a dump
    ask.request.sdiag_family = AF_INET;
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_states = ~0U;
    // The kernel wants ports and addresses in network order. The ports are converted back to it
    // here, while the address bytes are already kept that way.
    ask.request.id.idiag_sport = htons(static_cast<uint16_t>(local.port));
    ask.request.id.idiag_dport = htons(static_cast<uint16_t>(remote.port));
    std::memcpy(ask.request.id.idiag_src, local.address.constData(), 4);
    std::memcpy(ask.request.id.idiag_dst, remote.address.constData(), 4);
    // The peer socket's cookie is not known, so the match goes by the ends alone.
    ask.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    // Stays empty unless the kernel gives a verdict, so a failed send or receive sends the caller
    // on to the tables.
    std::optional<std::optional<unsigned>> answer;
    if (::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) ==
        ssize_t(sizeof ask)) {
        // The message headers are read in place through a cast, so the buffer needs their
        // alignment.
        alignas(nlmsghdr) char reply[8192];
        ssize_t n = -1;
        do n = ::recv(fd, reply, sizeof reply, 0);
        while (n < 0 && errno == EINTR);
        for (auto *h = reinterpret_cast<nlmsghdr *>(reply); n > 0 && NLMSG_OK(h, size_t(n)); h = NLMSG_NEXT(h, n)) {
            // The length is checked before the payload is read, since a shorter message would not
            // hold a whole inet_diag_msg.
            if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                answer = std::optional<unsigned>(static_cast<const inet_diag_msg *>(NLMSG_DATA(h))->idiag_uid);
                break;
            }
            if (h->nlmsg_type == NLMSG_ERROR && h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
                // No such socket is an answer; any other refusal leaves the question to the tables.
                if (static_cast<const nlmsgerr *>(NLMSG_DATA(h))->error == -ENOENT) answer = std::optional<unsigned>();
                break;
            }
        }
    }
    ::close(fd);
    return answer;
}
#endif

} // namespace

std::optional<SocketEndpoint> local_endpoint(const TcpConnection &connection) { return name_of(connection, false); }
std::optional<SocketEndpoint> peer_endpoint(const TcpConnection &connection) { return name_of(connection, true); }

std::optional<unsigned> socket_table_uid(QByteArrayView table, const SocketEndpoint &local,
                                         const SocketEndpoint &remote) {
    // Row: "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ..."
    for (const QByteArray &line : QByteArray(table.data(), table.size()).split('\n')) {
        // simplified() folds the column padding into single spaces, which fixes the indexes: 1 is
        // the local end, 2 the remote end, 7 the uid.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Drops the heading, whose first field has no colon, and the empty piece after the last
        // newline.
        if (fields.size() < 8 || !fields[0].endsWith(':')) continue;
        // A field that does not parse gives nullopt, which never equals an endpoint, so such a row
        // is passed over.
        if (parse_table_endpoint(fields[1]) != local || parse_table_endpoint(fields[2]) != remote) continue;
        bool ok = false;
        const unsigned uid = fields[7].toUInt(&ok);
        if (ok) return uid;
    }
    return std::nullopt;
}

// A "no such socket" verdict from netlink also ends the search: the inner optional is then empty
// and is returned as it is, without reading the tables.
std::optional<unsigned> loopback_peer_uid(const TcpConnection &connection) {
    const auto ours = local_endpoint(connection);
    const auto theirs = peer_endpoint(connection);
    if (!ours || !theirs) return std::nullopt;
        // The peer's socket: its local end is our peer, its remote end is us.
#ifdef Q_OS_LINUX
    if (const auto asked = diagnostics_uid(*theirs, *ours)) return *asked;
#endif
    // The second table matters for IPv4 peers too: an IPv6 socket that talks to an IPv4 address is
    // listed there, with mapped addresses.
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        if (auto uid = socket_table_uid(read_whole(table), *theirs, *ours)) return uid;
    }
    return std::nullopt;
}

bool peer_is_same_user(const TcpConnection &connection) {
#ifdef Q_OS_LINUX
    const auto uid = loopback_peer_uid(connection);
    // The effective user id is compared, not the real one, as the two can differ in a process that
    // switched users.
    return uid && *uid == static_cast<unsigned>(::geteuid());
#else
    (void)connection;
    return true;
#endif
}

} // namespace eklo::core::net
