#pragma once
// Page-block texts ("@" and the page number on a line, then the page's text) turned into clean
// paragraphs: hyphenated words joined, emphasis tidied, answer numbers written one way, the
// printed page number and caption noise dropped, headings and captions on lines of their own.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace eklo::book::editor::wud_text {

// What the cleaning reads of the generator window; every member is optional.
struct CleaningContext {
    // The book's diagram profile as the generator uses it; none without a viewer (then the profile
    // steps are skipped and captions are those of the default profile).
    std::optional<QJsonObject> profile;
    QString structured_mode;
    bool numbered_answers = false;
    bool uncaptioned_diagrams = false;
    // Present when the regular-text structure options are shown: switches on the caption-title rules.
    std::optional<int> title_limit;
    QString page_number_formats = QStringLiteral("7");
    // The page's material preparation (its title, game lines, template policies); none: as it is.
    std::function<QString(const QString &text, int page)> prepare_page;
    // Line breaks that must stay between two lines of a page (player fields); none: no such breaks.
    std::function<bool(int page, const QString &previous, const QString &current)> keep_boundary;
};

struct CleaningOptions {
    bool blank_line_after_paragraph = false;
    bool drop_diagram_only_pages = false;
    bool keep_terminal_breaks = false;
};

QList<std::pair<int, QString>> parse_extra_text_blocks(const QString &text);
QString clean_text_blocks(const QString &raw_text, const CleaningOptions &options, const CleaningContext &context = {});

QString move_markup_edge_spaces(const QString &text);
QString split_embedded_answer_headers(const QString &text);
QString normalise_answer_variant_headers(const QString &text);
bool has_prose_lines(const QStringList &lines);
bool is_standalone_diagram_marker(const QString &line);
bool is_numbered_answer_heading(const QString &line);
bool is_diagram_only_task_page(const QStringList &lines);
QStringList strip_task_caption_number_noise(const QStringList &lines);

// The profile with the solution aliases added to its answer types (each chapter's too), leaving
// out those another type already uses.
QJsonObject solution_profile(const QJsonObject &profile);

} // namespace eklo::book::editor::wud_text
