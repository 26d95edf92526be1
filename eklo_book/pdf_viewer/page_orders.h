#pragma once
// The window-free rules of the PDF viewer's page operations: page lists typed by the user, the page
// orders of booklets, swaps and moves, and the refusal to write over a source file.
#include <QList>
#include <QString>
#include <QStringList>

#include <set>

namespace eklo::book::pdf_viewer {

inline const QString OVER_SOURCE_MESSAGE = QStringLiteral("Please save to a new file, not over a source PDF.");
// The same refusal in the words of the tools that work on one file.
inline const QString OVER_THE_SOURCE_MESSAGE = QStringLiteral("Please save to a new file, not over the source PDF");

// "1, 3, 7-9" (semicolons as commas, ranges either way round) as the set of 1-based pages within
// 1..page_count; ValueError "Invalid page range: …", "Invalid page number: …", "Page p is outside
// 1-N" or "No pages specified".
std::set<int> _parse_pages_spec(const QString &text, int page_count);
// The same syntax and checks, the pages as written (a range in ascending order), repeats kept;
// empty for a text without items.
QList<int> pages_in_written_order(const QString &text, int page_count);

// 0-based source indexes in reading order for the pages of a folded booklet; ValueError for fewer
// than 2 pages, an odd count, or (high_left) a count not divisible by 4. Any layout other than
// "low_first" is "high_left".
QList<int> booklet_page_order(int page_count, const QString &layout = QStringLiteral("high_left"));
// The identity with page `active` (1-based) exchanged with the next one.
QList<int> swap_with_next_order(int page_count, int active);
// The identity with page `active` taken out and put back at `target` (both 1-based).
QList<int> move_page_order(int page_count, int active, int target);
// Whether `order` is a permutation of 0..page_count-1.
bool is_page_permutation(const QList<int> &order, int page_count);

// ValueError `message` when the output names one of the sources: the same normalised absolute
// path, the same canonical path (a symbolic link), or, for an existing output, the same file (a
// hard link).
void _ensure_new_output_path(const QString &output_path, const QStringList &source_paths,
                             const QString &message = OVER_SOURCE_MESSAGE);

} // namespace eklo::book::pdf_viewer
