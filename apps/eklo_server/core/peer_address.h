#pragma once
// A client's address as the server logs it and as it counts connections: one IPv6 client can use a
// whole /64 network, so IPv6 peers are counted per /64 and IPv4 peers per address.
#include <string>
#include <sys/socket.h>

namespace eklo::server {

struct PeerAddress {
    std::string text;      // "127.0.0.1", "2001:db8::5" (an IPv4-mapped IPv6 address as IPv4)
    std::string limit_key; // the address for IPv4, "<first 64 bits>::/64" for IPv6
};

PeerAddress peer_address(const sockaddr_storage &address);

} // namespace eklo::server
