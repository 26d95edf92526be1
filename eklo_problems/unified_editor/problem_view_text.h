#pragma once
// The texts of the read-only problem view: the record's own fields as JSON and the original SGF of
// each origin under its header line.
#include "eklo_problems/ingest/problem_record.h"

#include <QString>
#include <QVariant>

namespace eklo::problems {

// The record without "origins" and "canonical_sgf" as JSON indented by two, its fields in the
// record's order, non-ASCII as it is, and a value that has no JSON form (a date, a time stamp) as
// its text.
QString problem_fields_json(const ProblemRecord &record);

// For each origin in order "--- {source} / {external id} ---", a line break and its raw SGF (empty
// when it has none); origins are separated by one empty line. Nothing for no origins.
QString original_sgf_text(const QVariant &origins);

} // namespace eklo::problems
