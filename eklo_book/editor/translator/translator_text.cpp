/*
 * Loads book text into a tagged view and reads the same text back out. set_text() cuts the text at
 * the tokens from text_tokens(): prose is appended as it is, locked tokens get the protected tag
 * plus a lock tag of their own, and symbols or reference buttons become widgets whose source is
 * remembered in tokens_of_widgets_. segments() walks the view and those widgets to rebuild the
 * source, and source_text() and source_index() are both built on it. In between, filter() decides
 * on edits and edited() strips inherited tags from what was inserted; both stand aside while
 * loading_ is set.
 */
#include "eklo_book/editor/translator/translator_text.h"

#include "eklo_book/editor/translator/translator_text_tokens.h"
#include "eklo_book/markup/go_symbols.h"
#include "eklo_book/markup/symbol_canvas.h"
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_book/styles/style_tags.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace eklo::book::translator {

using toolkit::EditRequest;
using toolkit::EditVerdict;
using toolkit::TagStyle;
using toolkit::TextIndex;

namespace {

const QString PROTECTED = QStringLiteral("protected");
const QString HIDDEN = QStringLiteral("hidden");
// Prefix of a per-token tag, completed with a running number. PROTECTED says that a character is
// locked, the lock tag says to which token it belongs, which lets filter() tell the gap between
// two adjacent tokens from the inside of one.
const QString LOCK = QStringLiteral("_lock_");
const QString CR_TOKEN = QStringLiteral("\r");
// The line break of a "\r\n" token: one view character standing for two source characters.
const QString CRLF = QStringLiteral("_crlf");

// Characters the document turns into line breaks; they are kept as invisible symbols instead.
bool kept_apart(QChar c) { return c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1); }
bool has_kept_apart(const QString &text) { return std::any_of(text.begin(), text.end(), kept_apart); }

// Position as an index expression, such as "1.0+3c"; with zero chars the plain "1.0".
QString at(const TextIndex &index, qsizetype chars = 0) {
    return chars ? QStringLiteral("%1+%2c").arg(index.to_string()).arg(chars) : index.to_string();
}

// Characters that begin or close tokens in text_tokens(), plus line breaks. Edits are not
// tokenized again, so a typed "*" would stay prose here but turn into emphasis on the next
// set_text().
bool forbidden_insert(const QString &text) {
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r' || c == u'@' || c == u'*' || c == u'_' || c == u'`' ||
            c == QChar::ParagraphSeparator)
            return true;
    return false;
}

// First run of digits in a token: "pg12" gives 12. No digits, or a number too large for int, gives
// 0.
int number_in(const QString &token) {
    static const QRegularExpression digits(QStringLiteral("\\d+"), QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = digits.match(token);
    return m.hasMatch() ? m.captured().toInt() : 0;
}

} // namespace

TranslationText::TranslationText(QWidget *parent, bool readonly, std::function<void(int)> diagram,
                                 std::function<void(int)> page)
    : TaggedText(parent), on_diagram(std::move(diagram)), on_page(std::move(page)), readonly_(readonly) {
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFont(QFont(font_family, font_size));
    setViewportMargins(12, 10, 12, 10);
    set_undo(false);
    TagStyle hidden;
    hidden.hidden = true;
    tag_configure(HIDDEN, hidden);
    keep_tag(HIDDEN);
    TagStyle paired;
    paired.background = QColor(QStringLiteral("#e8f1fb"));
    tag_configure(QStringLiteral("paired"), paired);
    keep_tag(QStringLiteral("paired"));
    configure_markup();
    set_edit_filter([this](const EditRequest &r) { return filter(r); },
                    [this](const EditRequest &r, const toolkit::TextRange &inserted) { edited(r, inserted); });
    if (readonly_) set_read_only(true);
}

void TranslationText::set_readonly(bool on) {
    readonly_ = on;
    set_read_only(on);
}

// Runs once, from the constructor, so the sizes come from the initial font_size: with 12, h1 is
// 20, h2 is 17, h3 is 14 and the note is 11.
void TranslationText::configure_markup() {
    auto font_tag = [this](const QString &name, double grow, bool bold, bool italic) {
        TagStyle s;
        s.family = font_family;
        s.size = font_size + grow;
        s.bold = bold;
        s.italic = italic;
        tag_configure(name, s);
        keep_tag(name);
    };
    font_tag(QStringLiteral("markup_h1"), 8, true, false);
    font_tag(QStringLiteral("markup_h2"), 5, true, false);
    font_tag(QStringLiteral("markup_h3"), 2, true, false);
    font_tag(QStringLiteral("markup_note"), -1, false, true);
    font_tag(QStringLiteral("markup_bold"), 0, true, false);
    font_tag(QStringLiteral("markup_italic"), 0, false, true);
    font_tag(QStringLiteral("markup_bold_italic"), 0, true, true);
    TagStyle underline;
    underline.underline = true;
    tag_configure(QStringLiteral("markup_underline"), underline);
    keep_tag(QStringLiteral("markup_underline"));
    TagStyle note;
    note.foreground = QColor(QStringLiteral("#555555"));
    tag_configure(QStringLiteral("markup_note"), note);
}

// Builds the widget that stands for a token; kind is a TextTokenClass as an int. Callers pass 0,
// which is no enumerator, to reach the default branch and get an invisible placeholder.
QWidget *TranslationText::make_symbol(const QString &token, int kind) {
    using Kind = TextTokenClass;
    switch (static_cast<Kind>(kind)) {
    case Kind::GoMark: {
        book::markup::SymbolCanvas::Symbol symbol;
        // "@GOMARK:" is 8 characters and the closing "@" one more: "@GOMARK:AB@" has 11, so mid(8,
        // 2) leaves "AB".
        symbol.mark = markup::go_mark_for_name(token.mid(8, token.size() - 9), markup::MarkupSide::Editor);
        return new book::markup::SymbolCanvas(symbol);
    }
    case Kind::Stone: {
        const char32_t cp = token.toUcs4().value(0);
        std::optional<markup::NumberedStone> stone = markup::numbered_stone(cp, markup::MarkupSide::Editor);
        // When numbered_stone() gives no number for the character, it becomes stone 0, black just
        // for ●.
        if (!stone) stone = markup::NumberedStone{0, token == QStringLiteral("●")};
        return new book::markup::SymbolCanvas(book::markup::SymbolCanvas::stone(stone->number, stone->black));
    }
    case Kind::Diagram:
    case Kind::PageLink: {
        auto *button = new QToolButton;
        const int number = number_in(token);
        const bool diagram = static_cast<Kind>(kind) == Kind::Diagram;
        button->setText(diagram ? QStringLiteral("▦") : QStringLiteral("↗ %1").arg(number));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QToolButton::clicked, this, [this, diagram, number] {
            // Looked up at click time, so a callback assigned after set_text() still takes effect;
            // with an empty one the click does nothing.
            const auto &callback = diagram ? on_diagram : on_page;
            if (callback) callback(number);
        });
        return button;
    }
    default: {
        auto *none = new QWidget; // a carriage return: kept, not shown
        none->setFixedSize(0, 1);
        return none;
    }
    }
}

// Replaces the whole content. Tokens are handled in source order and the stretch before each goes
// through put_prose(), so no source character is dropped: it lands in the view text, in a widget's
// stored token or, for the "\r" of "\r\n", in a tag.
void TranslationText::set_text(const QString &text) {
    loading_ = true;
    // Resets loading_ on every way out, also when a call below throws. A flag left set would let
    // filter() allow everything and would silence changed().
    struct Clear {
        bool &flag;
        ~Clear() { flag = false; }
    } clear{loading_};
    const QVariantMap profile = book_style_profile.value_or(book_text_styles::defaults());
    book_text_styles::configure(*this, profile);
    unfiltered([&] {
        tokens_of_widgets_.clear();
        clear_content();
        // Lock numbers start again at 0 with each load, so the tags of the previous text are
        // removed before their names are reused.
        for (int i = 0; i < lock_count_; ++i) tag_delete(LOCK + QString::number(i));
        lock_count_ = 0;
        QString emphasis;
        bool underline = false;
        auto style_tags = [&] {
            QStringList tags;
            if (!emphasis.isEmpty()) tags << emphasis;
            if (underline) tags << QStringLiteral("markup_underline");
            return tags;
        };
        auto embed_widget = [&](QWidget *w, const QString &token) {
            tokens_of_widgets_.append({w, token});
            insert_widget(QStringLiteral("end"), w, 1, 0);
        };
        auto embed = [&](const QString &token, int kind) { embed_widget(make_symbol(token, kind), token); };
        // Separators must not reach the document as text, or reading back would give a line break
        // in their place. "ab", U+2029, "c" becomes the text "ab", an invisible widget holding
        // U+2029, and the text "c".
        auto put_prose = [&](const QString &prose) {
            qsizetype from = 0;
            for (qsizetype i = 0; i < prose.size(); ++i)
                if (kept_apart(prose[i])) {
                    if (i > from) append_text(prose.mid(from, i - from), style_tags());
                    embed(prose.mid(i, 1), 0);
                    from = i + 1;
                }
            if (from < prose.size()) append_text(prose.mid(from), style_tags());
        };
        qsizetype done = 0;
        for (const TextToken &t : text_tokens(text)) {
            if (t.start > done) put_prose(text.mid(done, t.start - done));
            const QString token = text.mid(t.start, t.end - t.start);
            done = t.end;
            const QString lock = LOCK + QString::number(lock_count_++);
            if (t.embedded()) {
                embed(token, static_cast<int>(t.kind));
                continue;
            }
            // A lone "\r" goes into an invisible widget, unlike "\r\n", which stays a real line
            // break in the view.
            if (token == CR_TOKEN) {
                embed(CR_TOKEN, 0);
                continue;
            }
            if (has_kept_apart(token)) {
                // Shown whole as one symbol, so that it stays exactly as it is.
                QString shown = token;
                for (QChar &c : shown)
                    if (kept_apart(c)) c = u' ';
                // A visible token, such as a code span, appears as a label with spaces for the
                // separators. The widget list keeps the unchanged token, and that is what
                // segments() returns.
                embed_widget(t.visible() ? new QLabel(shown) : make_symbol(token, 0), token);
                continue;
            }
            QStringList tags = style_tags();
            tags << PROTECTED << lock;
            if (!t.visible()) tags << HIDDEN;
            if (token == QLatin1String("\r\n")) tags << CRLF;
            // Taken before the append: the end of the content now is the start of this token
            // afterwards.
            const TextIndex start = index(QStringLiteral("end-1c"));
            append_text(t.kind == TextTokenClass::LineBreak ? QStringLiteral("\n") : token, tags);
            // The level is the number of "#", capped at 3: "#### " trims to 4 characters and gets
            // markup_h3.
            if (token.startsWith(u'#'))
                tag_add(QStringLiteral("markup_h%1").arg(std::min<qsizetype>(3, token.trimmed().size())),
                        start.to_string(), QStringLiteral("%1.end").arg(start.line));
            // An open emphasis is closed by the next run of asterisks or underscores, whatever its
            // length or character. With none open, the length picks the tag: 1 italic, 2 bold, 3
            // both. The marker itself was appended above with the tags in force before it.
            if (t.kind == TextTokenClass::Asterisks || t.kind == TextTokenClass::Underscores) {
                if (!emphasis.isEmpty()) emphasis.clear();
                else
                    emphasis = token.size() == 1   ? QStringLiteral("markup_italic")
                               : token.size() == 2 ? QStringLiteral("markup_bold")
                                                   : QStringLiteral("markup_bold_italic");
            } else if (t.kind == TextTokenClass::Underline) {
                underline = token == QStringLiteral("<u>");
            }
        }
        if (done < text.size()) put_prose(text.mid(done));
        // Paragraph styles need complete lines, so they come after the loop over the tokens. A
        // line opening with "[", or any line when a profile is set, is styled from the profile;
        // other headings and quotes get the built-in markup tags.
        for (int line = 1; line <= line_count(); ++line) {
            const QString start = QStringLiteral("%1.0").arg(line), end = QStringLiteral("%1.end").arg(line);
            const QString chars = get(start, end);
            const book_text_styles::LineStyle style = book_text_styles::paragraph_style(chars);
            if (chars.startsWith(u'[') || book_style_profile) {
                // A style that cannot be applied must not stop the load: the text itself is
                // already in place.
                try {
                    book_text_styles::apply_paragraph(*this, profile, style.style, start, end);
                } catch (const std::exception &) {
                }
            } else if (style.style.startsWith(u'H') && chars.startsWith(u'#')) {
                tag_add(QStringLiteral("markup_h%1").arg(std::min(3, style.style.mid(1).toInt())), start, end);
            } else if (chars.startsWith(QLatin1String("> "))) {
                tag_add(QStringLiteral("markup_note"), start, end);
            }
        }
    });
    // Filling the view is not a user edit, so the text starts out unmodified.
    set_modified(false);
}

// Rebuilds the source from the view. Edits move the widgets, so their positions are asked for anew
// on each call; a widget that was destroyed or has no position drops out. The gaps between widgets
// are read as text.
QList<TranslationText::Segment> TranslationText::segments() const {
    QList<Segment> out;
    QList<QPair<TextIndex, QString>> embedded;
    for (const auto &[widget, token] : tokens_of_widgets_)
        if (widget)
            if (const auto where = widget_index(widget)) embedded.append({*where, token});
    std::sort(embedded.begin(), embedded.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    TextIndex from{1, 0};
    for (const auto &[where, token] : embedded) {
        if (from < where) out.append({from, get(from.to_string(), where.to_string()), false});
        out.append({where, token, true});
        // A widget takes one view position, however long its token: "@DIAGRAM12:" counts 11 in the
        // source and 1 here.
        from = index(at(where, 1));
    }
    const TextIndex end = index(QStringLiteral("end-1c"));
    if (from < end) out.append({from, get(from.to_string(), end.to_string()), false});
    // Line breaks that stand for "\r\n" give back both characters.
    QSet<int> crlf_lines;
    for (const toolkit::TextRange &r : tag_ranges(CRLF))
        for (int line = r.first.line; line < std::max(r.last.line, r.first.line + 1); ++line) crlf_lines.insert(line);
    if (!crlf_lines.isEmpty())
        for (Segment &segment : out) {
            if (segment.embedded || !segment.source.contains(u'\n')) continue;
            QString source;
            int line = segment.at.line;
            for (const QChar c : segment.source) {
                // line++ runs just for a newline, since && stops at other characters, so line
                // stays the view line whose break is being read.
                if (c == u'\n' && crlf_lines.contains(line++)) source += u'\r';
                source += c;
            }
            segment.source = source;
        }
    return out;
}

QString TranslationText::source_text() const {
    QString out;
    for (const Segment &s : segments()) out += s.source;
    return out;
}

// Adds up source lengths until the offset falls inside a segment. A start inside an embedded token
// maps to the position before the symbol, an end inside it to the position after, so a range
// touching part of a token covers the whole symbol. Offsets at or past the end of the source give
// the end of the text.
QString TranslationText::source_index(qsizetype offset, bool end) const {
    qsizetype sum = 0;
    for (const Segment &s : segments()) {
        if (offset < sum + s.source.size()) {
            if (s.embedded) return end && offset > sum ? at(s.at, 1) : s.at.to_string();
            // The "\r" of a "\r\n" has no view character of its own.
            const QStringView before = QStringView(s.source).left(offset - sum);
            // In "ab\r\ncd", offset 4 has "ab\r\n" before it: 4 less one "\r" leaves 3 view
            // characters, which leads to "c". Offsets 2 and 3 both give the line break.
            return at(s.at, toolkit::column_count(before) - before.count(u'\r'));
        }
        sum += s.source.size();
    }
    return index(QStringLiteral("end-1c")).to_string();
}

QString TranslationText::selected_text() const { return TaggedText::selected_text().trimmed(); }

// Judges an edit before it happens. A deletion is refused when it touches a locked character or a
// widget, an insertion when it brings a forbidden character or falls strictly inside one token.
// Inserting right beside a token is allowed; edited() then frees the new text from the token's
// tags.
EditVerdict TranslationText::filter(const EditRequest &request) const {
    if (loading_) return EditVerdict::Allow;
    if (readonly_) return EditVerdict::RefuseSilently;
    auto lock_of = [this](const QString &where) {
        for (const QString &tag : tag_names(where))
            if (tag.startsWith(LOCK)) return tag;
        return QString();
    };
    if (request.kind == EditRequest::Kind::Delete) {
        // A keystroke's range is looked at character by character; a long selection at once.
        if (request.first.line == request.last.line && request.last.column - request.first.column <= 32) {
            for (int column = request.first.column; column < request.last.column; ++column) {
                const QString here = TextIndex{request.first.line, column}.to_string();
                if (get(here, here + QStringLiteral("+1c")).isEmpty()) return EditVerdict::Refuse; // a symbol
                if (tag_names(here).contains(PROTECTED)) return EditVerdict::Refuse;
            }
            return EditVerdict::Allow;
        }
        for (const auto &[widget, token] : tokens_of_widgets_)
            if (widget)
                if (const auto where = widget_index(widget); where && request.first <= *where && *where < request.last)
                    return EditVerdict::Refuse;
        // Both ranges are half-open, so a token ending exactly where the deletion starts is not
        // touched.
        for (const toolkit::TextRange &r : tag_ranges(PROTECTED))
            if (r.first < request.last && request.first < r.last) return EditVerdict::Refuse;
        return EditVerdict::Allow;
    }
    if (forbidden_insert(request.text)) return EditVerdict::Refuse;
    const QString here = request.first.to_string();
    const QString lock = lock_of(here);
    // Strictly inside a token, also at the start of a line inside a code span or link running over lines.
    const bool first = request.first.line == 1 && request.first.column == 0;
    // Neighbours with the same lock tag lie in one token: in "12" the gap between the digits is
    // closed, while typing before the "1" or after the "2" is possible. At 1.0 there is no
    // previous character to compare with, so the test is skipped.
    if (!lock.isEmpty() && !first && lock_of(here + QStringLiteral("-1c")) == lock) return EditVerdict::RefuseSilently;
    return EditVerdict::Allow;
}

// Inserted text can take over the tags of its neighbours. Left there, PROTECTED would stop the
// user from deleting what was just typed, and HIDDEN would make it invisible.
void TranslationText::edited(const EditRequest &request, const toolkit::TextRange &inserted) {
    if (loading_) return;
    if (request.kind == EditRequest::Kind::Insert && inserted.first < inserted.last) {
        const QString a = inserted.first.to_string(), b = inserted.last.to_string();
        QStringList drop{PROTECTED, HIDDEN, CRLF};
        // Lock tags have numbered names, so they are collected from the first and the last
        // inserted character.
        for (const QString &where : {a, b + QStringLiteral("-1c")})
            for (const QString &tag : tag_names(where))
                if (tag.startsWith(LOCK) && !drop.contains(tag)) drop << tag;
        for (const QString &tag : drop) tag_remove(tag, a, b);
    }
    // Posted with a zero delay, so that a slot does not run in the middle of the edit. Deletions
    // get here too.
    toolkit::scheduler().after(this, 0, [this] { emit changed(); });
}

} // namespace eklo::book::translator
