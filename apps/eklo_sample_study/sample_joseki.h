#pragma once
// Makes the joseki files for trying the study's joseki mode from a sample folder: the joseki tree
// ("eklo_joseki_v2.db") from "joseki.sgf", built in one transaction, and the lessons file
// ("joseki_lessons.db") from "joseki_lessons.json", whose lessons must follow lines of the tree.
//
// joseki_lessons.json: {"lessons": [{"title", "description", "difficulty", "category", "creator",
// "tags", "notes", "variations": [variation SGF, ...]}, ...]}; a variation's evaluation is taken
// from the tree, as when a teacher adds it.
#include "eklo_study/db/joseki_sgf_import.h"

#include <QString>

namespace eklo::sample {

struct SampleJosekiStats {
    study::JosekiImportStats tree;
    int lessons = 0;
    int variations = 0;
};

// Both files are made beside their targets and renamed over them only when both are complete; a
// failure before that touches neither and leaves no temporary file. Raises the suite's errors.
SampleJosekiStats write_sample_joseki(const QString &source_dir, const QString &joseki_db, const QString &lessons_db);

} // namespace eklo::sample
