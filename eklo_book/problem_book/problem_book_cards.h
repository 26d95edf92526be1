#pragma once
// The geometry and the words of problem-book pages: margins, the card rectangle of every slot,
// card headings and their suffixes, the default book information text and PDF file names.
#include "eklo_book/problem_book/problem_book_options.h"

#include <QRectF>

namespace eklo::book::problem_book {

// Margins in millimetres.
double text_page_margin_mm(const QString &page_format);
double diagram_page_margin_mm(const QString &page_format);

struct DiagramPageGeometry {
    double margin = 0;
    double gap = 0;
    double header = 0;
    double footer = 0;
    double grid_top = 0;
    double grid_bottom = 0;
};
DiagramPageGeometry diagram_page_geometry(const QString &page_format, const QSizeF &page);

// core::ValueError "Slot {position} is outside the {rows}x{columns} {section} layout."
QRectF problem_book_card_rect(const ProblemBookOptions &options, const QString &section, int position_on_page,
                              std::optional<QSizeF> page = std::nullopt);

QString section_name(const QString &section, const QString &language);
QString item_name(const QString &section, const QString &language);

// The text behind a card's number: a standard text or the problem's own title.
QString diagram_heading_suffix(const ProblemSnapshot &problem, const ProblemBookOptions &options,
                               const QString &section, int variation_number, const QString &language,
                               int solution_number = 0);
// "Problem 7", "Solution 7.2", with ". " and the suffix when there is one.
QString card_heading(const ProblemSnapshot &problem, const ProblemBookOptions &options, const QString &section,
                     int sequence_number, int variation_number, int solution_number, const QString &suffix);

QString default_book_info_text(const std::vector<ProblemSnapshot> &problems, const ProblemBookOptions &options);
// A file name part: at most 80 characters, "problem_book" when nothing is left.
QString safe_filename(const QString &value);

} // namespace eklo::book::problem_book
