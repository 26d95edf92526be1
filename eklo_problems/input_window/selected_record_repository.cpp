/*
 * Wraps a picked record as a lookup by id that answers from memory, with the id validated before
 * any field is copied.
 */
#include "eklo_problems/input_window/selected_record_repository.h"

#include "eklo_problems/input_window/problem_family_sync.h"

namespace eklo::problems::input_window {

_SelectedRecordRepository::_SelectedRecordRepository(const QVariantMap &record)
    : problem_id_(replacement_problem_id(record)) {
    ProblemRecord::Fields fields;
    fields.reserve(record.size());
    for (auto it = record.cbegin(); it != record.cend(); ++it) fields.append({it.key(), it.value()});
    record_ = ProblemRecord(std::move(fields));
}

std::optional<ProblemRecord> _SelectedRecordRepository::get_problem(qint64 requested_id) const {
    // Another id finds nothing, so the picked record cannot be taken for a different problem.
    if (requested_id != problem_id_) return std::nullopt;
    return record_;
}

} // namespace eklo::problems::input_window
