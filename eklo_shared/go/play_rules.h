#pragma once
// What differs between the callers that play moves, as data.
#include <cstdint>

namespace eklo::go {

enum class SuicideRule : std::uint8_t {
    Refuse,     // a play that leaves its own chain without liberty is refused
    KeepChain,  // it stands, chain and all
    RemoveChain // it is played and its own chain is taken off
};

enum class KoRule : std::uint8_t {
    Refuse, // retaking a single stone at once, at the ko point, is refused
    Allow
};

enum class OccupiedRule : std::uint8_t {
    Refuse,   // a play on a stone is refused
    Overwrite // the stone there is replaced
};

struct PlayRules {
    SuicideRule suicide = SuicideRule::Refuse;
    KoRule ko = KoRule::Refuse;
    OccupiedRule occupied = OccupiedRule::Refuse;

    bool operator==(const PlayRules &) const = default;

    // The game's rules: no suicide, simple ko, only free points.
    static constexpr PlayRules standard() { return {}; }
    // Replays of recorded diagrams: every move stands, captures are taken, nothing is refused.
    static constexpr PlayRules replay() { return {SuicideRule::KeepChain, KoRule::Allow, OccupiedRule::Overwrite}; }
};

} // namespace eklo::go
