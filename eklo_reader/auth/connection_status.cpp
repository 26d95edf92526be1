/*
 * Translates connection states to fixed texts and back.
 */
#include "eklo_reader/auth/connection_status.h"

namespace eklo::reader {

QString connection_status_value(ConnectionStatus status) {
    switch (status) {
    case ConnectionStatus::DISCONNECTED: return QStringLiteral("disconnected");
    case ConnectionStatus::CONNECTING: return QStringLiteral("connecting");
    case ConnectionStatus::CONNECTED: return QStringLiteral("connected");
    case ConnectionStatus::AUTHENTICATED: return QStringLiteral("authenticated");
    case ConnectionStatus::ERROR: return QStringLiteral("error");
    }
    // Reached only by a number cast to the enum that matches no state.
    return QStringLiteral("disconnected");
}

ConnectionStatus connection_status_from_value(const QString &value) {
    // Compares against the texts of the function above, so they are written once. A new state must
    // join this list too. Matching is case-sensitive: "Error" gives DISCONNECTED.
    for (ConnectionStatus s : {ConnectionStatus::DISCONNECTED, ConnectionStatus::CONNECTING,
                               ConnectionStatus::CONNECTED, ConnectionStatus::AUTHENTICATED, ConnectionStatus::ERROR})
        if (connection_status_value(s) == value) return s;
    return ConnectionStatus::DISCONNECTED;
}

} // namespace eklo::reader
