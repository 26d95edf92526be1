#pragma once
// The values a corner-database save takes from the "Save Problem" dialog and the decision its
// duplicate check makes, without the dialog or the database.
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace eklo::problems::input {

// SHA-1 (lower-case hex) of the SGF's UTF-8 bytes after every carriage return is removed and the
// text trimmed.
QString corner_sgf_hash(const QString &sgf);
// The question a root comment gives: its first line, cut to 250 characters; empty without one.
QString corner_question_from_comment(const QString &comment);
// "Shikatsu (Шикацу)" gives "Shikatsu": the text before the first "(" trimmed (the whole text when
// that is empty); none for an empty text.
std::optional<QString> corner_type_value(const QString &text);
// A text starting with "[" is read as a JSON list of texts; otherwise (and when that fails) it is
// split at commas into trimmed non-empty items.
QStringList corner_tags(const QString &text);
// The number within the source: none when empty or not a whole number.
std::optional<qint64> corner_n_prob(const QString &text);

// A stored record that the new problem resembles.
struct SimilarCornerRecord {
    qint64 num_prob = 0;
    QString sgf_hash;
    QString cod_b;
    QString cod_w;
};

enum class CornerSaveCheck { Save, Duplicate, SamePosition, PartialMatch };
struct CornerSaveDecision {
    CornerSaveCheck check = CornerSaveCheck::Save;
    qint64 num_prob = 0; // the record named in the message
};
// For a new record: an equal SGF hash first, then both position codes equal (both present), then
// exactly one of them. Codes may be missing (a hash that failed).
CornerSaveDecision check_new_corner_problem(const std::vector<SimilarCornerRecord> &similar, const QString &sgf_hash,
                                            const std::optional<QString> &cod_b, const std::optional<QString> &cod_w);

} // namespace eklo::problems::input
