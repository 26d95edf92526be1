#include "eklo_study/ui/diagram_window.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/screen_fit.h"
#include "eklo_core/toolkit/tag_canvas.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::study {

DiagramWindow::DiagramWindow(QWidget *parent, int size, std::function<void()> close_callback, BoardClick click,
                             StudyDatabase *db)
    : TopWindow(parent), board1_size(size), on_close(std::move(close_callback)), on_click(std::move(click)),
      study_db(db), _last_canvas_size(size) {
    setWindowTitle(QStringLiteral("Board 1: Static Diagram"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 5, 8, 2);
    layout->setSpacing(1);
    layout->setSizeConstraint(QLayout::SetNoConstraint); // the window may shrink first, then the board follows
    canvas = new toolkit::TagCanvas(central);
    canvas->set_background(QColor(QStringLiteral("#DCB35C")));
    canvas->setFixedSize(board1_size, board1_size);
    layout->addWidget(canvas, 0, Qt::AlignHCenter);
    info_label = new QLabel(central);
    info_label->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 9));
    info_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(info_label);
    central->setMinimumSize(200, 200); // the fixed canvas must not hold the window at its size
    setCentralWidget(central);
    setMinimumSize(260, 260); // the smallest square the resize keeps
    board1_manager = std::make_unique<Board1Manager>(
        *canvas, board1_size,
        [this](int x, int y) {
            if (on_click) on_click(x, y);
        },
        study_db);
    set_geometry_string(QStringLiteral("%1x%1+50+50").arg(board1_size + 20));
    on_close_request([this] { close_requested(); });
}

void DiagramWindow::close_requested() {
    core::get_logger(QStringLiteral("eklo.study.ui.diagram")).info(QStringLiteral("DiagramWindow closing"));
    if (on_close) on_close();
    destroy_window();
}

void DiagramWindow::set_controller(GameStudyController *controller) { board1_manager->set_controller(controller); }

void DiagramWindow::render_diagram() {
    auto *controller = board1_manager->controller;
    if (controller && controller->game_mode == QLatin1String("sequential_memorization"))
        board1_manager->render_sequential_diagram();
    else board1_manager->render_diagram();
    update_info();
}

void DiagramWindow::update_info(const std::optional<games::LocalGame> &game_info) {
    auto *controller = board1_manager->controller;
    if (!controller) return;
    const StudyProgress progress = controller->get_progress_info();
    QStringList parts;
    if (game_info) {
        const auto name = [](const QString &player) { return player.isEmpty() ? QStringLiteral("Unknown") : player; };
        parts.append(QStringLiteral("%1 vs %2").arg(name(game_info->black_player), name(game_info->white_player)));
    }
    parts.append(QStringLiteral("Move %1/%2")
                     .arg(std::min(progress.current_move + 1, progress.total_moves))
                     .arg(progress.total_moves));
    parts.append(QStringLiteral("Diagram %1/%2").arg(progress.current_diagram).arg(progress.total_diagrams));
    info_label->setText(parts.join(QStringLiteral(" | ")));
}

int DiagramWindow::board_side_for(int window_side) const {
    const int line = info_label ? info_label->sizeHint().height() : 24;
    return std::max(200, window_side - line - 12);
}

int DiagramWindow::square_side_for(const QSize &size) const {
    int side = std::max(size.width(), size.height());
    // The larger side, as far as the screen holds the square.
    const QSize room = toolkit::room_on_screen(this);
    if (!room.isEmpty()) side = std::min({side, room.width(), room.height()});
    return std::max(260, side);
}

void DiagramWindow::resizeEvent(QResizeEvent *event) {
    TopWindow::resizeEvent(event);
    const int s = square_side_for(event->size());
    // A window manager answers a resize some turns late and may clamp it on the way (a busy machine
    // sends an earlier answer after the square was asked for), so any size but the square is squared
    // again; a few requests at most until a square comes back, in case the window manager insists.
    if (event->size() == QSize(s, s)) {
        _square_requests = 0;
    } else if (_square_requests < 3) {
        ++_square_requests;
        resize(s, s);
    }
    const int b = board_side_for(s);
    if (std::abs(b - _last_canvas_size) >= 2) {
        _last_canvas_size = b;
        board1_manager->resize_board(b);
    }
}

} // namespace eklo::study
