#pragma once
// The window-free side of the corner problems window: the stones of a clipboard text, tag texts,
// the page taken from a file name, the count of stored problems, the question dialog's drawing
// geometry and the batch import of a folder of SGF files with its counters, log and summary.
#include "eklo_problems/corner_db/corner_problem_db.h"

#include <QDateTime>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace eklo::problems::corner {

// The moves of a text: every ";" directly followed by "B" or "W" and one bracketed two-letter point
// a..s; setup properties are not read.
struct ClipboardStones {
    Coords black, white;
};
ClipboardStones clipboard_move_stones(const QString &sgf_text);

// A text beginning with "[" read as a JSON array; any other text (or JSON that cannot be read) split
// at commas, items trimmed, empty ones dropped.
QStringList read_tags(const QString &text);

// The first run of digits of the name without its extension, as written; nothing without one.
std::optional<QString> page_from_file_name(const QString &file_name);

// COUNT(*) of the stored problems.
qint64 count_corner_problems(const CornerProblemDB &db);

// The question dialog's board: s lines each way (the largest coordinate, 9..19), 24 pixels apart
// with an 8-pixel margin, on a canvas of 2 * 8 + 24 * (s - 1) + 2 pixels square.
struct PositionDrawing {
    int lines = 9;
    int canvas = 0;
    static constexpr int MARGIN = 8, SPACING = 24;
    QPointF point(const go::Point &p) const { return {MARGIN + SPACING * (p.x - 1.0), MARGIN + SPACING * (p.y - 1.0)}; }
    double stone_radius() const { return 0.38 * SPACING; }
};
PositionDrawing position_drawing(const Coords &black, const Coords &white);

// An SGF file as text: by its declared charset through the suite's SGF decoding, and where that
// refuses it as UTF-8 with invalid bytes replaced. Fails only when the file cannot be read.
QString read_sgf_text(const QString &path);

struct BatchOptions {
    std::optional<QString> source_name; // trimmed, nothing when empty
    std::optional<QString> cod_source;  // the code of that source
    std::optional<QString> level, ptype, page;
    QString question = QStringLiteral("?");
    QStringList tags;
    bool question_from_file_name = false;
    bool ask_questions = false;
    bool page_from_file_name = false;
    bool update_position_duplicates = false;
    bool write_log = false;
};

struct QuestionRequest {
    QString file_name;
    bool updates_existing = false;
    Coords black, white; // the setup stones, for the drawing
    QString proposed;
};
struct QuestionAnswer {
    enum Kind { Save, Skip, Stop } kind = Skip;
    QString question;
};
using AskQuestion = std::function<QuestionAnswer(const QuestionRequest &)>;

struct BatchCounters {
    int added = 0, updated = 0, skipped = 0, sgf_duplicates = 0, position_duplicates = 0, files = 0;
    bool stopped = false;
    QString log_file; // the file written, or empty
};

// Imports the files in order (see the corner problems window). Files without setup stones are
// never position duplicates of one another (their codes are alike); SGF-hash duplicates still are.
BatchCounters run_batch_import(CornerProblemDB &db, const QStringList &files, const BatchOptions &options,
                               const QString &folder, const AskQuestion &ask = {},
                               const QDateTime &started = QDateTime::currentDateTime());
// The summary box's lines.
QString batch_summary(const BatchCounters &counters);

} // namespace eklo::problems::corner
