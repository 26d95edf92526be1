#pragma once
// The settings record of a problem-book draft: the 37 options of the problem book dialog under
// their draft keys, stored as the labels the dialog shows, with their defaults, the label tables,
// the reading of a stored record and the generator's options built from one.
#include "eklo_book/problem_book/problem_book_options.h"

#include <QList>
#include <QMap>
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

// The options of one draft, as the dialog's controls show them (list choices as their labels).
struct DraftSettings {
    QString title;
    QString author;
    QString language;
    QString source_language;
    bool machine_translate = true;
    bool bilingual = false;
    QString secondary_language;
    QString secondary_title;
    QString pdf_font_family;
    QString page_format;
    int task_rows = 5;
    int task_columns = 3;
    int solution_rows = 4;
    int solution_columns = 3;
    QString task_diagram_area;
    int task_diagram_width = 10;
    int task_diagram_height = 10;
    QString solution_diagram_area;
    int solution_diagram_width = 8;
    int solution_diagram_height = 8;
    int start_number = 1;
    QString solution_policy;
    int fixed_solutions = 1;
    bool prefer_commented_correct_answer = true;
    bool include_questions = true;
    bool show_content_frames = false;
    QString answer_placement;
    QString problem_template;
    QString answer_template;
    bool preface_enabled = false;
    bool author_page_enabled = false;
    bool pad_for_booklet = true;
    QString sort_field;
    QString sort_direction;
    QString output_dir;
    QMap<qint64, QList<int>> selected_solution_variations; // problem id -> answer numbers
    QMap<QString, QVariantMap> solution_viewport_overrides;
    // Keys of a stored record that name no option (written by a later version): kept, and
    // written back with the record.
    QVariantMap unknown;

    // Every option at its default; the default templates are those of ids "standard_problems"
    // and "standard_answers", under the names the layout catalogue gives them.
    static DraftSettings defaults();
    // A stored record laid over the defaults (apply_draft_record); each option it holds that its
    // control cannot take is named in `warnings`.
    static DraftSettings from_json(const QVariantMap &stored, QStringList *warnings = nullptr);
    // The stored form: the 37 keys (numbers, truth values and texts as the controls give them,
    // the answer choices as id text -> numbers) and the unknown keys.
    QVariantMap to_json() const;

    bool operator==(const DraftSettings &) const = default;
};

// DraftSettings::defaults() in its stored form.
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

// A stored record laid over `current`: each option the record holds that its control can take; a
// label no list offers keeps the current value with a warning naming key and value; the two maps
// when they are maps; keys that name no option into `unknown`. A record that is no map changes
// nothing.
struct AppliedDraft {
    DraftSettings values;
    QStringList warnings;
};
AppliedDraft apply_draft_record(const DraftSettings &current, const QVariant &record);

// The generator's options from a record (the dialog's controls). core::ValueError naming key and
// value when a label matches no entry of its table.
book::problem_book::ProblemBookOptions book_options_from_record(const DraftSettings &record);

// The default problem and answer grids of a page format: {task rows, task columns, solution rows,
// solution columns}.
std::array<int, 4> default_grids(const QString &page_format);

} // namespace eklo::problems::problem_book
