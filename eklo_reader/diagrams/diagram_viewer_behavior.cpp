/*
 * Shows one board diagram from a book: it parses the diagram's SGF text, works out which part of
 * the board to show and which moves belong to the chosen variation, then draws the position on a
 * canvas. Settings come first, because the view depends on full_board and the opening position on
 * show_full_sequence; loading must then come before _configure_viewport and _select_sequence,
 * which read the tree, and _draw needs the results of both. Stepping, auto play and guessing share
 * current_move, the number of moves already played, and show a change by calling _draw again.
 * Timed steps go through _after, where a job number of 0 means that nothing is pending.
 */
#include "eklo_reader/diagrams/diagram_viewer_behavior.h"

#include "eklo_core/errors.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/data/book_source.h"
#include "eklo_reader/sgf/sgf_parser.h"
#include "eklo_reader/utils/comment_fallback.h"
#include "eklo_shared/render/board_drawing.h"
#include "eklo_shared/sgf/multilingual_text.h"
#include "eklo_shared/sgf/sgf_dimensions.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace eklo::reader {

namespace {

const QString COLUMN_LETTERS = QStringLiteral("ABCDEFGHJKLMNOPQRSTUVWXYZ");

// Start of a visible run of `v` of `t` points along the edge nearer to the stones (min..max).
int edge_start(int lo, int hi, int v, int t) {
    // When the run is at least as long as the edge, everything fits and the start is 1. The same
    // test in cover_start also keeps the upper limit of its clamp from falling below 1.
    if (t <= v) return 1;
    return lo - 1 <= t - hi ? 1 : t - v + 1;
}

// Start of a visible run that covers the stones as far as it can.
int cover_start(int lo, int hi, int v, int t) {
    if (t <= v) return 1;
    int start = lo;
    if (hi > start + v - 1) start = hi - v + 1;
    // Keeps the run on the board: with 9 of 19 visible the start can be 11 at most, even if the
    // stones begin at 14.
    return std::clamp(start, 1, t - v + 1);
}

// Reads the move of one node, or nothing if it has neither B nor W; B wins if both are there. A
// move whose text gives no point still counts as a move with a number, but its coords stay empty,
// so later code must test coords before using them.
std::optional<ReplayMove> node_move(const SgfNodeView &node, int number) {
    const SgfProperties &props = node.node_properties();
    const QStringList *move = props.find(u"B");
    QString color = QStringLiteral("B");
    if (!move) {
        move = props.find(u"W");
        color = QStringLiteral("W");
    }
    if (!move) return std::nullopt;
    const QString raw = move->value(0);
    return ReplayMove{color, raw, point(raw), number};
}

// A comment of blanks only counts as none. Otherwise the text is returned untrimmed, since
// trimming is left to _comment_for_current_language.
QString node_comment(const SgfNodeView &node) {
    const QString c = node.node_properties().first(u"C");
    return c.trimmed().isEmpty() ? QString() : c;
}

QColor colour(const QString &name) { return QColor(name); }

} // namespace

// Only stores its arguments; nothing is loaded or drawn yet. n_var counts variations from 1, and
// zero or less means the initial position without moves. A null source is tolerated when settings
// and language are read, but _load_diagram_from_db throws without one.
DiagramViewerBehavior::DiagramViewerBehavior(DiagramViewerSource *source, int dia_id_, int n_var_,
                                             const QString &diagram_name_)
    : parent_window(source), dia_id(dia_id_), n_var(n_var_),
      diagram_name(diagram_name_.isEmpty() ? QStringLiteral("Diagram %1").arg(dia_id_) : diagram_name_) {}

DiagramViewerBehavior::~DiagramViewerBehavior() = default;

// Gives the parser the window's language exactly as the window spells it. _current_language is the
// counterpart for display: it normalises the code and also looks in the settings.
QString DiagramViewerBehavior::_source_language() const {
    if (parent_window) {
        if (const auto lang = parent_window->content_language(); lang && !lang->isEmpty()) return *lang;
    }
    return QStringLiteral("en");
}

void DiagramViewerBehavior::_read_settings() {
    // The limits 14 and 72 are repeated in _change_stone_diameter and _fit_board_to_window; a
    // change to one has to be made in all three, or a saved size would come back altered.
    stone_diameter = std::clamp(_config_int("diagram_viewer.stone_diameter", "diagram_viewer_stone_diameter", 28), 14,
                                72);
    show_coordinates = _config_bool("diagram_viewer.show_coordinates", "diagram_viewer_show_coordinates", true);
    show_comments = _config_bool("diagram_viewer.show_comments", "diagram_viewer_show_comments", true);
    show_move_numbers = _config_bool("diagram_viewer.show_move_numbers", "diagram_viewer_show_move_numbers", true);
    show_full_sequence = _config_bool("diagram_viewer.show_full_sequence", "diagram_viewer_show_full_sequence", true);
    resize_window_on_zoom = _config_bool("diagram_viewer.resize_window_on_zoom", "diagram_viewer_resize_window_on_zoom",
                                         true);
    // A choice made in the opening window, even an explicit false, wins over the saved setting.
    // The setting is read only if the window has no answer.
    const std::optional<bool> opener = parent_window ? parent_window->show_full_board() : std::nullopt;
    full_board = opener ? *opener : _config_bool("reader.show_full_board", "reader_show_full_board", false);
}

// ---------------------------------------------------------------- the record

void DiagramViewerBehavior::_load_diagram_from_db() {
    // Cleared first, so that a second load keeps no book or page from the one before.
    report_source = {};
    if (parent_window) {
        report_source.book_id = parent_window->book_id();
        report_source.current_page = parent_window->current_page();
        // A PDF page is reported one higher than the window's own number, so 0 becomes 1. Other
        // sources keep their number.
        if (report_source.current_page && parent_window->is_pdf_source()) *report_source.current_page += 1;
        report_source.content_language = _source_language();
    }
    std::optional<book::Diagram> record;
    // A window that holds the diagram itself is asked before the database, so such a window needs
    // no database manager.
    if (parent_window && parent_window->has_diagram_for_viewer()) {
        record = parent_window->get_diagram_for_viewer(dia_id);
    } else {
        BookSource *source = parent_window ? parent_window->db_manager() : nullptr;
        if (!source) throw core::RuntimeError(QStringLiteral("No database manager available for diagram viewer"));
        record = source->get_diagram(dia_id);
    }
    // A record equal to a default-constructed one counts as missing too. The throw comes before
    // _load_diagram_data, so the diagram, tree and board size loaded earlier stay as they were.
    if (!record || *record == book::Diagram())
        throw core::RuntimeError(QStringLiteral("Diagram %1 not found").arg(dia_id));
    _load_diagram_data(*record);
}

// Adds the semicolon that SGF requires at the start of a node where a tree opens directly with a
// property: "(SZ[19]" becomes "(;SZ[19]", while "(;SZ[19]" passes unchanged. The text is copied
// character by character, with in_value telling whether the scan is between square brackets.
QString DiagramViewerBehavior::_normalise_sgf(const QString &text) {
    // Only the tree's own parentheses count: a "(" inside a property value (a comment quoting a
    // variation, say) is text and stays as written.
    const auto is_capital = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    QString out;
    out.reserve(text.size() + 16);
    bool in_value = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        out.append(c);
        if (in_value) {
            // A backslash takes the next character with it, so an escaped "]" does not end the
            // value. Without this, the rest of a comment would be read as tree structure.
            if (c == u'\\' && i + 1 < text.size()) out.append(text.at(++i));
            else if (c == u']') in_value = false;
            continue;
        }
        if (c == u'[') {
            in_value = true;
            continue;
        }
        if (c != u'(') continue;
        qsizetype j = i + 1;
        while (j < text.size() && text.at(j).isSpace()) ++j;
        // Reads up to three capitals although only one or two are accepted: the third is what
        // shows that a name is too long, as in "(ABC[", which stays unchanged.
        qsizetype k = j;
        while (k < text.size() && k - j < 3 && is_capital(text.at(k))) ++k;
        if (k - j >= 1 && k - j <= 2 && k < text.size() && text.at(k) == u'[') {
            // The blanks after the parenthesis are kept and the semicolon goes behind them, so "(
            // B[aa]" becomes "( ;B[aa]". Setting i to j - 1 makes the loop continue at the
            // property name, which has not been copied yet.
            out.append(text.mid(i + 1, j - i - 1));
            out.append(u';');
            i = j - 1;
        }
    }
    return out;
}

void DiagramViewerBehavior::_load_diagram_data(const book::Diagram &data) {
    // Parsing works on local values and the members are set afterwards, so an exception from the
    // parser leaves the previous diagram whole.
    const QString sgf = _normalise_sgf(data.sgf);
    shared::SgfParseResult parsed = SGFParser(_source_language()).parse(sgf);
    int w = parsed.size;
    int h = parsed.size;
    // The root's own dimensions replace the single size, which allows boards that are not square.
    // Without a root, the parser's size serves for both directions.
    if (parsed.root) std::tie(w, h) = shared::sgf_root_dimensions(*parsed.root);
    diagram_data = data;
    parsed_data = std::move(parsed);
    // root points into the tree that parsed_data owns, so it must be fetched again after each
    // assignment to parsed_data; an older pointer would refer to a tree that is gone.
    root = parsed_data.root.get();
    board_w = w;
    board_h = h;
    // Numbers below 1 are raised to 1, so move_number_start - 1 in _select_sequence is never
    // negative.
    move_number_start = std::max(1, parsed_data.move_number_start);
    // The setup and the marks are read from the root node, so both lines must follow the
    // assignment of root.
    setup = _collect_setup();
    markups = root ? marks(root->node_properties()) : QList<SgfMark>();
}

StoneMap DiagramViewerBehavior::_collect_setup() const {
    StoneMap stones;
    if (!root) return stones;
    const SgfProperties &props = root->node_properties();
    // The order decides conflicts: a point listed in both AB and AW ends up white, and AE then
    // removes whatever stands on its points.
    for (const QPoint &p : points(props.value(u"AB"))) stones[p] = QStringLiteral("B");
    for (const QPoint &p : points(props.value(u"AW"))) stones[p] = QStringLiteral("W");
    for (const QPoint &p : points(props.value(u"AE"))) stones.remove(p);
    return stones;
}

// Gathers the points that _configure_viewport uses to place a partial view. It takes in the whole
// tree, not just the chosen variation, so the view stays the same whichever variation is shown.
// Points may appear more than once, which does no harm as only the smallest and largest
// coordinates are used.
QList<QPoint> DiagramViewerBehavior::_collect_all_points() const {
    QList<QPoint> out;
    for (auto it = setup.begin(); it != setup.end(); ++it) out.append(it.key());
    // These are the marks held in the markups member, which are the root's marks after loading.
    // _draw may replace them later, and the walk below does not collect marks from other nodes.
    for (const SgfMark &m : markups) {
        for (const QString &p : m.points) {
            if (const auto q = point(p)) out.append(*q);
        }
    }
    if (!root) return out;
    // An explicit stack replaces recursion, since a game record can be hundreds of nodes deep. The
    // order of the visit does not matter to the caller.
    std::vector<const SgfNodeView *> stack{root};
    while (!stack.empty()) {
        const SgfNodeView *node = stack.back();
        stack.pop_back();
        const SgfProperties &props = node->node_properties();
        for (const char16_t *name : {u"B", u"W", u"AB", u"AW", u"AE"}) {
            if (const QStringList *v = props.find(QStringView(name))) out += points(*v);
        }
        for (qsizetype k = 0; k < node->child_count(); ++k) stack.push_back(&node->child_view(k));
    }
    return out;
}

// ---------------------------------------------------------------- the visible part

void DiagramViewerBehavior::_configure_viewport() {
    // The sources of the view are tried in a fixed order: the full board setting, the record's
    // column and row limits, the tree's VW property, and last the named board part. Each of the
    // first three returns as soon as it gives a usable view.
    if (full_board) {
        start_x = start_y = 1;
        visible_w = board_w;
        visible_h = board_h;
        return;
    }
    const auto col_from_v = diagram_data.col_from;
    const auto col_to_v = diagram_data.col_to;
    const auto row_from_v = diagram_data.row_from;
    const auto row_to_v = diagram_data.row_to;
    if (col_from_v || col_to_v || row_from_v || row_to_v) {
        // A missing limit means the edge of the board, so a record with only col_to = 9 shows
        // columns 1 to 9 and all rows.
        const int col_from = col_from_v.value_or(1);
        const int col_to = col_to_v.value_or(board_w);
        const int row_from = row_from_v.value_or(1);
        const int row_to = row_to_v.value_or(board_h);
        // Limits that are reversed or reach off the board are ignored as a whole, and the search
        // goes on with VW.
        if (1 <= col_from && col_from <= col_to && col_to <= board_w && 1 <= row_from && row_from <= row_to &&
            row_to <= board_h) {
            start_x = col_from;
            // Row limits count from the bottom as printed coordinates do, while start_y counts
            // from the top. On a 19-line board, rows 1 to 6 give start_y = 14 and visible_h = 6.
            start_y = board_h - row_to + 1;
            visible_w = col_to - col_from + 1;
            visible_h = row_to - row_from + 1;
            return;
        }
    }
    // A fragment whose tree names its view (VW, as recognised diagrams do) shows that part of the board.
    if (root) {
        const QList<QPoint> view = points(root->node_properties().value(u"VW"));
        if (!view.isEmpty()) {
            // The view is the smallest rectangle around the VW points, so a few scattered points
            // also show everything between them.
            int x0 = view.first().x(), x1 = x0, y0 = view.first().y(), y1 = y0;
            for (const QPoint &p : view) {
                x0 = std::min(x0, p.x());
                x1 = std::max(x1, p.x());
                y0 = std::min(y0, p.y());
                y1 = std::max(y1, p.y());
            }
            if (1 <= x0 && x1 <= board_w && 1 <= y0 && y1 <= board_h) {
                start_x = x0;
                start_y = y0;
                visible_w = x1 - x0 + 1;
                visible_h = y1 - y0 + 1;
                return;
            }
        }
    }
    const QString part = diagram_data.board_part.trimmed().toLower();
    // An absent, zero or negative number is replaced by the fallback. The clamps below then hold
    // the size between 1 and the board size.
    auto positive = [](const std::optional<int> &n, int fallback) { return n && *n > 0 ? *n : fallback; };
    int w = std::clamp(positive(diagram_data.width, board_w), 1, board_w);
    int h = std::clamp(positive(diagram_data.height, board_h), 1, board_h);
    // Without any points the stones are taken to fill the first w columns and h rows, which puts
    // the placing functions at the top left.
    int min_x = 1, max_x = w, min_y = 1, max_y = h;
    const QList<QPoint> used = _collect_all_points();
    if (!used.isEmpty()) {
        min_x = max_x = used.first().x();
        min_y = max_y = used.first().y();
        for (const QPoint &p : used) {
            min_x = std::min(min_x, p.x());
            max_x = std::max(max_x, p.x());
            min_y = std::min(min_y, p.y());
            max_y = std::max(max_y, p.y());
        }
    }
    auto is = [&](std::initializer_list<const char *> names) {
        for (const char *n : names) {
            if (part == QLatin1String(n)) return true;
        }
        return false;
    };
    // An empty part name means the whole board, and the stored width and height are then ignored.
    if (is({"", "full", "full board"})) {
        start_x = start_y = 1;
        w = board_w;
        h = board_h;
    } else if (is({"lt", "ul", "left-top", "top-left"})) {
        start_x = start_y = 1;
    } else if (is({"rt", "ur", "right-top", "top-right"})) {
        start_x = board_w - w + 1;
        start_y = 1;
    } else if (is({"bl", "lb", "bottom-left", "left-bottom"})) {
        start_x = 1;
        start_y = board_h - h + 1;
    } else if (is({"br", "rb", "bottom-right", "right-bottom"})) {
        start_x = board_w - w + 1;
        start_y = board_h - h + 1;
    } else if (is({"left"})) {
        // A side part runs the full length of its edge, so only the other dimension comes from the
        // record: "left" keeps w but forces h to the board height.
        start_x = start_y = 1;
        h = board_h;
    } else if (is({"right"})) {
        start_x = board_w - w + 1;
        start_y = 1;
        h = board_h;
    } else if (is({"top"})) {
        start_x = start_y = 1;
        w = board_w;
    } else if (is({"bottom"})) {
        start_x = 1;
        start_y = board_h - h + 1;
        w = board_w;
    } else if (is({"corner"})) {
        // The name does not say which corner, so the stones decide: each direction goes to the
        // edge nearer to them.
        start_x = edge_start(min_x, max_x, w, board_w);
        start_y = edge_start(min_y, max_y, h, board_h);
    } else if (is({"half", "side"})) {
        // If just one dimension is cut, that direction goes to the nearer edge and the other
        // starts at 1. With w = 10 and h = 19 on a 19-line board, only the columns need a
        // decision. If both or neither are cut, the view follows the stones instead.
        if (w < board_w && h >= board_h) {
            start_x = edge_start(min_x, max_x, w, board_w);
            start_y = 1;
        } else if (h < board_h && w >= board_w) {
            start_x = 1;
            start_y = edge_start(min_y, max_y, h, board_h);
        } else {
            start_x = cover_start(min_x, max_x, w, board_w);
            start_y = cover_start(min_y, max_y, h, board_h);
        }
    } else if (is({"custom", "arbitrary"})) {
        start_x = cover_start(min_x, max_x, w, board_w);
        start_y = cover_start(min_y, max_y, h, board_h);
    } else {
        // An unknown part name falls back to the start stored in the record, or to 1 where that is
        // missing or not positive.
        start_x = positive(diagram_data.start_x, 1);
        start_y = positive(diagram_data.start_y, 1);
    }
    // A start beyond the board shows nothing of it; the whole board is more useful then.
    if (start_x > board_w || start_y > board_h) {
        start_x = start_y = 1;
        w = board_w;
        h = board_h;
    }
    // Trims the part of the view that would hang over the edge: on 19 columns, a start of 15 with
    // w = 9 leaves 5 visible columns.
    visible_w = std::min(w, board_w - start_x + 1);
    visible_h = std::min(h, board_h - start_y + 1);
}

// Board coordinates count from 1, and the end is exclusive: with start_x = 10 and visible_w = 10,
// columns 10 to 19 pass.
bool DiagramViewerBehavior::_visible(int bx, int by) const {
    return start_x <= bx && bx < start_x + visible_w && start_y <= by && by < start_y + visible_h;
}

// ---------------------------------------------------------------- the moves

QList<QList<const SgfNodeView *>> DiagramViewerBehavior::_top_level_paths() {
    QList<QList<const SgfNodeView *>> paths;
    if (!root) return paths;
    // The path is passed by value, so each branch extends its own copy of the trunk. Only first
    // children are followed, so deeper forks add no further lines.
    auto line_from = [](const SgfNodeView *node, QList<const SgfNodeView *> path) {
        path.append(node);
        while (node->child_count() > 0) {
            node = &node->child_view(0);
            path.append(node);
        }
        return path;
    };
    if (root->child_count() == 0) {
        // A root without children can still hold a move or a comment of its own, so it forms a
        // line by itself.
        paths.append(line_from(root, {}));
        return paths;
    }
    if (root->child_count() > 1) {
        for (qsizetype k = 0; k < root->child_count(); ++k) paths.append(line_from(&root->child_view(k), {}));
        return paths;
    }
    QList<const SgfNodeView *> prefix;
    const SgfNodeView *node = &root->child_view(0);
    while (true) {
        prefix.append(node);
        if (node->child_count() == 1) {
            node = &node->child_view(0);
            continue;
        }
        if (node->child_count() == 0) {
            paths.append(prefix);
            return paths;
        }
        // Counts the trunk's moves, not its nodes, because nodes without a move do not advance
        // current_move. A trunk of 12 moves makes the variation begin at index 12.
        int prefix_moves = 0;
        for (const SgfNodeView *n : prefix) prefix_moves += node_move(*n, 0) ? 1 : 0;
        variation_start = prefix_moves;
        for (qsizetype k = 0; k < node->child_count(); ++k) paths.append(line_from(&node->child_view(k), prefix));
        return paths;
    }
}

// Fills moves, comments and variation_start for n_var and sets the opening position. Comments are
// keyed by the number of moves played, so key 0 belongs to the position before the first move.
// This step may add stones to setup, and it tests whether setup is empty, so collect setup afresh
// before running it for another variation.
void DiagramViewerBehavior::_select_sequence() {
    _frame_states.reset();
    moves.clear();
    comments.clear();
    variation_start = 0;
    std::optional<ReplayResult> frames;
    // If frame_sequence recognises the tree, it supplies the moves together with finished
    // positions, and _current_position then reads those instead of playing the moves.
    if (root) frames = frame_sequence(*root, n_var, QSize(board_w, board_h));
    if (frames) {
        moves = frames->moves;
        _frame_states = frames->states;
        variation_start = frames->start;
        comments = frames->comments;
        _has_visible_comments = std::any_of(comments.begin(), comments.end(),
                                            [](const QString &c) { return !c.isEmpty(); });
    } else {
        if (root) {
            if (const QString c = node_comment(*root); !c.isEmpty()) comments[0] = c;
        }
        if (n_var > 0) {
            const QList<QList<const SgfNodeView *>> paths = _top_level_paths();
            QList<const SgfNodeView *> path;
            // n_var counts from 1. A number beyond the last line selects the first line rather
            // than showing nothing.
            if (n_var <= paths.size()) path = paths[n_var - 1];
            else if (!paths.isEmpty()) path = paths.first();
            // A first move that carries its own number starts there: the tree holds no earlier
            // moves to turn into setup stones (a recognised diagram whose printed moves begin late).
            bool first_move_numbered = false;
            for (const SgfNodeView *node : path) {
                // Numbers run on from move_number_start: with a start of 42, the first move found
                // gets 42 and the next 43.
                if (auto move = node_move(*node, move_number_start + static_cast<int>(moves.size()))) {
                    if (moves.isEmpty()) first_move_numbered = node->node_properties().find(u"MN") != nullptr;
                    moves.append(*move);
                }
                // The key is taken after the node's own move was added, so a comment appears
                // together with its move. If a node without a move follows, its comment has the
                // same key and replaces the earlier one.
                if (const QString c = node_comment(*node); !c.isEmpty()) comments[static_cast<int>(moves.size())] = c;
            }
            const int taken = move_number_start - 1;
            // With no setup stones and a later starting number, the line is taken to hold the
            // whole game, so the earlier moves become the starting position. With a start of 5 and
            // 12 moves, 4 moves become stones and 8 remain to be stepped through.
            if (setup.isEmpty() && !first_move_numbered && move_number_start > 1 && moves.size() >= move_number_start) {
                for (int k = 0; k < taken; ++k) {
                    // The stones are simply placed, without captures. A later move on the same
                    // point replaces the earlier colour.
                    if (moves[k].coords) setup[*moves[k].coords] = moves[k].color;
                }
                moves.remove(0, taken);
                // The numbers were given before the earlier moves were cut off. With a start of 5,
                // the fifth move carried 9 and has to become 5 again.
                for (qsizetype k = 0; k < moves.size(); ++k) moves[k].number = move_number_start + static_cast<int>(k);
                variation_start = std::max(0, variation_start - taken);
                QMap<int, QString> shifted;
                for (auto it = comments.begin(); it != comments.end(); ++it) {
                    // Comment keys move down with the moves: with 4 taken, key 4 becomes 0, and
                    // comments on earlier positions are dropped.
                    if (it.key() - taken >= 0) shifted[it.key() - taken] = it.value();
                }
                comments = shifted;
            }
        }
        _has_visible_comments = std::any_of(comments.begin(), comments.end(),
                                            [](const QString &c) { return !c.trimmed().isEmpty(); });
    }
    const int count = static_cast<int>(moves.size());
    // Opens either at the end of the sequence or just after the first move of the variation; the
    // minimum covers a line that has no move there.
    current_move = show_full_sequence ? count : std::min(count, variation_start + 1);
}

// ---------------------------------------------------------------- drawing

DiagramViewerBehavior::Position DiagramViewerBehavior::_current_position() const {
    Position pos;
    if (_frame_states) {
        // States are indexed by the number of moves played; a position past the last state shows
        // the last one.
        const int k = std::clamp(current_move, 0, static_cast<int>(_frame_states->size()) - 1);
        if (k >= 0) {
            const ReplayState &state = (*_frame_states)[k];
            pos.stones = state.stones;
            pos.numbers = state.numbers;
            pos.marks = state.marks;
        }
        return pos;
    }
    pos.stones = setup;
    pos.marks = markups;
    const int count = static_cast<int>(moves.size());
    const int shown = std::clamp(current_move, 0, count);
    if (shown == count && count > 0) {
        // The end of the sequence is the printed diagram: a point shows the first stone put there,
        // with its number, whether it was taken later or not ("42 at 34").
        for (int k = 0; k < count; ++k) {
            const ReplayMove &m = moves[k];
            if (!m.coords || pos.stones.contains(*m.coords)) continue;
            pos.stones.insert(*m.coords, m.color);
            // Moves that lead up to the variation appear as plain stones; only the variation's own
            // moves are numbered.
            if (k >= variation_start) pos.numbers.insert(*m.coords, m.number);
        }
        return pos;
    }
    // On the way there the moves are played: captured stones come off with their numbers.
    shared::ReplayBoard board(pos.stones, QSize(board_w, board_h));
    for (int k = 0; k < shown; ++k) {
        const ReplayMove &m = moves[k];
        if (!m.coords) continue;
        board.play(m.color, *m.coords);
        // A later move on the same point, after a capture, replaces the earlier number.
        if (k >= variation_start) pos.numbers[*m.coords] = m.number;
        else pos.numbers.remove(*m.coords);
    }
    // Numbers whose stones have been captured are dropped here. erase returns the next entry, so
    // the loop steps forward itself only when it keeps one.
    for (auto it = pos.numbers.begin(); it != pos.numbers.end();) {
        if (pos.stones.contains(it.key())) ++it;
        else it = pos.numbers.erase(it);
    }
    return pos;
}

// Gives the canvas centre of an SGF point. It needs the geometry stored by _draw, so it returns
// nothing before the first drawing, and also nothing for a point outside the view.
std::optional<QPointF> DiagramViewerBehavior::_point_to_xy(const QString &text) const {
    const auto p = point(text);
    if (!p || !_geometry || !_visible(p->x(), p->y())) return std::nullopt;
    return QPointF(_geometry->x0 + (p->x() - start_x) * _geometry->step,
                   _geometry->y0 + (p->y() - start_y) * _geometry->step);
}

// The style is built at the first call and then shared by all viewers, so nothing that depends on
// one diagram or on its settings may go into it. Sizes that vary with the zoom are given as
// functions of the step.
const shared::BoardStyle &DiagramViewerBehavior::board_style() {
    static const shared::BoardStyle style = [] {
        shared::BoardStyle st;
        st.board_color = QColor(); // the canvas itself is the board
        st.line_color = colour(LINE_COLOR);
        st.line_width = st.edge_line_width = 1;
        st.star_radius = 3;
        st.star_outline = {QColor(), 0};
        st.star_points = [](int columns, int rows) {
            QList<QPoint> points;
            // Star points are defined for 19 by 19 only; other sizes are drawn without them.
            if (columns != 19 || rows != 19) return points;
            for (int x : {4, 10, 16})
                for (int y : {4, 10, 16}) points.append(QPoint(x, y));
            return points;
        };
        st.stone_radius = {0.44, 0, 5, true};
        st.black_fill = colour(BLACK);
        st.white_fill = colour(WHITE);
        st.black_outline = st.white_outline = {colour(BLACK), 1};
        st.stone_tags = {QStringLiteral("stone")};
        st.black_tags = {QStringLiteral("black")};
        st.white_tags = {QStringLiteral("white")};
        st.number_font = {QStringLiteral("Arial"), 8, true};
        st.number_size = [](double step, const QString &text) {
            // Three digits need smaller type to fit on the stone. At a step of 28, "42" gets size
            // 12 and "142" gets 10; 8 is the smallest size used.
            const double factor = text.toInt() < 100 ? 0.46 : 0.36;
            return double(std::max(8, static_cast<int>(step * factor)));
        };
        st.number_tags = {QStringLiteral("number")};
        st.marks_follow_radius = true;
        st.triangle_size = st.square_size = st.circle_size = st.cross_size = {0.55, 0, 4, true};
        st.equilateral_triangle = false;
        st.mark_line_width = {0.08, 0, 2, true};
        st.label_font = {QStringLiteral("Arial"), 9, true};
        st.label_size = [](double step, const QString &text) {
            // The same idea for letters: up to two characters get size 13 at a step of 28, longer
            // labels get 10, and the size never drops below 9.
            const double factor = text.size() <= 2 ? 0.48 : 0.36;
            return double(std::max(9, static_cast<int>(step * factor)));
        };
        st.coordinate_font = {QStringLiteral("Arial"), 9, false};
        st.coordinate_color = colour(LINE_COLOR);
        st.coordinate_offset = 14;
        st.clear_of_stones = true;
        st.rows_first = true;
        return st;
    }();
    return style;
}

// Describes the visible section and the whole board together, so the drawing functions know where
// the section lies. x0 and y0 are the centre of the top left visible point, not the corner of the
// board.
shared::GridGeometry DiagramViewerBehavior::_grid(int x0, int y0, double step) const {
    shared::GridGeometry g;
    g.origin = QPointF(x0, y0);
    g.step = step;
    g.columns = visible_w;
    g.rows = visible_h;
    g.first_column = start_x;
    g.first_row = start_y;
    g.board_columns = board_w;
    g.board_rows = board_h;
    return g;
}

// Clears the canvas and draws everything again for current_move, so callers change the state first
// and then call this. Later items lie on top: grid, star points, labels, stones with numbers,
// marks, and last the guess marks.
void DiagramViewerBehavior::_draw() {
    shared::BoardCanvas *canvas = board_canvas();
    if (!canvas) return;
    canvas->delete_all();
    const shared::BoardStyle &style = board_style();
    // Labels need the wider margin. _fit_board_to_window uses the same two values, and they have
    // to agree for its size to fit.
    const int pad = show_coordinates ? 22 : 8;
    const double step = stone_diameter;
    const int radius = static_cast<int>(shared::stone_radius(style, step));
    const QSize size = canvas_size();
    const int cw = std::max(1, size.width());
    const int ch = std::max(1, size.height());
    // Points are one step apart, so n points span n - 1 steps, plus one radius at each end for the
    // outer stones.
    const double board_px_w = (visible_w - 1) * step + 2 * radius;
    const double board_px_h = (visible_h - 1) * step + 2 * radius;
    // On a canvas too small for the board, labels on the left and top still fit beside it.
    int min_x0 = pad;
    int min_y0 = pad;
    if (show_coordinates) {
        const shared::CoordinateLabels labels = _coordinate_labels();
        if (labels.left)
            min_x0 = std::max(pad,
                              static_cast<int>(std::ceil(shared::coordinate_reach(style, step, labels.rows, true))));
        if (labels.top)
            min_y0 = std::max(
                pad, static_cast<int>(std::ceil(shared::coordinate_reach(style, step, labels.columns, false))));
    }
    // Centres the board, then adds the radius because x0 is the centre of the first column. For a
    // width of 600, 19 columns, a step of 28 and a radius of 12, the board takes 528 and x0 is 48.
    // The lower limit protects the left margin, so a board that is too large runs over on the
    // right.
    const int x0 = std::max(min_x0, static_cast<int>(std::floor((cw - board_px_w) / 2.0 + radius)));
    const int y0 = std::max(min_y0, static_cast<int>(std::floor((ch - board_px_h) / 2.0 + radius)));
    shared::draw_grid(*canvas, _grid(x0, y0, step), style, {}, {QStringLiteral("grid")});
    _draw_hoshi(x0, y0, step);
    if (show_coordinates) _draw_coordinates(x0, y0, step);

    const Position pos = _current_position();
    // With frame states each position has its own marks. _draw_markups reads the member, so it
    // must be set before that call.
    markups = pos.marks;
    // Row by row, so a drawing is the same every time.
    QList<QPoint> stone_points = pos.stones.keys();
    std::sort(stone_points.begin(), stone_points.end(),
              [](const QPoint &a, const QPoint &b) { return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x()); });
    for (const QPoint &p : stone_points) {
        if (!_visible(p.x(), p.y())) continue;
        const auto color = pos.stones.value(p) == u"B" ? shared::StoneColor::Black : shared::StoneColor::White;
        const QPointF centre(x0 + (p.x() - start_x) * step, y0 + (p.y() - start_y) * step);
        shared::draw_stone(*canvas, centre, color, style, step);
        const auto number = pos.numbers.constFind(p);
        if (show_move_numbers && number != pos.numbers.constEnd()) {
            shared::draw_stone_text(*canvas, centre, QString::number(number.value()),
                                    shared::text_color_on(style, color), style, step, style.number_tags);
        }
    }
    // Passes on the stones now on the board, since the ink of a mark depends on what lies beneath
    // it.
    _draw_markups(x0, y0, step, radius, pos.stones);
    if (_guess) _draw_guess(x0, y0, step, radius);
    // Kept for _guess_click and _point_to_xy, which turn clicks and points into each other's
    // coordinates. It has to match what was just drawn, so a change of step or view takes effect
    // for clicks only after a redraw.
    _geometry = DiagramGeometry{x0, y0, step, radius};
    _update_status();
    _update_comment();
}

void DiagramViewerBehavior::_draw_hoshi(int x0, int y0, double step) {
    shared::BoardCanvas *canvas = board_canvas();
    if (!canvas) return;
    shared::draw_star_points(*canvas, _grid(x0, y0, step), board_style(), {QStringLiteral("star")});
}

// Prepares the labels for the visible part. A view that touches neither side edge gets no row
// labels, and one that touches neither the top nor the bottom gets no column labels.
shared::CoordinateLabels DiagramViewerBehavior::_coordinate_labels() const {
    shared::CoordinateLabels labels;
    // Row labels on the left edge when the view touches it, else on the right; column labels likewise
    // above, else below.
    labels.left = start_x == 1;
    labels.right = !labels.left && start_x + visible_w - 1 == board_w;
    labels.top = start_y == 1;
    labels.bottom = !labels.top && start_y + visible_h - 1 == board_h;
    // Row numbers count from the bottom of the board, while the list runs from the top down. On 19
    // lines with start_y = 14, the first label is 6.
    for (int i = 0; i < visible_h; ++i) labels.rows.append(QString::number(board_h - start_y - i + 1));
    for (int i = 0; i < visible_w; ++i) {
        const int column = start_x + i;
        labels.columns.append(column <= COLUMN_LETTERS.size() ? QString(COLUMN_LETTERS[column - 1])
                                                              : QString::number(column));
    }
    labels.row_tags = {QStringLiteral("coordinate"), QStringLiteral("row")};
    labels.column_tags = {QStringLiteral("coordinate"), QStringLiteral("column")};
    return labels;
}

void DiagramViewerBehavior::_draw_coordinates(int x0, int y0, double step) {
    shared::BoardCanvas *canvas = board_canvas();
    if (!canvas) return;
    shared::draw_coordinates(*canvas, _grid(x0, y0, step), _coordinate_labels(), board_style());
}

void DiagramViewerBehavior::_draw_markups(int x0, int y0, double step, int radius, const StoneMap &board) {
    shared::BoardCanvas *canvas = board_canvas();
    if (!canvas) return;
    const shared::BoardStyle &style = board_style();
    static const QMap<QString, shared::MarkShape> shapes{{QStringLiteral("TR"), shared::MarkShape::Triangle},
                                                         {QStringLiteral("SQ"), shared::MarkShape::Square},
                                                         {QStringLiteral("CR"), shared::MarkShape::Circle},
                                                         {QStringLiteral("MA"), shared::MarkShape::Cross}};
    for (const SgfMark &mark : markups) {
        for (const QString &text : mark.points) {
            const auto p = point(text);
            // Marks whose text gives no point, or a point outside the view, are skipped.
            if (!p || !_visible(p->x(), p->y())) continue;
            const QPointF centre(x0 + (p->x() - start_x) * step, y0 + (p->y() - start_y) * step);
            // White ink goes on a black stone, and black ink on a white stone or an empty point,
            // for which value() returns an empty string.
            const QColor ink = colour(board.value(*p) == u"B" ? WHITE : BLACK);
            const QStringList tags{"mark", mark.type};
            // LB marks carry their own text; the other types draw a shape from the table, and a
            // type missing from it draws nothing.
            if (mark.type == u"LB") {
                if (mark.label.isEmpty()) continue;
                shared::draw_point_label(*canvas, centre, mark.label, ink, false, style, step, tags);
            } else if (const auto it = shapes.constFind(mark.type); it != shapes.constEnd()) {
                shared::draw_mark(*canvas, centre, it.value(), ink, style, step, tags, radius);
            }
        }
    }
}

// Does nothing here. _change_stone_diameter and _toggle_coordinates call it before they redraw, so
// work added here must leave the canvas ready for _draw.
void DiagramViewerBehavior::_build_layout(bool) {}

// ---------------------------------------------------------------- status and comments

QString DiagramViewerBehavior::_part_text() const {
    if (full_board) return QStringLiteral("full");
    return diagram_data.board_part.isEmpty() ? QStringLiteral("full") : diagram_data.board_part;
}

// Writes the status line for the current position. _draw calls it each time, so a message set
// elsewhere lasts only until the next drawing.
void DiagramViewerBehavior::_update_status() {
    QString mode;
    const int count = static_cast<int>(moves.size());
    if (n_var <= 0) mode = QStringLiteral("initial position");
    else if (count == 0) mode = QStringLiteral("variant %1 not found").arg(n_var);
    else if (current_move >= variation_start) {
        // Counts within the variation. With variation_start = 12, 20 moves and current_move = 15,
        // this reads "move 3/8"; numbering from 1 then adds "printed 15" below.
        mode = QStringLiteral("variant %1, move %2/%3")
                   .arg(n_var)
                   .arg(current_move - variation_start)
                   .arg(count - variation_start);
        // The step counts the moves shown; the reader looks for the number the book printed.
        const int printed = current_move > 0 ? moves[current_move - 1].number : 0;
        if (printed > 0 && printed != current_move - variation_start)
            mode += QStringLiteral(", printed %1").arg(printed);
    } else mode = QStringLiteral("before variant %1, game move %2").arg(n_var).arg(current_move);
    status_var = QStringLiteral("%1 | %2 | MN %3 | %4 %5x%6")
                     .arg(diagram_name, mode)
                     .arg(move_number_start)
                     .arg(_part_text())
                     .arg(visible_w)
                     .arg(visible_h);
    // During a guessing game its message takes the place of the whole status line.
    if (_guess) status_var = _guess->message;
    _show_status(status_var);
}

void DiagramViewerBehavior::_update_comment() {
    if (!show_comments || !_has_comment_box()) return;
    // A position without a comment yields an empty text, which replaces the comment of the
    // position before.
    _show_comment(_comment_for_current_language(comments.value(current_move)));
}

// Brings language codes into one form so that they can be compared: "zh_CN" becomes "zh-cn" before
// the alias table is consulted. Codes without an alias are returned in that form, and an empty
// code means "en".
QString DiagramViewerBehavior::_normalize_language(const QString &language) {
    QString code = language.trimmed().toLower().replace(u'_', u'-');
    if (code.isEmpty()) return QStringLiteral("en");
    return LANGUAGE_ALIASES.value(code, code);
}

QString DiagramViewerBehavior::_current_language() const {
    if (parent_window) {
        // The language chosen in the window comes first; the saved setting counts only if the
        // window is missing or names none.
        if (const auto lang = parent_window->content_language(); lang && !lang->isEmpty())
            return _normalize_language(*lang);
    }
    return _normalize_language(_get_config("content_language", "content_language", QStringLiteral("en")).toString());
}

std::pair<QString, QMap<QString, QString>>
DiagramViewerBehavior::_parse_bracket_language_sections(const QString &text) {
    // Handing over _normalize_language lets the section names be brought to the same form as the
    // result of _current_language, by which a section is chosen later.
    shared::BracketComment parsed = shared::bracket_comment_sections(text, &DiagramViewerBehavior::_normalize_language);
    return {std::move(parsed.common), std::move(parsed.sections)};
}

QString DiagramViewerBehavior::_select_language_section(const QMap<QString, QString> &sections,
                                                        const QString &language) {
    return shared::choose_bracket_section(sections, language);
}

// Picks the text to show from a comment that may hold several languages. With bracket sections,
// the common part comes first and the chosen section follows after a blank line; either is left
// out if blank. Without sections, get_comment_with_fallback does the choosing.
QString DiagramViewerBehavior::_comment_for_current_language(const QString &comment) const {
    if (comment.isEmpty()) return QString();
    const auto [common, sections] = _parse_bracket_language_sections(comment);
    if (!sections.isEmpty()) {
        QStringList parts;
        if (!common.trimmed().isEmpty()) parts << common.trimmed();
        const QString chosen = _select_language_section(sections, _current_language()).trimmed();
        if (!chosen.isEmpty()) parts << chosen;
        return parts.join(QStringLiteral("\n\n"));
    }
    return get_comment_with_fallback(comment, _current_language()).trimmed();
}

// ---------------------------------------------------------------- moving, spacing, coordinates

void DiagramViewerBehavior::_go_to(int move) {
    _stop_guess();
    _stop_auto();
    current_move = std::clamp(move, 0, static_cast<int>(moves.size()));
    _draw();
}

// The start of the variation lies after the trunk's moves; _goto_game_start goes back before those
// as well. The two are the same when variation_start is 0.
void DiagramViewerBehavior::_goto_start() { _go_to(variation_start); }
void DiagramViewerBehavior::_goto_game_start() { _go_to(0); }
void DiagramViewerBehavior::_step_back() { _go_to(current_move - 1); }
void DiagramViewerBehavior::_step_forward() { _go_to(current_move + 1); }
void DiagramViewerBehavior::_goto_end() { _go_to(static_cast<int>(moves.size())); }

void DiagramViewerBehavior::_toggle_auto() {
    if (_auto_running()) {
        _stop_auto();
        return;
    }
    _stop_guess();
    // Starting at the end plays the variation again from its beginning.
    if (current_move >= moves.size()) {
        current_move = variation_start;
        _draw();
    }
    _show_auto_label(QStringLiteral("\u25A0"));
    _auto_job = _after(_auto_delay(), [this] { _auto_step(); });
    // Job 0 means that no timer was set, so the label goes back to the play sign.
    if (!_auto_job) _show_auto_label(QStringLiteral("\u25B6"));
}

void DiagramViewerBehavior::_auto_step() {
    // The timer that made this call has run, so its number is cleared first; otherwise _stop_auto
    // could try to cancel it.
    _auto_job = 0;
    if (!_widget_alive()) return;
    if (current_move < moves.size()) {
        ++current_move;
        _draw();
    }
    // A new timer is set only while moves remain. After the last move the job stays 0, and the
    // next line restores the label.
    if (current_move < moves.size()) _auto_job = _after(_auto_delay(), [this] { _auto_step(); });
    if (!_auto_job) _show_auto_label(QStringLiteral("\u25B6"));
}

void DiagramViewerBehavior::_stop_auto() {
    if (_auto_job) _cancel_after(_auto_job);
    _auto_job = 0;
    // The timer is cancelled even if the widget is gone, but the label is touched only while it
    // exists.
    if (_widget_alive()) _show_auto_label(QStringLiteral("\u25B6"));
}

// ---------------------------------------------------------------- guessing

void DiagramViewerBehavior::_toggle_guess() {
    if (_guess) {
        _stop_guess();
        return;
    }
    _stop_auto();
    // A variation without any move on a point gives nothing to guess, so the game does not start.
    // The clamp keeps the start of the search within the list.
    const bool any = std::any_of(moves.begin() + std::clamp(variation_start, 0, int(moves.size())), moves.end(),
                                 [](const ReplayMove &m) { return m.coords.has_value(); });
    if (!any) return;
    GuessState state;
    for (int i = std::max(0, variation_start); i < moves.size(); ++i) {
        if (moves[i].coords) {
            state.color = moves[i].color;
            break;
        }
    }
    // _guess must be set before _guess_advance, which returns at once without it.
    _guess = state;
    _show_guess_label(QStringLiteral("Stop"));
    current_move = variation_start;
    _guess_advance();
}

void DiagramViewerBehavior::_stop_guess(const QString &message) {
    // Without a game this does nothing, not even a redraw, so _go_to and _toggle_auto can call it
    // freely.
    if (!_guess) return;
    if (_guess->job) _cancel_after(_guess->job);
    // Must come before _draw, which would otherwise still show the guess marks and message. The
    // message argument is read after this point, so it must not refer to a string inside _guess.
    _guess.reset();
    if (_widget_alive()) _show_guess_label(QStringLiteral("Guess"));
    _draw();
    // Shown after _draw, because drawing writes the normal status line and would replace it.
    if (!message.isEmpty()) {
        status_var = message;
        _show_status(message);
    }
}

QString DiagramViewerBehavior::_guess_side() const {
    return _guess && _guess->color == u"W" ? QStringLiteral("White") : QStringLiteral("Black");
}

// Moves on to the next question. Moves without a point are passed over at once; a move of the
// other side is played and shown, and a timer calls this again after a short wait. When a move of
// the reader's colour is next, it stops and asks.
void DiagramViewerBehavior::_guess_advance() {
    if (!_guess) return;
    if (_guess->job) _cancel_after(_guess->job);
    // A job of 0 is what lets _guess_click accept clicks again.
    _guess->job = 0;
    while (current_move < moves.size()) {
        const ReplayMove &next = moves[current_move];
        if (next.coords && next.color == _guess->color) break;
        ++current_move;
        if (next.coords) {
            _draw();
            _guess->job = _after(_guess_reply_delay(), [this] { _guess_advance(); });
            return;
        }
    }
    if (current_move >= moves.size()) {
        _stop_guess(
            QStringLiteral("Done: %1 of %2 moves guessed at the first try.").arg(_guess->first).arg(_guess->asked));
        return;
    }
    // Each question starts with no misses; _guess_click relies on this to recognise the first try.
    _guess->misses = 0;
    _guess->message = QStringLiteral("%1 to play: click the next move.").arg(_guess_side());
    _draw();
}

void DiagramViewerBehavior::_guess_click(const QPointF &pos) {
    // While a timer is pending, the last answer is still on show, so clicks are ignored and do not
    // count as tries.
    if (!_guess || !_geometry || _guess->job || current_move >= moves.size()) return;
    const DiagramGeometry g = *_geometry;
    if (g.step <= 0) return;
    // Halves go to the even number, as the drawing's own rounding does.
    const QPoint clicked(start_x + static_cast<int>(std::rint((pos.x() - g.x0) / g.step)),
                         start_y + static_cast<int>(std::rint((pos.y() - g.y0) / g.step)));
    const std::optional<QPoint> expected = moves[current_move].coords;
    // Counts a question once, at its first click. Together with the count of first-try hits below,
    // this gives the result shown at the end of the game.
    if (_guess->misses == 0) ++_guess->asked;
    _guess->marks.clear();
    const bool on_view = _visible(clicked.x(), clicked.y()) && clicked.x() >= 1 && clicked.y() >= 1 &&
                         clicked.x() <= board_w && clicked.y() <= board_h;
    // The point must match the record exactly. A click outside the view counts as a miss, although
    // _draw_guess shows no cross for it.
    if (on_view && expected && clicked == *expected) {
        if (_guess->misses == 0) ++_guess->first;
        _guess->message = QStringLiteral("Right.");
        ++current_move;
        _draw();
        _guess->job = _after(_guess_reply_delay(), [this] { _guess_advance(); });
        return;
    }
    ++_guess->misses;
    _guess->marks.append({clicked, QStringLiteral("miss")});
    // Until the tries are used up, the same move stays open and no timer is set, so the reader can
    // click again at once.
    if (_guess->misses < GUESS_TRIES) {
        _guess->message = QStringLiteral("Not this one. Try again.");
        _draw();
        return;
    }
    if (expected) _guess->marks.append({*expected, QStringLiteral("answer")});
    _guess->message = QStringLiteral("The move is here.");
    _draw();
    // Shows the answer for 1200 ms, then plays the move and waits once more before going on. The
    // job stays set in the meantime, which blocks clicks, and _stop_guess can cancel it.
    _guess->job = _after(1200, [this] {
        if (!_guess) return;
        _guess->job = 0;
        _guess->marks.clear();
        ++current_move;
        _draw();
        _guess->job = _after(_guess_reply_delay(), [this] { _guess_advance(); });
    });
}

// Receives the geometry as arguments because _draw stores _geometry only after this call. A miss
// is a cross of 0.6 of the stone radius; the answer is an unfilled ring of the full radius, so a
// stone beneath it stays visible.
void DiagramViewerBehavior::_draw_guess(int x0, int y0, double step, int radius) {
    shared::BoardCanvas *canvas = board_canvas();
    if (!canvas || !_guess) return;
    for (const GuessMark &mark : _guess->marks) {
        if (!_visible(mark.point.x(), mark.point.y())) continue;
        const QPointF c(x0 + (mark.point.x() - start_x) * step, y0 + (mark.point.y() - start_y) * step);
        if (mark.kind == u"miss") {
            const double r = 0.6 * radius;
            const shared::CanvasPen pen{colour(QStringLiteral("#c62828")), 3};
            canvas->create_line(QLineF(c.x() - r, c.y() - r, c.x() + r, c.y() + r), pen,
                                {QStringLiteral("guess"), mark.kind});
            canvas->create_line(QLineF(c.x() - r, c.y() + r, c.x() + r, c.y() - r), pen,
                                {QStringLiteral("guess"), mark.kind});
        } else {
            canvas->create_oval(QRectF(c.x() - radius, c.y() - radius, 2.0 * radius, 2.0 * radius), QColor(),
                                shared::CanvasPen{colour(QStringLiteral("#2e7d32")), 3},
                                {QStringLiteral("guess"), mark.kind});
        }
    }
}

int DiagramViewerBehavior::_auto_delay() const {
    // Out-of-range values are pulled to the nearest limit, so 50 becomes 200. Zero or a negative
    // number is replaced by AUTO_MS before the clamp sees it.
    return std::clamp(_config_int("diagram_viewer.auto_play_ms", "diagram_viewer_auto_play_ms", AUTO_MS), 200, 10000);
}

void DiagramViewerBehavior::_change_stone_diameter(int delta) {
    stone_diameter = std::clamp(stone_diameter + delta, 14.0, 72.0);
    // Saved at once, as a whole number, so the next viewer that reads the settings starts with
    // this size.
    _set_config("diagram_viewer.stone_diameter", "diagram_viewer_stone_diameter", static_cast<int>(stone_diameter));
    _build_layout(!resize_window_on_zoom);
    _draw();
}

void DiagramViewerBehavior::_fit_board_to_window() {
    if (!board_canvas()) return;
    const int pad = show_coordinates ? 22 : 8;
    const QSize size = canvas_size();
    // Space per point after both margins, rounded down: a width of 600 with labels and 19 columns
    // gives 556 / 19 = 29. The smaller of the two directions decides, so the board fits both ways
    // unless the minimum of 14 is reached.
    const int across = std::max(14, (size.width() - 2 * pad) / std::max(1, visible_w));
    const int down = std::max(14, (size.height() - 2 * pad) / std::max(1, visible_h));
    const int target = std::clamp(std::min(across, down), 14, 72);
    // Differences below 2 are ignored, so a slight change of the window causes neither a redraw
    // nor a save.
    if (std::abs(target - stone_diameter) < 2) return;
    stone_diameter = target;
    _set_config("diagram_viewer.stone_diameter", "diagram_viewer_stone_diameter", target);
    _draw();
}

void DiagramViewerBehavior::_toggle_coordinates(bool value) {
    show_coordinates = value;
    _set_config("diagram_viewer.show_coordinates", "diagram_viewer_show_coordinates", value);
    _build_layout(true);
    _draw();
}

// ---------------------------------------------------------------- settings

QVariant DiagramViewerBehavior::_get_config(const QString &dot_key, const QString &flat_key,
                                            const QVariant &fallback) const {
    if (parent_window) {
        if (ConfigManager *config = parent_window->config()) {
            const QJsonValue v = config->get(dot_key);
            if (!v.isNull() && !v.isUndefined()) return v.toVariant();
        }
        if (parent_window->has_settings()) return parent_window->setting(flat_key, fallback);
    }
    return fallback;
}

void DiagramViewerBehavior::_set_config(const QString &dot_key, const QString &flat_key, const QVariant &value) {
    if (!parent_window) return;
    if (ConfigManager *config = parent_window->config()) {
        config->set(dot_key, QJsonValue::fromVariant(value));
        config->save();
        // Only one store is written. With a config manager present, the window's flat setting
        // keeps its old value, which _get_config does not reach once the dotted key is set.
        return;
    }
    if (parent_window->has_settings()) parent_window->set_setting(flat_key, value);
}

// Turns a stored value of unknown type into a positive whole number, or returns the fallback. Text
// is accepted with blanks around it, so " 32 " gives 32, while "32px" gives the fallback.
int DiagramViewerBehavior::_positive_int(const QVariant &value, int fallback) {
    if (!value.isValid() || value.isNull()) return fallback;
    bool ok = false;
    int n = 0;
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        // Numbers from JSON can arrive as doubles. 28.0 is taken as 28, but 28.5 is refused rather
        // than rounded.
        ok = d == std::floor(d);
        n = static_cast<int>(d);
    } else if (value.typeId() == QMetaType::Bool) {
        ok = false;
    } else {
        n = value.toString().trimmed().toInt(&ok);
    }
    return ok && n > 0 ? n : fallback;
}

int DiagramViewerBehavior::_config_int(const QString &dot_key, const QString &flat_key, int fallback) const {
    // The fallback is used twice: for a missing setting and for one that is present but not a
    // positive whole number.
    return _positive_int(_get_config(dot_key, flat_key, fallback), fallback);
}

bool DiagramViewerBehavior::_config_bool(const QString &dot_key, const QString &flat_key, bool fallback) const {
    const QVariant v = _get_config(dot_key, flat_key, fallback);
    // Text is compared with a list of words because Qt's own conversion would take "off" or "no"
    // as true. Any other text counts as false, even when the fallback is true.
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toLower();
        return t == u"1" || t == u"on" || t == u"yes" || t == u"true";
    }
    return v.toBool();
}

} // namespace eklo::reader
