#pragma once
// What the older generator's life-and-death scenario needs of the import of that collection: its
// default DGR folder and a run of the book editor's import on the active books database.
#include <QString>

namespace eklo::book {

// The finished DGR files of volume 1, in the book tools' data folder ("MavAllL&Dv1_DGR").
QString mav_life_death_default_dgr_folder();

struct MavImportRequest {
    qint64 book_id = 8;
    QString language = QStringLiteral("ru");
    QString dgr_folder;
    bool replace_existing = true;
};

// The import's summary text; the import's errors (a missing DGR folder, a damaged file) reach the
// caller with the book unchanged.
QString run_mav_life_death_import(const MavImportRequest &request);

} // namespace eklo::book
