#pragma once
// A file's record of a game that is stored already: the stored values as compared and shown, and
// what updating the stored game from the record writes. The duplicate dialog's "update" and the
// folder and archive imports share the one rule.
#include "eklo_games_db/data/local_game.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace eklo::games {

// The stored game's id of add_game's error "DUPLICATE_FOUND:<Game_ID>", nothing for another error.
std::optional<qint64> duplicate_game_id(const QString &message);

// The 17 fields the duplicate dialog may carry over to the stored game, in order.
extern const QStringList DUPLICATE_UPDATE_FIELDS;

// A null value as empty text (Board_Size as 19); numbers in their shortest exact form, Komi with at
// least one decimal (7.0, 6.5).
QString display_value(const QVariant &value, const QString &column = {});
// Null, the empty text or the number zero.
bool is_empty_value(const QVariant &value);
// The non-blank pieces of a main-line string split at ";".
int main_line_move_count(const QString &main_line);

struct NewGame {
    QString sgf;
    QVariantMap metadata; // extract_sgf_metadata of the text
    QString main_line;
    int move_count = 0;
};
NewGame read_new_game(const QString &sgf);

// What "update the stored game" writes: each field whose new value is given and either the stored
// one is empty or the new one is longer as text; with more moves also SGF, Game_Record and
// Num_plays. Empty: nothing to update.
QVariantMap duplicate_update_fields(const LocalGame &existing, const NewGame &incoming);

} // namespace eklo::games
