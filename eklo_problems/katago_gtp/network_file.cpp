/*
 * Collects candidate paths in order of preference, the two fixed names before the folder listings,
 * and returns the first that is a regular file.
 */
#include "eklo_problems/katago_gtp/network_file.h"

#include <QDir>
#include <QFileInfo>

namespace eklo::problems::katago {

QString find_network_file(const QString &working_folder) {
    const QDir base(working_folder);
    QStringList candidates{"katanetwork.gz", "katago/katanetwork.gz"};
    for (const QString &folder : {QStringLiteral("."), QStringLiteral("katago")}) {
        const QDir listed(base.filePath(folder));
        if (!listed.exists()) continue;
        for (const QString &name :
             listed.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
            // The lower-cased copy serves the test alone; the candidate keeps its real spelling
            // for case-sensitive file systems.
            const QString lower = name.toLower();
            // ".bin.gz" ends with ".gz" as well
            if (lower.endsWith(".gz") && lower.contains("network")) candidates.append(folder + '/' + name);
        }
    }
    // A folder named "network.gz" passes the name test and is dropped here.
    for (const QString &candidate : candidates)
        if (QFileInfo(base.filePath(candidate)).isFile()) return candidate;
    return {};
}

} // namespace eklo::problems::katago
