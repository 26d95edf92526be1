/*
 * Tests the merging of SGF diagrams, where a base takes in, as variations, the move trees of files
 * with the same starting stones. The tests go from text scanners and file-name rules to a single
 * merge, then to batch runs over a folder with their report. They write small files into a
 * temporary folder and mostly compare whole outputs, with a fixed clock where a time shows. The
 * links file in the output folder is the state that runs share: a merge adds its record there, and
 * a later batch reads it to find files already used.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/slots/book_sgf_merge.h"
#include "eklo_core/errors.h"
#include "eklo_core/ordered_json.h"
#include "eklo_core/testing/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// Creates missing parent folders, so a path alone is enough to set up a tree. A failed open ends
// put and not the calling test, which goes on with a recorded failure.
void put(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

using eklo::testing::read_file;

// Turns a throw into its text. An empty string means that nothing was thrown, so a comparison with
// an expected message fails in that case too.
QString message(const std::function<void()> &f) {
    try {
        f();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Book 7 and one fixed time, 2026-03-04T05:06:07, let the links file and the report name be
// compared as whole text.
MergeContext fixed_clock() {
    return {7, [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); }};
}

} // namespace

TEST(BookSgfMerge, Scanners) {
    // The ) and ( inside C[...] are text, and the escaped ] does not close the value. What stands
    // before the collection and the second collection are left out, and the outer parentheses are
    // stripped.
    EXPECT_EQ(_sgf_outer_collection_content("x (;GM[1]C[a)b\\]c(](;B[aa])) (;W[bb])"), ";GM[1]C[a)b\\]c(](;B[aa])");
    for (const auto &c : QList<std::pair<QString, QString>>{{"GM[1]", "No SGF collection found"},
                                                            {"(;C[never closed)", "Unbalanced SGF collection"},
                                                            {"(;GM[1](;B[aa])", "Unbalanced SGF collection"}})
        EXPECT_EQ(message([&] { _sgf_outer_collection_content(c.first); }), c.second) << c.first.toStdString();
    // Index 19 is the ( that opens the first variation; the ; and ( at 9 and 10 lie inside the C
    // value and do not count. Without a variation the end is the length of the text, 7 in the next
    // line.
    EXPECT_EQ(_sgf_root_node_end(";SZ[19]C[;(]AB[aa] (;B[bb])"), 19);
    EXPECT_EQ(_sgf_root_node_end(";SZ[19]"), 7);

    EXPECT_EQ(_sgf_merge_branch_payloads("  "), QStringList());
    // A main line that follows the root directly becomes one branch, wrapped in parentheses
    // together with its own sub-variations.
    EXPECT_EQ(_sgf_merge_branch_payloads(" ;B[aa];W[bb](;B[cc])(;B[dd]) "),
              QStringList{"(;B[aa];W[bb](;B[cc])(;B[dd]))"});
    // A payload that already consists of variations is split at their outer parentheses, and the )
    // inside C[)] does not end the first one.
    EXPECT_EQ(_sgf_merge_branch_payloads("\n(;B[aa]C[)])\n (;W[bb](;B[cc]))"),
              QStringList({"(;B[aa]C[)])", "(;W[bb](;B[cc]))"}));
    // Moves after a closed variation raise an error instead of being dropped without notice.
    EXPECT_EQ(message([] { _sgf_merge_branch_payloads("(;B[aa]) B[cc]"); }), "Unexpected SGF payload after root node");
    EXPECT_EQ(message([] { _sgf_merge_branch_payloads("(;B[aa]"); }), "Unbalanced SGF variation payload");

    // Further values may follow after spaces or line breaks, and a space may stand between the
    // name and its bracket. AB[ee] is text within C, because the ] before it is escaped, and
    // lower-case ab is another name, so ee and ff stay out.
    EXPECT_EQ(_sgf_property_values("SZ[19]AB[aa] [bb]\n[cc]AW[dd]C[x\\]AB[ee]]ab[ff]AB [gg]", "AB"),
              QStringList({"aa", "bb", "cc", "gg"}));
    // Escapes are resolved in the value: a doubled backslash gives one, and an escaped ] gives a
    // plain ].
    EXPECT_EQ(_sgf_property_values("C[a\\\\b\\]c]", "C"), QStringList{"a\\b]c"});
    // The signature does not depend on the order of the stones or on how many AB properties hold
    // them. A range such as ab:ac is kept as text and not expanded to points.
    EXPECT_EQ(_sgf_static_signature_from_root("AB[cc][aa]AW[bb]AB[ab:ac]"),
              StaticSignature({"aa", "ab:ac", "cc"}, {"bb"}));
}

TEST(BookSgfMerge, ReferencesOrderAndPaths) {
    // Page and position are read as numbers, so p005_03 gives 5-3, and the 12 of book_12 is not
    // taken for the page.
    EXPECT_EQ(_book_diagram_ref_from_path("/x/book_12_p005_03.sgf"), (BookDiagramRef{"5-3", 5, 3}));
    EXPECT_EQ(_book_diagram_ref_from_path("P12_7-x.sgf"), (BookDiagramRef{"12-7", 12, 7}));
    // Without a page pattern the bare file name serves as the diagram and both numbers stay empty.
    EXPECT_EQ(_book_diagram_ref_from_path("task_five.sgf"), (BookDiagramRef{"task_five", std::nullopt, std::nullopt}));
    // Files without a page come first, then page and position sort as numbers: 9-2 before 9-10
    // before 10-1. For the tie at 9-2 the names are compared without regard to case, which puts a_
    // before B_.
    const QStringList sorted = merge_ordered(
        {"b_p10_1.sgf", "a_p9_2.sgf", "B_p9_2.sgf", "p9_10.sgf", "z.sgf", "p009_1.sgf"});
    EXPECT_EQ(sorted, QStringList({"z.sgf", "p009_1.sgf", "a_p9_2.sgf", "B_p9_2.sgf", "p9_10.sgf", "b_p10_1.sgf"}));
    EXPECT_EQ(_normalize_book_sgf_merge_path(""), "");
    // A relative path is made absolute against the current folder and its .. is resolved.
    EXPECT_EQ(_normalize_book_sgf_merge_path("a/../b.sgf"), QDir::current().absoluteFilePath("b.sgf"));
}

// Offers one base six sources, two of which fit, and then follows the links file through a first
// write, an append and a damaged state.
TEST(BookSgfMerge, MergingABaseWithItsVariants) {
    fx::TemporaryDataHome home;
    const QString dir = home.path("sgf");
    const QString base = dir + "/book_7_p003_01.sgf";
    // The byte order mark must not reach the merged file, while the escaped ] in the root comment
    // must be carried over as written.
    put(base, "\xEF\xBB\xBF(;GM[1]FF[4]SZ[19]C[Задача 5 \\] (a)]AB[dd][pp]AW[dp])");
    // The same stones in another order still match. The root comment is lost, since what gets
    // attached is the part after the root node.
    put(dir + "/book_7_p004_02.sgf", "(;SZ[19]AW[dp]AB[pp][dd]C[dropped];B[qq]C[answer];W[rr])");
    put(dir + "/book_7_p004_03.sgf", "(;SZ[19]AB[dd][pp]AW[dp](;B[aa])(;B[bb]))");
    put(dir + "/other_stone.sgf", "(;SZ[19]AB[dd][pp]AW[dq];B[aa])");
    // dd:dd names the same point as dd, but the stones are compared as written, so this file
    // counts as different.
    put(dir + "/compressed.sgf", "(;SZ[19]AB[dd:dd][pp]AW[dp];B[aa])");
    put(dir + "/root_only.sgf", "(;SZ[19]AB[dd][pp]AW[dp])");
    put(dir + "/broken.sgf", "(;SZ[19]AB[dd](;B[aa])");
    const QString out = dir + "/Merged_SGF";
    const QStringList sources{dir + "/book_7_p004_02.sgf", dir + "/other_stone.sgf", dir + "/compressed.sgf",
                              dir + "/root_only.sgf",      dir + "/broken.sgf",      dir + "/book_7_p004_03.sgf"};
    // The false before the clock forbids overwriting an existing merged file, which does not
    // matter yet as the output folder is new.
    const MergeResult r = _merge_book_sgf_diagram_files(base, sources, out, true, false, fixed_clock());
    EXPECT_EQ(r.output_path, out + "/book_7_p003_01_merged.sgf");
    EXPECT_EQ(QString::fromUtf8(read_file(r.output_path)),
              "(;GM[1]FF[4]SZ[19]C[Задача 5 \\] (a)]AB[dd][pp]AW[dp]\n(;B[qq]C[answer];W[rr])\n(;B[aa])\n(;B[bb]))\n");
    // A source that does not fit is listed with its reason, in the order given, and does not stop
    // the merge.
    const QList<SkippedItem> skipped{{dir + "/other_stone.sgf", "static stones AB/AW do not match base"},
                                     {dir + "/compressed.sgf", "static stones AB/AW do not match base"},
                                     {dir + "/root_only.sgf", "no move tree / variation payload found"},
                                     {dir + "/broken.sgf", "Unbalanced SGF collection"}};
    EXPECT_EQ(r.skipped, skipped);
    // Skipped files are not counted as used, which leaves them free for a later merge.
    EXPECT_EQ(r.used_files, QStringList({base, sources[0], sources[5], r.output_path}));
    EXPECT_EQ(r.json_path, out + "/book_diagram_merge_links.json");

    // Var numbers count the attached sources and not their branches: 4-3 brings two branches,
    // (;B[aa]) and (;B[bb]), and is still Var 2. The base is Var 0, and links repeats the base
    // followed by the sources. The paths go in through one call of arg with four arguments, which
    // does not look for markers again inside a path it has just put in.
    const QString golden = QStringLiteral(R"({
  "merges": [
    {
      "created_at": "2026-03-04T05:06:07",
      "book_id": 7,
      "merged_sgf": "%1",
      "base": {
        "diagram": "3-1",
        "page": 3,
        "position": 1,
        "var": 0,
        "n_var": 0,
        "source_file": "%2",
        "merged_sgf": "%1"
      },
      "sources": [
        {
          "diagram": "4-2",
          "page": 4,
          "position": 2,
          "var": 1,
          "n_var": 1,
          "source_file": "%3",
          "merged_sgf": "%1"
        },
        {
          "diagram": "4-3",
          "page": 4,
          "position": 3,
          "var": 2,
          "n_var": 2,
          "source_file": "%4",
          "merged_sgf": "%1"
        }
      ],
      "links": [
        {
          "diagram": "3-1",
          "page": 3,
          "position": 1,
          "var": 0,
          "n_var": 0,
          "source_file": "%2",
          "merged_sgf": "%1"
        },
        {
          "diagram": "4-2",
          "page": 4,
          "position": 2,
          "var": 1,
          "n_var": 1,
          "source_file": "%3",
          "merged_sgf": "%1"
        },
        {
          "diagram": "4-3",
          "page": 4,
          "position": 3,
          "var": 2,
          "n_var": 2,
          "source_file": "%4",
          "merged_sgf": "%1"
        }
      ]
    }
  ],
  "updated_at": "2026-03-04T05:06:07",
  "book_id": 7
})")
                               .arg(r.output_path, base, sources[0], sources[5]);
    EXPECT_EQ(QString::fromUtf8(read_file(*r.json_path)), golden);

    // The files are now used; the merged file is not overwritten unless asked.
    const QList<UsedEntry> conflicts = _book_sgf_merge_used_conflicts(
        *r.json_path, {sources[5], dir + "/root_only.sgf", base, sources[5]});
    // Four paths give two conflicts: sources[5] is asked for twice and reported once, and
    // root_only was skipped in the merge and so is unused. The order follows the request, which
    // puts the source before the base.
    ASSERT_EQ(conflicts.size(), 2);
    EXPECT_EQ(conflicts[0], (UsedEntry{"source Var 2", r.output_path, "2026-03-04T05:06:07", sources[5]}));
    EXPECT_EQ(conflicts[1].role, "base Var 0");
    EXPECT_EQ(message([&] { _merge_book_sgf_diagram_files(base, {sources[0]}, out, false, false); }),
              "merged SGF already exists: " + r.output_path);
    // A second append keeps the first record as written and its other top-level keys.
    QByteArray text = read_file(*r.json_path);
    // Adds a top-level key that the merge does not write itself, ahead of merges. Both its value
    // and its place must survive the next append.
    text.replace("\"merges\": [", "\"source\": \"dgr\",\n  \"merges\": [");
    put(*r.json_path, text);
    _merge_book_sgf_diagram_files(base, {sources[0]}, out, true, true, fixed_clock());
    const QByteArray twice = read_file(*r.json_path);
    EXPECT_TRUE(twice.startsWith("{\n  \"source\": \"dgr\",\n  \"merges\": [\n    {\n      \"created_at\""));
    EXPECT_EQ(twice.count("\"created_at\""), 2);
    // Nothing matching: the reasons of the first eight skipped files.
    EXPECT_EQ(message([&] { _merge_book_sgf_diagram_files(base, {dir + "/root_only.sgf"}, out, false, true); }),
              "No matching SGF diagrams to merge.\n\n" + dir +
                  "/root_only.sgf: no move tree / variation payload found");
    // A damaged links file counts as empty and is replaced by one holding only the new record.
    put(*r.json_path, "{ not json");
    // Text that is not JSON raises no error here; the index just reports no used files, so a
    // damaged file does not block new merges.
    EXPECT_TRUE(_book_sgf_merge_used_index(*r.json_path).empty());
    _merge_book_sgf_diagram_files(base, {sources[0]}, out, true, true, fixed_clock());
    EXPECT_EQ(read_file(*r.json_path).count("\"created_at\""), 1);
}

// Three pairs of base and variant add their records, in one run, to a links file that already
// exists.
TEST(BookSgfMerge, ABatchRunKeepsTheLinksFileAsItsDocumentWritesIt) {
    fx::TemporaryDataHome home;
    const QString dir = home.path("many");
    const QString out = dir + "/Merged";
    for (int i = 0; i < 3; ++i) {
        // The black stone differs from pair to pair, aa, ba and ca, so that a base finds its own
        // variant and not that of another pair.
        const QByteArray stones = "AB[" + QByteArray(1, char('a' + i)) + "a]AW[ss]";
        put(dir + QString("/p%1_1.sgf").arg(i + 1), "(;SZ[19]" + stones + ")");
        put(dir + QString("/p%1_2.sgf").arg(i + 1), "(;SZ[19]" + stones + ";B[rr]C[\"quoted\"\nline])");
    }
    // A file of an earlier run, with a member of its own before the merges.
    put(out + "/book_diagram_merge_links.json",
        R"({"note": "kept", "merges": [{"created_at": "then", "links": []}], "updated_at": "then"})");
    const BatchMergeResult r = _batch_merge_book_sgf_diagram_folder(dir, out, true, false, {}, fixed_clock());
    EXPECT_EQ(r.merged_count, 3);
    const QByteArray text = read_file(out + "/book_diagram_merge_links.json");
    const eklo::core::OrderedJson document = eklo::core::parse_ordered_json(text);
    // Parsing the file and writing it again gives the same bytes, so its layout is the one
    // OrderedJson itself produces.
    EXPECT_EQ(document.to_text(), text);
    QStringList keys;
    for (const auto &member : document.members) keys << member.first;
    // Keys that were there keep their place; book_id was missing from the earlier file and is
    // therefore added at the end.
    EXPECT_EQ(keys, (QStringList{"note", "merges", "updated_at", "book_id"}));
    const eklo::core::OrderedJson *merges = document.find("merges");
    ASSERT_TRUE(merges && merges->array);
    // One earlier record and three new ones. The earlier one stays first, so index 3 is the record
    // of the third pair.
    ASSERT_EQ(merges->items.size(), 4);
    EXPECT_EQ(merges->items[3].value("merged_sgf").scalar.toString(), out + "/p3_1_merged.sgf");
    EXPECT_FALSE(QFileInfo::exists(out + "/book_diagram_merge_links.json.tmp"));
}

// Seven entries count as SGF files, p2_1.SGF with its capital extension among them; notes.txt and
// the folder sub.sgf do not. They are taken in merge order, from p0_9 to p3_2, and a base looks
// for its variants among the files after it.
TEST(BookSgfMerge, BatchMergeOfAFolder) {
    fx::TemporaryDataHome home;
    const QString dir = home.path("batch");
    const QByteArray stones = "AB[dd][pp]AW[dp]";
    put(dir + "/p1_1.sgf", "(;SZ[19]" + stones + ")");                 // static base
    put(dir + "/p1_2.sgf", "(;SZ[19]" + stones + ";B[aa])");           // its variant
    put(dir + "/p2_1.SGF", "(;SZ[19]" + stones + "(;B[bb])(;B[cc]))"); // another variant
    put(dir + "/p2_2.sgf", "(;SZ[19]" + stones + ")");                 // a later static base: nothing left
    put(dir + "/p3_1.sgf", "(;SZ[19]AB[aa])");                         // static without variants
    put(dir + "/p3_2.sgf", "not sgf");                                 // unreadable
    // Its stones are those of p3_1, yet it sorts before that base and so is not attached to it.
    put(dir + "/p0_9.sgf", "(;SZ[19]AB[aa];W[bb])");                   // a variant before every base
    put(dir + "/notes.txt", "x");
    QDir(dir).mkpath("sub.sgf");
    const QString out = dir + "/Merged_SGF_Batch";
    QList<std::tuple<int, int, int, QString>> updates;
    MergeProgress progress;
    progress.update = [&](int done, int merged, int attached, const std::optional<QString> &note) {
        updates.append({done, merged, attached, note.value_or(QString())});
    };
    const BatchMergeResult r = _batch_merge_book_sgf_diagram_folder(dir, out, true, false, progress, fixed_clock());
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.merged_outputs, QStringList{out + "/p1_1_merged.sgf"});
    EXPECT_EQ(r.source_count, 2);
    // p0_9 carries moves; p1_2 and p2_1 were merged in this run; p3_2 failed as a source
    EXPECT_EQ(r.variant_source_count, 4);
    // p3_2 stands first because it is read while p1_1 looks for variants, before p2_2 and p3_1 get
    // their turn as bases. Its read error is listed once, although it also comes after those two.
    const QList<SkippedItem> skipped{{dir + "/p3_2.sgf", "read error: No SGF collection found"},
                                     {dir + "/p2_2.sgf", "static base has no matching later variants"},
                                     {dir + "/p3_1.sgf", "static base has no matching later variants"}};
    EXPECT_EQ(r.skipped, skipped);
    EXPECT_EQ(r.json_path, out + "/book_diagram_merge_links.json");
    ASSERT_FALSE(updates.isEmpty());
    EXPECT_EQ(updates.first(), std::make_tuple(0, 0, 0, QString("Checking p0_9.sgf")));
    // Seven files done, one merge and two attached sources.
    EXPECT_EQ(updates.last(), std::make_tuple(7, 1, 2, QString("Batch merge finished")));

    // A second run: the first run's files are conflicts; an existing output is a merge error.
    put(dir + "/p5_1.sgf", "(;SZ[19]AB[ee])");
    put(dir + "/p5_2.sgf", "(;SZ[19]AB[ee];B[ff])");
    // Occupies the output name of p5_1, which the next run may not overwrite.
    put(out + "/p5_1_merged.sgf", "(;)");
    const BatchMergeResult again = _batch_merge_book_sgf_diagram_folder(dir, out, true, false, {}, fixed_clock());
    EXPECT_EQ(again.merged_count, 0);
    // The base and both variants of the first merge are found in the links file.
    EXPECT_EQ(again.conflicts.size(), 3);
    EXPECT_EQ(again.conflicts[0], (SkippedItem{dir + "/p1_1.sgf", "already used in previous merge"}));
    // A merge that throws becomes a skipped entry carrying the message, and the batch still
    // returns its result.
    EXPECT_EQ(again.skipped.last(),
              (SkippedItem{dir + "/p5_1.sgf", "merge error: merged SGF already exists: " + out + "/p5_1_merged.sgf"}));

    // Cancelled before the first file.
    MergeProgress stop;
    stop.cancelled = [] { return true; };
    const BatchMergeResult cancelled = _batch_merge_book_sgf_diagram_folder(dir, out, false, false, stop);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.merged_count, 0);

    EXPECT_EQ(message([&] { _batch_merge_book_sgf_diagram_folder(dir + "/none", out, false, false); }),
              "Source folder does not exist: " + dir + "/none");
    QDir().mkpath(dir + "/empty");
    EXPECT_EQ(message([&] { _batch_merge_book_sgf_diagram_folder(dir + "/empty", out, false, false); }),
              "No SGF files found in folder: " + dir + "/empty");

    // r is the result of the first run, so the report shows one merge and no conflicts despite the
    // later runs. The time in the file name comes from the clock of the context.
    const QString report = _write_book_sgf_merge_report(out, "Batch SGF diagram merge",
                                                        batch_merge_report_lines(dir, out, r), fixed_clock());
    EXPECT_EQ(report, out + "/merge_report_20260304_050607.txt");
    const QString text = QString::fromUtf8(read_file(report));
    EXPECT_TRUE(text.startsWith("Batch SGF diagram merge\n=======================\nCreated: 2026-03-04T05:06:07\n"
                                "Book ID: 7\n\nInput folder: " +
                                dir))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Cancelled: False\n\nMerged files: 1\nSources attached: 2\n"
                              "Variant/source files passed over: 4\nSkipped files: 3\nAlready used conflicts: 0\n"));
    EXPECT_TRUE(text.endsWith("- " + dir + "/p3_1.sgf: static base has no matching later variants\n"));
}

// The merged SGF is the merge: a links file that cannot be written is reported beside it, leaves
// no temporary file, and its record goes out with the run's next write.
TEST(BookSgfMerge, ALinksFileThatCannotBeWrittenIsReportedBesideTheMerge) {
    fx::TemporaryDataHome home;
    const QString dir = home.path("blocked");
    const QString out = dir + "/Merged";
    put(dir + "/p1_1.sgf", "(;SZ[19]AB[aa])");
    put(dir + "/p1_2.sgf", "(;SZ[19]AB[aa];B[bb])");
    const QString links = out + "/book_diagram_merge_links.json";
    put(links + "/in the way", "x"); // a folder where the file should be: its rename fails
    const MergeResult r = _merge_book_sgf_diagram_files(dir + "/p1_1.sgf", {dir + "/p1_2.sgf"}, out, true, false,
                                                        fixed_clock());
    EXPECT_EQ(read_file(r.output_path), "(;SZ[19]AB[aa]\n(;B[bb]))\n");
    // An empty json_path together with links_error tells the caller that the merged file stands
    // but its record was not written.
    EXPECT_FALSE(r.json_path);
    ASSERT_TRUE(r.links_error);
    EXPECT_TRUE(r.links_error->contains(links)) << r.links_error->toStdString();
    EXPECT_FALSE(QFileInfo::exists(links + ".tmp"));
    EXPECT_TRUE(json_line(r.json_path, r.links_error).startsWith("not written (Cannot replace"));

    // In a batch, the way clears after the first merge: the next write records both.
    for (int i = 2; i <= 3; ++i) {
        // The stones cc and cd keep these two pairs apart from each other and from the first pair,
        // which has aa.
        put(dir + QString("/p%1_1.sgf").arg(i), "(;SZ[19]AB[c" + QByteArray(1, char('a' + i)) + "])");
        put(dir + QString("/p%1_2.sgf").arg(i), "(;SZ[19]AB[c" + QByteArray(1, char('a' + i)) + "];B[dd])");
    }
    // Removes the output of the single merge. Left in place it would turn the batch's merge of
    // p1_1 into an error, as overwriting is not permitted.
    QFile::remove(r.output_path);
    MergeProgress progress;
    bool cleared = false;
    progress.update = [&](int, int merged, int, const std::optional<QString> &note) {
        // Frees the path once, at the first update that shows one merge and no note. The run still
        // has the record of p1_1 to write, and it goes out along with the next one.
        if (merged == 1 && !note && !cleared) cleared = QDir(links).removeRecursively();
    };
    const BatchMergeResult batch = _batch_merge_book_sgf_diagram_folder(dir, out, true, false, progress, fixed_clock());
    EXPECT_TRUE(cleared);
    EXPECT_EQ(batch.merged_count, 3);
    // The later write succeeds, so the error of the first one is no longer reported.
    EXPECT_FALSE(batch.links_error);
    const eklo::core::OrderedJson document = eklo::core::parse_ordered_json(read_file(links));
    const eklo::core::OrderedJson *merges = document.find("merges");
    ASSERT_TRUE(merges && merges->array);
    QStringList merged;
    for (const auto &item : merges->items) merged << QFileInfo(item.value("merged_sgf").scalar.toString()).fileName();
    // p1_1 stands here once: the record of the single merge before the batch was lost with its
    // failed write and does not come back.
    EXPECT_EQ(merged, (QStringList{"p1_1_merged.sgf", "p2_1_merged.sgf", "p3_1_merged.sgf"}));
}

// A merge made in another window while a batch runs stays in the links file.
TEST(BookSgfMerge, ABatchRunKeepsAMergeMadeMeanwhileInAnotherWindow) {
    fx::TemporaryDataHome home;
    const QString dir = home.path("batch"), other = home.path("other");
    const QString out = home.path("Merged");
    // The stones ab and ac keep the two pairs apart.
    for (int i = 1; i <= 2; ++i) {
        put(dir + QString("/p%1_1.sgf").arg(i), "(;SZ[19]AB[a" + QByteArray(1, char('a' + i)) + "])");
        put(dir + QString("/p%1_2.sgf").arg(i), "(;SZ[19]AB[a" + QByteArray(1, char('a' + i)) + "];B[dd])");
    }
    put(other + "/q_1.sgf", "(;SZ[19]AB[qq])");
    put(other + "/q_2.sgf", "(;SZ[19]AB[qq];W[rr])");
    MergeProgress progress;
    bool done = false;
    progress.update = [&](int, int merged, int, const std::optional<QString> &note) {
        // Acts once, after the batch's first merge. Repeating the inner merge would throw, since
        // its output would already exist.
        if (merged != 1 || note || done) return;
        done = true;
        _merge_book_sgf_diagram_files(other + "/q_1.sgf", {other + "/q_2.sgf"}, out, true, false, fixed_clock());
    };
    _batch_merge_book_sgf_diagram_folder(dir, out, true, false, progress, fixed_clock());
    ASSERT_TRUE(done);
    const eklo::core::OrderedJson document = eklo::core::parse_ordered_json(
        read_file(out + "/book_diagram_merge_links.json"));
    const eklo::core::OrderedJson *merges = document.find("merges");
    ASSERT_TRUE(merges && merges->array);
    QStringList merged;
    for (const auto &item : merges->items) merged << QFileInfo(item.value("merged_sgf").scalar.toString()).fileName();
    // q_1 stands between the two batch records: the batch's second write continues from what the
    // file holds by then and does not put back an older list of its own.
    EXPECT_EQ(merged, (QStringList{"p1_1_merged.sgf", "q_1_merged.sgf", "p2_1_merged.sgf"}));
}
