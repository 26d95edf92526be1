#pragma once
// The central server's base address, and which addresses may carry passwords and tokens.
#include <QString>

namespace eklo::core {

// The server's base address: "$EKLO_SERVER_URL" when set, otherwise DEFAULT_SERVER_URL.
inline constexpr const char *SERVER_URL_ENV = "EKLO_SERVER_URL";
inline constexpr const char *DEFAULT_SERVER_URL = "https://127.0.0.1:8443";
// Without a trailing slash.
QString resolve_server_url();
// True for https:// addresses, and for http:// ones only when the host is this machine (loopback):
// anything else would send passwords and tokens readable on the way.
bool is_secure_server_url(const QString &url);

} // namespace eklo::core
