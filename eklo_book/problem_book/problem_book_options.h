#pragma once
// What every piece of the problem-book generator shares: the tables of page formats, grids, fonts,
// print layouts and diagram areas, the frozen copy of one problem, the settings of one book with
// their validation, and the records a rendering gives back.
#include "eklo_book/layouts/layout_catalog.h"
#include "eklo_book/layouts/page_sizes.h"
#include "eklo_core/errors.h"

#include <QJsonObject>
#include <QMap>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace eklo::book::problem_book {

inline constexpr double MM = 72.0 / 25.4;
inline constexpr int PROBLEM_BOOK_LOCK_NAMESPACE = 42817;

struct FormatRow {
    const char *format;
    double width_mm, height_mm;
    int task_rows, task_columns;
    int solution_rows, solution_columns;
    int max_tasks_per_page;
    const char *sheet_orientation;
    int spread_copies;
};
// A4, A5, A6, A7 in this order: page size (portrait), default task and answer grids, the largest
// older tasks-per-page value, and the A4 print sheet of the imposition.
inline constexpr std::array<FormatRow, 4> FORMATS = {{
    {"A4", 210.0, 297.0, 5, 3, 4, 3, 15, "portrait", 1},
    {"A5", 148.0, 210.0, 4, 2, 3, 2, 8, "landscape", 1},
    {"A6", 105.0, 148.0, 3, 1, 2, 1, 4, "portrait", 2},
    {"A7", 74.0, 105.0, 1, 1, 1, 1, 1, "portrait", 4},
}};
// The format tables by name, each A4, A5, A6, A7 in this order (views of FORMATS).
template <typename T>
using PerFormat = std::array<std::pair<const char *, T>, FORMATS.size()>;
template <typename T, typename F>
constexpr PerFormat<T> per_format(F value) {
    PerFormat<T> out{};
    for (size_t i = 0; i < FORMATS.size(); ++i) out[i] = {FORMATS[i].format, value(FORMATS[i])};
    return out;
}
struct PrintLayout {
    const char *sheet_orientation;
    int spread_copies;
};
// The layouts' page sizes; the format rows repeat them for their own constant tables.
inline constexpr const auto &PAGE_SIZES_MM = layouts::PAGE_SIZES_MM;
static_assert([] {
    for (size_t i = 0; i < FORMATS.size(); ++i) {
        const auto &[name, size] = PAGE_SIZES_MM[i];
        if (std::string_view(name) != FORMATS[i].format || size.first != FORMATS[i].width_mm ||
            size.second != FORMATS[i].height_mm)
            return false;
    }
    return true;
}());
inline constexpr auto DEFAULT_TASK_GRIDS = per_format<std::pair<int, int>>([](const FormatRow &r) {
    return std::pair{r.task_rows, r.task_columns};
});
inline constexpr auto DEFAULT_SOLUTION_GRIDS = per_format<std::pair<int, int>>([](const FormatRow &r) {
    return std::pair{r.solution_rows, r.solution_columns};
});
inline constexpr auto DEFAULT_TASKS_PER_PAGE = per_format<int>(
    [](const FormatRow &r) { return r.task_rows * r.task_columns; });
inline constexpr auto MAX_TASKS_PER_PAGE = per_format<int>([](const FormatRow &r) { return r.max_tasks_per_page; });
inline constexpr auto PRINT_LAYOUTS = per_format<PrintLayout>([](const FormatRow &r) {
    return PrintLayout{r.sheet_orientation, r.spread_copies};
});
// Diagram area -> its stored form (bookshelf column board_part).
inline constexpr std::array<std::pair<const char *, const char *>, 3> DB_BOARD_PART_BY_AREA = {{
    {"corner", "corner"},
    {"side", "half"},
    {"full_board", "full"},
}};

// Raised by a rebuild of a stored book when a newer edit arrived while it rendered.
class ProblemBookRebuildSuperseded : public core::RuntimeError {
public:
    using RuntimeError::RuntimeError;
    const char *kind() const noexcept override { return "ProblemBookRebuildSuperseded"; }
};

// The row of a format in upper case, or nullptr.
const FormatRow *format_row(const QString &format);
inline int default_tasks_per_page(const FormatRow &row) { return row.task_rows * row.task_columns; }

inline const QStringList ANSWER_PLACEMENTS = {QStringLiteral("after_book"), QStringLiteral("after_task_page")};
inline const QStringList PDF_FONT_FAMILIES = {QStringLiteral("Arial"), QStringLiteral("Times New Roman"),
                                              QStringLiteral("Georgia"), QStringLiteral("Calibri"),
                                              QStringLiteral("Segoe UI")};

// "corner" -> "corner", "side" -> "half", "full_board" -> "full"; core::ValueError "Unknown diagram area: {area}".
QString db_board_part_for_area(const QString &area);
// Stored board part -> area; anything unknown gives "corner".
QString area_for_db_board_part(const std::optional<QString> &board_part);

// The page in points; A7 alone is landscape. core::ValueError for an unknown format.
QSizeF page_size_points(const QString &format);

// A TrueType file for the family (Arial's files for an unknown family): the family's own file in
// the Windows fonts folder, then in the Linux font folders, then DejaVu Sans; empty when none exists.
QString font_file(bool bold = false, const QString &family = QStringLiteral("Arial"));
// The family's italic file of that weight (DejaVu Sans Oblique beside the DejaVu fallback); the
// upright file of `font_file` when no italic is installed.
QString italic_font_file(bool bold = false, const QString &family = QStringLiteral("Arial"));
// The installed font that answers "Segoe UI Symbol" (every Go symbol of the texts): the family's own
// file, else Symbola; empty when neither is installed.
QString symbol_font_file();

// The layout catalogue the generator works with, read once.
const layouts::LayoutCatalog &problem_book_catalog();
// Template id -> name of the templates of "classic_go_book" that accept problems / problem answers.
std::vector<std::pair<QString, QString>> problem_page_templates();
std::vector<std::pair<QString, QString>> answer_page_templates();

// The older rule for a number of tasks per page: (columns, rows).
std::pair<int, int> legacy_grid(int count, const QString &page_format);

struct ProblemSnapshot {
    qint64 problem_id = 0;
    QString canonical_sgf;
    QString tree_sha256;
    QString title, question, hint, explanation;
    QString secondary_title, secondary_question, secondary_hint, secondary_explanation;
    QString source_title, source_question, source_hint, source_explanation;
    QString difficulty_group;
    int rating = 0;
    QString problem_type;
    QString problem_goal;
    QString to_play;
    QString source;
    QJsonObject metadata;

    // Every field but canonical_sgf.
    QJsonObject json_snapshot() const;
};

struct ViewportOverride {
    std::optional<QString> area;
    std::optional<int> width;
    std::optional<int> height;
};

struct DiagramSettings {
    QString area;
    int width = 10;
    int height = 10;
    bool operator==(const DiagramSettings &) const = default;
};

struct ProblemBookOptions {
    QString title;
    QString author;
    QString language = QStringLiteral("en");
    std::optional<QString> source_language;
    bool machine_translate_missing = false;
    std::optional<QString> secondary_language;
    QString secondary_title;
    QString pdf_font_family = QStringLiteral("Arial");
    double pdf_regular_scale = 1.0, pdf_h1_scale = 1.55, pdf_h2_scale = 1.3, pdf_h3_scale = 1.12;
    QString pdf_regular_font_family, pdf_h1_font_family, pdf_h2_font_family, pdf_h3_font_family;
    double pdf_regular_size = 7.0, pdf_h1_size = 13.0, pdf_h2_size = 10.0, pdf_h3_size = 8.5;
    QString standard_problem_question;
    QString standard_answer_1;
    QString standard_answer_2;
    bool replace_existing_headings = false;
    std::optional<QString> book_info_text;
    bool preface_enabled = false;
    QString preface_text = QStringLiteral("# Передмова\n\n");
    bool author_page_enabled = false;
    QString author_page_text = QStringLiteral("# Від автора\n\n");
    bool pad_for_booklet = true;
    QStringList booklet_blank_page_texts;
    QString page_format = QStringLiteral("A4");
    std::optional<int> tasks_per_page;
    std::optional<int> task_rows, task_columns;
    std::optional<int> solution_rows, solution_columns;
    std::optional<QString> diagram_area;
    std::optional<int> diagram_width, diagram_height;
    QString task_diagram_area = QStringLiteral("corner");
    int task_diagram_width = 10, task_diagram_height = 10;
    QString solution_diagram_area = QStringLiteral("corner");
    int solution_diagram_width = 8, solution_diagram_height = 8;
    // problem id in decimal -> SGF variation numbers (1-based, repeats allowed)
    QMap<QString, QList<int>> selected_solution_variations;
    // "problem_id:variation" -> the window of that one answer diagram
    QMap<QString, ViewportOverride> solution_viewport_overrides;
    int start_number = 1;
    QString solution_policy = QStringLiteral("selected");
    int fixed_solutions = 1;
    bool prefer_commented_correct_answer = true;
    bool include_questions = true;
    bool show_content_frames = false;
    QString answer_placement = QStringLiteral("after_book");
    QString layout_definition_id = QStringLiteral("classic_go_book");
    QString problem_page_template = QStringLiteral("standard_problems");
    QString answer_page_template = QStringLiteral("standard_answers");
    // "problem_id:variation:language" -> edited answer text
    QMap<QString, QString> solution_text_overrides;
    QString output_dir = QStringLiteral("output/pdf");

    // Normalises in place and throws core::ValueError at the first rule that fails.
    void validate();
    void validate(const layouts::LayoutCatalog &catalog);
    // (rows, columns) of "tasks" or "solutions".
    std::pair<int, int> grid_for(const QString &section) const;
    DiagramSettings diagram_settings(const QString &section, std::optional<qint64> problem_id = std::nullopt,
                                     int variation_number = 0) const;
    // The chosen variation numbers of a problem, if any were chosen.
    std::optional<QList<int>> selected_variations(qint64 problem_id) const;
};

struct DiagramPlacement {
    qint64 problem_id = 0;
    int sequence_number = 0;
    int page_number = 1;
    std::array<double, 4> rect{}; // x0, y0, x1, y1 in points from the top left
    int variation_number = 0;
    int solution_number = 0;
    QString section = QStringLiteral("tasks");
    int position_on_page = 1;
};

struct PdfBuildResult {
    QString path;
    int page_count = 0;
    std::vector<DiagramPlacement> placements;
    std::optional<int> tasks_start_page;
    std::optional<int> solutions_start_page;
    std::optional<int> book_info_page;
    std::optional<int> preface_page;
    std::optional<int> author_page;
    std::vector<int> booklet_blank_pages;
};

struct BookBuildResult {
    qint64 book_id = 0;
    PdfBuildResult pdf;
};

} // namespace eklo::book::problem_book
