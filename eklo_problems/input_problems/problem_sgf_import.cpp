#include "eklo_problems/input_problems/problem_sgf_import.h"

#include "eklo_core/errors.h"
#include "eklo_problems/input_problems/language_texts.h"
#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_problems/input_problems/variation_numbering.h"
#include "eklo_shared/board/symmetry.h"
#include "eklo_shared/go/sgf_codec.h"
#include "eklo_shared/sgf/multilingual_text.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_points.h"
#include "eklo_shared/sgf/sgf_read_core.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QRegularExpression>

#include <initializer_list>
#include <unordered_map>

namespace eklo::problems::input {

namespace {

const go::PlayRules IMPORT_RULES{go::SuicideRule::RemoveChain, go::KoRule::Allow, go::OccupiedRule::Refuse};

template <class Each>
void for_each_point(const QString &value, const go::BoardSize &size, Each each) {
    if (value.size() == 2) {
        if (const auto p = go::sgf::parse_point(value, size)) each(*p);
        return;
    }
    if (value.size() == 5 && value.at(2) == u':') {
        const auto a = go::sgf::parse_point(QStringView(value).first(2), size);
        const auto b = go::sgf::parse_point(QStringView(value).sliced(3), size);
        if (!a || !b) return;
        for (int x = std::min(a->x, b->x); x <= std::max(a->x, b->x); ++x) {
            for (int y = std::min(a->y, b->y); y <= std::max(a->y, b->y); ++y) each(go::Point{x, y});
        }
    }
}

// Whether the comment is one of the words as a verdict: the word alone (on its line) or followed by
// punctuation ("Correct.", "RIGHT - black lives"). The word followed by more words ("Right side
// first is a mistake") or further inside ("the stone on the right") says nothing about the line.
bool opens_with_verdict(const QString &comment, std::initializer_list<QLatin1String> words) {
    const QString text = comment.trimmed();
    for (const QLatin1String word : words) {
        if (!text.startsWith(word, Qt::CaseInsensitive)) continue;
        qsizetype at = word.size();
        while (at < text.size() && (text.at(at) == u' ' || text.at(at) == u'\t')) ++at;
        if (at == text.size() || text.at(at) == u'\n') return true;
        if (text.at(at).isPunct() || text.at(at).isSymbol()) return true;
    }
    return false;
}

// goproblems marks a correct line with "RIGHT" in capitals at the end of its comment, often glued
// to the text before it ("Yeye.RIGHT", "nice!RIGHT", "sekiRIGHT").
bool ends_with_capital_right(const QString &comment) {
    return comment.trimmed().endsWith(QLatin1String("RIGHT"), Qt::CaseSensitive);
}

void play_move(ProblemNode &node, const QString &color, const QString &value) {
    ProblemPosition &pos = node.board_state;
    if (go::sgf::is_pass(value, pos.stones.size())) {
        node.move_color = color;
        node.move_pt = QString();
        return;
    }
    if (value.size() != 2) return;
    const auto p = go::sgf::parse_point(value, pos.stones.size());
    if (!p || pos.stones.color_at(*p) != go::Color::Empty) return;
    const go::Color c = color == QLatin1String("B") ? go::Color::Black : go::Color::White;
    const auto marks_before = pos.marks;
    pos.marks.erase(*p);
    const go::PlayResult played = pos.stones.play(*p, c, IMPORT_RULES);
    if (!played.played()) {
        pos.marks = marks_before;
        return;
    }
    for (const go::Point &q : played.captured) pos.marks.erase(q);
    for (const go::Point &q : played.self_captured) pos.marks.erase(q);
    node.move_color = color;
    node.move_pt = value;
}

// A comment or title packed with language prefixes ("EN: ...", lines apart or "\n" apart as the
// reader's books store them; "EN:...|RU:...") is shown and edited per language, as the language
// buttons offer; a text that would lose anything when split stays one text.
void fill_languages(LanguageTexts &texts, const QMap<QString, QString> &sections) {
    texts.clear();
    for (const QString &code : shared::COMMENT_LANGUAGES)
        if (sections.contains(code)) texts.set(code, sections.value(code));
}

void split_packed_texts(ProblemNode &node) {
    bool split = false;
    if (node.comments_by_lang.empty() && node.comment.contains(u':')) {
        if (const auto sections = shared::split_comment_sections(node.comment); sections && !sections->isEmpty()) {
            fill_languages(node.comments_by_lang, *sections);
            node.packed_comment = PackedText{node.comment, node.comments_by_lang};
            split = true;
        }
    }
    if (node.titles_by_lang.empty() && node.title && node.title->contains(u':')) {
        if (const auto sections = shared::split_title_sections(*node.title); sections && !sections->isEmpty()) {
            fill_languages(node.titles_by_lang, *sections);
            node.packed_title = PackedText{*node.title, node.titles_by_lang};
            split = true;
        }
    }
    if (!split) return;
    // The mirrors of a side that stayed one text are that text.
    const QString comment = node.comment;
    const std::optional<QString> title = node.title;
    apply_text_mirrors(node);
    if (node.comments_by_lang.empty()) node.comment = comment;
    if (node.titles_by_lang.empty()) node.title = title;
}

// Applies one node's properties in the order read; `own_marks` receives the points it marks.
void apply_properties(ProblemNode &node, const shared::SgfProperties &props, std::vector<go::Point> &own_marks) {
    ProblemPosition &pos = node.board_state;
    const go::BoardSize size = pos.stones.size();
    auto mark = [&](const go::Point &p, const QString &m) {
        pos.marks[p] = m;
        node.markup_points.insert(p);
        own_marks.push_back(p);
    };
    QHash<QString, qsizetype> kept;
    for (const shared::SgfProperty &prop : props) {
        const QString &name = prop.name;
        const QStringList &values = prop.values;
        if (values.isEmpty()) continue;
        add_node_property_values(node, kept, name, values);
        if (name == u"AB" || name == u"AW") {
            const go::Color c = name == u"AB" ? go::Color::Black : go::Color::White;
            for (const QString &v : values) for_each_point(v, size, [&](const go::Point &p) { pos.stones.set(p, c); });
        } else if (name == u"AE") {
            for (const QString &v : values) {
                for_each_point(v, size, [&](const go::Point &p) {
                    pos.stones.set(p, go::Color::Empty);
                    pos.marks.erase(p);
                });
            }
        } else if (name == u"B" || name == u"W") {
            play_move(node, name, values.front());
        } else if (name == u"C") {
            node.comment = values.front();
            if (opens_with_verdict(node.comment, {QLatin1String("correct"), QLatin1String("right")}) ||
                ends_with_capital_right(node.comment)) {
                node.is_correct = true;
            }
            if (opens_with_verdict(node.comment, {QLatin1String("wrong")})) node.is_wrong = true;
            split_packed_texts(node);
        } else if (name == u"TE") {
            node.is_correct = true;
        } else if (name == u"BM") {
            node.is_wrong = true;
        } else if (name == u"N") {
            node.title = values.front();
            split_packed_texts(node);
        } else if (name == u"TR" || name == u"CR" || name == u"SQ" || name == u"MA") {
            const QString m = name == u"TR"   ? QStringLiteral("Triangle")
                              : name == u"CR" ? QStringLiteral("Circle")
                              : name == u"SQ" ? QStringLiteral("Square")
                                              : QStringLiteral("Cross");
            for (const QString &v : values) for_each_point(v, size, [&](const go::Point &p) { mark(p, m); });
        } else if (name == u"LB") {
            for (const QString &v : values) {
                if (v.size() < 4 || !v.contains(u':')) continue;
                if (const auto p = go::sgf::parse_point(QStringView(v).first(2), size)) {
                    mark(*p, QStringLiteral("Label:") + v.mid(3));
                }
            }
        }
    }
}

// One node on its parent's position: marks copied onto empty points are dropped first.
std::unique_ptr<ProblemNode> make_node(const ProblemPosition &parent_position) {
    auto node = std::make_unique<ProblemNode>(parent_position);
    auto &marks = node->board_state.marks;
    for (auto it = marks.begin(); it != marks.end();) {
        if (node->board_state.stones.color_at(it->first) == go::Color::Empty) it = marks.erase(it);
        else ++it;
    }
    return node;
}

using OwnMarks = std::unordered_map<const ProblemNode *, std::vector<go::Point>>;

std::unique_ptr<ProblemNode> convert_tree(const shared::SGFNode &sgf_root, const ProblemPosition &start,
                                          OwnMarks &own) {
    auto root = make_node(start);
    apply_properties(*root, sgf_root.properties, own[root.get()]);
    std::vector<std::pair<const shared::SGFNode *, ProblemNode *>> stack{{&sgf_root, root.get()}};
    while (!stack.empty()) {
        auto [from, to] = stack.back();
        stack.pop_back();
        for (const auto &child : from->children) {
            auto made = make_node(to->board_state);
            made->parent = to;
            apply_properties(*made, child->properties, own[made.get()]);
            ProblemNode *raw = made.get();
            to->children.push_back(std::move(made));
            stack.emplace_back(child.get(), raw);
        }
    }
    return root;
}

} // namespace

ImportedProblem import_problem_sgf(QString text, const TreeLogger &log) {
    text.remove(u'\r');
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

    // Text before the first game tree (a header line, a note, a mail's quoting) is left to the
    // reading core's one rule, as every other reader of the suite does.
    shared::SgfReadOptions options;
    options.names = shared::SgfNameRule::UpperCaseSpaced;
    const auto trees = shared::read_sgf_trees(text, options);
    if (trees.empty()) throw core::ValueError("Empty SGF");

    // Each tree is on the board its own root's SZ names, 19 x 19 when it names none: a size
    // written in another tree, or the size of the problem shown before, is not this tree's.
    const auto board_of = [](const shared::SGFNode &root) {
        const auto size = shared::parse_sgf_size_value(root.properties.first(u"SZ"));
        const auto fits = [](int side) { return side >= 1 && side <= shared::sgf::MAX_BOARD_SIZE; };
        return size && fits(size->first) && fits(size->second) ? ProblemPosition(size->first, size->second)
                                                               : ProblemPosition(19, 19);
    };
    ImportedProblem out;
    const ProblemPosition empty = board_of(*trees.front());
    out.width = empty.width();
    out.height = empty.height();

    if (const QStringList *mn = trees.front()->get_property(u"MN"); mn && !mn->isEmpty()) {
        static const QRegularExpression digits(QStringLiteral("^\\d+$"));
        if (digits.match(mn->front()).hasMatch()) {
            out.start_number = std::max(1, mn->front().toInt());
            out.explicit_start = true;
        }
    }

    OwnMarks own;
    if (trees.size() == 1) {
        out.root = convert_tree(*trees.front(), empty, own);
    } else {
        out.root = std::make_unique<ProblemNode>(empty);
        out.root->collection_root = true;
        for (const auto &tree : trees) {
            auto child = convert_tree(*tree, board_of(*tree), own);
            child->parent = out.root.get();
            out.root->children.push_back(std::move(child));
        }
    }

    // A root that carries a move gets a move-free root above it, so the start shows the position
    // before move 1 and marks on the first move stay with it.
    if (has_move_color(*out.root) && out.root->move_pt) {
        ProblemPosition before = out.root->board_state;
        const QString pt = *out.root->move_pt;
        if (pt.size() == 2) {
            if (const auto p = go::sgf::parse_point(pt, before.stones.size())) before.stones.set(*p, go::Color::Empty);
        }
        for (const go::Point &p : own[out.root.get()]) before.marks.erase(p);
        auto new_root = std::make_unique<ProblemNode>(std::move(before));
        out.root->parent = new_root.get();
        if (log)
            log(QStringLiteral("[IMPORT_SGF] Added static root before leading %1[%2]").arg(*out.root->move_color, pt));
        new_root->children.push_back(std::move(out.root));
        out.root = std::move(new_root);
    }

    ProblemPosition baseline = out.root->board_state;
    out.pruned_stones = prune_tree_moves_from_root_state(out.root.get(), baseline, log);
    out.spliced_nodes = splice_empty_nodes(*out.root).count;
    out.inserted_passes = expand_framed_tenuki_gaps(out.root.get());
    for (auto &child : out.root->children) {
        if (child->title && !child->title->isEmpty()) continue;
        if (child->is_correct) child->title = QStringLiteral("Correct");
        else if (child->is_wrong) child->title = QStringLiteral("Mistake");
    }
    return out;
}

QString apply_symmetry_to_sgf(const QString &text, int code, const TreeLogger &log) {
    if (log) log(QStringLiteral("[APPLY_SYMMETRY] code %1").arg(code));
    if (code == 0 || text.isEmpty()) return text;
    if (code != 1) {
        if (log) {
            log(QStringLiteral("[APPLY_SYMMETRY] Unsupported symmetry value: %1").arg(code));
            log(QStringLiteral("[APPLY_SYMMETRY] Supported: 0 (no change), 1 (vertical reflection)"));
        }
        return text;
    }
    // Each tree is mirrored on its own board, the size its root's SZ names as the reading core reads
    // it (an old long "SiZe" and blanks before the value included).
    shared::SgfReadOptions options;
    options.names = shared::SgfNameRule::UpperCaseSpaced;
    auto trees = shared::read_sgf_trees(text, options);
    if (trees.empty()) return text;
    QStringList out;
    for (auto &tree : trees) {
        shared::transform_sgf_tree(*tree, shared::Symmetry::FlipHorizontal);
        out << shared::write_sgf(*tree);
    }
    return out.join(u'\n');
}

} // namespace eklo::problems::input
