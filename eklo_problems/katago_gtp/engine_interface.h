#pragma once
// The engine interface: what the local GTP client and the TCP proxy client both offer, so that a
// caller holds either without knowing which. Points are engine points (gtp_vertex.h).
#include "eklo_shared/go/types.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace eklo::problems::katago {

// One candidate of `analyze`.
struct CandidateTriple {
    go::Point move;
    double winrate = 0.5;
    int visits = 0;
    bool operator==(const CandidateTriple &) const = default;
};

// One candidate of `analyze_detailed`. Callers read the winrate as the side to move's.
struct CandidateRecord {
    go::Point move;
    int visits = 0;                   // 0 when the engine reported none
    double winrate = 0.5;             // 0.5 when the engine reported none
    std::optional<double> score_mean; // none when the engine reported none
    // The words after "pv" to the end of the candidate's segment, joined by single blanks: empty
    // when "pv" was the segment's last word, none when the segment had no "pv".
    std::optional<QString> pv;
    bool operator==(const CandidateRecord &) const = default;
};

class EngineInterface {
public:
    virtual ~EngineInterface() = default;

    // Starts the engine; nothing when it already runs. Errors reach the caller.
    virtual void start() = 0;
    // Ends the engine; never throws.
    virtual void close() noexcept = 0;
    // Sends a GTP command (without id) and returns the reply lines, the status line first with
    // its id taken off; empty when `wait` is false or nothing came within `timeout_seconds`.
    virtual QStringList send_cmd(const QString &cmd, bool wait = true, double timeout_seconds = 3.0) = 0;
    virtual void new_game() = 0;
    // "B" or "W"; the reply is not examined.
    virtual void play(const QString &color, int x, int y) = 0;
    // The engine's move, or none for a pass, a resignation, an error or an unreadable reply.
    virtual std::optional<go::Point> genmove(const QString &color) = 0;
    virtual QStringList showboard() = 0;
    // A positive cap, or none / <= 0 to forget the cap. Never throws.
    virtual void set_max_visits(std::optional<int> visits) = 0;
    virtual void configure_board(int width, int height) = 0;
    virtual std::pair<QString, QString> coord_token_pair(int x, int y) const = 0;
    // Most visits first, at most `num_moves`.
    virtual std::vector<CandidateTriple> analyze(const QString &color, int num_moves = 5, int visits = 100) = 0;
    // Most visits first, at most max(1, `max_moves`); `hard_timeout` in seconds; `allow_moves` are
    // vertices.
    virtual std::vector<CandidateRecord> analyze_detailed(const QString &color, int visits = 1000, int max_moves = 10,
                                                          double hard_timeout = 3.0,
                                                          const QStringList &allow_moves = {}) = 0;
    virtual int board_width() const = 0;
    virtual int board_height() const = 0;
    // False once the engine has ended (its process exited, its connection closed): start() then
    // starts it again.
    virtual bool alive() { return true; }
    // From another thread than the one driving the engine: ends the engine now, so an exchange
    // that waits on it returns at once. Never throws.
    virtual void interrupt() noexcept {}
};

} // namespace eklo::problems::katago
