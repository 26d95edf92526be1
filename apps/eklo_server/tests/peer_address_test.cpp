/*
 * Turns address text into socket addresses and checks the printed form and the limit key that
 * peer_address derives from them. IPv4 peers keep their whole address as the key, IPv6 peers are
 * reduced to their /64.
 */
#include "apps/eklo_server/core/peer_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

using namespace eklo::server;

namespace {

sockaddr_storage address_of(const char *text) {
    sockaddr_storage ss{};
    if (inet_pton(AF_INET, text, &reinterpret_cast<sockaddr_in &>(ss).sin_addr) == 1) {
        ss.ss_family = AF_INET;
    } else {
        EXPECT_EQ(inet_pton(AF_INET6, text, &reinterpret_cast<sockaddr_in6 &>(ss).sin6_addr), 1) << text;
        ss.ss_family = AF_INET6;
    }
    return ss;
}

} // namespace

TEST(PeerAddresses, IPv6PeersAreCountedPerSlash64) {
    const struct {
        const char *address;
        const char *text;
        const char *limit_key;
    } cases[] = {
        {"127.0.0.2", "127.0.0.2", "127.0.0.2"},
        {"::ffff:10.1.2.3", "10.1.2.3", "10.1.2.3"},
        {"::1", "::1", "::/64"},
        {"2001:db8:1:2::5", "2001:db8:1:2::5", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff:1:2:3", "2001:db8:1:2:ffff:1:2:3", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::5", "2001:db8:1:3::5", "2001:db8:1:3::/64"},
        {"fe80::1:2:3:4", "fe80::1:2:3:4", "fe80::/64"},
    };
    for (const auto &c : cases) {
        const PeerAddress peer = peer_address(address_of(c.address));
        EXPECT_EQ(peer.text, c.text);
        EXPECT_EQ(peer.limit_key, c.limit_key) << c.address;
    }
}
