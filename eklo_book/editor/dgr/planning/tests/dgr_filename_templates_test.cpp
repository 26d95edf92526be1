/*
 * Checks the step that turns a folder and a filename template into ordered chapter groups.
 * Templates are first tried as patterns on single names; then chapter_files runs on temporary
 * folders and its groups are flattened into one string, so grouping, numbering and order are
 * compared together. Further tests cover JSON files that add or reorder sources, the sort key for
 * file names, and the names a saved workflow already knows.
 */
#include "eklo_book/editor/dgr/planning/dgr_filename_templates.h"

#include "eklo_core/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::editor;

namespace {

// Creates the folder when needed and replaces an existing file, so a second call with the same
// name changes its contents. The bytes reach the disk when the QFile is destroyed on return,
// before the caller scans the folder.
QString touch(const QString &folder, const QString &name, const QByteArray &bytes = "x") {
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// "chapter:number name" per entry, "-" for a file without a number.
QString layout(const ChapterFiles &files) {
    // Ignored files do not show up in this text, so tests that care about them look at
    // files.ignored as well.
    QStringList out;
    for (auto it = files.groups.begin(); it != files.groups.end(); ++it) {
        for (const SourceEntry &e : it.value())
            out << QStringLiteral("%1:%2 %3")
                       .arg(it.key())
                       .arg(e.number ? QString::number(*e.number) : QStringLiteral("-"), QFileInfo(e.path).fileName());
    }
    return out.join(QStringLiteral(", "));
}

QString scan_error(const QString &folder, const QString &tpl) {
    // Only eklo::core::Error becomes text; another exception type leaves the helper and fails the
    // test. A scan that succeeds gives an empty string, which equals none of the expected
    // messages.
    try {
        chapter_files(folder, tpl);
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(FilenameTemplates, PatternsMatchWholeNamesAndEscapeLiterals) {
    // In p14б the task is 14 and the variant б, while p1412 fails because more digits cannot
    // follow a task number as its variant. Standing alone, as in 2-12, a variant may be digits. In
    // the last two rows ? needs one character and {*} accepts none, so xy fits and x does not.
    const struct {
        QString tpl;
        QString name;
        bool match;
    } cases[] = {
        {"{prefix}-{H1}-{number}.DGR", "abc-3-12.dgr", true},
        {"{prefix}-{H1}-{number}.DGR", "abc-3-12.dgrx", false},
        {"{prefix}(1)-{number}.DGR", "A(1)-5.DGR", true},
        {"{prefix}(1)-{number}.DGR", "A1-5.DGR", false}, // "(" is literal, not a group
        {"a+b.{number}.DGR", "a+b.5.DGR", true},
        {"a+b.{number}.DGR", "aab.5.DGR", false},
        {"{prefix}_{H1}-p{task}{variant}.DGR", "B_2-p14б.DGR", true},
        {"{prefix}_{H1}-p{task}{variant}.DGR", "B_2-p1412.DGR", false},
        {"{H1}-{variant}.DGR", "2-12.DGR", true},
        {"Задача-{number}.sgf", "ЗАДАЧА-4.SGF", true},
        {"x?{*}.DGR", "xy.DGR", true},
        {"x?{*}.DGR", "x.DGR", false},
    };
    for (const auto &c : cases) {
        // Anchoring at both ends is what makes abc-3-12.dgrx fail. Case is ignored for Cyrillic
        // letters too.
        const QRegularExpression rx(QRegularExpression::anchoredPattern(filename_pattern(c.tpl)),
                                    QRegularExpression::CaseInsensitiveOption);
        EXPECT_EQ(rx.match(c.name).hasMatch(), c.match) << c.tpl.toStdString() << " / " << c.name.toStdString();
    }
    // An unknown field name is refused instead of being matched as plain text.
    EXPECT_THROW(filename_pattern("{prefix}-{chapter}-{number}.DGR"), eklo::core::ValueError);
    EXPECT_TRUE(has_chapter_field(DEFAULT_TEMPLATE));
    // {H2} is a legal field but does not count as the chapter.
    EXPECT_FALSE(has_chapter_field("{prefix}-{H2}-{number}.DGR"));
    EXPECT_FALSE(uses_file_order(DEFAULT_TEMPLATE));
    EXPECT_TRUE(uses_file_order(SEQUENTIAL_TEMPLATE));
    // One alternative without {number} is enough to switch the whole template to file order; the
    // next line shows the same for a chapter without a number.
    EXPECT_TRUE(uses_file_order("{prefix}-{H1}-{number}.DGR|{*}.DGR"));
    EXPECT_TRUE(uses_file_order("{prefix}-{H1}.DGR"));
}

TEST(FilenameTemplates, ChapterFilesGroupNumberAndOrder) {
    QTemporaryDir dir;
    const QString numbered = dir.filePath("numbered");
    for (const char *name :
         {"ABC-3-12.DGR", "ABC-3-12-1.DGR", "ABC-3-2-.DGR", "ABC-3-2.dgr", "ABC-1-7.DGR", "notes.txt", "other.sgf"})
        touch(numbered, name);
    // ABC-3-2-.DGR and ABC-3-12-1.DGR stay in chapter 3 without a number, each beside the file
    // whose name it resembles, instead of being dropped. Number 2 comes before 12 because numbers
    // compare by value.
    const ChapterFiles files = chapter_files(numbered);
    EXPECT_EQ(layout(files),
              "1:7 ABC-1-7.DGR, 3:- ABC-3-2-.DGR, 3:2 ABC-3-2.dgr, 3:12 ABC-3-12.DGR, 3:- ABC-3-12-1.DGR");
    EXPECT_EQ(files.ignored, QStringList{"other.sgf"}) << "only .dgr and .sgf files are candidates";

    const QString ordered = dir.filePath("ordered");
    for (const char *name : {"a10.DGR", "a9.DGR", "a9b.DGR"}) touch(ordered, name);
    // Without fields all files go to group 1 and take their number from their place in the list.
    // Digit runs compare by value, so a9b stands before a10.
    EXPECT_EQ(layout(chapter_files(ordered, "{*}.DGR")), "1:1 a9.DGR, 1:2 a9b.DGR, 1:3 a10.DGR");

    const QString pages = dir.filePath("pages");
    touch(pages, "X-12-3.sgf");
    touch(pages, "X-2-12-3.sgf");
    // Page and diagram combine into one number: page 12, diagram 3 gives 12 * 1000000 + 3 =
    // 12000003, so sorting by it compares pages first.
    const ChapterFiles paged = chapter_files(pages, SGF_PAGE_TEMPLATE);
    EXPECT_EQ(layout(paged), "1:12000003 X-12-3.sgf") << "the longer prefix X-2 drops out";
    EXPECT_EQ(paged.ignored, QStringList{"X-2-12-3.sgf"});

    const QString mixed = dir.filePath("mixed");
    // The ABC files fit the first alternative and keep chapter 2; the loose ones fall to the
    // second and go to chapter 1. File order applies to both, so ABC-2-5 becomes number 2.
    for (const char *name : {"ABC-2-5.DGR", "ABC-2-1.DGR", "loose.DGR", "z1.DGR"}) touch(mixed, name);
    EXPECT_EQ(layout(chapter_files(mixed, "{prefix}-{H1}-{number}.DGR | {*}.DGR")),
              "1:1 loose.DGR, 1:2 z1.DGR, 2:1 ABC-2-1.DGR, 2:2 ABC-2-5.DGR");
}

TEST(FilenameTemplates, ChapterFilesRefuseWhatCannotBeOrdered) {
    QTemporaryDir dir;
    const QString two = dir.filePath("two");
    touch(two, "ABC-1-1.DGR");
    touch(two, "XYZ-1-2.DGR");
    const QString zero = dir.filePath("zero");
    touch(zero, "X-0-3.sgf");
    const QString dup = dir.filePath("dup");
    // 01 and 1 are different names but the same number, which leaves the chapter without a clear
    // order.
    touch(dup, "A-1-01.DGR");
    touch(dup, "A-1-1.DGR");
    const QString none = dir.filePath("none");
    // The extension is .txt; .DGR inside the name does not make the file a candidate.
    touch(none, "readme.DGR.txt");
    const struct {
        QString folder, tpl, message;
    } cases[] = {
        {two, DEFAULT_TEMPLATE, "Multiple book prefixes found. Replace {prefix} with the required book prefix."},
        {zero, SGF_PAGE_TEMPLATE, "Page filenames need positive page and diagram numbers"},
        {dup, DEFAULT_TEMPLATE, "Chapter 1: duplicate diagram numbers"},
        {none, DEFAULT_TEMPLATE, "No DGR files match the filename template."},
        {two, "{prefix}-{chapter}-{number}.DGR", "Use {H1}, {H2} or {H3} in filename templates."},
    };
    for (const auto &c : cases) EXPECT_EQ(scan_error(c.folder, c.tpl), c.message) << c.tpl.toStdString();
    EXPECT_EQ(layout(chapter_files(two, "{*}.DGR")), "1:1 ABC-1-1.DGR, 1:2 XYZ-1-2.DGR")
        << "no prefix test in file order";
}

TEST(FilenameTemplates, RegisteredOutsideFilesJoinTheirGroup) {
    QTemporaryDir dir;
    touch(dir.path(), "A-1-1.DGR");
    // This name does not fit the default template, so its chapter 4 and number 9 can come only
    // from the JSON entry below.
    touch(dir.path(), "picked.DGR");
    touch(dir.path(), ".dgr_selected_files.json",
          R"({"picked.DGR": {"group": 4, "number": 9}, "../x.DGR": {"group": 1}})");
    // The entry that leads out of the folder with ../ adds no file and is not reported as ignored
    // either.
    const ChapterFiles files = chapter_files(dir.path());
    EXPECT_EQ(layout(files), "1:1 A-1-1.DGR, 4:9 picked.DGR");
    EXPECT_TRUE(files.ignored.isEmpty());
}

TEST(FilenameTemplates, WorkingCopiesFollowTheManifestAndCheckReserves) {
    QTemporaryDir dir;
    // The manifest is read from the parent of the scanned folder, so the working copies must sit
    // one level below it.
    const QString working = dir.filePath("run/working");
    for (const char *name : {"b.DGR", "a.DGR", "c.DGR"}) touch(working, name);
    touch(dir.filePath("run"), "manifest.json", R"({"preserve_names": true, "file_order": ["c.DGR", "a.DGR"]})");
    // Listed files come first, in manifest order, and the unlisted b.DGR follows them.
    EXPECT_EQ(layout(chapter_files(working, "{*}.DGR")), "1:1 c.DGR, 1:2 a.DGR, 1:3 b.DGR");
    // A name listed twice has no single place, so the scan is refused instead of dropping the
    // repeat.
    touch(dir.filePath("run"), "manifest.json", R"({"preserve_names": true, "file_order": ["a.DGR", "a.DGR"]})");
    EXPECT_EQ(scan_error(working, "{*}.DGR"), "Invalid working-copy file order.");

    // A reserve copy lies outside the working folder, so the manifest order no longer applies.
    const QByteArray reserve_bytes = "reserve";
    touch(dir.filePath("run/reserve"), "r.DGR", reserve_bytes);
    // The manifest keys its hashes by original name and not by reserve name: r.DGR leads to
    // orig.DGR, and that to the SHA-256 of the bytes.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(reserve_bytes, QCryptographicHash::Sha256).toHex());
    touch(dir.filePath("run"), "manifest.json",
          QStringLiteral(R"({"preserve_names": true, "file_order": ["c.DGR", "a.DGR"],
              "excluded": [{"filename": "r.DGR", "original": "orig.DGR"}], "hashes": {"orig.DGR": "%1"}})")
              .arg(hash)
              .toUtf8());
    EXPECT_EQ(layout(chapter_files(working, "{*}.DGR")), "1:1 a.DGR, 1:2 b.DGR, 1:3 c.DGR, 1:4 r.DGR");
    // The name stays and the bytes change, so the digest no longer agrees with the manifest. The
    // removal below shows that a missing reserve also stops the scan instead of being skipped.
    touch(dir.filePath("run/reserve"), "r.DGR", "changed");
    EXPECT_EQ(scan_error(working, "{*}.DGR"), "Reserve DGR changed: r.DGR");
    QFile::remove(dir.filePath("run/reserve/r.DGR"));
    EXPECT_EQ(scan_error(working, "{*}.DGR"), "Reserve DGR is missing: r.DGR");
}

TEST(FilenameTemplates, SourceSortKeysCompareDigitRunsByValue) {
    EXPECT_LT(source_sort_key(std::nullopt, "/x/a9.DGR"), source_sort_key(std::nullopt, "/x/a10.DGR"));
    EXPECT_LT(source_sort_key(std::nullopt, "/x/a9.DGR"), source_sort_key(std::nullopt, "/x/a9-1.DGR"));
    EXPECT_LT(source_sort_key(std::nullopt, "/x/A9.DGR"), source_sort_key(std::nullopt, "/x/b9.DGR"));
    // Twenty nines do not fit into a 64-bit integer, so the digits must be compared without
    // converting them; the key holds its numbers as strings.
    EXPECT_LT(source_sort_key(std::nullopt, "/x/f99999999999999999999.DGR"),
              source_sort_key(std::nullopt, "/x/f100000000000000000000.DGR"));
    EXPECT_EQ(source_sort_key(7, {}).numbers, QStringList{"7"});
    // With neither a number nor a path the key still holds one number, 0.
    EXPECT_EQ(source_sort_key(std::nullopt, {}).numbers, QStringList{"0"});
}

TEST(FilenameTemplates, ProposalsSkipWhatASavedWorkflowKnows) {
    QTemporaryDir dir;
    // Blanks around the template are trimmed, so the saved context still agrees with the default
    // template in the checks below.
    const ChapterMappingContext context = chapter_mapping_context(dir.path(), " {prefix}-{H1}-{number}.DGR ");
    EXPECT_EQ(context.template_text, "{prefix}-{H1}-{number}.DGR");
    const QJsonObject workflow{
        {"manual_sources", QJsonArray{"m.DGR"}},
        {"seen_sources", QJsonArray{"s.DGR"}},
        {"chapter_mapping_context", QJsonObject{{"folder", context.folder}, {"template", context.template_text}}},
        {"mapping", QJsonObject{{"_excluded", QJsonArray{"x.DGR"}},
                                {"_pending_initial_positions", QJsonArray{QJsonObject{{"source_file", "p.DGR"}}}}}}};
    // The names gather from manual sources, seen sources, exclusions and pending initial
    // positions. Only the seen ones depend on the saved context; the other three still count under
    // another template.
    EXPECT_EQ(chapter_proposal_seen(workflow, dir.path(), DEFAULT_TEMPLATE),
              (QSet<QString>{"m.DGR", "s.DGR", "x.DGR", "p.DGR"}));
    EXPECT_EQ(chapter_proposal_seen(workflow, dir.path(), SEQUENTIAL_TEMPLATE),
              (QSet<QString>{"m.DGR", "x.DGR", "p.DGR"}))
        << "another template: the seen sources no longer count";
    // A workflow without a saved context is treated as if its seen list was made with the default
    // template: the list counts there and not in file order.
    QJsonObject without_context = workflow;
    without_context.remove("chapter_mapping_context");
    EXPECT_TRUE(chapter_proposal_seen(without_context, dir.path(), DEFAULT_TEMPLATE).contains("s.DGR"));
    EXPECT_FALSE(chapter_proposal_seen(without_context, dir.path(), SEQUENTIAL_TEMPLATE).contains("s.DGR"));
}
