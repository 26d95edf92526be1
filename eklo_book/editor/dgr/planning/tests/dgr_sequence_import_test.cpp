/*
 * Checks the functions that pair numbered source files with the frames of a book, using small
 * hand-built books and file groups. Frames come from frame() or frames() and files from files().
 * The mappings are mostly flattened by mapped_slots(), so that one comparison covers chapter,
 * number, page and position. The tests go from ordinal numbers and captions through PDF caption
 * lines, file names and strict order to map_targets, which picks a mapping by its options. They
 * share no mutable state, so they can run in any order.
 */
#include "eklo_book/editor/dgr/planning/dgr_sequence_import.h"

#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_sequence_import;

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// QString, which is a custom one when Qt is built with a namespace. Without it a failed comparison
// would list the string character by character.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Box and extra keep their defaults; tests that depend on them set them afterwards.
BookTarget frame(int page, int position, const QString &title = {}) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.title = title;
    return t;
}

// `count` frames, two per page from page 10.
QList<BookTarget> frames(int count) {
    QList<BookTarget> out;
    // The division moves to a new page after two frames and the remainder alternates the position:
    // i = 4 gives page 12, position 1, so the fifth frame is 12/1.
    for (int i = 0; i < count; ++i) out << frame(10 + i / 2, 1 + i % 2);
    return out;
}

// An entry holds only its number and path, so the chapter must be given again as the key of the
// group. The file name repeats both, which lets the expected issues quote names such as c-1-7.DGR.
QList<SourceEntry> files(int chapter, const QList<qint64> &numbers) {
    QList<SourceEntry> out;
    for (qint64 n : numbers) out << SourceEntry{n, QStringLiteral("/src/c-%1-%2.DGR").arg(chapter).arg(n)};
    return out;
}

// (chapter, number) -> "page/position" of every mapped pair.
QMap<QString, QString> mapped_slots(const NumberedMapping &m) {
    QMap<QString, QString> out;
    for (const auto &[key, target] : m.mapping)
        out.insert(QStringLiteral("%1:%2").arg(key.first).arg(key.second),
                   QStringLiteral("%1/%2").arg(target.page).arg(target.position));
    return out;
}

} // namespace

TEST(OrdinalMapping, NumbersNameTheirFramesAndMissingFilesLeaveGaps) {
    // chapter 1 has files 1, 2 and 5, chapter 2 files 1 to 3, eight frames
    const FileGroups groups{{1, files(1, {1, 2, 5})}, {2, files(2, {1, 2, 3})}};
    const NumberedMapping m = map_ordinal_targets(groups, frames(8), {});
    EXPECT_TRUE(m.issues.isEmpty()) << m.issues.join('\n').toStdString();
    EXPECT_EQ(
        mapped_slots(m),
        (QMap<QString, QString>{
            {"1:1", "10/1"}, {"1:2", "10/2"}, {"1:5", "12/1"}, {"2:1", "12/2"}, {"2:2", "13/1"}, {"2:3", "13/2"}}));

    // without a zero base, file 0 takes the chapter's first frame
    const NumberedMapping zero = map_ordinal_targets({{1, files(1, {0, 1, 2})}}, frames(3), {}, false);
    EXPECT_TRUE(zero.issues.isEmpty());
    EXPECT_EQ(mapped_slots(zero), (QMap<QString, QString>{{"1:0", "10/1"}, {"1:1", "10/2"}, {"1:2", "11/1"}}));
}

TEST(OrdinalMapping, AnchorsBoundChaptersAndReportShortfalls) {
    // Chapter 1 is anchored at 12/1, the fifth frame, and chapter 2 at 10/2, the second, so the
    // starts run backwards. Page and position may be given as numbers or as text. Crossed anchors
    // void the whole mapping, even though only chapter 1 has files.
    const ChapterAnchors crossed{{1, {12, 1}}, {2, {QStringLiteral("10"), QStringLiteral("2")}}};
    const NumberedMapping bad = map_ordinal_targets({{1, files(1, {1})}}, frames(8), crossed);
    EXPECT_TRUE(bad.mapping.empty());
    EXPECT_EQ(bad.issues, QStringList{"Chapter starts are missing from Markup or out of order. Correct the chapter "
                                      "boundaries."});
    // The eight frames cover pages 10 to 13, so an anchor on page 99 matches none of them.
    EXPECT_EQ(map_ordinal_targets({{1, files(1, {1})}}, frames(8), {{1, {99, 1}}}).issues.size(), 1);

    // chapter 2 starts at the seventh frame: chapter 1's files 7 and 8 have no frame
    const NumberedMapping short_chapter = map_ordinal_targets({{1, files(1, {1, 2, 3, 4, 5, 6, 7, 8})}}, frames(10),
                                                              {{2, {13, 1}}});
    // A shortfall costs only the files beyond the boundary; files 1 to 6 keep their frames.
    EXPECT_EQ(short_chapter.mapping.size(), 6u);
    EXPECT_EQ(short_chapter.issues,
              (QStringList{"c-1-7.DGR: ordinal 7 is outside the available chapter frames.",
                           "c-1-8.DGR: ordinal 8 is outside the available chapter frames.",
                           "Chapter 1: 6 frames available, 8 expected from DGR numbers. Review mapping or adjust the "
                           "chapter start."}));
}

TEST(CaptionAlignment, OnlyPairsEveryOptimalAlignmentSharesAreMapped) {
    // File 2 has no frame captioned 2 and is passed over without an issue, since the issues here
    // are about frames that find no file. The Russian and the English caption word count alike.
    QList<BookTarget> one_three{frame(10, 1, "Диаграмма 1"), frame(10, 2, "Diagram 3")};
    const NumberedMapping m = align_numbered_targets({{1, files(1, {1, 2, 3})}}, one_three);
    EXPECT_EQ(mapped_slots(m), (QMap<QString, QString>{{"1:1", "10/1"}, {"1:3", "10/2"}}));
    EXPECT_TRUE(m.issues.isEmpty());

    // two chapters each with a file 1 and one frame captioned 1: either could take it
    const NumberedMapping either = align_numbered_targets({{1, files(1, {1})}, {2, files(2, {1})}},
                                                          {frame(11, 1, "Fig. 1")});
    EXPECT_TRUE(either.mapping.empty());
    EXPECT_EQ(either.issues, QStringList{"p11 #1: no unique source DGR for caption 1"});

    // a printed number wins over the title; a frame without any number is reported with none
    BookTarget printed = frame(12, 1, "Диа. 9");
    // The title says 9 and only file 2 exists, so the pair 1:2 can come only from the printed
    // number.
    printed.extra.insert("printed_number", 2);
    const NumberedMapping with_printed = align_numbered_targets({{1, files(1, {2})}},
                                                                {printed, frame(12, 2, "untitled")});
    EXPECT_EQ(mapped_slots(with_printed), (QMap<QString, QString>{{"1:2", "12/1"}}));
    // The expected text ends in a space because the number after it is blank.
    EXPECT_EQ(with_printed.issues, QStringList{"p12 #2: no unique source DGR for caption "});

    // tables larger than the editor can hold are refused before they are allocated
    QList<qint64> numbers;
    for (qint64 n = 1; n <= 12000; ++n) numbers << n;
    try {
        align_numbered_targets({{1, files(1, numbers)}}, frames(12000));
        ADD_FAILURE() << "12,000 x 12,000 aligned";
    } catch (const eklo::core::RuntimeError &e) {
        EXPECT_EQ(e.message(),
                  "Too many sources and frames to align by captions: 12000 x 12000. Choose a smaller range.");
    }
}

TEST(CaptionMapping, ChaptersFollowTheirStartsAndRepeatsNeedAHand) {
    // A start is only a page, without a position, so the page alone can't say which chapter a
    // frame on page 12 belongs to.
    const ChapterStarts starts{{1, 10}, {2, 12}};
    const QList<BookTarget> walk{frame(10, 1, "Диа 1"), frame(11, 1, "Диа 2"),      frame(12, 1, "Диа 3"),
                                 frame(12, 2, "Диа 1"), frame(13, 1, "no caption"), frame(13, 2, "Диа 1")};
    const NumberedMapping m = map_caption_targets(starts, walk);
    // page 12 is eligible for both chapters; the number falling back to 1 moves to chapter 2
    EXPECT_EQ(mapped_slots(m), (QMap<QString, QString>{{"1:1", "10/1"}, {"1:2", "11/1"}, {"1:3", "12/1"}}));
    EXPECT_EQ(m.issues, (QStringList{"p13 #1: no unambiguous chapter/diagram caption",
                                     "Chapter 2, diagram 1: repeated caption; explicit mapping required"}));
}

TEST(TitleCaptions, CaptionWordsInAnyCase) {
    // The dot, the space before the number and any text after it are optional, while other words
    // before a number give no caption at all.
    const std::vector<std::pair<QString, std::optional<qint64>>> cases = {
        {"Диаграмма 5", 5},       {"диа.12 (продолжение)", 12}, {"DIAGRAM 7", 7},   {"Fig.3", 3},
        {"Рис. 4", std::nullopt}, {"Задача 5", std::nullopt},   {"", std::nullopt},
    };
    for (const auto &[title, expected] : cases) EXPECT_EQ(title_caption_number(title), expected) << title.toStdString();
}

TEST(PdfCaptionNumbers, OnlyTheNearestUnsharedLineUnderAFrameCounts) {
    // frames' bottoms at 200; the caption tables give the lines of page 5
    const auto frame_at = [](int position, double x0, double x1) {
        BookTarget t = frame(5, position, "old");
        // The box holds left, top, right and bottom, whereas QRectF below takes x, y, width and
        // height: QRectF(50, 201, 40, 8) spans x 50 to 90 and y 201 to 209, one point under the
        // frame.
        t.box = {x0, 100.0, x1, 200.0};
        return t;
    };
    struct Case {
        const char *what;
        QList<dgr_workflows::CaptionLine> lines;
        QString title;
        // An invalid QVariant stands for no number expected.
        QVariant number;
    };
    // In the first row the gaps are 1 and 4 points, far enough apart for the nearer line to win;
    // in the second they are 1 and 2.5, too close to choose between different numbers. A gap of 21
    // is refused, and so is a line starting at x 40 under a frame that starts at 50. An accepted
    // line replaces the title, trimmed.
    const std::vector<Case> cases = {
        {"nearer line taken", {{"Диа. 1", QRectF(50, 201, 40, 8)}, {"Диа. 2", QRectF(50, 204, 40, 8)}}, "Диа. 1", 1},
        {"two numbers 1.5 points apart",
         {{"Диа 1", QRectF(50, 201, 40, 8)}, {"Диа 2", QRectF(60, 202.5, 40, 8)}},
         "old",
         {}},
        {"full word is no caption start", {{"Диаграмма 5", QRectF(50, 201, 40, 8)}}, "old", {}},
        {"running text mention", {{"см. Диа. 3 выше", QRectF(50, 201, 40, 8)}}, "old", {}},
        {"letter before the word", {{" aDiagram 4 ", QRectF(50, 201, 40, 8)}}, "aDiagram 4", 4},
        {"too far below", {{"Fig. 6", QRectF(50, 221, 40, 8)}}, "old", {}},
        {"left of the frame", {{"Fig. 6", QRectF(40, 201, 40, 8)}}, "old", {}},
    };
    for (const Case &c : cases) {
        QList<BookTarget> targets{frame_at(1, 50, 150)};
        apply_pdf_caption_numbers([&c](int page) { return page == 5 ? c.lines : QList<dgr_workflows::CaptionLine>{}; },
                                  targets);
        EXPECT_EQ(targets[0].title, c.title) << c.what;
        // QVariantMap::value gives an invalid QVariant for an absent key, so this also proves that
        // nothing was stored in the refused cases.
        EXPECT_EQ(targets[0].extra.value("printed_number"), c.number) << c.what;
        EXPECT_EQ(targets[0].extra.contains("title_source"), c.number.isValid()) << c.what;
    }
    // one line under two overlapping frames goes to neither; a frame without a box is skipped
    QList<BookTarget> pair{frame_at(1, 50, 150), frame_at(2, 40, 160), frame(5, 3)};
    apply_pdf_caption_numbers(
        [](int) {
            return QList<dgr_workflows::CaptionLine>{{"Fig. 8", QRectF(55, 202, 30, 8)}};
        },
        pair);
    for (const BookTarget &t : pair) EXPECT_FALSE(t.extra.contains("printed_number"));
}

TEST(FileMappings, PageSlotsStrictOrderAndUngroupedScope) {
    const QList<BookTarget> book = frames(6); // pages 10..12, two each
    // The name decides, not the entry's number: book-30-1 points to a page outside the book and
    // other.sgf names no page, so both are left out. Matching ignores case, but the key keeps the
    // spelling of the file.
    const FileGroups page_named{{1,
                                 {SourceEntry{1, "/s/book-10-2.sgf"}, SourceEntry{2, "/s/BOOK-11-1.SGF"},
                                  SourceEntry{3, "/s/book-30-1.sgf"}, SourceEntry{4, "/s/other.sgf"}}}};
    const FileMapping pages = page_file_mapping(page_named, SGF_PAGE_TEMPLATE + "|{*}.sgf", book);
    EXPECT_EQ(pages, (FileMapping{{"book-10-2.sgf", QVariantMap{{"page", 10}, {"position", 2}}},
                                  {"BOOK-11-1.SGF", QVariantMap{{"page", 11}, {"position", 1}}}}));

    // strict order from each chapter's start, up to the next chapter's start
    const FileGroups chapters{{1, files(1, {4, 5, 6})}, {2, files(2, {1})}, {3, files(3, {1})}};
    // Files 4 and 5 take the two frames of page 10 by order, whatever their numbers. File 6 finds
    // none left before chapter 2 starts on page 11, and chapter 3 has no start, so both are
    // dropped.
    const FileMapping ordered = sequential_file_mapping(chapters, {{1, 10}, {2, 11}}, book);
    EXPECT_EQ(ordered.keys(), (QStringList{"c-1-4.DGR", "c-1-5.DGR", "c-2-1.DGR"}));
    EXPECT_EQ(ordered.value("c-2-1.DGR").toMap().value("page"), 11);
    // without starts: the ordinal numbers decide
    EXPECT_EQ(sequential_file_mapping({{1, files(1, {2})}}, {}, book).value("c-1-2.DGR").toMap().value("position"), 2);

    const UngroupedScope scope = ungrouped_scope(chapters, {{1, 10}, {2, 11}, {3, 12}}, book, QSet<int>{2}, {});
    EXPECT_EQ(scope.groups.keys(), QList<int>{2});
    // The files of all three chapters, 3 + 1 + 1, are gathered under the chosen chapter, while the
    // frames stop before page 12, where chapter 3 starts.
    EXPECT_EQ(scope.groups.value(2).size(), 5);
    ASSERT_EQ(scope.frames.size(), 2);
    EXPECT_EQ(scope.frames[0].page, 11);
    // A page range needs no chapter starts.
    EXPECT_EQ(ungrouped_scope(chapters, {}, book, std::nullopt, std::pair{12, 12}).frames.size(), 2);
    try {
        ungrouped_scope(chapters, {{1, 10}}, book, QSet<int>{2, 3}, {});
        ADD_FAILURE() << "no error";
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), "Chapter boundaries are missing from Contents. Use PDF pages.");
    }
}

TEST(MapTargets, ChoosesTheMappingByItsOptions) {
    const QList<BookTarget> book{frame(10, 1, "Диа 1"), frame(10, 2, "Диа 2")};
    FileGroups groups{{1, files(1, {0, 2})}};
    // A file without a number can't form a chapter and number key, so it never shows up in the
    // mappings below.
    groups[1] << SourceEntry{std::nullopt, "/src/loose.DGR"};
    EXPECT_EQ(mapped_slots(map_targets(groups, {}, book)), (QMap<QString, QString>{{"1:2", "10/2"}}));
    EXPECT_EQ(mapped_slots(map_targets(groups, {}, book, true)), (QMap<QString, QString>{{"1:2", "10/2"}}));
    // With no files at all, pairs still come from the chapter start and the captions.
    EXPECT_EQ(mapped_slots(map_targets({}, {{1, 10}}, book, true)),
              (QMap<QString, QString>{{"1:1", "10/1"}, {"1:2", "10/2"}}));
}
