#pragma once
// Where the engine's network file is looked for, relative to a working folder.
#include <QString>

namespace eklo::problems::katago {

// The first existing file of: "katanetwork.gz", "katago/katanetwork.gz", then every entry of "."
// and of "katago" (in name order) whose lower-cased name ends with ".gz" and contains "network".
// The path is relative to `working_folder` ("./x.bin.gz", "katago/y.gz"); empty when none.
QString find_network_file(const QString &working_folder);

} // namespace eklo::problems::katago
