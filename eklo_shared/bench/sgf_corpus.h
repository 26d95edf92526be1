#pragma once
// Generated SGF for the benchmarks: deterministic, so runs compare.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace eklo::shared::bench {

// One full 19x19 game of random legal moves with captures (about `moves` long), comments every
// few moves and a few side variations.
QString generated_game(uint32_t seed, int moves = 250);
// `count` such games.
QStringList generated_corpus(int count);
// One game tree of about `bytes` characters with a very long main line that branches every few
// moves (so variations nest tens of thousands deep) and side lines with comments.
QString generated_deep_tree(qsizetype bytes, uint32_t seed = 7);

// One game tree of about `bytes` bytes: a main line with three variations of 100 moves at each of
// its nodes; with `comments`, every other node has a comment holding an escaped "]".
QByteArray generated_branching_tree(qsizetype bytes, bool comments, uint32_t seed = 11);

// Peak resident memory since the last reset, and resetting it (Linux /proc).
qint64 peak_rss_bytes();
qint64 current_rss_bytes();
void reset_peak_rss();

} // namespace eklo::shared::bench
