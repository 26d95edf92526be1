/*
 * Turns the extracted text of two books into page-marked book text and renders the statistics as
 * one line. Both cleaners walk the trimmed, non-blank lines once, test them for separators, page
 * headers and bare numbers, and hand what is left to an Output that gathers the current paragraph.
 * The order of those tests decides what a bare number becomes, so moving one changes the result.
 * Options the caller leaves out fall back to the struct's defaults.
 */
#include "eklo_book/editor/wud_text/specialized_text_cleaners.h"

#include "eklo_book/editor/wud_text/text_cleaner_frame.h"

namespace eklo::book::editor::text_cleaners {

using namespace frame;

// Differs from CleanOptions{} in the marker flag alone; the start page restates the struct's
// default, so this profile keeps 16 even if that default changes.
CleanOptions mav_life_death_defaults() {
    CleanOptions options;
    options.convert_page_numbers_to_markers = false;
    options.regular_text_start_page = 16;
    return options;
}

// Built in two halves, so the place markers start again at %1 in the second. The warnings go in
// with the last arg call, because a percent sign and digit inside a warning would be taken for a
// place marker by any later call.
QString stats_dump(const CleanStats &s) {
    QStringList warnings;
    // The copy is needed because replace edits in place. Backslashes are doubled before quotes are
    // escaped; in the other order the backslash put before a quote would be doubled as well.
    for (QString w : s.validation_warnings)
        warnings << u'\'' + w.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'")) + u'\'';
    return QStringLiteral("CleanStats(input_lines=%1, output_lines=%2, separators_removed=%3, "
                          "extractor_page_headers_removed=%4, page_markers_added=%5, printed_page_numbers_removed=%6, "
                          "chapter_headers_added=%7, form_headers_added=%8, diagram_headers_added=%9, ")
               .arg(s.input_lines)
               .arg(s.output_lines)
               .arg(s.separators_removed)
               .arg(s.extractor_page_headers_removed)
               .arg(s.page_markers_added)
               .arg(s.printed_page_numbers_removed)
               .arg(s.chapter_headers_added)
               .arg(s.form_headers_added)
               .arg(s.diagram_headers_added) +
           QStringLiteral("single_letter_lines_removed=%1, hyphen_joins=%2, wrapped_lines_joined=%3, "
                          "validation_errors=%4, validation_warnings=[%5])")
               .arg(s.single_letter_lines_removed)
               .arg(s.hyphen_joins)
               .arg(s.wrapped_lines_joined)
               .arg(s.validation_errors)
               .arg(warnings.join(QStringLiteral(", ")));
}

Cleaned clean_1kyu_text(const QString &text, const std::optional<CleanOptions> &given) {
    const CleanOptions options = given.value_or(CleanOptions{});
    CleanStats stats;
    const QStringList lines = input_lines(text);
    stats.input_lines = int(lines.size());
    Output out(options, stats);
    // A page marker that fell inside a word broken across the page end waits for the sentence's full stop.
    std::optional<QString> pending;
    // Does nothing when no marker waits; the reset keeps a marker from being written twice.
    const auto flush_pending = [&] {
        if (pending) out.write_raw(*pending);
        pending.reset();
    };
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        if (options.remove_extractor_separators && is_separator(line)) {
            ++stats.separators_removed;
            continue;
        }
        if (options.remove_extractor_separators && is_extractor_page_header(line)) {
            ++stats.extractor_page_headers_removed;
            continue;
        }
        if (options.convert_page_numbers_to_markers && (is_dashed_page_number(line) || is_plain_number(line))) {
            const QString marker = u'@' + QString::number(first_number(line));
            ++stats.page_markers_added;
            // A trailing hyphen means the word goes on after the page number. Ending the paragraph
            // here would split it, so the marker is held back, though it is already counted.
            if (options.join_hyphenated_line_breaks && out.paragraph().endsWith(u'-')) {
                pending = marker;
            } else {
                // The open paragraph belongs to the page before, and a marker still waiting is
                // older than this one, hence paragraph, old marker, new marker.
                out.emit_paragraph();
                flush_pending();
                out.write_raw(marker);
            }
            continue;
        }
        const Output::Join join = out.add_text(line);
        if (!pending) continue;
        // The paragraph that held the broken word has gone out, so the marker can follow it.
        if (join == Output::Join::EmittedAfterPeriod || join == Output::Join::EmittedUnjoined) {
            flush_pending();
        } else if ((join == Output::Join::Hyphen || join == Output::Join::Wrapped) && out.paragraph().contains(u'.')) {
            // Splits at the paragraph's first full stop. With "@12" waiting, "example ends. Next"
            // gives the paragraph "example ends.", then "@12", and "Next" stays open for further
            // lines. Without a full stop the marker goes on waiting.
            const QString paragraph = out.paragraph();
            const qsizetype cut = paragraph.indexOf(u'.') + 1;
            out.set_paragraph(paragraph.left(cut));
            out.emit_paragraph();
            flush_pending();
            out.set_paragraph(paragraph.mid(cut).trimmed());
        }
    }
    out.emit_paragraph();
    flush_pending();
    QString cleaned = out.finish();
    return {cleaned, stats};
}

Cleaned clean_meijin_text(const QString &text, const std::optional<CleanOptions> &given) {
    const CleanOptions options = given.value_or(CleanOptions{});
    CleanStats stats;
    const QStringList lines = input_lines(text);
    stats.input_lines = int(lines.size());
    Output out(options, stats);
    std::optional<int> extractor_page, last_marker;
    int expected_chapter = 1;
    const auto write_marker =
        [&](int page) {
            // The marker is written whether or not it fits, and the next comparison starts from
            // it: 12, 15, 16 gives the single warning "expected 13, found 15". The first marker
            // has nothing to be compared with.
            if (options.validate_sequences && last_marker && page != *last_marker + 1)
                stats.validation_warnings
                    << QStringLiteral("Page sequence break: expected %1, found %2").arg(*last_marker + 1).arg(page);
            out.write_line(u'@' + QString::number(page));
            last_marker = page;
            ++stats.page_markers_added;
        };
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        if (options.remove_extractor_separators && is_separator(line)) {
            ++stats.separators_removed;
            continue;
        }
        if (is_extractor_page_header(line)) {
            if (options.convert_page_numbers_to_markers) {
                extractor_page = first_number(line);
                ++stats.extractor_page_headers_removed;
                write_marker(*extractor_page);
                continue;
            }
            if (options.remove_extractor_separators) {
                extractor_page = first_number(line);
                ++stats.extractor_page_headers_removed;
                continue;
            }
        } else if (is_plain_number(line)) {
            const int number = line.toInt();
            // Tested before the page rules, so the expected number wins as a chapter. While 3 is
            // expected, "3" becomes "## 3"; a later "3" falls through to the page rules. After 41
            // the range lets nothing more match.
            if (options.convert_chapter_numbers_to_h2 && number >= 1 && number <= 41 && number == expected_chapter) {
                out.write_line(QStringLiteral("## %1").arg(number));
                expected_chapter = number + 1;
                ++stats.chapter_headers_added;
                continue;
            }
            if (options.convert_page_numbers_to_markers) {
                // Under an extractor header for page 57 a line "57" repeats the page and is
                // dropped, while "58" stays as text. Bare numbers become markers themselves only
                // until the first header is seen.
                if (extractor_page && number == *extractor_page) {
                    ++stats.printed_page_numbers_removed;
                    continue;
                }
                if (!extractor_page) {
                    write_marker(number);
                    continue;
                }
            }
        }
        out.add_text(line);
    }
    if (options.validate_sequences) {
        // The counter stands one past the last chapter found, so a full run ends at 42; stopping
        // at 40 leaves 41 and reports "found up to 40".
        if (stats.chapter_headers_added > 0 && expected_chapter != 42)
            stats.validation_warnings << QStringLiteral(
                                             "Chapter sequence incomplete: expected chapters 1..41, found up to %1")
                                             .arg(expected_chapter - 1);
        if (stats.chapter_headers_added == 0)
            stats.validation_warnings << QStringLiteral("No chapter headers detected");
    }
    stats.validation_errors = int(stats.validation_warnings.size());
    QString cleaned = out.finish();
    return {cleaned, stats};
}

} // namespace eklo::book::editor::text_cleaners
