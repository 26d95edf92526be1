#pragma once
// The texts of a problem-book page: plain boxes (titles, headings, page numbers) in the family's
// regular or bold file, and marked-up texts laid out as HTML with the book's four text styles.
#include "eklo_book/layouts/pdf/pdf_book_writer.h"

#include <QRectF>
#include <QString>

#include <array>
#include <optional>

namespace eklo::book::problem_book {

using layouts::pdf::PdfBookWriter;

// Families and sizes (points) of regular text and of headings 1 to 3.
struct TextStyles {
    std::array<QString, 4> families;
    std::array<double, 4> sizes{};
};

// Without `style_fonts` every style is `family`; without `style_sizes` the sizes are
// size x regular scale x (1, h1 scale, h2 scale, h3 scale).
TextStyles markup_text_styles(double size, const QString &family, const std::array<double, 4> &scales,
                              const std::optional<std::array<QString, 4>> &style_fonts,
                              const std::optional<std::array<double, 4>> &style_sizes);

// The stylesheet of the marked-up texts: body and headings in their families and sizes, the Go
// symbol classes in "Segoe UI Symbol".
QString markup_stylesheet(const TextStyles &styles);

// Plain text, black, from the top left of the box; an empty text draws nothing.
void insert_text(PdfBookWriter &writer, const QRectF &rect, const QString &text, double size, bool bold = false,
                 const QString &family = QStringLiteral("Arial"));

// The same, smaller where it would not fit at `size`: shrunk until every line stands inside the box,
// as a card's text does, rather than losing its end.
void insert_fitted_text(PdfBookWriter &writer, const QRectF &rect, const QString &text, double size, bool bold = false,
                        const QString &family = QStringLiteral("Arial"));

// Marked-up text in the box; a blank text draws nothing.
void insert_markup_text(PdfBookWriter &writer, const QRectF &rect, const QString &text, double size,
                        const QString &family = QStringLiteral("Arial"),
                        const std::array<double, 4> &scales = {1.0, 1.55, 1.3, 1.12},
                        const std::optional<std::array<QString, 4>> &style_fonts = std::nullopt,
                        const std::optional<std::array<double, 4>> &style_sizes = std::nullopt);

} // namespace eklo::book::problem_book
