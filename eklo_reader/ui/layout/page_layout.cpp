/*
 * Turns page text into lines of runs through a chain of passes: page tokens first, then emphasis,
 * Go marks and numbered stones, with the remaining text handed on until append stores it. New runs
 * and lines enter through append alone, which also moves the column, so a link's tag can be built
 * from the position just before the link is added. The heading pass edits lines already stored and
 * must come after the text it styles and before text it must leave alone. layout_page_text keeps
 * that order and adds the diagram list or a notice at the end.
 */
#include "eklo_reader/ui/layout/page_layout.h"

#include "eklo_book/markup/go_symbols.h"
#include "eklo_book/markup/inline_markup.h"
#include "eklo_book/markup/paragraph_prefix.h"
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_core/logging.h"

#include <QRegularExpression>

namespace eklo::reader {
using namespace book::markup;

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.reader.ui.page_layout"));
    return logger;
}

const QString DIAGRAM_MARK = QStringLiteral("[\U0001F532 ");
const QString PAGE_MARK = QStringLiteral("[\U0001F4C4");
const QString PHOTO_MARK = QStringLiteral("[\U0001F5BC]");
const QChar OBJECT_CHAR(0xFFFC);

// Counts a surrogate pair once by leaving out its low half: "[🔲 3]" is 6 QChars but 5 code points.
int code_points(QStringView s) {
    int n = 0;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (!s.at(i).isLowSurrogate()) ++n;
    return n;
}

QString position_tag(const QString &stem, int line, int column) {
    return QStringLiteral("%1_%2_%3").arg(stem).arg(line).arg(column);
}

} // namespace

QString LayoutRun::link_tag() const {
    for (const QString &t : tags)
        if (t.startsWith(QLatin1String("diagram_inline_")) || t.startsWith(QLatin1String("diagram_btn_")) ||
            t.startsWith(QLatin1String("page_link_")) || t.startsWith(QLatin1String("photo_")))
            return t;
    return {};
}

QString LayoutLine::shown_text() const {
    QString s;
    for (const auto &r : runs)
        if (!r.is_symbol()) s += r.text;
    return s;
}

void PageLayout::append(LayoutRun run) {
    // A symbol has no text to cut: it joins the current line and takes one column.
    if (run.is_symbol()) {
        lines_.back().runs.push_back(std::move(run));
        ++column_;
        return;
    }
    // A run is cut at its line breaks; each part keeps the run's kind and tags.
    const QStringList parts = run.text.split(QLatin1Char('\n'));
    // "a\nb" puts "a" on the current line, opens a new one and leaves the column at 1. The first
    // part continues the current line, which exists because lines_ starts with one empty line.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            lines_.push_back({});
            column_ = 0;
        }
        // Empty parts store no run, so a lone "\n" only opens a line.
        if (parts[i].isEmpty()) continue;
        LayoutRun part = run;
        part.text = parts[i];
        column_ += code_points(part.text);
        lines_.back().runs.push_back(std::move(part));
    }
}

void PageLayout::append_text(const QString &text, const QStringList &tags) {
    LayoutRun run;
    run.text = text;
    run.tags = tags;
    append(std::move(run));
}

void PageLayout::insert_text_with_tokens(const QString &text) {
    for (const PageToken &token : scan_page_tokens(text)) {
        switch (token.kind) {
        case PageToken::Kind::Text: insert_inline_markup(token.text, {}); break;
        case PageToken::Kind::Diagram:
            // Numbers count from 1; with 3 diagrams, 0 and 4 both go to the fallback below.
            if (token.number >= 1 && token.number <= diagram_count_) {
                LayoutRun link;
                link.kind = LayoutRun::Kind::DiagramLink;
                link.number = token.number;
                link.text = DIAGRAM_MARK + QString::number(token.number) + QLatin1Char(']');
                // The tag is made before append moves the column, so it holds the place where the
                // link starts.
                link.tags = {position_tag(QStringLiteral("diagram_inline_%1").arg(token.number), current_line(),
                                          current_column())};
                append(std::move(link));
                // The label follows as separate runs without the link's tag, so only the bracketed
                // mark belongs to the link.
                if (!token.label.isEmpty()) {
                    append_text(QStringLiteral(" "));
                    insert_inline_markup(token.label, {});
                }
            } else {
                log().warning(
                    QStringLiteral("Diagram token %1 does not match a diagram of the page").arg(token.text.left(40)));
                // The reader still sees something for an unmatched token: its label, or for
                // example "[diagram 9]" when it has none.
                insert_inline_markup(
                    token.label.isEmpty() ? QStringLiteral("[diagram %1]").arg(token.number) : token.label, {});
            }
            break;
        case PageToken::Kind::PageLink:
            if (token.number > 0) {
                LayoutRun link;
                link.kind = LayoutRun::Kind::PageLink;
                link.number = token.number;
                link.text = PAGE_MARK + QString::number(token.number) + QLatin1Char(']');
                link.tags = {
                    position_tag(QStringLiteral("page_link_%1").arg(token.number), current_line(), current_column())};
                append(std::move(link));
            } else {
                // Without a positive page number the token's own text is shown as ordinary markup.
                insert_inline_markup(token.text, {});
            }
            break;
        case PageToken::Kind::Picture: {
            LayoutRun photo;
            photo.kind = LayoutRun::Kind::Photo;
            photo.picture = token.picture;
            photo.text = PHOTO_MARK;
            // The stem has no number here; the position alone tells one picture from another.
            photo.tags = {position_tag(QStringLiteral("photo"), current_line(), current_column())};
            append(std::move(photo));
            // The caption goes straight to append_text, so emphasis, mark or stone notation in it
            // shows as typed.
            if (!token.picture.caption.isEmpty())
                append_text(QStringLiteral(" ") + token.picture.caption, {QStringLiteral("markup_italic")});
            break;
        }
        // A bad picture token leaves nothing in the layout.
        case PageToken::Kind::BadPicture: break;
        }
    }
}

void PageLayout::insert_inline_markup(const QString &text, const QStringList &tags) {
    // The styles found are added to the caller's tags, so a piece keeps both.
    for (const InlineRun &run : split_inline_markup(text))
        insert_service_text(run.text, tags + inline_style_tags(run.styles));
}

void PageLayout::insert_service_text(const QString &text, const QStringList &tags) {
    // Marks are taken out first and the stone pass sees only the text between them. Marks and
    // stones are stored without the tags, which go to text runs alone.
    for (const SymbolPiece &piece : split_go_marks(text)) {
        if (piece.kind == SymbolPiece::Kind::GoMark) {
            LayoutRun mark;
            mark.kind = LayoutRun::Kind::GoMark;
            mark.mark_name = piece.mark_name;
            append(std::move(mark));
        } else {
            insert_numbered_stones(piece.text, tags);
        }
    }
}

void PageLayout::insert_numbered_stones(const QString &text, const QStringList &tags) {
    for (const SymbolPiece &piece : split_numbered_stones(text, MarkupSide::Reader)) {
        if (piece.kind == SymbolPiece::Kind::Stone) {
            LayoutRun stone;
            stone.kind = LayoutRun::Kind::Stone;
            stone.number = piece.stone.number;
            stone.black = piece.stone.black;
            append(std::move(stone));
        } else {
            append_text(piece.text, tags);
        }
    }
}

// Removes length QChars of shown text from the start of the line, across runs if needed. Symbols
// are stepped over and stay, because shown_text, from which the length comes, leaves them out. The
// column and the positions inside link tags are not recalculated.
void PageLayout::remove_prefix(LayoutLine &line, int length) {
    int left = length;
    for (qsizetype i = 0; i < line.runs.size() && left > 0;) {
        LayoutRun &run = line.runs[i];
        if (run.is_symbol()) {
            ++i;
            continue;
        }
        // With length 3 and runs "#" and "# Title", the first pass takes 1 and drops the emptied
        // run, the next takes 2 and leaves "Title".
        const int take = int(std::min<qsizetype>(left, run.text.size()));
        run.text.remove(0, take);
        left -= take;
        // After a removal the next run has moved to index i, so i advances only when the run
        // stays.
        if (run.text.isEmpty()) line.runs.remove(i);
        else ++i;
    }
}

void PageLayout::apply_markdown_headings(const ParagraphStyleProfile &profile, const ParagraphStyleSource &source) {
    static const QStringList markup_tags = {QStringLiteral("markup_bold"), QStringLiteral("markup_italic"),
                                            QStringLiteral("markup_bold_italic")};
    for (LayoutLine &line : lines_) {
        // Taken before any prefix is removed; the link, style and heading decisions below all use
        // this full text.
        const QString shown = line.shown_text();
        const book::book_text_styles::LineStyle prefix = book::book_text_styles::paragraph_style(shown);
        if (source.inline_links_as_text(profile, shown))
            for (LayoutRun &run : line.runs)
                if (run.kind == LayoutRun::Kind::DiagramLink) run.link_as_text = true;
        // Under a profile with a revision every line takes a book style, even with a prefix length
        // of 0, and the heading branch is not reached. Otherwise the line needs a recognised
        // prefix that opens with "[".
        if ((prefix.prefix_length > 0 && shown.startsWith(QLatin1Char('['))) || profile.has_revision()) {
            remove_prefix(line, prefix.prefix_length);
            line.style_id = prefix.style;
            line.paragraph_tag = QStringLiteral("book_") + prefix.style;
            // Emphasised runs get a second tag that joins style and emphasis, such as
            // "book_inline_" + style + "_markup_bold", and keep the first.
            for (LayoutRun &run : line.runs)
                for (const QString &tag : markup_tags)
                    if (run.tags.contains(tag)) run.tags << QStringLiteral("book_inline_%1_%2").arg(prefix.style, tag);
        } else if (const int level = markdown_heading_level(shown)) {
            // The extra character is the one after the hash signs: "## Title" has level 2, loses 3
            // characters and becomes "Title" with tag "h2".
            remove_prefix(line, level + 1);
            line.paragraph_tag = QStringLiteral("h%1").arg(level);
        }
    }
}

QString PageLayout::plain_text() const {
    QString s;
    // Breaks go between lines only, so a layout of three lines holds two.
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        if (i > 0) s += QLatin1Char('\n');
        for (const auto &r : lines_[i].runs) s += r.is_symbol() ? QString(OBJECT_CHAR) : r.text;
    }
    return s;
}

// The pointers lead into this layout's own lines and hold only until it is changed or destroyed.
QVector<const LayoutRun *> PageLayout::runs_with_tag(const QString &tag) const {
    QVector<const LayoutRun *> out;
    for (const auto &line : lines_)
        for (const auto &run : line.runs)
            if (run.tags.contains(tag)) out.push_back(&run);
    return out;
}

PageLayout layout_page_text(const QString &text, const QStringList &diagram_labels,
                            const ParagraphStyleProfile &profile, const ParagraphStyleSource &source) {
    PageLayout layout(int(diagram_labels.size()));
    const QString stripped = text.trimmed();
    // Decided on the source text, so a token whose number matches no diagram still suppresses the
    // list below.
    const bool has_tokens = has_upper_case_diagram_token(stripped);
    if (!stripped.isEmpty()) {
        layout.insert_text_with_tokens(stripped);
        layout.apply_markdown_headings(profile, source);
        // Added after the heading pass, so the new empty line and all that follows take no
        // paragraph style.
        layout.append_text(QStringLiteral("\n"));
    } else {
        // The notice skips the token and heading passes.
        layout.append_text(QStringLiteral("Page text is empty.\n\n"));
    }
    // Three outcomes: labels without tokens give the list, no labels give the closing notice, and
    // labels with tokens add nothing, since the text carries its own links.
    if (!diagram_labels.isEmpty() && !has_tokens) {
        layout.append_text(QStringLiteral("\nDiagrams on this page:\n"));
        for (qsizetype i = 0; i < diagram_labels.size(); ++i) {
            const int n = int(i) + 1;
            LayoutRun button;
            button.kind = LayoutRun::Kind::DiagramButton;
            button.number = n;
            button.text = DIAGRAM_MARK + QString::number(n) + QLatin1Char(']');
            // No position is needed in this tag, because each number occurs once in the list.
            button.tags = {QStringLiteral("diagram_btn_%1").arg(n)};
            layout.append(std::move(button));
            // An empty second label shows as "Diagram 2". Labels are appended as plain text,
            // without the markup passes.
            const QString label = diagram_labels[i].isEmpty() ? QStringLiteral("Diagram %1").arg(n) : diagram_labels[i];
            layout.append_text(QStringLiteral(" ") + label + QLatin1Char('\n'));
        }
    } else if (diagram_labels.isEmpty()) {
        layout.append_text(QStringLiteral("No diagrams on this page."));
    }
    return layout;
}

} // namespace eklo::reader
