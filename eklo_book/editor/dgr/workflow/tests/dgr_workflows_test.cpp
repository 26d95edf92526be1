/*
 * Runs source collection, mapping lookups and workflow settings against temporary folders and JSON
 * built in place. Collection reads group and number from a file name through an expression, but a
 * registry file in the folder or a manifest beside a working copy can supply or override what the
 * name says. The mapping tests cover the special keys that start with an underscore, and the
 * settings tests cover migration of saved profiles and the defaults for a book. Failures are
 * compared by message text, so a reworded message breaks these tests.
 */
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"

#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::editor::dgr_workflows;

// GoogleTest finds PrintTo by argument-dependent lookup, so it must sit in QString's own
// namespace, which these macros open when Qt is built with one. With it, a failed comparison
// prints readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using eklo::testing::write_file;

QStringList names(const QList<WorkflowSource> &sources) {
    QStringList out;
    for (const WorkflowSource &s : sources) out << s.file_name();
    return out;
}

// Returns "no error" when the call succeeds, so a missing exception shows up as a text mismatch.
// Another exception type passes through and fails the test.
std::string message_of(const std::function<void()> &call) {
    try {
        call();
    } catch (const eklo::core::ValueError &e) {
        return e.message().toStdString();
    }
    return "no error";
}

// The lazy prefix lets the group take the whole first run of digits: File10.DGR gives 10, where a
// greedy prefix would leave just the 0. The second number is optional, so c3-2.dgr gives 3 and 2,
// and file9.dgr gives 9 with number 0.
const QString DEFAULT_PATTERN = QStringLiteral(R"(.*?(?P<group>\d+)(?:-(?P<number>\d+))?\.dgr)");

TEST(NaturalOrder, DigitsByValueCaseIgnored) {
    // Already in the expected order. Digits compare as numbers, so file9 precedes File10 and
    // Задача2 precedes задача10, which plain text order would reverse.
    const QStringList sorted{"1.dgr",       "9a.dgr",      "file9.dgr",   "File10.DGR",
                             "file10b.dgr", "Задача2.dgr", "задача10.dgr"};
    for (qsizetype i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_TRUE(natural_less(sorted[i], sorted[i + 1])) << sorted[i].toStdString();
        // The reverse must be false as well: a comparison that holds both ways is not a strict
        // order and must not be passed to std::sort.
        EXPECT_FALSE(natural_less(sorted[i + 1], sorted[i])) << sorted[i].toStdString();
    }
    EXPECT_EQ(natural_key("ABC7"), natural_key("abc7"));
    EXPECT_FALSE(natural_less("abc7", "ABC7"));
    EXPECT_EQ(natural_key("a2").size(), 3u); // "a", 2, ""
}

TEST(SourceMappingFrames, ExcludedPendingAndInitialPositions) {
    const QVariantMap at = {{"page", 3}, {"position", 1}};
    const SourceMapping mapping{
        {"a.dgr", at},
        {"b.dgr", QVariantMap{{"page", 4}, {"position", 2}}},
        {"gone.dgr", QVariantMap{{"page", 5}, {"position", 1}}},
        {"_excluded", QVariantList{"gone.dgr"}},
        {"_pending_positions", QVariantMap{{"p.dgr", 4}}},
        {"_initial_positions", QVariantList{QVariantMap{{"source_file", "Init.DGR"}, {"page", 6}, {"position", 1}}}},
    };
    // gone.dgr has a frame but is excluded, so (5, 1) counts as free. The pending p.dgr holds no
    // frame, while the initial position (6, 1) does count as taken.
    EXPECT_EQ(assigned_slots(mapping), (QSet<Frame>{{3, 1}, {4, 2}, {6, 1}}));
    EXPECT_EQ(assignment(mapping, "a.dgr"), (Frame{3, 1}));
    // Ordinary entries are matched with exact case, but initial positions ignore it: init.dgr
    // below finds "Init.DGR".
    EXPECT_EQ(assignment(mapping, "A.dgr"), std::nullopt);
    EXPECT_EQ(assignment(mapping, "init.dgr"), (Frame{6, 1}));
    EXPECT_EQ(assignment(mapping, "p.dgr"), std::nullopt);
}

TEST(CollectSources, ExpressionGroupsOrderAndIgnoredNames) {
    QTemporaryDir dir;
    for (const char *name : {"File10.DGR", "file9.dgr", "c3-2.dgr", "notes.txt", "readme.dgr"})
        write_file(dir.filePath(name), "x");
    // A folder whose name ends in .dgr must turn up neither among the sources nor among the
    // ignored names.
    QDir().mkpath(dir.filePath("sub.dgr"));
    const CollectedSources collected = collect_sources(dir.path(), DEFAULT_PATTERN);
    EXPECT_EQ(names(collected.sources), (QStringList{"c3-2.dgr", "file9.dgr", "File10.DGR"}));
    // Ignored names are DGR files the expression does not match. notes.txt is not a DGR file and
    // is not reported.
    EXPECT_EQ(collected.ignored, QStringList{"readme.dgr"});
    EXPECT_EQ(collected.sources[0].group, 3);
    EXPECT_EQ(collected.sources[0].number, 2);
    EXPECT_EQ(collected.sources[1].group, 9);
    EXPECT_EQ(collected.sources[1].number, 0);

    // This expression has no group or number, so the group falls back to 1. The optional suffix
    // takes no part in the match and is read as empty text.
    const CollectedSources plain = collect_sources(dir.path(), R"(file(?P<suffix>x)?\d+\.dgr)");
    EXPECT_EQ(names(plain.sources), (QStringList{"file9.dgr", "File10.DGR"}));
    EXPECT_EQ(plain.sources[0].group, 1);
    EXPECT_EQ(plain.sources[0].suffix, "");

    // A folder without a match is an error, not an empty result, so callers that get a result have
    // at least one source.
    EXPECT_EQ(message_of([&] { collect_sources(dir.path(), "nothing.dgr"); }),
              "No DGR files match the filename expression.");
    EXPECT_NE(message_of([&] { collect_sources(dir.path(), "(?P<group>"); }).find("Invalid filename expression"),
              std::string::npos);
}

TEST(CollectSources, RegistryEntriesJoinWhateverTheExpression) {
    QTemporaryDir dir;
    write_file(dir.filePath("a.dgr"), "x");
    write_file(dir.filePath("pick__selected_1.dgr"), "y");
    // The registry is keyed by the file's name inside this folder and supplies group and number
    // itself. The expression used below matches neither file, so without this entry the call would
    // fail with the no-match message.
    write_file(dir.filePath(".dgr_selected_files.json"),
               R"({"pick__selected_1.dgr": {"group": 4, "number": 7, "original": "/elsewhere/pick.dgr"}})");
    const CollectedSources collected = collect_sources(dir.path(), "nothing.dgr");
    ASSERT_EQ(collected.sources.size(), 1);
    // The source keeps the name of the copy in the folder, not that of the original path.
    EXPECT_EQ(collected.sources[0].file_name(), "pick__selected_1.dgr");
    EXPECT_EQ(collected.sources[0].group, 4);
    EXPECT_EQ(collected.sources[0].number, 7);
    EXPECT_EQ(collected.ignored, QStringList{"a.dgr"});
}

TEST(CollectSources, WorkingCopyListsTheMappedCopyAndRefusesChangedFiles) {
    QTemporaryDir run;
    const QString working = run.filePath("working");
    write_file(QDir(working).filePath("w1.dgr"), "one");
    write_file(QDir(working).filePath("w1b.dgr"), "one");
    write_file(QDir(working).filePath("w2.dgr"), "two");
    // Digests are taken from the files as first written, so the manifest agrees with the folder
    // until w2.dgr is rewritten further down.
    const QString digest_one = eklo::book::dgr::digest(QDir(working).filePath("w1.dgr"));
    const QString digest_two = eklo::book::dgr::digest(QDir(working).filePath("w2.dgr"));
    // The manifest lies beside the working folder, not in it. Names lead from the publisher's file
    // to the working file, and hashes are keyed by the publisher's name too.
    QJsonObject manifest{{"original_folder", "/publisher"},
                         {"names", QJsonObject{{"p-1-1.dgr", "w1.dgr"}, {"p-1-2.dgr", "w2.dgr"}}},
                         {"hashes", QJsonObject{{"p-1-1.dgr", digest_one}, {"p-1-2.dgr", digest_two}}},
                         {"mapping", QJsonObject{{"w1.dgr", QJsonObject{{"page", 1}, {"position", 1}}}}}};
    write_file(run.filePath("manifest.json"), QJsonDocument(manifest).toJson());
    const CollectedSources collected = collect_sources(working, DEFAULT_PATTERN);
    EXPECT_EQ(names(collected.sources), (QStringList{"w1.dgr", "w2.dgr"})); // w1b.dgr's name has no digits group
    // p-1-2.dgr gives group 1 and number 2; read from its own name, w2.dgr would give group 2 and
    // number 0.
    EXPECT_EQ(collected.sources[1].number, 2);                              // read from the publisher's name

    // The content no longer fits the recorded digest, so the whole collection is refused rather
    // than just this file being skipped.
    write_file(QDir(working).filePath("w2.dgr"), "changed");
    EXPECT_EQ(message_of([&] { collect_sources(working, DEFAULT_PATTERN); }),
              "w2.dgr: working DGR changed after Auto-link.");
    // A working name must stay inside the working folder, so one that climbs out through ".." is
    // refused.
    manifest["names"] = QJsonObject{{"p-1-1.dgr", "../w1.dgr"}};
    write_file(run.filePath("manifest.json"), QJsonDocument(manifest).toJson());
    EXPECT_EQ(message_of([&] { collect_sources(working, DEFAULT_PATTERN); }),
              "Invalid working filename in Auto-link manifest.");
    // An unreadable manifest must raise a ValueError that mentions it; falling back to an ordinary
    // folder scan would lose the publisher's names.
    write_file(run.filePath("manifest.json"), "{broken");
    EXPECT_NE(message_of([&] { collect_sources(working, DEFAULT_PATTERN); }).find("manifest"), std::string::npos);
}

TEST(ReferenceSources, NamesEndingInRdDigits) {
    QTemporaryDir dir;
    for (const char *name :
         {"book-rd10.dgr", "book-RD3.DGR", "rd_12.dgr", "rd-1.dgr", "bird3.dgr", "rdx3.dgr", "t-rd3.sgf", "x_rd2.dgr"})
        write_file(dir.filePath(name), "x");
    QStringList found;
    for (const QString &path : reference_sources(dir.path())) found << QFileInfo(path).fileName();
    // "rd" must start the name or follow a separator, with nothing but an optional separator
    // before the digits. That rules out bird3 and rdx3, and t-rd3.sgf fails on its extension. The
    // order is natural, so RD3 comes before rd10.
    EXPECT_EQ(found, (QStringList{"book-RD3.DGR", "book-rd10.dgr", "rd-1.dgr", "rd_12.dgr", "x_rd2.dgr"}));
}

TEST(Migration, ChapterPlaceholdersAndTheOldStructuredWorkflow) {
    const QJsonObject saved{
        {"active", "Related paragraph positions (H2)"},
        {"profiles",
         QJsonObject{{"Related paragraph positions (H2)",
                      QJsonObject{{"template", "p-{chapter}-{number}.dgr"}, {"section_level", "H1"}}},
                     {"Tasks and answers",
                      QJsonObject{{"mapping_path", "/m/{chapter}.json"},
                                  {"section_rules", QJsonArray{QJsonObject{{"template", "{chapter}{chapter}"}}}}}}}}};
    // The old workflow name moves to STRUCTURED_POSITION in both the active setting and the
    // profiles, so the active name still finds its profile. Its level goes from H1 to H2 and a
    // preset is added.
    const QJsonObject out = migrate_structure_settings(saved);
    EXPECT_EQ(out["active"].toString(), STRUCTURED_POSITION);
    const QJsonObject profiles = out["profiles"].toObject();
    EXPECT_FALSE(profiles.contains("Related paragraph positions (H2)"));
    const QJsonObject structured = profiles[STRUCTURED_POSITION].toObject();
    EXPECT_EQ(structured["template"].toString(), "p-{H1}-{number}.dgr");
    EXPECT_EQ(structured["section_level"].toString(), "H2");
    EXPECT_EQ(structured["structure_preset"].toString(), "Thematic position + variations");
    const QJsonObject tasks = profiles["Tasks and answers"].toObject();
    EXPECT_EQ(tasks["mapping_path"].toString(), "/m/{H1}.json");
    // Placeholders are replaced inside nested arrays and objects too, and at each occurrence in a
    // string.
    EXPECT_EQ(tasks["section_rules"].toArray()[0].toObject()["template"].toString(), "{H1}{H1}");
    EXPECT_EQ(saved["profiles"].toObject().size(), 2); // the input is untouched

    QJsonObject both = saved;
    QJsonObject with_current = saved["profiles"].toObject();
    // When a profile already exists under the current name, it wins: its H3 must survive instead
    // of being overwritten by the migrated H2.
    with_current.insert(STRUCTURED_POSITION, QJsonObject{{"section_level", "H3"}});
    both["profiles"] = with_current;
    EXPECT_EQ(migrate_structure_settings(both)["profiles"].toObject()[STRUCTURED_POSITION].toObject()["section_level"],
              "H3");
    // The default folder is a DGR folder next to the book's PDF.
    const WorkflowSettings tasks_defaults = defaults("5", "/books/b.pdf", "tasks");
    EXPECT_EQ(tasks_defaults["folder"].toString(), "/books/DGR");
    EXPECT_EQ(tasks_defaults["variation_aliases"].toString(), QString::fromUtf8("Диа.; Диаграмма; Diagram"));
    // The temporary folder is deleted when the lambda returns, so the checks below may read the
    // parsed values but must not open the file.
    const CollectedSources by_default = [] {
        QTemporaryDir dir;
        write_file(dir.filePath("Ch12-3.dgr"), "x");
        return collect_sources(dir.path(), defaults("5", "", "tasks")["pattern"].toString());
    }();
    EXPECT_EQ(by_default.sources[0].group, 12);
    EXPECT_EQ(by_default.sources[0].number, 3);
    EXPECT_EQ(defaults("5", "", "independent")["pattern"].toString(), R"(.*?(?P<number>\d+)\.dgr)");
    EXPECT_EQ(mode_kind("Tasks and answers"), "tasks");
    // An unknown mode label falls back to chapters instead of failing.
    EXPECT_EQ(mode_kind("Unknown"), "chapters");
    EXPECT_EQ(MODES().size(), 7);
}

} // namespace

TEST(WorkflowDefaults, BookPresetsOverTheGenericValues) {
    const QJsonObject paths{{"folder", "/books/34/dgr"},
                            {"problem_folder", "/books/34/problems"},
                            {"prefix", "Long.Name-"},
                            {"short_prefix", "LN"}};
    const WorkflowSettings chapters = defaults("34", "", "chapters", paths);
    EXPECT_EQ(chapters.value("folder").toString(), "/books/34/dgr");
    EXPECT_EQ(chapters.value("game_first").toString(), "104");
    EXPECT_EQ(chapters.value("template").toString(), "Long.Name-{H1}-{number}.dgr|LN{H1}-{number}.dgr");
    // The non-capturing group holds the whole pattern between the two anchors. Without it, an
    // alternation in the pattern would leave each anchor tied to one branch, and partial matches
    // would pass.
    const QRegularExpression chapter_rx("\\A(?:" + chapters.value("pattern").toString().replace("(?P<", "(?<") +
                                        ")\\z");
    // Both the long and the short prefix are accepted, and so is a tail after the number, be it
    // "-2" or a bare "-".
    for (const char *name : {"Long.Name-3-12.dgr", "LN3-12-2.dgr", "LN3-12-.dgr"})
        EXPECT_TRUE(chapter_rx.match(name).hasMatch()) << name;
    EXPECT_FALSE(chapter_rx.match("LongXName-3-12.dgr").hasMatch()); // the prefix's "." is literal

    // Tasks take their folder from problem_folder, while chapters use folder from the same paths.
    const WorkflowSettings tasks = defaults("34", "", "tasks", paths);
    EXPECT_EQ(tasks.value("folder").toString(), "/books/34/problems");
    EXPECT_EQ(tasks.value("scope").toString(), "tasks");
    // These pages end at 103, right before the 104 that the chapters preset has as game_first.
    const WorkflowSettings pages = defaults("34", "", "independent", paths);
    EXPECT_EQ(pages.value("first").toString(), "99");
    EXPECT_EQ(pages.value("last").toString(), "103");
    EXPECT_EQ(defaults("37", "", "chapters", {}).value("section_level").toString(), "H2");
    // without the book's prefix its template stays generic; other books get no preset
    EXPECT_EQ(defaults("37", "", "chapters", {}).value("template").toString(), "{prefix}-{H1}-{number}.DGR");
    EXPECT_EQ(defaults("12", "", "chapters", paths).value("scope").toString(), "pages");
}
