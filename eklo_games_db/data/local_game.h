#pragma once
// One stored game of the local games file, with every column of the Games table. Texts keep a
// stored NULL apart from the empty text (a null QString), so a record read and written back is
// the same row.
#include "eklo_book/db/row.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace eklo::games {

struct LocalGame {
    qint64 game_id = 0;
    QString sgf;
    QString game_record; // the main line as SGF move nodes: ";B[pd];W[dd]"
    QString hash;
    // Board_Size, Komi and Handicap are numbers as the import stores them, but the edit dialog
    // keeps what it cannot read as a number as typed: the stored value, number or text, is kept.
    QVariant board_size;
    QString black_player;
    QString black_rank;
    QString white_player;
    QString white_rank;
    QString result;
    QString game_date;
    QString event;
    QString round;
    QString place;
    QVariant komi;
    QVariant handicap;
    QString time_limit;
    QString rules;
    QString annotator;
    QString copyright;
    QString source;
    QString user;
    QString game_name;
    QString game_comment;
    QString date_added;
    QString date_modified;
    std::optional<qint64> num_plays;
    QString tags;
    QString notes;

    // The columns of Games in the table's order.
    static const QStringList &columns();

    // A row of Games; columns the row lacks stay empty (a look-up that selects a few).
    static LocalGame from_row(const book::Row &row);
    // A mapping from column names to values, as to_map gives it.
    static LocalGame from_json(const QVariantMap &data);
    // Every column to its value; a NULL as a null value of the column's type.
    QVariantMap to_map() const;
    // The value of one column (a null value for NULL); core::KeyError for a name of no column.
    QVariant value(const QString &column) const;

    bool operator==(const LocalGame &) const = default;
};

} // namespace eklo::games
