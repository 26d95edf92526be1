#pragma once
// The viewer logic shared by the diagram window, the inline board and the problem solver: the
// diagram record, the parsed tree, the visible part of the board, the moves of the link's variant
// and the drawing of the position after the current move. It has no widget of its own: a window
// gives it a canvas and the hooks below, and may replace any step (they are virtual), in this
// order: _build_shell, _load_diagram_from_db, _configure_viewport, _select_sequence,
// _build_layout, _draw.
#include "eklo_reader/diagrams/diagram_viewer_source.h"
#include "eklo_shared/frames/frame_sequence.h"

#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

namespace eklo::shared {
class BoardCanvas;
struct BoardStyle;
struct CoordinateLabels;
struct GridGeometry;
}

namespace eklo::reader {

// The viewer draws what the shared frame replay gives.
using shared::frame_sequence;
using shared::marks;
using shared::NumberMap;
using shared::play;
using shared::point;
using shared::point_letters;
using shared::points;
using shared::ReplayMove;
using shared::ReplayResult;
using shared::ReplayState;
using shared::SgfMark;
using shared::SgfNodeView;
using shared::SgfProperties;
using shared::StoneMap;

struct DiagramGeometry {
    int x0 = 0;
    int y0 = 0;
    double step = 0; // the inline board's spacing is a fraction of a pixel
    int radius = 0;
};

class DiagramViewerBehavior {
public:
    inline static const QString BOARD_COLOR = QStringLiteral("#d8aa5f");
    inline static const QString LINE_COLOR = QStringLiteral("#302719");
    inline static const QString BLACK = QStringLiteral("#111111");
    inline static const QString WHITE = QStringLiteral("#f6f2e8");
    static constexpr int AUTO_MS = 1000;
    static constexpr int GUESS_TRIES = 2;
    inline static const QMap<QString, QString> LANGUAGE_ALIASES{{QStringLiteral("zh"), QStringLiteral("cn")},
                                                                {QStringLiteral("zh-cn"), QStringLiteral("cn")},
                                                                {QStringLiteral("ch"), QStringLiteral("cn")},
                                                                {QStringLiteral("ua"), QStringLiteral("uk")}};

    // The source is not owned; it outlives the viewer or tells it when it goes (a null source then).
    explicit DiagramViewerBehavior(DiagramViewerSource *source, int dia_id = 0, int n_var = 0,
                                   const QString &diagram_name = QString());
    virtual ~DiagramViewerBehavior();
    DiagramViewerBehavior(const DiagramViewerBehavior &) = delete;
    DiagramViewerBehavior &operator=(const DiagramViewerBehavior &) = delete;

    DiagramViewerSource *parent_window;

    int dia_id = 0;
    int n_var = 0;
    QString diagram_name;

    book::Diagram diagram_data;
    shared::SgfParseResult parsed_data;
    const SgfNodeView *root = nullptr;
    int board_w = 19;
    int board_h = 19;
    int start_x = 1;
    int start_y = 1;
    int visible_w = 19;
    int visible_h = 19;
    int move_number_start = 1;
    StoneMap setup;
    QList<SgfMark> markups;
    QList<ReplayMove> moves;
    // An opener may set it and redraw to show a given move.
    int current_move = 0;
    int variation_start = 0;
    QMap<int, QString> comments;

    double stone_diameter = 28; // pixels between grid lines
    bool show_coordinates = true;
    bool show_comments = true;
    bool show_move_numbers = true;
    bool show_full_sequence = true;
    bool resize_window_on_zoom = true;
    bool full_board = false;

    QString status_var;
    ReportSource report_source;

    // Draws the position after current_move again.
    void redraw() { _draw(); }

protected:
    friend class DiagramViewerTestPeer;

    std::optional<QList<ReplayState>> _frame_states;
    bool _has_visible_comments = false;
    std::optional<DiagramGeometry> _geometry;

    // --- steps (a derived window may replace them)
    virtual void _build_shell() {}
    virtual void _load_diagram_from_db();
    virtual void _load_diagram_data(const book::Diagram &data);
    // A record in the mapping form a book source hands on.
    void _load_diagram_data(const QVariantMap &data) { _load_diagram_data(book::Diagram::from_json(data)); }
    virtual void _configure_viewport();
    virtual void _select_sequence();
    virtual void _build_layout(bool preserve_window = false);
    virtual void _draw();
    virtual void _draw_coordinates(int x0, int y0, double step);
    virtual void _update_status();
    virtual void _update_comment();

    // Every point the diagram uses: the root's setup, the marks and every B, W, AB, AW, AE value of
    // the tree, all variations included.
    QList<QPoint> _collect_all_points() const;
    StoneMap _collect_setup() const;
    bool _visible(int bx, int by) const;
    void _draw_markups(int x0, int y0, double step, int radius, const StoneMap &board);
    void _draw_hoshi(int x0, int y0, double step);
    std::optional<QPointF> _point_to_xy(const QString &point) const;

    // "(" of the tree followed (after blanks) by a property name of one or two capitals and "[" gets
    // its ";"; property values are left as they are.
    static QString _normalise_sgf(const QString &text);

    // The position drawn for the current move: stones, printed numbers and marks.
    struct Position {
        StoneMap stones;
        NumberMap numbers;
        QList<SgfMark> marks;
    };
    Position _current_position() const;

    // --- moving (each stops guessing and auto-play first)
    void _goto_start();
    void _goto_game_start();
    void _step_back();
    void _step_forward();
    void _goto_end();
    void _go_to(int move);

    // --- guessing: the reader finds the moves of one side, the other side's replies come by themselves
    struct GuessMark {
        QPoint point;
        QString kind; // "miss" or "answer"
        bool operator==(const GuessMark &) const = default;
    };
    struct GuessState {
        QString color;  // the guessing side, "B" or "W"
        int misses = 0; // wrong clicks on the current move
        int first = 0;  // moves found at the first try
        int asked = 0;
        QList<GuessMark> marks;
        QString message;
        quint64 job = 0;
    };
    std::optional<GuessState> _guess;
    void _toggle_guess();
    void _stop_guess(const QString &message = QString());
    QString _guess_side() const;
    void _guess_advance();
    // A left click at a canvas position while guessing.
    void _guess_click(const QPointF &pos);
    void _draw_guess(int x0, int y0, double step, int radius);
    // The delay before a reply or the next question.
    int _guess_reply_delay() const { return std::max(300, _auto_delay() / 2); }

    // --- auto-play: one step every _auto_delay() milliseconds to the end of the moves
    void _toggle_auto();
    void _auto_step();
    void _stop_auto();
    // "diagram_viewer.auto_play_ms" (1000 when unreadable), held to 200..10000.
    int _auto_delay() const;
    bool _auto_running() const { return _auto_job != 0; }
    quint64 _auto_job = 0;

    // --- stone spacing and coordinates
    void _change_stone_diameter(int delta);
    void _toggle_coordinates(bool value);
    // The spacing that fills the canvas (14 to 72); a change below 2 pixels is left alone.
    void _fit_board_to_window();

    // --- settings: the reader configuration by dotted key, else the source's flat key
    QVariant _get_config(const QString &dot_key, const QString &flat_key, const QVariant &fallback) const;
    void _set_config(const QString &dot_key, const QString &flat_key, const QVariant &value);
    int _config_int(const QString &dot_key, const QString &flat_key, int fallback) const;
    bool _config_bool(const QString &dot_key, const QString &flat_key, bool fallback) const;
    static int _positive_int(const QVariant &value, int fallback);

    // --- comment text in the content language
    QString _comment_for_current_language(const QString &comment) const;
    static std::pair<QString, QMap<QString, QString>> _parse_bracket_language_sections(const QString &text);
    static QString _select_language_section(const QMap<QString, QString> &sections, const QString &language);
    QString _current_language() const;
    static QString _normalize_language(const QString &language);

    // The board part's text shown in the status ("full" with the whole board).
    QString _part_text() const;

    // The viewer's sizes and colours of the shared board drawing, and its visible window as drawn
    // with the top-left intersection at (x0, y0).
    static const shared::BoardStyle &board_style();
    shared::GridGeometry _grid(int x0, int y0, double step) const;
    // The coordinate labels of the view and the sides they stand on.
    shared::CoordinateLabels _coordinate_labels() const;

    // The window's board canvas and its size; none before the window made it.
    virtual shared::BoardCanvas *board_canvas() { return nullptr; }
    virtual QSize canvas_size() const { return QSize(1, 1); }
    // The window shows the status line and the comment box.
    virtual void _show_status(const QString &) {}
    virtual bool _has_comment_box() const { return false; }
    virtual void _show_comment(const QString &) {}
    // Timers of the widget (none without one), the auto-play button's label, whether the widget lives.
    virtual quint64 _after(int, std::function<void()>) { return 0; }
    virtual void _cancel_after(quint64) {}
    virtual void _show_auto_label(const QString &) {}
    virtual void _show_guess_label(const QString &) {}
    virtual bool _widget_alive() const { return true; }

    // Reads the settings of the construction (stone spacing, switches, full board).
    void _read_settings();
    // The content language the tree is parsed in.
    QString _source_language() const;

private:
    QList<QList<const SgfNodeView *>> _top_level_paths();
};

} // namespace eklo::reader
