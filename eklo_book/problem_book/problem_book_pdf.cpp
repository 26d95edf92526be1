#include "eklo_book/problem_book/problem_book_pdf.h"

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

struct Renderer {
    const std::vector<ProblemSnapshot> &problems;
    ProblemBookOptions &options;
    PdfBookWriter &writer;
    QSizeF size;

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
        const double w = size.width(), h = size.height();
        const bool second = options.secondary_language && !options.secondary_title.trimmed().isEmpty();
        insert_text(writer, QRectF(QPointF(0.1 * w, 0.28 * h), QPointF(0.9 * w, (second ? 0.44 : 0.56) * h)),
                    options.title.trimmed(), options.pdf_h1_size, true, options.pdf_h1_font_family);
        if (second)
            insert_text(writer, QRectF(QPointF(0.1 * w, 0.46 * h), QPointF(0.9 * w, 0.56 * h)),
                        options.secondary_title.trimmed(), options.pdf_h2_size, false, options.pdf_h2_font_family);
        if (!options.author.trimmed().isEmpty())
            insert_text(writer, QRectF(QPointF(0.1 * w, 0.58 * h), QPointF(0.9 * w, 0.68 * h)),
                        options.author.trimmed(), options.pdf_regular_size, false, options.pdf_regular_font_family);
        insert_text(writer, QRectF(QPointF(0.1 * w, 0.8 * h), QPointF(0.9 * w, 0.88 * h)),
                    QStringLiteral("%1 problems - %2 - monochrome").arg(problems.size()).arg(options.page_format),
                    options.pdf_regular_size, false, options.pdf_regular_font_family);
        writer.end_page();
    }

    QString card_text(const CardSlot &card, const QString &section, const QString &board_sgf) {
        const ProblemSnapshot &p = *card.problem;
        const bool task = section == QStringLiteral("tasks");
        QString first, second;
        if (task) {
            if (options.include_questions) {
                first = p.question.trimmed();
                second = p.secondary_question.trimmed();
            }
        } else {
            const auto override_of = [&](const QString &language) -> std::optional<QString> {
                const auto it = options.solution_text_overrides.constFind(
                    QStringLiteral("%1:%2:%3").arg(p.problem_id).arg(card.variation_number).arg(language));
                if (it == options.solution_text_overrides.cend()) return std::nullopt;
                return *it;
            };
            first = strip_generated_replay_notes(override_of(options.language).value_or(p.explanation).trimmed());
            if (options.secondary_language)
                second = strip_generated_replay_notes(
                    override_of(*options.secondary_language).value_or(p.secondary_explanation).trimmed());
            const shared::SgfPreview preview = shared::build_sgf_preview(board_sgf, false, card.path, true);
            const auto with_note = [](const QString &text, const QString &note) {
                if (note.isEmpty()) return text;
                return text.isEmpty() ? note : text + u'\n' + note;
            };
            first = with_note(first, shared::replay_footnote(preview, options.language, true));
            second = with_note(
                second, shared::replay_footnote(preview, options.secondary_language.value_or(options.language), true));
        }
        if (!options.secondary_language) return first;
        QString text = options.language.toUpper() + QStringLiteral(": ") + first;
        if (!second.isEmpty()) text += u'\n' + options.secondary_language->toUpper() + QStringLiteral(": ") + second;
        return first.isEmpty() && second.isEmpty() ? QString() : text;
    }

    std::array<double, 4> draw_card(const QRectF &rect, const CardSlot &slot, const QString &section) {
        const ProblemSnapshot &p = *slot.problem;
        const double w = rect.width(), h = rect.height();
        const double inset = std::max(2.2 * MM, 0.035 * std::min(w, h));
        shared::BoardCanvas &canvas = *current;
        if (options.show_content_frames) canvas.create_rectangle(rect, QColor(), {QColor(Qt::black), 0.35}, {});
        const QString suffix = diagram_heading_suffix(p, options, section, slot.variation_number, options.language,
                                                      slot.solution_number);
        const QString label = card_heading(p, options, section, slot.sequence_number, slot.variation_number,
                                           slot.solution_number, suffix);
        const double header = std::clamp(0.1 * h, 10.0, 18.0);
        insert_text(writer,
                    QRectF(QPointF(rect.left() + inset, rect.top() + inset),
                           QPointF(rect.right() - inset, rect.top() + inset + header)),
                    label, options.pdf_h3_size, true, options.pdf_h3_font_family);
        const DiagramSettings settings = options.diagram_settings(
            section, section == QStringLiteral("tasks") ? std::nullopt : std::optional<qint64>(p.problem_id),
            slot.variation_number);
        const QString sgf = settings.area == QStringLiteral("corner")
                                ? shared::normalize_sgf_to_lower_left_19(p.canonical_sgf)
                                : p.canonical_sgf;
        const QString text = card_text(slot, section, sgf);
        const QRectF content(QPointF(rect.left() + inset, rect.top() + inset + header),
                             QPointF(rect.right() - inset, rect.bottom() - inset));
        const auto [rows, columns] = options.grid_for(section);
        const QString position = rows == 2 && columns == 1            ? QStringLiteral("right")
                                 : section == QStringLiteral("tasks") ? QStringLiteral("above")
                                                                      : QStringLiteral("below");
        QRectF board = content, text_box;
        if (position == QStringLiteral("right")) {
            const double split = content.left() + 0.58 * content.width();
            board.setRight(split - 0.35 * inset);
            text_box = QRectF(QPointF(split + 0.35 * inset, content.top()), content.bottomRight());
        } else if (position == QStringLiteral("below")) {
            const double split = content.top() + 0.76 * content.height();
            board.setBottom(split - 0.25 * inset);
            text_box = QRectF(QPointF(content.left(), split + 0.25 * inset), content.bottomRight());
        } else if (!text.isEmpty()) {
            const bool two = options.secondary_language && text.contains(u'\n');
            const double strip = std::min(content.height() * (two ? 0.25 : 0.18),
                                          std::max(11.0, 0.13 * content.height()));
            text_box = QRectF(content.topLeft(), QPointF(content.right(), content.top() + strip));
            board.setTop(content.top() + strip);
        }
        if (!text.isEmpty()) markup(text_box, text, std::clamp(0.03 * h, 5.4, 8.5));
        const double side = std::max(12.0, std::min(board.width(), board.height()));
        const QRectF square(board.center().x() - side / 2, board.center().y() - side / 2, side, side);
        const std::optional<Viewport> viewport = diagram_viewport(
            p.canonical_sgf, options, section,
            section == QStringLiteral("tasks") ? std::nullopt : std::optional<qint64>(p.problem_id),
            slot.variation_number);
        insert_vector_board(canvas, square, sgf, slot.path, viewport);
        return {square.left(), square.top(), square.right(), square.bottom()};
    }

    void draw_collection_page(const BookPage &page, std::vector<DiagramPlacement> &placements) {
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
        insert_text(writer,
                    QRectF(QPointF(g.margin, g.grid_bottom + 1),
                           QPointF(size.width() - g.margin, size.height() - 0.25 * g.margin)),
                    QString::number(page.number), std::clamp(0.65 * g.footer, 6.0, 8.0), false,
                    options.pdf_font_family);
        for (const CardSlot &slot : page.cards) {
            const QRectF rect = problem_book_card_rect(options, section, slot.position_on_page, size);
            DiagramPlacement placement;
            placement.problem_id = slot.problem->problem_id;
            placement.sequence_number = slot.sequence_number;
            placement.page_number = page.number;
            placement.rect = draw_card(rect, slot, section);
            placement.variation_number = slot.variation_number;
            placement.solution_number = slot.solution_number;
            placement.section = section;
            placement.position_on_page = slot.position_on_page;
            placements.push_back(placement);
        }
        writer.end_page();
        current = nullptr;
    }

    shared::BoardCanvas *current = nullptr;
};

} // namespace

PdfBuildResult generate_problem_book_pdf(const std::vector<ProblemSnapshot> &problems, ProblemBookOptions &options,
                                         const QString &output_path) {
    const BookPagePlan plan = plan_problem_book_pages(problems, options);
    if (!options.book_info_text) options.book_info_text = default_book_info_text(problems, options);
    QDir().mkpath(QFileInfo(output_path).absolutePath());
    PdfBookWriter writer(output_path, font_file(true, options.pdf_font_family));
    Renderer r{problems, options, writer, page_size_points(options.page_format)};
    PdfBuildResult result;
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
