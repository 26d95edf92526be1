#pragma once
// SGF markup properties of one node from a map of marks and labels.
#include "eklo_recognition/types.h"
#include "eklo_shared/sgf/sgf_properties.h"

#include <QString>

#include <functional>

namespace eklo::recognition {

using PointCoder = std::function<QString(int x, int y)>;
using LabelEscaper = std::function<QString(const QString &)>;

// The SGF text value escape: backslashes doubled, then "]" preceded by a backslash.
QString escape_sgf_text(const QString &text);

// Mark names (any case, trimmed) "triangle", "square", "circle", "cross"/"x" become TR, SQ, CR
// and MA; any other non-empty label LB[point:label]. Properties come in that order, points in
// map order; points the coder gives no text for are left out.
QString sgf_markup_properties(const PointTexts &markups, const PointCoder &coord,
                              const LabelEscaper &escape_label = escape_sgf_text);

// The same properties as values for the SGF writer (labels unescaped: the writer escapes them).
shared::SgfProperties sgf_markup_property_list(const PointTexts &markups, const PointCoder &coord);

// "triangle" ... "cross" for a mark name or SGF mark property (TR, SQ, CR, MA, "x"); "" otherwise.
QString normalized_mark_name(const QString &label);

} // namespace eklo::recognition
