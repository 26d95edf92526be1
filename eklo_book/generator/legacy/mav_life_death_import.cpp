/*
 * Thin bridge that copies the generator's request into the book editor's import request and
 * returns only the summary text of the run.
 */
#include "eklo_book/generator/legacy/mav_life_death_import.h"

#include "eklo_book/db/bookshelf_path.h"
#include "eklo_book/editor/slots/mav_life_death_diagram_import.h"

#include <QDir>
#include <QFileInfo>

namespace eklo::book {

QString mav_life_death_default_dgr_folder() {
    // Sits beside the bookshelf file: /data/shelf.db gives a folder directly under /data.
    return QFileInfo(default_bookshelf_path()).dir().filePath(QStringLiteral("MavAllL&Dv1_DGR"));
}

QString run_mav_life_death_import(const MavImportRequest &request) {
    editor::mav_life_death::ImportRequest run;
    run.book_id = request.book_id;
    run.language = request.language;
    run.dgr_folder = request.dgr_folder;
    run.replace_existing = request.replace_existing;
    return editor::mav_life_death::run_mav_life_death_import(run).summary();
}

} // namespace eklo::book
