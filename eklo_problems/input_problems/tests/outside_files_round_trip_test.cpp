// Problem files written by other editors and servers, opened in the editor and exported: every line
// of play (each root-to-leaf path, replayed on the Go kernel) and the root's name come back, and a
// second SGF reader (GNU Go) finds the exported main line's position.
#include "editor_test_host.h"

#include "eklo_problems/input_problems/problem_editor.h"
#include "eklo_shared/board/symmetry.h"
#include "eklo_shared/go/position.h"
#include "eklo_shared/go/sgf_codec.h"
#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_points.h"
#include "eklo_shared/sgf/sgf_read_core.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo;
using eklo::problems::input::ProblemEditor;
using eklo::problems::input::testing::ScriptedHost;

namespace {

QString fixture(const char *name) { return QStringLiteral(EKLO_TEST_DATA_DIR "/outside/") + QString::fromLatin1(name); }

go::BoardSize size_of(const shared::SGFNode &root) {
    const QStringList *sz = root.get_property(u"SZ");
    if (!sz || sz->isEmpty()) return go::BoardSize(19, 19);
    const QStringList parts = sz->front().split(u':');
    const int w = parts.front().toInt();
    return go::BoardSize(w, parts.size() > 1 ? parts.at(1).toInt() : w);
}

QString board_text(const go::Position &p) {
    QString out;
    for (int y = 1; y <= p.size().height(); ++y) {
        for (int x = 1; x <= p.size().width(); ++x) {
            const go::Color c = p.color_at(go::Point{x, y});
            out += c == go::Color::Black ? u'X' : c == go::Color::White ? u'O' : u'.';
        }
        out += u'\n';
    }
    return out;
}

// One line of play: its moves ("B pd", "W pass"), its comments in order and the position at its end.
struct Line {
    QStringList moves;
    QStringList comments;
    QString board;
    bool operator==(const Line &) const = default;
};

void apply_setup(go::Position &pos, const shared::SGFNode &node) {
    for (const auto &[name, color] :
         {std::pair{u"AE", go::Color::Empty}, std::pair{u"AB", go::Color::Black}, std::pair{u"AW", go::Color::White}}) {
        if (const QStringList *values = node.get_property(name)) {
            for (const QString &v : *values) {
                if (const auto p = go::sgf::parse_point(v, pos.size())) pos.set(*p, color);
            }
        }
    }
}

// Every root-to-leaf line of the trees, each tree from an empty board. Moves are played with
// captures; an unplayable move fails the test.
std::vector<Line> lines_of(const std::vector<std::unique_ptr<shared::SGFNode>> &trees) {
    std::vector<Line> out;
    for (const auto &tree : trees) {
        struct Open {
            const shared::SGFNode *node;
            go::Position pos;
            Line line;
        };
        std::vector<Open> stack{{tree.get(), go::Position(size_of(*tree)), {}}};
        while (!stack.empty()) {
            Open open = std::move(stack.back());
            stack.pop_back();
            apply_setup(open.pos, *open.node);
            for (const char16_t *color : {u"B", u"W"}) {
                const QStringList *move = open.node->get_property(color);
                if (!move || move->isEmpty()) continue;
                const QString c = QString::fromUtf16(color);
                if (go::sgf::is_pass(move->front(), open.pos.size())) {
                    open.pos.pass();
                    open.line.moves << c + " pass";
                    continue;
                }
                const auto p = go::sgf::parse_point(move->front(), open.pos.size());
                EXPECT_TRUE(p && open.pos.play(*p, c == u"B" ? go::Color::Black : go::Color::White).played())
                    << c.toStdString() << "[" << move->front().toStdString() << "]";
                open.line.moves << c + " " + move->front();
            }
            if (const QStringList *comment = open.node->get_property(u"C")) open.line.comments << comment->front();
            if (open.node->children.empty()) {
                open.line.board = board_text(open.pos);
                out.push_back(open.line);
                continue;
            }
            for (auto it = open.node->children.rbegin(); it != open.node->children.rend(); ++it)
                stack.push_back({it->get(), open.pos, open.line});
        }
    }
    return out;
}

std::vector<std::unique_ptr<shared::SGFNode>> read_trees(const QString &text) {
    return shared::read_sgf_trees(text); // the core's plain rule, not the editor's
}

// The stones GNU Go lists after loading the file, as the board text of a size.
QString gnugo_board(const QString &path, const go::BoardSize &size) {
    QProcess gnugo;
    gnugo.start(QStringLiteral("/usr/games/gnugo"), {QStringLiteral("--mode"), QStringLiteral("gtp")});
    if (!gnugo.waitForStarted(10000)) return QStringLiteral("GNU Go did not start");
    gnugo.write(QStringLiteral("loadsgf %1\nlist_stones black\nlist_stones white\nquit\n").arg(path).toUtf8());
    gnugo.closeWriteChannel();
    gnugo.waitForFinished(30000);
    const QStringList replies = QString::fromUtf8(gnugo.readAllStandardOutput()).split(QStringLiteral("\n\n"));
    if (replies.size() < 3 || !replies.at(0).startsWith(u'=')) return QStringLiteral("GNU Go refused the file");
    go::Position pos(size);
    for (int k = 1; k <= 2; ++k) {
        for (const QString &vertex : replies.at(k).mid(1).split(u' ', Qt::SkipEmptyParts)) {
            const QChar letter = vertex.at(0);
            const int x = letter.unicode() - u'A' + 1 - (letter > u'I' ? 1 : 0);
            const int y = size.height() + 1 - vertex.mid(1).toInt();
            pos.set(go::Point{x, y}, k == 1 ? go::Color::Black : go::Color::White);
        }
    }
    return board_text(pos);
}

} // namespace

TEST(OutsideFilesRoundTrip, EveryLineAndTheRootNameComeBack) {
    struct Case {
        const char *file;
        const char *root_name; // "" for none
    };
    const Case cases[] = {
        {"tt_passes.sgf", ""},
        {"long_names.sgf", ""},
        {"latin1_undeclared.sgf", "Problème 3"},
        {"latin1_declared.sgf", "Grün"},
        {"header_before_tree.sgf", "Problem 12"},
        {"collection.sgf", "One"}, // each game tree written back as its own
        {"setup_after_moves.sgf", ""},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString original = shared::read_sgf_file(fixture(c.file));
        ScriptedHost host;
        ProblemEditor e({{"ask_variant_name_on_new", false}, {"disable_export_normalization", true}}, &host);
        e.load_sgf_file(fixture(c.file), "Open SGF", false);
        ASSERT_NE(e.root_node, nullptr);
        const QString exported = e.generate_sgf();

        const auto before = read_trees(original);
        const auto after = read_trees(exported);
        ASSERT_EQ(after.size(), before.size()) << exported.toStdString();
        EXPECT_EQ(lines_of(after), lines_of(before)) << exported.toStdString();
        const QStringList *name = after.front()->get_property(u"N");
        EXPECT_EQ(name ? name->front() : QString(), QString::fromUtf8(c.root_name)) << exported.toStdString();

        // GNU Go reads the export as a second reader and ends its main line on the same stones.
        const QString path = dir.filePath(QFileInfo(c.file).fileName());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(exported.toUtf8());
        f.close();
        EXPECT_EQ(gnugo_board(path, size_of(*after.front())), lines_of(after).front().board);
    }
}

namespace {

// Every point-valued property of every node, in tree order: "node 2 TB[sa]".
QStringList point_properties(const shared::SGFNode &root) {
    QStringList out;
    int index = 0;
    std::vector<const shared::SGFNode *> stack{&root};
    while (!stack.empty()) {
        const shared::SGFNode *node = stack.back();
        stack.pop_back();
        for (const auto &p : node->properties) {
            if (!shared::sgf::is_point_list_property(p.name) && !shared::sgf::is_point_pair_property(p.name)) continue;
            QStringList values = p.values;
            values.sort();
            out << QStringLiteral("node %1 %2[%3]").arg(index).arg(p.name, values.join(QStringLiteral("][")));
        }
        ++index;
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(it->get());
    }
    out.sort();
    return out;
}

QString write_file(const QString &path, const QString &text) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(text.toUtf8());
    return path;
}

} // namespace

// Saved with the corner normalisation, a problem's view, territory, dimmed and selected points,
// arrows and lines turn with its stones; the set-up comes before other programs' root properties
// (GNU Go's loadsgf fails on its own IL read before the stones); a square board is SZ[n].
TEST(OutsideFilesRoundTrip, TheCornerNormalisationMovesEveryPointAndKeepsTheSetupFirst) {
    QTemporaryDir dir;
    for (const char *file : {"point_properties_top_right.sgf", "gnugo_diagram_with_il.sgf"}) {
        SCOPED_TRACE(file);
        ScriptedHost host;
        ProblemEditor e({{"ask_variant_name_on_new", false}, {"disable_export_normalization", false}}, &host);
        e.load_sgf_file(fixture(file), "Open SGF", false);
        ASSERT_NE(e.root_node, nullptr);
        const QString exported = e.generate_sgf();
        const auto before = read_trees(shared::read_sgf_file(fixture(file)));
        const auto after = read_trees(exported);
        ASSERT_EQ(after.size(), 1u) << exported.toStdString();
        const QString size = before.front()->properties.first(u"SZ");
        EXPECT_EQ(after.front()->properties.first(u"SZ"), size);

        std::optional<shared::Symmetry> turn;
        for (const shared::Symmetry s : shared::ALL_SYMMETRIES) {
            auto turned = read_trees(shared::read_sgf_file(fixture(file)));
            shared::transform_sgf_tree(*turned.front(), s);
            if (point_properties(*turned.front()) == point_properties(*after.front())) turn = s;
        }
        EXPECT_TRUE(turn.has_value()) << point_properties(*before.front()).join(u'\n').toStdString() << "\n---\n"
                                      << point_properties(*after.front()).join(u'\n').toStdString();
        for (const char *later : {"IL[", "VW[", "TB[", "PL["}) {
            if (exported.contains(QLatin1String(later)))
                EXPECT_LT(exported.indexOf(QStringLiteral("AB[")), exported.indexOf(QLatin1String(later))) << later;
        }
        const QString path = write_file(dir.filePath(QString::fromLatin1(file)), exported);
        const QString gnugo = gnugo_board(path, size_of(*after.front()));
        EXPECT_FALSE(gnugo.startsWith(u'G') || gnugo.startsWith(u'?')) << gnugo.toStdString();
        EXPECT_EQ(gnugo, lines_of(after).front().board);
    }
}
