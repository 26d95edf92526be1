/*
 * Turns printed diagrams and chosen SGF nodes into the records of an import plan. A DGR diagram is
 * interpreted by splitting its numbered stones into moves and labels, replaying the moves and
 * comparing the result with the print. build_plan passes the board of one diagram to the next of
 * the same section and family, so page order matters there. The resulting frames are queued per
 * group, joined into sequence trees, validated and added to the plan, while an SGF source goes
 * straight from select_sgf to a record of its own.
 */
#include "eklo_book/editor/slots/structured_diagram_import.h"

#include "eklo_book/editor/dgr/planning/dgr_mapped_plan.h"
#include "eklo_book/editor/dgr/planning/dgr_tree_families.h"
#include "eklo_book/editor/dgr/planning/diagram_relation_import.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/dgr_content.h"
#include "eklo_problems/ingest/dgr/dgr_reader.h"
#include "eklo_problems/ingest/dgr/sequence_tree.h"
#include "eklo_problems/ingest/dgr/sequence_validation.h"
#include "eklo_shared/go/sgf_codec.h"
#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

namespace eklo::book::editor::structured_diagram_import {

namespace pdgr = problems::dgr;
using core::ValueError;

namespace {

bool is_sgf(const QString &path) {
    return QFileInfo(path).suffix().compare(QLatin1String("sgf"), Qt::CaseInsensitive) == 0;
}

bool all_digits(const QString &text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// Property -> its bracketed values as written, from SGF property text "LB[aa:1][bb:2]TR[cc]".
QMap<QString, QStringList> properties_of(const QString &markup) {
    // A backslash and the character after it are consumed as a pair, so an escaped closing bracket
    // does not end a value. The captured value keeps its backslash, which lets written() put it
    // back between brackets without escaping it again.
    static const QRegularExpression property(QStringLiteral("([A-Z]+)((?:\\[(?:\\\\.|[^\\]\\\\])*\\])+)"));
    static const QRegularExpression value(QStringLiteral("\\[((?:\\\\.|[^\\]\\\\])*)\\]"));
    QMap<QString, QStringList> out;
    for (auto it = property.globalMatch(markup); it.hasNext();) {
        const auto m = it.next();
        for (auto v = value.globalMatch(m.captured(2)); v.hasNext();) out[m.captured(1)] << v.next().captured(1);
    }
    return out;
}

// The reverse of properties_of. A property without values is left out, since a bare name without
// brackets is not valid SGF.
QString written(const QList<std::pair<QString, QStringList>> &properties) {
    QString out;
    for (const auto &[name, values] : properties) {
        if (values.isEmpty()) continue;
        out += name;
        for (const QString &v : values) out += QLatin1Char('[') + v + QLatin1Char(']');
    }
    return out;
}

// Position after the frame's moves, with captures carried out. Passes have an empty point and are
// skipped.
Board replayed(const Frame &frame) {
    Board board = frame.setup;
    for (const pdgr::Move &move : frame.moves)
        if (!move.point.isEmpty()) pdgr::play_board_move(board, move.color, move.point, frame.width, frame.height);
    return board;
}

// An absent move_points keeps the moves as they are, an empty list flattens them into a still
// position, and a filled list is accepted only when it names exactly the points that were played.
Interpretation interpret_sgf(const QString &path, const std::optional<QStringList> &move_points) {
    const Frame frame = pdgr::frame(path);
    if (move_points && move_points->isEmpty()) {
        Board shown = frame.setup;
        QMap<QString, int> numbers;
        for (const pdgr::Move &move : frame.moves) {
            if (move.point.isEmpty()) continue;
            // Stones are put down without play, so nothing is captured and a point played twice
            // shows the later colour and number.
            shown.insert(move.point, move.color);
            numbers.insert(move.point, move.number);
        }
        const QMap<QString, QStringList> marks = properties_of(frame.markup);
        QStringList labels = marks.value("LB");
        // Move numbers become ordinary labels behind the file's own LB values: move 3 on dd gives
        // "dd:3".
        for (auto it = numbers.begin(); it != numbers.end(); ++it)
            labels << it.key() + QLatin1Char(':') + QString::number(*it);
        // The move list stays empty, so the number labels are the one trace of the order of play.
        // Of the old markup, just the five properties listed below are carried over.
        Frame still{frame.width, frame.height, shown, {}, {}};
        still.markup = written({{"LB", labels},
                                {"TR", marks.value("TR")},
                                {"SQ", marks.value("SQ")},
                                {"MA", marks.value("MA")},
                                {"CR", marks.value("CR")}});
        return {still, SGF_STATIC, shown};
    }
    if (move_points) {
        QSet<QString> moved;
        for (const pdgr::Move &move : frame.moves)
            if (!move.point.isEmpty()) moved.insert(move.point);
        // Compared as sets, so order and repeats in the selection do not matter. With moves on cc
        // and dd, choosing cc alone is refused, because a move sequence cannot be half moves and
        // half labels here.
        if (QSet<QString>(move_points->begin(), move_points->end()) != moved)
            throw ValueError("SGF contains explicit moves. Choose Dynamic or Static for the whole diagram.");
    }
    return {frame, SGF_MOVES, replayed(frame)};
}

QList<NumberedStone> numbered_cells(const pdgr::DgrDiagram &grid) {
    QList<NumberedStone> stones;
    for (qsizetype i = 0; i < grid.cells.size(); ++i) {
        const pdgr::DgrCell &cell = grid.cells[i];
        // Cells lie row by row: on a board 19 wide, index 40 is column 2, row 2, which is point
        // cc.
        const int column = static_cast<int>(i % grid.width), row = static_cast<int>(i / grid.width);
        // SGF point letters run a to z and then A to Z, so a column or row from 52 on has no point
        // text. Numbers of zero or less and numbers without a stone are passed over as well.
        if (cell.number <= 0 || cell.stone == pdgr::NO_STONE || column >= 52 || row >= 52) continue;
        stones.append({go::sgf::point_text_zero_based(column, row), cell.number,
                       cell.stone == pdgr::BLACK_STONE ? QChar(u'B') : QChar(u'W')});
    }
    return stones;
}

} // namespace

// Uses the same sources as interpret (the frame's moves or numbered_cells), so the points listed
// here are the ones interpret will accept in move_points.
std::pair<std::pair<int, int>, QList<NumberedStone>> numbered_stones(const QString &path) {
    if (is_sgf(path)) {
        const Frame frame = pdgr::frame(path);
        QList<NumberedStone> stones;
        for (const pdgr::Move &move : frame.moves)
            if (!move.point.isEmpty()) stones.append({move.point, move.number, move.color});
        return {{frame.width, frame.height}, stones};
    }
    const pdgr::DgrDiagram grid = pdgr::read(path);
    return {{grid.width, grid.height}, numbered_cells(grid)};
}

// For a DGR file the chosen stones are lifted off the printed position and played back in number
// order. The outcome must agree with the print; if it does not, a manual choice is an error and an
// automatic one falls back to labels only.
Interpretation interpret(const QString &path, const std::optional<QStringList> &move_points,
                         const std::optional<Board> &previous) {
    if (is_sgf(path)) return interpret_sgf(path, move_points);
    const pdgr::DgrDiagram grid = pdgr::read(path);
    const int width = grid.width, height = grid.height;
    const pdgr::DgrContent content = pdgr::content(width, grid.cells, true);
    Board printed;
    for (const QString &p : content.black) printed.insert(p, u'B');
    for (const QString &p : content.white) printed.insert(p, u'W');
    const QList<NumberedStone> stones = numbered_cells(grid);

    // The chosen moves, by number (equal numbers in cell order).
    QList<NumberedStone> chosen;
    QString reason;
    if (!move_points) {
        // The ordered map yields the numbers in ascending order, so the automatic choice is
        // already in playing order.
        std::map<int, QList<NumberedStone>> by_number;
        for (const NumberedStone &s : stones) by_number[s.number].append(s);
        bool repeated = false;
        for (const auto &[number, group] : by_number) {
            repeated = repeated || group.size() > 1;
            QList<NumberedStone> fresh;
            if (previous)
                for (const NumberedStone &s : group)
                    if (!previous->contains(s.point)) fresh << s;
            // One stone is picked per number. If 5 is printed on cc and dd and the previous board
            // already holds cc, dd is the single new stone and becomes the move, while cc stays a
            // setup stone with its label. With no new stone, or several, the first in cell order
            // is taken.
            chosen << (fresh.size() == 1 ? fresh.first() : group.first());
        }
        reason = repeated ? REPEATED : AUTOMATIC;
    } else {
        // An empty selection also ends up here: nothing is chosen, the printed position becomes
        // the setup and the numbers remain labels.
        reason = MANUAL;
        QSet<QString> points;
        QSet<int> numbers;
        for (const QString &point : *move_points) {
            const auto it = std::find_if(stones.begin(), stones.end(),
                                         [&](const NumberedStone &s) { return s.point == point; });
            // A point that carries no numbered stone and a point listed twice raise the same
            // error.
            if (it == stones.end() || points.contains(point))
                throw ValueError("Select numbered stones from this diagram.");
            points.insert(point);
            if (numbers.contains(it->number)) throw ValueError("Only one real move may carry each number.");
            numbers.insert(it->number);
            chosen << *it;
        }
        // The selection may come in any order, but play must follow the numbers: dd with 3 and cc
        // with 1 are played as cc, then dd.
        std::stable_sort(chosen.begin(), chosen.end(),
                         [](const NumberedStone &a, const NumberedStone &b) { return a.number < b.number; });
    }

    Board setup = printed;
    // Chosen stones must leave the setup first, or the replay would find their own points
    // occupied.
    for (const NumberedStone &s : chosen) setup.remove(s.point);
    Board board = setup;
    QSet<QString> captured;
    bool legal = true;
    for (const NumberedStone &s : chosen) {
        if (board.contains(s.point)) throw ValueError("Move overlaps a setup stone.");
        // Captured points are collected because a book may still print a stone that the moves take
        // off. The comparison below needs to tell such a stone from one that is really missing.
        captured.unite(pdgr::play_board_move(board, s.color, s.point, width, height));
        // A stone left without a liberty after its captures is suicide, so this reading is dropped
        // and the rest is not played.
        if (!pdgr::has_liberty(board, s.point, width, height)) {
            legal = false;
            break;
        }
    }
    bool preserved = legal;
    // First direction: a stone on the final board must be printed on the same point in the same
    // colour.
    for (auto it = board.begin(); preserved && it != board.end(); ++it)
        preserved = printed.value(it.key()) == it.value();
    // Second direction: a printed stone must still be on the board or have been captured on the
    // way. If a printed white stone on cc is taken by move 4, the reading still counts as
    // preserved.
    for (auto it = printed.begin(); preserved && it != printed.end(); ++it)
        preserved = board.contains(it.key()) || captured.contains(it.key());
    if (!preserved) {
        if (move_points)
            throw ValueError(
                "Selected moves change the printed position. Choose different moves or leave all numbers as labels.");
        // Moves, setup and board are reset together, so the next diagram of the family starts from
        // the printed position and not from the failed replay.
        chosen.clear();
        setup = printed;
        board = printed;
        reason = RETAINED;
    }

    QSet<QString> moved;
    for (const NumberedStone &s : chosen) moved.insert(s.point);
    QStringList labels;
    for (const QString &label : content.labels) {
        const qsizetype colon = label.indexOf(u':');
        // A played point loses its number label because the move carries the number now. With dd
        // played as 5, "dd:5" is dropped, while "dd:A" and the number of an unplayed stone are
        // kept.
        if (colon == 2 && moved.contains(label.left(2)) && all_digits(label.mid(3))) continue;
        labels << label;
    }
    Frame frame{width, height, setup, {}, pdgr::markup(labels, content.triangles, content.squares, content.crosses)};
    for (const NumberedStone &s : chosen) frame.moves.append({s.number, s.color, s.point});
    return {frame, reason, board};
}

QList<SgfNodeEntry> sgf_nodes(const QString &path) {
    const std::unique_ptr<shared::SGFNode> root = shared::SGFParser().parse_tree(shared::read_sgf_file(path));
    if (!root) throw ValueError("Invalid SGF");
    QList<SgfNodeEntry> out;
    // Iterative, so that a long game's main line cannot exhaust the stack.
    std::vector<std::pair<const shared::SGFNode *, QList<int>>> stack{{root.get(), {}}};
    while (!stack.empty()) {
        auto [node, route] = std::move(stack.back());
        stack.pop_back();
        QString move = QStringLiteral("setup");
        // Black is looked up first, so a node holding both colours is listed by its B value.
        for (const char16_t *colour : {u"B", u"W"})
            if (node->properties.contains(colour)) {
                move = QString::fromUtf16(colour) + u':' + node->properties.first(colour);
                break;
            }
        out.append({route, static_cast<int>(route.size()), move});
        // Children are pushed last to first, so the first child is popped next and the list
        // follows the main line before its variations.
        for (int i = node->child_count() - 1; i >= 0; --i) {
            QList<int> child = route;
            child << i;
            stack.emplace_back(node->children[static_cast<size_t>(i)].get(), child);
        }
    }
    return out;
}

std::pair<QString, std::pair<int, int>> select_sgf(const QString &path, const QList<int> &route, bool preview) {
    std::unique_ptr<shared::SGFNode> root = shared::SGFParser().parse_tree(shared::read_sgf_file(path));
    if (!root) throw ValueError("Invalid SGF");
    shared::SGFNode *node = root.get();
    // The route is followed and checked before anything is changed. An empty route selects the
    // root.
    for (const int step : route) {
        if (step < 0 || step >= node->child_count()) throw ValueError("SGF node no longer exists.");
        node = node->children[static_cast<size_t>(step)].get();
    }
    // The whole tree is swept, the chosen node included, so this has to run before the new mark is
    // set. Otherwise it would erase that mark.
    std::vector<shared::SGFNode *> stack{root.get()};
    while (!stack.empty()) {
        shared::SGFNode *n = stack.back();
        stack.pop_back();
        n->properties.remove(u"EKFR");
        for (auto &child : n->children) stack.push_back(child.get());
    }
    node->properties.set(QStringLiteral("EKFR"), {QStringLiteral("1")});
    // Just the nodes below the chosen one go. Its ancestors and their other variations stay in the
    // text.
    if (preview) node->children.clear();
    std::pair<int, int> size{19, 19};
    const QString sz = root->properties.first(u"SZ").trimmed();
    if (!sz.isEmpty()) {
        // SZ may be one number or columns:rows: "13" gives 13 by 13 and "19:13" gives 19 by 13.
        // Text that is not a positive number turns the whole size back to 19 by 19.
        const QStringList parts = sz.split(u':');
        const int w = parts.first().trimmed().toInt(), h = parts.size() > 1 ? parts[1].trimmed().toInt() : w;
        if (w > 0 && h > 0) size = {w, h};
    }
    return {dgr_workflows::serialize(*root), size};
}

namespace {

// The target's own fields come first, so n_var and source_file replace entries of the same name.
QVariantMap plan_target(const BookTarget &target, int n_var, const QString &path) {
    QVariantMap map = target.to_map();
    map.insert(QStringLiteral("n_var"), n_var);
    map.insert(QStringLiteral("source_file"), QFileInfo(path).fileName());
    return map;
}

// One interpreted DGR diagram waiting for its group. The record is kept as an index into the
// caller's list, which must not be reordered or resized until the plan is built.
struct QueuedFrame {
    qsizetype record = 0;
    QString path, sha256;
    Frame frame;
};

} // namespace

// Works in two passes: the first checks the sources, writes SGF records and interprets DGR files,
// the second builds trees from the queued groups. The caller's records are changed, as DGR ones
// receive their numbering note.
ImportPlan build_plan(const QString &folder, QList<BookTarget> &records, const QMap<QString, StructuredSource> &sources,
                      const QMap<qint64, BookTarget> &targets) {
    const dgr_tree_families::FamilyMap families = dgr_tree_families::position_families(records);
    ImportPlan plan = dgr_workflows::new_plan(folder, QStringLiteral("structured"));
    QList<qsizetype> order;
    for (qsizetype i = 0; i < records.size(); ++i) order << i;
    // Sorting indices leaves the caller's list in its order. Records on the same page and position
    // keep their relative order.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return std::pair(records[a].page, records[a].position) < std::pair(records[b].page, records[b].position);
    });
    // The target given for the link wins; without one the record itself serves as target.
    const auto target_of = [&](const BookTarget &record) { return targets.value(record.link_id, record); };

    using GroupKey = std::pair<int, qint64>; // section, family root
    QList<GroupKey> group_order;
    QMap<GroupKey, QList<QueuedFrame>> groups;
    QMap<GroupKey, Board> boards;
    for (const qsizetype i : order) {
        BookTarget &record = records[i];
        const auto source = sources.find(record.extra.value(QStringLiteral("source_id")).toString());
        // A record whose source id is unknown is skipped without a plan error.
        if (source == sources.end()) continue;
        try {
            const QString path = source->path;
            // The file is hashed again before reading, so a file edited after it was added is
            // refused and not imported under the old hash.
            const QString actual = dgr_workflows::source_hashes({path}).value(path);
            if (actual.compare(source->sha256, Qt::CaseInsensitive) != 0)
                throw ValueError(QStringLiteral("Source file changed. Add it again."));
            const int section = record.extra.value(QStringLiteral("section")).toInt();
            if (path.endsWith(QStringLiteral(".sgf"), Qt::CaseInsensitive)) {
                QList<int> route;
                for (const QVariant &step : record.extra.value(QStringLiteral("node_path")).toList())
                    route << step.toInt();
                const auto [sgf, size] = select_sgf(path, route);
                PlanRecord planned;
                planned.chapter = section;
                planned.validation = QStringLiteral("placement_sgf");
                planned.source = path;
                planned.family = {path};
                planned.sgf = sgf;
                planned.size = size;
                planned.source_hashes = {{path, actual}};
                planned.targets = {plan_target(target_of(record), 1, path)};
                planned.label = QFileInfo(path).fileName();
                planned.node_path = route;
                plan.records << planned;
                continue;
            }
            std::optional<QStringList> move_points;
            const QVariant points = record.extra.value(QStringLiteral("move_points"));
            // An absent or null value means automatic numbering, whereas a stored empty list means
            // labels only, so the two must not be merged.
            if (points.isValid() && !points.isNull()) move_points = points.toStringList();
            const GroupKey key{section, families.value(record.link_id, record.link_id)};
            const auto previous = boards.find(key);
            const Interpretation read = interpret(path, move_points,
                                                  previous == boards.end() ? std::nullopt : std::optional(*previous));
            record.extra.insert(QStringLiteral("numbering_note"), read.reason);
            // Stored only after a successful reading. If a diagram fails, the next one of its
            // family is compared with the last board that could be read.
            boards.insert(key, read.board);
            // Remembers groups in order of first appearance, since the map itself would order them
            // by section and family root.
            if (!groups.contains(key)) group_order << key;
            groups[key] << QueuedFrame{i, path, actual, read.frame};
        } catch (const std::exception &e) {
            plan.errors
                << QStringLiteral("Page %1 / %2: %3").arg(record.page).arg(record.position).arg(core::error_text(e));
        }
    }

    for (const GroupKey &key : group_order) {
        const QList<QueuedFrame> &queued = groups[key];
        try {
            QStringList paths;
            QList<Frame> frames;
            QMap<QString, QList<qsizetype>> records_of_file; // in visiting order
            QMap<QString, QString> hashes;
            for (const QueuedFrame &q : queued) {
                paths << q.path;
                frames << q.frame;
                // A file may serve several records, so its records are queued and handed out one
                // by one below.
                records_of_file[q.path] << q.record;
                hashes.insert(q.path, q.sha256);
            }
            for (const pdgr::SequenceTree &tree : pdgr::group_adjacent_dgr(paths, frames, false)) {
                const QString sgf = tree.sgf();
                pdgr::validate_sequence_sgf(sgf, tree.files);
                PlanRecord planned;
                planned.chapter = key.first;
                planned.validation = QStringLiteral("sequence");
                planned.source = tree.files.value(0);
                planned.family = tree.files;
                planned.sgf = sgf;
                planned.size = tree.size;
                QStringList names;
                int n_var = 0;
                for (const QString &file : tree.files) {
                    planned.source_hashes.insert(file, hashes.value(file));
                    names << QFileInfo(file).fileName();
                    // Each occurrence of a file in a tree takes the next waiting record. If two
                    // records share a file, the first occurrence gets the earlier one, and an
                    // occurrence with none left adds no target and uses no variant number.
                    if (records_of_file[file].isEmpty()) continue;
                    planned.targets << plan_target(target_of(records[records_of_file[file].takeFirst()]), ++n_var,
                                                   file);
                }
                planned.label = QStringLiteral("Section %1: ").arg(key.first) + names.join(QStringLiteral(", "));
                plan.records << planned;
            }
        } catch (const std::exception &e) {
            // A failure ends this group only. Trees of the group that were already added stay in
            // the plan.
            plan.errors << core::error_text(e);
        }
    }

    // Counts the targets of the records built here, before the merge at the end.
    plan.link_count = 0;
    for (const PlanRecord &planned : plan.records) plan.link_count += static_cast<int>(planned.targets.size());
    for (const qsizetype i : order) {
        const QString issue = records[i].extra.value(QStringLiteral("structure_issue")).toString();
        if (!issue.isEmpty())
            plan.warnings << QStringLiteral("p%1 / %2: %3").arg(records[i].page).arg(records[i].position).arg(issue);
    }
    diagram_relations::merge_import_records(plan);
    return plan;
}

} // namespace eklo::book::editor::structured_diagram_import
