/*
 * Resolves the choices of a problem book into concrete values: page formats into sizes and grids,
 * font families into files on this machine, and book sections into diagram windows. Format lookups
 * go through format_row, which matches upper-case names exactly, so validate() has to run before
 * grid_for() when page_format may be in lower case. validate() itself calls grid_for() and
 * diagram_settings(), so its range checks see the resolved values and not the raw optional fields.
 * Two things are kept for the life of the process: the font paths already looked up, behind a
 * mutex, and the layout catalogue.
 */
#include "eklo_book/problem_book/problem_book_options.h"

#include "eklo_core/errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cmath>

namespace eklo::book::problem_book {

using core::ValueError;
using layouts::ContentKind;

namespace {

// Family, bold file, upright file, in that order. The first row also serves any family that is not
// listed, so it has to stay first.
const std::array<std::tuple<const char *, const char *, const char *>, 5> FONT_FILES = {{
    {"Arial", "arialbd.ttf", "arial.ttf"},
    {"Times New Roman", "timesbd.ttf", "times.ttf"},
    {"Georgia", "georgiab.ttf", "georgia.ttf"},
    {"Calibri", "calibrib.ttf", "calibri.ttf"},
    {"Segoe UI", "segoeuib.ttf", "segoeui.ttf"},
}};

// A file of this name (any case) under the Linux font folders. The folders are walked once per
// name: a book asks for its fonts on every page.
QString find_linux_font(const QString &file_name) {
    // The roots are tried in this order and the first match ends the search, so a system-wide copy
    // wins over one in the home folder. A root that does not exist just yields no files.
    const QStringList roots = {QStringLiteral("/usr/share/fonts"), QStringLiteral("/usr/local/share/fonts"),
                               QDir::homePath() + QStringLiteral("/.local/share/fonts"),
                               QDir::homePath() + QStringLiteral("/.fonts")};
    for (const QString &root : roots) {
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileName().compare(file_name, Qt::CaseInsensitive) == 0) return path;
        }
    }
    return {};
}

// Remembers the result of each walk under the lower-cased name, which fits the case-insensitive
// comparison in find_linux_font: "Arial.ttf" and "arial.ttf" share one entry.
QString linux_font(const QString &file_name) {
    static QMutex mutex;
    static QHash<QString, QString> found;
    const QString key = file_name.toLower();
    {
        // The inner block releases the lock before the walk. QMutex is not recursive, so holding
        // it until the second locker below would deadlock. Two threads that miss at once may both
        // walk the folders, and the later insert then replaces the earlier one.
        const QMutexLocker lock(&mutex);
        if (const auto it = found.constFind(key); it != found.cend()) return *it;
    }
    const QString path = find_linux_font(file_name);
    const QMutexLocker lock(&mutex);
    // A miss is stored too, as an empty path. This spares further walks for a font that is not
    // installed, but a font installed while the program runs is not noticed if its name was
    // already asked for.
    found.insert(key, path);
    return path;
}

std::vector<std::pair<QString, QString>> templates_accepting(ContentKind kind) {
    std::vector<std::pair<QString, QString>> out;
    for (const layouts::PageTemplate &t :
         problem_book_catalog().get(QStringLiteral("classic_go_book")).page_templates) {
        if (t.accepts_kind(kind)) out.emplace_back(t.id, t.name);
    }
    return out;
}

bool valid_section(const QString &section) {
    return section == QStringLiteral("tasks") || section == QStringLiteral("solutions");
}

// Absent and blank values both become nullopt, so callers need to test only one form of "not set":
// " EN " gives "en", "  " gives nullopt.
std::optional<QString> lowered_or_none(const std::optional<QString> &value) {
    if (!value) return std::nullopt;
    const QString v = value->trimmed().toLower();
    if (v.isEmpty()) return std::nullopt;
    return v;
}

} // namespace

// The comparison is case-sensitive: "a4" gives nullptr. The pointer leads into the constant
// FORMATS table, so it stays valid and must not be deleted.
const FormatRow *format_row(const QString &format) {
    for (const FormatRow &row : FORMATS) {
        if (format == QLatin1String(row.format)) return &row;
    }
    return nullptr;
}

QString db_board_part_for_area(const QString &area) {
    for (const auto &[name, stored] : DB_BOARD_PART_BY_AREA) {
        if (area == QLatin1String(name)) return QString::fromLatin1(stored);
    }
    throw ValueError(QStringLiteral("Unknown diagram area: %1").arg(area));
}

// Reads more than db_board_part_for_area writes: "bottom" counts as "half", and case and outer
// spaces are ignored. An absent value takes the same path as an empty one and ends at "corner", so
// nothing throws here.
QString area_for_db_board_part(const std::optional<QString> &board_part) {
    const QString v = board_part.value_or(QString()).trimmed().toLower();
    if (v == QStringLiteral("full")) return QStringLiteral("full_board");
    if (v == QStringLiteral("half") || v == QStringLiteral("bottom")) return QStringLiteral("side");
    return QStringLiteral("corner");
}

// Accepts the format in any case. A4 gives 210 * 72 / 25.4 = 595.28 by 841.89 points.
QSizeF page_size_points(const QString &format) {
    const FormatRow *row = format_row(format.toUpper());
    if (!row) throw ValueError(QStringLiteral("Unsupported page format: %1").arg(format));
    double w = row->width_mm, h = row->height_mm;
    // The table keeps A7 in portrait because a static_assert compares it with the layouts' page
    // sizes, so the turn happens here: 74 x 105 mm becomes 105 x 74 mm, about 297.6 x 209.8
    // points.
    if (QLatin1String(row->format) == QStringLiteral("A7")) std::swap(w, h);
    return QSizeF(w * MM, h * MM);
}

QString font_file(bool bold, const QString &family) {
    // Starts with the Arial row, which stays in place when no family name matches exactly.
    auto pair = FONT_FILES[0];
    for (const auto &entry : FONT_FILES) {
        if (family == QLatin1String(std::get<0>(entry))) pair = entry;
    }
    const QString name = QString::fromLatin1(bold ? std::get<1>(pair) : std::get<2>(pair));
    const QString windows = QStringLiteral("C:/Windows/Fonts/") + name;
    if (QFileInfo::exists(windows)) return windows;
    const QString own = linux_font(name);
    if (!own.isEmpty()) return own;
    const QString dejavu = bold ? QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")
                                : QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // The last resort is one fixed path and not a search by name. Callers must be ready for an
    // empty result.
    return QFileInfo::exists(dejavu) ? dejavu : QString();
}

// Tries the family's italic in the Windows folder first, then lets the file chosen by font_file
// decide which italic may stand beside it.
QString italic_font_file(bool bold, const QString &family) {
    static const std::array<std::tuple<const char *, const char *, const char *>, 5> italic_files = {{
        {"Arial", "arialbi.ttf", "ariali.ttf"},
        {"Times New Roman", "timesbi.ttf", "timesi.ttf"},
        {"Georgia", "georgiaz.ttf", "georgiai.ttf"},
        {"Calibri", "calibriz.ttf", "calibrii.ttf"},
        {"Segoe UI", "segoeuiz.ttf", "segoeuii.ttf"},
    }};
    auto entry = italic_files[0];
    for (const auto &row : italic_files) {
        if (family == QLatin1String(std::get<0>(row))) entry = row;
    }
    const QString name = QString::fromLatin1(bold ? std::get<1>(entry) : std::get<2>(entry));
    const QString windows = QStringLiteral("C:/Windows/Fonts/") + name;
    if (QFileInfo::exists(windows)) return windows;
    // The family's italic only beside its upright file: an oblique DejaVu under an upright Arial would
    // mix two designs in one line.
    const QString upright = font_file(bold, family);
    // The path shows whether font_file fell back to DejaVu. If it did not, a missing italic gives
    // the upright file: with arial.ttf installed but no ariali.ttf, the result is arial.ttf. An
    // empty upright path also takes this branch.
    if (!upright.contains(QLatin1String("DejaVu"))) {
        const QString own = linux_font(name);
        return own.isEmpty() ? upright : own;
    }
    const QString oblique = linux_font(bold ? QStringLiteral("DejaVuSans-BoldOblique.ttf")
                                            : QStringLiteral("DejaVuSans-Oblique.ttf"));
    return oblique.isEmpty() ? upright : oblique;
}

QString symbol_font_file() {
    const QString windows = QStringLiteral("C:/Windows/Fonts/seguisym.ttf");
    if (QFileInfo::exists(windows)) return windows;
    // Listed by preference; the first one found wins. linux_font remembers misses, so a machine
    // with none of them pays for the three walks only once.
    for (const char *name : {"seguisym.ttf", "Symbola.ttf", "Symbola_hint.ttf"}) {
        const QString path = linux_font(QString::fromLatin1(name));
        if (!path.isEmpty()) return path;
    }
    return {};
}

const layouts::LayoutCatalog &problem_book_catalog() {
    // Built at the first call; C++ makes other threads wait until that is done. The returned
    // reference stays valid until the program ends.
    static const layouts::LayoutCatalog catalog = layouts::builtin_layout_catalog();
    return catalog;
}

std::vector<std::pair<QString, QString>> problem_page_templates() { return templates_accepting(ContentKind::PROBLEMS); }
std::vector<std::pair<QString, QString>> answer_page_templates() {
    return templates_accepting(ContentKind::PROBLEM_ANSWERS);
}

// Returns columns first, the reverse of grid_for, which swaps the pair.
std::pair<int, int> legacy_grid(int count, const QString &page_format) {
    const FormatRow *row = format_row(page_format);
    if (!row) throw ValueError(QStringLiteral("Unsupported page format: %1").arg(page_format));
    const int columns = row->task_columns, rows = row->task_rows;
    // A count that fills the default grid or leaves one cell free keeps that grid: on A4, with 3
    // columns and 5 rows, both 14 and 15 tasks give {3, 5}.
    if (count >= columns * rows - 1) return {columns, rows};
    const QSizeF page = page_size_points(page_format);
    // This start value is the answer only for a count below 1, when the loop does not run: one
    // column and one row.
    std::pair<int, int> best{1, std::max(1, count)};
    double best_score = -1e300;
    for (int c = 1; c <= count; ++c) {
        // Division rounded up, so that every task gets a cell: 5 tasks in 2 columns need (5 + 1) /
        // 2 = 3 rows.
        const int r = (count + c - 1) / c;
        const int empty = c * r - count;
        // The score is the largest square that fits a cell, using 92% of the page height, less 1.5
        // points for each empty cell. For 5 tasks on A4, 2 columns and 3 rows give min(297.6,
        // 258.2) - 1.5 = 256.7, while 3 columns and 2 rows give 198.4 - 1.5 = 196.9, so {2, 3}
        // wins.
        const double score = std::min(page.width() / c, 0.92 * page.height() / r) - 1.5 * empty;
        // The strict comparison keeps the grid with fewer columns on a tie.
        if (score > best_score) {
            best_score = score;
            best = {c, r};
        }
    }
    return best;
}

// The keys repeat the field names by hand, so a new field of the struct appears here only when it
// is added to the list. QJsonObject sorts its keys, so the order of these lines has no effect on
// the output.
QJsonObject ProblemSnapshot::json_snapshot() const {
    return {{"problem_id", problem_id},
            {"tree_sha256", tree_sha256},
            {"title", title},
            {"question", question},
            {"hint", hint},
            {"explanation", explanation},
            {"secondary_title", secondary_title},
            {"secondary_question", secondary_question},
            {"secondary_hint", secondary_hint},
            {"secondary_explanation", secondary_explanation},
            {"source_title", source_title},
            {"source_question", source_question},
            {"source_hint", source_hint},
            {"source_explanation", source_explanation},
            {"difficulty_group", difficulty_group},
            {"rating", rating},
            {"problem_type", problem_type},
            {"problem_goal", problem_goal},
            {"to_play", to_play},
            {"source", source},
            {"metadata", metadata}};
}

std::pair<int, int> ProblemBookOptions::grid_for(const QString &section) const {
    if (!valid_section(section)) throw ValueError(QStringLiteral("Unknown book section: %1").arg(section));
    const FormatRow *row = format_row(page_format);
    if (!row) throw ValueError(QStringLiteral("Unsupported page format: %1").arg(page_format));
    if (section == QStringLiteral("tasks")) {
        // tasks_per_page counts only while neither rows nor columns are set. With task_rows = 2
        // and tasks_per_page = 4 on A4, the result is 2 rows and the default 3 columns. An
        // optional holding 0 counts as set in this test.
        if (!task_rows && !task_columns && tasks_per_page) {
            const auto [columns, rows] = legacy_grid(*tasks_per_page, page_format);
            return {rows, columns};
        }
        // Unset and 0 both mean the format's default, each dimension on its own. A negative number
        // passes through and is refused by validate().
        return {task_rows.value_or(0) ? *task_rows : row->task_rows,
                task_columns.value_or(0) ? *task_columns : row->task_columns};
    }
    return {solution_rows.value_or(0) ? *solution_rows : row->solution_rows,
            solution_columns.value_or(0) ? *solution_columns : row->solution_columns};
}

DiagramSettings ProblemBookOptions::diagram_settings(const QString &section, std::optional<qint64> problem_id,
                                                     int variation_number) const {
    if (!valid_section(section)) throw ValueError(QStringLiteral("Unknown book section: %1").arg(section));
    // A common diagram_area overrules the settings of both sections and the overrides of single
    // answers. Its missing or zero sizes become 10, even for solutions, whose own default is 8.
    // Without an area, diagram_width and diagram_height are ignored.
    if (diagram_area && !diagram_area->isEmpty())
        return {*diagram_area, diagram_width.value_or(0) ? *diagram_width : 10,
                diagram_height.value_or(0) ? *diagram_height : 10};
    if (section == QStringLiteral("tasks")) return {task_diagram_area, task_diagram_width, task_diagram_height};
    DiagramSettings s{solution_diagram_area, solution_diagram_width, solution_diagram_height};
    // Variation numbers start at 1, so the default 0 means no particular variation and skips the
    // overrides. Variation 3 of problem 12 is looked up as "12:3".
    if (problem_id && variation_number != 0) {
        const auto it = solution_viewport_overrides.constFind(
            QStringLiteral("%1:%2").arg(*problem_id).arg(variation_number));
        if (it != solution_viewport_overrides.cend()) {
            // Each part replaces its default separately: an override with only the area "side"
            // keeps the section's width and height.
            if (it->area && !it->area->isEmpty()) s.area = *it->area;
            if (it->width.value_or(0)) s.width = *it->width;
            if (it->height.value_or(0)) s.height = *it->height;
        }
    }
    return s;
}

// nullopt means that no choice was stored for the problem; a stored empty list comes back as an
// empty list, so callers can tell the two apart.
std::optional<QList<int>> ProblemBookOptions::selected_variations(qint64 problem_id) const {
    const auto it = selected_solution_variations.constFind(QString::number(problem_id));
    if (it == selected_solution_variations.cend()) return std::nullopt;
    return *it;
}

void ProblemBookOptions::validate() { validate(problem_book_catalog()); }

// Fields are normalised as the checks proceed, so after an exception the earlier ones may already
// be changed. Running it again on a valid book changes nothing more.
void ProblemBookOptions::validate(const layouts::LayoutCatalog &catalog) {
    // Must come before the first lookup, because format_row and grid_for do not change the case
    // themselves.
    page_format = page_format.toUpper();
    const FormatRow *row = format_row(page_format);
    if (!row) throw ValueError(QStringLiteral("Unsupported page format: %1").arg(page_format));
    if (tasks_per_page && (*tasks_per_page < 1 || *tasks_per_page > row->max_tasks_per_page))
        throw ValueError(QStringLiteral("%1 supports 1-%2 tasks per page; received %3.")
                             .arg(page_format)
                             .arg(row->max_tasks_per_page)
                             .arg(*tasks_per_page));
    for (const QString &section : {QStringLiteral("tasks"), QStringLiteral("solutions")}) {
        const auto [rows, columns] = grid_for(section);
        if (rows < 1 || rows > 10 || columns < 1 || columns > 10)
            throw ValueError(QStringLiteral("Grid dimensions must be between 1 and 10."));
        // Limits the product as well as each side: 5 x 6 passes, while 4 x 8 = 32 fails although
        // both numbers are below 10.
        if (rows * columns > 30) throw ValueError(QStringLiteral("A page grid may contain no more than 30 diagrams."));
    }
    for (const QString &section : {QStringLiteral("tasks"), QStringLiteral("solutions")}) {
        const DiagramSettings s = diagram_settings(section);
        if (s.area != QStringLiteral("corner") && s.area != QStringLiteral("side") &&
            s.area != QStringLiteral("full_board"))
            throw ValueError(QStringLiteral("Diagram area must be corner, side, or full_board."));
        if (s.width < 2 || s.width > 52 || s.height < 2 || s.height > 52)
            throw ValueError(QStringLiteral("Diagram width and height must be between 2 and 52 intersections."));
    }
    // The languages are normalised before they are compared, so "EN" and " en" count as the same
    // language.
    language = language.trimmed().toLower();
    source_language = lowered_or_none(source_language);
    secondary_language = lowered_or_none(secondary_language);
    if (secondary_language && *secondary_language == language)
        throw ValueError(QStringLiteral("Primary and secondary languages must be different."));
    if (start_number < 1 || start_number > 999999)
        throw ValueError(QStringLiteral("First problem number must be between 1 and 999999."));
    if (solution_policy != QStringLiteral("fixed") && solution_policy != QStringLiteral("selected") &&
        solution_policy != QStringLiteral("variable"))
        throw ValueError(QStringLiteral("Solution policy must be selected, variable, or fixed."));
    if (!PDF_FONT_FAMILIES.contains(pdf_font_family))
        throw ValueError(QStringLiteral("Unknown PDF font: %1").arg(pdf_font_family));
    // An empty family inherits pdf_font_family, which has just been checked. The loop goes over
    // pointers so that the inherited name is written back into the options.
    for (QString *family : {&pdf_regular_font_family, &pdf_h1_font_family, &pdf_h2_font_family, &pdf_h3_font_family}) {
        if (family->isEmpty()) *family = pdf_font_family;
        if (!PDF_FONT_FAMILIES.contains(*family)) throw ValueError(QStringLiteral("Unknown PDF font: %1").arg(*family));
    }
    const std::array<std::pair<const char *, double>, 4> sizes = {{{"pdf_regular_size", pdf_regular_size},
                                                                   {"pdf_h1_size", pdf_h1_size},
                                                                   {"pdf_h2_size", pdf_h2_size},
                                                                   {"pdf_h3_size", pdf_h3_size}}};
    for (const auto &[name, value] : sizes) {
        // Written as a negated range so that NaN is refused too: every comparison with NaN is
        // false, and "value < 4.0 || value > 36.0" would let it through. The scale check below
        // relies on the same form.
        if (!(value >= 4.0 && value <= 36.0))
            throw ValueError(QStringLiteral("%1 must be between 4 and 36 pt").arg(QLatin1String(name)));
    }
    const std::array<std::pair<const char *, double>, 4> scales = {{{"pdf_regular_scale", pdf_regular_scale},
                                                                    {"pdf_h1_scale", pdf_h1_scale},
                                                                    {"pdf_h2_scale", pdf_h2_scale},
                                                                    {"pdf_h3_scale", pdf_h3_scale}}};
    for (const auto &[name, value] : scales) {
        if (!(value >= 0.7 && value <= 2.5))
            throw ValueError(QStringLiteral("%1 must be between 0.7 and 2.5").arg(QLatin1String(name)));
    }
    // Checked under every solution policy, not only "fixed".
    if (fixed_solutions < 1 || fixed_solutions > 50)
        throw ValueError(QStringLiteral("Fixed solution count must be between 1 and 50."));
    // Only the test trims; the title keeps its outer spaces.
    if (title.trimmed().isEmpty()) throw ValueError(QStringLiteral("Book title is required."));
    if (!ANSWER_PLACEMENTS.contains(answer_placement))
        throw ValueError(QStringLiteral("Answers must be placed after the book or after each problem page."));
    // Both templates are looked up in the layout the book names, within the catalogue passed in.
    // Each must then accept its own kind of content, so a template that takes only answers is
    // refused for the problem pages.
    const layouts::LayoutDefinition &layout = catalog.get(layout_definition_id);
    const layouts::PageTemplate &problems = layout.page_template(problem_page_template);
    const layouts::PageTemplate &answers = layout.page_template(answer_page_template);
    if (!problems.accepts_kind(ContentKind::PROBLEMS))
        throw ValueError(QStringLiteral("The selected page template does not accept problems."));
    if (!answers.accepts_kind(ContentKind::PROBLEM_ANSWERS))
        throw ValueError(QStringLiteral("The selected page template does not accept problem answers."));
}

} // namespace eklo::book::problem_book
