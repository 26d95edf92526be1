#pragma once
// The one problem the user picked in the unified problem database, served to the snapshot builder
// of problem books as a repository of one record, so that freezing it into a book needs no
// connection to the problem database.
#include "eklo_problems/ingest/problem_record.h"

#include <QVariantMap>

#include <optional>

namespace eklo::problems::input_window {

class _SelectedRecordRepository {
public:
    // Raises core::RuntimeError "The selected Problems DB record has no valid problem ID." for a
    // record without a positive whole `problem_id`.
    explicit _SelectedRecordRepository(const QVariantMap &record);

    qint64 problem_id() const { return problem_id_; }
    // The record for its own id, nothing for any other.
    std::optional<ProblemRecord> get_problem(qint64 requested_id) const;

private:
    ProblemRecord record_;
    qint64 problem_id_ = 0;
};

} // namespace eklo::problems::input_window
