/*
 * When a game to be added is already stored, this code works out which columns the new copy can
 * improve. The refusal message yields the id of the stored game, read_new_game() splits the
 * incoming SGF into metadata and main line, and duplicate_update_fields() compares the two field
 * by field. It only returns the proposed values and writes nothing itself.
 */
#include "eklo_games_db/data/duplicate_update.h"

#include "eklo_games_db/data/games_database.h"

#include <QLocale>
#include <QRegularExpression>

namespace eklo::games {

// The names serve as keys into both the stored row and the incoming metadata, so both sides have
// to spell them alike. SGF, Game_Record and Num_plays are absent because they change together, by
// move count.
const QStringList DUPLICATE_UPDATE_FIELDS{"Black_Player", "Black_Rank",  "White_Player", "White_Rank", "Result",
                                          "Game_Date",    "Event",       "Round",        "Place",      "Komi",
                                          "Handicap",     "Rules",       "Time_Limit",   "Annotator",  "Source",
                                          "Game_Name",    "Game_Comment"};

namespace {

bool is_number(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
    }
}

} // namespace

std::optional<qint64> duplicate_game_id(const QString &message) {
    // The anchors accept the message only when it consists of nothing else, apart from outer white
    // space; "DUPLICATE_FOUND:12" gives 12, and other errors give no id.
    static const QRegularExpression pattern(QStringLiteral("^DUPLICATE_FOUND:(\\d+)$"));
    const auto m = pattern.match(message.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toLongLong();
}

QString display_value(const QVariant &value, const QString &column) {
    if (value.isNull() || !value.isValid()) return column == u"Board_Size" ? QStringLiteral("19") : QString();
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        QString text = QString::number(d, 'g', QLocale::FloatingPointShortest);
        // A whole komi gets one decimal, so 6.0, which prints as "6", becomes "6.0". The letters
        // e, n and i rule out exponents, nan and inf, where a suffix would make nonsense.
        if (column == u"Komi" && !text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') &&
            !text.contains(u'i'))
            text += QStringLiteral(".0");
        return text;
    }
    if (column == u"Komi" && is_number(value)) return QString::number(value.toLongLong()) + QStringLiteral(".0");
    return value.toString();
}

bool is_empty_value(const QVariant &value) {
    if (value.isNull() || !value.isValid()) return true;
    // A numeric zero counts as not filled in, so a stored handicap of 0 gives way to any filled
    // value. The text "0" is not empty.
    if (is_number(value)) return value.toDouble() == 0.0;
    return value.toString().isEmpty();
}

int main_line_move_count(const QString &main_line) {
    int n = 0;
    // Blank pieces are skipped, so a leading or doubled semicolon adds no move: ";77;G4" counts 2.
    for (const QString &piece : main_line.split(u';'))
        if (!piece.trimmed().isEmpty()) ++n;
    return n;
}

NewGame read_new_game(const QString &sgf) {
    NewGame g;
    g.sgf = sgf;
    g.metadata = GamesDatabase::extract_sgf_metadata(sgf);
    g.main_line = GamesDatabase::extract_main_line(sgf);
    g.move_count = main_line_move_count(g.main_line);
    return g;
}

QVariantMap duplicate_update_fields(const LocalGame &existing, const NewGame &incoming) {
    QVariantMap out;
    for (const QString &field : DUPLICATE_UPDATE_FIELDS) {
        const QVariant now = existing.value(field);
        const QVariant next = incoming.metadata.value(field);
        if (is_empty_value(next)) continue;
        // Longer text is taken as the fuller one: "B+Resign" with 8 characters replaces "B+R" with
        // 3. At equal length the stored value stays, even if the two differ.
        if (is_empty_value(now) || display_value(next, field).size() > display_value(now, field).size())
            out.insert(field, next);
    }
    // Counted from the stored record in the same way as the incoming one, so the comparison does
    // not depend on the Num_plays column.
    const int stored_moves = main_line_move_count(existing.game_record);
    // Only a strictly longer main line replaces the moves, and the three columns go together so
    // that text, record and count keep describing the same game.
    if (incoming.move_count > stored_moves) {
        out.insert(QStringLiteral("SGF"), incoming.sgf);
        out.insert(QStringLiteral("Game_Record"), incoming.main_line);
        out.insert(QStringLiteral("Num_plays"), incoming.move_count);
    }
    return out;
}

} // namespace eklo::games
