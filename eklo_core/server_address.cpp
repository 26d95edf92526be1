/*
 * Picks the server's base address from the environment or the built-in default, and judges from
 * the scheme and host text alone, without a name lookup, whether an address may carry credentials.
 */
#include "eklo_core/server_address.h"

#include <QStringList>
#include <QUrl>

namespace eklo::core {

QString resolve_server_url() {
    QString url = qEnvironmentVariable(SERVER_URL_ENV);
    if (url.isEmpty()) url = QString::fromLatin1(DEFAULT_SERVER_URL);
    while (url.endsWith('/')) url.chop(1);
    return url;
}

bool is_secure_server_url(const QString &url) {
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (scheme == "https") return true;
    if (scheme != "http") return false;
    const QString host = parsed.host().toLower();
    if (host == "localhost" || host == "::1") return true;
    // 127.0.0.0/8, written as four decimal numbers.
    const QStringList parts = host.split('.');
    if (parts.size() != 4 || parts.front() != "127") return false;
    for (const QString &part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        // toInt accepts a sign, so +1 would pass as 1; the test of the first character refuses it.
        if (!ok || n < 0 || n > 255 || part.isEmpty() || !part.front().isDigit()) return false;
    }
    return true;
}

} // namespace eklo::core
