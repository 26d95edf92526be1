#pragma once
// Delivery of password reset messages as files in a folder, one owner-only file per message, for a
// mail transfer agent (or an administrator) to pick up. The server sends no mail itself.
#include "apps/eklo_server/core/server_config.h"

namespace eklo::server {

// Writes the message to a new file in dir ("reset-<time>-<random>.txt", first written whole as
// "<name>.tmp", synced and renamed) and returns its path; OSError when it cannot, leaving no file.
QString write_reset_message(const QString &dir, const PasswordResetMessage &message);
// Removes the "<message>.tmp" files a server killed while writing left in dir (they may hold a
// live token), those older than a minute: a younger one may be another server's, being written.
// Returns how many went.
int remove_stale_reset_temporaries(const QString &dir);

} // namespace eklo::server
