#pragma once
// Structure-aware transformations of page text imported from a PDF: emphasis cleared where
// paragraph styles rule, word-wrap hyphens undone, a reviewed page's styles and links kept over a
// re-import, link lines before the first mention of a diagram, caption repeats removed. Pure
// functions; markup tokens, backquoted spans and URLs are never changed inside (a diagram token's
// label only loses its emphasis).
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace eklo::book::editor::pdf_text_structure {

// The soft-break mark the page text extraction puts at the start of a continued line.
inline constexpr char16_t SOFT_BREAK = 0xE000;

QString plain(const QString &text);
QString join_pdf_line_fragments(const QString &previous, const QString &current);
QString clear_word_formatting(const QString &text);
QString clear_heading_word_formatting(const QString &text);
// ValueError "Unknown paragraph style" for a key or value outside the style ids.
QString replace_styles(const QString &text, const QList<std::pair<QString, QString>> &mapping,
                       bool clear_words = false);
QString preserve_reviewed(const QString &incoming, const QString &existing);
// The scope is a diagram profile scope; nothing: the default profile.
bool caption_heading(const QString &line, const std::optional<QJsonObject> &scope = std::nullopt, int title_limit = 40);
QString paragraph_diagram_links(const QString &text, const std::optional<QJsonObject> &scope = std::nullopt,
                                int title_limit = 40);
// Lines may carry their line endings.
qsizetype sentence_start(const QStringList &lines);
QString remove_leading_caption_repeats(const QString &text, const std::optional<QJsonObject> &scope = std::nullopt);
// "All pages" gives (none, none); ValueError for a range that is not one.
std::pair<std::optional<int>, std::optional<int>> page_range(const QString &scope_choice, const QString &from,
                                                             const QString &to);
// style: a style id or "All D styles"; ValueError "Select a paragraph style." otherwise.
QString remove_blank_lines_after_style(const QString &text, const QString &style = QStringLiteral("D1"));

// A text cut into lines, each with its ending ("\r\n", "\n" or none for the last).
struct TextLine {
    QString content;
    QString ending;
};
QList<TextLine> split_lines(const QString &text);

} // namespace eklo::book::editor::pdf_text_structure
