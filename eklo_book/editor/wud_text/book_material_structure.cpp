/*
 * Stores for each book which layout its pages have and how text of each layout is to be imported,
 * and proposes layouts for pages not yet assigned. The profile is a JSON object with one template
 * per layout and a map from page number to layout. Editing functions load the completed profile,
 * change their copy and store it through save_profile, which validates it first. Proposals take a
 * separate path: load_snapshot gathers frames, texts and contents titles from the database and
 * other text sources, and suggest_page judges each page with the preceding proposal in mind.
 * Nothing on that path writes to the profile.
 */
#include "eklo_book/editor/wud_text/book_material_structure.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/wud_text/book_text_source.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/shell/book_list.h"
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace eklo::book::editor::book_material_structure {

namespace {

using generator::MODES;
using generator::REGULAR_TEXT_MODE;

[[noreturn]] void refuse(const QString &message) { throw core::ValueError(message); }

// Fills the book id into a settings key: "wud_pdf_preserve_{book}" for book 7 becomes
// "wud_pdf_preserve_7". A key without the placeholder is shared by all books.
QString plain_key(const QString &setting, qint64 book_id) {
    QString key = setting;
    return key.replace(QStringLiteral("{book}"), QString::number(book_id));
}

QJsonObject templates_of(const QJsonObject &profile) { return profile.value("templates").toObject(); }

// QJsonObject::value returns a temporary here, so the value is parked in the caller's holder and a
// reference to that is returned. The next call with the same holder overwrites it.
const QJsonValue &required(const QJsonObject &object, const QString &key, QJsonValue &holder) {
    if (!object.contains(key)) refuse(QStringLiteral("Missing key: %1").arg(key));
    holder = object.value(key);
    return holder;
}

// Throws at the first fault. The text mode and the four styles must be present; the other sections
// may be absent, since a missing one reads as an empty object and passes.
void validate_template(const QJsonObject &entry) {
    QJsonValue holder;
    const QString mode = required(entry, "text_mode", holder).toString();
    if (mode != QLatin1String(REGULAR_TEXT_MODE) && !MODES().contains(mode)) refuse("Unknown text mode.");
    for (const char *key : {"heading_style", "body_style", "base_style", "variant_style"})
        if (!book_text_styles::STYLE_IDS.contains(required(entry, key, holder).toString())) refuse("Unknown style.");
    static const QStringList placements{"Inherit", "Block", "Left", "Right"};
    const QJsonObject placement = entry.value("placements").toObject();
    for (auto it = placement.begin(); it != placement.end(); ++it)
        if (!placements.contains(it.value().toString())) refuse("Invalid diagram placement.");
    // Known flags are checked by name, so further keys such as title_limit may sit in the same
    // object.
    const QJsonObject import = entry.value("import_options").toObject();
    for (const OptionFlag &flag : IMPORT_FLAGS())
        if (import.contains(flag.name) && !import.value(flag.name).isBool()) refuse("Option values must be Boolean.");
    // JSON numbers are doubles, hence the test for a whole number. 0 and 1000 are accepted; 40.5,
    // -1 and the text "40" are refused.
    const QJsonValue limit = import.value("title_limit");
    if (!limit.isUndefined()) {
        const double value = limit.toDouble(-1);
        if (!limit.isDouble() || value != std::floor(value) || value < 0 || value > 1000)
            refuse("Invalid title length.");
    }
    // Unlike the import options, every entry has to be Boolean here, known or not.
    const QJsonObject structure = entry.value("structure_options").toObject();
    for (auto it = structure.begin(); it != structure.end(); ++it)
        if (!it.value().isBool()) refuse("Structure option values must be Boolean.");
    const QJsonObject scheme = entry.value("scheme").toObject();
    if (!scheme.isEmpty()) page_cycle_scheme::validate(scheme);
}

// Fills what a template lacks: position options, import options from the plain settings (all of
// them when no profile was stored), title_in_link, structure options.
void complete_template(QJsonObject &entry, const QString &layout, bool stored, const MaterialViewer &viewer) {
    // A value of the wrong type counts as missing and is replaced by a full set of options, all
    // off.
    if (!entry.value("position_options").isObject()) {
        QJsonObject options;
        for (const QString &option : generator::POSITION_OPTIONS()) options[option] = false;
        entry["position_options"] = options;
    }
    // With no stored profile the import options are rebuilt even if the default template brings
    // its own, so a book set up through the plain settings keeps those choices.
    if (!stored || !entry.value("import_options").isObject()) {
        QJsonObject options;
        for (const OptionFlag &flag : IMPORT_FLAGS()) {
            // This flag depends on the layout and is filled in below.
            if (flag.name == QLatin1String("title_in_link")) continue;
            bool value = flag.fallback;
            // Flags with an empty settings key have no plain setting and take their fallback.
            if (!flag.plain_setting.isEmpty() && viewer.settings_manager)
                value = viewer.settings_manager->get(plain_key(flag.plain_setting, viewer.book_id), value).toBool();
            options[flag.name] = value;
        }
        int limit = 40;
        if (viewer.settings_manager) {
            const QJsonValue stored_limit = viewer.settings_manager->get(
                QStringLiteral("wud_pdf_title_limit_%1").arg(viewer.book_id));
            // The limit may be stored as a number or as text, so both 25 and "25" give 25. A
            // missing or empty value leaves 40.
            if (stored_limit.isDouble()) limit = stored_limit.toInt();
            else if (stored_limit.isString() && !stored_limit.toString().isEmpty())
                limit = stored_limit.toString().toInt();
        }
        options["title_limit"] = limit;
        entry["import_options"] = options;
    }
    // QJsonObject hands out copies of nested objects, so the changed copy has to be written back
    // into the entry.
    QJsonObject import = entry.value("import_options").toObject();
    // The title goes into the link by default in every layout except "description". A stored
    // choice is kept.
    if (!import.contains("title_in_link")) import["title_in_link"] = layout != QLatin1String("description");
    entry["import_options"] = import;
    QJsonObject structure = entry.value("structure_options").toObject();
    const QJsonObject defaults = generator::default_template(layout).value("structure_options").toObject();
    // A missing flag is taken from the layout's default template, and from the flag's own fallback
    // if the template has no Boolean for it.
    for (const OptionFlag &flag : STRUCTURE_FLAGS())
        if (!structure.contains(flag.name)) structure[flag.name] = defaults.value(flag.name).toBool(flag.fallback);
    entry["structure_options"] = structure;
}

// The edits between `before` and `after` applied to `current`, at any depth of maps.
QJsonObject merge_edits(QJsonObject current, const QJsonObject &before, const QJsonObject &after) {
    // A three-way merge. With before {a:1, b:1}, after {a:2, b:1} and current {a:1, b:5}, the
    // result is {a:2, b:5}: a was edited, while b was not and keeps its newer value.
    for (auto it = after.begin(); it != after.end(); ++it) {
        const QString &key = it.key();
        if (before.contains(key) && before.value(key) == it.value()) continue;
        // Merging goes deeper only when all three sides hold an object. Otherwise the edited value
        // replaces the current one whole.
        if (before.value(key).isObject() && it.value().isObject() && current.value(key).isObject())
            current[key] = merge_edits(current.value(key).toObject(), before.value(key).toObject(),
                                       it.value().toObject());
        else current[key] = it.value();
    }
    // A key that was there before the edit and is gone after it was deleted on purpose, so it is
    // deleted from the current object too.
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key())) current.remove(it.key());
    return current;
}

// Multiline mode makes ^ and $ work on each line of a page. The Unicode option extends \d, \s and
// \w beyond ASCII, which Russian and Ukrainian text needs.
QRegularExpression pattern(const QString &source, bool ignore_case = true) {
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption |
                                                 QRegularExpression::MultilineOption;
    if (ignore_case) options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(source, options);
}

// A heading line: optional blanks, an optional run of one to six "#" with blanks, an optional run
// of "*" or "_".
const QString HEADING = QStringLiteral("^[ \\t]*(?:#{1,6}[ \\t]*)?(?:[*_]+)?");

// A frame whose four coordinates are all known. y grows downwards, so y0 is the upper edge.
struct Box {
    double x0, y0, x1, y1;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    double centre() const { return (x0 + x1) / 2; }
    double area() const { return width() * height(); }
};

// Drops frames with any coordinate missing and sorts the rest from top to bottom, then from left
// to right. The two tests below rely on this, as they take the first box for the topmost one.
QList<Box> usable(const QList<Frame> &frames) {
    QList<Box> boxes;
    for (const Frame &frame : frames)
        if (frame.x0 && frame.y0 && frame.x1 && frame.y1) boxes << Box{*frame.x0, *frame.y0, *frame.x1, *frame.y1};
    std::stable_sort(boxes.begin(), boxes.end(),
                     [](const Box &a, const Box &b) { return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0; });
    return boxes;
}

// Compares the first board with the leftmost board that starts below its middle; boards beside it
// do not count. A first board from 220 to 380 has centre 300 and width 160, so with a lower board
// centred at 100 the test is 300 > 100 + 80 and holds.
bool task_at_upper_right(const QList<Box> &boxes) {
    if (boxes.isEmpty()) return false;
    const Box &first = boxes.front();
    std::optional<double> leftmost;
    for (qsizetype i = 1; i < boxes.size(); ++i)
        if (boxes[i].y0 > first.y0 + first.height() / 2)
            leftmost = leftmost ? std::min(*leftmost, boxes[i].centre()) : boxes[i].centre();
    return leftmost && first.centre() > *leftmost + first.width() / 2;
}

// Compares the first board with the median of the others, so that one odd size does not decide.
// Other areas of 100, 110 and 300 have the median 110, and the first must exceed 181.5. For an
// even count the upper of the two middle values is used.
bool leading_large_board(const QList<Box> &boxes) {
    if (boxes.size() < 2) return false;
    QList<double> areas;
    for (qsizetype i = 1; i < boxes.size(); ++i) areas << boxes[i].area();
    std::sort(areas.begin(), areas.end());
    return boxes.front().area() > 1.65 * areas[areas.size() / 2];
}

// The whole key must be a number: "12" gives 12, "12a" gives nothing.
std::optional<int> page_key(const QString &key) {
    bool ok = false;
    const int page = key.toInt(&ok);
    return ok ? std::optional<int>(page) : std::nullopt;
}

} // namespace

const QStringList &LAYOUTS() { return LAYOUT_KEYS(); }

const QMap<QString, QString> &LAYOUT_NAMES() {
    static const QMap<QString, QString> names{
        {"description", "Description"}, {"tasks", "Tasks + Answers"},      {"examples", "Position + Variations"},
        {"game", "Game + Variations"},  {"task_run", "Tasks in Sequence"}, {"answer_run", "Answers in Sequence"},
    };
    return names;
}

// Built once from the generator's layout parts: the first of each pair names the base part, the
// second the variant part.
const QMap<QString, std::pair<QString, QString>> &PART_NAMES() {
    static const QMap<QString, std::pair<QString, QString>> names = [] {
        QMap<QString, std::pair<QString, QString>> out;
        for (const QString &layout : LAYOUT_KEYS()) {
            const generator::LayoutParts parts = generator::layout_parts(layout);
            out.insert(layout, {parts.base_part, parts.variant_part});
        }
        return out;
    }();
    return names;
}

// Labels are paired with MODES() by index, so reordering the modes there calls for the same change
// here. Modes beyond the fifth would get no label. Regular text is not taken from that list and is
// added by hand.
const QMap<QString, QString> &TEXT_MODE_NAMES() {
    static const QMap<QString, QString> names = [] {
        static const char *const display[] = {"Positions + Variations", "Game + Variations",
                                              "Tasks and Answers in Sequence", "Tasks Only", "Answers Only"};
        QMap<QString, QString> out{{REGULAR_TEXT_MODE, "Regular Text"}};
        for (int i = 0; i < MODES().size() && i < 5; ++i) out.insert(MODES()[i], QString::fromUtf8(display[i]));
        return out;
    }();
    return names;
}

// Modes without a prefix are left out, so looking one up with value() gives an empty string.
const QMap<QString, QString> &MODE_OPTION_PREFIX() {
    static const QMap<QString, QString> prefixes = [] {
        QMap<QString, QString> out;
        for (const QString &mode : MODES())
            if (const QString prefix = generator::mode_option_prefix(mode); !prefix.isEmpty()) out.insert(mode, prefix);
        return out;
    }();
    return prefixes;
}

// Modes that belong to no layout are left out in the same way.
const QMap<QString, QString> &MODE_LAYOUT() {
    static const QMap<QString, QString> layouts = [] {
        QMap<QString, QString> out;
        for (const QString &mode : MODES())
            if (const QString layout = generator::mode_layout(mode); !layout.isEmpty()) out.insert(mode, layout);
        return out;
    }();
    return layouts;
}

generator::LayoutParts PART_OPTIONS(const QString &layout) { return generator::layout_parts(layout); }

// The first value of a row is the key in a template's import_options, so renaming it cuts off
// stored profiles. The fourth is the plain setting that seeds a new profile, with {book} where it
// is kept per book, and the last is the fallback.
const QList<OptionFlag> &IMPORT_FLAGS() {
    static const QList<OptionFlag> flags{
        {"auto_styles", "pdf_auto_styles_var", "Suggest heading styles", "wud_pdf_auto_styles_{book}", false},
        {"clear_words", "pdf_clear_words_var", "Clear word formatting", "wud_pdf_clear_words_{book}", false},
        {"before_links", "pdf_before_links_var", "Link before the first mention", "wud_pdf_before_links_{book}", true},
        {"preserve", "pdf_preserve_var", "Preserve assigned styles and links", "wud_pdf_preserve_{book}", true},
        {"diagram_links", "extra_text_diagram_links_var", "Insert diagram links", "wud_extra_text_diagram_links", true},
        {"uncaptioned", "extra_text_uncaptioned_var", "Uncaptioned diagrams", "wud_uncaptioned_diagrams_{book}", false},
        {"caption_outside", "diagram_caption_outside_var", "Caption outside the link", "diagram_caption_outside",
         false},
        {"first_mention", "diagram_first_mention_var", "Link only the first mention", "diagram_first_mention", true},
        {"blank_paragraph", "extra_text_blank_line_after_paragraph_var", "Blank line after paragraphs",
         "wud_extra_text_blank_line_after_paragraph", false},
        {"terminal_breaks", "extra_text_keep_terminal_breaks_var", "Keep paragraph boundaries",
         "wud_extra_text_keep_terminal_breaks", false},
        {"recover_headings", "", "Recognize graphical headings", "", true},
        {"keep_game_info_lines", "", "Keep game information on separate lines", "", true},
        {"title_in_link", "", "Include title in diagram link", "", true},
    };
    return flags;
}

// The first value of each row is the key in structure_options. All four fall back to off.
const QList<OptionFlag> &STRUCTURE_FLAGS() {
    static const QList<OptionFlag> flags{
        {"descriptive_diagrams", "descriptive_diagrams_var", "Descriptive diagrams (Диа. N) among tasks are not tasks",
         "wud_descriptive_diagrams_{book}", false},
        {"numbered_answers", "numbered_answers_var",
         "Link answers to tasks by the number in the caption (Na, Решение N)", "wud_numbered_answers_{book}", false},
        {"answers_by_heading", "answers_by_heading_var",
         "Link answers to the preceding task heading (Задача N / Ответ на задачу N)", "wud_answers_by_heading_{book}",
         false},
        {"pdf_task_headings", "pdf_task_headings_var",
         "Task heading on the PDF page: diagrams below an italic «Задача N» belong to it (Диа. numbers restart per "
         "task)",
         "wud_pdf_task_headings_{book}", false},
    };
    return flags;
}

QJsonObject defaults() { return generator::default_material_profile(); }

// Checks the whole profile, throws at the first fault and returns it unchanged otherwise. Every
// layout needs a template; the page map may be empty or absent.
QJsonObject validate(const QJsonObject &profile) {
    // The version has to be the number 1. The text "1" fails, because toInt then returns its
    // default of -1.
    if (profile.value("version").toInt(-1) != 1 || !profile.value("version").isDouble())
        refuse("Unsupported structure profile version.");
    const QJsonObject templates = templates_of(profile);
    for (const QString &layout : LAYOUT_KEYS()) {
        if (!templates.value(layout).isObject()) refuse(QStringLiteral("Missing key: %1").arg(layout));
        validate_template(templates.value(layout).toObject());
    }
    const QJsonObject pages = profile.value("pages").toObject();
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        // Page numbers are object keys, so they arrive as text. Each must parse to 1 or more and
        // name a known layout.
        const std::optional<int> page = page_key(it.key());
        if (!page || *page < 1 || !LAYOUT_KEYS().contains(it.value().toObject().value("layout").toString()))
            refuse("Invalid page assignment.");
    }
    return profile;
}

// Returns a complete profile whatever is stored: defaults if there is none, otherwise the stored
// one with its gaps filled. The additions exist in the returned copy and reach the settings only
// through a later save. An invalid stored profile throws.
QJsonObject load_profile(const MaterialViewer &viewer) {
    const QJsonValue stored = viewer.settings_manager
                                  ? viewer.settings_manager->get(generator::material_profile_key(viewer.book_id))
                                  : QJsonValue();
    const bool has_stored = stored.isObject();
    QJsonObject profile = has_stored ? stored.toObject() : defaults();
    QJsonObject templates = templates_of(profile);
    // Only absent templates are filled in. One that is present with the wrong type is left for
    // validate to refuse.
    for (const QString &layout : LAYOUT_KEYS())
        if (!templates.contains(layout)) templates[layout] = generator::default_template(layout);
    profile["templates"] = templates;
    if (!profile.contains("pages")) profile["pages"] = QJsonObject{};
    // The stored values are checked before complete_template adds anything. The missing templates
    // have to be in place by now, as validate demands all of them.
    validate(profile);
    for (const QString &layout : LAYOUT_KEYS()) {
        QJsonObject entry = templates.value(layout).toObject();
        complete_template(entry, layout, has_stored, viewer);
        templates[layout] = entry;
    }
    profile["templates"] = templates;
    return profile;
}

// Validation comes first, so a faulty profile cannot reach the settings. Missing settings are an
// error here, while load_profile falls back to defaults.
void save_profile(const MaterialViewer &viewer, const QJsonObject &profile) {
    validate(profile);
    if (!viewer.settings_manager) throw core::RuntimeError(QStringLiteral("The book editor settings are unavailable."));
    generator::save_material_profile(*viewer.settings_manager, viewer.book_id, profile);
}

// Lists the other books by ascending id. A book without a name is shown by its id, such as "Book
// 7".
QList<std::pair<qint64, QString>> copy_source_books(const MaterialViewer &viewer) {
    QList<std::pair<qint64, QString>> books;
    for (const BookEntry &book : get_books_from_db())
        if (book.book_id != viewer.book_id)
            books << std::pair{book.book_id,
                               book.name.isEmpty() ? QStringLiteral("Book %1").arg(book.book_id) : book.name};
    std::sort(books.begin(), books.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return books;
}

// Replaces all templates of the current book by those of another one, except for the style rules.
// The current book's page assignments stay, because the copied templates are put into its own
// profile.
QJsonObject copy_templates_from_book(const MaterialViewer &viewer, qint64 source_book_id) {
    if (source_book_id < 1 || source_book_id == viewer.book_id) refuse("Choose another book to copy from.");
    // The copy differs only in the book id, so the settings keys built while loading are those of
    // the source book.
    MaterialViewer source = viewer;
    source.book_id = source_book_id;
    const QJsonObject copied = templates_of(load_profile(source));
    QJsonObject profile = load_profile(viewer);
    const QJsonObject own = templates_of(profile);
    QJsonObject templates;
    for (const QString &layout : LAYOUT_KEYS()) {
        QJsonObject entry = copied.value(layout).toObject();
        // The source's style rules are dropped even when this book has none of its own to put in
        // their place.
        entry.remove("style_rules");
        if (own.value(layout).toObject().contains("style_rules"))
            entry["style_rules"] = own.value(layout).toObject().value("style_rules");
        templates[layout] = entry;
    }
    profile["templates"] = templates;
    save_profile(viewer, profile);
    return profile;
}

// Changes the given profile in memory; saving is up to the caller. A page that already has a
// layout gets the new one. Page numbers are not checked here, so a page 0 is refused only when the
// profile is saved.
void assign_pages(QJsonObject &profile, const QList<int> &pages, const QString &layout, const QString &source) {
    if (!LAYOUT_KEYS().contains(layout)) refuse("Select a layout.");
    QJsonObject assignments = profile.value("pages").toObject();
    for (const int page : pages)
        assignments[QString::number(page)] = QJsonObject{{"layout", layout}, {"source", source}};
    profile["pages"] = assignments;
}

QJsonObject update_page_assignments(const MaterialViewer &viewer, const QList<int> &pages, const QString &layout,
                                    const QString &source) {
    QJsonObject profile = load_profile(viewer);
    assign_pages(profile, pages, layout, source);
    save_profile(viewer, profile);
    return profile;
}

std::pair<QJsonObject, int> unassign_pages(const MaterialViewer &viewer, const QList<int> &pages) {
    QJsonObject profile = load_profile(viewer);
    QJsonObject assignments = profile.value("pages").toObject();
    int removed = 0;
    // The set removes repeated pages. For pages 3, 3 and 5 with page 3 alone assigned, the count
    // is 1.
    for (const int page : std::set<int>(pages.cbegin(), pages.cend()))
        if (assignments.contains(QString::number(page))) {
            assignments.remove(QString::number(page));
            ++removed;
        }
    profile["pages"] = assignments;
    // With nothing removed the settings are left untouched.
    if (removed > 0) save_profile(viewer, profile);
    return {profile, removed};
}

// Applies the edits to a freshly loaded profile instead of storing `after` whole. Changes saved
// elsewhere since `before` was taken survive unless the same key was edited, and page assignments
// come from the stored profile.
QJsonObject save_template_edits(const MaterialViewer &viewer, const QJsonObject &before, const QJsonObject &after) {
    QJsonObject profile = load_profile(viewer);
    QJsonObject templates = templates_of(profile);
    const QJsonObject old_templates = templates_of(before), new_templates = templates_of(after);
    for (const QString &layout : LAYOUT_KEYS())
        templates[layout] = merge_edits(templates.value(layout).toObject(), old_templates.value(layout).toObject(),
                                        new_templates.value(layout).toObject());
    profile["templates"] = templates;
    save_profile(viewer, profile);
    return profile;
}

// The rules run from specific to general and the first match wins, so their order is part of the
// result. `previous` is the layout proposed before this page and decides whether a page continues
// a run. The numbers are fixed confidences for each rule, not computed ones.
Suggestion suggest_page(const QString &text, const QList<Frame> &frames, const std::optional<QString> &previous) {
    // Matches a figure caption with moves in brackets, such as "Рис. 5 (1-50)". Case matters in
    // this pattern alone.
    static const QRegularExpression game_figure = pattern(QStringLiteral("Рис\\.\\s*\\d+\\s*\\(\\s*\\d"), false);
    // Accepts "Ответ на задачу" at the start of a line, or the word "Ответы" standing alone on it.
    static const QRegularExpression answers = pattern(HEADING +
                                                      QStringLiteral("(?:Ответы?[ \\t]на задач|Ответы[ \\t]*$)"));
    static const QRegularExpression task = pattern(
        HEADING + QStringLiteral("(?:Задача|Завдання|Task|Problem)\\s*(?:№|\\.|:)?\\s*\\d"));
    static const QRegularExpression variation = pattern(HEADING +
                                                        QStringLiteral("(?:Вариант|Варіант|Variation)\\s*\\d"));
    static const QRegularExpression game = pattern(QStringLiteral("Запись партии|Пример из практики|Game record"));
    static const QRegularExpression reference = pattern(QStringLiteral("Диа\\.?\\s*\\d"));
    static const QRegularExpression turn = pattern(QStringLiteral("Ход\\s+(?:черных|чёрных|белых)|задач"));

    const bool explicit_task = task.match(text).hasMatch();
    const bool variations = variation.match(text).hasMatch();
    const bool game_record = game.match(text).hasMatch();
    const bool diagram_reference = reference.match(text).hasMatch();
    const QList<Box> boxes = usable(frames);
    const QString before = previous.value_or(QString());

    if (game_figure.match(text).hasMatch()) return {"game", 0.9, "Game figure with a move range", "start"};
    if (answers.match(text).hasMatch()) return {"answer_run", 0.9, "Answers to problems", "start"};
    // Has to precede the general task rule. Solutions often repeat the task heading, so after
    // answers a heading with "Диа. 3" stays with the answers, while one without a diagram
    // reference falls through and starts new tasks.
    if (explicit_task && before == "answer_run" && diagram_reference)
        return {"answer_run", 0.8, "Task heading with solution diagrams after answers", "continuation"};
    if (explicit_task && before == "task_run") return {"task_run", 0.8, "Next problems in sequence", "continuation"};
    if (explicit_task) return {"tasks", 0.99, "Task heading", "start"};
    // The position of the boards is not enough; the text must also mention whose turn it is or a
    // task.
    if (task_at_upper_right(boxes) && turn.match(text).hasMatch())
        return {"tasks", 0.96, "Task at the upper right, answers below", "start"};
    if (leading_large_board(boxes) && (game_record || variations))
        return {"examples", 0.98, "Large base position and captioned variations", "start"};
    // Variations without a large leading board cannot open a layout of their own, so they extend
    // the one before.
    if (variations && (before == "examples" || before == "tasks"))
        return {before, 0.85, "Variations without a new base: possible continuation", "continuation"};
    // At least one frame with full coordinates is needed besides the diagram reference.
    if (before == "tasks" && !boxes.isEmpty() && diagram_reference)
        return {"tasks", 0.75, "Diagrams without a new task: check answer continuation", "continuation"};
    if (diagram_reference) return {"description", 0.92, "Independent diagrams with explanations", "start"};
    // No layout is returned, which lets load_snapshot carry the earlier one past this page.
    return {std::nullopt, 0.0, "Insufficient evidence: assign manually", "unknown"};
}

// Reads frames, saved texts and contents headings for the whole range in three queries, then
// builds one row for each page in ascending order. The order matters, as each proposal depends on
// the one before. The first page has no predecessor, so starting the range elsewhere can change
// its proposal.
QList<SnapshotRow> load_snapshot(const MaterialViewer &viewer, const ConnectionPtr &connection,
                                 const std::optional<DatabaseConfig> &config, int first, int last) {
    const QString ph = _dgr_placeholder(config);
    const auto table = [&](const char *name) { return _dgr_table_name(config, QString::fromLatin1(name)); };
    const QString column = page_text_column(connection, config ? _viewer_pg_schema(config) : QString());
    Cursor cursor(connection);
    QMap<int, QList<Frame>> frames;
    cursor.execute(QStringLiteral("SELECT bp.page_number, pdl.position_on_page, pdl.x0, pdl.y0, pdl.x1, pdl.y1 "
                                  "FROM %1 bp JOIN %2 pdl ON pdl.page_id = bp.page_id WHERE bp.book_id = %3 AND "
                                  "bp.page_number BETWEEN %3 AND %3 ORDER BY bp.page_number, pdl.position_on_page")
                       .arg(table("book_pages"), table("page_diagram_links"), ph),
                   {viewer.book_id, first, last});
    // A NULL coordinate stays empty instead of turning into 0, so usable can leave the frame out.
    const auto number = [](const QVariant &value) {
        return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
    };
    for (const Row &row : cursor.fetchall())
        frames[row[0].toInt()] << Frame{row[1].toInt(), number(row[2]), number(row[3]), number(row[4]), number(row[5])};

    QMap<int, QString> saved;
    QSet<int> imported;
    cursor.execute(QStringLiteral("SELECT bp.page_number, pt.language, pt.%1 FROM %2 bp JOIN %3 pt ON pt.page_id = "
                                  "bp.page_id WHERE bp.book_id = %4 AND bp.page_number BETWEEN %4 AND %4 "
                                  "ORDER BY bp.page_number")
                       .arg(column, table("book_pages"), table("page_translations"), ph),
                   {viewer.book_id, first, last});
    // The query does not order the languages within a page, so Russian rows are held apart and
    // laid over the others at the end. Without one, the first row read for the page is used.
    QMap<int, QString> russian;
    for (const Row &row : cursor.fetchall()) {
        const int page = row[0].toInt();
        const QString content = row[2].toString();
        // Text in any language marks the page as imported; blank text does not.
        if (!content.trimmed().isEmpty()) imported.insert(page);
        if (row[1].toString() == QLatin1String("ru")) russian.insert(page, content);
        else if (!saved.contains(page)) saved.insert(page, content);
    }
    for (auto it = russian.cbegin(); it != russian.cend(); ++it) saved.insert(it.key(), it.value());

    QList<std::pair<int, QString>> sections;
    cursor.execute(QStringLiteral("SELECT bc.num_page, bc.level, ct.name FROM %1 bc LEFT JOIN %2 ct ON ct.content_id = "
                                  "bc.content_id AND ct.language = %3 WHERE bc.book_id = %3 ORDER BY bc.num_page, "
                                  "bc.level")
                       .arg(table("book_contents"), table("content_translations"), ph),
                   {QStringLiteral("ru"), viewer.book_id});
    for (const Row &row : cursor.fetchall()) {
        // Entries without a page or level cannot be placed. The name may still be NULL through the
        // left join and then gives an empty title.
        if (row[0].isNull() || row[1].isNull()) continue;
        if (row[1].toInt() == 1) sections << std::pair{row[0].toInt(), row[2].toString()};
    }

    const QString root = viewer.text_sources_root.isEmpty() ? wud_text::book_text_sources_root()
                                                            : viewer.text_sources_root;
    const QMap<int, QString> working = wud_text::BookTextSource(root, viewer.book_id).source_pages();
    QList<SnapshotRow> rows;
    std::optional<QString> previous;
    for (int page = first; page <= last; ++page) {
        SnapshotRow row;
        row.page = page;
        row.imported = imported.contains(page);
        row.frames = frames.value(page);
        const QString stored = saved.value(page);
        // The working text takes precedence over the PDF text, and the saved text is appended to
        // either. Pattern matching therefore sees both, and the PDF is not read for pages with a
        // working text.
        if (working.contains(page)) row.text = working.value(page) + u'\n' + stored;
        else if (const std::optional<QString> pdf = viewer.pdf_page_text ? viewer.pdf_page_text(page) : std::nullopt)
            row.text = *pdf + u'\n' + stored;
        else row.text = stored;
        // Sections are sorted by page, so the last one that starts at or before this page remains.
        // With sections at 5 and 20, page 12 gets the first and page 25 the second.
        for (const auto &[start, title] : sections)
            if (start <= page) row.toc = title;
        row.proposal = suggest_page(row.text, row.frames, previous);
        // A page without a proposal does not end a run: after tasks on page 10 and nothing on 11,
        // page 12 is still judged as following tasks.
        if (row.proposal.layout) previous = row.proposal.layout;
        rows << row;
    }
    return rows;
}

// A known override beats the page's own assignment; an unknown or empty one is ignored. Without
// either, the result is empty, which callers must expect for unassigned pages.
std::optional<QJsonObject> template_for_page(const MaterialViewer &viewer, int page, const QString &override_layout) {
    const QJsonObject profile = load_profile(viewer);
    QString layout = override_layout;
    if (!LAYOUT_KEYS().contains(layout))
        layout = profile.value("pages").toObject().value(QString::number(page)).toObject().value("layout").toString();
    if (!LAYOUT_KEYS().contains(layout)) return std::nullopt;
    return templates_of(profile).value(layout).toObject();
}

QString review_styles_key(const MaterialViewer &viewer) {
    return QStringLiteral("wud_material_review_styles_%1").arg(viewer.book_id);
}

// Off by default, and also when no settings are available.
bool review_styles_enabled(const MaterialViewer &viewer) {
    return viewer.settings_manager && viewer.settings_manager->get(review_styles_key(viewer), false).toBool();
}

} // namespace eklo::book::editor::book_material_structure
