/*
 * Passes one path on as a family without answers, so no branches arise.
 */
#include "eklo_problems/ingest/dgr/dgr_converter.h"

#include "eklo_problems/ingest/dgr/dgr_family_sgf.h"

namespace eklo::problems::dgr {

QString dgr_to_sgf_text(const QString &path) { return dgr_family_to_sgf(DgrFamily{path, QStringList{path}, {}}); }

} // namespace eklo::problems::dgr
