#include "eklo_book/generator/legacy/mav_life_death_import.h"

#include "eklo_book/db/bookshelf_path.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFileInfo>

namespace eklo::book {

QString mav_life_death_default_dgr_folder() {
    return QFileInfo(default_bookshelf_path()).dir().filePath(QStringLiteral("MavAllL&Dv1_DGR"));
}

QString run_mav_life_death_import(const MavImportRequest &) {
    throw core::RuntimeError(QStringLiteral("Life-and-death import: not built yet."));
}

} // namespace eklo::book
