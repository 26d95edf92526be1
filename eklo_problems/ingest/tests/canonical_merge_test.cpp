// A merge of two canonical trees is canonical already: normalising it again changes nothing (no
// turn of a symmetric position, no second colour exchange, no value rewritten), and the merged tree
// in hand normalises as its written text does. The import stores merges on these grounds.
#include "eklo_problems/ingest/answer_tree_merge.h"
#include "eklo_problems/ingest/problem_normalization.h"

#include "eklo_problems/domain/sgf_utils.h"
#include "eklo_problems/ingest/sgf_property_scan.h"
#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_node.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include "eklo_core/testing/qt_printers.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace eklo::problems;

namespace {

QString data_path(const char *name) { return QStringLiteral(EKLO_TEST_DATA_DIR "/") + QString::fromLatin1(name); }

// The stones, moves and marks of the text turned by one of the eight symmetries.
QString turned(const QString &sgf, int code) {
    static const QStringList points = {"B", "W", "AB", "AW", "AE", "TR", "SQ", "CR", "MA"};
    const auto t = get_symmetry_transform(code, 19);
    QString out;
    qsizetype cursor = 0;
    for (const ScannedProperty &p : scan_sgf_properties(sgf)) {
        out += sgf.mid(cursor, p.start - cursor) + p.identifier;
        for (const QString &v : p.values) {
            const auto pt = points.contains(p.identifier) ? decode_sgf_point(v) : std::nullopt;
            const auto moved = pt && t ? encode_sgf_point((*t)(*pt)) : std::nullopt;
            out += u'[' + moved.value_or(v) + u']';
        }
        cursor = p.end;
    }
    return out + sgf.mid(cursor);
}

QString described(const NormalizedProblem &n) {
    QStringList markup;
    for (auto it = n.initial_markup.begin(); it != n.initial_markup.end(); ++it)
        markup << it.key() + u'=' + it.value().join(u',');
    const QString box =
        n.bbox ? QStringLiteral("%1,%2,%3,%4").arg((*n.bbox)[0]).arg((*n.bbox)[1]).arg((*n.bbox)[2]).arg((*n.bbox)[3])
               : QStringLiteral("none");
    return QStringList{n.sgf,
                       QStringLiteral("%1x%2").arg(n.board_width).arg(n.board_height),
                       n.to_play,
                       n.transform,
                       n.color_swapped ? QStringLiteral("swapped") : QStringLiteral("kept"),
                       n.position_hash,
                       n.tree_hash,
                       QString::number(n.stone_count),
                       QString::number(n.solution_variations_count),
                       box,
                       markup.join(u';'),
                       n.warnings.join(u';')}
        .join(u'\n');
}

struct Case {
    QString name, region;
    QStringList sgfs; // records of one position, in any orientation
};

std::vector<Case> cases() {
    std::vector<Case> out;
    QFile games(data_path("gnugo_handicap_games.sgf"));
    EXPECT_TRUE(games.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(games.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Games 0, 8 and 16 share a handicap, and so on: handicaps 2 to 9, the most of them symmetric.
    for (int first = 0; first < 8; ++first) {
        const QStringList same{lines.value(first), lines.value(first + 8), lines.value(first + 16)};
        for (const char *region : {"full_board", "corner"})
            out.push_back({QStringLiteral("game %1 as %2").arg(first).arg(QString::fromLatin1(region)),
                           QString::fromLatin1(region), same});
    }
    for (const char *name :
         {"goproblems_gp-10507.sgf", "goproblems_gp-16482.sgf", "goproblems_gp-1311.sgf", "goproblems_gp-17778.sgf"}) {
        const QString sgf = eklo::shared::read_sgf_file(data_path(name));
        QStringList all;
        for (int code = 0; code < 8; ++code) all << turned(sgf, code);
        out.push_back({QString::fromLatin1(name), QStringLiteral("corner"), all});
    }
    // Vertices named in comments turn with the board once.
    out.push_back({QStringLiteral("comments"),
                   QStringLiteral("corner"),
                   {QStringLiteral("(;SZ[19]AB[pd][qc]AW[qd][rd]PL[W]C[White to kill Q16];W[re]C[R15 kills])"),
                    QStringLiteral("(;SZ[19]AB[pd][qc]AW[qd][rd]PL[W];W[pc]C[Black lives at S17])")}});
    return out;
}

} // namespace

TEST(CanonicalMerge, AMergeOfCanonicalTreesNormalisesToItself) {
    for (const Case &c : cases()) {
        QString merged = normalize_problem_sgf(c.sgfs.first(), c.region).sgf;
        const QString position = normalize_problem_sgf(merged, c.region).position_hash;
        for (qsizetype i = 1; i < c.sgfs.size(); ++i) {
            const NormalizedProblem added = normalize_problem_sgf(c.sgfs[i], c.region);
            ASSERT_EQ(added.position_hash, position) << c.name.toStdString() << " " << i;
            // In place on the tree read once, as the import merges, and from both texts.
            std::unique_ptr<eklo::shared::SGFNode> tree = read_answer_tree(merged);
            ASSERT_TRUE(tree);
            merge_answer_tree_into(*tree, *read_answer_tree(added.sgf));
            const QString written = eklo::shared::write_sgf(*tree);
            ASSERT_EQ(written, merge_sgf_answer_trees({merged, added.sgf})) << c.name.toStdString();
            const NormalizedProblem again = normalize_problem_sgf(written, c.region);
            EXPECT_EQ(again.sgf, written) << c.name.toStdString() << " " << i;
            EXPECT_EQ(again.transform, "identity") << c.name.toStdString();
            EXPECT_FALSE(again.color_swapped) << c.name.toStdString();
            EXPECT_EQ(again.position_hash, position) << c.name.toStdString();
            EXPECT_EQ(described(normalize_problem_sgf(written, c.region, false, tree.get())), described(again))
                << c.name.toStdString() << " " << i;
            merged = written;
        }
    }
}
