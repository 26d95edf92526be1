#include "apps/eklo_server/core/mail_dir_delivery.h"

#include "apps/eklo_server/core/api_service.h"
#include "apps/eklo_server/core/crypto_util.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace eklo::server {

QString write_reset_message(const QString &dir, const PasswordResetMessage &m) {
    if (!QDir().mkpath(dir)) throw core::OSError(QStringLiteral("Cannot create the mail folder ") + dir);
    const QString name = QStringLiteral("reset-%1-%2.txt")
                             .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmss")),
                                  QString::fromLatin1(random_bytes(6).toHex()));
    const QString path = QDir(dir).filePath(name);
    const QString text = QStringLiteral("To: %1%2\nSubject: Eklo password reset\n\n"
                                        "A new password was asked for the Eklo account %1.\n"
                                        "Reset token (valid until %3, usable once):\n%4\n\n"
                                        "If you did not ask for this, ignore this message.\n")
                             .arg(m.username,
                                  m.email.isEmpty() ? QString() : QStringLiteral(" <") + m.email + QLatin1Char('>'),
                                  iso_time(m.expires_at), m.token);
    // Written whole under a name the pick-up does not take, synced, then renamed: a full folder or
    // a crash leaves no empty or cut message under a message's name.
    const QString temp = core::write_temp_beside(path, text.toUtf8(), 0600);
    try {
        core::commit_temp_file(temp, path);
    } catch (const core::Error &) {
        QFile::remove(temp);
        throw;
    }
    return path;
}

} // namespace eklo::server
