#include "eklo_problems/ingest/problem_normalization.h"

#include "eklo_problems/domain/sgf_utils.h"
#include "eklo_problems/ingest/sgf_property_scan.h"
#include "eklo_shared/sgf/sgf_read_core.h"

#include "eklo_core/errors.h"

#include "eklo_core/testing/qt_printers.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace eklo::problems;

namespace {

QString error_of(const QString &sgf) {
    try {
        normalize_problem_sgf(sgf, QStringLiteral("corner"));
    } catch (const eklo::core::ValueError &e) {
        return e.message();
    }
    return QString();
}

// The same SGF with every point turned by one of the eight symmetries.
QString turned(const QString &sgf, int code) {
    const auto t = get_symmetry_transform(code, 19);
    QString out;
    qsizetype cursor = 0;
    for (const ScannedProperty &p : scan_sgf_properties(sgf)) {
        out += sgf.mid(cursor, p.start - cursor) + p.identifier;
        for (const QString &v : p.values) {
            const auto pt = decode_sgf_point(v);
            out += u'[' + (pt && t ? *encode_sgf_point((*t)(*pt)) : v) + u']';
        }
        cursor = p.end;
    }
    return out + sgf.mid(cursor);
}

const QString CORNER = QStringLiteral("(;GM[1]SZ[19]AB[aq][br][bs]AW[cq][cr]C[Black to live];B[bp]C[Correct];W[ap])");

} // namespace

TEST(ProblemNormalization, DamagedInputFailsWithItsMessage) {
    const std::pair<const char *, const char *> cases[] = {
        {"", "SGF is empty"},
        {"   \n", "SGF is empty"},
        {"(;)", "SGF contains no properties"},
        {"(;SZ[1]AB[aa])", "unsupported board size: 1x1"},
        {"(;SZ[53])", "unsupported board size: 53x53"},
        {"(;SZ[19:99999999999])", "unsupported board size: 19x1000000"},
        {"(;SiZe[53])", "unsupported board size: 53x53"}, // the old long name is SZ
    };
    for (const auto &[sgf, message] : cases)
        EXPECT_EQ(error_of(QString::fromUtf8(sgf)), QString::fromUtf8(message)) << sgf;
    // The size is the first tree's own: a later tree's SZ[1] is not it.
    EXPECT_EQ(normalize_problem_sgf(QStringLiteral("(;AB[pd];B[pp])\n(;SZ[1])"), QStringLiteral("corner")).board_width,
              19);
    // Unterminated values and trees still normalise.
    EXPECT_NO_THROW(normalize_problem_sgf(QStringLiteral("(;SZ[19]AB[aa"), QStringLiteral("corner")));
}

TEST(ProblemNormalization, HashesHaveTheirExactForms) {
    const NormalizedProblem n = normalize_problem_sgf(
        QStringLiteral("\n\n(;GM[1]SZ[19]AB[cs] [br]AW[cq]\nC[a comment];B[cr]N[x];W[bs])  "),
        QStringLiteral("corner"));
    EXPECT_EQ(n.transform, "identity");
    // sha256("19x19|B:[(2, 18), (3, 19)]|W:[(3, 17)]")
    EXPECT_EQ(n.position_hash, "4d27897d92af606f28760ebf24d54c04831de8b17dc711570d5720d37b1685af");
    // sha256("(;GM[1]SZ[19]AB[cs][br]AW[cq];B[cr];W[bs])")
    EXPECT_EQ(n.tree_hash, "47a816c9355db5ea53475512cf863ca8c142b75deae418ec9bec649044130bf5");
    EXPECT_EQ(n.sgf, "(;GM[1]SZ[19]AB[cs][br]AW[cq]C[a comment];B[cr]N[x];W[bs])");
    EXPECT_EQ(n.stone_count, 3);
    EXPECT_EQ(n.bbox, (std::array<int, 4>{2, 17, 3, 19}));
    EXPECT_EQ(n.solution_variations_count, 1);
    EXPECT_EQ(n.to_play, "B");
    EXPECT_FALSE(n.color_swapped);
}

TEST(ProblemNormalization, EverySymmetryGivesOneCanonicalForm) {
    const NormalizedProblem base = normalize_problem_sgf(CORNER, QStringLiteral("corner"));
    for (int code = 0; code < 8; ++code) {
        const NormalizedProblem n = normalize_problem_sgf(turned(CORNER, code), QStringLiteral("corner"));
        EXPECT_EQ(n.position_hash, base.position_hash) << code;
        EXPECT_EQ(n.tree_hash, base.tree_hash) << code;
        EXPECT_EQ(n.sgf, base.sgf) << code;
    }
    // Texts and white space are not part of the tree.
    QString other = CORNER;
    other.replace("Correct", "Right").replace("C[Black to live]", "N[title] GC[x]\n");
    EXPECT_EQ(normalize_problem_sgf(other, QStringLiteral("corner")).tree_hash, base.tree_hash);
    EXPECT_NE(normalize_problem_sgf(QString(CORNER).replace("W[ap]", "W[ao]"), QStringLiteral("corner")).tree_hash,
              base.tree_hash);
}

TEST(ProblemNormalization, WhiteToPlaySwapsColoursExceptOnFullBoards) {
    const QString sgf = QStringLiteral("(;SZ[19]PL[W]AB[aq]AW[br]PB[Ann]C[White to play, Черные ждут];W[bq];B[ar])");
    const NormalizedProblem n = normalize_problem_sgf(sgf, QStringLiteral("corner"));
    EXPECT_TRUE(n.color_swapped);
    EXPECT_EQ(n.to_play, "B");
    EXPECT_EQ(n.sgf, "(;SZ[19]PL[B]AW[cs]AB[br]PW[Ann]C[Black to play, Белые ждут];B[cr];W[bs])");
    const NormalizedProblem full = normalize_problem_sgf(sgf, QStringLiteral("full_board"));
    EXPECT_FALSE(full.color_swapped);
    EXPECT_EQ(full.to_play, "W");
    EXPECT_TRUE(normalize_problem_sgf(sgf, QStringLiteral("full_board"), true).color_swapped);
}

TEST(ProblemNormalization, ColourWordsAreExchangedOnce) {
    const std::pair<const char *, const char *> cases[] = {
        {"Black and White", "White and Black"},
        {"Чёрные ... Белые", "Белые ... Чёрные"},
        {"Белые", "Черные"},
        {"黒先", "白先"},
        {"чорні і білі", "білі і чорні"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(swap_color_words(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(ProblemNormalization, RectanglesAndOddPoints) {
    // A rectangle of setup stones is every stone it covers; AE's rectangle is rewritten with the
    // smaller corner first after the move.
    const NormalizedProblem rect = normalize_problem_sgf(QStringLiteral("(;SZ[19]AB[aa:bb]AE[aa:cc])"),
                                                         QStringLiteral("corner"));
    EXPECT_EQ(rect.stone_count, 4);
    EXPECT_EQ(rect.sgf, "(;SZ[19]AB[ar:bs]AE[aq:cs])");
    EXPECT_EQ(
        rect.position_hash,
        normalize_problem_sgf(QStringLiteral("(;SZ[19]AB[ar][as][br][bs])"), QStringLiteral("corner")).position_hash);

    // The old pass "tt" and points that move past the letters are kept as written.
    const NormalizedProblem odd = normalize_problem_sgf(QStringLiteral("(;SZ[19]AB[pd][qc]AW[tt];B[tt];W[ZZ])"),
                                                        QStringLiteral("corner"));
    EXPECT_EQ(odd.stone_count, 3);
    EXPECT_TRUE(odd.sgf.contains("W[ZZ]"));

    const NormalizedProblem wide = normalize_problem_sgf(QStringLiteral("(;SZ[19:13]AB[aa];B[bb])"),
                                                         QStringLiteral("corner"));
    EXPECT_EQ(wide.transform, "identity");
    EXPECT_EQ(wide.warnings, QStringList{RECTANGULAR_BOARD_WARNING});
    EXPECT_EQ(wide.position_hash.size(), 64);
    EXPECT_EQ(wide.initial_markup.size(), 0);
}

TEST(ProblemNormalization, MarkupBeforeTheFirstMoveIsGathered) {
    const NormalizedProblem n = normalize_problem_sgf(
        QStringLiteral("(;SZ[19]AB[aq]TR[bq]LB[cq:A][dq:B]TR[eq];B[ar]SQ[as])"), QStringLiteral("corner"));
    EXPECT_EQ(n.initial_markup.value("TR"), (QStringList{"cr", "co"}));
    EXPECT_EQ(n.initial_markup.value("LB"), (QStringList{"cq:A", "cp:B"}));
    EXPECT_FALSE(n.initial_markup.contains("SQ"));
}

TEST(SolutionVariations, DistinctMoveSequencesAreCounted) {
    const std::pair<const char *, int> cases[] = {
        {"(;AB[aa](;B[bb];W[cc])(;B[bb];W[cc]C[same line]))", 1},
        {"(;AB[aa](;B[bb])(;B[cc])(;B[bb];W[dd]))", 3},
        {"(;AB[aa]C[no moves])", 0},
        {"(;AB[aa];B[])", 1},
        {"", 0},
        {"not sgf at all", 0},
    };
    for (const auto &[sgf, count] : cases) EXPECT_EQ(count_solution_variations(QString::fromUtf8(sgf)), count) << sgf;

    QString deep = QStringLiteral("(;SZ[19]AB[aa]");
    for (int i = 0; i < 10000; ++i) deep += i % 2 ? QStringLiteral(";W[cc]") : QStringLiteral(";B[bb]");
    deep += u')';
    EXPECT_EQ(count_solution_variations(deep), 1);
    EXPECT_EQ(normalize_problem_sgf(deep, QStringLiteral("corner")).solution_variations_count, 1);
    // A count after a larger tree's sees nothing of it: B[bb] first is a new line here.
    EXPECT_EQ(count_solution_variations(QStringLiteral("(;AB[aa](;W[cc])(;B[bb]))")), 2);
    // Every point of the board first, each answered twice alike: the same lines again and again.
    QString wide = QStringLiteral("(;SZ[19]AB[aa]");
    for (int repeat = 0; repeat < 2; ++repeat)
        for (char16_t x = u'a'; x <= u's'; ++x)
            for (char16_t y = u'a'; y <= u's'; ++y)
                wide += QStringLiteral("(;B[%1%2];W[cc])").arg(QChar(x)).arg(QChar(y));
    wide += u')';
    EXPECT_EQ(count_solution_variations(wide), 361);
}

TEST(ProblemRegion, GuessedFromTheStones) {
    const std::pair<const char *, const char *> cases[] = {
        {"(;SZ[13]AB[aa])", "full_board"},     {"(;SZ[19:13]AB[aa])", "full_board"},
        {"(;SZ[19]AB[ap][es][bq])", "corner"}, // columns 1-5, rows 16-19
        {"(;SZ[19]AB[hq][ls][jr])", "side"},   // columns 8-12, rows 17-19
        {"(;SZ[19]AB[jj][kk])", "center"},     {"(;SZ[19]AB[aa][ss])", "full_board"},
        {"(;SZ[19];B[jj];W[ss])", "corner"},   {"", "center"},
    };
    for (const auto &[sgf, region] : cases) EXPECT_EQ(infer_problem_region(QString::fromUtf8(sgf)), region) << sgf;
}

// A problem that starts below the root is keyed on the position where it starts: the same as the
// problem written with those stones at its root, and not the key of the game records that share
// its root's handicap stones.
TEST(ProblemNormalization, AProblemIsKeyedWhereItStarts) {
    const QString game_a = "(;SZ[19]HA[2]AB[dp][pd];W[qp];B[dd];W[pj])";
    const QString game_b = "(;SZ[19]HA[2]AB[dp][pd];W[cc];B[qq])";
    // After the game's moves the problem's stones are added; white's stone on pj is taken off.
    const QString after_moves = "(;SZ[19]HA[2]AB[dp][pd];W[qp];B[dd];W[pj];AE[pj]AB[qc][rd]AW[qd][pc](;B[qe])(;B[oc]))";
    const QString at_root = "(;SZ[19]AB[dp][pd][dd][qc][rd]AW[qp][qd][pc](;B[qe])(;B[oc]))";
    const QString second_node = "(;SZ[19];AB[dp][pd][dd][qc][rd]AW[qp][qd][pc];B[qe])";
    const auto key = [](const QString &sgf) { return normalize_problem_sgf(sgf, "corner").position_hash; };
    EXPECT_EQ(key(game_a), key(game_b)); // games share their root stones, as before
    EXPECT_NE(key(after_moves), key(game_a));
    EXPECT_EQ(key(after_moves), key(at_root));
    EXPECT_EQ(key(second_node), key(at_root));
    const NormalizedProblem n = normalize_problem_sgf(after_moves, "corner");
    EXPECT_EQ(n.stone_count, 8);
    EXPECT_EQ(n.to_play, "B");
    // White to play where the problem starts swaps the colours as it does at the root.
    const NormalizedProblem white = normalize_problem_sgf("(;SZ[19]AB[dp];B[pd];AW[qc]AB[qd];W[rc])", "corner");
    EXPECT_TRUE(white.color_swapped);
    EXPECT_EQ(white.position_hash, key("(;SZ[19]AW[dp][pd][qd]AB[qc];B[rc])"));
}

// The stones a comment names by their vertices turn with the problem, in comments and titles, at
// the root and in the answers; words that only look like vertices off the board stay.
TEST(ProblemNormalization, VerticesNamedInCommentsTurnWithTheBoard) {
    // S17 is the answer "rc"; R18 is "qb"; the problem lies in the top right corner.
    const QString sgf = "(;SZ[19]AB[pd][qd][qe]AW[qc][pc]C[Black to kill. S17 works, R18 fails. See T99.]N[S17]"
                        ";B[rc]C[Right: S17])";
    const NormalizedProblem n = normalize_problem_sgf(sgf, "corner");
    ASSERT_NE(n.transform, "identity");
    const auto props = scan_sgf_properties(n.sgf);
    QString answer;
    for (const ScannedProperty &p : props)
        if (p.identifier == "B") answer = p.values.first();
    const QString s17 = *sgf_point_to_vertex(answer, 19, 19);
    const auto t = symmetry_of_name(n.transform);
    ASSERT_TRUE(t);
    const QString r18 = *sgf_point_to_vertex(*encode_sgf_point(SGFTransform(*t, 19, 19)({17, 2})), 19, 19);
    EXPECT_TRUE(n.sgf.contains("C[Black to kill. " + s17 + " works, " + r18 + " fails. See T99.]"))
        << n.sgf.toStdString();
    EXPECT_TRUE(n.sgf.contains("N[" + s17 + "]")) << n.sgf.toStdString();
    EXPECT_TRUE(n.sgf.contains("C[Right: " + s17 + "]")) << n.sgf.toStdString();
    // The texts are no part of the tree's key.
    EXPECT_EQ(n.tree_hash, normalize_problem_sgf(QString(sgf).replace("S17", "A1"), "corner").tree_hash);
}

// Files of the old format name properties in long words (AddBlack, VieW): they are read as the SGF
// reading core reads them, stones, view and answers alike.
TEST(ProblemNormalization, OldLongNamesAreTheirShortNames) {
    const auto normalized = [](const char *sgf) { return normalize_problem_sgf(QString::fromLatin1(sgf), "corner"); };
    const NormalizedProblem plain = normalized("(;GM[1]FF[3]SZ[9]VW[]AB[cc]AW[dd];B[ee])");
    ASSERT_EQ(plain.stone_count, 2);
    for (const char *old :
         {"(;GM[1]FF[3]SZ[9]VieW[]AB[cc]AW[dd];B[ee])", "(;GM[1]FF[3]SZ[9]AddBlack[cc]AddWhite[dd];B[ee])",
          "(;GaMe[1]FileFormat[3]SiZe[9]VieW[]AddBlack[cc]AddWhite[dd];Black[ee])"}) {
        SCOPED_TRACE(old);
        const NormalizedProblem n = normalized(old);
        EXPECT_EQ(n.stone_count, 2);
        EXPECT_EQ(n.position_hash, plain.position_hash);
        EXPECT_EQ(n.bbox, plain.bbox);
        EXPECT_EQ(n.to_play, "B");
        // The canonical text holds the stones where the reading core finds them.
        const auto roots = eklo::shared::read_sgf_trees(n.sgf);
        ASSERT_EQ(roots.size(), 1u);
        EXPECT_EQ(roots.front()->properties.value(u"AB").size() + roots.front()->properties.value(u"AW").size(), 2);
        const auto canonical = scanned_root_setup(scan_sgf_properties(n.sgf));
        EXPECT_EQ(canonical.black.size() + canonical.white.size(), 2u);
    }
}

TEST(ProblemNormalization, AnAsciiTextsTreeHashIsOfItWithoutSpaces) {
    // Taken in blocks: white space and other characters at the start, the end and across a block's
    // edge, in a block's place and in the text's tail after the last whole block.
    const QString moves = QStringLiteral(";B[pd];W[dp];B[pp];W[dd];B[qf];W[nc]");
    const QString long_text = QStringLiteral("(;GN[Game 1]") + moves + moves + u')';
    for (qsizetype at : {qsizetype(0), qsizetype(15), qsizetype(16), qsizetype(31), long_text.size() - 1}) {
        for (const char16_t c : {u' ', u'\t', u'\n', u'\r', u'\x0b', u'\x0c', u'\x01', u'\x1f', u'~'}) {
            QString text = long_text;
            text.insert(at, QChar(c));
            QString stripped = text;
            stripped.removeIf([](QChar ch) { return ch.isSpace(); });
            const QString expected = QString::fromLatin1(
                QCryptographicHash::hash(stripped.toUtf8(), QCryptographicHash::Sha256).toHex());
            EXPECT_EQ(tree_hash_of_ascii_text(text), expected) << at << ' ' << int(c);
        }
        for (const char16_t c : {u'\x80', u'\xe9', u'\x3000'}) {
            QString text = long_text;
            text.insert(at, QChar(c));
            EXPECT_FALSE(tree_hash_of_ascii_text(text)) << at << ' ' << int(c);
        }
    }
}
