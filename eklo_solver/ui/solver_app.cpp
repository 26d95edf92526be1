/*
 * Shows a Go problem in a window, lets the user play a line of moves on it and hands the result to
 * a save callback as SGF. Loading fills root_, start_ and first_to_play_; until then play()
 * refuses clicks. The rule to keep is that position_ equals start_ with the moves of line_ played
 * on it. Methods that change these end in show_position(), which redraws the board and updates the
 * status and the save button.
 */
#include "eklo_solver/ui/solver_app.h"

#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_shared/go/sgf_codec.h"
#include "eklo_shared/render/go_board_renderer.h"
#include "eklo_shared/render/scene_board_canvas.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_node.h"
#include "eklo_shared/sgf/sgf_read_core.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace eklo::solver {

SolverApp::SolverApp() {
    setWindowTitle(QStringLiteral("Tsumego Solver"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    title_label = new QLabel(central);
    title_label->setWordWrap(true);
    layout->addWidget(title_label);
    canvas = new toolkit::TagCanvas(central);
    canvas->setMinimumSize(420, 420);
    layout->addWidget(canvas, 1);
    auto *row = new QHBoxLayout;
    status_label = new QLabel(central);
    row->addWidget(status_label, 1);
    auto *undo = new QPushButton(QStringLiteral("Undo move"), central);
    save_button = new QPushButton(QStringLiteral("Save solution"), central);
    save_button->setEnabled(false);
    row->addWidget(undo);
    row->addWidget(save_button);
    layout->addLayout(row);
    connect(undo, &QPushButton::clicked, this, [this] { undo_move(); });
    connect(save_button, &QPushButton::clicked, this, [this] { save_solution(); });
    setCentralWidget(central);
    scene_ = std::make_unique<shared::SceneBoardCanvas>(*canvas);
    renderer_ = std::make_unique<shared::GoBoardRenderer>(scene_.get(), &board_, nullptr, 22, 20);
    renderer_->draw_board();
    canvas->bind(toolkit::CanvasEvent::Press, [this](const toolkit::CanvasHit &hit) {
        // Rounds a click to the nearest line crossing and counts from 1. With a margin of 20 and
        // cells of 22, x = 67 gives 47 / 22 = 2.14, rounded to 2, so column 3. A click outside the
        // grid can give 0 or less, or too large a number; play() turns those down.
        const int x = static_cast<int>(std::lround((hit.pos.x() - renderer_->margin) / renderer_->cell_size)) + 1;
        const int y = static_cast<int>(std::lround((hit.pos.y() - renderer_->margin) / renderer_->cell_size)) + 1;
        play({x, y});
    });
}

// The renderer holds pointers to scene_ and board_, so it goes first, whatever order the members
// are declared in.
SolverApp::~SolverApp() { renderer_.reset(); }

// Returns false before any member is touched, so a failed load keeps the current problem. Only the
// root's setup stones and PL shape the start; moves in the tree are not played. Setup values that
// do not parse as points are skipped.
bool SolverApp::load_from_sgf_content(const QString &sgf, const QString &title) {
    auto trees = shared::read_sgf_trees(sgf, {}, 1);
    if (trees.empty()) return false;
    const shared::SGFNode &root = *trees.front();
    const auto [width, height] = shared::lenient_sgf_size(root);
    const go::BoardSize size(width, height);
    go::Position start(size);
    for (const auto &[property, color] :
         {std::pair<QString, go::Color>{"AB", go::Color::Black}, std::pair<QString, go::Color>{"AW", go::Color::White}})
        for (const QString &value : root.properties.value(property))
            if (const auto point = go::sgf::parse_point(value, size)) start.set(*point, color);
    const QStringList player = root.properties.value(QStringLiteral("PL"));
    // Only the first PL value counts, trimmed and in either case: " w" means White. A missing or
    // different value means Black.
    first_to_play_ = !player.isEmpty() && player.first().trimmed().toUpper() == u"W" ? go::Color::White
                                                                                     : go::Color::Black;
    start_ = start;
    position_ = start;
    line_.clear();
    root_ = std::move(trees.front());
    title_ = title;
    title_label->setText(title);
    show_position();
    return true;
}

void SolverApp::set_save_callback(SaveCallback callback, const QString &save_label) {
    save_callback_ = std::move(callback);
    save_label_ = save_label;
    if (!save_label.isEmpty()) setWindowTitle(QStringLiteral("Tsumego Solver - %1").arg(save_label));
    show_position();
}

// The text is built from title_, which stays unchanged, so a second call replaces the goal line
// and nullopt removes it.
void SolverApp::set_catalog_goal(const std::optional<QString> &goal) {
    title_label->setText(goal ? QStringLiteral("%1\nGoal: %2").arg(title_, *goal) : title_);
}

bool SolverApp::play(const go::Point &point) {
    if (!root_) return false;
    // The colour follows from the number of moves: if White starts and three are played, 3 % 2 = 1
    // gives Black.
    const go::Color color = line_.size() % 2 == 0 ? first_to_play_ : go::opponent(first_to_play_);
    if (!position_.size().contains(point)) return false;
    if (!position_.play(point, color).played()) return false;
    // Recorded only once the board has accepted the move, so that undo and saving replay legal
    // moves.
    line_.append(go::Move{color, point});
    show_position();
    return true;
}

// Replays the shortened line from start_ instead of lifting one stone, which also brings back
// stones the undone move had captured.
void SolverApp::undo_move() {
    if (line_.isEmpty()) return;
    line_.removeLast();
    position_ = start_;
    for (const go::Move &m : line_) position_.play(m);
    show_position();
}

void SolverApp::show_position() {
    const go::BoardSize &size = position_.size();
    shared::GoBoard board(size.width(), size.height());
    for (int y = 1; y <= size.height(); ++y) {
        for (int x = 1; x <= size.width(); ++x) {
            const go::Color c = position_.color_at({x, y});
            if (c != go::Color::Empty)
                board.set_stone(x, y, c == go::Color::Black ? shared::BLACK_STONE : shared::WHITE_STONE);
        }
    }
    // Assigned in place because renderer_ was given the address of board_ and draws from there.
    board_ = std::move(board);
    renderer_->draw_board();
    status_label->setText(QStringLiteral("Moves played: %1").arg(line_.size()));
    save_button->setEnabled(static_cast<bool>(save_callback_) && !line_.isEmpty());
}

// Works on a clone, so root_ stays as loaded and repeated saves do not pile up moves. Each move
// becomes a child of the one before, which makes the line a single branch below the root.
QString SolverApp::solution_sgf() const {
    if (!root_) return QString();
    const std::unique_ptr<shared::SGFNode> root = root_->clone();
    shared::SGFNode *node = root.get();
    for (const go::Move &m : line_) {
        shared::SgfProperties move;
        move.append(m.color == go::Color::Black ? QStringLiteral("B") : QStringLiteral("W"),
                    m.point ? go::sgf::point_text(*m.point) : QString());
        node = node->add_child(std::move(move));
    }
    return shared::write_sgf(*root);
}

// Repeats the conditions that enable the button, since it can also be called directly. A
// std::exception from the callback is shown in a dialog and gives false; line_ is kept either way,
// so the user can try again.
bool SolverApp::save_solution() {
    if (!save_callback_ || line_.isEmpty()) return false;
    try {
        save_callback_(solution_sgf());
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(
            this, QStringLiteral("Save solution"),
            QStringLiteral("Could not save the solution:\n%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    status_label->setText(QStringLiteral("Solution saved to %1").arg(save_label_));
    return true;
}

} // namespace eklo::solver
