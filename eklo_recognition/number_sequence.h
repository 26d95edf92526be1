#pragma once
// Move numbers of one board read against each other: a board's numbers run in one sequence, and
// black and white alternate along it.
#include "eklo_recognition/types.h"

#include <map>
#include <set>

namespace eklo::recognition {

// The numbers to take in place of misread ones. `numbers` holds the readings on stones (digits
// as read, longer ones too), `stones` their colours ("Black Stone" / "White Stone"). The sequence
// is the run of readings of at most `max_digits` digits, with no gap of more than a few moves,
// that most readings fall in; nine in ten of its numbered stones must have the colour their
// number's parity gives. A reading outside the run becomes the one number of the run (or a move
// just beyond either end) that no point shows, that its stone's colour fits, and that is one digit
// off the reading: a digit lost, one more, or one other; so does a reading in the run that repeats
// another's number on a stone whose colour that number does not give. Nothing where the colours do
// not tell the parity, where several numbers fit, where two readings want the same number, or for
// any other reading in the run.
std::map<GridPoint, int> numbers_fitting_sequence(const PointTexts &numbers, const PointTexts &stones, int max_digits);

// The numbers to take for readings cut at both ends by their stone's rim (`cut`, among the points
// of `numbers`), which lost digits there or misread them. Runs of at least three whole readings
// give the numbers a cut reading can stand for: one of more digits (at most `max_digits`) that
// holds the digits read, that no point shows, and that its stone's colour fits; the one such number
// between a run's ends is taken, where none lies there the one a move or two beyond either end,
// and a number taken is shown from then on. First the runs whose readings all fit one parity
// (no gap of more than a few moves) complete the readings that lost digits; then closer runs
// whose parity is that of their readings not cut, all alike, or where every one is cut, that of
// three in four of them: a cut reading of every digit beyond such a run's ends whose colour that
// parity does not give holds only its middle digits there (a cut 9 reads 6; between the ends it
// may be a number read right on a stone whose colour was not). Where no run is long enough, the
// board's numbered stones may be one unbroken run of moves: the cut readings left take its numbers
// where exactly one such run, and one way of giving each a number of it, fits. Nothing where several
// fit, or where two readings want the same number. `places` gives, for readings whose digits' places
// are known, where the first digit read stands from its stone's centre in steps from one digit to the
// next: such a reading holds only the digits of a number set centred on the stone at that place
// (109's "10" stands a step left of the centre, 110's on it). For that one run a black stone's cut
// reading of every digit whose parity the whole readings on white stones, all alike, do not give
// holds only its middle digits (109 read 106 beside a white 112).
std::map<GridPoint, int> numbers_completing_cut_readings(const PointTexts &numbers, const PointTexts &stones,
                                                         const std::set<GridPoint> &cut, int max_digits,
                                                         const std::map<GridPoint, double> &places = {});

} // namespace eklo::recognition
