// The contents preview: line forms, levels, wrapped titles, page conversion and PDF reading.
#include "eklo_book/editor/wud_text/toc_preview.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace eklo::book::editor::wud_text;

namespace {

// Only the page number and the text are set. Layout rows, page offsets and page count keep their
// defaults, and a test that needs them fills them in afterwards.
RawTocPage text_page(int page, const QString &text) {
    RawTocPage raw;
    raw.page = page;
    raw.text = text;
    return raw;
}

// A PDF of `pages` pages of 400 by 500 points; `draw(painter, page)` writes each (1-based).
QString make_pdf(const QString &path, int pages, const std::function<void(QPainter &, int)> &draw) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(400, 500), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // One unit per point, so the x positions used for indent levels and the y positions of the
    // folios are in page coordinates.
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    // Set once before the loop; the draw callbacks rely on it and set no font of their own.
    painter.setFont(font);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1) writer.newPage();
        draw(painter, page);
    }
    painter.end();
    return path;
}

} // namespace

TEST(TocLine, TheThreeFormsAndWhatIsNoContentsLine) {
    struct Case {
        QString line;
        std::optional<TocLine> expected;
    };
    // The page number is recognised after leader dots, after "стр." or "p.", or after a gap of
    // more than one blank. The stored raw line loses its trailing blanks but keeps the leading
    // ones, as in the case with the tab, because guess_toc_level reads the indent from it.
    const QList<Case> cases{
        {"Основы игры ....... 12", TocLine{"Основы игры ....... 12", "Основы игры", 12, "12"}},
        {"Вступ · · · XIV", TocLine{"Вступ · · · XIV", "Вступ", 14, "XIV"}},
        {"Joseki……27  ", TocLine{"Joseki……27", "Joseki", 27, "27"}},
        {"Глава первая стр. 5", TocLine{"Глава первая стр. 5", "Глава первая", 5, "5"}},
        {"Openings p.9", TocLine{"Openings p.9", "Openings", 9, "9"}},
        {"\tЗадачи   31", TocLine{"\tЗадачи   31", "Задачи", 31, "31"}},
        {"Урок 3 6", std::nullopt},       // one blank: no form
        {"..... 12", std::nullopt},       // nothing left of the title
        {"  Содержание  ", std::nullopt}, // the contents heading itself
        {"", std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(parse_toc_line(c.line), c.expected) << c.line.toStdString();
}

TEST(TocLine, PageValuesAndLevelGuesses) {
    // Roman numerals are read in either case and with subtraction: XIV is 10 + (5 - 1) = 14, and
    // MCMXC is 1000 + 900 + 90 = 1990.
    const QList<std::pair<QString, int>> values{{"12", 12}, {"XIV", 14}, {"xiv", 14}, {"MCMXC", 1990}, {"iv", 4}};
    for (const auto &[label, value] : values) EXPECT_EQ(page_value(label), value) << label.toStdString();

    struct Level {
        QString raw_line, title;
        int level;
    };
    // Words decide before the indent does. Task and answer words give level 2 even at the margin,
    // lesson, foreword and appendix words give level 1 even after a tab. For other titles a tab or
    // four blanks mean level 2, while three blanks still count as level 1.
    const QList<Level> levels{
        {"Задачі 5", "Задачі", 2},
        {"Задачи к уроку", "Задачи к уроку", 2},
        {"Answers .. 9", "Answers", 2},
        {"Задачник 3", "Задачник", 1}, // not the word
        {"    Урок № 3. Ко", "Урок № 3. Ко", 1},
        {"Lesson 12", "Lesson 12", 1},
        {"\tПередмова", "Передмова", 1},
        {"Дoдатoк", "Додаток", 1},
        {"\tЖивые группы", "Живые группы", 2},
        {"    Живые группы", "Живые группы", 2},
        {"   Живые группы", "Живые группы", 1},
        {"Відповiдi 40", "Відповiдi", 2}, // Latin i read as the Cyrillic one
    };
    for (const Level &c : levels) EXPECT_EQ(guess_toc_level(c.raw_line, c.title), c.level) << c.raw_line.toStdString();
}

TEST(TocRepair, OnlyRussianAndUkrainianRunsWithTwoHighLettersAreDecoded) {
    const QString latin = QString::fromLatin1("\xd3\xf0\xee\xea 1"); // "Урок 1" as CP1251 bytes
    struct Case {
        QString text, language, expected;
    };
    // Text is decoded run by run: the dash in the last case parts two runs, and each has at least
    // two high letters, so both are repaired. The byte 0x98 has no character in CP1251, so a run
    // holding it is left as it was, and with language "en" nothing is touched.
    const QList<Case> cases{
        {latin, "uk", "Урок 1"},
        {latin, "ru", "Урок 1"},
        {latin, "en", latin},
        {"Caf\u00e9 au lait", "uk", "Caf\u00e9 au lait"},                                 // one high letter: kept
        {QString::fromLatin1("\xc0\x98\xc1"), "uk", QString::fromLatin1("\xc0\x98\xc1")}, // 0x98: kept
        {QString::fromLatin1("\xd3\xf0\xee\xea") + "—" + QString::fromLatin1("\xea\xee"), "ru", "Урок—ко"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(repair_cyrillic_pdf_text(c.text, c.language), c.expected) << c.text.toStdString();
}

// "Урок № 1" has no page number, so it waits. The task line after it is an entry of its own at
// level 2 and does not use it up; "Живые группы" with page 12 then completes it as a level 1
// entry. On page 4 the same task title with the same page 10 is a repeat and is dropped, leaving
// five entries.
TEST(TocEntries, LessonsWaitForTheirTitleAndRepeatsAreDropped) {
    const QList<RawTocPage> pages{
        text_page(3, "Зміст\nПередмова ...... 3\nУрок № 1\nЗадачі ...... 10\nЖивые группы ..... 12"),
        text_page(4, "Задачі ...... 10\n    Ко-борьба  40\nПриложение ... 99"),
    };
    const QList<TocEntry> entries = normalize_toc(pages, "ru");
    // Fatal on purpose: the loop below indexes the expected list by the position of the entry, so
    // a wrong count must stop the test first.
    ASSERT_EQ(entries.size(), 5);
    const QList<std::tuple<QString, int, int, int>> expected{
        {"Передмова", 3, 1, 3},  {"Задачі", 10, 2, 3},     {"Урок № 1. Живые группы", 12, 1, 3},
        {"Ко-борьба", 40, 2, 4}, {"Приложение", 99, 1, 4},
    };
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto &[name, page, level, source] = expected[i];
        EXPECT_EQ(entries[i].name, name);
        EXPECT_EQ(entries[i].num_page, page) << name.toStdString();
        EXPECT_EQ(entries[i].level, level) << name.toStdString();
        EXPECT_EQ(entries[i].source_pdf_page, source);
        EXPECT_EQ(entries[i].language, "ru");
    }
    // The four leading blanks stay in the raw line although the name is trimmed; they are what
    // gave this entry level 2.
    EXPECT_EQ(entries[3].raw_line, "    Ко-борьба  40");
    // The members in their fixed order.
    EXPECT_EQ(entries[0].to_json().to_text(-1),
              QByteArray(R"({"num_page":3,"printed_page":"3","level":1,"language":"ru","name":"Передмова",)"
                         R"("source_pdf_page":3,"raw_line":"Передмова ...... 3"})"));
}

TEST(TocEntries, WrappedTitlesJoinUnderTheirNumberedHeading) {
    RawTocPage first = text_page(3, {});
    // The two rows without a number are held until the row ending in 17 supplies the page. The
    // colon of the heading turns into a full stop in the joined name, and the folio row "- 3 -" is
    // left out of it.
    first.layout_rows = QList<TocRow>{
        {"Глава 2:", 1, {}}, {"Первая половина", 2, {}}, {"вторая половина ....... 17", 2, {}}, {"- 3 -", 1, {}}};
    RawTocPage second = text_page(4, {});
    second.layout_rows = QList<TocRow>{{"Начало без", 1, {}}};
    RawTocPage far = text_page(9, {}); // not the next page: the pending rows are dropped
    far.layout_rows = QList<TocRow>{{"конец ..... 30", 1, {}}};
    // The row left pending on page 4 could only be finished on page 5. Page 9 comes next, so the
    // last entry is named "конец" without the words "Начало без".
    const QList<TocEntry> entries = normalize_toc({first, second, far}, "ru", true);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].name, "Глава 2. Первая половина вторая половина");
    EXPECT_EQ(entries[0].raw_line, "Глава 2:\nПервая половина\nвторая половина ....... 17");
    EXPECT_EQ(entries[0].level, 1) << "the level of the heading row";
    EXPECT_EQ(entries[1].name, "конец");
}

TEST(TocEntries, PrintedNumbersAreConvertedWithinTheDocument) {
    RawTocPage page = text_page(2, "Начало .... 10\nКонец .... 97\nВступ .... iii");
    // The first offset is added to arabic numbers and the second to roman ones: 10 + 4 = 14 and
    // iii, 3 + 2 = 5. The label as printed stays in printed_page.
    page.page_offsets = PageOffsets{4, 2};
    page.page_count = 100;
    const QList<TocEntry> entries = normalize_toc({page}, "ru");
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].num_page, 14);
    EXPECT_EQ(entries[0].printed_page, "10");
    EXPECT_EQ(entries[1].num_page, 97) << "101 lies outside the PDF: kept as printed";
    EXPECT_EQ(entries[2].num_page, 5) << "roman iii plus the roman offset";
}

TEST(TocPages, ValuesAreCheckedAgainstThePageCountBeforeTheyAreExpanded) {
    // Parsing knows nothing of the document; the page count is checked on expansion. Empty items
    // between commas are skipped, and a descending range such as 5-3 gives an empty list, not an
    // error.
    EXPECT_EQ(expand_toc_pages(parse_toc_pages("3-4, 7,,"), 10), (QList<int>{3, 4, 7}));
    EXPECT_TRUE(expand_toc_pages(parse_toc_pages("5-3"), 10).isEmpty());
    EXPECT_THROW(parse_toc_pages("3-x"), eklo::core::ValueError);
    EXPECT_THROW(parse_toc_pages("три"), eklo::core::ValueError);
    try {
        // The error names 301, the first page past the end, so the range is refused without a list
        // of its 999999999 pages being built.
        expand_toc_pages(parse_toc_pages("1-999999999"), 300);
        FAIL() << "a range past the document is refused";
    } catch (const eklo::core::RuntimeError &error) {
        EXPECT_STREQ(error.what(), "Page 301 is outside 1-300");
    }
    // Levels are the ranks of the distinct positions from left to right. 50 and 51 are close
    // enough to count as one, so 50, 72, 90 and 300 become 1, 2, 3 and 4.
    EXPECT_EQ(indent_levels({50, 72, 51, 90, 300, 72}), (QList<int>{1, 2, 1, 3, 4, 2}));
}

TEST(TocPdf, ReadsRowsFoliosAndRefusesBadPages) {
    QTemporaryDir dir;
    // Page 2 is the contents; pages 3..6 print folios 1..4 at the bottom (offset 2); the title and
    // its page number stand apart, so only the visual rows join them.
    const QString pdf = make_pdf(dir.filePath("book.pdf"), 7, [](QPainter &p, int page) {
        if (page == 2) {
            p.drawText(QPointF(40, 60), QStringLiteral("Зміст"));
            p.drawText(QPointF(40, 100), QStringLiteral("Основы игры ........"));
            // Drawn on the same baseline as the title but far to the right of it, so title and
            // number are separate pieces of text that share a visual row.
            p.drawText(QPointF(300, 100), QStringLiteral("1"));
            p.drawText(QPointF(60, 130), QStringLiteral("Живые группы ......"));
            p.drawText(QPointF(300, 130), QStringLiteral("3"));
        } else if (page >= 3 && page <= 6) {
            p.drawText(QPointF(40, 200), QStringLiteral("Текст страницы %1").arg(page));
            // Page 3 prints 1 and page 6 prints 4, close to the lower edge at 500. The constant
            // difference of 2 is what the reader has to find as the arabic offset.
            p.drawText(QPointF(195, 492), QString::number(page - 2));
        } else if (page != 7) {
            p.drawText(QPointF(40, 200), QStringLiteral("Титул"));
        }
    });
    const QList<RawTocPage> raw = extract_pdf_text(pdf, {2}, {}, true, false, "uk");
    ASSERT_EQ(raw.size(), 1);
    ASSERT_TRUE(raw[0].layout_rows.has_value());
    // No roman folio is printed anywhere in this PDF, so the second offset has no value. With the
    // first one, the printed pages 1 and 3 become PDF pages 3 and 5 below.
    ASSERT_EQ(raw[0].page_offsets, (PageOffsets{2, std::nullopt}));
    EXPECT_EQ(raw[0].page_count, 7);
    const QList<TocEntry> entries = normalize_toc(raw, "uk");
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].name, "Основы игры");
    EXPECT_EQ(entries[0].num_page, 3);
    EXPECT_EQ(entries[0].level, 1);
    EXPECT_EQ(entries[1].num_page, 5);
    EXPECT_EQ(entries[1].level, 2) << "indented past the first position";

    // Gives the text of the error, or an empty string when nothing was thrown, so a missing error
    // fails the comparison as well.
    const auto message = [&](const QList<int> &pages) {
        try {
            extract_pdf_text(pdf, pages, {});
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    };
    EXPECT_EQ(message({8}), "Page 8 is outside 1-7");
    EXPECT_EQ(message({7}), "Page 7: no text layer and OCR produced no text. Check Tesseract and language data.");
}
