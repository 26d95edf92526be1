/*
 * Draws a planned book into one PDF and records where each card landed. The plan fixes the order
 * and numbers of the pages; Renderer draws each kind of page through one shared writer, opening
 * and ending a page within a single method. Text pages go through the markup renderer, the title
 * page through boxes that shrink their text, and tasks and answers through a grid of cards that
 * appends to the result's placements. The options are changed on the way, so the caller should
 * pass the same object on when building page texts.
 */
#include "eklo_book/problem_book/problem_book_pdf.h"

#include "eklo_book/problem_book/problem_book_card_drawing.h"

#include "eklo_book/layouts/pdf/pdf_book_writer.h"
#include "eklo_book/problem_book/problem_book_cards.h"
#include "eklo_book/problem_book/problem_book_markup.h"
#include "eklo_book/problem_book/problem_book_text.h"
#include "eklo_book/problem_book/vector_board.h"
#include "eklo_shared/preview/replay_footnote.h"
#include "eklo_shared/preview/sgf_preview.h"
#include "eklo_shared/sgf/normalize.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace eklo::book::problem_book {

namespace {

// Bundles references for the length of one generate call and owns none of them. It is built with
// braces in member order, which is why `current`, with its own default, stands after the others.
struct Renderer {
    const std::vector<ProblemSnapshot> &problems;
    ProblemBookOptions &options;
    PdfBookWriter &writer;
    QSizeF size;

    // This array, style_sizes() and scales() share one index order: regular, h1, h2, h3. They are
    // handed over side by side, so a change of order in one must be made in the others.
    std::array<QString, 4> style_fonts() const {
        return {options.pdf_regular_font_family, options.pdf_h1_font_family, options.pdf_h2_font_family,
                options.pdf_h3_font_family};
    }
    std::array<double, 4> style_sizes() const {
        return {options.pdf_regular_size, options.pdf_h1_size, options.pdf_h2_size, options.pdf_h3_size};
    }
    std::array<double, 4> scales() const {
        return {options.pdf_regular_scale, options.pdf_h1_scale, options.pdf_h2_scale, options.pdf_h3_scale};
    }
    void markup(const QRectF &box, const QString &text, double size) {
        insert_markup_text(writer, box, text, size, options.pdf_font_family, scales(), style_fonts(), style_sizes());
    }

    void draw_editable_text_page(const BookPage &page, const QString &content) {
        shared::BoardCanvas &canvas = writer.begin_page(size);
        (void)canvas;
        const double m = text_page_margin_mm(options.page_format) * MM;
        // A numbered page gives up 9 mm above the bottom margin. The number itself takes the
        // lowest 7 mm of that, which leaves a gap of 2 mm below the text. Without a number the
        // text runs down to the margin.
        const double footer = page.shows_number ? 9 * MM : 0;
        markup(QRectF(QPointF(m, m), QPointF(size.width() - m, size.height() - m - footer)), content,
               options.pdf_regular_size);
        if (page.shows_number)
            insert_text(writer,
                        QRectF(QPointF(m, size.height() - m - 7 * MM), QPointF(size.width() - m, size.height() - m)),
                        QString::number(page.number), options.pdf_regular_size, false, options.pdf_regular_font_family);
        writer.end_page();
    }

    void title_page() {
        writer.begin_page(size);
        // Every text shrinks into its box: at A7 a long title lost its end without a word.
        const double w = size.width(), h = size.height();
        // Needs both a second language and a title that is not blank; a secondary title alone is
        // not drawn on this page.
        const bool second = options.secondary_language && !options.secondary_title.trimmed().isEmpty();
        // The main title box ends at 0.44 of the height when a second title follows, since that
        // one starts at 0.46. Otherwise it takes over the space down to 0.56.
        insert_fitted_text(writer, QRectF(QPointF(0.1 * w, 0.28 * h), QPointF(0.9 * w, (second ? 0.44 : 0.56) * h)),
                           options.title.trimmed(), options.pdf_h1_size, true, options.pdf_h1_font_family);
        if (second)
            insert_fitted_text(writer, QRectF(QPointF(0.1 * w, 0.46 * h), QPointF(0.9 * w, 0.56 * h)),
                               options.secondary_title.trimmed(), options.pdf_h2_size, false,
                               options.pdf_h2_font_family);
        if (!options.author.trimmed().isEmpty())
            insert_fitted_text(writer, QRectF(QPointF(0.1 * w, 0.58 * h), QPointF(0.9 * w, 0.68 * h)),
                               options.author.trimmed(), options.pdf_regular_size, false,
                               options.pdf_regular_font_family);
        insert_fitted_text(
            writer, QRectF(QPointF(0.1 * w, 0.8 * h), QPointF(0.9 * w, 0.88 * h)),
            QStringLiteral("%1 problems - %2 - monochrome").arg(problems.size()).arg(options.page_format),
            options.pdf_regular_size, false, options.pdf_regular_font_family);
        writer.end_page();
    }

    void draw_collection_page(const BookPage &page, std::vector<DiagramPlacement> &placements) {
        // This string selects the heading and the card grid, and it is stored in each placement,
        // where the page texts compare it with "tasks" to tell questions from answers.
        const QString section = page.kind == BookPageKind::Tasks ? QStringLiteral("tasks")
                                                                 : QStringLiteral("solutions");
        current = &writer.begin_page(size);
        const DiagramPageGeometry g = diagram_page_geometry(options.page_format, size);
        QString heading = section_name(section, options.language);
        if (options.secondary_language)
            heading += QStringLiteral(" / ") + section_name(section, *options.secondary_language);
        insert_text(writer,
                    QRectF(QPointF(g.margin, 0.45 * g.margin), QPointF(size.width() - g.margin, g.grid_top - 1)),
                    heading, options.pdf_h2_size, true, options.pdf_h2_font_family);
        // The number's font size follows the footer height within 6 to 8: a footer of 10 gives
        // 6.5, while one of 20 would give 13 and is held at 8.
        insert_text(writer,
                    QRectF(QPointF(g.margin, g.grid_bottom + 1),
                           QPointF(size.width() - g.margin, size.height() - 0.25 * g.margin)),
                    QString::number(page.number), std::clamp(0.65 * g.footer, 6.0, 8.0), false,
                    options.pdf_font_family);
        for (const CardSlot &slot : page.cards) {
            const QRectF rect = problem_book_card_rect(options, section, slot.position_on_page, size);
            // The placement repeats the slot's numbers because the page texts are later built from
            // placements alone, without the plan.
            DiagramPlacement placement;
            placement.problem_id = slot.problem->problem_id;
            placement.sequence_number = slot.sequence_number;
            placement.page_number = page.number;
            // The rectangle stored is the one draw_card returns, which need not be the whole slot
            // rectangle computed above.
            placement.rect = draw_card(writer, *current, options, rect, slot, section);
            placement.variation_number = slot.variation_number;
            placement.solution_number = slot.solution_number;
            placement.section = section;
            placement.position_on_page = slot.position_on_page;
            placements.push_back(placement);
        }
        writer.end_page();
        // The canvas belongs to the page just ended, so the pointer is dropped and cannot be used
        // between pages.
        current = nullptr;
    }

    shared::BoardCanvas *current = nullptr;
};

} // namespace

PdfBuildResult generate_problem_book_pdf(const std::vector<ProblemSnapshot> &problems, ProblemBookOptions &options,
                                         const QString &output_path) {
    // Planning runs before the folder or the writer is created, so invalid options, an empty
    // problem list or unusable answer choices throw before anything touches the disk. It also
    // settles the blank page texts used below.
    const BookPagePlan plan = plan_problem_book_pages(problems, options);
    // Only a text that was never set gets the default; one set to an empty string is kept. The
    // default is stored in the options, so the page texts built later show what was printed.
    if (!options.book_info_text) options.book_info_text = default_book_info_text(problems, options);
    QDir().mkpath(QFileInfo(output_path).absolutePath());
    PdfBookWriter writer(output_path, font_file(true, options.pdf_font_family));
    Renderer r{problems, options, writer, page_size_points(options.page_format)};
    PdfBuildResult result;
    // Counts blank pages only, because their texts are indexed by that ordinal and not by page
    // number.
    int blank = 0;
    for (const BookPage &page : plan.pages) {
        switch (page.kind) {
        case BookPageKind::Title: r.title_page(); break;
        case BookPageKind::BookInfo: r.draw_editable_text_page(page, *options.book_info_text); break;
        case BookPageKind::Preface: r.draw_editable_text_page(page, options.preface_text); break;
        case BookPageKind::AuthorPage: r.draw_editable_text_page(page, options.author_page_text); break;
        case BookPageKind::Tasks:
        case BookPageKind::Solutions: r.draw_collection_page(page, result.placements); break;
        case BookPageKind::BookletBlank:
            r.draw_editable_text_page(page, options.booklet_blank_page_texts.value(blank++));
            break;
        }
    }
    // The document information has to be set while the writer is still open. The paths and page
    // numbers are filled in after close(), so an exception on the way returns no result at all.
    writer.set_info(options.title.trimmed(), options.author.trimmed(), QStringLiteral("Go problem book"),
                    QStringLiteral("Eklo Problem Book Generator"));
    writer.close();
    result.path = output_path;
    result.page_count = static_cast<int>(plan.pages.size());
    result.tasks_start_page = plan.tasks_start_page;
    result.solutions_start_page = plan.solutions_start_page;
    result.book_info_page = plan.book_info_page;
    result.preface_page = plan.preface_page;
    result.author_page = plan.author_page;
    result.booklet_blank_pages = plan.booklet_blank_pages;
    return result;
}

} // namespace eklo::book::problem_book
