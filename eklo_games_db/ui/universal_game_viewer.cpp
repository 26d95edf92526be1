/*
 * Replays a game on a 19 by 19 board, one move count at a time. The moves come from a database row
 * or from SGF text, and both routes end in the same list of two-character moves. The constructor
 * builds the widgets and the renderer first, then loads the moves, then shows the empty board.
 * From there the buttons and keys go through show_move, which replays the game from the start,
 * redraws the board and rings the last move. A failed read shows an error and closes the window a
 * turn later.
 */
#include "eklo_games_db/ui/universal_game_viewer.h"

#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_games_db/core/games_base.h"
#include "eklo_games_db/utils/game_record_converter.h"
#include "eklo_shared/go/position.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace eklo::games {

namespace {

// The compact record's moves; "00" (a pass) and odd characters stay as moves without a point.
QStringList record_moves(const QString &record) {
    QStringList out;
    // Cuts the text into pairs: "44GG4G" gives 44, GG and 4G. A single character left at the end
    // is dropped.
    for (qsizetype i = 0; i + 1 < record.size(); i += 2) out << record.mid(i, 2);
    return out;
}

// Each character's place in RECORD_DIGITS, counted from 1, is a coordinate. A character not found
// there gives no point, and lower case is accepted.
std::optional<QPoint> record_point(const QString &move) {
    if (move.size() != 2) return std::nullopt;
    const QString digits = QString::fromUtf16(RECORD_DIGITS);
    const qsizetype x = digits.indexOf(move.at(0).toUpper());
    const qsizetype y = digits.indexOf(move.at(1).toUpper());
    if (x < 0 || y < 0) return std::nullopt;
    return QPoint(int(x) + 1, int(y) + 1);
}

// The leading space belongs to the result, so a null rank leaves no gap after the name: 12 gives "
// (12)".
QString rank_text(const QVariant &rank) {
    return rank.isNull() ? QString() : QStringLiteral(" (%1)").arg(rank.toInt());
}

} // namespace

UniversalGameViewer::UniversalGameViewer(QWidget *parent, const QVariantMap &conn_params, std::optional<qint64> game_id,
                                         const QString &sgf_content, const QString &title)
    : TopWindow(parent) {
    // Closing frees the window, so code that keeps a pointer to it past a close needs a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 700);
    setWindowTitle(game_id ? QStringLiteral("Game #%1").arg(*game_id)
                           : (title.isEmpty() ? QStringLiteral("Game") : title));
    auto *frame = new QWidget(this);
    setCentralWidget(frame);
    auto *layout = new QVBoxLayout(frame);
    info_label = new QLabel(frame);
    layout->addWidget(info_label);
    canvas_ = new toolkit::TagCanvas(frame);
    canvas_->setMinimumSize(520, 520);
    canvas_->setBackgroundBrush(QColor(QStringLiteral("#DEB887")));
    layout->addWidget(canvas_, 1);
    auto *row = new QHBoxLayout();
    move_label = new QLabel(frame);
    // The actions read current_ when they run, not now. They may ask for -1 or one past the end,
    // since show_move clamps the count.
    const QList<std::pair<QString, std::function<void()>>> buttons = {
        {QStringLiteral("|◄"), [this] { show_move(0); }},
        {QStringLiteral("◄"), [this] { show_move(current_ - 1); }},
        {QStringLiteral("►"), [this] { show_move(current_ + 1); }},
        {QStringLiteral("►|"), [this] { show_move(int(moves_.size())); }},
    };
    // Matched to the buttons by index, so both lists must keep the same order and length.
    const Qt::Key keys[] = {Qt::Key_Home, Qt::Key_Left, Qt::Key_Right, Qt::Key_End};
    for (int i = 0; i < int(buttons.size()); ++i) {
        const auto &[label, action] = buttons[i];
        auto *button = new QPushButton(label, frame);
        // The connection keeps its own copy of the action, so it still works after the local list
        // is gone.
        connect(button, &QPushButton::clicked, this, action);
        row->addWidget(button);
        // The keys step the game wherever the focus is in the window, as in the study window.
        auto *key = new QShortcut(QKeySequence(keys[i]), this);
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, action);
    }
    row->addWidget(move_label, 1);
    layout->addLayout(row);
    scene_ = std::make_unique<shared::SceneBoardCanvas>(*canvas_);
    // The renderer holds plain pointers to scene_ and board_. Both are declared before renderer_
    // in the class, so they are destroyed after it.
    renderer_ = std::make_unique<shared::GoBoardRenderer>(
        scene_.get(), &board_,
        std::make_shared<QVariantMap>(QVariantMap{{QStringLiteral("board_type"), QStringLiteral("Full Board")},
                                                  {QStringLiteral("cell_size"), 26}}),
        26);

    // The widgets must exist by now: read_game writes info_label, and show_move uses the renderer
    // and move_label. An id takes precedence, and the SGF text is then not looked at.
    if (game_id) {
        loaded_ = read_game(conn_params, *game_id);
    } else {
        // Converted to the compact form so that show_move has one format to replay. info_label
        // stays empty on this route.
        moves_ = record_moves(GameRecordConverter::sgf_to_game_record(sgf_content));
        loaded_ = true;
    }
    // Also runs after a failed read, where the list is empty and the label says "Move 0 / 0".
    show_move(0);
}

// Opening and querying have separate try blocks, so the second handler can close a connection that
// is known to have been opened.
bool UniversalGameViewer::read_game(const QVariantMap &conn_params, qint64 game_id) {
    book::ConnectionPtr connection;
    try {
        connection = open_games_connection(conn_params);
    } catch (const std::exception &e) {
        fail(QStringLiteral("Database connection failed:\n%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    try {
        // Always the main base's tables: a sub-base shares the main base's games.
        const auto result = connection->run(
            QStringLiteral("SELECT g.game_record, bp.player_name, wp.player_name, g.black_rank, g.white_rank, "
                           "g.result, g.game_date, g.num_moves, g.komi FROM gogames g "
                           "LEFT JOIN players bp ON bp.player_id = g.black_player_id "
                           "LEFT JOIN players wp ON wp.player_id = g.white_player_id WHERE g.game_id = ?"),
            {game_id});
        connection->close();
        if (result.rows.isEmpty()) {
            fail(QStringLiteral("Game #%1 not found").arg(game_id));
            return false;
        }
        const QVariantList &row = result.rows.first();
        moves_ = record_moves(row.value(0).toString());
        const QDate date = row.value(6).toDate();
        // The first arg call fills %1 to %6 together, and the next two take the move count and
        // komi. A null move count shows as 0, a null komi as "-" and a date that cannot be read as
        // "----".
        info_label->setText(
            QStringLiteral("%1%2 vs %3%4\n%5 • %6 • %7 moves • komi %8")
                .arg(row.value(1).toString(), rank_text(row.value(3)), row.value(2).toString(), rank_text(row.value(4)),
                     row.value(5).toString(),
                     date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("----"))
                .arg(row.value(7).toInt())
                .arg(row.value(8).isNull() ? QStringLiteral("-") : row.value(8).toString()));
        return true;
    } catch (const std::exception &e) {
        connection->close();
        fail(QStringLiteral("Database connection failed:\n%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

// Called while the constructor is still running; read_game then returns false, so loaded_ stays
// false.
void UniversalGameViewer::fail(const QString &message) {
    toolkit::dialogs().show_message(this, toolkit::MessageKind::Error, QStringLiteral("Error"), message);
    // Closed on the next turn: the caller still holds the window it just made.
    toolkit::scheduler().after_idle(this, [this] { close(); });
}

// Replaying from an empty board each time means that a step back needs no undo and brings captured
// stones back by itself.
void UniversalGameViewer::show_move(int count) {
    // With three moves, -1 becomes 0 and 99 becomes 3.
    current_ = std::clamp(count, 0, int(moves_.size()));
    // Played out on a position, so captured stones come off; a move the rules refuse is passed over.
    go::Position position(go::BoardSize(19, 19));
    go::Color colour = go::Color::Black;
    std::optional<QPoint> last;
    for (int i = 0; i < current_; ++i) {
        const auto point = record_point(moves_[i]);
        // Set even when there is no point, so a pass as the last move clears the ring instead of
        // leaving it on the move before.
        last = point;
        if (point && go::BoardSize(19, 19).contains({point->x(), point->y()}))
            position.play(go::Point{point->x(), point->y()}, colour);
        // The record holds no colours: they alternate from Black. The turn changes after a pass or
        // a refused move too, otherwise all later stones would swap colour.
        colour = go::opponent(colour);
    }
    board_ = shared::GoBoard(19, 19);
    for (int y = 1; y <= 19; ++y)
        for (int x = 1; x <= 19; ++x) {
            const go::Color c = position.color_at({x, y});
            if (c != go::Color::Empty)
                board_.set_stone(x, y, c == go::Color::Black ? shared::BLACK_STONE : shared::WHITE_STONE);
        }
    // The board is rebuilt and handed over before drawing, and the ring is drawn afterwards so
    // that it lies on top of the stone.
    renderer_->board = &board_;
    renderer_->draw_board();
    if (last && position.color_at({last->x(), last->y()}) != go::Color::Empty) ring_move(*last);
    move_label->setText(QStringLiteral("Move %1 / %2").arg(current_).arg(moves_.size()));
}

// Draws a red circle around the centre of the point, a sixth of a cell in radius. A point without
// canvas coordinates gets none.
void UniversalGameViewer::ring_move(const QPoint &point) {
    const auto centre = renderer_->get_canvas_coordinates(point.x(), point.y());
    if (!centre) return;
    const double radius = renderer_->cell_size / 6;
    toolkit::ItemStyle style;
    style.outline = QColor(QStringLiteral("red"));
    style.width = 3;
    style.tags = {QString::fromLatin1(LAST_MOVE_TAG)};
    canvas_->create_oval(centre->x() - radius, centre->y() - radius, centre->x() + radius, centre->y() + radius, style);
}

} // namespace eklo::games
