#pragma once
// The book's material layouts as far as the generator window needs them: the six layout templates
// with their import, position and structure options, the structured text modes, the profile kept in
// the editor settings under "book_material_structure_<book>", and the one write the window's option
// controls make while a material block is configured (the option goes into that layout's template).
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace eklo::book {
class BookEditorSettings;
}

namespace eklo::book::generator {

// The layout keys in order: description, tasks, examples, game, task_run, answer_run.
const QStringList &LAYOUT_KEYS();
// The five structured text modes, their labels being the stored values.
const QStringList &MODES();
inline constexpr const char *REGULAR_TEXT_MODE = "Regular Text";
// Option prefix and layout of the structured modes 1 to 3 (empty for the others).
QString mode_option_prefix(const QString &mode);
QString mode_layout(const QString &mode);
// base_below, base_above, base_section, variant_above, variant_captioned, base_game_record,
// variant_continuation.
const QStringList &POSITION_OPTIONS();
// descriptive_diagrams, numbered_answers, answers_by_heading, pdf_task_headings.
const QStringList &STRUCTURE_OPTIONS();

struct PartOption {
    QString option;
    QString label;
};
struct LayoutParts {
    QString base_part;
    QString variant_part;
    QList<PartOption> base_options;
    QList<PartOption> variant_options;
};
// ValueError "Unknown material layout: <key>".
LayoutParts layout_parts(const QString &layout);

// The page-cycle scheme presets "53", "1" and (any other name) "26".
QJsonObject scheme_preset(const QString &name);

QJsonObject default_template(const QString &layout);
QJsonObject default_material_profile();
QString material_profile_key(qint64 book_id);
// The stored profile with every missing template filled from the defaults; the defaults when none
// is stored or the stored value is not an object.
QJsonObject load_material_profile(const BookEditorSettings &settings, qint64 book_id);
// OSError with the settings' reason when the file cannot be written.
void save_material_profile(BookEditorSettings &settings, qint64 book_id, const QJsonObject &profile);

// "position:<option>" sets a position option, "structure:<option>" a structure option, any other
// name an import option (title_limit included). ValueError for an unknown layout or option.
void set_template_option(QJsonObject &profile, const QString &layout, const QString &name, const QJsonValue &value);

} // namespace eklo::book::generator
