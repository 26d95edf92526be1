/*
 * Lays out one card and draws it: an optional frame, a heading, the text and a square board. The
 * section and the page grid decide whether the text stands beside, above or below the board, and
 * the board takes the largest square that fits in the rest. The text is put together first, from
 * the problem, its overrides and a replay footnote, because for tasks its presence changes the
 * space left for the board. Headings and text go through the writer and the frame and board
 * through the canvas, so both must refer to the same open page.
 */
#include "eklo_book/problem_book/problem_book_card_drawing.h"

#include "eklo_book/problem_book/problem_book_cards.h"
#include "eklo_book/problem_book/problem_book_markup.h"
#include "eklo_book/problem_book/vector_board.h"
#include "eklo_shared/preview/replay_footnote.h"
#include "eklo_shared/preview/sgf_preview.h"
#include "eklo_shared/sgf/normalize.h"

#include <algorithm>

namespace eklo::book::problem_book {

namespace {

// Returns the text of a card, or an empty string when there is nothing to print. Tasks show the
// question if questions are switched on; other sections show the explanation followed by a
// footnote.
QString card_text(const ProblemBookOptions &options, const CardSlot &card, const QString &section,
                  const QString &board_sgf) {
    const ProblemSnapshot &p = *card.problem;
    const bool task = section == QStringLiteral("tasks");
    QString first, second;
    if (task) {
        if (options.include_questions) {
            first = p.question.trimmed();
            second = p.secondary_question.trimmed();
        }
    } else {
        // Override keys join problem, variation and language, such as "12:2:uk". An override that
        // exists but is empty still wins, so it blanks the stored explanation.
        const auto override_of = [&](const QString &language) -> std::optional<QString> {
            const auto it = options.solution_text_overrides.constFind(
                QStringLiteral("%1:%2:%3").arg(p.problem_id).arg(card.variation_number).arg(language));
            if (it == options.solution_text_overrides.cend()) return std::nullopt;
            return *it;
        };
        // Footnotes saved in the text earlier are stripped because a fresh one is added below;
        // otherwise the note would appear twice.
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
    // With one language the text carries no label. With two, each part gets its code, as in "EN:
    // ..." and on the next line "UK: ...". If both are empty the bare label is dropped too, since
    // draw_card tests the result for emptiness.
    if (!options.secondary_language) return first;
    QString text = options.language.toUpper() + QStringLiteral(": ") + first;
    if (!second.isEmpty()) text += u'\n' + options.secondary_language->toUpper() + QStringLiteral(": ") + second;
    return first.isEmpty() && second.isEmpty() ? QString() : text;
}

} // namespace

std::array<double, 4> draw_card(PdfBookWriter &writer, shared::BoardCanvas &canvas, const ProblemBookOptions &options,
                                const QRectF &rect, const CardSlot &slot, const QString &section,
                                const std::optional<QString> &board_sgf) {
    const ProblemSnapshot &p = *slot.problem;
    const double w = rect.width(), h = rect.height();
    // The inner margin is 3.5 percent of the shorter side, 7 points for a card of 200 by 300, but
    // not less than 2.2 mm.
    const double inset = std::max(2.2 * MM, 0.035 * std::min(w, h));
    if (options.show_content_frames) canvas.create_rectangle(rect, QColor(), {QColor(Qt::black), 0.35}, {});
    const QString suffix = diagram_heading_suffix(p, options, section, slot.variation_number, options.language,
                                                  slot.solution_number);
    const QString label = card_heading(p, options, section, slot.sequence_number, slot.variation_number,
                                       slot.solution_number, suffix);
    // A tenth of the card height within 10 to 18 points: 80 gives 10, 150 gives 15 and 300 gives
    // 18.
    const double header = std::clamp(0.1 * h, 10.0, 18.0);
    insert_text(writer,
                QRectF(QPointF(rect.left() + inset, rect.top() + inset),
                       QPointF(rect.right() - inset, rect.top() + inset + header)),
                label, options.pdf_h3_size, true, options.pdf_h3_font_family);
    const DiagramSettings settings = options.diagram_settings(
        section, section == QStringLiteral("tasks") ? std::nullopt : std::optional<qint64>(p.problem_id),
        slot.variation_number);
    const QString sgf = board_sgf ? *board_sgf
                        : settings.area == QStringLiteral("corner")
                            ? shared::normalize_sgf_to_lower_left_19(p.canonical_sgf)
                            : p.canonical_sgf;
    // Uses the same SGF and path as the board below, so that the footnote fits the diagram it
    // stands next to.
    const QString text = card_text(options, slot, section, sgf);
    const QRectF content(QPointF(rect.left() + inset, rect.top() + inset + header),
                         QPointF(rect.right() - inset, rect.bottom() - inset));
    const auto [rows, columns] = options.grid_for(section);
    // Two rows in one column make wide, low cards, so there the text goes beside the board, for
    // tasks as well as answers.
    const QString position = rows == 2 && columns == 1            ? QStringLiteral("right")
                             : section == QStringLiteral("tasks") ? QStringLiteral("above")
                                                                  : QStringLiteral("below");
    QRectF board = content, text_box;
    if (position == QStringLiteral("right")) {
        // With content 300 wide from x = 0 and an inset of 10, the split is at 174, the board ends
        // at 170.5 and the text starts at 177.5. This layout and the one below keep the text area
        // free even without text, so board sizes do not vary with it.
        const double split = content.left() + 0.58 * content.width();
        board.setRight(split - 0.35 * inset);
        text_box = QRectF(QPointF(split + 0.35 * inset, content.top()), content.bottomRight());
    } else if (position == QStringLiteral("below")) {
        const double split = content.top() + 0.76 * content.height();
        board.setBottom(split - 0.25 * inset);
        text_box = QRectF(QPointF(content.left(), split + 0.25 * inset), content.bottomRight());
    } else if (!text.isEmpty()) {
        const bool two = options.secondary_language && text.contains(u'\n');
        // Usually 13 percent of the height, with at least 11 points; the first term caps this on
        // low cards. A content height of 200 gives 26. A height of 50 gives 9 for one language and
        // 11 for two. A task without text skips this branch and leaves the board all the content.
        const double strip = std::min(content.height() * (two ? 0.25 : 0.18), std::max(11.0, 0.13 * content.height()));
        text_box = QRectF(content.topLeft(), QPointF(content.right(), content.top() + strip));
        board.setTop(content.top() + strip);
    }
    if (!text.isEmpty())
        insert_markup_text(
            writer, text_box, text, std::clamp(0.03 * h, 5.4, 8.5), options.pdf_font_family,
            {options.pdf_regular_scale, options.pdf_h1_scale, options.pdf_h2_scale, options.pdf_h3_scale},
            std::array<QString, 4>{options.pdf_regular_font_family, options.pdf_h1_font_family,
                                   options.pdf_h2_font_family, options.pdf_h3_font_family},
            std::array<double, 4>{options.pdf_regular_size, options.pdf_h1_size, options.pdf_h2_size,
                                  options.pdf_h3_size});
    // The board stays square and centred in its area. Below 12 points it stops shrinking and may
    // reach beyond that area.
    const double side = std::max(12.0, std::min(board.width(), board.height()));
    const QRectF square(board.center().x() - side / 2, board.center().y() - side / 2, side, side);
    const std::optional<Viewport> viewport = diagram_viewport(
        p.canonical_sgf, options, section,
        section == QStringLiteral("tasks") ? std::nullopt : std::optional<qint64>(p.problem_id), slot.variation_number);
    insert_vector_board(canvas, square, sgf, slot.path, viewport);
    return {square.left(), square.top(), square.right(), square.bottom()};
}

} // namespace eklo::book::problem_book
