#pragma once
// The catalogue classifier: a problem's type and goal from its question, its region and the
// structure of its start position (see README.md for the rules, in the order they are tried).
#include "eklo_solver/engine/solver.h"

#include <QPoint>
#include <QString>

#include <optional>

namespace eklo::solver {

inline const QString CATALOG_CLASSIFIER_VERSION = QStringLiteral("2027.3");

struct TargetColor {
    QString name; // "black" or "white"
    bool operator==(const TargetColor &) const = default;
};

struct CatalogDetection {
    QString code;                                  // a type code; empty: no classification
    std::optional<QString> goal;                   // a goal code
    std::optional<QPoint> target, opponent_target; // 0-based column and row of the SGF
    std::optional<TargetColor> target_color;
    double confidence = 0;
    QString reason;
    std::optional<TargetColor> to_play; // the side that plays first, as the problem says or as its area needs
    // Where the answers and the structure of the position disagree (the answers decided), why.
    QString disagreement;
};

// A second opinion on a position's groups, asked where the rules are unsure (a position without
// answers): an engine's reading of whether a chain lives.
class GroupReading {
public:
    virtual ~GroupReading() = default;
    enum class Status { Alive, Critical, Dead, Unknown };
    // The status of the group of the chain on `stone`: alive, dead, or critical (it lives if its
    // side plays first and dies if the other does).
    virtual Status status(const go::Position &board, const go::Point &stone) = 0;
};

struct CatalogOptions {
    bool detect_semeai = true;
    bool tesuji_fallback = false;
    bool known_life_and_death = false;
    std::optional<QString> question;
    QString region_kind = QStringLiteral("corner");
    std::optional<int> initial_stone_count;
    // Off by default: an engine's reading costs far more than the rules.
    GroupReading *second_opinion = nullptr;
};

// ValueError for a text without a game tree (and from the board for a size outside 1..52).
CatalogDetection detect_catalog_type(const QString &sgf, const CatalogOptions &options, const TsumegoSolver &solver);

} // namespace eklo::solver
