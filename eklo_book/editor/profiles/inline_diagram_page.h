#pragma once
// The inline diagram page: one page text in one language as a scrollable column of blocks, each
// diagram a card (caption, placement choice, buttons, board) followed by its text, which flows
// beside the board for "Left" and "Right"; row placements line up two to five cards across.
// Boards are made only when their block comes near the visible part of the page.
//
// The page serves several owners (the reader's main window, the book editor's text window), so
// that editor and reader lay pages out alike; all it needs of one is InlinePageOwner, the boards
// and their windows included.
#include "eklo_book/data/book_records.h"
#include "eklo_book/data/placements.h"
#include "eklo_book/editor/profiles/inline_sections.h"
#include "eklo_book/text/page_diagram.h"
#include "eklo_core/toolkit/variable.h"

#include <QFrame>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QWheelEvent;

namespace eklo::toolkit {
class TaggedText;
}

namespace eklo::book::inline_page {

// The board inside a card, made by the page's owner; the card's widget tree owns its widget.
class InlineBoard {
public:
    virtual ~InlineBoard() = default;
    virtual QWidget *widget() = 0;
    // The board's widgets whose wheel turns scroll the page instead.
    virtual QList<QWidget *> wheel_widgets() = 0;
    virtual void set_coordinates(bool value) = 0;
    virtual bool coordinates_shown() const = 0;
    // The width of its visible part with coordinates or margins; the card is never wider.
    virtual int natural_width() const = 0;
    virtual void fit_width(int width) = 0;
    virtual void stop_auto() = 0;
    virtual int shown_move() const = 0;
    virtual void on_double_click(std::function<void()> action) = 0;
};

class InlinePageOwner : public InlinePlacementSource {
public:
    // The record of a diagram when the owner has no inline_diagram_data; nothing when unknown.
    virtual std::optional<Diagram> diagram_record(int) { return std::nullopt; }
    // The board of a card for the record of the page's diagram; open_window (absent for problems)
    // is the board's own button to its window.
    virtual InlineBoard *make_board(QWidget *card, const Diagram &record, const PageDiagram &diagram,
                                    const QString &language, std::function<void()> open_window) = 0;
    // The window of a board over `over`, at `move` when one is given.
    virtual void open_board_window(QWidget *over, const Diagram &record, const PageDiagram &diagram,
                                   const QString &language, std::optional<int> move) = 0;
    virtual QString font_family() const { return QStringLiteral("Segoe UI"); }
    virtual int font_size() const { return 11; }
    virtual void configure_markup_tags(toolkit::TaggedText &) {}
    virtual void insert_markup_to_widget(toolkit::TaggedText &widget, const QString &text,
                                         const QList<PageDiagram> &diagrams) = 0;
    // Where the owner keeps images and embedded widgets alive; the page takes back what it added.
    virtual QVariantList *icon_refs() { return nullptr; }
    virtual QList<QPointer<QWidget>> *embedded_marker_widgets() { return nullptr; }
    // index: the diagram's place on the page (one diagram may be linked there more than once).
    virtual void open_diagram(const PageDiagram &diagram, int index) = 0;
    virtual bool placement_editable() const { return true; }
    virtual QString inline_action_label() const { return QStringLiteral("Edit"); }
    // "problem", "hidden" or nothing.
    virtual std::optional<QString> problem_state(const PageDiagram &) { return std::nullopt; }
    virtual void solve_problem(const PageDiagram &) {}
    // True when a hidden answer may now be shown.
    virtual bool reveal_answer(const PageDiagram &) { return false; }
    virtual toolkit::BoolVar *diagram_coordinates() { return nullptr; }
    // The record of the page's index-th diagram, in place of the page's own lookup.
    virtual bool has_inline_diagram_data() const { return false; }
    virtual Diagram inline_diagram_data(int) { return {}; }
    // A paragraph style profile the owner applies to each block text, when it has one.
    virtual void apply_text_style_profile(toolkit::TaggedText &) {}
    // The links of the current page with their board ranges (the page's own lookup).
    virtual QList<Placement> load_page_placements();
};

class InlineDiagramPage;

class DiagramTextBlock : public QWidget {
    Q_OBJECT
public:
    // index: the diagram's place on the page, nothing for a text-only block.
    DiagramTextBlock(InlineDiagramPage &page, std::optional<int> index, const QString &caption, const QString &text,
                     QWidget *master = nullptr);
    ~DiagramTextBlock() override;

    // Makes the board (once) or the hidden-answer note.
    void load();
    // Lays the block out for the width; returns its height.
    int layout(int width);
    void forget_layout() { layout_key_.reset(); }

    InlineDiagramPage &page;
    const std::optional<int> index;
    InlineBoard *board = nullptr;
    bool loaded = false;
    int width = 0;
    QString text;
    // The text beside the card (made on the first wrapping layout) and under it.
    toolkit::TaggedText *side = nullptr;
    toolkit::TaggedText *rest = nullptr;
    QWidget *card = nullptr;
    QComboBox *position = nullptr;
    QLabel *placeholder = nullptr;
    QPushButton *show_answer = nullptr;
    std::optional<QString> problem_state;
    // Whether the last layout put the text beside the card, and where the text was split.
    bool wrapped = false;
    int split = 0;

private:
    void _build_card(const QString &caption);
    void _open_window();
    void _render(toolkit::TaggedText &widget);
    toolkit::TaggedText *_text_widget();
    int _text_height(toolkit::TaggedText &widget, int w);
    int _card_height(int board_width);

    struct LayoutKey {
        int width;
        bool board;
        QString placement;
        bool operator==(const LayoutKey &) const = default;
    };
    std::optional<LayoutKey> layout_key_;
    bool rendered_side_ = false, rendered_rest_ = false;
};

class DiagramRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int GAP = 12;
    DiagramRow(InlineDiagramPage &page, int size, const QList<TextSection> &sections);
    int layout(int width);

    const int size;
    QWidget *cards = nullptr;
    QList<DiagramTextBlock *> blocks;
    DiagramTextBlock *text = nullptr;
};

class InlineDiagramPage : public QFrame {
    Q_OBJECT
public:
    InlineDiagramPage(QWidget *master, InlinePageOwner &owner, const QString &language, const QString &text,
                      const QList<PageDiagram> &diagrams);
    ~InlineDiagramPage() override;

    void set_coordinates(bool value);
    void rebuild();
    void schedule();
    void layout();
    void wheel(QWheelEvent *event);
    // The diagram's record with the board range of its link on the page; ValueError "SGF is missing".
    Diagram diagram_data(int index);
    // The board's window of the page's index-th diagram, at `move` when one is given.
    void open_window(int index, std::optional<int> move = std::nullopt);
    QString placement(int index);
    void save_placement(int index, const QString &value);
    QString key(int index) const;
    QString short_key(int index) const;

    InlinePageOwner &owner;
    const QString language;
    const QList<PageDiagram> diagrams;
    // The page text the blocks were cut from.
    const QString &page_text() const { return text_; }
    QScrollArea *canvas = nullptr;
    QWidget *body = nullptr;
    QList<QWidget *> items;
    QList<DiagramTextBlock *> blocks;
    // Boards made so far (each made once per block, again after a rebuild).
    int boards_built = 0;
    bool layout_pending() const { return pending_ != 0; }

protected:
    friend class DiagramTextBlock;
    friend class DiagramRow;
    bool eventFilter(QObject *watched, QEvent *event) override;

    void _build_blocks();
    void _release_icons();
    void _placement_changed(int index, const QString &value);
    PlacedDiagram _placed(int index) const;
    // Renders through the owner and remembers what the owner's lists gained.
    void _render(toolkit::TaggedText &widget, const QString &text);
    void _watch_wheel(QWidget *widget);

private:
    quint64 pending_ = 0;
    bool layout_running_ = false;
    bool destroyed_ = false;
    std::map<int, Diagram> data_;
    std::optional<QList<Placement>> placements_;
    QMap<int, QString> diagram_styles_;
    QString text_;
    std::set<const void *> icons_, markers_;
};

} // namespace eklo::book::inline_page
