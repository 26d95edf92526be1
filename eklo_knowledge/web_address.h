#pragma once
// The address guard of web fetches: URL normalisation, the test for globally reachable addresses
// (the IANA IPv4 and IPv6 special-purpose registries, plus 100.64.0.0/10), and the check that
// every address a host resolves to is public.
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace eklo::knowledge {

// scheme "://" host [":" port] path ["?" query], scheme and host lower-cased, the default port
// (80, 443) dropped, an empty path as "/", the fragment dropped. ValueError: "A public http(s) URL
// is required", "URLs containing credentials are not allowed", "Invalid port in URL: <port>".
QString normalize_url(const QString &value);

struct UrlParts {
    QString scheme, host; // host without brackets, lower case
    std::optional<int> port;
    QString path, query;
};
// The parts of a URL that normalize_url accepts (same errors).
UrlParts split_web_url(const QString &value);

// False for every address the registries mark as not globally reachable, for 100.64.0.0/10, and
// for multicast; an IPv6 address that wraps an IPv4 one (mapped, compatible, translated or under
// the NAT64 prefix 64:ff9b::/96) is judged by the IPv4 address it carries.
bool is_global_address(const QHostAddress &address);

// The addresses of a host for stream connections to the port; empty when it cannot be resolved.
using HostResolver = std::function<QList<QHostAddress>(const QString &host, int port)>;
QList<QHostAddress> resolve_stream_host(const QString &host, int port);

// One address and port let through although not public: the local test server of a fixture. Only
// code can make one (no setting reaches it).
struct AdmittedEndpoint {
    QHostAddress address;
    int port = 0;
};

class AddressGuard {
public:
    explicit AddressGuard(HostResolver resolver = resolve_stream_host,
                          std::optional<AdmittedEndpoint> admitted = std::nullopt)
        : resolver_(std::move(resolver)), admitted_(std::move(admitted)) {}

    // Normalises the URL and resolves its host (the explicit port, else 443). ValueError "Cannot
    // resolve web source host: <host>", "Non-public web source address is not allowed: <address>".
    void assert_public_url(const QString &url) const;
    // The same refusal for the address a connection actually reached.
    void check_connected(const QString &address, int port) const;

private:
    bool admitted(const QHostAddress &address, int port) const;

    HostResolver resolver_;
    std::optional<AdmittedEndpoint> admitted_;
};

// With the system resolver and nothing admitted.
void assert_public_url(const QString &url);

} // namespace eklo::knowledge
