/*
 * Checks the ownership lookup at two levels: first the row matching of socket_table_uid on literal
 * kernel tables, then the way from a live loopback connection to a uid. The table cases name the
 * local end of the wanted socket first, so swapping the two endpoints selects the other end of the
 * same connection. The live test holds both ends in one process, so their owner has to be the
 * effective user.
 */
#include "eklo_core/net/loopback_listener.h"
#include "eklo_core/net/socket_owner.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace eklo::core::net {
namespace {

using namespace std::chrono_literals;

// The address is kept in network byte order and the port as a plain number, so the table shows 7F
// 00 00 01 reversed as 0100007F but the port unchanged as 9C41.
const SocketEndpoint SERVER{QByteArray("\x7f\x00\x00\x01", 4), 0x9C41}; // 127.0.0.1:40001
const SocketEndpoint CLIENT{QByteArray("\x7f\x00\x00\x01", 4), 0xD431}; // 127.0.0.1:54321

// A table as the kernel writes it: the listening socket, the server's and the client's ends of one
// connection (the client's owned by user 1000), and an IPv4 peer in the IPv6 table.
const char TABLE[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:9C41 00000000:0000 0A 00000000:00000000 00:00000000 00000000   501        0 1111 1 0 100 0 0 10 0\n"
    "   1: 0100007F:9C41 0100007F:D431 01 00000000:00000000 00:00000000 00000000   501        0 2222 1 0 20 4 30 10 "
    "-1\n"
    "   2: 0100007F:D431 0100007F:9C41 01 00000000:00000000 00:00000000 00000000  1000        0 3333 1 0 20 4 30 10 "
    "-1\n";
// A mapped address is four 32-bit words, each printed byte-reversed: 0000FFFF appears as FFFF0000.
// The uid 1002 occurs in no row of TABLE, so the result shows which table was read.
const char TABLE6[] =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0000000000000000FFFF00000100007F:D431 0000000000000000FFFF00000100007F:9C41 01 00000000:00000000 "
    "00:00000000 00000000  1002        0 4444 1 0 20 4 30 10 -1\n";

TEST(SocketOwnerTest, TheOwnerIsTheRowWithBothEndsOfThePeersSocket) {
    const SocketEndpoint other_port{CLIENT.address, 0xD432};
    const SocketEndpoint other_host{QByteArray("\x7f\x00\x00\x02", 4), CLIENT.port};
    struct Case {
        const char *what;
        QByteArray table;
        SocketEndpoint local, remote;
        std::optional<unsigned> uid;
    };
    // In the last case one row has a remote end without a port, and the other a local address that
    // is not hexadecimal although its uid column holds 7. Neither may yield an owner.
    const Case cases[] = {
        {"the client's own row", TABLE, CLIENT, SERVER, 1000u},
        {"the server's end of it", TABLE, SERVER, CLIENT, 501u},
        {"another client port", TABLE, other_port, SERVER, std::nullopt},
        {"another client address", TABLE, other_host, SERVER, std::nullopt},
        {"a mapped IPv4 row of the IPv6 table", TABLE6, CLIENT, SERVER, 1002u},
        {"an empty table", "", CLIENT, SERVER, std::nullopt},
        {"a damaged row", "   2: 0100007F:D431 0100007F 01 x\n   3: zz:D431 0100007F:9C41 01 a b c 7\n", CLIENT, SERVER,
         std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(socket_table_uid(c.table, c.local, c.remote), c.uid) << c.what;
}

TEST(SocketOwnerTest, APeerOfThisProcessIsFoundAsThisUser) {
    LoopbackListener listener;
    // An IPv6 socket reaching the IPv4 listener (as Java's sockets do) has a mapped address.
    for (const char *host : {"127.0.0.1", "::ffff:127.0.0.1"}) {
        TcpConnection client = TcpConnection::connect_to(host, listener.port(), 2s);
        TcpConnection server = std::move(*listener.accept(Clock::now() + 2s));
        EXPECT_EQ(peer_endpoint(server), local_endpoint(client)) << host;
        EXPECT_EQ(local_endpoint(server)->port, listener.port()) << host;
#ifdef Q_OS_LINUX
        EXPECT_EQ(loopback_peer_uid(server), static_cast<unsigned>(::geteuid())) << host;
#endif
        // Stands outside the Linux guard, unlike the uid itself: an open connection within one
        // process has to count as the same user on other platforms too.
        EXPECT_TRUE(peer_is_same_user(server)) << host;
    }
    TcpConnection client = TcpConnection::connect_to("127.0.0.1", listener.port(), 2s);
    TcpConnection server = std::move(*listener.accept(Clock::now() + 2s));
    // A closed connection has no ends and no owner.
    client.close();
    server.close();
    EXPECT_FALSE(peer_endpoint(server));
    EXPECT_FALSE(loopback_peer_uid(server));
#ifdef Q_OS_LINUX
    EXPECT_FALSE(peer_is_same_user(server));
#endif
}

} // namespace
} // namespace eklo::core::net
