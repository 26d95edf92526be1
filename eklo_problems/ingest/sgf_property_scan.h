#pragma once
// A flat scan of the properties of an SGF text, without building a tree: one linear pass that
// keeps every value as written (escapes included) and where each property starts and ends, so a
// text can be rewritten property by property with everything between them left as it stands.
#include "eklo_shared/go/types.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace eklo::problems {

struct ScannedProperty {
    qsizetype start = 0; // offset of the identifier
    qsizetype end = 0;   // after the last value and the white space that follows it
    QString
        identifier; // the upper-case letters of the name as written ("AddBlack" is AB), as the reading core reads it
    QStringList values; // as written between the brackets
};

inline constexpr char16_t COORDINATE_LETTERS[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::vector<ScannedProperty> scan_sgf_properties(QStringView text);

// 1-based coordinate of a letter, 0 for a character that is none.
int coordinate_of_letter(QChar c);
// Exactly two coordinate letters; anything else (pass, rectangle, longer text) is no point.
std::optional<go::Point> decode_sgf_point(QStringView value);
// Nullopt for a coordinate outside 1..52 (it has no letter).
std::optional<QString> encode_sgf_point(const go::Point &p);

// The points of one value: a point itself, or every point of a compressed rectangle "aa:cc" (the
// corners in either order), column by column; nothing for any other value.
std::vector<go::Point> expand_sgf_points(QStringView value);

struct ScannedSetup {
    std::vector<go::Point> black;
    std::vector<go::Point> white;
};
// AB and AW before the first B or W, in order, repeats kept; a compressed rectangle counts as
// every point it covers.
ScannedSetup scanned_root_setup(const std::vector<ScannedProperty> &properties);
// The decodable first values of every B and W.
std::vector<go::Point> scanned_move_points(const std::vector<ScannedProperty> &properties);

} // namespace eklo::problems
