/*
 * Finds the settings file of the 101weiqi mirror and leaves its reading to the GoProblems reader,
 * rewording that reader's errors.
 */
#include "eklo_problems/unified_editor/weiqi101_config.h"

#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_problems/goproblems_problems/goproblems_config.h"

#include <QDir>
#include <QFileInfo>

namespace eklo::problems::weiqi101 {

QString db_config_path() {
    return QDir(core::user_data_dir(QStringLiteral("weiqi101_problems")))
        .filePath(QStringLiteral("weiqi101_db_config.json"));
}

QVariantMap get_db_config(const QString &path) {
    // A folder at this path counts as missing too.
    if (!QFileInfo(path).isFile()) {
        throw core::FileNotFoundError(QStringLiteral("101weiqi mirror settings not found: %1").arg(path));
    }
    try {
        return goproblems::get_db_config(path);
    } catch (const core::ValueError &e) {
        QString message = e.message();
        // Only this phrase is swapped, so the rest of the message is kept. The match depends on
        // the exact wording used by the GoProblems reader.
        message.replace(QStringLiteral("Invalid GoProblems database settings"),
                        QStringLiteral("Invalid 101weiqi database settings"));
        throw core::ValueError(message);
    }
}

} // namespace eklo::problems::weiqi101
