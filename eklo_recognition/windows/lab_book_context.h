#pragma once
// What the Lab knows of the book it was opened from: its diagrams as crops with their records, and
// the book side that saves a recognised diagram. The Lab never reaches into the book itself; the
// editor hands it a sink that writes the SGF file and the book's diagram.
#include "eklo_recognition/types.h"

#include <opencv2/core.hpp>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace eklo::recognition {

// One diagram of a Lab batch: the crop (BGR) and its record (`page`, `index`, `dia_id`, `n_var`,
// the book context keys such as `_book_geometry` and the `_pdf_...` hints, `_static_position_mode`,
// `_linked_static_position`).
struct LabDiagram {
    cv::Mat image;
    QString name;
    QVariantMap record;
};

struct LabSaveRequest {
    const LabDiagram &diagram;
    const GridInfo &grid;
    const PointTexts &stones;
    const PointTexts &markups;
    const QVariantMap &settings; // the diagram's settings as recognised
    bool save_file = true;
    bool save_db = true;
};

struct LabSaveOutcome {
    QString sgf;
    QString sgf_path;    // empty when no file was written
    int updated = 0;     // diagrams replaced in the book
    QStringList skipped; // what the book could not place
};

class LabBookSink {
public:
    virtual ~LabBookSink() = default;
    // Errors reach the Lab, which shows them; nothing is written for a diagram whose SGF fails.
    virtual LabSaveOutcome save_recognition(const LabSaveRequest &request) = 0;
    // After `batch[index]` was saved as `sgf`: hands its set-up to the diagrams that depend on it
    // (their records change). Errors are the Lab's to show.
    virtual void share_saved_setup(QList<LabDiagram> &batch, int index, const QString &sgf) {
        (void)batch;
        (void)index;
        (void)sgf;
    }
};

struct BookDiagramContext {
    std::shared_ptr<LabBookSink> viewer; // the book editor's side
    QVariantMap diagram;                 // the record of the batch's first diagram, `name` included
    QVariantMap db_config;
};

} // namespace eklo::recognition
