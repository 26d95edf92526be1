#pragma once
// The stored records of the study tables. Each is read from a row of its table (columns the row
// lacks keep their defaults) or from the mapping its to_map gives; texts keep a stored NULL apart
// from the empty text (a null QString).
#include "eklo_book/db/row.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace eklo::study {

// One session of a spaced-repetition series (SR_Sessions).
struct SrSessionRecord {
    qint64 sr_session_id = 0;
    int session_number = 0;
    int games_per_session = 0;
    int repetitions_per_game = 0;
    QString game_selection_mode; // "sequential" or "random"; NULL in rows written without one
    QString sr_study_mode;
    QString hint_config_json;
    QString game_order_json;
    QString started_at;
    QString completed_at;
    bool is_completed = false;
    int current_slot_index = 0;
    std::optional<qint64> current_game_id;
    int current_move_index = 0;

    static SrSessionRecord from_row(const book::Row &row);
    static SrSessionRecord from_json(const QVariantMap &data);
    // Column name -> value, every column of the table; NULL as a null value.
    QVariantMap to_map() const;
    bool operator==(const SrSessionRecord &) const = default;
};

// The progress of one slot of a series session (SR_Slot_Progress).
struct SrSlotRecord {
    qint64 progress_id = 0;
    qint64 sr_session_id = 0;
    int slot_index = 0;
    qint64 game_id = 0;
    int repetition_number = 0;
    QString started_at;
    QString completed_at;
    bool is_completed = false;
    int moves_attempted = 0;
    int moves_correct = 0;
    int total_attempts = 0;

    static SrSlotRecord from_row(const book::Row &row);
    static SrSlotRecord from_json(const QVariantMap &data);
    QVariantMap to_map() const;
    bool operator==(const SrSlotRecord &) const = default;
};

} // namespace eklo::study
