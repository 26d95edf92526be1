/*
 * Writes password reset messages as files and clears away temporaries left by interrupted writes.
 * write_reset_message writes the text to a temporary beside the target and renames it into place;
 * remove_stale_reset_temporaries recognises leftovers by the same name format, so the two must
 * change together.
 */
#include "apps/eklo_server/core/mail_dir_delivery.h"

#include "apps/eklo_server/core/api_service.h"
#include "apps/eklo_server/core/crypto_util.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace eklo::server {

QString write_reset_message(const QString &dir, const PasswordResetMessage &m) {
    if (!QDir().mkpath(dir)) throw core::OSError(QStringLiteral("Cannot create the mail folder ") + dir);
    // The time has a resolution of one second; six random bytes, 12 hex digits, keep messages of
    // the same second apart.
    const QString name = QStringLiteral("reset-%1-%2.txt")
                             .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmss")),
                                  QString::fromLatin1(random_bytes(6).toHex()));
    const QString path = QDir(dir).filePath(name);
    // One arg call replaces the four places in a single pass, so a %3 inside a user name stays
    // plain text.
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
        // The temporary holds a live token, so it is removed before the error goes on to the
        // caller.
        QFile::remove(temp);
        throw;
    }
    return path;
}

int remove_stale_reset_temporaries(const QString &dir) {
    // Other .tmp files in the folder do not match and are left alone.
    static const QRegularExpression own(QStringLiteral("^reset-\\d{8}T\\d{6}-[0-9a-f]{12}\\.txt\\.tmp$"));
    constexpr qint64 STALE_SECONDS = 60;
    const QDateTime stale_before = QDateTime::currentDateTimeUtc().addSecs(-STALE_SECONDS);
    int removed = 0;
    for (const QFileInfo &file : QDir(dir).entryInfoList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden)) {
        if (!own.match(file.fileName()).hasMatch() || file.lastModified().toUTC() >= stale_before) continue;
        // A file that cannot be removed is not counted, and the loop goes on.
        if (QFile::remove(file.absoluteFilePath())) ++removed;
    }
    return removed;
}

} // namespace eklo::server
