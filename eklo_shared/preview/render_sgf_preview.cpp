/*
 * Draws an SgfPreview as a square image. preview_board first turns the preview's stones, marks,
 * labels and replay markers into a GoBoard; render_preview_image then checks size and window,
 * paints that board enlarged through GoBoardRenderer and scales the result down.
 * render_sgf_preview builds the preview from SGF text and hands it on. Preview points and the
 * viewport are 0-based while the board model is 1-based, hence the + 1 at each crossing.
 */
#include "eklo_shared/preview/render_sgf_preview.h"

#include "eklo_core/errors.h"
#include "eklo_shared/board/go_board.h"
#include "eklo_shared/render/go_board_renderer.h"
#include "eklo_shared/render/painter_canvas.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <QPainter>

namespace eklo::shared {

namespace {

// A mark on a point whose stone shows a move number would cover the number: it is left out there.
void put_markup(GoBoard &board, const SgfPreview &preview, const char *id, const QString &mark) {
    for (const QPoint &p :
         sgf::expand_points(preview.properties.value(QString::fromLatin1(id)), preview.width, preview.height)) {
        if (board.board.at(p.x() + 1, p.y() + 1).stone.startsWith(u"Move:")) continue;
        board.set_markup(p.x() + 1, p.y() + 1, mark);
    }
}

// The board model the renderer draws: stones (numbered where the preview shows a number and no
// label stands), marks and labels.
GoBoard preview_board(const SgfPreview &preview) {
    GoBoard board(preview.width, preview.height);
    PreviewPointMap<QString> labels;
    for (const QString &value : preview.properties.value(u"LB")) {
        // Only the first colon separates, so "dd:a:b" labels the point dd with "a:b". Values
        // without a colon, with an unreadable point or with blank text are skipped.
        const qsizetype colon = value.indexOf(u':');
        if (colon < 0) continue;
        const auto p = sgf::point(QStringView(value).left(colon), preview.width, preview.height);
        // Blanks are trimmed before the cut, so they do not use up the four characters.
        const QString text = value.mid(colon + 1).trimmed().left(4);
        if (p && !text.isEmpty()) labels[*p] = text;
    }
    for (const auto &[p, color] : preview.stones) {
        const auto number = preview.move_numbers.find(p);
        BoardCell &cell = board.board.at(p.x() + 1, p.y() + 1);
        // A numbered stone is stored as text such as "Move:B:12". A labelled point gets a plain
        // stone instead, which also means put_markup does not skip it.
        if (number != preview.move_numbers.end() && !labels.contains(p))
            cell.stone = QStringLiteral("Move:%1:%2").arg(color).arg(number->second);
        else cell.stone = color == u"W" ? WHITE_STONE : BLACK_STONE;
    }
    // Has to follow the stones, because put_markup reads the stone text to find numbered points.
    put_markup(board, preview, "TR", MARK_TRIANGLE);
    put_markup(board, preview, "SQ", MARK_SQUARE);
    put_markup(board, preview, "CR", MARK_CIRCLE);
    put_markup(board, preview, "MA", MARK_CROSS);
    for (const auto &[p, text] : labels) board.set_markup(p.x() + 1, p.y() + 1, MARK_LABEL_PREFIX + text);
    // Replay markers do not go through put_markup, so they are set on numbered stones too. Text
    // other than the two shape markers becomes a label.
    for (const auto &[p, marker] : preview.replay_markers) {
        const QString mark = marker == MARKER_TRIANGLE ? MARK_TRIANGLE
                             : marker == MARKER_SQUARE ? MARK_SQUARE
                                                       : MARK_LABEL_PREFIX + marker;
        board.set_markup(p.x() + 1, p.y() + 1, mark);
    }
    return board;
}

} // namespace

QImage render_preview_image(const SgfPreview &preview, int image_size, const std::optional<QRect> &viewport) {
    if (image_size <= 0) throw eklo::core::ValueError(QStringLiteral("Image size must be positive"));
    QRect window(0, 0, preview.width, preview.height);
    if (viewport) {
        const QRect &v = *viewport;
        // The sums are taken in 64 bits, because x plus width of an arbitrary rectangle can
        // overflow an int.
        if (v.width() < 2 || v.height() < 2 || v.x() < 0 || v.y() < 0 || qint64(v.x()) + v.width() > preview.width ||
            qint64(v.y()) + v.height() > preview.height)
            throw eklo::core::ValueError(QStringLiteral("Viewport (%1, %2, %3, %4) is outside %5x%6 board")
                                             .arg(v.x())
                                             .arg(v.y())
                                             .arg(v.width())
                                             .arg(v.height())
                                             .arg(preview.width)
                                             .arg(preview.height));
        window = v;
    }
    // Sides past this cannot be held by one image.
    constexpr int LARGEST_SIDE = 32767;
    // Dividing the limit keeps the tripling below from overflowing: 32767 / 3 allows sizes up to
    // 10922.
    if (image_size > LARGEST_SIDE / 3)
        throw eklo::core::ValueError(QStringLiteral("Image size is too large: %1").arg(image_size));
    // Small images are still drawn at 360 pixels a side, so a 50-pixel preview is scaled down from
    // 360.
    const int side = 3 * qMax(image_size, 120);
    const int lines = qMax(window.width(), window.height());
    // The half line extra leaves room for the edge stones. At 300 pixels and 19 lines, cell is 900
    // / 19.5, about 46.2; the outer lines are 18 cells apart, which leaves three quarters of a
    // cell on each side.
    const double cell = side / (lines + 0.5);

    const GoBoard board = preview_board(preview);
    auto settings = std::make_shared<QVariantMap>(QVariantMap{
        {QStringLiteral("board_type"), BOARD_TYPE_CUSTOM},
        {QStringLiteral("start_x"), window.x() + 1},
        {QStringLiteral("start_y"), window.y() + 1},
        {QStringLiteral("visible_width"), window.width()},
        {QStringLiteral("visible_height"), window.height()},
        {QStringLiteral("show_coordinates"), false},
        {QStringLiteral("border_thickness"), 2},
        {QStringLiteral("cell_size"), cell},
    });
    QImage image(side, side, QImage::Format_RGB32);
    // A failed allocation gives a null image, which has to be caught before a painter is opened on
    // it.
    if (image.isNull())
        throw eklo::core::RuntimeError(
            QStringLiteral("Not enough memory for a preview image of %1 pixels").arg(image_size));
    // A new QImage holds undefined pixels until it is filled.
    image.fill(PREVIEW_BOARD_COLOR);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // scaling below.
        QPainter painter(&image);
        // The window sits in the middle of the square.
        painter.translate((side - (window.width() - 1) * cell) / 2, (side - (window.height() - 1) * cell) / 2);
        PainterCanvas canvas(painter, PREVIEW_BOARD_COLOR);
        GoBoardRenderer renderer(&canvas, &board, settings, cell, 0);
        renderer.appearance.board_color = PREVIEW_BOARD_COLOR;
        renderer.appearance.background_color = PREVIEW_BOARD_COLOR;
        // Line widths and star points are given for a 30-pixel cell and grow with it, with lower
        // bounds that keep them visible on small cells.
        const double scale = cell / 30;
        renderer.appearance.grid_line_width = qMax(1.0, scale);
        renderer.appearance.stone_outline_width = qMax(1.0, scale);
        renderer.appearance.markup_line_width = qMax(1.0, 2.5 * scale);
        renderer.star_point_radius = qMax(1.5, 3 * scale);
        renderer.draw_board();
    }
    // Source and target are both square, so ignoring the aspect ratio distorts nothing.
    return image.scaled(image_size, image_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage render_sgf_preview(const QString &sgf, int image_size, bool first_variation,
                          const std::optional<VariationPath> &variation_path, const std::optional<QRect> &viewport,
                          bool static_diagram) {
    // Checked again here so that a bad size is reported before any SGF is parsed.
    if (image_size <= 0) throw eklo::core::ValueError(QStringLiteral("Image size must be positive"));
    return render_preview_image(build_sgf_preview(sgf, first_variation, variation_path, static_diagram), image_size,
                                viewport);
}

} // namespace eklo::shared
