/*
 * Implements a text editor over QTextEdit in which named tags carry style, mouse bindings and
 * hover state, and widgets or images sit in the text as object characters. Tags live in the
 * document itself, as a property of the character format and, for a newline, of the block format.
 * Edits made from code join an edit step that stays open until flush_edits() ends it, so code that
 * reads layout or the modified flag flushes first. String indexes go through resolve() to document
 * positions and come back through index_of_pos(). With a filter set, code and user edits ask it
 * before they touch the text.
 */
#include "eklo_core/toolkit/tagged_text.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>

namespace eklo::toolkit {

namespace {
// Must be the same value in registerHandler() and in the format of an object character, or the
// layout would not call intrinsicSize() and drawObject() for it.
constexpr int OBJECT_TYPE = QTextFormat::UserObject + 1;
constexpr int PROP_OBJECT_ID = QTextFormat::UserProperty + 1;
constexpr int PROP_TAGS = QTextFormat::UserProperty + 2;         // char format: the tags
constexpr int PROP_NEWLINE_TAGS = QTextFormat::UserProperty + 3; // block format: its newline's tags

bool is_object(const QTextCharFormat &f) { return f.objectType() == OBJECT_TYPE; }

// Tag lists are stored as one string: the document's format table hashes string properties but
// not string lists, and thousands of distinct lists would make every insert a linear search.
const QChar TAG_SEPARATOR(0x1f);
// Joins the names with the separator, so {"a", "b"} is stored as a, 0x1f, b. A tag name must not
// contain that character itself, since tags_of() would read it back as two tags.
QVariant tags_value(const QStringList &tags) { return tags.join(TAG_SEPARATOR); }
// The empty string is handled apart because splitting it would give a list holding one empty name
// instead of an empty list.
QStringList tags_of(const QTextFormat &f, int property) {
    const QString joined = f.property(property).toString();
    return joined.isEmpty() ? QStringList() : joined.split(TAG_SEPARATOR);
}

// An unset field in from leaves into as it was, so merging can add or replace an attribute but
// cannot unset one.
template <typename T>
void merge(std::optional<T> &into, const std::optional<T> &from) {
    if (from) into = from;
}

bool contains(const QStringList &list, const QString &s) { return list.contains(s); }
} // namespace

// Wires the document's signals to the state kept beside it: embedded objects, the modified
// handlers and the undo separators.
TaggedText::TaggedText(QWidget *parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    document()->documentLayout()->registerHandler(OBJECT_TYPE, this);
    viewport()->setMouseTracking(true);
    // Qt reports a format change as characters removed and added again, so removed > 0 alone does
    // not mean that text went away. The quiet_ count keeps tag changes from starting a search for
    // lost objects.
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int) {
        if (removed > 0 && quiet_ == 0 && !objects_.empty()) check_objects();
        schedule_placement();
    });
    // A new document size can come from a relayout without an edit, and the embedded widgets have
    // to follow their characters then too.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this](const QSizeF &) { schedule_placement(); });
    // Reports a change once per real flip: reported_modified_ holds the last value told, so a flag
    // that flips and returns during a quiet phase causes no call. The list is copied because a
    // handler may register another one, and self is checked because it may destroy the widget.
    connect(document(), &QTextDocument::modificationChanged, this, [this](bool m) {
        if (quiet_ > 0 || m == reported_modified_) return;
        reported_modified_ = m;
        QPointer<TaggedText> self(this);
        auto handlers = modified_handlers_;
        for (auto &[owner, fn] : handlers) {
            if (!self) return;
            if (owner) fn(m);
        }
    });
    // A new step drops the separators of the redo steps it replaces.
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] {
        // The entries are undo step counts. With separators at 3 and 7, undoing to 4 and then
        // editing brings the count to 5: 7 belonged to the lost redo steps and is erased, 3 stays.
        separators_.erase(separators_.lower_bound(document()->availableUndoSteps()), separators_.end());
    });
    // Text typed just after an embedded object must not inherit the object's format.
    connect(this, &QTextEdit::currentCharFormatChanged, this, [this](const QTextCharFormat &f) {
        // Setting the plain format below may raise this signal again; the object type is gone by
        // then, so the second call ends here.
        if (!is_object(f)) return;
        QTextCharFormat plain = f;
        plain.clearProperty(QTextFormat::ObjectType);
        plain.clearProperty(PROP_OBJECT_ID);
        setCurrentCharFormat(plain);
    });
}

// Ends the open step while the members its signal handlers use still exist.
TaggedText::~TaggedText() {
    flush_edits();
    // Embedded widgets are children of the viewport and go with it; drop our handlers first.
    tags_.clear();
    modified_handlers_.clear();
}

// --- edit batches

void TaggedText::open_batch(bool content) {
    // The first edit opens the step and later ones join it, so a run of calls costs one relayout
    // and one undo step. The zero timer ends it when control is back in the event loop, unless
    // something flushes it earlier.
    if (!batch_) {
        modified_before_batch_ = document()->isModified(); // exact only outside an edit step
        batch_content_ = false;
        batch_.emplace(document());
        batch_->beginEditBlock();
        QTimer::singleShot(0, this, [this] { flush_edits(); });
    }
    // Stays set once it is true: a single content change makes the whole batch count as content,
    // and flush_edits() then leaves the modified flag to the document.
    batch_content_ = batch_content_ || content;
}

// Ends the open step, if there is one. It is const because getters that need a current layout call
// it as well.
void TaggedText::flush_edits() const {
    if (!batch_) return;
    // The cursor is moved aside and batch_ emptied before the step ends, because ending it emits
    // signals. A handler that calls flush_edits() then returns at once, and one that edits opens a
    // new batch.
    QTextCursor c = *batch_;
    batch_.reset();
    // The document decides the modified flag when the step ends; a step of tag changes only must
    // leave it as it was.
    const bool tags_only = !batch_content_;
    // Covers both the end of the step and the restoring of the flag, so handlers do not hear of
    // the short flip in between.
    if (tags_only) ++quiet_;
    c.endEditBlock();
    if (tags_only) {
        if (document()->isModified() != modified_before_batch_) document()->setModified(modified_before_batch_);
        --quiet_;
    }
    // Set by clear_content() after a document reset. The flag is raised outside the quiet phase so
    // that the modified handlers are told.
    if (batch_sets_modified_) {
        batch_sets_modified_ = false;
        if (!document()->isModified()) document()->setModified(true);
    }
}

// --- positions

int TaggedText::end_pos() const { return document()->characterCount(); }

// Lines count from 1 and columns from 0. A line below 1 gives the start of the text and a line
// past the last one gives end_pos(), which is one past the final newline and so not a valid cursor
// position.
int TaggedText::pos_of(int line, int column) const {
    if (line < 1) return 0;
    if (line > document()->blockCount()) return end_pos();
    const QTextBlock b = document()->findBlockByNumber(line - 1);
    return b.position() + offset_of_column(b.text(), std::max(column, 0));
}

int TaggedText::pos_of_line_end(int line) const {
    if (line < 1) line = 1;
    if (line > document()->blockCount()) return end_pos();
    const QTextBlock b = document()->findBlockByNumber(line - 1);
    return b.position() + b.length() - 1;
}

// Counterpart of pos_of(). The position past the final newline becomes column 0 of the line after
// the last, which pos_of() turns back into end_pos(): with two lines that is 3.0. Negative
// positions count as 0.
TextIndex TaggedText::index_of_pos(int pos) const {
    if (pos >= end_pos()) return {document()->blockCount() + 1, 0};
    const QTextBlock b = document()->findBlock(std::max(pos, 0));
    return {b.blockNumber() + 1, column_of_offset(b.text(), std::max(pos, 0) - b.position())};
}

// Moves by whole characters, taking a surrogate pair as one step of two positions, so an index
// cannot land inside a pair when it started outside one. A newline is one step. The walk stops at
// 0 and at end_pos().
int TaggedText::step_chars(int pos, int n) const {
    QTextDocument *d = document();
    const int end = end_pos();
    for (; n > 0 && pos < end; --n)
        pos += (d->characterAt(pos).isHighSurrogate() && d->characterAt(pos + 1).isLowSurrogate()) ? 2 : 1;
    for (; n < 0 && pos > 0; ++n)
        pos -= (pos >= 2 && d->characterAt(pos - 1).isLowSurrogate() && d->characterAt(pos - 2).isHighSurrogate()) ? 2
                                                                                                                   : 1;
    return std::min(pos, end);
}

// Reads a base (line.column, @x,y, "end", "insert", "sel.first", "sel.last" or a mark) and then
// modifiers from left to right. Throws ValueError for what it can't read. The result may be
// end_pos(), so callers that set a cursor limit it to end_pos() - 1.
int TaggedText::resolve(const QString &expr) const {
    static const QRegularExpression line_col(QStringLiteral("^(\\d+)\\.(\\d+|end)"));
    static const QRegularExpression at_point(QStringLiteral("^@(-?\\d+),(-?\\d+)"));
    // The unit is required. The lookahead refuses a unit that runs on into other letters, so "+1
    // linestart" is an error and is not taken as "+1 line" with a rest; "+1 line linestart" is the
    // form that works.
    static const QRegularExpression count_mod(
        QStringLiteral("^\\s*([+-])\\s*(\\d+)\\s*(chars|char|c|lines|line|l)(?![a-z])"));
    static const QRegularExpression word_mod(QStringLiteral("^\\s*(linestart|lineend|wordstart|wordend)"));
    auto bad = [&expr]() { return core::ValueError(QStringLiteral("bad text index \"%1\"").arg(expr)); };

    QStringView rest(expr);
    rest = rest.trimmed();
    int pos = 0;
    if (auto m = line_col.match(rest); m.hasMatch()) {
        const int line = m.captured(1).toInt();
        pos = m.captured(2) == QLatin1String("end") ? pos_of_line_end(line) : pos_of(line, m.captured(2).toInt());
        rest = rest.mid(m.capturedLength());
    } else if (auto p = at_point.match(rest); p.hasMatch()) {
        // The point is in viewport pixels. Unlike pos_at_point(), this takes the nearest cursor
        // position even when the point is beside the text.
        pos = cursorForPosition(QPoint(p.captured(1).toInt(), p.captured(2).toInt())).position();
        rest = rest.mid(p.capturedLength());
    } else {
        // A name ends at a space, '+' or '-', so that "insert+1c" needs no space. A mark whose
        // name contains one of these can't be reached through an index.
        qsizetype n = 0;
        while (n < rest.size() && !rest[n].isSpace() && rest[n] != u'+' && rest[n] != u'-') ++n;
        const QString base = rest.left(n).toString();
        rest = rest.mid(n);
        if (base == QLatin1String("end")) {
            pos = end_pos();
        } else if (base == QLatin1String("insert")) {
            pos = textCursor().position();
        } else if (base == QLatin1String("sel.first") || base == QLatin1String("sel.last")) {
            const QTextCursor c = textCursor();
            // Without a selection these two names have no position, so this is an error and does
            // not fall back to the cursor.
            if (!c.hasSelection())
                throw core::ValueError(QStringLiteral("text doesn't contain any characters tagged with \"sel\""));
            pos = base == QLatin1String("sel.first") ? c.selectionStart() : c.selectionEnd();
        } else if (auto it = marks_.find(base); it != marks_.end()) {
            // The mark's position is read from a QTextCursor, which the document moves along as
            // text is edited before it.
            pos = it->second.at.position();
        } else {
            throw bad();
        }
    }
    while (!rest.trimmed().isEmpty()) {
        if (auto m = count_mod.match(rest); m.hasMatch()) {
            const int n = m.captured(2).toInt() * (m.captured(1) == QLatin1String("-") ? -1 : 1);
            if (m.captured(3).startsWith(u'c')) {
                pos = step_chars(pos, n);
            } else {
                // Keeps the column and moves the line, held within the existing lines. With three
                // lines "end" is 4.0, so "end -1 lines" is 3.0, and "end +1 lines" is held at 3.0
                // too.
                const TextIndex at = index_of_pos(pos);
                const int line = std::clamp(at.line + n, 1, document()->blockCount());
                pos = pos_of(line, at.column);
            }
            rest = rest.mid(m.capturedLength());
        } else if (auto w = word_mod.match(rest); w.hasMatch()) {
            const QString what = w.captured(1);
            // end_pos() belongs to no line, so the word and line modifiers leave it where it is.
            if (pos < end_pos()) {
                const QTextBlock b = document()->findBlock(pos);
                if (what == QLatin1String("linestart")) {
                    pos = b.position();
                } else if (what == QLatin1String("lineend")) {
                    pos = b.position() + b.length() - 1;
                } else {
                    const QString text = b.text();
                    // Letters, digits and the underscore make a word. Indexes outside the line
                    // give false, which stops the loops below at the line's borders.
                    auto word = [&](int i) {
                        return i >= 0 && i < text.size() && (text[i].isLetterOrNumber() || text[i] == u'_');
                    };
                    // In "foo bar" with the position on 'a' (5), wordstart walks back to 4 and
                    // wordend forward to 7. On the space (3), wordstart stays at 3 and wordend
                    // moves on by one to 4.
                    int i = pos - b.position();
                    if (what == QLatin1String("wordstart")) {
                        while (word(i - 1) && word(i)) --i;
                    } else if (word(i)) {
                        while (word(i)) ++i;
                    } else {
                        // Not on a word: one character further, but at most to the line's newline.
                        i = std::min<int>(i + 1, text.size());
                    }
                    pos = b.position() + i;
                }
            }
            rest = rest.mid(w.capturedLength());
        } else {
            throw bad();
        }
    }
    return std::clamp(pos, 0, end_pos());
}

TextIndex TaggedText::index(const QString &expr) const { return index_of_pos(resolve(expr)); }

int TaggedText::line_count() const { return document()->blockCount(); }

// Maps an offset into the text as get() returns it, where embedded objects are left out and a
// newline counts as one. For "a", an object and "b", offset 1 is the "b", at document position 2.
// Negative offsets count as 0, and those past the text give the end.
TextIndex TaggedText::index_of_offset(int offset) const {
    int left = std::max(offset, 0);
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // The object takes up a document position but no offset, so left is not reduced for
            // it.
            if (is_object(f.charFormat())) continue;
            if (left < f.length()) return index_of_pos(f.position() + left);
            left -= f.length();
        }
        // The fragments of a block don't include its newline, which is therefore counted here.
        if (left == 0) return index_of_pos(b.position() + b.length() - 1); // the newline
        --left;
    }
    return index_of_pos(end_pos());
}

// --- content

void TaggedText::insert(const QString &index, const QString &text, const QStringList &tags) {
    // Inserts text that carries exactly the given tags; it takes over none from its neighbours. An
    // empty tag list gives plain text.
    open_batch(true);
    int pos = std::min(resolve(index), end_pos() - 1); // "end" inserts before the final newline
    if (text.isEmpty()) return;
    // With a filter the call runs twice: this outer pass asks, then calls insert() again with
    // unfiltered_ raised to do the work. The end of the new range comes from the growth of the
    // document: inserting at 4 while end_pos() goes from 10 to 13 reports 4 to 7.
    if (filter_ && !unfiltered_) {
        const EditRequest request{EditRequest::Kind::Insert, index_of_pos(pos), index_of_pos(pos), text};
        if (ask(request) != EditVerdict::Allow) return;
        const int before = end_pos();
        ++unfiltered_;
        insert(index_of_pos(pos).to_string(), text, tags);
        --unfiltered_;
        if (done_) done_(request, {index_of_pos(pos), index_of_pos(pos + end_pos() - before)});
        return;
    }
    QString normal = text;
    // The pair must be replaced before the single '\r', or each "\r\n" would become two newlines.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(u'\r', u'\n');
    normal.replace(QChar::ParagraphSeparator, u'\n');
    // Empty and repeated names are dropped. The rest are marked as used, which later tells
    // tag_configure() and tag_delete() that the text has to be searched for them.
    QStringList sorted;
    for (const QString &t : tags) {
        if (t.isEmpty() || sorted.contains(t)) continue;
        tag_entry(t).used = true;
        sorted << t;
    }
    // The order decides which style wins and is also part of the format's cache key, so it has to
    // be settled before char_format_for().
    sort_by_priority(sorted);
    const QTextCharFormat fmt = char_format_for(sorted);

    QTextCursor c(document());
    c.setPosition(pos);
    const int first_block = c.blockNumber();
    // Read before the insertion: splitting the line copies its block format, after which the
    // original newline could no longer be told from the new ones.
    const QStringList split_newline = newline_tags(c.block());
    c.beginEditBlock();
    // A trailing newline gives an empty last piece, so "x\n" adds one block and nothing after it.
    const QStringList lines = normal.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) c.insertBlock(c.blockFormat(), fmt);
        if (!lines[i].isEmpty()) c.insertText(lines[i], fmt);
    }
    const int last_block = c.blockNumber();
    // Inserting "x\ny\n" into block 4 leaves blocks 4 to 6: 4 and 5 end in new newlines with the
    // inserted tags, while 6 gets back the tags the line's newline had before.
    if (last_block > first_block) {
        // The new newlines carry the inserted tags; the split line's own newline ends the last block.
        for (int n = first_block; n <= last_block; ++n) {
            const QTextBlock b = document()->findBlockByNumber(n);
            QTextBlockFormat bf = b.blockFormat();
            const QStringList want = n == last_block ? split_newline : sorted;
            if (tags_of(bf, PROP_NEWLINE_TAGS) == want) continue;
            if (want.isEmpty()) bf.clearProperty(PROP_NEWLINE_TAGS);
            else bf.setProperty(PROP_NEWLINE_TAGS, tags_value(want));
            QTextCursor bc(b);
            bc.setBlockFormat(bf);
        }
    }
    // The first character of these lines may have changed, and with it the tags that set margins,
    // spacing and alignment.
    apply_block_formats(first_block, last_block);
    c.endEditBlock();
}

void TaggedText::remove(const QString &from, const QString &to) {
    // An empty to means one character from from. A range that is empty or reversed after the limit
    // to the final newline does nothing.
    open_batch(true);
    const int a = resolve(from);
    const int b = to.isEmpty() ? step_chars(a, 1) : resolve(to);
    const int last = end_pos() - 1; // the final newline stays
    const int s = std::min(a, last), e = std::min(b, last);
    if (e <= s) return;
    // Same two passes as in insert(): ask, then call again with unfiltered_ raised. After a
    // deletion there is no new text, so done_ gets an empty range.
    if (filter_ && !unfiltered_) {
        const EditRequest request{EditRequest::Kind::Delete, index_of_pos(s), index_of_pos(e), {}};
        if (ask(request) != EditVerdict::Allow) return;
        ++unfiltered_;
        remove(request.first.to_string(), request.last.to_string());
        --unfiltered_;
        if (done_) done_(request, {});
        return;
    }
    // Joining lines keeps the newline of the last one, with its tags.
    const QTextBlock last_block = document()->findBlock(e);
    const bool joins = document()->findBlock(s) != last_block;
    // Has to be read before the removal, which merges the two blocks. Removing 1 to 4 from
    // "ab\ncd" joins both lines, and the newline that is left is the one after "cd".
    const QStringList survivor = newline_tags(last_block);
    QTextCursor c(document());
    c.setPosition(s);
    c.setPosition(e, QTextCursor::KeepAnchor);
    c.beginEditBlock();
    c.removeSelectedText();
    if (joins) {
        QTextBlockFormat bf = c.block().blockFormat();
        if (survivor.isEmpty()) bf.clearProperty(PROP_NEWLINE_TAGS);
        else bf.setProperty(PROP_NEWLINE_TAGS, tags_value(survivor));
        c.setBlockFormat(bf);
    }
    // The joined line may now start with other text, so its margins are worked out again.
    apply_block_formats(c.blockNumber(), c.blockNumber());
    c.endEditBlock();
}

QString TaggedText::get(const QString &from, const QString &to) const {
    const int a = resolve(from), b = resolve(to);
    QString out;
    if (b <= a) return out;
    for (QTextBlock blk = document()->findBlock(a); blk.isValid() && blk.position() < b; blk = blk.next()) {
        for (auto it = blk.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int s = std::max(f.position(), a), e = std::min(f.position() + f.length(), b);
            if (s >= e || is_object(f.charFormat())) continue;
            out += f.text().mid(s - f.position(), e - s);
        }
        const int newline = blk.position() + blk.length() - 1;
        if (newline >= a && newline < b) out += u'\n';
    }
    return out;
}

// Empties the text and drops the tags not marked by keep_tag(), together with their bindings. With
// an undo history the removal is an ordinary edit that can be undone; without one the document is
// reset.
void TaggedText::clear_content() {
    QTextDocument *d = document();
    // Removing text leaves every character format the document ever held in its collection, so a
    // view refilled with many distinct tags would grow slower and larger with each fill. Only the
    // undo history still refers to the old formats: without history the document starts afresh.
    auto has_history = [d] { return d->isUndoRedoEnabled() && (d->isUndoAvailable() || d->isRedoAvailable()); };
    // Asked twice because the open batch counts only once it has ended: flushing may put it on the
    // undo stack, and then a reset would destroy history.
    bool history = has_history();
    if (!history) {
        flush_edits(); // an edit step must not stay open across the reset
        history = has_history();
    }
    // The ids are copied first, since drop_object() erases from the map being walked.
    std::vector<qint64> ids;
    for (const auto &[id, e] : objects_) ids.push_back(id);
    for (qint64 id : ids) drop_object(id);
    // Forgetting the hovered tags keeps the next mouse move from sending Leave for content that is
    // gone.
    hover_tags_.clear();
    if (history) {
        open_batch(true);
        QTextCursor c(d);
        c.beginEditBlock();
        c.select(QTextCursor::Document);
        c.removeSelectedText();
        // Removing the text leaves one block, which would otherwise keep the margins and newline
        // tags of the old content.
        c.setBlockFormat(QTextBlockFormat());
        c.setBlockCharFormat(QTextCharFormat());
        c.endEditBlock();
    } else {
        // The reset clears the modified flag without telling anyone; removing text sets it, and
        // the handlers hear of it when the step ends, as after any removal.
        const bool modified_after = d->isModified() || d->characterCount() > 1;
        d->clear();
        // The counts refer to the undo stack that the reset has just emptied.
        separators_.clear();
        open_batch(true);
        batch_sets_modified_ = modified_after;
    }
    // Otherwise text typed next could still take the format, and so the tags, of the removed text.
    setCurrentCharFormat(QTextCharFormat());
    // Kept tags stay with style and bindings but are no longer used, so restyling one costs no
    // pass over the text until it is applied again.
    for (auto it = tags_.begin(); it != tags_.end();) {
        if (it->second.kept) {
            it->second.used = false;
            ++it;
        } else {
            it = tags_.erase(it);
        }
    }
    // order_ and tags_ must name the same tags, or priorities would count ones that no longer
    // exist.
    order_.erase(std::remove_if(order_.begin(), order_.end(), [this](const QString &t) { return !tags_.count(t); }),
                 order_.end());
    format_cache_.clear();
}

// --- tags

TaggedText::Tag &TaggedText::tag_entry(const QString &name) {
    // Finds the tag or creates it at the end of order_, which gives a new tag the highest
    // priority.
    auto it = tags_.find(name);
    if (it != tags_.end()) return it->second;
    order_.push_back(name);
    return tags_[name];
}

// The index in order_ is the priority. Unknown tags give -1 and so sort below the known ones.
int TaggedText::priority(const QString &tag) const {
    auto it = std::find(order_.begin(), order_.end(), tag);
    return it == order_.end() ? -1 : int(it - order_.begin());
}

void TaggedText::sort_by_priority(QStringList &tags) const {
    std::stable_sort(tags.begin(), tags.end(),
                     [this](const QString &a, const QString &b) { return priority(a) < priority(b); });
}

// Expects the tags sorted from lowest to highest priority: later ones overwrite earlier ones, so
// if "a" and "b" both set a size, "b" wins. The cache key holds only names, so whoever changes a
// style or the order must clear format_cache_.
QTextCharFormat TaggedText::char_format_for(const QStringList &tags) {
    if (tags.isEmpty()) return QTextCharFormat();
    const QString key = tags.join(QChar(0x1f));
    if (auto it = format_cache_.find(key); it != format_cache_.end()) return it->second;
    QTextCharFormat f;
    bool hide = false;
    for (const QString &t : tags) {
        auto it = tags_.find(t);
        if (it == tags_.end()) continue;
        const TagStyle &s = it->second.style;
        if (s.family) f.setFontFamilies({*s.family});
        if (s.size) f.setFontPointSize(*s.size);
        if (s.bold) f.setFontWeight(*s.bold ? QFont::Bold : QFont::Normal);
        if (s.italic) f.setFontItalic(*s.italic);
        if (s.underline) f.setFontUnderline(*s.underline);
        if (s.overstrike) f.setFontStrikeOut(*s.overstrike);
        if (s.foreground) f.setForeground(*s.foreground);
        if (s.background) f.setBackground(*s.background);
        if (s.hidden) hide = *s.hidden;
    }
    // The characters stay in the document, so positions and get() still count them; they are only
    // made tiny and transparent. This comes after the loop so that no tag's font size or colour
    // overrides it. The highest tag that sets hidden decides, and it may also set it to false.
    if (hide) {
        f.setFontPointSize(0.1);
        f.setFontLetterSpacingType(QFont::PercentageSpacing);
        f.setFontLetterSpacing(1);
        f.setForeground(QColor(Qt::transparent));
        f.setBackground(QColor(Qt::transparent));
    }
    // This property is what tags_at(), ranges_of() and change_tags() read back. It also keeps
    // neighbouring runs apart when their tags differ but their look does not.
    f.setProperty(PROP_TAGS, tags_value(tags));
    format_cache_[key] = f;
    return f;
}

// A newline is in no text fragment, so its tags can't be read from a character format and are kept
// on its block.
QStringList TaggedText::newline_tags(const QTextBlock &block) const {
    return tags_of(block.blockFormat(), PROP_NEWLINE_TAGS);
}

// Sets margins, spacing and alignment for whole lines, which Qt keeps per block. The tags of a
// line's first character decide; later characters have no say.
void TaggedText::apply_block_formats(int from_block, int to_block) {
    for (int n = from_block; n <= to_block; ++n) {
        const QTextBlock b = document()->findBlockByNumber(n);
        if (!b.isValid()) break;
        const QStringList nl = newline_tags(b);
        // An empty line has only its newline (length 1), so the newline's tags stand in for those
        // of a first character.
        QStringList first = b.length() > 1 ? tags_at(b.position()) : nl;
        sort_by_priority(first);
        TagStyle merged;
        for (const QString &t : first) {
            auto it = tags_.find(t);
            if (it == tags_.end()) continue;
            const TagStyle &s = it->second.style;
            merge(merged.spacing_above, s.spacing_above);
            merge(merged.spacing_below, s.spacing_below);
            merge(merged.left_margin_first, s.left_margin_first);
            merge(merged.left_margin_rest, s.left_margin_rest);
            merge(merged.right_margin, s.right_margin);
            merge(merged.alignment, s.alignment);
        }
        // Starts from an empty format so that settings of tags no longer there vanish. The
        // newline's tags must be copied over, or they would be lost here.
        QTextBlockFormat bf;
        if (!nl.isEmpty()) bf.setProperty(PROP_NEWLINE_TAGS, tags_value(nl));
        if (merged.spacing_above) bf.setTopMargin(*merged.spacing_above);
        if (merged.spacing_below) bf.setBottomMargin(*merged.spacing_below);
        // Qt's text indent is relative to the left margin. A first-line margin of 10 with 30 for
        // the rest becomes a left margin of 30 and an indent of -20.
        const int rest = merged.left_margin_rest.value_or(0);
        if (rest) bf.setLeftMargin(rest);
        if (merged.left_margin_first && *merged.left_margin_first != rest)
            bf.setTextIndent(*merged.left_margin_first - rest);
        if (merged.right_margin) bf.setRightMargin(*merged.right_margin);
        if (merged.alignment) bf.setAlignment(*merged.alignment);
        // Leaving equal formats alone avoids needless changes in the undo history and the layout.
        if (b.blockFormat() == bf) continue;
        QTextCursor c(b);
        c.setBlockFormat(bf);
    }
}

// Runs a change of formats only. While quiet_ is above 0 the lost-object search and the modified
// handlers stay silent; it is a count, so calls can nest.
void TaggedText::quietly(const std::function<void()> &fn) {
    open_batch(false); // flush_edits() restores the flag
    ++quiet_;
    fn();
    --quiet_;
}

// Runs edit on the tag list of each run and newline in the range, and rewrites those for which it
// returns true. It collects first and applies afterwards, because setting a format splits and
// merges the fragments being walked. Positions stay valid meanwhile, as formats move no text.
void TaggedText::change_tags(int from, int to, const std::function<bool(QStringList &)> &edit) {
    from = std::clamp(from, 0, end_pos());
    to = std::clamp(to, 0, end_pos());
    if (to <= from) return;
    struct Change {
        int s, e;
        QStringList tags;
    };
    std::vector<Change> chars;
    std::vector<std::pair<int, QStringList>> newlines; // block number, tags
    QTextBlock b = document()->findBlock(from);
    const int first_block = b.blockNumber();
    int last_block = first_block;
    for (; b.isValid() && b.position() < to; b = b.next()) {
        last_block = b.blockNumber();
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Limits the run to the range: a fragment from 5 to 12 with a range from 8 to 20 gives
            // 8 to 12. Objects are skipped because a new format would wipe out their id.
            const int s = std::max(f.position(), from), e = std::min(f.position() + f.length(), to);
            if (s >= e || is_object(f.charFormat())) continue;
            QStringList t = tags_of(f.charFormat(), PROP_TAGS);
            if (edit(t)) chars.push_back({s, e, t});
        }
        const int newline = b.position() + b.length() - 1;
        if (newline >= from && newline < to) {
            QStringList t = newline_tags(b);
            if (edit(t)) newlines.emplace_back(b.blockNumber(), t);
        }
    }
    // Returns before quietly(), so a call that changes nothing opens no edit step.
    if (chars.empty() && newlines.empty()) return;
    quietly([&] {
        QTextCursor c(document());
        c.beginEditBlock();
        for (Change &ch : chars) {
            sort_by_priority(ch.tags);
            c.setPosition(ch.s);
            c.setPosition(ch.e, QTextCursor::KeepAnchor);
            c.setCharFormat(char_format_for(ch.tags));
        }
        for (auto &[n, t] : newlines) {
            sort_by_priority(t);
            const QTextBlock nb = document()->findBlockByNumber(n);
            QTextBlockFormat bf = nb.blockFormat();
            if (t.isEmpty()) bf.clearProperty(PROP_NEWLINE_TAGS);
            else bf.setProperty(PROP_NEWLINE_TAGS, tags_value(t));
            QTextCursor bc(nb);
            bc.setBlockFormat(bf);
        }
        // Covers every line touched, since a changed tag on a line's first character also changes
        // its margins.
        apply_block_formats(first_block, last_block);
        c.endEditBlock();
    });
}

// Rebuilds the formats of tagged text after a style or the tag order has changed, as the formats
// in the document are finished copies of the old styles. It walks the whole text, so it is cheaper
// to configure tags before filling the view.
void TaggedText::refresh_all_formats() {
    format_cache_.clear();
    change_tags(0, end_pos(), [this](QStringList &t) {
        if (t.isEmpty()) return false;
        QStringList before = t;
        sort_by_priority(t);
        Q_UNUSED(before);
        return true; // rebuild every tagged run with the current styles
    });
    quietly([this] { apply_block_formats(0, document()->blockCount() - 1); });
}

// Adds to the tag's style: fields left unset in the argument keep their earlier value. If no text
// has used the tag, clearing the cache is enough and the document is left alone.
void TaggedText::tag_configure(const QString &name, const TagStyle &style) {
    Tag &t = tag_entry(name);
    TagStyle &s = t.style;
    merge(s.family, style.family);
    merge(s.size, style.size);
    merge(s.bold, style.bold);
    merge(s.italic, style.italic);
    merge(s.underline, style.underline);
    merge(s.overstrike, style.overstrike);
    merge(s.hidden, style.hidden);
    merge(s.foreground, style.foreground);
    merge(s.background, style.background);
    merge(s.spacing_above, style.spacing_above);
    merge(s.spacing_below, style.spacing_below);
    merge(s.left_margin_first, style.left_margin_first);
    merge(s.left_margin_rest, style.left_margin_rest);
    merge(s.right_margin, style.right_margin);
    merge(s.alignment, style.alignment);
    merge(s.cursor, style.cursor);
    format_cache_.clear();
    if (t.used) refresh_all_formats();
}

std::optional<TagStyle> TaggedText::tag_style(const QString &name) const {
    auto it = tags_.find(name);
    if (it == tags_.end()) return std::nullopt;
    return it->second.style;
}

void TaggedText::keep_tag(const QString &name) { tag_entry(name).kept = true; }

void TaggedText::tag_add(const QString &name, const QString &from, const QString &to) {
    const int a = resolve(from);
    const int b = to.isEmpty() ? step_chars(a, 1) : resolve(to);
    // "sel" is not stored as a tag but stands for the widget's own selection.
    if (name == QLatin1String("sel")) return set_selection(index_of_pos(a).to_string(), index_of_pos(b).to_string());
    tag_entry(name).used = true;
    // Returning false for runs that already have the tag keeps them from being rewritten, so
    // adding it again changes nothing.
    change_tags(a, b, [&name](QStringList &t) {
        if (contains(t, name)) return false;
        t << name;
        return true;
    });
}

void TaggedText::tag_remove(const QString &name, const QString &from, const QString &to) {
    // For "sel" the range plays no part: the whole selection is cleared.
    if (name == QLatin1String("sel")) return clear_selection();
    if (!tags_.count(name)) return;
    const int a = resolve(from);
    const int b = to.isEmpty() ? step_chars(a, 1) : resolve(to);
    change_tags(a, b, [&name](QStringList &t) { return t.removeAll(name) > 0; });
}

// Takes the tag out of the text first, which rebuilds those runs from their remaining tags, and
// only then forgets its style, bindings and priority. A tag never used needs no search.
void TaggedText::tag_delete(const QString &name) {
    auto it = tags_.find(name);
    if (it == tags_.end()) return;
    if (it->second.used) change_tags(0, end_pos(), [&name](QStringList &t) { return t.removeAll(name) > 0; });
    tags_.erase(name);
    order_.erase(std::remove(order_.begin(), order_.end(), name), order_.end());
    hover_tags_.removeAll(name);
    format_cache_.clear();
}

// Returns half-open ranges in text order. Pieces that touch are joined, because other tags split
// runs and newlines come separately: "ab\ncd" tagged from 0 to 5 is found as 0-2, 2-3 and 3-5 and
// returned as 0-5.
std::vector<std::pair<int, int>> TaggedText::ranges_of(const QString &tag) const {
    std::vector<std::pair<int, int>> out;
    if (!tags_.count(tag)) return out;
    auto add = [&out](int s, int e) {
        if (!out.empty() && out.back().second == s) out.back().second = e;
        else out.emplace_back(s, e);
    };
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (contains(tags_of(f.charFormat(), PROP_TAGS), tag)) add(f.position(), f.position() + f.length());
        }
        if (contains(newline_tags(b), tag)) add(b.position() + b.length() - 1, b.position() + b.length());
    }
    return out;
}

QList<TextRange> TaggedText::tag_ranges(const QString &name) const {
    QList<TextRange> out;
    if (name == QLatin1String("sel")) {
        if (auto sel = selection()) out << *sel;
        return out;
    }
    for (const auto &[s, e] : ranges_of(name)) out.append({index_of_pos(s), index_of_pos(e)});
    return out;
}

std::optional<TextRange> TaggedText::tag_next_range(const QString &name, const QString &from, const QString &to) const {
    const int a = resolve(from), b = resolve(to);
    for (const auto &[s, e] : ranges_of(name)) {
        // Only the start has to lie before to; the end is not cut off there. For a tagged range 3
        // to 9 and a from of 5, the result is 5 to 9.
        if (e <= a) continue;
        const int start = std::max(s, a); // a range running through from counts from there
        if (start >= b) break;
        return TextRange{index_of_pos(start), index_of_pos(e)};
    }
    return std::nullopt;
}

// Gives the tags in their stored order, so callers that need priorities sort them. Positions
// outside the text, such as the -1 of pos_at_point(), give an empty list, which update_hover()
// relies on.
QStringList TaggedText::tags_at(int pos) const {
    if (pos < 0 || pos >= end_pos()) return {};
    const QTextBlock b = document()->findBlock(pos);
    if (pos == b.position() + b.length() - 1) return newline_tags(b);
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.contains(pos)) return tags_of(f.charFormat(), PROP_TAGS);
    }
    return {};
}

QStringList TaggedText::tag_names(const QString &index) const {
    // Without an index this lists the known tags, used or not, from lowest to highest priority.
    if (index.isEmpty()) {
        QStringList all;
        for (const QString &t : order_) all << t;
        return all;
    }
    QStringList t = tags_at(resolve(index));
    sort_by_priority(t);
    return t;
}

// With the order a, b, c, raising a above b gives b, a, c. An empty or unknown above moves the tag
// to the top.
void TaggedText::tag_raise(const QString &name, const QString &above) {
    tag_entry(name);
    order_.erase(std::remove(order_.begin(), order_.end(), name), order_.end());
    // Searched after the erase, which shifts the entries and would invalidate an earlier iterator.
    auto at = std::find(order_.begin(), order_.end(), above);
    order_.insert(above.isEmpty() || at == order_.end() ? order_.end() : at + 1, name);
    format_cache_.clear();
    if (tags_[name].used) refresh_all_formats();
}

// Mirror of tag_raise(): with a, b, c, lowering c below b gives a, c, b, and an empty or unknown
// below moves the tag to the bottom.
void TaggedText::tag_lower(const QString &name, const QString &below) {
    tag_entry(name);
    order_.erase(std::remove(order_.begin(), order_.end(), name), order_.end());
    auto at = std::find(order_.begin(), order_.end(), below);
    order_.insert(below.isEmpty() || at == order_.end() ? order_.begin() : at, name);
    format_cache_.clear();
    if (tags_[name].used) refresh_all_formats();
}

// Creates the tag if needed, so a binding can be set before any text has the tag. A second handler
// for the same event replaces the first.
void TaggedText::tag_bind(const QString &name, TagEvent event, TagHandler handler) {
    tag_entry(name).handlers[event] = std::move(handler);
}

void TaggedText::tag_unbind(const QString &name, TagEvent event) {
    if (auto it = tags_.find(name); it != tags_.end()) it->second.handlers.erase(event);
}

int TaggedText::binding_count() const {
    int n = 0;
    for (const auto &[name, t] : tags_) n += int(t.handlers.size());
    return n;
}

// Measures the first character that has the tag, not the whole range; the result is a null
// rectangle when none has it.
QRect TaggedText::tag_rect(const QString &name) const {
    const auto ranges = ranges_of(name);
    return ranges.empty() ? QRect() : rect_of_pos(ranges.front().first);
}

// --- geometry of characters

QRect TaggedText::rect_of_pos(int pos) const {
    // The layout follows the text only once the edit step has ended, so measuring inside an open
    // batch would use old lines. The result is in viewport coordinates, and null for a position
    // outside the text or without a laid-out line.
    flush_edits();
    if (pos < 0 || pos >= end_pos()) return {};
    auto *layout = document()->documentLayout();
    const QTextBlock b = document()->findBlock(pos);
    const QRectF br = layout->blockBoundingRect(b);
    QTextLayout *tl = b.layout();
    if (!tl || tl->lineCount() == 0) return {};
    const int rel = pos - b.position();
    const QTextLine line = tl->lineForTextPosition(rel);
    if (!line.isValid()) return {};
    const qreal x1 = line.cursorToX(rel);
    // The right edge is where the next whole character starts, so a surrogate pair is measured as
    // one. A newline has no width of its own and gets 4 pixels.
    const qreal x2 = rel < b.length() - 1 ? line.cursorToX(step_chars(pos, 1) - b.position()) : x1 + 4;
    // In right-to-left text the second edge lies left of the first, hence the minimum and the
    // absolute value. The width is at least 1, so very narrow characters still give a usable
    // rectangle.
    QRectF r(br.left() + std::min(x1, x2), br.top() + line.y(), std::max(std::abs(x2 - x1), 1.0), line.height());
    r.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    return r.toAlignedRect();
}

QRect TaggedText::char_rect(const QString &index) const { return rect_of_pos(resolve(index)); }

// Finds the character under a viewport point, or -1 when the point is on none. The fuzzy hit test
// only picks the nearest block; the loop then checks the point against that block's lines, so
// spacing and margins don't count as text.
int TaggedText::pos_at_point(const QPoint &viewport_point) const {
    flush_edits();
    const QPointF dp = QPointF(viewport_point) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    auto *layout = document()->documentLayout();
    const int hit = layout->hitTest(dp, Qt::FuzzyHit);
    if (hit < 0) return -1;
    const QTextBlock b = document()->findBlock(hit);
    const QRectF br = layout->blockBoundingRect(b);
    QTextLayout *tl = b.layout();
    if (!tl) return -1;
    for (int i = 0; i < tl->lineCount(); ++i) {
        const QTextLine line = tl->lineAt(i);
        const QRectF lr = line.rect().translated(br.topLeft());
        if (dp.y() < lr.top() || dp.y() >= lr.bottom()) continue;
        const qreal text_left = br.left() + line.x();
        if (dp.x() < text_left) return -1;
        // Only the last line of a block ends in a newline. To the right of a line that was merely
        // wrapped there is no character, so the result there is -1.
        if (dp.x() >= text_left + line.naturalTextWidth()) {
            // Right of the text: the line's newline, as far as a pointer can be "on" one.
            return i == tl->lineCount() - 1 ? b.position() + b.length() - 1 : -1;
        }
        // Picks the character that covers x. The default mode would round to the nearest gap and
        // give the next character for the right half of a glyph.
        return b.position() + line.xToCursor(dp.x() - br.left(), QTextLine::CursorOnCharacter);
    }
    return -1;
}

// --- embedded objects

QSizeF TaggedText::intrinsicSize(QTextDocument *, int, const QTextFormat &format) {
    // Called by the layout to learn how much room an object needs. An id that is no longer known
    // takes no room.
    auto it = objects_.find(format.property(PROP_OBJECT_ID).toLongLong());
    return it == objects_.end() ? QSizeF(0, 0) : QSizeF(it->second.size);
}

void TaggedText::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format) {
    // Paints images only. An embedded widget is a child of the viewport and draws itself, so its
    // null image ends the call here.
    auto it = objects_.find(format.property(PROP_OBJECT_ID).toLongLong());
    if (it == objects_.end() || it->second.image.isNull()) return;
    const Embedded &e = it->second;
    painter->drawImage(QRectF(rect.x() + e.padx, rect.y() + e.pady, e.image.width(), e.image.height()), e.image);
}

void TaggedText::insert_object(int pos, Embedded entry) {
    // Common part of insert_widget() and insert_image(). It does not ask the edit filter.
    open_batch(true);
    pos = std::min(pos, end_pos() - 1);
    const qint64 id = next_object_++;
    QTextCharFormat f;
    f.setObjectType(OBJECT_TYPE);
    f.setProperty(PROP_OBJECT_ID, id);
    f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    // Stored before the character goes in, so that the layout finds the size as soon as it asks
    // for it.
    objects_[id] = std::move(entry);
    QTextCursor c(document());
    c.setPosition(pos);
    c.insertText(QString(QChar::ObjectReplacementCharacter), f);
    // Placed before the object, so text inserted in front of it moves the cursor along.
    QTextCursor at(document());
    at.setPosition(pos);
    // Has to be set before the batch ends: check_objects() may run then, and it drops objects that
    // are not found at this position.
    objects_[id].at = at;
    schedule_placement();
}

void TaggedText::insert_widget(const QString &index, QWidget *widget, int padx, int pady) {
    const int pos = resolve(index);
    // Makes the widget a child of the viewport, whose coordinates place_objects() uses to position
    // it.
    widget->setParent(viewport());
    // A widget nobody has sized yet gets its preferred size, because the room in the text is
    // worked out from its size here.
    if (!widget->testAttribute(Qt::WA_Resized)) widget->resize(widget->sizeHint());
    // Hidden until place_objects() knows its position, so it doesn't show up in the wrong place
    // first.
    widget->hide();
    Embedded e;
    e.widget = widget;
    e.padx = padx;
    e.pady = pady;
    // The padding counts on both sides: a 100 x 20 widget with a padding of 4 and 2 takes 108 x
    // 24.
    e.size = widget->size() + QSize(2 * padx, 2 * pady);
    insert_object(pos, std::move(e));
}

void TaggedText::insert_image(const QString &index, const QImage &image, int padx, int pady) {
    Embedded e;
    e.image = image;
    e.padx = padx;
    e.pady = pady;
    e.size = image.size() + QSize(2 * padx, 2 * pady);
    insert_object(resolve(index), std::move(e));
}

QList<QWidget *> TaggedText::embedded_widgets() const {
    QList<QWidget *> out;
    std::vector<std::pair<int, QWidget *>> byPos;
    for (const auto &[id, e] : objects_)
        if (e.widget) byPos.emplace_back(e.at.position(), e.widget.data());
    // The map is ordered by id, which is the order of insertion, so the list is sorted into text
    // order here.
    std::sort(byPos.begin(), byPos.end(), [](auto &a, auto &b) { return a.first < b.first; });
    for (auto &p : byPos) out << p.second;
    return out;
}

std::optional<TextIndex> TaggedText::widget_index(const QWidget *widget) const {
    for (const auto &[id, e] : objects_)
        if (e.widget == widget) return index_of_pos(e.at.position());
    return std::nullopt;
}

// Gives the id of the object character at pos, if there is one. The final newline can't be an
// object, hence the limit of end_pos() - 1.
std::optional<qint64> TaggedText::object_at(int pos) const {
    if (pos < 0 || pos >= end_pos() - 1) return std::nullopt;
    const QTextBlock b = document()->findBlock(pos);
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.contains(pos) && is_object(f.charFormat())) return f.charFormat().property(PROP_OBJECT_ID).toLongLong();
    }
    return std::nullopt;
}

void TaggedText::drop_object(qint64 id) {
    auto it = objects_.find(id);
    if (it == objects_.end()) return;
    QPointer<QWidget> w = it->second.widget;
    // The entry goes first, so a nested call for the same id finds nothing. The widget may already
    // be gone, in which case there is nothing more to do.
    objects_.erase(it);
    if (!w) return;
    // Silence the widget and everything below it and cancel its pending calls at once, so no
    // handler of the old content runs again; the object itself goes when control is back in the
    // event loop (it may be the sender whose signal is being delivered right now). Blocking rather
    // than disconnecting keeps the one signal a destruction still sends, destroyed(): observers
    // such as the accessibility cache forget the widget on it, and without it each dropped widget
    // stayed in their tables for good.
    scheduler().cancel_all(w);
    w->hide();
    w->setEnabled(false);
    const QList<QObject *> below = w->findChildren<QObject *>();
    for (QObject *o : below) o->blockSignals(true);
    w->blockSignals(true);
    w->deleteLater();
}

// Drops the objects whose character has been deleted. The cursor of a deleted object ends up at
// the cut, where a neighbour may now stand, so the ids are compared: if object 7 is removed in
// front of 8, its cursor finds 8.
void TaggedText::check_objects() {
    std::vector<qint64> gone;
    for (const auto &[id, e] : objects_)
        if (object_at(e.at.position()) != id) gone.push_back(id);
    for (qint64 id : gone) drop_object(id);
}

// Many changes in a row lead to one placement in the event loop, which avoids a layout for each of
// them.
void TaggedText::schedule_placement() {
    if (placement_pending_ || objects_.empty()) return;
    placement_pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Reset before placing, because place_objects() can end an edit step and so bring about
        // changes that need another round.
        placement_pending_ = false;
        place_objects();
    });
}

// Moves each widget to its character in the finished layout, so the open step has to end first.
void TaggedText::place_objects() {
    flush_edits();
    auto *layout = document()->documentLayout();
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (auto &[id, e] : objects_) {
        QWidget *w = e.widget.data();
        if (!w) continue;
        const int pos = e.at.position();
        const QTextBlock b = document()->findBlock(pos);
        const QRectF br = layout->blockBoundingRect(b);
        QTextLayout *tl = b.layout();
        const QTextLine line = tl ? tl->lineForTextPosition(pos - b.position()) : QTextLine();
        // Without a laid-out line there is no position, so the widget is hidden until a later
        // placement finds one.
        if (!line.isValid()) {
            w->hide();
            continue;
        }
        const qreal x = br.left() + line.cursorToX(pos - b.position()) + e.padx;
        // Centres the widget in its line, to match the middle alignment of its character: a 20
        // pixel widget in a 30 pixel line starts 5 below the line's top.
        const qreal y = br.top() + line.y() + (line.height() - w->height()) / 2.0;
        w->move(QPointF(x, y).toPoint() - scroll);
        w->show();
    }
}

void TaggedText::resizeEvent(QResizeEvent *e) {
    // The base class lays the text out anew, so the open edit step must not reach into that.
    flush_edits();
    QTextEdit::resizeEvent(e);
    schedule_placement();
}

void TaggedText::showEvent(QShowEvent *e) {
    flush_edits();
    QTextEdit::showEvent(e);
    schedule_placement();
}

// --- marks, selection, view

void TaggedText::mark_set(const QString &name, const QString &index, MarkGravity gravity) {
    flush_edits();
    // Limited to the position before the final newline, the last one a cursor can take.
    const int pos = std::min(resolve(index), end_pos() - 1);
    // "insert" is the widget's own text cursor. It is moved, not stored, and the gravity has no
    // effect on it.
    if (name == QLatin1String("insert")) {
        QTextCursor c = textCursor();
        c.setPosition(pos);
        setTextCursor(c);
        return;
    }
    QTextCursor c(document());
    c.setPosition(pos);
    // Decides what happens to text inserted exactly at the mark: with the mark at 5 and three
    // characters added there, left gravity keeps it at 5, otherwise it moves to 8.
    c.setKeepPositionOnInsert(gravity == MarkGravity::Left);
    marks_[name] = Mark{c};
}

void TaggedText::mark_unset(const QString &name) { marks_.erase(name); }

QStringList TaggedText::mark_names() const {
    QStringList out{QStringLiteral("insert")};
    for (const auto &[name, m] : marks_) out << name;
    return out;
}

std::optional<TextRange> TaggedText::selection() const {
    const QTextCursor c = textCursor();
    if (!c.hasSelection()) return std::nullopt;
    return TextRange{index_of_pos(c.selectionStart()), index_of_pos(c.selectionEnd())};
}

void TaggedText::set_selection(const QString &from, const QString &to) {
    flush_edits();
    const int last = end_pos() - 1;
    QTextCursor c = textCursor();
    // The first position is the anchor and the second the cursor, so a from behind to also
    // selects, with the cursor at the front.
    c.setPosition(std::min(resolve(from), last));
    c.setPosition(std::min(resolve(to), last), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

void TaggedText::clear_selection() {
    flush_edits();
    QTextCursor c = textCursor();
    c.clearSelection();
    setTextCursor(c);
}

QString TaggedText::selected_text() const {
    const QTextCursor c = textCursor();
    if (!c.hasSelection()) return {};
    // Goes through get(), so newlines come out as '\n' and embedded objects are left out.
    return get(index_of_pos(c.selectionStart()).to_string(), index_of_pos(c.selectionEnd()).to_string());
}

void TaggedText::see(const QString &index) {
    flush_edits();
    QTextCursor c(document());
    c.setPosition(std::min(resolve(index), end_pos() - 1));
    // In viewport coordinates, so the scroll bar moves just as far as needed: a top of -30 scrolls
    // up by 30, and a bottom of 420 in a viewport 400 high scrolls down by 20. A visible position
    // scrolls nothing.
    const QRect r = cursorRect(c);
    QScrollBar *bar = verticalScrollBar();
    if (r.top() < 0) bar->setValue(bar->value() + r.top());
    else if (r.bottom() > viewport()->height()) bar->setValue(bar->value() + r.bottom() - viewport()->height());
}

double TaggedText::yview_top() const {
    flush_edits();
    const QScrollBar *bar = verticalScrollBar();
    // Maximum plus page step is the full scrollable height. With a maximum of 600, a page of 400
    // and a value of 300, the result is 0.3, and yview_moveto(0.3) goes back to 300.
    const double total = bar->maximum() + bar->pageStep();
    return total > 0 ? bar->value() / total : 0.0;
}

void TaggedText::yview_moveto(double fraction) {
    flush_edits();
    QScrollBar *bar = verticalScrollBar();
    // A fraction near 1 can exceed the maximum; the scroll bar then stops at its end.
    bar->setValue(int(std::clamp(fraction, 0.0, 1.0) * (bar->maximum() + bar->pageStep())));
}

// --- editing state

void TaggedText::set_read_only(bool on) {
    setReadOnly(on);
    // setReadOnly() replaces the interaction flags, so this must follow it. It adds selection by
    // keyboard to selection by mouse.
    if (on) setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

bool TaggedText::modified() const {
    // The document settles the flag when an edit step ends, so its value inside an open batch is
    // not final.
    flush_edits();
    return document()->isModified();
}

void TaggedText::set_modified(bool on) {
    // Flushed first, since a content step that ended afterwards would set the flag again.
    flush_edits();
    document()->setModified(on);
}

void TaggedText::on_modified_changed(QObject *owner, std::function<void(bool)> fn) {
    // The handler is called only as long as its owner lives; without an owner the text itself
    // takes that place.
    modified_handlers_.emplace_back(QPointer<QObject>(owner ? owner : this), std::move(fn));
}

void TaggedText::set_undo(bool on) {
    flush_edits();
    setUndoRedoEnabled(on);
}

void TaggedText::edit_separator() {
    flush_edits();
    // The document merges consecutive typing into one step. A format change that changes nothing
    // is a step of its own and stops the merge; undo and redo step over it.
    QTextDocument *d = document();
    const int top = d->availableUndoSteps();
    // Nothing to separate without steps, and a separator already on top is not doubled.
    if (top == 0 || separators_.count(top)) return;
    // The empty change may mark the document as modified, so the flag is put back, and quiet_
    // keeps the handlers from hearing of either flip.
    const bool was = d->isModified();
    ++quiet_;
    QTextCursor c(d);
    c.setBlockFormat(c.blockFormat());
    if (d->isModified() != was) d->setModified(was);
    --quiet_;
    // Recorded only if a step was really added, which is not so with undo turned off. It must come
    // after the change, since the undoCommandAdded handler erases entries from the new count
    // upwards.
    if (d->availableUndoSteps() > top) separators_.insert(d->availableUndoSteps());
}

// Undoes one step and then the separators below it. If typing, a separator and more typing give
// the counts 1, 2 and 3, one undo goes from 3 past the separator at 2 to 1. edit_redo() passes the
// separator first and goes from 1 back to 3.
void TaggedText::edit_undo() {
    flush_edits();
    undo();
    while (separators_.count(document()->availableUndoSteps()) && document()->isUndoAvailable()) undo();
}

void TaggedText::edit_redo() {
    flush_edits();
    while (separators_.count(document()->availableUndoSteps() + 1) && document()->isRedoAvailable()) redo();
    redo();
}

void TaggedText::edit_reset() {
    flush_edits();
    document()->clearUndoRedoStacks();
    separators_.clear();
}

void TaggedText::edit_block(const std::function<void()> &fn) {
    // Keeps edits that were pending before the call out of this step.
    flush_edits();
    QTextCursor c(document());
    c.beginEditBlock();
    fn();
    // Closes the batch opened by fn while the outer step is still open, so that its edits become
    // part of the one undo step.
    flush_edits();
    c.endEditBlock();
}

// --- events

bool TaggedText::dispatch(int pos, TagEvent event, const QPoint &global, Qt::KeyboardModifiers mods) {
    // Runs the handlers of the tags at pos from the lowest priority up and stops at the first that
    // returns true. The result tells the caller whether the event is used up.
    if (pos < 0) return false;
    QStringList tags = tags_at(pos);
    sort_by_priority(tags);
    // Worked out before any handler runs, because a handler may change the text and shift the
    // position.
    const TextIndex at = index_of_pos(pos);
    QPointer<TaggedText> self(this);
    bool consumed = false;
    for (const QString &t : tags) {
        auto it = tags_.find(t);
        if (it == tags_.end()) continue;
        auto h = it->second.handlers.find(event);
        if (h == it->second.handlers.end()) continue;
        TagHandler fn = h->second; // the handler may refill the text and delete its own tag
        if (fn(TagHit{t, at, global, mods})) consumed = true;
        // The widget is gone, so no member may be used; the event counts as handled.
        if (!self) return true;
        if (consumed) break;
    }
    return consumed;
}

bool TaggedText::simulate_tag_event(const QString &index, TagEvent event) {
    // There is no pointer here, so handlers get a global position of (0, 0) and no modifiers.
    return dispatch(resolve(index), event, QPoint(), Qt::NoModifier);
}

void TaggedText::mousePressEvent(QMouseEvent *e) {
    // pos_at_point() has to see the current layout. A press that a handler consumes does not reach
    // QTextEdit, so it moves neither the cursor nor the selection.
    flush_edits();
    TagEvent ev = TagEvent::Click;
    if (e->button() == Qt::RightButton) ev = TagEvent::RightClick;
    else if (e->button() == Qt::MiddleButton) ev = TagEvent::MiddleClick;
    else if (e->button() != Qt::LeftButton) return QTextEdit::mousePressEvent(e);
    QPointer<TaggedText> self(this);
    if (dispatch(pos_at_point(e->position().toPoint()), ev, e->globalPosition().toPoint(), e->modifiers())) {
        e->accept();
        // The press is usually followed by a context menu event, which would open a menu although
        // a tag has handled the click. contextMenuEvent() clears the flag.
        if (self && ev == TagEvent::RightClick) swallow_context_menu_ = true;
        return;
    }
    if (self) QTextEdit::mousePressEvent(e);
}

void TaggedText::mouseDoubleClickEvent(QMouseEvent *e) {
    flush_edits();
    QPointer<TaggedText> self(this);
    if (e->button() == Qt::LeftButton && dispatch(pos_at_point(e->position().toPoint()), TagEvent::DoubleClick,
                                                  e->globalPosition().toPoint(), e->modifiers())) {
        e->accept();
        return;
    }
    if (self) QTextEdit::mouseDoubleClickEvent(e);
}

void TaggedText::mouseMoveEvent(QMouseEvent *e) {
    flush_edits();
    QTextEdit::mouseMoveEvent(e);
    update_hover(pos_at_point(e->position().toPoint()), e->globalPosition().toPoint());
}

void TaggedText::leaveEvent(QEvent *e) {
    QTextEdit::leaveEvent(e);
    // A position of -1 has no tags, so every tag still hovered gets its Leave and the cursor shape
    // goes back to the default.
    update_hover(-1, QPoint());
}

// Compares the tags under the pointer with those of the last call and sends Leave before Enter.
// Going from {a, b} to {b, c} sends Leave for a and Enter for c; b hears nothing.
void TaggedText::update_hover(int pos, const QPoint &global) {
    QStringList now = tags_at(pos);
    sort_by_priority(now);
    const QStringList before = hover_tags_;
    // Stored before the handlers run, so a handler that leads back here compares with the new
    // state and does not send the same events again.
    hover_tags_ = now;
    QPointer<TaggedText> self(this);
    for (const QString &t : before)
        if (!now.contains(t) && self) dispatch_single(t, TagEvent::Leave, pos, global);
    for (const QString &t : now)
        if (!before.contains(t) && self) dispatch_single(t, TagEvent::Enter, pos, global);
    if (!self) return;
    // The list goes from low to high priority, so the last tag with a cursor shape wins. It reads
    // hover_tags_ again because a handler may have cleared or changed it.
    std::optional<Qt::CursorShape> shape;
    for (const QString &t : hover_tags_)
        if (auto it = tags_.find(t); it != tags_.end() && it->second.style.cursor) shape = it->second.style.cursor;
    viewport()->setCursor(shape.value_or(Qt::IBeamCursor));
}

void TaggedText::dispatch_single(const QString &tag, TagEvent event, int pos, const QPoint &global) {
    auto it = tags_.find(tag);
    if (it == tags_.end()) return;
    auto h = it->second.handlers.find(event);
    if (h == it->second.handlers.end()) return;
    // Copied because the handler may delete its own tag. Its result is ignored, since Enter and
    // Leave concern each tag by itself.
    TagHandler fn = h->second;
    // When the pointer is on no text, pos is -1 and the hit names the start of the document.
    fn(TagHit{tag, index_of_pos(std::max(pos, 0)), global, Qt::NoModifier});
}

void TaggedText::set_edit_filter(EditFilter filter, EditDone done) {
    filter_ = std::move(filter);
    done_ = std::move(done);
}

void TaggedText::unfiltered(const std::function<void()> &fn) {
    // A count rather than a flag, so calls can nest. It is lowered on an exception too, or the
    // filter would stay off from then on.
    ++unfiltered_;
    try {
        fn();
    } catch (...) {
        --unfiltered_;
        throw;
    }
    --unfiltered_;
}

// Needs a filter to be set. Any verdict but Allow stops the edit, but only Refuse beeps.
EditVerdict TaggedText::ask(const EditRequest &request) const {
    const EditVerdict verdict = filter_(request);
    if (verdict == EditVerdict::Refuse) QApplication::beep();
    return verdict;
}

QString TaggedText::normal_text(const QString &text) const {
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(u'\r', u'\n');
    return normal;
}

// Replacing a selection takes two questions, first the deletion and then the insertion at its
// start, and both must be allowed. Neither edit has happened yet, so the indexes refer to the old
// text.
bool TaggedText::ask_user_edit(const std::optional<std::pair<int, int>> &deletion, const QString &insertion) {
    if (!filter_ || unfiltered_) return true;
    if (deletion && deletion->second > deletion->first &&
        ask({EditRequest::Kind::Delete, index_of_pos(deletion->first), index_of_pos(deletion->second), {}}) !=
            EditVerdict::Allow)
        return false;
    if (!insertion.isEmpty()) {
        const int at = deletion ? deletion->first : textCursor().position();
        if (ask({EditRequest::Kind::Insert, index_of_pos(at), index_of_pos(at), insertion}) != EditVerdict::Allow)
            return false;
    }
    return true;
}

// To be called after the edit, while the text cursor stands behind the new text: its position
// gives the end of the range. The start is still valid because nothing before pos has changed.
void TaggedText::finish_user_insert(int pos, const QString &text) {
    if (!done_ || text.isEmpty()) return;
    const TextIndex at = index_of_pos(pos);
    done_({EditRequest::Kind::Insert, at, at, text}, {at, index_of_pos(textCursor().position())});
}

void TaggedText::delete_via_filter(int from, int to) {
    if (to <= from) return;
    if (!ask_user_edit(std::make_pair(from, to), {})) return;
    QTextCursor c = textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    setTextCursor(c);
    // Both ends are the same index here, since the deleted text no longer exists.
    if (done_) done_({EditRequest::Kind::Delete, index_of_pos(from), index_of_pos(from), {}}, {});
}

void TaggedText::insertFromMimeData(const QMimeData *source) {
    // Pasted and dropped content arrives here. With a filter at work only the plain text of the
    // data is used, so the filter sees just what will be inserted.
    if (!filter_ || unfiltered_ || isReadOnly() || !source) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    const QString text = normal_text(source->text());
    const QTextCursor c = textCursor();
    std::optional<std::pair<int, int>> deletion;
    if (c.hasSelection()) deletion = std::make_pair(c.selectionStart(), c.selectionEnd());
    if (text.isEmpty() || !ask_user_edit(deletion, text)) return;
    const int at = deletion ? deletion->first : c.position();
    QTextCursor edit = textCursor();
    // Replaces the selection if there is one, so the deletion asked about above needs no step of
    // its own.
    edit.insertText(text);
    setTextCursor(edit);
    finish_user_insert(at, text);
}

void TaggedText::dropEvent(QDropEvent *e) {
    // A move inside the view would delete its source past the filter: drops only copy.
    if (filter_ && e->source() == this) e->setDropAction(Qt::CopyAction);
    QTextEdit::dropEvent(e);
}

void TaggedText::inputMethodEvent(QInputMethodEvent *e) {
    // Without committed text the event only updates the composition, which is not yet part of the
    // document and needs no question.
    if (!filter_ || unfiltered_ || isReadOnly() || e->commitString().isEmpty()) {
        QTextEdit::inputMethodEvent(e);
        return;
    }
    const QTextCursor c = textCursor();
    std::optional<std::pair<int, int>> deletion;
    if (c.hasSelection()) deletion = std::make_pair(c.selectionStart(), c.selectionEnd());
    const int at = deletion ? deletion->first : c.position();
    if (!ask_user_edit(deletion, e->commitString())) {
        // An event without text ends the composition, so the refused characters don't stay on
        // screen as unfinished input.
        QInputMethodEvent without(QString(), {});
        QTextEdit::inputMethodEvent(&without);
        e->accept();
        return;
    }
    const QString committed = e->commitString();
    QTextEdit::inputMethodEvent(e);
    finish_user_insert(at, committed);
}

void TaggedText::keyPressEvent(QKeyEvent *e) {
    flush_edits();
    // Works out what a key would change and asks before the text is touched. handled stays true
    // after a refusal too, so the key does not reach QTextEdit by another way.
    if (filter_ && !unfiltered_ && !isReadOnly()) {
        QTextCursor c = textCursor();
        const bool selected = c.hasSelection();
        const int a = c.selectionStart(), b = c.selectionEnd(), pos = c.position();
        // Tries the movement on a copy of the cursor, so the visible one stays put, and returns
        // the span crossed with the smaller position first.
        auto moved = [&](QTextCursor::MoveOperation op) {
            QTextCursor m = textCursor();
            m.clearSelection();
            m.movePosition(op, QTextCursor::KeepAnchor);
            return std::make_pair(std::min(m.anchor(), m.position()), std::max(m.anchor(), m.position()));
        };
        std::optional<std::pair<int, int>> deletion;
        bool handled = true;
        if (e->matches(QKeySequence::Cut)) {
            if (selected && ask_user_edit(std::make_pair(a, b), {})) {
                // The clipboard is written only once the deletion is allowed. Qt separates the
                // lines of a selection with the paragraph separator, so they are turned into
                // newlines.
                QApplication::clipboard()->setText(c.selectedText().replace(QChar::ParagraphSeparator, u'\n'));
                c.removeSelectedText();
                setTextCursor(c);
                if (done_) done_({EditRequest::Kind::Delete, index_of_pos(a), index_of_pos(a), {}}, {});
            }
        } else if (e->matches(QKeySequence::Paste)) {
            handled = false; // reaches insertFromMimeData
        } else if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete ||
                   e->matches(QKeySequence::DeleteStartOfWord) || e->matches(QKeySequence::DeleteEndOfWord) ||
                   e->matches(QKeySequence::DeleteEndOfLine) || e->matches(QKeySequence::DeleteCompleteLine)) {
            // A selection takes precedence: the key then deletes just that, whatever it would
            // delete otherwise.
            if (selected) deletion = std::make_pair(a, b);
            else if (e->matches(QKeySequence::DeleteStartOfWord)) deletion = moved(QTextCursor::PreviousWord);
            else if (e->matches(QKeySequence::DeleteEndOfWord)) deletion = moved(QTextCursor::NextWord);
            else if (e->matches(QKeySequence::DeleteEndOfLine)) deletion = moved(QTextCursor::EndOfBlock);
            else if (e->matches(QKeySequence::DeleteCompleteLine)) {
                // Covers the line's text but not its newline, so the line stays behind empty.
                QTextCursor m = textCursor();
                m.movePosition(QTextCursor::StartOfBlock);
                m.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                deletion = std::make_pair(m.anchor(), m.position());
            } else if (e->key() == Qt::Key_Backspace) deletion = std::make_pair(step_chars(pos, -1), pos);
            else deletion = std::make_pair(pos, std::min(step_chars(pos, 1), end_pos() - 1));
            // The range is empty for Backspace at the start, Delete at the end or an empty line,
            // and the filter is not asked then.
            if (deletion->second > deletion->first) delete_via_filter(deletion->first, deletion->second);
        } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            if (selected) deletion = std::make_pair(a, b);
            if (ask_user_edit(deletion, QStringLiteral("\n"))) {
                // Taken before the key is handled, which moves the cursor. With a selection the
                // new text starts where the selection did.
                const int at = selected ? a : pos;
                QTextEdit::keyPressEvent(e);
                finish_user_insert(at, QStringLiteral("\n"));
            }
        } else if (!e->text().isEmpty() && e->text().front().isPrint() &&
                   !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
            if (selected) deletion = std::make_pair(a, b);
            if (ask_user_edit(deletion, e->text())) {
                const int at = selected ? a : pos;
                QTextEdit::keyPressEvent(e);
                finish_user_insert(at, e->text());
            }
        } else {
            // Keys that don't edit, such as arrows, and shortcuts such as undo go on to the code
            // below.
            handled = false;
        }
        if (handled) {
            e->accept();
            return;
        }
    }
    // Goes through edit_undo() because the base class knows nothing of the separators and would
    // spend a key press on a step without visible effect.
    if (e->matches(QKeySequence::Undo) && !isReadOnly()) {
        edit_undo();
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::Redo) && !isReadOnly()) {
        edit_redo();
        e->accept();
        return;
    }
    QTextEdit::keyPressEvent(e);
}

void TaggedText::contextMenuEvent(QContextMenuEvent *e) {
    flush_edits();
    // Holds for one event only, so a later menu opens again.
    if (swallow_context_menu_) {
        swallow_context_menu_ = false;
        e->accept();
        return;
    }
    if (filter_) {
        // The standard menu's Cut and Delete would bypass the filter.
        QMenu menu(this);
        const bool editable = !isReadOnly();
        const bool selected = textCursor().hasSelection();
        menu.addAction(tr("Cut"), this,
                       [this] {
                           // Cut goes through keyPressEvent(), so the filter is asked just as for
                           // the key. Paste below needs no such detour, as it ends in
                           // insertFromMimeData().
                           QKeyEvent cut(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier);
                           keyPressEvent(&cut);
                       })
            ->setEnabled(editable && selected);
        menu.addAction(tr("Copy"), this, &QTextEdit::copy)->setEnabled(selected);
        menu.addAction(tr("Paste"), this, &QTextEdit::paste)->setEnabled(editable && canPaste());
        menu.addSeparator();
        menu.addAction(tr("Select All"), this, &QTextEdit::selectAll);
        menu.exec(e->globalPos());
        e->accept();
        return;
    }
    QTextEdit::contextMenuEvent(e);
}

} // namespace eklo::toolkit
