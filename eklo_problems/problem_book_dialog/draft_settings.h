#pragma once
// The settings record of a problem-book draft: the 37 options of the problem book dialog under
// their draft keys, stored as the labels the dialog shows, with their defaults, the label tables,
// the reading of a stored record and the generator's options built from one.
#include "eklo_book/problem_book/problem_book_options.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <utility>
#include <vector>

namespace eklo::problems::problem_book {

using LabelTable = std::vector<std::pair<QString, QString>>; // label -> code, in list order
const LabelTable &AREA_LABELS();                             // "Corner - bottom left" -> corner, …
const QMap<QString, QString> &AREA_CODES();                  // code -> label
const LabelTable &ANSWER_ORDER_LABELS();
const LabelTable &SOLUTION_POLICY_LABELS();
inline const QStringList BOOK_LANGUAGES = {"en", "uk", "ru", "cn", "ja", "ko"};
inline const QStringList SECONDARY_LANGUAGES = {"uk", "en", "ru", "cn", "ja", "ko"};
inline const QStringList PAGE_FORMATS = {"A4", "A5", "A6", "A7"};

// The keys of the record: the 35 options, then the two maps.
const QStringList &DRAFT_OPTION_KEYS();
inline const QString CHOICES_KEY = QStringLiteral("selected_solution_variations");
inline const QString OVERRIDES_KEY = QStringLiteral("solution_viewport_overrides");

// "output/pdf" in the per-user data folder, absolute.
QString default_output_dir();
// Every key with its default; the default templates are those of ids "standard_problems" and
// "standard_answers", under the names the layout catalogue gives them.
QVariantMap default_draft_settings();

// An area label's code by its beginning: Corner -> corner, Side -> side, else full_board.
QString area_code(const QString &label);
QString area_label(const QString &code);
// The policy label of a label or a code (a code is turned into its label); none for anything else.
std::optional<QString> solution_policy_label(const QString &value);
QString solution_policy_code(const QString &label); // "selected" when the label matches none

// The answer choices and overrides a stored record holds: ids as whole numbers, lists of whole
// numbers, entries of the wrong type dropped.
QMap<qint64, QList<int>> draft_choices(const QVariant &value);
QMap<QString, QVariantMap> draft_overrides(const QVariant &value);

// The values a list control offers for a key (empty for entries, check boxes and spin boxes).
QStringList draft_choices_for(const QString &key);
// The whole-number range of a spin box key, none for the other keys.
std::optional<std::pair<int, int>> draft_number_range(const QString &key);

// A stored record laid over `current` (a full record): each option the record holds that its
// control can take; a label no list offers keeps the current value with a warning naming key and
// value; the two maps when they are maps. A record that is no map changes nothing.
struct AppliedDraft {
    QVariantMap values;
    QStringList warnings;
};
AppliedDraft apply_draft_record(const QVariantMap &current, const QVariant &record);

// The generator's options from a full record (the dialog's controls). core::ValueError naming key
// and value when a label matches no entry of its table.
book::problem_book::ProblemBookOptions book_options_from_record(const QVariantMap &record);

// The default problem and answer grids of a page format: {task rows, task columns, solution rows,
// solution columns}.
std::array<int, 4> default_grids(const QString &page_format);

} // namespace eklo::problems::problem_book
