/*
 * Works out where cards stand on a page and which words go with them. Margins looked up by page
 * format feed the page geometry, which in turn gives the rectangle of each slot. Headings are
 * built from an item name, a number and a suffix chosen among standard texts and the problem's
 * titles. The functions keep no state between calls, and any section other than "tasks" is treated
 * as solutions.
 */
#include "eklo_book/problem_book/problem_book_cards.h"

#include "eklo_book/problem_book/problem_book_plan.h"
#include "eklo_core/errors.h"

#include <QRegularExpression>

#include <algorithm>

namespace eklo::book::problem_book {

namespace {

struct Margins {
    const char *format;
    double text, diagram;
};
constexpr std::array<Margins, 4> MARGINS = {{{"A4", 18, 8.0}, {"A5", 14, 6.0}, {"A6", 10, 4.5}, {"A7", 7, 3.5}}};

// Matches the format without regard to case, so "a5" finds A5; a format outside the table throws.
const Margins &margins(const QString &format) {
    const QString f = format.toUpper();
    for (const Margins &m : MARGINS) {
        if (f == QLatin1String(m.format)) return m;
    }
    throw core::ValueError(QStringLiteral("Unsupported page format: %1").arg(format));
}

bool is_task(const QString &section) { return section == QStringLiteral("tasks"); }

} // namespace

double text_page_margin_mm(const QString &page_format) { return margins(page_format).text; }
double diagram_page_margin_mm(const QString &page_format) { return margins(page_format).diagram; }

DiagramPageGeometry diagram_page_geometry(const QString &page_format, const QSizeF &page) {
    DiagramPageGeometry g;
    g.margin = diagram_page_margin_mm(page_format) * MM;
    g.gap = std::max(1.2 * MM, 0.3 * g.margin);
    g.header = std::clamp(0.035 * page.height(), 10.0, 18.0);
    g.footer = std::clamp(0.025 * page.height(), 8.0, 13.0);
    g.grid_top = g.margin + g.header;
    g.grid_bottom = page.height() - g.margin - g.footer;
    return g;
}

QRectF problem_book_card_rect(const ProblemBookOptions &options, const QString &section, int position_on_page,
                              std::optional<QSizeF> page) {
    const auto [rows, columns] = options.grid_for(section);
    // Slots count from 1. This check also stops a grid with zero columns before the divisions
    // below.
    if (position_on_page < 1 || position_on_page > rows * columns)
        throw core::ValueError(QStringLiteral("Slot %1 is outside the %2x%3 %4 layout.")
                                   .arg(position_on_page)
                                   .arg(rows)
                                   .arg(columns)
                                   .arg(section));
    // A missing or empty page size falls back to the size of the format. The margins follow the
    // format in either case.
    const QSizeF size = page && page->width() > 0 && page->height() > 0 ? *page : page_size_points(options.page_format);
    const DiagramPageGeometry g = diagram_page_geometry(options.page_format, size);
    // With a width of 420, margins of 20, a gap of 10 and two columns, each cell is 185 wide; the
    // second starts at 215 and ends at 400, just at the right margin.
    const double cell_w = (size.width() - 2 * g.margin - (columns - 1) * g.gap) / columns;
    const double cell_h = (g.grid_bottom - g.grid_top - (rows - 1) * g.gap) / rows;
    // Slots fill row by row: in a grid of 2 by 2, slot 3 is row 1, column 0, counted from zero.
    const int row = (position_on_page - 1) / columns, column = (position_on_page - 1) % columns;
    return QRectF(g.margin + column * (cell_w + g.gap), g.grid_top + row * (cell_h + g.gap), cell_w, cell_h);
}

QString section_name(const QString &section, const QString &language) {
    const SectionNames names = section_names(language);
    return is_task(section) ? names.tasks : names.solutions;
}

QString item_name(const QString &section, const QString &language) {
    const SectionNames names = section_names(language);
    return is_task(section) ? names.task_item : names.answer_item;
}

QString diagram_heading_suffix(const ProblemSnapshot &problem, const ProblemBookOptions &options,
                               const QString &section, int variation_number, const QString &language,
                               int solution_number) {
    // Standard texts exist for the main language only. This test comes before the one for the
    // source language, so when both are the same the title is used and not the source title.
    if (language == options.language) {
        // A solution number of 0 means not given, and the variation number takes its place.
        // Ordinal 1 picks the first standard answer, and every other ordinal the second.
        const int ordinal = solution_number ? solution_number : variation_number;
        const QString standard = (is_task(section) ? options.standard_problem_question
                                  : ordinal == 1   ? options.standard_answer_1
                                                   : options.standard_answer_2)
                                     .trimmed();
        // The standard text fills in for a blank title, and displaces an existing one only when
        // replacing is switched on.
        if (!standard.isEmpty() && (options.replace_existing_headings || problem.title.trimmed().isEmpty()))
            return standard;
        return problem.title.trimmed();
    }
    if (options.source_language && *options.source_language == language) return problem.source_title.trimmed();
    return problem.secondary_title.trimmed();
}

QString card_heading(const ProblemSnapshot &, const ProblemBookOptions &options, const QString &section,
                     int sequence_number, int variation_number, int solution_number, const QString &suffix) {
    QString number = QString::number(sequence_number);
    // Sequence 7 with variation 3 gives "7.3", but with solution number 2 it gives "7.2".
    if (!is_task(section)) number += u'.' + QString::number(solution_number ? solution_number : variation_number);
    QString label = item_name(section, options.language) + u' ' + number;
    if (!suffix.trimmed().isEmpty()) label += QStringLiteral(". ") + suffix;
    return label;
}

// Builds markup, not plain text: a "# " heading, a blank line, then lines such as "**Title:**
// Name". The author line is left out when blank, while the title line always appears. Languages
// other than uk and ru get English labels.
QString default_book_info_text(const std::vector<ProblemSnapshot> &problems, const ProblemBookOptions &options) {
    struct Labels {
        const char *heading, *title, *author, *count, *format;
    };
    const Labels labels = options.language == QStringLiteral("uk")
                              ? Labels{"Дані про книгу", "Назва", "Автор / упорядник", "Кількість задач", "Формат"}
                          : options.language == QStringLiteral("ru")
                              ? Labels{"Данные о книге", "Название", "Автор / составитель", "Количество задач",
                                       "Формат"}
                              : Labels{"About this book", "Title", "Author / compiler", "Problems", "Format"};
    const auto line = [](const char *label, const QString &value) {
        return QStringLiteral("**") + QString::fromUtf8(label) + QStringLiteral(":** ") + value;
    };
    QStringList lines{QStringLiteral("# ") + QString::fromUtf8(labels.heading), QString(),
                      line(labels.title, options.title.trimmed())};
    if (!options.author.trimmed().isEmpty()) lines << line(labels.author, options.author.trimmed());
    lines << line(labels.count, QString::number(problems.size())) << line(labels.format, options.page_format);
    return lines.join(u'\n') + u'\n';
}

QString safe_filename(const QString &value) {
    // Each run of other characters becomes one underscore, and Unicode properties keep letters
    // such as Cyrillic ones. "a/b: c?" turns into "a_b_c_".
    static const QRegularExpression unsafe(QStringLiteral("[^\\w.\\-]+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString out = value.trimmed();
    out.replace(unsafe, QStringLiteral("_"));
    // Strips underscores and dots at both ends, so "a_b_c_" becomes "a_b_c" and a name made only
    // of dots ends up empty and gets the default.
    qsizetype start = 0, end = out.size();
    while (start < end && (out[start] == u'_' || out[start] == u'.')) ++start;
    while (end > start && (out[end - 1] == u'_' || out[end - 1] == u'.')) --end;
    out = out.mid(start, end - start).left(80);
    return out.isEmpty() ? QStringLiteral("problem_book") : out;
}

} // namespace eklo::book::problem_book
