/*
 * Turns one page's text into stacked widgets, and builds each diagram's board only when it comes
 * near the viewport. The page cuts its text into sections, makes a block or row for each, and then
 * works in delayed layout passes. A pass sizes and stacks the items first, then loads the blocks
 * near the view. Loading changes heights, so it leads to another pass until nothing near the view
 * is left to load. Scrolling, resizing and placement changes feed the same pass, which is guarded
 * by the page's pending, running and destroyed flags.
 */
#include "eklo_book/editor/profiles/inline_diagram_page.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/tagged_text.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace eklo::book::inline_page {
namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.inline_diagram_page"));
    return logger;
}

constexpr int LAYOUT_DELAY_MS = 40;
constexpr int NEAR_VIEW_PX = 200;
constexpr int MAX_BOARD_WIDTH = 340;
// The least width left for text beside a board. At the full board width of 340, a block wraps from
// a width of 570 upwards.
constexpr int WRAP_MIN_TEXT = 230;
constexpr int WRAP_GAP = 14;
// Height reserved for a card whose board is not built. It keeps later blocks about as far down the
// page as they will end up, so they don't crowd into the view and load early.
constexpr int UNLOADED_BOARD_HEIGHT = 370;
constexpr int SCROLL_UNIT_PX = 20;

// Drops line breaks at both ends but leaves spaces alone, so "\n\n  abc\n" becomes "  abc" and an
// indented first line keeps its indent.
QString strip_line_breaks(QString text) {
    while (!text.isEmpty() && (text.front() == QLatin1Char('\n') || text.front() == QLatin1Char('\r')))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == QLatin1Char('\n') || text.back() == QLatin1Char('\r'))) text.chop(1);
    return text;
}

QLabel *wrapped_label(QWidget *parent, const QString &text, int wrap) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setMaximumWidth(wrap);
    return label;
}

} // namespace

// Without a book or a current page the list is empty, and diagram_data then keeps the ranges found
// in the diagram's own record.
QList<Placement> InlinePageOwner::load_page_placements() {
    if (!book_id() || !current_page()) return {};
    return load_placements(*book_id(), *current_page(), *current_page(), false);
}

// ---------------------------------------------------------------- blocks

DiagramTextBlock::DiagramTextBlock(InlineDiagramPage &page_, std::optional<int> index_, const QString &caption,
                                   const QString &text_, QWidget *master)
    : QWidget(master ? master : page_.body), page(page_), index(index_), text(strip_line_breaks(text_)) {
    // The state must be known before the card is built, because _build_card adds the Solve button
    // from it. If the owner throws, the state stays unset and the block goes on as an ordinary
    // diagram.
    if (index) {
        try {
            problem_state = page.owner.problem_state(page.diagrams[*index]);
        } catch (const std::exception &e) {
            log().warning(QStringLiteral("Problem state unavailable: ") + core::error_text(e));
        }
        _build_card(caption);
    }
    if (!text.isEmpty()) {
        // The text beside a card is made when a layout first wraps: most blocks never need it.
        rest = _text_widget();
        _render(*rest);
        rendered_rest_ = true;
    }
}

// The widget never scrolls by itself: layout gives it a height measured from its document. The
// zero document margin lets line positions be compared directly with board pixels when the text is
// split. It stays hidden until a layout places it, and its viewport is watched as well because
// wheel events arrive there.
toolkit::TaggedText *DiagramTextBlock::_text_widget() {
    auto *w = new toolkit::TaggedText(this);
    w->setFrameShape(QFrame::NoFrame);
    w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w->setLineWrapMode(QTextEdit::WidgetWidth);
    w->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    w->document()->setDocumentMargin(0);
    w->setFont(QFont(page.owner.font_family(), page.owner.font_size()));
    w->hide();
    page._watch_wheel(w);
    page._watch_wheel(w->viewport());
    return w;
}

DiagramTextBlock::~DiagramTextBlock() = default;

// Rebuilds the widget's whole text from the block's source. Layout relies on this to restore text
// that an earlier wrapping layout cut away.
void DiagramTextBlock::_render(toolkit::TaggedText &widget) {
    widget.set_read_only(false);
    widget.clear_content();
    page.owner.configure_markup_tags(widget);
    page.owner.apply_text_style_profile(widget);
    page._render(widget, text);
    widget.set_read_only(true);
    widget.flush_edits();
}

// Needs a block with an index. The title falls back from the caption to the diagram's name and
// then to its place counted from one, so index 0 gives "Diagram 1".
void DiagramTextBlock::_build_card(const QString &caption) {
    const PageDiagram &diagram = page.diagrams[*index];
    card = new QWidget(this);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QString title = caption.trimmed();
    if (title.isEmpty() && diagram.name) title = *diagram.name;
    if (title.isEmpty()) title = QStringLiteral("Diagram %1").arg(*index + 1);
    column->addWidget(wrapped_label(card, title, 320));
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    const int i = *index;
    if (page.owner.placement_editable()) {
        position = new QComboBox(card);
        position->addItems(PLACEMENTS);
        position->setCurrentText(page.placement(i));
        position->setMinimumContentsLength(10);
        position->setFocusPolicy(Qt::NoFocus);
        // textActivated fires for a user's choice and not for setCurrentText, so filling in the
        // stored placement above does not save it again.
        connect(position, &QComboBox::textActivated, this,
                [this, i](const QString &value) { page._placement_changed(i, value); });
        row->addWidget(position);
    }
    auto *action = new QPushButton(page.owner.inline_action_label(), card);
    action->setFocusPolicy(Qt::NoFocus);
    // The lambda holds its own copy of the diagram, so a later click does not depend on the local
    // reference.
    connect(action, &QPushButton::clicked, this, [this, diagram, i] { page.owner.open_diagram(diagram, i); });
    row->addWidget(action);
    if (problem_state == QLatin1String("problem")) {
        auto *solve = new QPushButton(QStringLiteral("Solve"), card);
        solve->setFocusPolicy(Qt::NoFocus);
        connect(solve, &QPushButton::clicked, this, [this, diagram] { page.owner.solve_problem(diagram); });
        row->addWidget(solve);
    }
    row->addStretch(1);
    column->addLayout(row);
    placeholder = wrapped_label(card, QStringLiteral("Loading diagram\u2026"), 300);
    column->addWidget(placeholder);
    column->addStretch(1);
    page._watch_wheel(card);
}

void DiagramTextBlock::load() {
    if (loaded || !index || !card) return;
    // Set before the work starts, so a board that fails is not tried again on each later pass. The
    // Show answer button is what clears it.
    loaded = true;
    const PageDiagram diagram = page.diagrams[*index];
    auto *column = static_cast<QVBoxLayout *>(card->layout());
    // A hidden answer gets a note and a button instead of a board. The block still counts as
    // loaded, so layout passes leave it alone until the user asks for the answer.
    if (problem_state == QLatin1String("hidden")) {
        placeholder->setText(QStringLiteral("Answer hidden until the problem is solved."));
        show_answer = new QPushButton(QStringLiteral("Show answer"), card);
        show_answer->setFocusPolicy(Qt::NoFocus);
        column->insertWidget(column->indexOf(placeholder) + 1, show_answer, 0, Qt::AlignLeft);
        // A refusal from the owner leaves the note in place. Otherwise the state must be cleared
        // before load runs again, or it would take the hidden branch once more. The button is
        // removed with deleteLater because its own click signal is still being handled.
        connect(show_answer, &QPushButton::clicked, this, [this, diagram] {
            if (!page.owner.reveal_answer(diagram)) return;
            show_answer->deleteLater();
            show_answer = nullptr;
            problem_state.reset();
            placeholder->setText(QStringLiteral("Loading diagram\u2026"));
            loaded = false;
            forget_layout();
            load();
        });
        page.schedule();
        return;
    }
    try {
        const Diagram record = page.diagram_data(*index);
        const bool problem = problem_state == QLatin1String("problem");
        std::function<void()> opener;
        // A problem gets no opener, and double-clicking its board goes to solving instead of
        // opening a window.
        if (!problem) opener = [this] { _open_window(); };
        board = page.owner.make_board(card, record, diagram, page.language, opener);
        // Turning a missing board into an exception lets it share the error path below, which
        // shows the reason in the placeholder.
        if (!board) throw core::RuntimeError(QStringLiteral("No board viewer"));
        ++page.boards_built;
        if (toolkit::BoolVar *coordinates = page.owner.diagram_coordinates())
            board->set_coordinates(coordinates->get());
        QWidget *shown = board->widget();
        column->replaceWidget(placeholder, shown);
        placeholder->hide();
        placeholder->deleteLater();
        // The null pointer tells the error path that the label has already given way to the board.
        placeholder = nullptr;
        board->on_double_click([this, diagram, problem] {
            if (problem) page.owner.solve_problem(diagram);
            else _open_window();
        });
        page._watch_wheel(shown);
        for (QWidget *w : board->wheel_widgets()) page._watch_wheel(w);
        shown->show();
    } catch (const std::exception &e) {
        log().warning(
            QStringLiteral("Cannot display inline diagram %1: %2").arg(diagram.dia_id).arg(core::error_text(e)));
        // A failure after the board was made removes its widget and clears the pointer, so layout
        // goes back to treating the card as one without a board.
        if (board) {
            board->widget()->deleteLater();
            board = nullptr;
        }
        if (placeholder) {
            placeholder->setText(QStringLiteral("Diagram unavailable: ") + core::error_text(e));
            placeholder->setMaximumWidth(300);
        }
    }
    // When a page layout pass called load, this schedule does nothing, since the pass is still
    // running; that pass asks for the next one itself. The call matters when load runs from the
    // Show answer button.
    forget_layout();
    page.schedule();
}

// Stops automatic play before reading the move, so the window opens at the position the card is
// left showing. Without a board no move is passed.
void DiagramTextBlock::_open_window() {
    std::optional<int> move;
    if (board) {
        board->stop_auto();
        move = board->shown_move();
    }
    page.open_window(*index, move);
}

// Sets the width on the document too, so that the height is measured for this width. Rounding up
// keeps the last line whole: 40.2 becomes 41. Both sizes are at least 1.
int DiagramTextBlock::_text_height(toolkit::TaggedText &widget, int w) {
    widget.setFixedWidth(std::max(1, w));
    widget.flush_edits();
    widget.document()->setTextWidth(std::max(1, w));
    const double h = widget.document()->documentLayout()->documentSize().height();
    return std::max(1, int(std::ceil(h)));
}

// The layout is activated first so that recent changes, such as a board replacing the placeholder,
// are counted. Wrapped labels make the height depend on the width, hence the height-for-width
// query.
int DiagramTextBlock::_card_height(int board_width) {
    QLayout *column = card->layout();
    column->activate();
    const int h = column->hasHeightForWidth() ? column->totalHeightForWidth(board_width)
                                              : column->totalSizeHint().height();
    return h + 4;
}

int DiagramTextBlock::layout(int w) {
    const QString placed = index ? page.placement(*index) : QString();
    const LayoutKey key{w, board != nullptr, placed};
    // An unchanged key returns the height fixed by the last layout. The key holds width, presence
    // of a board and placement; anything else that alters the height, such as board coordinates,
    // must call forget_layout first.
    if (layout_key_ == key) return height();
    layout_key_ = key;
    width = w;

    // The card takes the smallest of 340, the block's width and the board's natural width. With a
    // width of 800 and a natural width of 300, it is 300 wide.
    int board_width = card ? std::min(MAX_BOARD_WIDTH, w) : 0;
    if (board) board_width = std::min(board_width, board->natural_width());
    int board_height = 0;
    if (board) {
        board->fit_width(board_width);
        board_height = _card_height(board_width);
    } else if (card) {
        board_height = UNLOADED_BOARD_HEIGHT;
    }
    // At width 560 a 340 board leaves 220, which is under 230, so the text goes below the card
    // even when the placement asks for wrapping.
    wrapped = card && is_wrapping(placed) && w - board_width >= WRAP_MIN_TEXT;

    if (side) side->hide();
    if (rest) rest->hide();
    if (card) {
        int x = (w - board_width) / 2;
        if (wrapped) x = placed == QLatin1String("Right") ? w - board_width : 0;
        card->setGeometry(std::max(0, x), 0, board_width, board_height);
        card->show();
    }

    int total = 0;
    // This case must come first: a block with no text has neither text widget, and the branches
    // below use them.
    if (text.isEmpty()) {
        total = std::max(1, board_height) + 10;
    } else if (!wrapped) {
        // An earlier wrapping layout may have cut the start of this text, in which case it is
        // rendered again in full.
        if (!rendered_rest_) _render(*rest);
        rendered_rest_ = true;
        split = 0;
        const int h = _text_height(*rest, w);
        rest->setGeometry(0, board_height, w, h);
        rest->show();
        total = board_height + h + 10;
    } else {
        // The text beside the card ends at the display line the card's bottom row falls on; the
        // rest continues under the card at the full width.
        const int side_width = w - board_width - WRAP_GAP;
        if (!side) side = _text_widget();
        // Both widgets must hold the full text here, because the split is a character position
        // counted from its start and is applied to both documents.
        if (!rendered_side_) _render(*side);
        if (!rendered_rest_) _render(*rest);
        _text_height(*side, side_width);
        QTextDocument *doc = side->document();
        // The character count includes the closing paragraph separator, so the last valid cursor
        // position is one less.
        const int end = doc->characterCount() - 1;
        split = end;
        const double last_row = board_height - 1;
        bool found = false;
        // Looks for the first line whose bottom passes the board's last pixel row. With 20 pixel
        // lines and a board height of 300, the line from 280 to 300 just fits and stays beside the
        // board. At 310, the line from 300 to 320 does not fit, so the split is at its start.
        for (QTextBlock b = doc->begin(); b.isValid() && !found; b = b.next()) {
            QTextLayout *tl = b.layout();
            for (int i = 0; i < tl->lineCount(); ++i) {
                const QTextLine line = tl->lineAt(i);
                const double top = tl->position().y() + line.y();
                const double bottom = top + line.height();
                if (bottom <= last_row) continue;
                split = b.position() + line.textStart();
                if (top <= last_row && bottom <= board_height) split += line.textLength();
                found = true;
                break;
            }
        }
        split = std::min(split, end);
        // If the whole text fits beside the board, nothing is cut here and the widget under the
        // card stays hidden.
        if (split < end) {
            QTextCursor cut(doc);
            cut.setPosition(split);
            cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cut.removeSelectedText();
        }
        // The side text may now be cut, and another width would split it elsewhere, so the next
        // wrapping layout renders it afresh.
        rendered_side_ = false;
        const int x = placed == QLatin1String("Right") ? 0 : board_width + WRAP_GAP;
        side->setGeometry(x, 0, side_width, board_height);
        side->show();
        int rest_height = 0;
        // Removes from the lower widget the characters kept beside the board, so that the two
        // together show the text once. The cleared flag makes the next layout restore it.
        if (split < end) {
            QTextCursor cut(rest->document());
            cut.setPosition(0);
            cut.setPosition(split, QTextCursor::KeepAnchor);
            cut.removeSelectedText();
            rendered_rest_ = false;
            rest_height = _text_height(*rest, w);
        }
        rest->setGeometry(0, board_height, w, std::max(1, rest_height));
        if (rest_height > 0) rest->show();
        total = board_height + rest_height + 10;
    }
    setFixedHeight(total);
    return total;
}

// ---------------------------------------------------------------- rows

DiagramRow::DiagramRow(InlineDiagramPage &page, int size_, const QList<TextSection> &sections)
    : QWidget(page.body), size(size_) {
    cards = new QWidget(this);
    QString joined;
    for (const TextSection &s : sections) {
        blocks << new DiagramTextBlock(page, s.index, s.caption, QString(), cards);
        joined += s.text;
    }
    if (!joined.trimmed().isEmpty()) text = new DiagramTextBlock(page, std::nullopt, QString(), joined, this);
}

// Columns are sized for a full row even when cards are missing, and the cards present are centred.
// For width 800 and size 3, a column is (800 - 24) / 3 = 258; two cards then use 528 and start at
// 136.
int DiagramRow::layout(int width) {
    const int column = std::max(60, (width - GAP * (size - 1)) / size);
    const int n = int(blocks.size());
    const int used = n * column + GAP * (n - 1);
    int x = std::max(0, (width - used) / 2);
    int cards_height = 0;
    for (DiagramTextBlock *block : std::as_const(blocks)) {
        const int h = block->layout(column);
        block->setGeometry(x, 0, column, h);
        block->show();
        x += column + GAP;
        // The tallest card sets where the shared text begins, so shorter neighbours leave a gap
        // instead of overlapping it.
        cards_height = std::max(cards_height, h);
    }
    cards->setGeometry(0, 0, width, cards_height);
    int text_height = 0;
    if (text) {
        text_height = text->layout(width);
        text->setGeometry(0, cards_height, width, text_height);
        text->show();
    }
    setFixedHeight(cards_height + text_height);
    return cards_height + text_height;
}

// ---------------------------------------------------------------- the page

InlineDiagramPage::InlineDiagramPage(QWidget *master, InlinePageOwner &owner_, const QString &language_,
                                     const QString &text, const QList<PageDiagram> &diagrams_)
    : QFrame(master), owner(owner_), language(language_), diagrams(diagrams_), text_(text) {
    // Must be ready before _build_blocks, which asks for placements, and those are looked up with
    // the styles found here.
    diagram_styles_ = diagram_styles(text, int(diagrams.size()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    canvas = new QScrollArea(this);
    canvas->setFrameShape(QFrame::NoFrame);
    canvas->setFocusPolicy(Qt::NoFocus);
    // The scroll area must not resize the body, because layout sets its size from the stacked
    // heights.
    canvas->setWidgetResizable(false);
    canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always shown keeps the viewport width steady. Otherwise its appearance would
    // narrow the text and could change the height again.
    canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    canvas->verticalScrollBar()->setSingleStep(SCROLL_UNIT_PX);
    QPalette white = canvas->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    canvas->setPalette(white);
    canvas->viewport()->setAutoFillBackground(true);
    canvas->viewport()->setPalette(white);
    body = new QWidget;
    body->setAutoFillBackground(true);
    body->setPalette(white);
    canvas->setWidget(body);
    row->addWidget(canvas);
    // Scrolling asks for a pass because that is where boards coming near the view are loaded.
    // Blocks whose layout key is unchanged cost little in it.
    connect(canvas->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { schedule(); });
    canvas->viewport()->installEventFilter(this);
    _build_blocks();
    schedule();
}

InlineDiagramPage::~InlineDiagramPage() {
    // Set first so that nothing can schedule another pass during teardown. The waiting one is
    // cancelled, as its callback uses this page.
    destroyed_ = true;
    if (pending_) toolkit::scheduler().cancel(pending_);
    pending_ = 0;
    _release_icons();
}

PlacedDiagram InlineDiagramPage::_placed(int index) const {
    const PageDiagram &d = diagrams[index];
    PlacedDiagram placed{index, d.dia_id, d.n_var, std::nullopt};
    if (diagram_styles_.contains(index)) placed.style = diagram_styles_.value(index);
    return placed;
}

QString InlineDiagramPage::placement(int index) { return inline_page::placement(owner, _placed(index)); }
void InlineDiagramPage::save_placement(int index, const QString &value) {
    inline_page::save_placement(owner, _placed(index), value);
}
QString InlineDiagramPage::key(int index) const { return placement_key(owner, _placed(index)); }
QString InlineDiagramPage::short_key(int index) const { return placement_short_key(owner, index); }

// Creates the items in page order. Neighbouring sections with the same row size are gathered into
// one row until it is full: four diagrams of row size 3 give a row of three and a row of one.
void InlineDiagramPage::_build_blocks() {
    QList<TextSection> pending;
    int pending_size = 0;
    auto close_row = [&] {
        if (pending.isEmpty()) return;
        auto *row = new DiagramRow(*this, pending_size, pending);
        items << row;
        blocks << row->blocks;
        if (row->text) blocks << row->text;
        pending.clear();
    };
    for (const TextSection &s : sections(text_, int(diagrams.size()))) {
        if (s.index) {
            if (const std::optional<int> n = row_size(placement(*s.index))) {
                // A different row size or a full row starts a new one.
                if (!pending.isEmpty() && (pending_size != *n || pending.size() >= pending_size)) close_row();
                pending << s;
                pending_size = *n;
                continue;
            }
        }
        // An open row must be closed before an ordinary block is added, or the block would come
        // ahead of the diagrams before it.
        close_row();
        auto *block = new DiagramTextBlock(*this, s.index, s.caption, s.text, body);
        items << block;
        blocks << block;
    }
    close_row();
}

// Entries beyond the old list sizes are taken as this page's own, which relies on the owner
// appending to its lists. Their addresses are remembered for _release_icons.
void InlineDiagramPage::_render(toolkit::TaggedText &widget, const QString &text) {
    QVariantList *icons = owner.icon_refs();
    QList<QPointer<QWidget>> *markers = owner.embedded_marker_widgets();
    const qsizetype icons_before = icons ? icons->size() : 0;
    const qsizetype markers_before = markers ? markers->size() : 0;
    owner.insert_markup_to_widget(widget, text, diagrams);
    if (icons)
        for (qsizetype i = icons_before; i < icons->size(); ++i) icons_.insert((*icons)[i].constData());
    if (markers)
        for (qsizetype i = markers_before; i < markers->size(); ++i) markers_.insert((*markers)[i].data());
}

// Takes out of the owner's lists what this page added and leaves other entries there, apart from
// markers whose widget is already gone. The remembered addresses are just compared, not followed.
void InlineDiagramPage::_release_icons() {
    if (QVariantList *icons = owner.icon_refs()) {
        icons->erase(std::remove_if(icons->begin(), icons->end(),
                                    [this](const QVariant &v) { return icons_.count(v.constData()) > 0; }),
                     icons->end());
    }
    if (QList<QPointer<QWidget>> *markers = owner.embedded_marker_widgets()) {
        markers->removeIf([this](const QPointer<QWidget> &w) { return w.isNull() || markers_.count(w.data()) > 0; });
    }
    icons_.clear();
    markers_.clear();
}

void InlineDiagramPage::_watch_wheel(QWidget *widget) {
    if (widget) widget->installEventFilter(this);
}

bool InlineDiagramPage::eventFilter(QObject *watched, QEvent *event) {
    // Wheel turns over any watched widget are used up here, so boards and text widgets scroll the
    // page and not themselves.
    if (event->type() == QEvent::Wheel) {
        wheel(static_cast<QWheelEvent *>(event));
        return true;
    }
    if (watched == canvas->viewport() && event->type() == QEvent::Resize) schedule();
    return QFrame::eventFilter(watched, event);
}

void InlineDiagramPage::wheel(QWheelEvent *event) {
    // Qt reports 120 for one ordinary wheel notch, negative when turned down. One notch down gives
    // one unit and moves the page by 20 pixels.
    const int units = int(-event->angleDelta().y() / 120.0);
    QScrollBar *bar = canvas->verticalScrollBar();
    bar->setValue(bar->value() + units * bar->singleStep());
    event->accept();
}

// Requests made while a pass is waiting merge into it. Those made during a pass are dropped, which
// is why layout has to ask for a follow-up itself after loading blocks.
void InlineDiagramPage::schedule() {
    if (pending_ || layout_running_ || destroyed_) return;
    pending_ = toolkit::scheduler().after(this, LAYOUT_DELAY_MS, [this] { layout(); });
}

void InlineDiagramPage::layout() {
    pending_ = 0;
    if (destroyed_) return;
    layout_running_ = true;
    const int width = std::max(100, canvas->viewport()->width());
    int y = 0;
    for (QWidget *item : std::as_const(items)) {
        int h = 0;
        if (auto *row = qobject_cast<DiagramRow *>(item)) h = row->layout(width);
        else h = static_cast<DiagramTextBlock *>(item)->layout(width);
        item->setGeometry(0, y, width, h);
        item->show();
        y += h;
    }
    body->resize(width, std::max(1, y));

    const int top = canvas->verticalScrollBar()->value();
    const int bottom = top + canvas->viewport()->height();
    bool loaded_any = false;
    // Runs after all items are placed, since the test needs their final positions for this pass.
    for (DiagramTextBlock *block : std::as_const(blocks)) {
        if (!block->index || block->loaded) continue;
        // A block may sit inside a row's card container, so its position is mapped to the body
        // before it is compared with the scroll range.
        const int block_top = block->mapTo(body, QPoint(0, 0)).y();
        const int block_bottom = block_top + block->height();
        // Scrolled to 1000 with a viewport 600 high, this loads blocks touching the range from 800
        // to 1800.
        if (block_bottom >= top - NEAR_VIEW_PX && block_top <= bottom + NEAR_VIEW_PX) {
            block->load();
            loaded_any = true;
        }
    }
    layout_running_ = false;
    // New boards change block heights and may bring others near the view, so another pass follows.
    // The chain ends when a pass loads nothing.
    if (loaded_any) schedule();
}

void InlineDiagramPage::rebuild() {
    if (destroyed_) return;
    // Deleting items now would pull them from under the loops of the running pass, so the rebuild
    // is tried again a little later.
    if (layout_running_) {
        toolkit::scheduler().after(this, 20, [this] { rebuild(); });
        return;
    }
    if (pending_) toolkit::scheduler().cancel(pending_);
    pending_ = 0;
    const QList<QWidget *> old = items;
    // Both lists are emptied before the widgets are deleted, so neither holds dangling pointers.
    // Cached records and placements are kept across a rebuild.
    items.clear();
    blocks.clear();
    for (QWidget *item : old) delete item;
    _release_icons();
    _build_blocks();
    schedule();
}

// Coordinates can change a board's width, which the layout key does not cover, so each built block
// must forget its layout. Boards built later take the owner's value in load.
void InlineDiagramPage::set_coordinates(bool value) {
    for (DiagramTextBlock *block : std::as_const(blocks)) {
        if (!block->board) continue;
        block->board->set_coordinates(value);
        block->forget_layout();
    }
    schedule();
}

// The old placement must be read before the new one is saved. Entering, leaving or resizing a row
// changes the widget structure and needs a rebuild; a change such as Left to Right needs just a
// new layout. The rebuild is delayed because it deletes the combo box whose signal is being
// handled.
void InlineDiagramPage::_placement_changed(int index, const QString &value) {
    const QString previous = placement(index);
    save_placement(index, value);
    if (row_size(previous) || row_size(value)) toolkit::scheduler().after(this, 1, [this] { rebuild(); });
    else schedule();
}

Diagram InlineDiagramPage::diagram_data(int index) {
    if (owner.has_inline_diagram_data()) return owner.inline_diagram_data(index);
    const PageDiagram &diagram = diagrams.at(index);
    auto found = data_.find(diagram.dia_id);
    // An unknown diagram is cached as an empty record, so it is not looked up again and ends in
    // the missing SGF error below.
    if (found == data_.end())
        found = data_.emplace(diagram.dia_id, owner.diagram_record(diagram.dia_id).value_or(Diagram())).first;
    Diagram record = found->second;
    if (!placements_) {
        try {
            placements_ = owner.load_page_placements();
        } catch (const std::exception &) {
            log().warning(QStringLiteral("Page board bounds unavailable; using diagram dimensions"));
            // A failed load is remembered as an empty list, so it is tried once per page and
            // boards fall back to their record's own ranges.
            placements_ = QList<Placement>();
        }
    }
    // The entry must match both the place on the page and the diagram id, so a list out of step
    // with the page cannot lend its range to another diagram.
    if (index < placements_->size() && (*placements_)[index].diagram_id == diagram.dia_id) {
        const shared::BoardView &stored = (*placements_)[index].stored;
        record.col_from = stored.col_from();
        record.col_to = stored.col_to();
        record.row_from = stored.row_from();
        record.row_to = stored.row_to();
    }
    // During load this error becomes the placeholder's text; open_window passes it on to its
    // caller.
    if (record.sgf.isEmpty()) throw core::ValueError(QStringLiteral("SGF is missing"));
    return record;
}

void InlineDiagramPage::open_window(int index, std::optional<int> move) {
    owner.open_board_window(this->window(), diagram_data(index), diagrams.at(index), language, move);
}

} // namespace eklo::book::inline_page
