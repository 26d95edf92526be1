#pragma once
// GNU Go's reading of a group as the classifier's second opinion: the position set up over GTP
// through the suite's engine client, then `dragon_status`, and `owl_attack` / `owl_defend` where
// that says nothing. An engine start and its reading cost tens of milliseconds a problem or more,
// so the classifier asks only when given one.
#include "eklo_solver/engine/catalog_classifier.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace eklo::problems::katago {
class KataGoEngine;
}

namespace eklo::solver {

inline const QString GNU_GO_PROGRAM = QStringLiteral("/usr/games/gnugo");

class EngineGroupReading : public GroupReading {
public:
    explicit EngineGroupReading(QString program = GNU_GO_PROGRAM);
    ~EngineGroupReading() override;
    EngineGroupReading(const EngineGroupReading &) = delete;
    EngineGroupReading &operator=(const EngineGroupReading &) = delete;

    // False (and every status Unknown) when the engine cannot be started.
    bool start();
    // Unknown for a board the engine does not play (wider than 19), a silent or ended engine.
    Status status(const go::Position &board, const go::Point &stone) override;

private:
    bool load(const go::Position &board);

    QString program_;
    std::unique_ptr<problems::katago::KataGoEngine> engine_;
    std::uint64_t loaded_ = 0;
    bool has_loaded_ = false;
};

} // namespace eklo::solver
