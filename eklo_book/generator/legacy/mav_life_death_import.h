#pragma once
// What the older generator's life-and-death scenario needs of the import of that collection, which
// is not built yet: its default DGR folder and a run that fails with "Life-and-death import: not
// built yet." and changes nothing.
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

// The import's summary text; RuntimeError while the import is not built.
QString run_mav_life_death_import(const MavImportRequest &request);

} // namespace eklo::book
