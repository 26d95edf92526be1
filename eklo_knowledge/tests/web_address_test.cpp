/*
 * Checks which web addresses may be fetched, in three steps that build on each other: a URL is
 * brought to one normal form, a single IP address is judged public or not, and the guard joins the
 * two by resolving the host and judging each address it gets. The cases are tables of input and
 * expected outcome, where error_text turns a thrown error into its type and message, or gives "no
 * error". Most guard cases use a resolver backed by a fixed table, so they need no network.
 */
#include "eklo_knowledge/tests/error_text.h"
#include "eklo_knowledge/web_address.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

namespace eklo::knowledge {
namespace {

using testing::error_text;

// Scheme and host are lowered while path and query keep their case. A port is dropped only if it
// is the default of that very scheme: 443 goes from https but stays on http. Outer spaces and the
// fragment are removed, and an empty path becomes a slash.
TEST(NormalizeUrl, CaseDefaultPortsPathQueryAndFragment) {
    const struct {
        const char *url;
        QString outcome;
    } cases[] = {
        {"  HTTP://Example.COM:80", "http://example.com/"},
        {"https://Go.Example:443/Path/A?x=1&y=%20#top", "https://go.example/Path/A?x=1&y=%20"},
        {"https://go.example:8443/a", "https://go.example:8443/a"},
        {"http://go.example:443/", "http://go.example:443/"},
        {"http://[2001:DB8::1]:8080/x", "http://[2001:db8::1]:8080/x"},
        {"http://go.example/#only", "http://go.example/"},
        {"ftp://go.example/file", "ValueError: A public http(s) URL is required"},
        {"go.example/page", "ValueError: A public http(s) URL is required"},
        {"http:///path", "ValueError: A public http(s) URL is required"},
        {"https://user@go.example/", "ValueError: URLs containing credentials are not allowed"},
        {"https://user:pw@go.example/", "ValueError: URLs containing credentials are not allowed"},
        {"https://go.example:99999/", "ValueError: Invalid port in URL: 99999"},
        {"https://go.example:8o/", "ValueError: Invalid port in URL: 8o"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        QString outcome;
        const QString error = error_text([&] { outcome = normalize_url(c.url); });
        // One column holds both kinds of outcome: the normalized URL if nothing was thrown, else
        // the error text.
        EXPECT_EQ(error == "no error" ? outcome : error, c.outcome);
    }
}

TEST(GlobalAddress, SpecialPurposeRegistries) {
    const struct {
        const char *address;
        bool global;
    } cases[] = {
        {"8.8.8.8", true},
        {"93.184.216.34", true},
        {"0.1.2.3", false},
        {"10.1.2.3", false},
        {"100.64.0.1", false},
        {"100.127.255.255", false},
        {"100.128.0.1", true},
        {"127.0.0.1", false},
        {"169.254.1.1", false},
        {"172.16.0.1", false},
        {"172.32.0.1", true},
        {"192.0.0.8", false},
        {"192.0.0.9", true},
        {"192.0.0.10", true},
        {"192.0.2.1", false},
        {"192.168.1.1", false},
        {"198.19.0.1", false},
        {"198.51.100.7", false},
        {"203.0.113.9", false},
        {"240.0.0.1", false},
        {"255.255.255.255", false},
        {"224.0.0.1", false},
        {"2606:4700::1111", true},
        {"::", false},
        {"::1", false},
        {"::ffff:127.0.0.1", false},
        {"::ffff:8.8.8.8", true},
        {"64:ff9b:1::1", false},
        {"64:ff9b::808:808", true},
        {"100::1", false},
        {"2001:2::1", false},
        {"2001:1::1", true},
        {"2001:3::1", true},
        {"2001:20::1", true},
        {"2001:db8::1", false},
        {"2002::1", false},
        {"fc00::1", false},
        {"fd12::1", false},
        {"fe80::1", false},
        {"ff02::1", false},
        // IPv4 addresses wrapped in IPv6 forms other than the mapped one.
        {"::127.0.0.1", false},
        {"::10.0.0.7", false},
        {"::8.8.8.8", true},
        {"64:ff9b::7f00:1", false},
        {"64:ff9b::c0a8:101", false},
        {"64:ff9b::a9fe:a9fe", false},
        {"::ffff:0:7f00:1", false},
        {"::ffff:0:808:808", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(is_global_address(QHostAddress(QString::fromLatin1(c.address))), c.global);
    }
}

TEST(AddressGuard, EveryResolvedAddressMustBePublic) {
    // The keys are in lower case, so "PUBLIC.example" is found only if the guard normalizes the
    // URL before it resolves the host.
    const QHash<QString, QList<QHostAddress>> dns{
        {"public.example", {QHostAddress("93.184.216.34"), QHostAddress("2606:4700::1111")}},
        {"mixed.example", {QHostAddress("93.184.216.34"), QHostAddress("10.0.0.7")}},
        {"cgnat.example", {QHostAddress("100.64.3.4")}},
        {"mapped.example", {QHostAddress("::ffff:192.168.0.1")}},
        {"local.example", {QHostAddress("127.0.0.1")}},
    };
    QList<std::pair<QString, int>> asked;
    // The lambda refers to the table and the list above, so both must outlive the guard.
    const AddressGuard guard([&](const QString &host, int port) {
        asked.append({host, port});
        // An unknown host yields an empty list, which the guard must report as unresolvable and
        // not accept for want of a bad address.
        return dns.value(host);
    });
    const struct {
        const char *url;
        QString outcome;
    } cases[] = {
        {"https://PUBLIC.example/a", "no error"},
        {"http://public.example:8080/a", "no error"},
        {"https://mixed.example/", "ValueError: Non-public web source address is not allowed: 10.0.0.7"},
        {"https://cgnat.example/", "ValueError: Non-public web source address is not allowed: 100.64.3.4"},
        {"https://mapped.example/", "ValueError: Non-public web source address is not allowed: ::ffff:192.168.0.1"},
        {"https://local.example/", "ValueError: Non-public web source address is not allowed: 127.0.0.1"},
        {"https://nowhere.example/", "ValueError: Cannot resolve web source host: nowhere.example"},
        {"https://u@public.example/", "ValueError: URLs containing credentials are not allowed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        // For the mixed host the first address is public and the second private: one private
        // address is enough to refuse, and the message names that one.
        EXPECT_EQ(error_text([&] { guard.assert_public_url(c.url); }), c.outcome);
    }
    // The credentials are refused before anything is resolved; a missing port asks for 443.
    EXPECT_EQ(asked.size(), 7);
    // Seven of the eight cases reach the resolver, including the host that it does not know.
    EXPECT_EQ(asked[0], (std::pair<QString, int>{"public.example", 443}));
    EXPECT_EQ(asked[1], (std::pair<QString, int>{"public.example", 8080}));

    // The exception is for one pair of address and port. The same address on port 8124 is refused
    // as before.
    const AddressGuard fixture([&](const QString &host, int) { return dns.value(host); },
                               AdmittedEndpoint{QHostAddress("127.0.0.1"), 8123});
    EXPECT_EQ(error_text([&] { fixture.assert_public_url("http://local.example:8123/"); }), "no error");
    EXPECT_EQ(error_text([&] { fixture.assert_public_url("http://local.example:8124/"); }),
              "ValueError: Non-public web source address is not allowed: 127.0.0.1");
    // Judges the address of a connection, given as text, without asking the resolver. The admitted
    // pair passes here too, but not the same address on port 80.
    EXPECT_EQ(error_text([&] { fixture.check_connected("127.0.0.1", 8123); }), "no error");
    EXPECT_EQ(error_text([&] { fixture.check_connected("127.0.0.1", 80); }),
              "ValueError: Non-public web source address is not allowed: 127.0.0.1");
    // This guard admits no endpoint, so loopback is refused in its IPv6 form as well.
    EXPECT_EQ(error_text([&] { guard.check_connected("::1", 443); }),
              "ValueError: Non-public web source address is not allowed: ::1");
}

TEST(AddressGuard, LiteralIpv6HostsWrappingLoopbackAreRefused) {
    // Through the system resolver, as a fetch would go: numeric hosts need no name service.
    for (const char *host : {"::127.0.0.1", "64:ff9b::7f00:1", "::ffff:127.0.0.1"}) {
        SCOPED_TRACE(host);
        // The brackets keep the colons of an IPv6 address apart from the colon before the port.
        const QString url = QStringLiteral("http://[%1]:8080/").arg(QLatin1String(host));
        // Only the start is compared, which leaves open how the address is spelled in the message.
        EXPECT_TRUE(error_text([&] {
                        assert_public_url(url);
                    }).startsWith("ValueError: Non-public web source address is not allowed: "));
        // The check of the connected address must refuse these forms on its own, without relying
        // on the URL check before it.
        EXPECT_NE(error_text([&] { AddressGuard().check_connected(QLatin1String(host), 8080); }), "no error");
    }
}

} // namespace
} // namespace eklo::knowledge
