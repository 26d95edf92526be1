#pragma once
// The text cleaner without its window: a plain text file extracted from a book loses its blank
// lines, gets "@" before the lines that hold only a rising page number, loses the short lines that
// match chosen patterns, and is written to a new "...Clean.txt" file beside it. The window asks the
// questions through CleanerHooks; a run without dialogs answers them itself.
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace eklo::book::editor::wud_text {

// A page number smaller than the counter: what to do with its line.
enum class SequenceAction { Ignore, Delete, DeleteAuto, Cancel };

struct SequenceBreak {
    int line = 0;  // counted from 1 over the lines left after the blank ones were dropped
    int total = 0; // those lines
    qint64 counter = 0;
    qint64 found = 0;
};

// The lines of a file read as strict UTF-8, each with its line end ("\n"; CR LF and CR are read as
// "\n"); lines that are empty or white space only are left out. OSError when the file cannot be
// read, ValueError with the decoder's message when it is not UTF-8.
QStringList read_cleaner_lines(const QString &path);

// The value of a line whose stripped text is only decimal digits; -1 for any other line, and for
// a number of more than 18 digits, which no book has as a page number.
qint64 page_number_of(const QString &line);

struct PageNumberResult {
    QStringList lines;
    QList<qint64> accepted;   // in the order met, a repeated number each time
    QList<qint64> ignored;    // left as text after a sequence break
    int interrupted_line = 0; // 0, or the line at which the pass was cancelled
};

// The page-number pass: page numbers become "@<number>\n" while they rise (or stay); a smaller one
// is handled as `ask` says, and numbers marked DeleteAuto are dropped from then on without asking.
// On Cancel the interrupted line and every later line come back unchanged.
PageNumberResult number_pages(const QStringList &lines,
                              const std::function<SequenceAction(const SequenceBreak &)> &ask);

// The statistics text of the pass, each item ending with a line feed.
QString page_number_statistics(const PageNumberResult &result);
// The question after an interruption, on its separate lines.
QString interruption_question(const PageNumberResult &result, int total);

struct CleanerPattern {
    QString source;
    QRegularExpression expression; // anchored where it is used: from the first character
};

enum class PresetPattern { TwoNumbers, LetterAndNumber, Equality };
// The preset as its check box names it ("DD DD", "A DD", "символы = символы"); it covers the whole
// stripped line.
CleanerPattern preset_pattern(PresetPattern preset);

struct PatternError {
    QString pattern;
    QString error;
};
// One pattern per non-empty stripped line of the box; one that does not compile goes to `errors`.
std::vector<CleanerPattern> custom_patterns(const QString &box_text, QList<PatternError> *errors);

// Removes the lines whose stripped text is at most `max_length` characters (code points; bounded to
// 1..100) and that a pattern matches from its first character; gives how many went. The length is
// tested first, so no pattern ever meets a longer line.
int remove_short_lines(QStringList &lines, const std::vector<CleanerPattern> &patterns, int max_length);

// The first output name: in the input's folder, its name without extension less a trailing "Clean",
// then "Clean" and the extension; "_1", "_2" and so on after "Clean" for the k-th next one.
QString clean_output_candidate(const QString &input, int k = 0);
// Writes the text as UTF-8 to the first free candidate, taken by creating it exclusively (two runs
// cannot take one name) and then filled through a temporary file; gives the path.
QString write_clean_output(const QString &input, const QString &text);

struct CleanerSettings {
    QString input;
    bool page_numbers = true;
    bool two_numbers = true;       // "DD DD"
    bool letter_and_number = true; // "A DD"
    bool equality = true;          // "символы = символы"
    int max_length = 8;
    QString custom_patterns;
};

struct CleanerHooks {
    std::function<SequenceAction(const SequenceBreak &)> ask_sequence;
    // After an interruption: true writes what was handled.
    std::function<bool(const QString &question)> keep_partial;
    std::function<void(const PatternError &)> bad_pattern;
};

struct CleanerReport {
    QString input;
    QString output;
    bool page_numbers = false;
    QString statistics;
    bool patterns = false;
    int removed = 0;
};

// "Выберите файл для обработки" without a path, "Файл не найден: <path>" for a missing file, else
// empty.
QString cleaner_input_problem(const QString &path);
// The whole run after the input was checked. ValueError "Обработка отменена без сохранения" when
// an interrupted pass is not to be kept (nothing is written); the reading and writing errors above.
CleanerReport clean_text_file(const CleanerSettings &settings, const CleanerHooks &hooks);
// The text of the closing "Готово" box.
QString cleaner_report_message(const CleanerReport &report);

} // namespace eklo::book::editor::wud_text
