/*
 * Splits and normalises web URLs and decides whether the addresses behind them are globally
 * reachable. split_web_url() does the parsing and raises the errors; normalize_url() and the guard
 * build on it. AddressGuard is meant to be used twice for a fetch: assert_public_url() judges the
 * addresses a host name resolves to before connecting, and check_connected() judges the peer once
 * a connection exists. Both rest on is_global_address(), which reduces IPv6 forms that wrap an
 * IPv4 address to that address before consulting the tables, and both let the one admitted
 * endpoint through.
 */
#include "eklo_knowledge/web_address.h"

#include "eklo_core/errors.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace eklo::knowledge {

namespace {

const QString URL_REQUIRED = QStringLiteral("A public http(s) URL is required");

struct Network {
    const char *prefix;
    int length;
};

// Not globally reachable: the special-purpose registries' entries with "Globally Reachable" false
// (and the shared address space), then the registries' reachable exceptions inside them.
constexpr std::array IPV4_REFUSED{
    Network{"0.0.0.0", 8},      Network{"10.0.0.0", 8},         Network{"100.64.0.0", 10},   Network{"127.0.0.0", 8},
    Network{"169.254.0.0", 16}, Network{"172.16.0.0", 12},      Network{"192.0.0.0", 24},    Network{"192.0.2.0", 24},
    Network{"192.168.0.0", 16}, Network{"198.18.0.0", 15},      Network{"198.51.100.0", 24}, Network{"203.0.113.0", 24},
    Network{"240.0.0.0", 4},    Network{"255.255.255.255", 32}, Network{"224.0.0.0", 4},
};
constexpr std::array IPV4_REACHABLE{Network{"192.0.0.9", 32}, Network{"192.0.0.10", 32}};
constexpr std::array IPV6_REFUSED{
    Network{"::", 128},    Network{"::1", 128},       Network{"64:ff9b:1::", 48}, Network{"100::", 64},
    Network{"2001::", 23}, Network{"2001:db8::", 32}, Network{"2002::", 16},      Network{"3fff::", 20},
    Network{"5f00::", 16}, Network{"fc00::", 7},      Network{"fe80::", 10},      Network{"ff00::", 8},
};
constexpr std::array IPV6_REACHABLE{Network{"2001:1::1", 128},   Network{"2001:1::2", 128}, Network{"2001:3::", 32},
                                    Network{"2001:4:112::", 48}, Network{"2001:20::", 28},  Network{"2001:30::", 28}};

// isInSubnet() is false for an address of the other protocol, so an address has to be tested
// against the tables of its own family.
template <std::size_t N>
bool in_any(const QHostAddress &address, const std::array<Network, N> &networks) {
    for (const Network &n : networks)
        if (address.isInSubnet(QHostAddress(QString::fromLatin1(n.prefix)), n.length)) return true;
    return false;
}

// The IPv4 address carried in the last 32 bits of an IPv6 address that only wraps one: the
// IPv4-compatible form (::/96), the well-known NAT64 prefix (64:ff9b::/96) and the IPv4-translated
// form (::ffff:0:0:0/96). A connection to any of them may reach that IPv4 host.
std::optional<QHostAddress> embedded_ipv4(const QHostAddress &address) {
    static constexpr quint8 PREFIXES[][12] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0},
    };
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    for (const auto &prefix : PREFIXES) {
        if (!std::equal(std::begin(prefix), std::end(prefix), bytes.c)) continue;
        return QHostAddress(quint32(bytes[12]) << 24 | quint32(bytes[13]) << 16 | quint32(bytes[14]) << 8 |
                            quint32(bytes[15]));
    }
    return std::nullopt;
}

bool is_global_ipv4(const QHostAddress &ipv4) { return !in_any(ipv4, IPV4_REFUSED) || in_any(ipv4, IPV4_REACHABLE); }

} // namespace

UrlParts split_web_url(const QString &value) {
    QString rest = value.trimmed();
    const qsizetype colon = rest.indexOf(u':');
    if (colon <= 0) throw core::ValueError(URL_REQUIRED);
    UrlParts parts;
    parts.scheme = rest.left(colon).toLower();
    if (parts.scheme != QLatin1String("http") && parts.scheme != QLatin1String("https"))
        throw core::ValueError(URL_REQUIRED);
    rest = rest.mid(colon + 1);
    if (!rest.startsWith(QLatin1String("//"))) throw core::ValueError(URL_REQUIRED);
    rest = rest.mid(2);
    // The fragment goes first, because it may itself contain "/" or "?" and would otherwise be
    // taken for path or query.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) rest.truncate(hash);
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?') ++end;
    QString authority = rest.left(end);
    rest = rest.mid(end);
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        parts.query = rest.mid(question + 1);
        parts.path = rest.left(question);
    } else {
        parts.path = rest;
    }
    if (authority.contains(u'@')) throw core::ValueError(QStringLiteral("URLs containing credentials are not allowed"));
    QString port_text;
    // An IPv6 host is full of colons, so the port is looked for after the closing bracket:
    // "[::1]:8080" gives host ::1 and port text 8080.
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0) throw core::ValueError(URL_REQUIRED);
        parts.host = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(u':')) throw core::ValueError(URL_REQUIRED);
        port_text = after.mid(1);
    } else if (const qsizetype p = authority.lastIndexOf(u':'); p >= 0) {
        parts.host = authority.left(p);
        port_text = authority.mid(p + 1);
    } else {
        parts.host = authority;
    }
    parts.host = parts.host.toLower();
    if (parts.host.isEmpty()) throw core::ValueError(URL_REQUIRED);
    // An empty port text, as in "example.org:", counts as no port.
    if (!port_text.isEmpty()) {
        bool ok = false;
        const int port = port_text.toInt(&ok);
        bool digits = true;
        // toInt() also accepts a sign, as in "+80", and isDigit() accepts digits of other scripts;
        // the two tests together leave plain 0 to 9.
        for (const QChar c : port_text) digits = digits && c.isDigit() && c.unicode() < 128;
        if (!ok || !digits || port > 65535) throw core::ValueError("Invalid port in URL: " + port_text);
        const int default_port = parts.scheme == QLatin1String("http") ? 80 : 443;
        // The default depends on the scheme: 443 is dropped for https but kept for http.
        if (port != default_port) parts.port = port;
    }
    return parts;
}

QString normalize_url(const QString &value) {
    const UrlParts parts = split_web_url(value);
    // Puts back the brackets split_web_url() removed; without them the colons of an IPv6 host
    // would run into the port.
    QString out = parts.scheme + "://" + (parts.host.contains(u':') ? "[" + parts.host + "]" : parts.host);
    if (parts.port) out += ":" + QString::number(*parts.port);
    out += parts.path.isEmpty() ? QStringLiteral("/") : parts.path;
    if (!parts.query.isEmpty()) out += "?" + parts.query;
    return out;
}

bool is_global_address(const QHostAddress &address) {
    bool ipv4 = false; // an IPv4 address, or an IPv6 one mapping it
    const quint32 v4 = address.toIPv4Address(&ipv4);
    if (ipv4) return is_global_ipv4(QHostAddress(v4));
    if (address.protocol() != QAbstractSocket::IPv6Protocol) return false;
    if (const auto carried = embedded_ipv4(address)) return is_global_ipv4(*carried);
    return !in_any(address, IPV6_REFUSED) || in_any(address, IPV6_REACHABLE);
}

QList<QHostAddress> resolve_stream_host(const QString &host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo() may list the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const QByteArray name = host.toUtf8(), service = QByteArray::number(port);
    if (getaddrinfo(name.constData(), service.constData(), &hints, &found) != 0) return {};
    QList<QHostAddress> out;
    for (addrinfo *a = found; a; a = a->ai_next) out.append(QHostAddress(a->ai_addr));
    freeaddrinfo(found);
    return out;
}

bool AddressGuard::admitted(const QHostAddress &address, int port) const {
    return admitted_ && admitted_->address.isEqual(address, QHostAddress::TolerantConversion) &&
           admitted_->port == port;
}

void AddressGuard::assert_public_url(const QString &url) const {
    const UrlParts parts = split_web_url(url);
    const int port = parts.port.value_or(443);
    const QList<QHostAddress> addresses = resolver_(parts.host, port);
    if (addresses.isEmpty()) throw core::ValueError("Cannot resolve web source host: " + parts.host);
    // One refused address is enough to refuse the URL, since a connection may be made to whichever
    // of them the client picks.
    for (const QHostAddress &address : addresses)
        if (!is_global_address(address) && !admitted(address, port))
            throw core::ValueError("Non-public web source address is not allowed: " + address.toString());
}

// Judges the peer itself, because a name may resolve differently between the earlier check and the
// connection. Text that is not an address parses to a null QHostAddress and is refused.
void AddressGuard::check_connected(const QString &address, int port) const {
    const QHostAddress peer(address);
    if (peer.isNull() || (!is_global_address(peer) && !admitted(peer, port)))
        throw core::ValueError("Non-public web source address is not allowed: " + address);
}

void assert_public_url(const QString &url) { AddressGuard().assert_public_url(url); }

} // namespace eklo::knowledge
