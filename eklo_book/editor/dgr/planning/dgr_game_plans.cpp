/*
 * Replays stored games into lists of positions, matches DGR diagrams against them and builds an
 * import plan that extends the matching games. load_games reads and replays the trees,
 * candidates_of compares a diagram with the replayed states, and build_game_plan has Attacher
 * graft each uniquely matched diagram onto its game. The states point into the trees and are
 * rebuilt after each graft, so a later diagram can match a position inside a branch added earlier.
 * A separate pair of functions finds mentions of numbered games in page texts.
 */
#include "eklo_book/editor/dgr/planning/dgr_game_plans.h"

#include "eklo_book/editor/dgr/planning/dgr_mapped_plan.h"
#include "eklo_book/editor/dgr/planning/dgr_record_validation.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_problems/ingest/dgr/diagram_frame.h"
#include "eklo_problems/ingest/dgr/sequence_tree.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <stack>

namespace eklo::book::editor::dgr_workflows {

namespace {

using shared::SGFNode;

// Serves two tests in candidates_of: a setup with fewer stones than this is too common to identify
// a game by itself, and the diagram must then bring at least this many moves to compare.
constexpr int MIN_FOLLOWED_MOVES = 8;
// Counted in tree nodes, with the root and side branches included, not in moves.
constexpr int MIN_GAME_STATES = 10;

// Width and height from SZ: "19:13" gives 19 by 13, "13" gives 13 by 13, and a missing or blank
// value gives 19 by 19.
std::pair<int, int> board_size(const SGFNode &root) {
    const QString value = root.properties.first(u"SZ").trimmed();
    if (value.isEmpty()) return {19, 19};
    if (value.contains(u':')) return {value.section(u':', 0, 0).toInt(), value.section(u':', 1, 1).toInt()};
    return {value.toInt(), value.toInt()};
}

// The node's setup and moves applied to the board; returns the moves played.
int apply_node(const SGFNode &node, GameBoard &board, std::pair<int, int> size) {
    const auto [w, h] = size;
    // Points are cleared before stones are added, so a point listed in both AE and AB ends up
    // holding the stone.
    if (const QStringList *ae = node.get_property(u"AE")) {
        for (const QPoint &p : shared::sgf::expand_points(*ae, w, h)) board.remove(shared::sgf::point_text(p));
    }
    for (const char *name : {"AB", "AW"}) {
        const QStringList *values = node.get_property(QString::fromLatin1(name));
        if (!values) continue;
        // The second letter of the property name is the stone colour stored on the board: B for
        // AB, W for AW.
        for (const QPoint &p : shared::sgf::expand_points(*values, w, h))
            board.insert(shared::sgf::point_text(p), QChar(name[1]));
    }
    int moves = 0;
    for (const char *color : {"B", "W"}) {
        const QStringList *values = node.get_property(QString::fromLatin1(color));
        if (!values) continue;
        // Counted before the pass check, so a pass raises the move number while leaving the board
        // as it was.
        ++moves;
        const QString point = values->isEmpty() ? QString() : values->first().trimmed();
        if (point.isEmpty() || (point == u"tt" && w == 19 && h == 19)) continue; // a pass
        problems::dgr::play_board_move(board, QChar::fromLatin1(color[0]), point, w, h);
    }
    return moves;
}

const SGFNode *first_child(const SGFNode *node) {
    return node->children.empty() ? nullptr : node->children.front().get();
}

bool has_move(const SGFNode &node) { return node.get_property(u"B") || node.get_property(u"W"); }

// Every node of the tree, depth first, without recursion.
template <class Node, class Visit>
void each_node(Node &root, Visit &&visit) {
    // An explicit stack keeps a game of hundreds of nested nodes from using up the call stack.
    std::stack<Node *> todo;
    todo.push(&root);
    while (!todo.empty()) {
        Node *node = todo.top();
        todo.pop();
        visit(*node);
        // Pushed last first, so the first child is popped next and nodes are visited in file
        // order. The children are read after the visit, so those a visitor adds to its node are
        // walked too.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) todo.push(it->get());
    }
}

// The number in the node's EKFR property. Missing, empty and non-integer values all give nullopt,
// so callers treat such a node as having no frame.
std::optional<int> display_frame(const SGFNode &node) {
    const QStringList *values = node.get_property(u"EKFR");
    if (!values || values->isEmpty()) return std::nullopt;
    bool ok = false;
    const int n = values->first().trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return n;
}

// Compares whole boards, so one extra or missing stone rules a state out. Games are scanned
// independently, and it is the caller that decides what several hits mean.
QList<GameCandidate> candidates_of(const problems::dgr::Frame &dgr, const std::vector<ExistingGame> &games) {
    QList<GameCandidate> out;
    for (size_t g = 0; g < games.size(); ++g) {
        const ExistingGame &game = games[g];
        if (game.size != std::pair(dgr.width, dgr.height)) continue;
        for (const GameState &state : game.states) {
            if (state.board != dgr.setup) continue;
            // An almost empty board fits many games; an empty setup, for instance, equals the root
            // position of any game without setup stones. With 3 stones and 7 moves the diagram
            // gets no candidate; with 3 stones and 12 moves, all 12 must follow the game, not just
            // the first 8.
            if (dgr.setup.size() < MIN_FOLLOWED_MOVES) {
                if (dgr.moves.size() < MIN_FOLLOWED_MOVES) continue;
                const SGFNode *node = state.node;
                bool follows = true;
                for (const problems::dgr::Move &m : dgr.moves) {
                    // Starts below the matched node, whose own move is already on the board, and
                    // skips nodes without a move, such as ones holding only setup or a comment.
                    do node = first_child(node);
                    while (node && !has_move(*node));
                    const QString color(m.color);
                    // Colour and point must both agree. Running out of nodes also counts as a
                    // mismatch, so a diagram that continues past the end of the game is not
                    // accepted here.
                    if (!node || !node->get_property(color) || node->properties.first(color) != m.point) {
                        follows = false;
                        break;
                    }
                }
                if (!follows) continue;
            }
            out << GameCandidate{qsizetype(g), state.node, state.moves};
            // One hit per game is enough. The main line comes first in the states, so a position
            // found both there and in a side branch resolves to the main line.
            break;
        }
    }
    return out;
}

// Holds what has to last across all sources of one plan: the book links already taken and the file
// digests, which build_game_plan later copies into the records.
struct Attacher {
    std::vector<ExistingGame> &games;
    QSet<qint64> used_links;
    QHash<QString, QString> digests; // path -> content digest, each attached file hashed once

    // File name plus content digest, the value stored in EKDS. A file is recognised as already
    // attached only while both its name and its content are unchanged.
    QString identity_of(const QString &path) {
        auto found = digests.constFind(path);
        if (found == digests.constEnd()) found = digests.insert(path, source_hashes({path}).value(path));
        return QFileInfo(path).fileName() + u':' + *found;
    }

    // The display frame the DGR takes in the game, its branch appended when it is new.
    int attach(ExistingGame &game, const QString &path, const BookTarget &frame, const SGFNode *matched) {
        if (used_links.contains(frame.link_id))
            throw core::ValueError(QStringLiteral("Multiple DGR files assigned to one PDF frame."));
        // Frame numbers already in the tree. They decide whether the game still needs its first
        // frame, and what number a new branch gets.
        QList<int> frames;
        each_node(*game.root, [&](const SGFNode &n) {
            if (const auto f = display_frame(n)) frames << *f;
        });
        // A game without frame numbers can take frame 1 only if it is a single line and its links
        // use variation 0, 1 or none. With branches or a link to variation 3, say, it would be
        // unclear which node each link shows, so the diagram is refused.
        if (frames.isEmpty()) {
            bool branched = false;
            each_node(*game.root, [&](const SGFNode &n) { branched = branched || n.children.size() > 1; });
            const bool other_variants = std::any_of(game.links.begin(), game.links.end(), [](const QVariantMap &l) {
                const int v = l.value(QStringLiteral("n_var")).toInt();
                return v != 0 && v != 1;
            });
            if (branched || other_variants)
                throw core::ValueError(QStringLiteral("Legacy game variations require explicit display frames first."));
            // The end of the single line becomes frame 1, which keeps existing links to variation
            // 1 pointing at the full game.
            SGFNode *last = game.root.get();
            while (!last->children.empty()) last = last->children.front().get();
            last->properties.set(QStringLiteral("EKFR"), {QStringLiteral("1")});
            frames = {1};
        }
        const QString identity = identity_of(path);
        std::optional<int> number;
        // A file attached earlier is found by its EKDS mark and its number is reused, so repeating
        // an import adds no second copy of the branch.
        each_node(*game.root, [&](const SGFNode &n) {
            if (!number && n.properties.first(u"EKDS") == identity) number = display_frame(n);
        });
        if (!number) {
            const auto trees = problems::dgr::group_adjacent_dgr({path});
            auto branch = shared::SGFParser().parse_tree(trees.at(0).sgf());
            if (!branch) throw core::ValueError(QStringLiteral("Invalid SGF"));
            // One above the highest number in use, gaps included: frames 1, 2 and 5 give 6.
            // Existing numbers stay as they are because book links refer to them.
            number = *std::max_element(frames.begin(), frames.end()) + 1;
            // Replaces all properties of the branch's root. Its setup stones would be redundant,
            // because the matched node already has exactly that position.
            branch->properties = shared::SgfProperties{{QStringLiteral("EKST"), {QStringLiteral("1")}},
                                                       {QStringLiteral("LB"), {QString()}},
                                                       {QStringLiteral("TR"), {QString()}},
                                                       {QStringLiteral("SQ"), {QString()}},
                                                       {QStringLiteral("MA"), {QString()}}};
            // Nodes that came with a frame number get this game's number and the file's identity;
            // the other nodes stay unmarked.
            each_node(*branch, [&](SGFNode &n) {
                if (!n.properties.contains(u"EKFR")) return;
                n.properties.set(QStringLiteral("EKFR"), {QString::number(*number)});
                n.properties.set(QStringLiteral("EKDS"), {identity});
            });
            // The states expose nodes as const, but the tree itself belongs to game.root and is
            // mutable, so removing the const is valid.
            auto *node = const_cast<SGFNode *>(matched);   // a node of this game's own tree
            // The first child is what game_states follows as the main line. At a leaf the branch
            // would become that first child, so an empty node takes the place before it.
            if (node->children.empty()) node->add_child(); // the main line keeps going first
            node->add_child(std::move(branch));
            // The new nodes must appear among the states for the next source to match them.
            // Candidates computed before this call refer to the old list and must not be reused.
            game.states = all_game_states(*game.root).states;
        }
        // Paths and frame numbers grow together, so equal indexes belong to the same diagram.
        game.paths << path;
        game.frame_numbers << *number;
        QVariantMap link = frame.to_map();
        link.insert(QStringLiteral("n_var"), *number);
        link.insert(QStringLiteral("source_file"), QFileInfo(path).fileName());
        // The frame may already link to this game with its old variation. That entry is dropped,
        // since check_plan refuses a plan that names one link twice.
        game.links.removeIf(
            [&](const QVariantMap &l) { return l.value(QStringLiteral("link_id")).toLongLong() == frame.link_id; });
        game.links << link;
        // Marked only after the steps that can throw, so a source that fails leaves the frame free
        // for another.
        used_links.insert(frame.link_id);
        return *number;
    }
};

} // namespace

// Follows first children only and carries one board along, storing a copy at each node. The root
// is a state too, even when it holds no move.
GameStates game_states(const SGFNode &root) {
    GameStates out;
    out.size = board_size(root);
    GameBoard board;
    int moves = 0;
    for (const SGFNode *node = &root; node; node = first_child(node)) {
        moves += apply_node(*node, board, out.size);
        out.states << GameState{node, moves, board};
    }
    return out;
}

GameStates all_game_states(const SGFNode &root) {
    GameStates out = game_states(root);
    // Remembers which nodes game_states has already listed, so the full walk below adds just the
    // side branches.
    QSet<const SGFNode *> main_line;
    for (const GameState &s : out.states) main_line.insert(s.node);
    // Depth first in file order: children are pushed last first.
    std::stack<GameState> todo;
    GameBoard start;
    const int root_moves = apply_node(root, start, out.size);
    todo.push({&root, root_moves, start});
    while (!todo.empty()) {
        GameState state = std::move(todo.top());
        todo.pop();
        if (!main_line.contains(state.node)) out.states << state;
        for (auto it = state.node->children.rbegin(); it != state.node->children.rend(); ++it) {
            // Each child is played on its own copy of the parent's position, so siblings do not
            // see each other's stones.
            GameBoard board = state.board;
            const int moves = state.moves + apply_node(**it, board, out.size);
            todo.push({it->get(), moves, std::move(board)});
        }
    }
    return out;
}

QList<GameCandidate> game_candidates(const QString &path, const std::vector<ExistingGame> &games) {
    return candidates_of(problems::dgr::frame(path), games);
}

// Rows are fetched inside the connection callback and parsed after it returns. Diagrams that are
// empty, unreadable or too short are skipped without an error.
std::vector<ExistingGame> load_games(const std::function<BooksConnection()> &open, qint64 book_id, int first,
                                     int last) {
    std::vector<ExistingGame> out;
    QList<Row> rows;
    on_books_connection(open, [&](BooksConnection &books) {
        const SlotDbConfig &config = books.config;
        const QString p = _dgr_placeholder(config);
        // Grouping gives one row per diagram however many pages link it. The minimum covers only
        // pages in the requested range: a game linked from pages 40 and 52 gets page 52 when the
        // range is 50 to 60.
        rows = books.connection
                   ->execute("SELECT d.diagram_id, d.sgf, MIN(p.page_number) AS first_page FROM " +
                                 _dgr_table_name(config, QStringLiteral("book_diagrams")) + " d JOIN " +
                                 _dgr_table_name(config, QStringLiteral("page_diagram_links")) +
                                 " l ON l.diagram_id = d.diagram_id JOIN " +
                                 _dgr_table_name(config, QStringLiteral("book_pages")) +
                                 " p ON p.page_id = l.page_id WHERE p.book_id = " + p + " AND p.page_number BETWEEN " +
                                 p + " AND " + p + " GROUP BY d.diagram_id, d.sgf ORDER BY first_page, d.diagram_id",
                             {book_id, first, last})
                   .fetchall();
    });
    const shared::SGFParser parser;
    for (const Row &r : rows) {
        const QString sgf = r[1].toString();
        if (r[1].isNull() || sgf.trimmed().isEmpty()) continue;
        std::unique_ptr<SGFNode> root;
        try {
            root = parser.parse_tree(sgf);
        } catch (const core::Error &) {
            continue;
        }
        if (!root) continue;
        GameStates states = all_game_states(*root);
        if (states.states.size() < MIN_GAME_STATES) continue;
        ExistingGame game;
        game.diagram_id = r[0].toLongLong();
        game.page = r[2].toInt();
        // Kept exactly as stored, because the import compares this text with the database row to
        // detect a change since the preview.
        game.original_sgf = sgf;
        game.size = states.size;
        game.states = std::move(states.states);
        // Ownership moves but the nodes stay where they are, so the pointers in game.states remain
        // valid for as long as this root lives.
        game.root = std::move(root);
        out.push_back(std::move(game));
    }
    return out;
}

QList<GameReference> find_game_references(const QList<std::pair<int, QString>> &page_texts) {
    // Accepts "Game 12", "game No. 12" or "партия № 12". The word boundaries reject "games 12" and
    // "game 12a", and the Unicode option makes them work for Cyrillic letters.
    static const QRegularExpression mention(
        QStringLiteral("\\b(?:партия|партии|партию|партія|партію|партії|game)\\b\\s*(?:№|no\\.?|#)?\\s*(\\d+)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QList<GameReference> out;
    for (const auto &[page, raw] : page_texts) {
        // A mention split by a line break becomes one line here. The match offsets below refer to
        // this text, not to the raw page.
        const QString text = QString(raw).replace(blanks, QStringLiteral(" "));
        for (auto it = mention.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            bool ok = false;
            const int number = m.captured(1).toInt(&ok);
            // Digits too long for an int are skipped rather than reported as a wrong game number.
            if (!ok) continue;
            // The excerpt is cut to the text's ends: a match at 250 to 257 in a long page gives
            // characters 150 to 427, while one at 30 starts from 0.
            const qsizetype from = std::max<qsizetype>(0, m.capturedStart() - 100);
            const qsizetype to = std::min(text.size(), m.capturedEnd() + 170);
            out << GameReference{page, number, text.mid(from, to - from)};
        }
    }
    return out;
}

QList<GameReference> load_game_references(const std::function<BooksConnection()> &open, qint64 book_id,
                                          const QString &language, const QList<int> &pages) {
    QList<std::pair<int, QString>> texts;
    // As a set, a page listed twice in the request still yields its text once.
    const QSet<int> wanted(pages.begin(), pages.end());
    on_books_connection(open, [&](BooksConnection &books) {
        const SlotDbConfig &config = books.config;
        const QString p = _dgr_placeholder(config);
        QString wanted_language = language;
        if (wanted_language.isEmpty()) {
            Cursor cursor = books.connection->cursor();
            wanted_language = _book_page_text_language(cursor, config, book_id);
        }
        for (const Row &r : books.connection
                                ->execute("SELECT bp.page_number, pt.content FROM " +
                                              _dgr_table_name(config, QStringLiteral("page_translations")) +
                                              " pt JOIN " + _dgr_table_name(config, QStringLiteral("book_pages")) +
                                              " bp ON bp.page_id = pt.page_id WHERE bp.book_id = " + p +
                                              " AND pt.language = " + p + " ORDER BY bp.page_number",
                                          {book_id, wanted_language})
                                .fetchall()) {
            // The query returns all pages of the book in that language; the requested ones are
            // picked out here, so an empty page list gives no references.
            if (wanted.contains(r[0].toInt())) texts.append({r[0].toInt(), r[1].toString()});
        }
    });
    return find_game_references(texts);
}

// Works in passes until no source can be attached any more. A failing source is reported in the
// plan's errors and the others go on.
ImportPlan build_game_plan(const QString &folder, const QList<WorkflowSource> &sources,
                           const QList<BookTarget> &targets, const SourceMapping &mapping,
                           std::vector<ExistingGame> &games, const QList<BookTarget> &all_targets) {
    ImportPlan plan = new_plan(folder, QStringLiteral("games"));
    // The result lists are rebuilt for each plan, but the trees keep branches from an earlier
    // call; attach recognises those by their EKDS mark.
    for (ExistingGame &game : games) {
        game.paths.clear();
        game.frame_numbers.clear();
        game.links.clear();
        // Uses all targets, not just the ones open for mapping, so the game's existing links go
        // into the record and follow it to the extended diagram.
        for (const BookTarget &t : all_targets) {
            if (t.diagram_id != game.diagram_id) continue;
            QVariantMap link = t.to_map();
            link.insert(QStringLiteral("n_var"), t.old_n_var ? QVariant(*t.old_n_var) : QVariant());
            game.links << link;
        }
    }
    Attacher attacher{games, {}, {}};
    // A source waits for the branches other sources add, so it may be matched on several passes.
    QHash<QString, problems::dgr::Frame> read;
    QList<WorkflowSource> pending = sources;
    while (!pending.isEmpty()) {
        QList<WorkflowSource> still;
        bool attached = false;
        for (const WorkflowSource &source : pending) {
            const QString name = source.file_name();
            const BookTarget *frame = nullptr;
            if (const auto slot = assignment(mapping, name)) {
                for (const BookTarget &t : targets) {
                    if (t.page == slot->first && t.position == slot->second) frame = &t;
                }
            }
            try {
                // A source that waits for several passes is read from disk once.
                auto dgr = read.constFind(source.path);
                if (dgr == read.constEnd()) dgr = read.insert(source.path, problems::dgr::frame(source.path));
                const QList<GameCandidate> candidates = candidates_of(*dgr, games);
                // No match may turn into one after another branch is added. If B continues A's
                // diagram but comes first, B waits, A is attached, and the next pass finds B's
                // position in A's branch.
                if (!frame || candidates.size() != 1) {
                    still << source;
                    continue;
                }
                attacher.attach(games[size_t(candidates[0].game)], source.path, *frame, candidates[0].node);
                attached = true;
            } catch (const core::Error &e) {
                // Not put back in the waiting list, so the error is reported once and the source
                // is not tried again.
                plan.errors << name + QStringLiteral(": ") + e.message();
            }
        }
        pending = still;
        // Without a new branch the trees are unchanged, and another pass would give the same
        // result. Each further pass has at least one source less, so the loop ends.
        if (!attached) break;
    }
    for (const WorkflowSource &source : pending) {
        plan.unmapped_sources << source.file_name();
        plan.warnings << source.file_name() + QStringLiteral(": no unique game position or no book frame assigned");
    }
    for (const ExistingGame &game : games) {
        // A game that received no diagram needs no record, and its row and links stay untouched.
        if (game.paths.isEmpty()) continue;
        PlanRecord r;
        r.chapter = 0;
        r.mode = QStringLiteral("sequence");
        r.validation = QStringLiteral("game");
        r.source = game.paths.first();
        r.family = game.paths;
        // These are the digests taken while attaching; check_plan hashes the files again and
        // compares.
        for (const QString &path : game.paths) r.source_hashes.insert(path, attacher.digests.value(path));
        r.sgf = serialize(*game.root);
        r.size = game.size;
        r.targets = game.links;
        r.frame_numbers = game.frame_numbers;
        r.original_sgf = game.original_sgf;
        r.original_diagram_id = game.diagram_id;
        r.game_page = game.page;
        r.label = QStringLiteral("Game p%1: %2 book diagrams").arg(game.page).arg(game.links.size());
        try {
            // A record that fails validation becomes a plan error, and the remaining games are
            // still added.
            validate_record(r);
            plan.records << r;
        } catch (const core::Error &e) {
            plan.errors << e.message();
        }
    }
    plan.link_count = plan.target_count();
    return plan;
}

} // namespace eklo::book::editor::dgr_workflows
