#pragma once
// Go marks ("@GOMARK:" name "@") and numbered stone characters inside page text. The reader and
// the book text editor recognise different sets; each call names its side.
#include <QString>
#include <QVector>
#include <optional>

namespace eklo::book::markup {

enum class MarkupSide { Reader, Editor };

enum class GoMark { BlackTriangle, WhiteTriangle, BlackSquare, WhiteSquare, Unknown };

// The mark a name stands for on one side (names compared without regard to case); names the side
// does not know give Unknown, drawn as a red question mark.
GoMark go_mark_for_name(const QString &name, MarkupSide side);

struct NumberedStone {
    int number = 0; // 0: a stone without a number
    bool black = false;
    friend bool operator==(const NumberedStone &, const NumberedStone &) = default;
};

// The stone of one numbered stone character (a code point) on one side, or nothing.
std::optional<NumberedStone> numbered_stone(char32_t code_point, MarkupSide side);

// A piece of text between Go symbols, or one symbol.
struct SymbolPiece {
    enum class Kind { Text, GoMark, Stone };
    Kind kind = Kind::Text;
    QString text;      // the source text of the piece
    QString mark_name; // Go mark: the name as written
    NumberedStone stone;
};

// Splits at each Go mark token.
QVector<SymbolPiece> split_go_marks(const QString &text);

// Splits at each numbered stone of the side (on the editor side also "●"/"○" with digits or alone).
QVector<SymbolPiece> split_numbered_stones(const QString &text, MarkupSide side);

} // namespace eklo::book::markup
