#pragma once
// Cleaners of extracted text for three particular source books (a 1 kyu problem book, the Zuvuri
// book and the life-and-death collection): each is a pure function from a text to page-marked book
// text ("@N" page markers, "## " and "### " headings, one paragraph a line) and its statistics.
// Their rules are narrow and most can be switched off. File cleaning adds reading, a timestamped
// backup and an atomic write; `clean_text_main` is the command line of the book editor's
// "clean-text".
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QTextStream;

namespace eklo::book::editor::text_cleaners {

struct CleanOptions {
    bool remove_extractor_separators = true;
    bool convert_page_numbers_to_markers = true;
    bool join_wrapped_lines_after_periods = true;
    bool join_hyphenated_line_breaks = true;
    bool convert_chapter_numbers_to_h2 = true;
    bool validate_sequences = true;
    bool add_book_markup_headings = true;
    bool remove_single_letter_lines = true;
    int regular_text_start_page = 16;
    bool operator==(const CleanOptions &) const = default;
};

// The life-and-death collection's defaults: its page markers are already in the text.
CleanOptions mav_life_death_defaults();

struct CleanStats {
    int input_lines = 0;
    int output_lines = 0;
    int separators_removed = 0;
    int extractor_page_headers_removed = 0;
    int page_markers_added = 0;
    int printed_page_numbers_removed = 0;
    int chapter_headers_added = 0;
    int form_headers_added = 0;
    int diagram_headers_added = 0;
    int single_letter_lines_removed = 0;
    int hyphen_joins = 0;
    int wrapped_lines_joined = 0;
    int validation_errors = 0;
    QStringList validation_warnings;
    bool operator==(const CleanStats &) const = default;
};

// "CleanStats(input_lines=3, ..., validation_warnings=['…'])": every field in order.
QString stats_dump(const CleanStats &stats);

using Cleaned = std::pair<QString, CleanStats>;

Cleaned clean_1kyu_text(const QString &text, const std::optional<CleanOptions> &options = std::nullopt);
Cleaned clean_meijin_text(const QString &text, const std::optional<CleanOptions> &options = std::nullopt);
Cleaned clean_mav_life_death_text(const QString &text, const std::optional<CleanOptions> &options = std::nullopt);

using CleanedFile = std::pair<QString, CleanStats>; // output path, statistics

// The file read as UTF-8 (a leading byte-order mark dropped). OSError when it cannot be read,
// ValueError when it is not UTF-8 text.
QString read_text_file(const QString &path);

// Reads the input, cleans it, backs the input up to "<stem>.bak_<YYYYMMDD_HHMMSS><extension>" when
// it is overwritten with the backup flag on, and writes the output (UTF-8, line feeds) through a
// temporary file and a rename. The output path defaults to the input.
CleanedFile clean_file_1kyu(const QString &input, const QString &output = QString(), bool backup = true,
                            const std::optional<CleanOptions> &options = std::nullopt);
CleanedFile clean_file_meijin(const QString &input, const QString &output = QString(), bool backup = true,
                              const std::optional<CleanOptions> &options = std::nullopt);
CleanedFile clean_file_mav_life_death(const QString &input, const QString &output = QString(), bool backup = true,
                                      const std::optional<CleanOptions> &options = std::nullopt);

// "clean-text INPUT [--output FILE] [--no-backup] [--profile 1kyu|meijin|mav-life-death]
// [--regular-start-page N]"; `arguments` start after the command's name. Returns the exit status.
int clean_text_main(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace eklo::book::editor::text_cleaners
