// Merging SGF files of one position: number keys, static offsets, duplicates, shifts, start
// numbers and charsets, on small files in a temporary folder.
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_problems/input_problems/problem_sgf_import.h"
#include "eklo_problems/input_problems/sgf_merge.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace eklo::problems::input {
namespace {

// Temporary directory for one test. QTemporaryDir deletes it with all its files when the Folder is
// destroyed, so paths made by write() are valid only as long as the Folder lives.
struct Folder {
    QTemporaryDir dir;
    // The QFile is closed and flushed on return, so the path can be parsed at once. A failed open
    // is recorded with EXPECT_TRUE because ASSERT macros need a function returning void.
    QString write(const QString &name, const QByteArray &bytes) const {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

// The board size is passed beside the root because it decides cases that stones alone cannot, such
// as two empty boards.
StaticSignature signature_of(const QString &sgf) {
    const ImportedProblem p = import_problem_sgf(sgf);
    return sgf_merge_static_signature(p.root.get(), p.width, p.height);
}

// Keeps the order of the paths, so items[i] belongs to paths[i]; the tests use these indexes to
// name the base. A file that cannot be read still takes its place, as an item with its error set.
std::vector<SgfMergeItem> parse_all(const QStringList &paths) {
    std::vector<SgfMergeItem> items;
    for (const QString &path : paths) items.push_back(parse_sgf_file_for_merge(path));
    return items;
}

TEST(SgfMergeTest, FileNumberKeysAreTheDigitRunsOfTheName) {
    using Key = std::optional<std::vector<qint64>>;
    const auto key = [](std::vector<qint64> numbers) { return Key(std::move(numbers)); };
    // Digits of the folder do not count, so "7/a.b.sgf" has no key, while every digit run of the
    // name gives one number: "v2.1.sgf" is {2, 1}. Leading zeros vanish (007 is 7), and a trailing
    // letter changes nothing, which leaves p12a with the same key as p12.
    const std::pair<QString, Key> cases[] = {
        {"/x/p12-3.sgf", key({12, 3})}, {"p12a.sgf", key({12})}, {"task.sgf", std::nullopt},
        {"7/a.b.sgf", std::nullopt},    {"007.SGF", key({7})},   {"v2.1.sgf", key({2, 1})},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(sgf_merge_file_number_key(path), expected) << path.toStdString();
    EXPECT_LT(*sgf_merge_file_number_key("p12"), *sgf_merge_file_number_key("p12-1")); // a prefix is smaller
}

TEST(SgfMergeTest, StaticOffsetsAreTranslationsOnly) {
    struct Case {
        const char *name;
        QString source;
        QString target;
        std::optional<go::Point> offset;
    };
    // The offset is what must be added to a source point to reach the target: ca is (3, 1) and aa
    // is (1, 1), hence (-2, 0). In the mirrored case ra and sa would fit aa and ba with (-17, 0),
    // but white's sb would land on bb instead of ab. Boards without stones have nothing to align,
    // so there the size decides.
    const Case cases[] = {
        {"same stones", "(;SZ[19]AB[aa][ba]AW[ab])", "(;SZ[19]AB[ba][aa]AW[ab])", go::Point{0, 0}},
        {"two lines to the left", "(;SZ[19]AB[ca][da]AW[cb])", "(;SZ[19]AB[aa][ba]AW[ab])", go::Point{-2, 0}},
        {"mirrored", "(;SZ[19]AB[sa][ra]AW[sb])", "(;SZ[19]AB[aa][ba]AW[ab])", std::nullopt},
        {"another count", "(;SZ[19]AB[aa][ba])", "(;SZ[19]AB[aa][ba]AW[ab])", std::nullopt},
        {"white only", "(;SZ[9]AW[cc][dc])", "(;SZ[9]AW[ee][fe])", go::Point{2, 2}},
        {"empty, same size", "(;SZ[9])", "(;SZ[9])", go::Point{0, 0}},
        {"empty, other size", "(;SZ[9])", "(;SZ[13])", std::nullopt},
        {"19 onto 13 at the same points", "(;SZ[13]AB[cc]AW[dd])", "(;SZ[19]AB[cc]AW[dd])", go::Point{0, 0}},
        {"a shift off the target board", "(;SZ[19]AB[qa][ra])", "(;SZ[9]AB[ha][ia][aa])", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sgf_merge_find_static_offset(signature_of(c.source), signature_of(c.target)), c.offset) << c.name;
}

TEST(SgfMergeTest, AutoScanTakesLaterNumbersAndShiftsTheirVariationsOntoTheBase) {
    Folder f;
    const QString base = f.write("p12.sgf", "(;SZ[19]AB[aa][ba]AW[ab];B[bb]C[base])");
    f.write("p12a.sgf", "(;SZ[19]AB[aa][ba]AW[ab];W[cc])");
    f.write("p13.sgf", "(;SZ[19]AB[ca][da]AW[cb];B[db]C[thirteen])");
    f.write("p14.sgf", "(;SZ[19]AB[ca][da]AW[cb];B[ec]C[fourteen])");
    f.write("notes.txt", "x");
    f.write("task.sgf", "(;SZ[19])");
    const SgfMergeCandidates candidates = sgf_merge_candidates(base, f.dir.path());
    EXPECT_EQ(candidates.paths, (QStringList{f.dir.filePath("p13.sgf"), f.dir.filePath("p14.sgf")}));
    // p12a has the key {12}, equal to the base's and therefore not greater. The base file itself
    // is not counted, and notes.txt is in neither count because it is no SGF file.
    EXPECT_EQ(candidates.skipped_before, 1);
    EXPECT_EQ(candidates.skipped_without_number, 1);

    std::vector<SgfMergeItem> items = parse_all(QStringList{base} + candidates.paths);
    // Matching writes the offset into the items, and building the tree relies on it, so the two
    // calls must come in this order. The second argument is the index of the base.
    const SgfMergeMatch match = match_sgf_merge_items(items, 0);
    ASSERT_EQ(match.matching.size(), 3u);
    EXPECT_EQ(items[1].offset, (go::Point{-2, 0}));
    const MergedTree merged = build_merged_sgf_root(match.matching);
    ASSERT_EQ(merged.root->children.size(), 3u);
    // Child 0 is the base's own B[bb]. The move db is (4, 2) and lands on (2, 2) as well, but its
    // comment differs, so it is kept as a variation of its own.
    const ProblemNode &thirteen = *merged.root->children[1];
    EXPECT_EQ(thirteen.move_pt, QString("bb"));
    EXPECT_EQ(thirteen.comment, "thirteen");
    EXPECT_EQ(thirteen.parent, merged.root.get());
    EXPECT_EQ(thirteen.board_state.stones.color_at({1, 1}), go::Color::Black); // the setup moved too
    // (3, 1) is ca, where the setup stone stood before the shift; a stone left here would mean
    // that only the moves were mapped.
    EXPECT_EQ(thirteen.board_state.stones.color_at({3, 1}), go::Color::Empty);
    EXPECT_EQ(merged.root->children[2]->move_pt, QString("cc"));
    const QString text = merged_sgf_text(merged, items[0], {});
    EXPECT_TRUE(text.contains("B[bb]C[thirteen]")) << text.toStdString();

    // Seen from p14, the files p12, p12a and p13 come before and task.sgf has no number, which
    // gives the 3 and the 1.
    EXPECT_EQ(no_sgf_merge_candidates_text(sgf_merge_candidates(f.dir.filePath("p14.sgf"), f.dir.path())),
              "No candidate SGF files with a greater number were found.\n\nBase number: 14\n"
              "Skipped before/base: 3\nSkipped without number: 1");
    EXPECT_THROW(sgf_merge_candidates(base, f.dir.filePath("missing")), core::OSError);
}

TEST(SgfMergeTest, RepeatedVariationsAreDroppedWhateverTheirMarksAndOtherBoardsAreReLaid) {
    Folder f;
    std::vector<SgfMergeItem> items = parse_all({
        f.write("a.sgf", "(;SZ[19]AB[cc]AW[dd];B[ee]C[right])"),
        f.write("b.sgf", "(;SZ[13]AB[cc]AW[dd](;B[ee]C[right]TR[ee])(;B[ff]C[other]))"),
    });
    const SgfMergeMatch match = match_sgf_merge_items(items, 0);
    const MergedTree merged = build_merged_sgf_root(match.matching);
    ASSERT_EQ(merged.root->children.size(), 2u);
    // Both ee variations carry the same move and comment and differ only in TR, which the
    // comparison ignores.
    EXPECT_EQ(merged.dropped_duplicates, 1);
    EXPECT_EQ(merged.root->children[1]->comment, "other");
    // The second file has 13 lines, but its nodes must hold positions of the base's size to live
    // in the same tree.
    EXPECT_EQ(merged.root->children[1]->board_state.width(), 19);
}

TEST(SgfMergeTest, AShiftedMoveLeavingTheBaseBoardDropsItsVariation) {
    Folder f;
    std::vector<SgfMergeItem> items = parse_all({
        f.write("a.sgf", "(;SZ[9]AB[aa])"),
        f.write("b.sgf", "(;SZ[19]AB[ka](;B[ja])(;B[lb]))"), // moves by (-10, 0): "ja" falls off
    });
    const SgfMergeMatch match = match_sgf_merge_items(items, 0);
    ASSERT_EQ(match.matching.size(), 2u);
    const MergedTree merged = build_merged_sgf_root(match.matching);
    EXPECT_EQ(merged.dropped_off_board, 1);
    // The base has no variation of its own, so the one child is lb: (12, 2) moved by (-10, 0) is
    // (2, 2), or "bb".
    ASSERT_EQ(merged.root->children.size(), 1u);
    EXPECT_EQ(merged.root->children[0]->move_pt, QString("bb"));
    EXPECT_TRUE(sgf_merge_summary_text(match, "/o.sgf", 1).contains("Dropped: 1 (moves off the base board)"));
}

TEST(SgfMergeTest, TheManualBaseHasTheFewestMovesAndUnreadableFilesAreErrors) {
    Folder f;
    std::vector<SgfMergeItem> items = parse_all({
        f.write("b.sgf", "(;SZ[19]AB[aa];W[bb];B[cc])"),
        f.write("z.sgf", "(;SZ[19]AB[aa];W[bb])"),
        f.write("a.sgf", "(;SZ[19]AB[aa];W[bc];B[cc])"),
        f.write("broken.sgf", "no tree"),
        f.dir.filePath("missing.sgf"),
    });
    // z.sgf has one move against two in b.sgf and a.sgf. The two unreadable files have no moves at
    // all, yet they are not chosen: an error rules an item out as base.
    EXPECT_EQ(choose_manual_merge_base(items), 1u);
    EXPECT_TRUE(items[3].error.has_value());
    EXPECT_EQ(items[3].size_x, 0);
    EXPECT_TRUE(items[4].error.has_value());
    const SgfMergeMatch match = match_sgf_merge_items(items, 1);
    EXPECT_EQ(match.errors.size(), 2u);
    // The 3 includes the base. With no variations dropped the summary has no "Dropped" line, while
    // read errors are reported but do not stop the merge.
    EXPECT_EQ(sgf_merge_summary_text(match, "/out/z_merged.sgf", 0),
              "Merged 3 SGF files.\nBase: z.sgf\nSaved to: /out/z_merged.sgf\nRead errors: 2\n\nOpen merged SGF now?");
    std::vector<SgfMergeItem> unreadable = parse_all({f.dir.filePath("broken.sgf")});
    // With no readable item there is no base, so the result has to be checked before it is used as
    // an index.
    EXPECT_EQ(choose_manual_merge_base(unreadable), std::nullopt);
}

TEST(SgfMergeTest, TheSkipSummaryCountsStonesAndMoves) {
    Folder f;
    QStringList paths{f.write("base.sgf", "(;SZ[19]AB[aa][bb]AW[cc];B[dd])")};
    // One black stone cannot be shifted onto two black and one white, so all seven files are
    // skipped. The empty files below fail to parse and end up among the errors instead.
    for (int i = 0; i < 7; ++i) paths << f.write(QString("s%1.sgf").arg(i), "(;SZ[19]AB[aa])");
    for (int i = 0; i < 4; ++i) paths << f.write(QString("e%1.sgf").arg(i), "");
    std::vector<SgfMergeItem> items = parse_all(paths);
    const SgfMergeMatch match = match_sgf_merge_items(items, 0);
    const QStringList lines = format_sgf_merge_skip_summary(items[0], match.skipped, match.errors).split('\n');
    // One line for the base, five of the seven skipped files, one line for the remaining two, and
    // three of the four errors. The errors are cut short without a line that counts the rest.
    ASSERT_EQ(lines.size(), 1 + 5 + 1 + 3);
    EXPECT_EQ(lines[0], "Base base.sgf: B=2, W=1, moves=1");
    EXPECT_EQ(lines[1], "Skipped s0.sgf: B=1, W=0, moves=0");
    EXPECT_EQ(lines[6], "... and 2 more skipped files");
    EXPECT_TRUE(lines[7].startsWith("Error e0.sgf: "));
}

TEST(SgfMergeTest, TheStartNumberIsTheFirstMnReadAndNoParsedNodeKeepsOne) {
    Folder f;
    std::vector<SgfMergeItem> items = parse_all({
        f.write("base.sgf", "(;SZ[19]MN[20]AB[aa];B[bb]C[see MN[5\\] here])"),
        f.write("answer.sgf", "(;SZ[19]AB[aa];W[cc]MN[7];B[dd])"),
        f.write("plain.sgf", "(;SZ[19]C[MN[9\\]]AB[aa])"),
    });
    EXPECT_EQ(items[0].move_start, 20);
    // The number may stand on a move node and not just on the root. A file without any MN starts
    // at 1, as plain.sgf does below.
    EXPECT_EQ(items[1].move_start, 7);
    EXPECT_EQ(items[2].move_start, 1); // the text of a comment is no property
    EXPECT_EQ(items[0].root->children[0]->comment, "see MN[5] here");
    EXPECT_EQ(node_property(*items[1].root->children[0], "MN"), nullptr);
    const SgfMergeMatch match = match_sgf_merge_items(items, 0);
    // The start number written comes from the item passed here, the base, so the 20 survives and
    // the 7 of the merged-in file does not.
    const QString text = merged_sgf_text(build_merged_sgf_root(match.matching), items[0], {});
    EXPECT_TRUE(text.contains("MN[20]")) << text.toStdString();
    EXPECT_FALSE(text.contains("MN[7]")) << text.toStdString();
}

TEST(SgfMergeTest, FilesAreDecodedByTheirDeclaredCharset) {
    Folder f;
    // "Ход" in code page 1251.
    SgfMergeItem item = parse_sgf_file_for_merge(
        f.write("cp.sgf", "(;CA[windows-1251]SZ[9]AB[aa];B[bb]C[\xd5\xee\xe4])"));
    // The message dereferences the error, which is fine because it is evaluated only when the
    // assertion fails, that is, when an error exists.
    ASSERT_FALSE(item.error.has_value()) << item.error->toStdString();
    // The three bytes are not valid UTF-8, so the text can come out right only if CA was
    // respected.
    EXPECT_EQ(item.root->children[0]->comment, QString::fromUtf8("Ход"));
}

TEST(SgfMergeTest, LinesOfTenThousandMovesMergeWithoutDeepRecursion) {
    Folder f;
    // Passes keep a line of any length legal.
    QByteArray line;
    // Black passes at even i and White at odd i. A walk that recursed from parent to child would
    // need one stack frame for every move.
    for (int i = 0; i < 10000; ++i) line += i % 2 ? ";W[]" : ";B[]";
    std::vector<SgfMergeItem> items = parse_all({
        f.write("a.sgf", "(;SZ[19]AB[ca]" + line + ")"),
        f.write("b.sgf", "(;SZ[19]AB[ea];B[eb]" + line + ")"),
    });
    const SgfMergeMatch match = match_sgf_merge_items(items, 0);
    ASSERT_EQ(match.matching.size(), 2u);
    const MergedTree merged = build_merged_sgf_root(match.matching);
    ASSERT_EQ(merged.root->children.size(), 2u);
    // ea (5, 1) goes onto ca (3, 1), an offset of (-2, 0), so eb (5, 2) becomes (3, 2), "cb".
    EXPECT_EQ(merged.root->children[1]->move_pt, QString("cb"));
    // 10000 passes from the first file, and eb with 10000 passes from the second; passes count as
    // moves.
    EXPECT_EQ(count_problem_tree_moves(*merged.root), 20001);
}

} // namespace
} // namespace eklo::problems::input
