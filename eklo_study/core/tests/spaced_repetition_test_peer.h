#pragma once
// What tests and benchmarks reach of the series manager beyond its public face: completing the
// game order from the games at hand.
#include "eklo_study/core/spaced_repetition.h"

namespace eklo::study {

class SpacedRepetitionManagerTestPeer {
public:
    static void prepare_game_order(SpacedRepetitionManager &manager, const QList<qint64> &available) {
        manager._prepare_game_order(available);
    }
};

} // namespace eklo::study
