#pragma once
// Checks an SGF tree of display frames against the diagram files it was made from.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::problems::dgr {

// Replays the route to each display frame (the first node whose EKFR holds the frame's number) and
// compares its shown stones, move numbers (numbering labels included) and TR, SQ, MA and CR points
// with source file k, whose frame number is frame_numbers[k] (1, 2, ... when not given). Returns
// the number of display frames of the SGF. ValueError "Invalid SGF", "Invalid source display frame
// numbers", "Missing display frames" (a frame the sources need is absent, or, unless
// allow_extra_frames, the SGF has frames no source has), "{name}: SGF display frame differs from
// source diagram", and the reading errors of `frame`.
int validate_sequence_sgf(const QString &sgf, const QStringList &paths,
                          const std::optional<QList<int>> &frame_numbers = std::nullopt,
                          bool allow_extra_frames = false);

} // namespace eklo::problems::dgr
