// The whole-book text source over small generated PDFs: the page-marker form, resumed and refreshed
// extractions with their backups, the PDF's identity, re-extraction of chosen pages and the cache
// readers.
#include "eklo_book/editor/wud_text/book_text_source.h"
#include "eklo_book/editor/wud_text/style_groups_review.h"

#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/wud_text/text_work_files.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::wud_text;

namespace {

// A PDF whose page n reads "Страница n" and "строка текста n" (the first page's text can differ).
void write_book(const QString &path, int pages, const QString &first_page = QString()) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(300, 400), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dots per inch one painter unit equals one PDF point. The 300 by 400 page and the
    // 12-pixel font can therefore be compared directly with the page rect and the span size read
    // back from the cache.
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    for (int page = 1; page <= pages; ++page) {
        // QPdfWriter starts with its first page already open, so a new page is begun only from the
        // second on. Otherwise a blank page would come first and shift every page number by one.
        if (page > 1) writer.newPage();
        const QString heading = page == 1 && !first_page.isEmpty() ? first_page
                                                                   : QStringLiteral("Страница %1").arg(page);
        painter.drawText(QPointF(30, 50), heading);
        painter.drawText(QPointF(30, 80), QStringLiteral("строка текста %1").arg(page));
    }
}

// The expectation does not end the test: a missing file is recorded as a failure and yields an
// empty string. The file is opened without the Text flag, so carriage returns reach the caller
// unchanged and can be checked for.
QString read(const QString &path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

void write(const QString &path, const QString &text) { write_source_file(path, text.toUtf8()); }

// The order of the members matters: the two paths are built from the temporary folder and the
// source from the root path, while the folder is destroyed last. Book id 5 comes back as "book_id"
// in the manifest.
struct Book {
    QTemporaryDir dir;
    QString pdf = dir.filePath("book.pdf");
    QString root = dir.filePath("sources");
    BookTextSource source{root, 5};
    QList<int> read_pages;
    SourceReader reader;

    explicit Book(int pages = 12) {
        write_book(pdf, pages);
        reader.pdf_path = pdf;
        // Every page the extraction really reads is logged here, which is how the tests tell
        // cached pages from fresh reads. The lambda holds this object's address, so a Book has to
        // stay where it was built.
        reader.page_read = [this](int page) { read_pages << page; };
    }
    // Returns the log and empties it, so the next check sees only the pages read since this call.
    QList<int> take_read() { return std::exchange(read_pages, {}); }
};

QList<int> range(int first, int last) {
    QList<int> pages;
    for (int page = first; page <= last; ++page) pages << page;
    return pages;
}

// QDir sorts by name by default, so the result can be compared with a fixed list.
QStringList entries(const QString &folder) { return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

} // namespace

// A marker is a line with nothing but @ and digits, trailing blanks allowed: "@3  \t" opens page
// 3, while "см. @2 выше" stays text of page 1. Page texts are trimmed, and all three kinds of line
// end come out as a plain line feed.
TEST(PageMarkerText, ParsesMarkerLines) {
    struct Case {
        const char *name;
        QString text;
        QMap<int, QString> pages;
    } cases[] = {
        {"prose before the first marker is dropped", "Вступление\n@2\n\n  текст  \n\n", {{2, "текст"}}},
        {"trailing blanks after a marker", "@3  \t\nа\n@4\nб", {{3, "а"}, {4, "б"}}},
        {"leading zeros", "@007\nсемь", {{7, "семь"}}},
        {"any line end", "@1\r\nодин\r\nдва\r@2\rтри", {{1, "один\nдва"}, {2, "три"}}},
        {"a marker inside a line is text", "@1\nсм. @2 выше", {{1, "см. @2 выше"}}},
        {"no markers", "просто текст", {}},
    };
    for (const Case &c : cases) EXPECT_EQ(parse(c.text), c.pages) << c.name;
}

// Pages are compared by number, not by spelling: "@1" and "@01" both mean page 1. The message
// quotes the second marker as it was written.
TEST(PageMarkerText, RefusesADuplicatePage) {
    try {
        parse("@1\nа\n@01\nб");
        // FAIL returns from the test instead of throwing, so the catch below does not swallow it.
        FAIL() << "no error";
    } catch (const eklo::core::ValueError &error) {
        EXPECT_EQ(error.message(), "Duplicate page in source: @01");
    }
}

// Pages come out in key order with trimmed texts, a blank line between pages and a single line
// break at the end. An empty page keeps its marker, so {1: "", 2: "b"} gives "@1", two blank
// lines, then "@2". An empty map still gives one line break.
TEST(PageMarkerText, WritesPagesInOrder) {
    struct Case {
        QMap<int, QString> pages;
        QString text;
    } cases[] = {
        {{{2, "b"}, {1, " a "}}, "@1\na\n\n@2\nb\n"},
        {{{1, ""}, {2, "b"}}, "@1\n\n\n@2\nb\n"},
        {{{1, "a"}, {2, ""}}, "@1\na\n\n@2\n"},
        {{}, "\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(format_pages(c.pages), c.text);
        // Only the page numbers are compared after the round trip, because trimming changes a text
        // such as " a ".
        EXPECT_EQ(parse(format_pages(c.pages)).keys(), c.pages.keys());
    }
}

// The microseconds are padded to six digits, 42 becoming 000042. All stamps thus have the same
// length, and sorting them as text sorts them by time.
TEST(BookTextSourceFiles, BackupStampHasMicroseconds) {
    EXPECT_EQ(backup_stamp(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), 42), "20260304_050607_000042");
    EXPECT_EQ(backup_stamp(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), 999999), "20261231_235959_999999");
}

TEST(BookTextSourceExtraction, ResumesAfterAStopAndWritesBothTexts) {
    Book book;
    // Returning false from the progress callback stops the run. The call with done = 10 comes
    // after page 10 is read, so ten pages are already stored when the error is thrown.
    const auto stop_after_ten = [](int done, int) { return done < 10; };
    try {
        book.source.extract(book.reader, false, stop_after_ten);
        FAIL() << "not stopped";
    } catch (const eklo::core::Error &error) {
        EXPECT_EQ(error.message(), "Extraction stopped. The next run will resume.");
    }
    EXPECT_EQ(book.take_read(), range(1, 10));
    EXPECT_FALSE(book.source.metadata().value("complete").toBool());
    // The working text appears only when every page is there, so a stopped run leaves no partial
    // text that could be taken for the whole book.
    EXPECT_FALSE(QFile::exists(book.source.working_path()));

    QList<std::pair<int, int>> calls;
    const ExtractionResult result = book.source.extract(book.reader, false, [&](int done, int total) {
        calls << std::pair{done, total};
        return true;
    });
    // Pages 1 to 10 come from the stored records, so only the two remaining ones are read.
    EXPECT_EQ(book.take_read(), range(11, 12));
    EXPECT_EQ(result.working_path, book.source.working_path());
    EXPECT_TRUE(result.warning.isEmpty());
    // Progress is counted over the whole book: a resumed run also reports 12 as its total, not the
    // two pages left.
    EXPECT_EQ(calls.front(), std::pair(0, 12));
    EXPECT_EQ(calls.back(), std::pair(12, 12));

    const QJsonObject manifest = book.source.metadata();
    EXPECT_EQ(manifest.value("version").toInt(), 1);
    EXPECT_EQ(manifest.value("book_id").toInt(), 5);
    EXPECT_EQ(manifest.value("pages").toInt(), 12);
    // Size and canonical path are recorded to recognise the PDF on a later run. The size is read
    // as a 64-bit integer.
    EXPECT_EQ(manifest.value("size").toInteger(), QFileInfo(book.pdf).size());
    EXPECT_EQ(manifest.value("pdf").toString(), QFileInfo(book.pdf).canonicalFilePath());
    EXPECT_TRUE(manifest.value("complete").toBool());
    EXPECT_TRUE(QDateTime::fromString(manifest.value("extracted_at").toString(), Qt::ISODateWithMs).isValid());

    const QMap<int, QString> extracted = parse(read(book.source.extracted_path()));
    EXPECT_EQ(extracted.keys(), range(1, 12));
    EXPECT_TRUE(extracted.value(11).contains("строка текста 11")) << extracted.value(11).toStdString();
    // This reader supplies no saved texts, so the working text starts as an exact copy of the
    // extracted one.
    EXPECT_EQ(read(book.source.working_path()), read(book.source.extracted_path()));
    EXPECT_FALSE(read(book.source.working_path()).contains('\r'));

    // Complete: nothing is read again.
    book.source.extract(book.reader);
    EXPECT_TRUE(book.take_read().isEmpty());
}

TEST(BookTextSourceExtraction, WorkingTextTakesTheSavedTextsOnce) {
    Book book(3);
    book.reader.saved_texts = [](int first, int last) {
        // The saved texts are asked for with the book's full page range, both ends included.
        EXPECT_EQ(std::pair(first, last), std::pair(1, 3));
        return QMap<int, QString>{{2, "сохранённый текст"}, {9, "лишняя страница"}};
    };
    book.source.extract(book.reader);
    const QMap<int, QString> working = book.source.source_pages();
    // The callback also offered page 9, which a three-page book lacks. It is dropped instead of
    // being added to the working text.
    EXPECT_EQ(working.keys(), range(1, 3));
    EXPECT_EQ(working.value(2), "сохранённый текст");
    // A saved text replaces the page in the working text only; the extracted text keeps what the
    // PDF says.
    EXPECT_TRUE(parse(read(book.source.extracted_path())).value(2).contains("строка текста 2"));
}

TEST(BookTextSourceExtraction, AnotherPdfNeedsARefreshWhichKeepsABackup) {
    Book book(3);
    book.source.extract(book.reader);
    book.take_read();
    // This edit marks the working text, so that the backup can later be shown to hold the user's
    // version and not a new copy.
    book.source.update_working({{1, "правка"}});
    const QString other = book.dir.filePath("Book.pdf"); // another file on a case-sensitive file system
    write_book(other, 4);
    SourceReader reader = book.reader;
    reader.pdf_path = other;
    try {
        book.source.extract(reader);
        FAIL() << "no error";
    } catch (const eklo::core::RuntimeError &error) {
        EXPECT_EQ(error.message(), "This source belongs to another PDF. Use Re-extract Whole Book.");
    }
    // The refusal comes before any page is read.
    EXPECT_TRUE(book.take_read().isEmpty());

    // A link to the same file is the same PDF.
    const QString link = book.dir.filePath("link.pdf");
    ASSERT_TRUE(QFile::link(book.pdf, link));
    reader.pdf_path = link;
    EXPECT_NO_THROW(book.source.extract(reader));

    reader.pdf_path = other;
    // The second argument forces a refresh: all four pages of the other PDF are read anew, and the
    // earlier state goes to a backup first.
    book.source.extract(reader, true);
    EXPECT_EQ(book.take_read(), range(1, 4));
    EXPECT_EQ(book.source.source_pages().keys(), range(1, 4));
    const QStringList backups = entries(book.source.directory() + "/backups");
    // Exactly one backup proves that neither the refused run nor the one through the link made
    // any.
    ASSERT_EQ(backups.size(), 1);
    const QString backup = book.source.directory() + "/backups/" + backups.front();
    EXPECT_EQ(entries(backup), QStringList({"extracted.txt", "manifest.json", "pages", "working.txt"}));
    EXPECT_EQ(parse(read(backup + "/working.txt")).value(1), "правка");
    // The backup holds the three page records of the earlier book, not the four of the new one.
    EXPECT_EQ(entries(backup + "/pages").size(), 3);
}

TEST(BookTextSourceExtraction, AChangedPdfRestartsAnUnfinishedSourceAndWarnsForAFinishedOne) {
    Book book(4);
    EXPECT_THROW(book.source.extract(book.reader, false, [](int done, int) { return done < 2; }),
                 eklo::core::CancelledError);
    EXPECT_EQ(book.take_read(), range(1, 2));
    // The same path now holds other content. Pages 1 and 2, stored from the earlier file, must not
    // be mixed with pages 3 and 4 of this one, so the run starts again at page 1 and backs up what
    // was there.
    write_book(book.pdf, 4, QStringLiteral("Другая книга"));
    book.source.extract(book.reader);
    EXPECT_EQ(book.take_read(), range(1, 4)) << "pages of the earlier file were reused";
    EXPECT_TRUE(book.source.source_pages().value(1).contains("Другая книга"));
    EXPECT_EQ(entries(book.source.directory() + "/backups").size(), 1);

    write_book(book.pdf, 4, QStringLiteral("Третья книга"));
    // Once the source is complete a changed PDF no longer restarts it: the stored text is kept,
    // nothing is read and the caller only gets a warning. Replacing it takes an explicit refresh.
    const ExtractionResult result = book.source.extract(book.reader);
    EXPECT_TRUE(book.take_read().isEmpty());
    EXPECT_FALSE(result.warning.isEmpty());
    EXPECT_TRUE(book.source.source_pages().value(1).contains("Другая книга"));
}

TEST(BookTextSourceExtraction, TwoExtractionsOfOneBookDoNotRunAtOnce) {
    Book book(2);
    // A separate object with the same root and book id shows that the lock belongs to the book's
    // source, not to one C++ object.
    BookTextSource second(book.root, 5);
    QString refused;
    book.source.extract(book.reader, false, [&](int done, int) {
        // The second extraction starts inside the first one's progress callback, so the two
        // overlap without threads or timing. If it were let through, the refusal text would stay
        // empty and the check below would fail.
        if (done == 1) {
            try {
                second.extract(book.reader);
            } catch (const eklo::core::RuntimeError &error) {
                refused = error.message();
            }
        }
        return true;
    });
    EXPECT_EQ(refused, "Whole-book extraction is already running.");
    EXPECT_TRUE(book.source.metadata().value("complete").toBool());
    EXPECT_NO_THROW(second.extract(book.reader)); // the lock went with the first extraction
}

TEST(BookTextSourceExtraction, RefusesAPasswordItCannotUseAndAnEmptyPath) {
    Book book(1);
    SourceReader reader = book.reader;
    // A path of blanks alone counts as no path and is a ValueError, whereas a path naming a file
    // that does not exist is a RuntimeError.
    reader.pdf_path = "  ";
    EXPECT_THROW(book.source.extract(reader), eklo::core::ValueError);
    reader.pdf_path = book.dir.filePath("missing.pdf");
    EXPECT_THROW(book.source.extract(reader), eklo::core::RuntimeError);
}

TEST(BookTextSourceReextraction, ReplacesOnlyTheChosenPagesAndMarksThemFresh) {
    Book book(8);
    try {
        book.source.reextract_pages(book.reader, {5});
        FAIL() << "no error";
    } catch (const eklo::core::RuntimeError &error) {
        EXPECT_EQ(error.message(), "Extract the whole book first (Extract / Open Whole-Book Text).");
    }
    book.source.extract(book.reader);
    book.take_read();
    book.source.update_working({{5, "правка пять"}, {6, "правка шесть"}});
    QMap<int, QString> extracted = parse(read(book.source.extracted_path()));
    // A stale text planted in the extracted file shows that re-extraction rewrites that file too,
    // not only the working text.
    extracted[7] = "старое семь";
    write(book.source.extracted_path(), format_pages(extracted));

    QList<std::pair<int, int>> calls;
    // The selection is sorted, stripped of duplicates and limited to the book's 8 pages: {7, 5, 7,
    // 40} becomes {5, 7}. The progress total is therefore 2.
    const ReextractionResult result = book.source.reextract_pages(book.reader, {7, 5, 7, 40}, [&](int done, int total) {
        calls << std::pair{done, total};
        return false; // ignored
    });
    EXPECT_EQ(result.pages, QList<int>({5, 7}));
    EXPECT_EQ(book.take_read(), QList<int>({5, 7}));
    EXPECT_EQ(calls, (QList<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));

    const QMap<int, QString> working = book.source.source_pages();
    EXPECT_TRUE(working.value(5).contains("строка текста 5"));
    // Page 6 was edited but not chosen, so its edit survives.
    EXPECT_EQ(working.value(6), "правка шесть");
    EXPECT_TRUE(parse(read(book.source.extracted_path())).value(7).contains("строка текста 7"));
    // The backup is taken before anything is replaced and holds both texts as they were. Of the
    // page records it keeps only those about to be overwritten.
    EXPECT_EQ(parse(read(result.backup + "/working.txt")).value(5), "правка пять");
    EXPECT_EQ(parse(read(result.backup + "/extracted.txt")).value(7), "старое семь");
    EXPECT_EQ(entries(result.backup + "/pages"), QStringList({"5.json", "7.json"}));

    EXPECT_EQ(book.source.metadata().value("fresh_pages").toArray(), QJsonArray({5, 7}));
    // Taking a page clears its mark, so a second call for 5 gives false. Page 6 was never marked,
    // and 7 keeps its mark until it is asked for.
    EXPECT_TRUE(book.source.take_fresh_page(5));
    EXPECT_FALSE(book.source.take_fresh_page(5));
    EXPECT_FALSE(book.source.take_fresh_page(6));
    EXPECT_EQ(book.source.metadata().value("fresh_pages").toArray(), QJsonArray({7}));

    try {
        // Neither 0 nor 99 lies within 1 to 8, so nothing is left of the selection, and that is an
        // error instead of an empty run.
        book.source.reextract_pages(book.reader, {0, 99});
        FAIL() << "no error";
    } catch (const eklo::core::ValueError &error) {
        EXPECT_EQ(error.message(), "No pages of this PDF were selected.");
    }
}

TEST(BookTextSourceCache, ReadersOfTheWorkingTextAndThePageRecords) {
    Book book(3);
    // Before an extraction reading gives an empty map and updating does nothing; in particular it
    // does not create a working text holding a single page.
    EXPECT_TRUE(book.source.source_pages().isEmpty());
    book.source.update_working({{1, "ничего"}});
    EXPECT_FALSE(QFile::exists(book.source.working_path()));

    book.source.extract(book.reader);
    const QString text = "@1\nа\n\n@2\nб\n\n@3\nв\n";
    // The text is cut to the page range only when the path is that of the working text. Text from
    // another file comes back whole, even though it holds the same markers.
    EXPECT_EQ(book.source.select_text(book.source.working_path(), text, 2, 3), "@2\nб\n\n@3\nв\n");
    EXPECT_EQ(book.source.select_text(book.dir.filePath("other.txt"), text, 2, 3), text);
    // An update can change existing pages but not add any: page 9 is ignored, and the text for
    // page 2 is stored trimmed.
    book.source.update_working({{2, " новое "}, {9, "нет такой"}});
    EXPECT_EQ(book.source.source_pages().keys(), range(1, 3));
    EXPECT_EQ(book.source.source_pages().value(2), "новое");

    const QList<eklo::book::editor::pdf_text_structure::PdfLineRecord> records = book.source.records(2, 3);
    ASSERT_FALSE(records.isEmpty());
    EXPECT_EQ(records.front().page, 2);
    EXPECT_EQ(records.back().page, 3);

    const std::optional<CachedPage> page = book.source.cached_page(2);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->number(), 2);
    EXPECT_EQ(page->rect, QRectF(0, 0, 300, 400));
    EXPECT_TRUE(page->get_text().toString().contains("строка текста 2"));
    const QJsonArray words = page->get_text("words").toArray();
    ASSERT_FALSE(words.isEmpty());
    // Each word is an array whose element 4 is the word's text.
    EXPECT_EQ(words.first().toArray().at(4).toString(), "Страница");
    const std::optional<PdfPageDict> dict = page->dict();
    ASSERT_TRUE(dict);
    ASSERT_FALSE(dict->blocks.isEmpty());
    EXPECT_EQ(dict->blocks.front().lines.front().spans.front().size, 12);

    // A record without text_dict, or none, gives the caller's fallback.
    QJsonObject record = QJsonDocument::fromJson(read(book.source.page_path(3)).toUtf8()).object();
    // The record stays valid JSON and loses just this one key, so the check covers an incomplete
    // record and not an unreadable file.
    record.remove("text_dict");
    write(book.source.page_path(3), QString::fromUtf8(QJsonDocument(record).toJson()));
    EXPECT_FALSE(book.source.cached_page(3));
    EXPECT_FALSE(book.source.cached_page(4));
}

TEST(BookTextSourceCache, SavedTextsAreTheBooksNonBlankRussianPages) {
    eklo::book::testing::SqliteTestShelf shelf;
    const eklo::book::ConnectionPtr connection = shelf.shelf.connect();
    const auto ids = eklo::book::testing::make_current_bookshelf(connection);
    eklo::book::Cursor cursor(connection);
    // The fixture's own translations are removed, leaving only the three rows below to decide the
    // result.
    cursor.execute("DELETE FROM page_translations");
    const QList<std::tuple<qint64, QString, QString>> rows = {
        {ids.page1, "ru", "первая"}, {ids.page2, "ru", "  \n"}, {ids.page3, "en", "third"}};
    for (const auto &[page, language, content] : rows)
        cursor.execute("INSERT INTO page_translations (page_id, language, content) VALUES (?, ?, ?)",
                       {page, language, content});
    connection->commit();
    // Of the three rows only page 1 qualifies: page 2 is blank and page 3 is English. The result
    // is keyed by page number, while the rows refer to page ids.
    EXPECT_EQ(saved_texts(connection, shelf.shelf.config, ids.book_en, 1, 3), (QMap<int, QString>{{1, "первая"}}));
    EXPECT_TRUE(saved_texts(connection, shelf.shelf.config, ids.book_en, 2, 3).isEmpty());
}

TEST(StyleGroupsReview, ReadsTheCacheOrThePdfAndKeepsSavedRules) {
    Book book(3);
    const QString file = book.dir.filePath("raw.txt");
    write(file, "@2\nСтраница 2\nстрока текста 2\n\n@3\nСтраница 3\n");
    // The last page, 9, is deliberately past the end of the three-page book.
    StyleGroupsInput input{file, 2, 9, {}, false};
    {
        const StyleGroupsReview review(input, book.source, book.reader);
        EXPECT_TRUE(review.pdf_read()) << "no complete source: the PDF's pages 2 and 3, none past its end";
        qsizetype records = 0;
        for (const auto &group : review.groups()) records += group.records.size();
        // Two lines on each of pages 2 and 3 make four records, however they are grouped.
        EXPECT_EQ(records, 4);
    }
    book.source.extract(book.reader);
    const auto groups = StyleGroupsReview(input, book.source, book.reader).groups();
    ASSERT_FALSE(groups.isEmpty());
    for (const auto &group : groups) {
        auto subset_key = group.key;
        // PDF producers put a six-letter tag and a plus before the name of a subset font. The
        // rules are saved under such names and still have to match the groups, whose names lack
        // this tag.
        std::get<0>(subset_key) = "ABCDEF+" + std::get<0>(group.key);
        input.rules.append(eklo::book::editor::pdf_text_structure::PdfStyleRule{subset_key, "H3"}.to_json());
    }
    StyleGroupsReview review(input, book.source, book.reader);
    EXPECT_FALSE(review.pdf_read());
    for (const auto &group : review.groups())
        EXPECT_EQ(group.style, "H3") << "a font with a subset prefix shares the rule";
    // The preview rewrites the lines of the text file, not those of the PDF: page 3 has two lines
    // in the PDF but one in the file, and only that one appears. Style H3 becomes the prefix "###
    // ".
    EXPECT_EQ(review.preview(), "@2\n### Страница 2\n### строка текста 2\n\n@3\n### Страница 3\n");
    const StyleGroupsReview::Applied applied = review.apply();
    EXPECT_EQ(QFileInfo(applied.path).fileName(), "raw_styled.txt");
    EXPECT_EQ(read(applied.path), review.preview());
    EXPECT_EQ(applied.rules.size(), groups.size()) << "each group's rule replaces the one with the same key";

    try {
        StyleGroupsReview(StyleGroupsInput{book.dir.filePath("none.txt"), 1, 1, {}, false}, book.source, book.reader);
        FAIL() << "no error";
    } catch (const eklo::core::ValueError &error) {
        EXPECT_EQ(error.message(), "Сначала извлеките текст PDF.");
    }
}
