#pragma once
// The frame the three book cleaners share: the line classes, the current paragraph with its joining
// rule, and the output lines. Internal to the cleaners' library.
#include "eklo_book/editor/wud_text/specialized_text_cleaners.h"

#include <QRegularExpression>

#include <optional>

namespace eklo::book::editor::text_cleaners::frame {

bool is_separator(const QString &line);
bool is_extractor_page_header(const QString &line);
bool is_dashed_page_number(const QString &line);
bool is_plain_number(const QString &line);
bool is_page_marker(const QString &line);
bool is_form_header(const QString &line);
bool is_diagram_caption(const QString &line);
bool is_single_letter(const QString &line);
bool is_symbol_artefact(const QString &line);

// The first run of digits of the line as a number.
int first_number(const QString &line);
// Every run of white space one blank, the ends trimmed.
QString normalised(const QString &line);
// The lines of a text as a reader of lines sees them: a final line break ends the last line.
QStringList input_lines(const QString &text);

// The output being built: paragraphs, markers and headings.
class Output {
public:
    Output(const CleanOptions &options, CleanStats &stats) : options_(options), stats_(stats) {}

    // Adds a text line by the joining rule. Returns what happened, for the cleaners that follow it.
    enum class Join { Started, Hyphen, Wrapped, EmittedAfterPeriod, EmittedUnjoined };
    Join add_text(const QString &line);
    // Appends the paragraph, trimmed, when it is not empty, and clears it.
    void emit_paragraph();
    // Writes a line of its own (a marker or a heading) after emitting the paragraph.
    void write_line(const QString &line);
    void write_raw(const QString &line) { lines_.append(line); }

    const QString &paragraph() const { return paragraph_; }
    void set_paragraph(const QString &text) { paragraph_ = text; }

    // The result text: lines joined by line feeds, trimmed, one final line feed.
    QString finish();

private:
    const CleanOptions &options_;
    CleanStats &stats_;
    QString paragraph_;
    QStringList lines_;
};

} // namespace eklo::book::editor::text_cleaners::frame
