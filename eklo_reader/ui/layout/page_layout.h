#pragma once
// A page text laid out for the reader's text area, without a window: lines of runs, each run a
// piece of text with its text tags or one placed symbol (a Go mark or a numbered stone), and a
// paragraph tag per line. The window turns runs into tagged text and 18 by 18 symbol canvases.
#include "eklo_book/markup/page_tokens.h"
#include "eklo_reader/ui/layout/paragraph_style_profile.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace eklo::reader {

struct LayoutRun {
    enum class Kind {
        Text,
        DiagramLink,   // "[🔲 n]" of a diagram token: number n, one "diagram_inline_" tag
        DiagramButton, // "[🔲 i]" of the list after a text without tokens: number i
        PageLink,      // "[📄n]": number n
        Photo,         // "[🖼]" of a picture token: picture, one "photo_" tag
        GoMark,        // placed symbol: mark_name
        Stone,         // placed symbol: number, black
    };
    Kind kind = Kind::Text;
    QString text; // the shown text; empty for placed symbols
    QStringList tags;
    int number = 0;
    bool black = false;
    QString mark_name;
    book::markup::PictureToken picture;
    bool link_as_text = false; // a diagram link drawn without its link look (still clickable)

    bool is_symbol() const { return kind == Kind::GoMark || kind == Kind::Stone; }
    // The first tag that names a link ("diagram_inline_…", "diagram_btn_…", "page_link_…",
    // "photo_…"), or empty.
    QString link_tag() const;
};

struct LayoutLine {
    QVector<LayoutRun> runs;
    QString style_id;      // the paragraph style when the line took one
    QString paragraph_tag; // "book_" style, "h1" … "h3", or empty

    // The line as its text shows it: placed symbols do not count.
    QString shown_text() const;
};

class PageLayout {
public:
    // diagram_count: how many diagrams the page has; a token's number n refers to one when
    // 1 <= n <= diagram_count.
    explicit PageLayout(int diagram_count = 0) : diagram_count_(diagram_count) {}

    // Set by a text that shows pictures as images in place (the inline page text); the window's
    // own text shows each picture as its "[🖼]" link.
    bool inline_images = false;

    const QVector<LayoutLine> &lines() const { return lines_; }
    // Tk-style position of the next character: line from 1, column from 0 (code points; a
    // placed symbol takes one place).
    int current_line() const { return int(lines_.size()); }
    int current_column() const { return column_; }

    // The token pass over a whole (stripped) page text.
    void insert_text_with_tokens(const QString &text);
    // Underline and emphasis, then the service pass for each piece.
    void insert_inline_markup(const QString &text, const QStringList &tags);
    // Go mark tokens as symbols, the text between them through the stone pass.
    void insert_service_text(const QString &text, const QStringList &tags);
    // Numbered stones of the reader's set as symbols, other text as text with the tags.
    void insert_numbered_stones(const QString &text, const QStringList &tags);
    // Appends one run (text may hold line breaks).
    void append(LayoutRun run);
    void append_text(const QString &text, const QStringList &tags = {});

    // The heading pass: paragraph prefixes removed and styles applied per line, by the profile.
    void apply_markdown_headings(const ParagraphStyleProfile &profile, const ParagraphStyleSource &source);

    // All lines joined by "\n"; a placed symbol shows as U+FFFC.
    QString plain_text() const;
    // Every run that carries the tag.
    QVector<const LayoutRun *> runs_with_tag(const QString &tag) const;

private:
    void remove_prefix(LayoutLine &line, int length);

    int diagram_count_ = 0;
    QVector<LayoutLine> lines_{LayoutLine{}};
    int column_ = 0;
};

// The whole page as the window shows it: the stripped text through the token and heading passes
// and a final line break, "Page text is empty." for an empty text, then the page's diagram list
// (when the text has no upper-case diagram tokens) or "No diagrams on this page.".
// diagram_labels: the display labels of the page's diagrams in page order (an empty label shows
// as "Diagram " i).
PageLayout layout_page_text(const QString &text, const QStringList &diagram_labels,
                            const ParagraphStyleProfile &profile, const ParagraphStyleSource &source);

} // namespace eklo::reader
