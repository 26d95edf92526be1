/*
 * Holds the names of the material layouts, modes and options, builds the default template for a
 * layout, and loads, edits and stores a book's material profile as JSON in the editor settings.
 * The name lists do double duty: default_template creates its entries from them, and
 * set_template_option refuses names they lack. A caller loads a profile, changes it in memory
 * through set_template_option and keeps it with save_material_profile; until then the stored copy
 * is unchanged.
 */
#include "eklo_book/generator/material_options.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"

#include <QJsonArray>

namespace eklo::book::generator {

namespace {

const QString CAPTIONED = QStringLiteral("Captioned: Диа. N / Na / Nb above, below or beside the board");
const QString CONTINUATION = QStringLiteral("Unnumbered continuation captions (Продолжение)");

struct ImportOption {
    const char *name;
    bool fallback;
};
// The thirteen import options and their defaults (title_in_link is off for "description").
const ImportOption IMPORT_OPTIONS[] = {
    {"auto_styles", false},     {"clear_words", false},     {"before_links", true},     {"preserve", true},
    {"diagram_links", true},    {"uncaptioned", false},     {"caption_outside", false}, {"first_mention", true},
    {"blank_paragraph", false}, {"terminal_breaks", false}, {"recover_headings", true}, {"keep_game_info_lines", true},
    {"title_in_link", true},
};

// Guards the functions below that branch on a layout: after it, the final return of layout_parts
// can only mean answer_run, and the table lookup in default_template finds its row.
void check_layout(const QString &layout) {
    if (!LAYOUT_KEYS().contains(layout)) throw core::ValueError("Unknown material layout: " + layout);
}

} // namespace

// A new key also needs a row in default_template, where at() would throw without it, and a branch
// in layout_parts, where it would otherwise get the texts of answer_run.
const QStringList &LAYOUT_KEYS() {
    static const QStringList keys{"description", "tasks", "examples", "game", "task_run", "answer_run"};
    return keys;
}

// The order matters: mode_option_prefix and mode_layout find a mode by its index and have values
// for the first three. The last two modes yield an empty string from both.
const QStringList &MODES() {
    static const QStringList modes{"Позиции — Варианты", "Партия (раскадровка) — Варианты",
                                   "Задачи — Ответы по очереди", "Задачи подряд", "Ответы подряд"};
    return modes;
}

QString mode_option_prefix(const QString &mode) {
    static const QStringList prefixes{"position_variants", "game_variants", "task_variants"};
    // An unknown mode gives index -1 and an empty result. "Задачи — Ответы по очереди" has index 2
    // and gives "task_variants".
    const qsizetype index = MODES().indexOf(mode);
    return index >= 0 && index < 3 ? prefixes[index] : QString();
}

QString mode_layout(const QString &mode) {
    // Kept in step with MODES, not with LAYOUT_KEYS: index 0 is "examples", which is the third
    // layout key.
    static const QStringList layouts{"examples", "game", "tasks"};
    const qsizetype index = MODES().indexOf(mode);
    return index >= 0 && index < 3 ? layouts[index] : QString();
}

// One flat list for the base_ and variant_ choices; layout_parts picks the ones to show for a
// layout and gives them their labels.
const QStringList &POSITION_OPTIONS() {
    static const QStringList options{"base_below",        "base_above",       "base_section",        "variant_above",
                                     "variant_captioned", "base_game_record", "variant_continuation"};
    return options;
}

const QStringList &STRUCTURE_OPTIONS() {
    static const QStringList options{"descriptive_diagrams", "numbered_answers", "answers_by_heading",
                                     "pdf_task_headings"};
    return options;
}

LayoutParts layout_parts(const QString &layout) {
    // The result is two titles and, for each, pairs of option name and label. The names come from
    // POSITION_OPTIONS, so a chosen one can go to set_template_option with "position:" in front.
    check_layout(layout);
    if (layout == "description")
        return {"Diagrams",
                "Additional diagrams",
                {{"base_below", "Caption below the board"}, {"base_above", "Heading above the board"}},
                {{"variant_captioned", CAPTIONED}, {"variant_above", "Uncaptioned: heading above the board"}}};
    if (layout == "tasks")
        return {"Tasks",
                "Answers",
                {{"base_below", "Turn caption below the task board (Ход черных / белых)"},
                 {"base_above", "Task heading above the board (Задача N)"}},
                {{"variant_captioned", "Captioned answers: Ответ N / Na / Nb, Решение N"},
                 {"variant_continuation", CONTINUATION}}};
    if (layout == "examples")
        return {"Base positions",
                "Variations",
                {{"base_below", "Move caption below the board"},
                 {"base_game_record", "Game record and game information below the board"},
                 {"base_section", "Uncaptioned: one large board below the section heading"},
                 {"base_above", "Uncaptioned: Model N heading above the board"}},
                {{"variant_above", "Uncaptioned: heading above or at the upper side of the board"},
                 {"variant_captioned", CAPTIONED},
                 {"variant_continuation", CONTINUATION}}};
    if (layout == "game")
        return {"Game figures (game record)",
                "Variations",
                {{"base_below", "Figure caption below the board: Рис. N (moves)"},
                 {"base_game_record", "Game record and game information below the figure"}},
                {{"variant_captioned", CAPTIONED},
                 {"variant_continuation", CONTINUATION},
                 {"variant_above", "Uncaptioned: heading above the board"}}};
    if (layout == "task_run")
        return {"Tasks",
                "Descriptive diagrams",
                {{"base_above", "Task heading above the board (Задача N)"},
                 {"base_below", "Turn caption below the task board (Ход черных / белых)"}},
                {{"variant_captioned", CAPTIONED}}};
    // In answer_run the main boards are answers and may be captioned themselves, so
    // variant_captioned stands in the first list; the other layouts have base_ options alone
    // there.
    return {"Answers",
            "Further diagrams",
            {{"base_above", "Answer heading above the board (Ответ N)"}, {"variant_captioned", CAPTIONED}},
            {{"variant_continuation", CONTINUATION}}};
}

QJsonObject scheme_preset(const QString &name) {
    // A name other than "53" and "1" gives the last preset, not an error.
    if (name == "53")
        return {{"version", 1},
                {"pages", QJsonArray{QJsonObject{{"role", "mixed"}, {"task_anchor", "upper_right"}}}},
                {"continue_answers", true}};
    if (name == "1")
        return {{"version", 1},
                {"pages",
                 QJsonArray{QJsonObject{{"role", "tasks"}, {"rows", 2}, {"columns", 1}},
                            QJsonObject{{"role", "answers"}, {"grouping", "counts"}, {"counts", QJsonArray{2, 2}}}}}};
    // One page of 3 × 3 = 9 tasks is followed by three answer pages of 3 groups, which again makes
    // 9.
    QJsonArray pages{QJsonObject{{"role", "tasks"}, {"rows", 3}, {"columns", 3}}};
    for (int i = 0; i < 3; ++i)
        pages.append(QJsonObject{
            {"role", "answers"}, {"grouping", "rows"}, {"groups", 3}, {"min_variants", 2}, {"max_variants", 3}});
    return {{"version", 1}, {"pages", pages}};
}

QJsonObject default_template(const QString &layout) {
    check_layout(layout);
    struct Row {
        const char *name;
        const char *mode; // empty: regular text
        const char *base;
        const char *variant;
        const char *relations;
    };
    static const std::map<QString, Row> rows{
        {"description", {"Описание", "", "D1", "D1", "independent"}},
        {"tasks", {"Задачи + ответы", "Задачи — Ответы по очереди", "D1", "D2", "task_answers"}},
        {"examples", {"Позиция + варианты", "Позиции — Варианты", "D1", "D2", "position_variants"}},
        {"game", {"Партия + варианты", "Партия (раскадровка) — Варианты", "D1", "D2", "game_variants"}},
        {"task_run", {"Задачи подряд", "Задачи подряд", "D1", "D1", "tasks"}},
        {"answer_run", {"Ответы подряд", "Ответы подряд", "D2", "D2", "answers"}},
    };
    const Row &row = rows.at(layout);
    QJsonObject import_options;
    for (const ImportOption &option : IMPORT_OPTIONS) import_options[option.name] = option.fallback;
    import_options["title_in_link"] = layout != "description";
    // A number among switches and not part of IMPORT_OPTIONS, which is why set_template_option
    // accepts its name separately.
    import_options["title_limit"] = 40;
    QJsonObject position_options;
    for (const QString &option : POSITION_OPTIONS()) position_options[option] = false;
    if (layout == "examples") {
        position_options["base_below"] = true;
        position_options["variant_captioned"] = true;
        // These two keys are absent rather than false in a fresh "examples" template;
        // set_template_option can still add them, as it checks against POSITION_OPTIONS.
        position_options.remove("base_game_record");
        position_options.remove("variant_continuation");
    }
    QJsonObject structure_options;
    for (const QString &option : STRUCTURE_OPTIONS()) structure_options[option] = false;
    if (layout == "task_run") structure_options["descriptive_diagrams"] = true;
    if (layout == "answer_run") {
        structure_options["numbered_answers"] = true;
        structure_options["answers_by_heading"] = true;
        structure_options["pdf_task_headings"] = true;
    }
    QJsonObject result{{"name", QString::fromUtf8(row.name)},
                       {"text_mode", *row.mode ? QString::fromUtf8(row.mode) : QString(REGULAR_TEXT_MODE)},
                       {"heading_style", "H2"},
                       {"body_style", "Body"},
                       {"base_style", row.base},
                       {"variant_style", row.variant},
                       {"relations", row.relations},
                       {"placements", QJsonObject{{"D1", "Inherit"}, {"D2", "Inherit"}}},
                       {"import_options", import_options},
                       {"position_options", position_options},
                       {"structure_options", structure_options}};
    // The default templates of the other layouts have no "scheme" key at all, so code that reads a
    // template must allow for its absence.
    if (layout == "tasks") result["scheme"] = scheme_preset("53");
    return result;
}

QJsonObject default_material_profile() {
    QJsonObject templates;
    for (const QString &layout : LAYOUT_KEYS()) templates[layout] = default_template(layout);
    return {{"version", 1}, {"templates", templates}, {"pages", QJsonObject{}}};
}

// Book 12 gives "book_material_structure_12". Load and save share this key, and another prefix
// would leave stored profiles unfound.
QString material_profile_key(qint64 book_id) { return QStringLiteral("book_material_structure_%1").arg(book_id); }

// Fills gaps in a stored profile without writing it back. If "tasks" alone was stored, the other
// five layouts get their default templates, while the stored one is kept as it is, even if options
// are missing inside it.
QJsonObject load_material_profile(const BookEditorSettings &settings, qint64 book_id) {
    const QJsonValue stored = settings.get(material_profile_key(book_id));
    if (!stored.isObject()) return default_material_profile();
    QJsonObject profile = stored.toObject();
    // toObject() gives an empty object for a value of another type, so a "templates" entry that is
    // not an object ends up with defaults throughout.
    QJsonObject templates = profile.value("templates").toObject();
    for (const QString &layout : LAYOUT_KEYS())
        if (!templates.value(layout).isObject()) templates[layout] = default_template(layout);
    profile["templates"] = templates;
    if (!profile.value("pages").isObject()) profile["pages"] = QJsonObject{};
    profile["version"] = 1;
    return profile;
}

void save_material_profile(BookEditorSettings &settings, qint64 book_id, const QJsonObject &profile) {
    // set() reports failure by its result, which becomes an exception here so that the caller
    // learns of a save that did not happen.
    if (!settings.set(material_profile_key(book_id), profile)) throw core::OSError(settings.last_error());
}

// The prefix of the name picks the group: "position:base_below" sets base_below in
// position_options, "structure:" leads to structure_options and a bare name to import_options.
// Names are checked before the profile is touched, so a ValueError leaves it unchanged.
void set_template_option(QJsonObject &profile, const QString &layout, const QString &name, const QJsonValue &value) {
    check_layout(layout);
    QString group = QStringLiteral("import_options");
    QString option = name;
    if (name.startsWith("position:")) {
        group = QStringLiteral("position_options");
        option = name.mid(9);
        if (!POSITION_OPTIONS().contains(option)) throw core::ValueError("Unknown position option: " + option);
    } else if (name.startsWith("structure:")) {
        group = QStringLiteral("structure_options");
        option = name.mid(10);
        if (!STRUCTURE_OPTIONS().contains(option)) throw core::ValueError("Unknown structure option: " + option);
    } else {
        bool known = option == "title_limit";
        for (const ImportOption &o : IMPORT_OPTIONS) known = known || option == QLatin1String(o.name);
        if (!known) throw core::ValueError("Unknown import option: " + option);
    }
    QJsonObject templates = profile.value("templates").toObject();
    QJsonObject entry = templates.value(layout).toObject();
    // Without this, a missing template would come to hold the one option being set and nothing
    // else.
    if (entry.isEmpty()) entry = default_template(layout);
    QJsonObject options = entry.value(group).toObject();
    // value() and toObject() return copies, so the change is carried back outwards: options into
    // the template, template into the set of templates, and that into the profile.
    options[option] = value;
    entry[group] = options;
    templates[layout] = entry;
    profile["templates"] = templates;
}

} // namespace eklo::book::generator
