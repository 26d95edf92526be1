// The life-and-death collection's cleaner: its "@N" page markers kept, form headings "## Форма N"
// and "### " captions written on the main-text pages for the collection's diagram import.
#include "eklo_book/editor/wud_text/specialized_text_cleaners.h"
#include "eklo_book/editor/wud_text/text_cleaner_frame.h"

namespace eklo::book::editor::text_cleaners {

using namespace frame;

namespace {

// Turns the collection's extracted text into book markup in one pass: lines are dropped, rewritten
// as page markers or headings, or handed to the output as body text. A page marker sets the
// current page, and single-letter removal and heading markup start once that page reaches the
// configured start page, so headings before the first marker pass as body text. Headings look
// ahead for their wrapped lines and tell the main loop how many they used. Breaks in page or form
// order become warnings and do not stop the cleaning.
bool is_control_line(const QString &line) {
    return is_separator(line) || is_extractor_page_header(line) || is_page_marker(line) || is_form_header(line) ||
           is_diagram_caption(line);
}

// A line that opens with a digit, quote or bracket does not count, so it ends a heading unless the
// heading broke at a hyphen.
bool begins_lower_case(const QString &line) { return !line.isEmpty() && line.at(0).isLetter() && line.at(0).isLower(); }

struct Heading {
    QString title;
    // Counts the lines taken after the start line, not the start line itself; the main loop adds
    // it to its index.
    qsizetype lines_used = 0;
};

// The heading that starts with `start` and goes on over the lines after `from`.
Heading collect_heading(const QStringList &lines, qsizetype from, const QString &start, const CleanOptions &options,
                        CleanStats &stats) {
    QStringList parts;
    if (!start.trimmed().isEmpty()) parts << normalised(start);
    Heading heading;
    for (qsizetype i = from; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty()) break;
        if (options.remove_single_letter_lines && (is_single_letter(line) || is_symbol_artefact(line))) break;
        if (is_control_line(line)) break;
        const bool after_hyphen = !parts.isEmpty() && parts.last().endsWith(u'-');
        // The first part is taken whatever its case, later ones must open in lower case or follow
        // a hyphen. "Большой глаз" and "в углу" make one title, while a following "Ход черных" is
        // left for the main loop.
        if (!parts.isEmpty() && !after_hyphen && !begins_lower_case(line)) break;
        // "окруже-" and "ние" become "окружение"; with the option off they stay two parts and the
        // title reads "окруже- ние".
        if (after_hyphen && options.join_hyphenated_line_breaks) {
            parts.last().chop(1);
            parts.last() += normalised(line);
            ++stats.hyphen_joins;
        } else {
            parts << normalised(line);
            if (parts.size() >= 2) ++stats.wrapped_lines_joined;
        }
        ++heading.lines_used;
    }
    parts.removeAll(QString());
    heading.title = parts.join(u' ');
    return heading;
}

} // namespace

Cleaned clean_mav_life_death_text(const QString &text, const std::optional<CleanOptions> &given) {
    const CleanOptions options = given.value_or(mav_life_death_defaults());
    CleanStats stats;
    const QStringList lines = input_lines(text);
    stats.input_lines = int(lines.size());
    Output out(options, stats);
    std::optional<int> current_page, last_marker;
    int expected_form = 1;
    const int start_page = std::max(1, options.regular_text_start_page);
    const auto write_heading = [&](const char *marks, const QString &title) {
        out.write_line(QString::fromLatin1(marks) + u' ' + normalised(title));
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty()) continue;
        if (options.remove_extractor_separators && is_separator(line)) {
            ++stats.separators_removed;
            continue;
        }
        if (options.remove_extractor_separators && is_extractor_page_header(line)) {
            ++stats.extractor_page_headers_removed;
            continue;
        }
        // Markers come before the start-page test because they are what moves the current page up
        // to it. A repeated number counts as an order break too, but the marker is still written.
        if (is_page_marker(line)) {
            const int page = first_number(line);
            if (options.validate_sequences && last_marker && page <= *last_marker)
                stats.validation_warnings
                    << QStringLiteral("Page marker order break: @%1 follows @%2").arg(page).arg(*last_marker);
            out.write_line(u'@' + QString::number(page));
            current_page = last_marker = page;
            continue;
        }
        const bool main_text = current_page && *current_page >= start_page;
        if (main_text && options.remove_single_letter_lines && (is_single_letter(line) || is_symbol_artefact(line))) {
            ++stats.single_letter_lines_removed;
            continue;
        }
        if (main_text && options.add_book_markup_headings && is_form_header(line)) {
            const int form = first_number(line);
            if (options.validate_sequences) {
                // Forms 1, 2, 4 give one warning and 5 is expected next; a form 1 after that
                // restarts the count without a warning.
                if (form == 1 && expected_form != 1) {
                    expected_form = 1; // a new part of the book numbers its forms from 1 again
                } else if (form != expected_form) {
                    stats.validation_warnings
                        << QStringLiteral("Form sequence break: expected %1, found %2").arg(expected_form).arg(form);
                    expected_form = form;
                }
            }
            write_heading("##", QString::fromUtf8("Форма %1").arg(form));
            ++expected_form;
            ++stats.form_headers_added;
            const Heading caption = collect_heading(lines, i + 1, QString(), options, stats);
            if (!caption.title.isEmpty()) {
                write_heading("###", caption.title);
                ++stats.diagram_headers_added;
                // With the form header at index 10 and its caption on 11 and 12, the index becomes
                // 12 and the loop goes on at 13. Otherwise the caption would be written a second
                // time.
                i += caption.lines_used;
            }
            continue;
        }
        if (main_text && options.add_book_markup_headings && is_diagram_caption(line)) {
            const Heading caption = collect_heading(lines, i + 1, line, options, stats);
            write_heading("###", caption.title);
            ++stats.diagram_headers_added;
            i += caption.lines_used;
            continue;
        }
        out.add_text(line);
    }
    stats.validation_errors = int(stats.validation_warnings.size());
    QString cleaned = out.finish();
    return {cleaned, stats};
}

} // namespace eklo::book::editor::text_cleaners
