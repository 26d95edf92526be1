#pragma once
// A multi-line text with named tags, embedded widgets and images, marks and line.column indices,
// over QTextEdit.
//
// Indices are expressions: "3.14", "3.end", "end" (after the final newline), "insert", "sel.first",
// "sel.last", a mark name, "@x,y" (viewport pixels), each followed by any of "+5c", "-1c",
// "+2 chars", "+1l", "-1 lines", "linestart", "lineend". The text always ends with a newline, so
// get("1.0", "end-1c") is the text without it. Columns count code points (see text_index.h); an
// embedded widget or image is one position and is left out of get().
//
// Tags: a tag sets any of the TagStyle fields; where tags overlap, the one higher in the priority
// order wins (a new tag goes on top; tag_raise/tag_lower move it). Character fields apply per
// character, paragraph fields (spacing, margins, alignment) to a whole line, taken from the tags of
// its first character. Tag handlers get clicks, double clicks, right and middle clicks and the
// pointer entering and leaving the tag's text; a handler that returns true ends the event there
// (no cursor move, no selection, no context menu).
//
// The tag name "sel" stands for the selection in tag_add, tag_remove and tag_ranges.
//
// Refilling: clear_content() removes the text, destroys every embedded widget (disconnected at
// once, so none of its handlers runs again), and deletes every tag with its handlers except the
// kept ones (keep_tag: the styles a window configures once). Windows that lay out pages with
// per-page tag names therefore do not accumulate handlers. A text without undo history (undo off,
// or edit_reset since its last edit) also drops every character format of the old content, so
// refills do not pile up formats; with history the clear is undoable and the formats stay with it.
//
// Edits made in one turn of the event loop form one undo step and are laid out once, when control
// returns to the loop or when something needs the layout (geometry, scrolling, undo, events). Code
// that works on document() directly calls flush_edits() first.
//
// Read-only (set_read_only) stops the user only; the program's inserts and deletes always work.
// Tag changes are not user edits: they leave the modified flag as it was. The modified handlers
// run when the turn's edits are flushed.
#include "eklo_core/toolkit/text_index.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextObjectInterface>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace eklo::toolkit {

struct TagStyle {
    std::optional<QString> family;
    std::optional<double> size; // points
    std::optional<bool> bold, italic, underline, overstrike;
    // Kept in the text but not shown (drawn transparent at a vanishing size).
    std::optional<bool> hidden;
    std::optional<QColor> foreground, background;
    // Paragraph fields, in pixels.
    std::optional<int> spacing_above, spacing_below;
    std::optional<int> left_margin_first, left_margin_rest, right_margin;
    std::optional<Qt::Alignment> alignment;
    std::optional<Qt::CursorShape> cursor; // shown while the pointer is over the tag
};

enum class TagEvent { Click, DoubleClick, RightClick, MiddleClick, Enter, Leave };

struct TagHit {
    QString tag;
    TextIndex index; // the character under the pointer
    QPoint global_pos;
    Qt::KeyboardModifiers modifiers;
};
// Returns true when the event goes no further.
using TagHandler = std::function<bool(const TagHit &)>;

struct TextRange {
    TextIndex first, last; // last is just past the range
    bool operator==(const TextRange &) const = default;
};

enum class MarkGravity { Right, Left };

// One edit as the filter sees it: a deletion of [first, last), or an insertion of text at first
// (last == first). A replacement (typing over a selection, pasting over one) is a deletion
// followed by an insertion, each asked for.
struct EditRequest {
    enum class Kind { Insert, Delete } kind = Kind::Insert;
    TextIndex first, last;
    QString text;
};
enum class EditVerdict { Allow, Refuse /* with the bell */, RefuseSilently };
using EditFilter = std::function<EditVerdict(const EditRequest &)>;
// After an allowed edit: for an insertion, the range the new characters now occupy.
using EditDone = std::function<void(const EditRequest &, const TextRange &inserted)>;

class TaggedText : public QTextEdit, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit TaggedText(QWidget *parent = nullptr);
    ~TaggedText() override;

    // --- content
    void insert(const QString &index, const QString &text, const QStringList &tags = {});
    void append_text(const QString &text, const QStringList &tags = {}) { insert(QStringLiteral("end"), text, tags); }
    // Deletes [from, to); an empty to deletes the one character at from.
    void remove(const QString &from, const QString &to = QString());
    QString get(const QString &from = QStringLiteral("1.0"), const QString &to = QStringLiteral("end")) const;
    void clear_content();

    // --- indices
    TextIndex index(const QString &expr) const;
    // The line count, without the empty line after the final newline.
    int line_count() const;
    // The index of a UTF-16 offset into get("1.0", "end"), skipping embedded objects.
    TextIndex index_of_offset(int offset) const;
    // Viewport rectangle of the character at the index (empty when it is not laid out).
    QRect char_rect(const QString &index) const;

    // --- tags
    void tag_configure(const QString &name, const TagStyle &style);
    std::optional<TagStyle> tag_style(const QString &name) const;
    void keep_tag(const QString &name);
    void tag_add(const QString &name, const QString &from, const QString &to = QString());
    void tag_remove(const QString &name, const QString &from, const QString &to = QString());
    void tag_delete(const QString &name);
    QList<TextRange> tag_ranges(const QString &name) const;
    std::optional<TextRange> tag_next_range(const QString &name, const QString &from,
                                            const QString &to = QStringLiteral("end")) const;
    // Every tag in priority order (lowest first), or the tags of the character at index.
    QStringList tag_names(const QString &index = QString()) const;
    void tag_raise(const QString &name, const QString &above = QString());
    void tag_lower(const QString &name, const QString &below = QString());
    // Binding the same event again replaces the handler.
    void tag_bind(const QString &name, TagEvent event, TagHandler handler);
    void tag_unbind(const QString &name, TagEvent event);
    // Viewport rectangle of the first character of the tag's first range.
    QRect tag_rect(const QString &name) const;
    int tag_count() const { return int(order_.size()); }
    int binding_count() const;

    // --- embedded objects (one position each, no tags)
    // Takes ownership. The widget keeps its size (its size hint when never resized), is centred on
    // its line and moves with the text. Deleting its position destroys it.
    void insert_widget(const QString &index, QWidget *widget, int padx = 0, int pady = 0);
    void insert_image(const QString &index, const QImage &image, int padx = 0, int pady = 0);
    int embedded_count() const { return int(objects_.size()); }
    QList<QWidget *> embedded_widgets() const;
    // Position of an embedded widget (nullopt when it is not embedded here).
    std::optional<TextIndex> widget_index(const QWidget *widget) const;

    // --- marks, selection, view
    void mark_set(const QString &name, const QString &index, MarkGravity gravity = MarkGravity::Right);
    void mark_unset(const QString &name);
    QStringList mark_names() const;
    std::optional<TextRange> selection() const;
    void set_selection(const QString &from, const QString &to);
    void clear_selection();
    QString selected_text() const;
    void see(const QString &index);
    // Fraction of the document above the top of the view, and scrolling to one.
    double yview_top() const;
    void yview_moveto(double fraction);

    // --- editing state
    void set_read_only(bool on);
    bool modified() const;
    void set_modified(bool on);
    // Called with the new flag each time the flag changes (edits set it, set_modified clears it).
    void on_modified_changed(QObject *owner, std::function<void(bool)> fn);
    void set_undo(bool on);
    // Ends the current undo step: typing after it is undone separately.
    void edit_separator();
    void edit_undo();
    void edit_redo();
    void edit_reset();
    // Runs fn as one undo step.
    void edit_block(const std::function<void()> &fn);

    // Every insert and delete, whoever asks (keys, clipboard, drop, input method, context menu,
    // insert() and remove()), passes the filter first; clear_content() and embedded objects do not.
    void set_edit_filter(EditFilter filter, EditDone done = {});
    // Runs fn with the filter switched off (loading a content).
    void unfiltered(const std::function<void()> &fn);

    // Ends the edit step the program's changes of this turn are collected in.
    void flush_edits() const;

    // Sends a tag event as the mouse would (tests, keyboard activation).
    bool simulate_tag_event(const QString &index, TagEvent event);

    // QTextObjectInterface: the space of embedded objects, and the drawing of images.
    QSizeF intrinsicSize(QTextDocument *doc, int pos, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int pos,
                    const QTextFormat &format) override;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;
    void dropEvent(QDropEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    struct Tag {
        TagStyle style;
        bool kept = false;
        bool used = false;
        std::map<TagEvent, TagHandler> handlers;
    };
    struct Embedded {
        QPointer<QWidget> widget;
        QImage image;
        QSize size; // including padding
        int padx = 0, pady = 0;
        QTextCursor at; // just before the object; moves with edits
    };
    struct Mark {
        QTextCursor at;
    };

    // Document positions: 0 .. characterCount(); characterCount()-1 is the final newline, and
    // characterCount() is "end".
    int resolve(const QString &expr) const;
    int end_pos() const;
    int pos_of(int line, int column) const;
    int pos_of_line_end(int line) const;
    TextIndex index_of_pos(int pos) const;
    int step_chars(int pos, int n) const;
    int pos_at_point(const QPoint &viewport_point) const;
    QRect rect_of_pos(int pos) const;
    std::vector<std::pair<int, int>> ranges_of(const QString &tag) const;
    QStringList tags_at(int pos) const;
    std::optional<qint64> object_at(int pos) const;
    QStringList newline_tags(const QTextBlock &block) const;

    Tag &tag_entry(const QString &name);
    void change_tags(int from, int to, const std::function<bool(QStringList &)> &edit);
    QTextCharFormat char_format_for(const QStringList &tags);
    void apply_block_formats(int from_block, int to_block);
    void refresh_all_formats();
    void sort_by_priority(QStringList &tags) const;
    int priority(const QString &tag) const;

    void insert_object(int pos, Embedded entry);
    void drop_object(qint64 id);
    void check_objects();
    void schedule_placement();
    void place_objects();

    bool dispatch(int pos, TagEvent event, const QPoint &global, Qt::KeyboardModifiers mods);
    void update_hover(int pos, const QPoint &global);
    void dispatch_single(const QString &tag, TagEvent event, int pos, const QPoint &global);
    // Runs fn without reporting the modified flag's changes it causes.
    void quietly(const std::function<void()> &fn);
    // Opens this turn's edit step; content = true for changes of the text itself.
    void open_batch(bool content);

    // The user's edit at the cursor: the selection's deletion (if any), then the insertion.
    bool ask_user_edit(const std::optional<std::pair<int, int>> &deletion, const QString &insertion);
    void finish_user_insert(int pos, const QString &text);
    EditVerdict ask(const EditRequest &request) const;
    void delete_via_filter(int from, int to);
    QString normal_text(const QString &text) const;

    EditFilter filter_;
    EditDone done_;
    int unfiltered_ = 0;
    std::map<QString, Tag> tags_;
    std::vector<QString> order_; // priority, lowest first
    std::map<QString, QTextCharFormat> format_cache_;
    std::map<qint64, Embedded> objects_;
    qint64 next_object_ = 1;
    std::map<QString, Mark> marks_;
    std::set<int> separators_;
    mutable std::optional<QTextCursor>
        batch_; // open edit step of this turn's program edits   // undo step counts whose top step is a separator
    QStringList hover_tags_;
    bool swallow_context_menu_ = false;
    bool placement_pending_ = false;
    mutable int quiet_ = 0;
    mutable bool batch_content_ = false; // the open step changes text, not only tags
    mutable bool modified_before_batch_ = false;
    mutable bool batch_sets_modified_ = false; // the open step follows a reset of the document
    bool reported_modified_ = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void(bool)>>> modified_handlers_;
};

} // namespace eklo::toolkit
