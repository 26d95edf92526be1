#pragma once
// Line-by-line proofreading without input or output: the modes, how moves are written in book
// text (numbered stone symbols and quoted board labels), the colour rules for moves, the
// conversion of plain move numbers into stone symbols, and the check of one proposed line.
// The model only proposes; these checks decide whether a proposal may be used.
#include "eklo_book/editor/profiles/diagram_marks.h"
#include "eklo_core/ordered_json.h"

#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace eklo::book::translator {

// In this order; the first is the window's default. Any other name behaves like "Proofread".
const QStringList &MODES();
// The English name of a page text's language code; an unknown code is given back unchanged.
QString language_name(const QString &code);

// The stone characters and the move number each stands for.
const QMap<char32_t, int> &BLACK();
const QMap<char32_t, int> &WHITE();

const QRegularExpression &STONE();
const QRegularExpression &LABEL();
const QRegularExpression &COLOUR_PREFIX();
const QRegularExpression &STYLE_PREFIX();
const QRegularExpression &EMPHASIS();
const QRegularExpression &MARKER();
const QRegularExpression &COLOURED_MOVE();
const QRegularExpression &OTHER_DIAGRAM();
const QRegularExpression &DIAGRAM_MARKER();
const QRegularExpression &FIRST_MOVE();
const QRegularExpression &SIMPLE_MOVES();
const QRegularExpression &NOT_MOVE();

struct Stone {
    int number = 0;
    QString colour; // "black" or "white"
    bool operator==(const Stone &) const = default;
};

struct StoneAt {
    qsizetype position = 0, length = 0;
    Stone stone;
};

// The move colours and labelled stones of one diagram's displayed frame.
using editor::diagram_marks::FrameMarks;

struct LineCheck {
    bool accept = false;
    QString text; // the reason of a rejection, or the review note of an accepted proposal
    bool by_default = false;
    bool operator==(const LineCheck &) const = default;
};

struct ColourCorrection {
    QString line, note;
    bool by_default = false;
    bool operator==(const ColourCorrection &) const = default;
};

std::optional<Stone> stone_value(const QString &token);
QList<StoneAt> stones(const QString &line);
QString moves_skeleton(const QString &line);
QString strip_format(const QString &line);
bool is_subsequence(const QString &shorter, const QString &longer);
std::optional<QString> first_move_colour(const QString &text);
QString parity_note(const QString &old_line, const QString &new_line, const std::optional<QString> &first_colour);
QString stone_symbol(int number, const QString &colour);
QList<int> line_diagrams(const QStringList &lines, int count);
ColourCorrection sgf_colours(const QString &old_line, const QString &new_line, const FrameMarks &marks);
std::optional<QString> sgf_convert(const QString &line, const FrameMarks &marks);

struct ProofreadChange {
    int line = 0; // 1-based, blank lines counted
    QString old_line;
    std::optional<QString> new_line; // nothing for a removed line
    bool operator==(const ProofreadChange &) const = default;
};

struct ProofreadRejection {
    int line = 0;
    QString old_line, proposal, reason;
    bool operator==(const ProofreadRejection &) const = default;
};

// The outcome of one proofreading run; `created` and `engine` are set when read back from a batch file.
struct ProofreadResult {
    QString text; // every accepted proposal applied, removed lines left out
    QList<ProofreadChange> changes;
    QList<ProofreadRejection> rejected;
    QMap<int, QString> notes;
    QSet<int> unchecked; // changes not accepted by default
    QString created, engine;
    bool operator==(const ProofreadResult &) const = default;
};

struct ValidateOptions {
    bool image = false; // a page image was compared
    std::optional<QString> first_colour;
};
LineCheck validate_line(const QString &mode, const QString &old_line, const QString &new_line,
                        const ValidateOptions &options = {});

} // namespace eklo::book::translator
