#include "eklo_solver/ui/solver_app.h"

#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_shared/go/sgf_codec.h"
#include "eklo_shared/render/go_board_renderer.h"
#include "eklo_shared/render/scene_board_canvas.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_read_core.h"

#include <QLabel>
#include <QVBoxLayout>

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
    setCentralWidget(central);
    scene_ = std::make_unique<shared::SceneBoardCanvas>(*canvas);
    renderer_ = std::make_unique<shared::GoBoardRenderer>(scene_.get(), &board_, nullptr, 22, 20);
    renderer_->draw_board();
}

SolverApp::~SolverApp() { renderer_.reset(); }

bool SolverApp::load_from_sgf_content(const QString &sgf, const QString &title) {
    const auto trees = shared::read_sgf_trees(sgf, {}, 1);
    if (trees.empty()) return false;
    const shared::SGFNode &root = *trees.front();
    const auto [width, height] = shared::lenient_sgf_size(root, sgf);
    shared::GoBoard board(width, height);
    const go::BoardSize size(width, height);
    for (const auto &[property, stone] : {std::pair<QString, QString>{"AB", shared::BLACK_STONE},
                                          std::pair<QString, QString>{"AW", shared::WHITE_STONE}})
        for (const QString &value : root.properties.value(property))
            if (const auto point = go::sgf::parse_point(value, size)) board.set_stone(point->x, point->y, stone);
    board_ = std::move(board);
    title_ = title;
    title_label->setText(title);
    renderer_->draw_board();
    return true;
}

} // namespace eklo::solver
