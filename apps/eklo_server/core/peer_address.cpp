/*
 * Turns a socket address into the text to log and the key to count limits under; both stay empty
 * for a family other than IPv4 and IPv6.
 */
#include "apps/eklo_server/core/peer_address.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace eklo::server {

PeerAddress peer_address(const sockaddr_storage &address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(address).sin_addr, text, sizeof text);
        return {text, text};
    }
    if (address.ss_family != AF_INET6) return {};
    const in6_addr &a6 = reinterpret_cast<const sockaddr_in6 &>(address).sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&a6)) {
        inet_ntop(AF_INET, &a6.s6_addr[12], text, sizeof text);
        return {text, text};
    }
    inet_ntop(AF_INET6, &a6, text, sizeof text);
    in6_addr network = a6;
    // Clears bytes 8 to 15, the half a client can vary: 2001:db8::5 becomes 2001:db8::, giving the
    // key 2001:db8::/64.
    std::memset(&network.s6_addr[8], 0, 8);
    char prefix[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &network, prefix, sizeof prefix);
    return {text, std::string(prefix) + "/64"};
}

} // namespace eklo::server
