#pragma once
// Relation groups read out of a book's saved Russian page texts: task captions and the answers
// printed under "Ответ на задачу N" headings, base positions and their numbered variations. The
// records have the shape of the relation store's but are never stored; the connection map ranks
// them below every saved structure.
#include "eklo_book/editor/profiles/diagram_relation_store.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace eklo::book::editor::diagram_connection_inference {

using diagram_relation_store::Box;
using diagram_relation_store::RelationRecord;

// One frame of the book as the connection map reads it.
struct FrameRow {
    qint64 link_id = 0;
    int page = 0;
    int position = 0; // position_on_page
    std::optional<qint64> diagram_id;
    int n_var = 0;
    Box box{};
    QString sgf;
    QString board_part;
    std::optional<int> symmetry;
    QString dia_name;
};

// `texts`: page number -> page text; `layouts`: the material structure's pages map (page number as
// text -> object with "layout"); "description" pages relate nothing and end the running answer and
// base, and variation and game-record captions count only on "examples" pages.
QList<RelationRecord> infer_records(const QList<FrameRow> &rows, const QMap<int, QString> &texts,
                                    const std::optional<QJsonObject> &layouts = std::nullopt);

} // namespace eklo::book::editor::diagram_connection_inference
