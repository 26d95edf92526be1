#pragma once
// What a vector PDF says exactly about a crop's points: the filled circles it draws (stones), its
// marks and the text it sets (numbers, letters). The recognisers' readings give way to them where a hint sits on a
// grid point; a crop without hints keeps its readings.
#include "eklo_recognition/types.h"

#include <QVariantMap>

#include <set>

namespace eklo::recognition {

// A hint's centre counts for a grid point within this share of the line spacing on each axis.
inline constexpr double POINT_HINT_TOLERANCE = 0.3;

// `_pdf_vector_stones` ({center [x, y], radius, color "black"/"white"}, crop pixels): a circle of a
// stone's size on a grid point gives that point's stone colour. Other circles change nothing.
void apply_vector_stones(PointTexts &stones, const GridInfo &grid, const QVariantMap &settings);

// `_pdf_vector_marks` ({center [x, y], kind}, crop pixels): a triangle, square, circle or cross drawn
// on a grid point is that point's mark.
void apply_vector_marks(PointTexts &labels, const GridInfo &grid, const QVariantMap &settings);

// `_pdf_glyph_hints` ({text, box [x0, y0, x1, y1]}, crop pixels): a move number (one to three digits)
// or one letter whose box fits a point (a number of three digits may be a little wider) and is
// centred on it is that point's label. Points that two
// hints give different texts keep the recogniser's reading. The points whose label the page's text
// gave (changed or confirmed).
std::set<GridPoint> apply_glyph_hints(PointTexts &labels, const GridInfo &grid, const QVariantMap &settings);

} // namespace eklo::recognition
