/*
 * Judges whether a group lives by replaying the position into a GTP engine process and reading the
 * first word of its replies. A successful start has to come first; status then has load bring the
 * engine's board in step before it asks about one vertex. The hash kept by load lets further
 * questions on the same position skip the setup.
 */
#include "eklo_solver/engine/engine_group_reading.h"

#include "eklo_problems/katago_gtp/gtp_vertex.h"
#include "eklo_problems/katago_gtp/katago_engine.h"

#include <QDir>

namespace eklo::solver {

namespace {

constexpr int ENGINE_BOARD = 19;
constexpr double READING_SECONDS = 20.0;

// The words of a success reply ("= critical C1 C2"), empty for a refusal or no reply.
QStringList reply_words(const QStringList &reply) {
    // A GTP refusal begins with "?" and so gives an empty list, as does a bare "=". "= critical C1
    // C2" gives "critical", "C1", "C2".
    if (reply.isEmpty() || !reply.front().startsWith(u'=')) return {};
    return reply.front().mid(1).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

EngineGroupReading::EngineGroupReading(QString program) : program_(std::move(program)) {}

EngineGroupReading::~EngineGroupReading() {
    if (engine_) engine_->close();
}

bool EngineGroupReading::start() {
    engine_ = std::make_unique<problems::katago::KataGoEngine>(program_, QString(), false, QDir::tempPath());
    engine_->use_plain_gtp({QStringLiteral("--mode"), QStringLiteral("gtp"), QStringLiteral("--level"),
                            QStringLiteral("10"), QStringLiteral("--seed"), QStringLiteral("1")});
    try {
        engine_->start();
        return true;
    } catch (const std::exception &) {
        // Dropping the object leaves the null pointer that status tests before it sends anything.
        engine_.reset();
        return false;
    }
}

bool EngineGroupReading::load(const go::Position &board) {
    // The flag is needed because the initial 0 in loaded_ could itself be a position's hash.
    if (has_loaded_ && loaded_ == board.hash()) return true;
    const go::BoardSize &size = board.size();
    if (size.width() != size.height() || size.width() > ENGINE_BOARD) return false;
    engine_->configure_board(size.width(), size.height());
    engine_->send_cmd(QStringLiteral("boardsize %1").arg(size.width()));
    engine_->send_cmd(QStringLiteral("clear_board"));
    for (int y = 1; y <= size.height(); ++y)
        for (int x = 1; x <= size.width(); ++x) {
            const go::Color c = board.color_at({x, y});
            // Stones go in row by row, not in game order. None is captured on the way if every
            // chain of the finished position has a liberty, since that point stays empty
            // throughout.
            if (c != go::Color::Empty)
                engine_->play(c == go::Color::Black ? QStringLiteral("B") : QStringLiteral("W"), x, y);
        }
    loaded_ = board.hash();
    has_loaded_ = true;
    return true;
}

GroupReading::Status EngineGroupReading::status(const go::Position &board, const go::Point &stone) {
    if (!engine_ || !engine_->alive()) return Status::Unknown;
    try {
        if (!load(board)) return Status::Unknown;
        const QString vertex = problems::katago::point_to_vertex(stone, board.size().height());
        const QStringList dragon = reply_words(engine_->send_cmd("dragon_status " + vertex, true, READING_SECONDS));
        if (!dragon.isEmpty()) {
            // Any other first word falls through to the two owl queries.
            if (dragon.front() == u"alive") return Status::Alive;
            if (dragon.front() == u"dead") return Status::Dead;
            if (dragon.front() == u"critical") return Status::Critical;
        }
        const QStringList attack = reply_words(engine_->send_cmd("owl_attack " + vertex, true, READING_SECONDS));
        const QStringList defend = reply_words(engine_->send_cmd("owl_defend " + vertex, true, READING_SECONDS));
        if (attack.isEmpty() || defend.isEmpty()) return Status::Unknown;
        // A first word of "0" means the attack or defence fails. Attack "1" with defence "0" is
        // Dead; both nonzero is Critical, as whoever plays first succeeds.
        if (attack.front() == u"0") return Status::Alive;
        if (defend.front() == u"0") return Status::Dead;
        return Status::Critical;
    } catch (const std::exception &) {
        return Status::Unknown;
    }
}

} // namespace eklo::solver
