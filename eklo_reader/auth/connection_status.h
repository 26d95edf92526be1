#pragma once
// The states of the reader's connection to the central server.
#include <QString>

namespace eklo::reader {

enum class ConnectionStatus { DISCONNECTED, CONNECTING, CONNECTED, AUTHENTICATED, ERROR };

// "disconnected", "connecting", "connected", "authenticated", "error".
QString connection_status_value(ConnectionStatus status);
// The state of a value above; unknown values give DISCONNECTED.
ConnectionStatus connection_status_from_value(const QString &value);

} // namespace eklo::reader
