#pragma once
// A problem saved into the corner problem database from the "Save Problem" dialog, without the
// dialog: the texts the dialog opens with, the next number of a source, and the save itself (the
// duplicate checks of a new record, the source of a typed name, the insert or the update of the
// edited record, the copies of the SGF). The questions it asks go through CornerSaveQuestions.
#include "eklo_problems/corner_db/corner_problem_db.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace eklo::problems::input {

// Where the database and the copies of saved SGF live: all in the per-user data folder.
struct CornerSaveLocation {
    QString database;     // ".../problems_db/corner_probs.sqlite"
    QString debug_folder; // "debug_db_sgf_{timestamp}.sgf", one per save
    QString sgf_folder;   // "problem_{number}.sgf" when the editor has no SGF file
};
// The per-user location; an older database under the working folder's "problems_db" is copied
// there once.
CornerSaveLocation corner_save_location(const QString &working_folder);

// The texts of the dialog's fields.
struct CornerSaveTexts {
    QString question, level, type, source, page, tags, n_prob;
    bool operator==(const CornerSaveTexts &) const = default;
};

inline const QStringList CORNER_QUESTIONS = {"Black to kill", "Black to live", "White to kill", "White to live"};
inline const QStringList CORNER_LEVELS = {"Beginner", "20 kyu", "10 kyu", "5 kyu", "3 kyu",
                                          "1 dan",    "3 dan",  "5 dan",  "Pro"};
// The type list when the database's types cannot be read.
inline const QStringList CORNER_FALLBACK_TYPES = {"Shikatsu", "Tesuji", "Yose"};

struct CornerSaveOpening {
    CornerSaveTexts initial;  // n_prob: the edited record's number, else the source's next one
    bool number_kept = false; // the edited record's number stays whatever source is picked
    QStringList type_choices;
    QStringList source_names; // distinct, sorted
};

// What the dialog opens with: the prefill record (none while a record is edited), the newest
// record for what is still unknown, the root comment's first line as the question, the edited
// record's own values over all of these. Failed reads are skipped.
CornerSaveOpening open_corner_save(const corner::CornerProblemDB &db, std::optional<qint64> editing_id,
                                   const std::optional<QVariantMap> &prefill, const QString &root_comment);

// The next free number of the named source; none when the name has no code or the lookup fails.
std::optional<qint64> corner_next_number(const corner::CornerProblemDB &db, const QString &source_name);

// The questions and messages of a save; the dialog answers them with message boxes.
class CornerSaveQuestions {
public:
    virtual ~CornerSaveQuestions() = default;
    virtual void inform(const QString &title, const QString &text) = 0;
    virtual bool ask_yes_no(const QString &title, const QString &text) = 0;
    // None when cancelled.
    virtual std::optional<QString> ask_text(const QString &title, const QString &prompt) = 0;
    virtual void error(const QString &title, const QString &text) = 0;
};

struct CornerSaveInput {
    corner::Coords black, white; // the root position's stones
    QString sgf;
    CornerSaveTexts texts;
    std::optional<qint64> editing_id;
    QString last_sgf_path; // the editor's SGF file, empty when it has none
    QDateTime now;         // names the debug copy
};

enum class CornerSaveEnd {
    Rejected,    // a duplicate, or a question answered so: nothing written
    Updated,     // the edited record
    Inserted,    // a new record
    NotInserted, // a unique key already held
};

struct CornerSaveResult {
    CornerSaveEnd end = CornerSaveEnd::Rejected;
    qint64 num_prob = 0;
    QString notice;       // for the status line; empty when rejected
    QString problem_file; // the SGF file written, which becomes the editor's SGF file; empty if none
};

// The save after the dialog's Save: the debug copy, the duplicate checks of a new record, the
// values from the texts, the insert or update and the problem file. Errors of the database rise
// (the dialog shows them and stays open); failed file writes are only logged.
CornerSaveResult save_corner_problem(corner::CornerProblemDB &db, const CornerSaveLocation &where,
                                     const CornerSaveInput &input, CornerSaveQuestions &questions);

} // namespace eklo::problems::input
