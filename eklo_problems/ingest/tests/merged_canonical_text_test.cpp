#include "eklo_problems/ingest/merged_canonical_text.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_shared/sgf/sgf_node.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace eklo::problems;

namespace {

QString form_fields(const NormalizedProblem &n) {
    QStringList markup;
    for (auto it = n.initial_markup.begin(); it != n.initial_markup.end(); ++it)
        markup << it.key() + u'=' + it.value().join(u',');
    const QString box =
        n.bbox ? QStringLiteral("%1,%2,%3,%4").arg((*n.bbox)[0]).arg((*n.bbox)[1]).arg((*n.bbox)[2]).arg((*n.bbox)[3])
               : QString();
    return QStringList{QString::number(n.board_width),
                       QString::number(n.board_height),
                       n.to_play,
                       n.transform,
                       QString::number(n.color_swapped),
                       n.position_hash,
                       QString::number(n.stone_count),
                       box,
                       markup.join(u';'),
                       n.warnings.join(u';'),
                       QString::number(n.has_text_properties),
                       QString::number(n.starts_below_root)}
        .join(u'|');
}

// Merges `records` (canonical texts) one by one into the tree of the first, as an import merges
// them into a problem, and after each merge holds the text brought up to date, where there is one,
// against the merged tree written and normalised whole. Returns how many merges had one. With
// `kept`, the text brought up to date and its layout go on to the next merge, as the import keeps
// them with the tree; else each merge reads the text for its layout.
int merges_brought_up_to_date(const QStringList &records, const QString &region, bool kept = true) {
    auto tree = read_answer_tree(records.value(0));
    EXPECT_TRUE(tree);
    if (!tree) return 0;
    QString text = eklo::shared::write_sgf(*tree);
    NormalizedProblem form = normalize_problem_sgf(text, region, false, tree.get());
    int extended = 0;
    for (qsizetype i = 1; i < records.size(); ++i) {
        const AnswerTreeMergeReport report = merge_answer_tree_into(*tree, *read_answer_tree(records[i]));
        const std::optional<ExtendedCanonicalText> up_to_date = form.sgf == text
                                                                    ? extended_canonical_text(*tree, report, text, form)
                                                                    : std::nullopt;
        const QString whole = eklo::shared::write_sgf(*tree);
        const NormalizedProblem again = normalize_problem_sgf(whole, region, false, tree.get());
        if (up_to_date) {
            ++extended;
            const std::string at = "merge " + std::to_string(i) + ": " + records[i].toStdString();
            EXPECT_EQ(up_to_date->text, whole) << at;
            EXPECT_EQ(again.sgf, whole) << at;
            EXPECT_EQ(form_fields(again), form_fields(form)) << at;
            EXPECT_EQ(up_to_date->tree_hash, again.tree_hash) << at;
        }
        text = whole;
        form = again;
        if (up_to_date && kept) {
            text = form.sgf = up_to_date->text;
            form.sgf_layout = up_to_date->layout;
        }
    }
    return extended;
}

QStringList canonical_games(const char *name, const QString &region, int every = 1) {
    QFile file(QStringLiteral(EKLO_TEST_DATA_DIR "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    QStringList out;
    const QStringList games = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < games.size(); i += every) out << normalize_problem_sgf(games[i], region).sgf;
    return out;
}

} // namespace

TEST(MergedCanonicalText, FollowsEveryMergeOfRealGames) {
    // GNU Go's games from two stones: nearly every merge is brought up to date, in either region
    // (the corner's colours exchanged for White to play: those are normalised whole).
    const QStringList games = canonical_games("gnugo_two_stone_games.sgf", QStringLiteral("full_board"));
    EXPECT_GE(merges_brought_up_to_date(games, QStringLiteral("full_board")), games.size() * 9 / 10);
    EXPECT_EQ(merges_brought_up_to_date(games, QStringLiteral("full_board"), false),
              merges_brought_up_to_date(games, QStringLiteral("full_board")));
    merges_brought_up_to_date(canonical_games("gnugo_two_stone_games.sgf", QStringLiteral("corner")),
                              QStringLiteral("corner"));
    // Handicaps of three to nine stones, the most of them symmetric (games 8 apart share one).
    for (int first = 1; first < 8; ++first) {
        QStringList same;
        const QStringList all = canonical_games("gnugo_handicap_games.sgf", QStringLiteral("full_board"));
        for (qsizetype i = first; i < all.size(); i += 8) same << all[i];
        merges_brought_up_to_date(same + same, QStringLiteral("full_board"));
    }
}

TEST(MergedCanonicalText, MergesThatMayChangeTheFormAreNormalisedWhole) {
    const QString base = QStringLiteral("(;SZ[19]GN[a]AB[dp][pd]PL[W]DT[0];W[dd];B[pp])");
    const std::pair<const char *, bool> cases[] = {
        {"(;SZ[19]GN[b]AB[dp][pd]PL[W];W[dd];B[pp])", true},              // a name of the game joins the root's
        {"(;SZ[19]GN[b\\]c][a][d]AB[dp][pd]PL[W];W[dd];B[pp])", true},    // escaped, one already there
        {"(;SZ[19]GN[b]PB[x][y]AB[dp][pd]PL[W]DT[1];W[dd];B[pp])", true}, // properties join the root's
        {"(;SZ[19]AB[dp][pd]PL[W];W[dd];B[pq])", true},
        {"(;SZ[19]AB[dp][pd]PL[W];W[dd];B[pp];W[qq])", true}, // a leaf goes on
        {"(;SZ[19]AB[dp][pd]PL[W];W[qq])", true},
        {"(;SZ[19]AB[dp][pd]PL[W]LB[dp:a];W[dd];B[pp])", false}, // a mark before the first move
        {"(;SZ[19]AB[dp][pd]PL[W]C[x];W[dd];B[pp])", false},
        {"(;SZ[19]AB[dp][pd]PL[W];W[dd];B[pq]C[x])", false},
        {"(;SZ[19]AB[dp][pd]PL[W];W[dd];B[pp];AW[aa])", false},      // setup where the main line goes on
        {"(;SZ[19]AB[dp][pd]PL[W];W[dd];B[pq]PB[\xc3\xa9])", false}, // outside ASCII
        {"(;SZ[19]AB[dp][pd]PL[W]GN[\xc3\xa9];W[dd])", false},
        {"(;SZ[19]AB[dp][pd]PL[W];W[dd];B[pp]W[qq])", false}, // a node gains a move
    };
    for (const auto &[record, extended] : cases) {
        const QStringList records{normalize_problem_sgf(base, QStringLiteral("full_board")).sgf,
                                  normalize_problem_sgf(QString::fromUtf8(record), QStringLiteral("full_board")).sgf};
        EXPECT_EQ(merges_brought_up_to_date(records, QStringLiteral("full_board")), int(extended)) << record;
    }
    // A root without its turn, and one whose first move is below a node without moves: the turn or
    // the setup might come from what a merge appends.
    for (const char *first : {"(;SZ[19]AB[dp][pd];W[dd])", "(;SZ[19]AB[dp][pd]PL[W](;TR[aa];W[dd])(;W[pp]))"}) {
        const QString canonical = normalize_problem_sgf(QString::fromUtf8(first), QStringLiteral("full_board")).sgf;
        auto tree = read_answer_tree(canonical);
        const QString text = eklo::shared::write_sgf(*tree);
        const NormalizedProblem form = normalize_problem_sgf(text, QStringLiteral("full_board"), false, tree.get());
        ASSERT_EQ(form.sgf, text) << first;
        const QString added =
            normalize_problem_sgf(QStringLiteral("(;SZ[19]AB[dp][pd];W[qq])"), QStringLiteral("full_board")).sgf;
        const AnswerTreeMergeReport report = merge_answer_tree_into(*tree, *read_answer_tree(added));
        EXPECT_FALSE(report.branches.empty()) << first;
        EXPECT_FALSE(extended_canonical_text(*tree, report, text, form)) << first;
    }
}

TEST(MergedCanonicalText, KeptLayoutFollowsMergesOfSeveralLines) {
    // Records with variations append several lines in one merge (a leaf going on, an only child
    // becoming the first of two, further variations, at the root and below it), and the layout
    // kept from each such merge places the lines of the next.
    // The root's values go after those of their property, the properties after them moved on.
    const char *records[] = {
        "(;SZ[19]GN[a]AB[dp][pd]PL[W];W[dd];B[pp])",
        "(;SZ[19]GN[b]PB[x]AB[dp][pd]PL[W](;W[dd](;B[pp];W[qq])(;B[pq]))(;W[qq];B[dd]))",
        "(;SZ[19]GN[c]PB[y]AB[dp][pd]PL[W](;W[dd](;B[pq];W[qp])(;B[pp](;W[qq];B[qp])(;W[cc])))(;W[cd]))",
        "(;SZ[19]GN[b]PB[z]AB[dp][pd]PL[W](;W[qq](;B[dd];W[cc])(;B[cd]))(;W[dd];B[pq];W[qp];B[qq]))",
        "(;SZ[19]GN[d]PB[z]AB[dp][pd]PL[W](;W[dd];B[cc])(;W[cd];B[dc])(;W[qq];B[dd];W[cc];B[dc]))",
        "(;SZ[19]GN[e\\]f]PB[w]AB[dp][pd]PL[W];W[cd];B[dc];W[dd])",
    };
    QStringList canonical;
    for (const char *record : records)
        canonical << normalize_problem_sgf(QString::fromUtf8(record), QStringLiteral("full_board")).sgf;
    EXPECT_EQ(merges_brought_up_to_date(canonical, QStringLiteral("full_board")), canonical.size() - 1);
    EXPECT_EQ(merges_brought_up_to_date(canonical, QStringLiteral("full_board"), false), canonical.size() - 1);
}
