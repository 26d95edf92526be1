// The sample bookshelf's printed books read back through the whole text road: each page extracted
// outside its diagram boxes, cleaned, and imported into a copy of the bookshelf whose page texts
// were emptied; the imported texts are compared word by word with the stored ones (diagram tokens
// read as their labels, mark tokens, paragraph prefixes and emphasis left out). Differences are
// printed. Differences are printed.
#include "eklo_book/db/connection.h"
#include "eklo_book/editor/wud_text/page_extraction.h"
#include "eklo_book/editor/wud_text/page_text_import.h"
#include "eklo_book/editor/wud_text/text_cleaning.h"
#include "eklo_book/editor/wud_text/text_work_files.h"
#include "eklo_core/sequence_matcher.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::editor::wud_text;

namespace {

// Reduces a page text to bare words, so that markup cannot count as a difference. The order
// matters: diagram tokens turn into their labels first, because the next pattern drops whole @...@
// tokens and would take the labels with them. "@DIAGRAM12:Задача 3@" gives the two words "Задача"
// and "3", while another token such as "@7@" leaves nothing.
QStringList words(QString text) {
    text.replace(QRegularExpression(QStringLiteral("@DIAGRAM\\d+:([^@\\n]*)@")), QStringLiteral("\\1"));
    text.remove(QRegularExpression(QStringLiteral("@[^@\\n]*@")));
    // The prefix must be followed by white space to go: "## Форма 1" loses its "##", but "#5"
    // stays a word.
    text.remove(QRegularExpression(QStringLiteral("(?m)^\\s*(?:\\[[A-Z0-9]+\\]|#{1,6}|>)\\s")));
    text.remove(QRegularExpression(QStringLiteral("[*_`\\x{E000}]")));
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Words in the same order, and words at all (order left aside).
double ratio(const QStringList &a, const QStringList &b) {
    // Two empty lists count as equal; without this the division below would be 0 by 0. If just one
    // list is empty the result is 0.
    if (a.isEmpty() && b.isEmpty()) return 1.0;
    qsizetype same = 0;
    for (const eklo::core::MatchingBlock &block : eklo::core::matching_blocks(a, b)) same += block.size;
    // Twice the matched words over the words of both lists: 4 words against 5, with 4 matched in
    // order, give 8/9, about 0.889. The result is 1 only when the lists are identical.
    return 2.0 * double(same) / double(a.size() + b.size());
}

// Counts common words as a multiset. A match uses up one occurrence, so a repeated word counts no
// more often than both lists hold it: {x, x, y} against {x, y, y} matches one x and one y, giving
// 4/6. The result is never below ratio() for the same lists, and the gap between the two shows how
// much has merely moved.
double overlap(const QStringList &a, const QStringList &b) {
    if (a.isEmpty() && b.isEmpty()) return 1.0;
    QHash<QString, int> counts;
    for (const QString &w : a) ++counts[w];
    qsizetype same = 0;
    for (const QString &w : b)
        if (counts.value(w) > 0) {
            --counts[w];
            ++same;
        }
    return 2.0 * double(same) / double(a.size() + b.size());
}

} // namespace

TEST(SampleShelfRoundTrip, PrintedPagesGiveBackTheStoredTexts) {
    const QString shelf = QStringLiteral(EKLO_SAMPLE_BOOKSHELF);
    QTemporaryDir dir;
    const QString copy = dir.filePath("bookshelf.db");
    ASSERT_TRUE(QFile::copy(shelf, copy));
    // The original shelf is only queried here. Deletes and imports go to the copy in the temporary
    // directory, so a run leaves the sample as it was.
    ConnectionPtr original = Connection::open_sqlite(shelf);
    ConnectionPtr target = Connection::open_sqlite(copy);
    const std::optional<DatabaseConfig> config = DatabaseConfig::create_sqlite(copy);
    Cursor cursor(original);
    cursor.execute("SELECT book_id, pdf_path, primary_language, password FROM books ORDER BY book_id");
    // The rows are taken out in full because the same cursor runs the stored-text query inside the
    // loop.
    const QList<Row> books = cursor.fetchall();
    ASSERT_FALSE(books.isEmpty());
    int pages = 0;
    for (const Row &book : books) {
        const qint64 id = book[0].toLongLong();
        // The language chosen here also selects the rows to delete, the rows to import and the
        // rows to compare, so it has to stay one value for the whole book.
        const QString language = book[2].toString().isEmpty() ? QStringLiteral("en") : book[2].toString();
        RangeTextSource::Options options;
        // PDF paths are resolved against the sample shelf's own folder, not the copy's: only the
        // database was copied.
        options.pdf_path = QFileInfo(shelf).dir().filePath(book[1].toString());
        options.password = book[3].toString();
        options.boxes = [&](int first, int last) {
            QMap<int, QList<QRectF>> boxes;
            Cursor links(original);
            links.execute("SELECT p.page_number, l.x0, l.y0, l.x1, l.y1 FROM page_diagram_links l JOIN book_pages p "
                          "ON p.page_id = l.page_id WHERE p.book_id = ? AND p.page_number BETWEEN ? AND ? "
                          "AND l.x0 IS NOT NULL",
                          {id, first, last});
            for (const Row &row : links.fetchall())
                boxes[row[0].toInt()] << QRectF(QPointF(row[1].toDouble(), row[2].toDouble()),
                                                QPointF(row[3].toDouble(), row[4].toDouble()));
            return boxes;
        };
        const RangeTextSource source(options);
        const QList<std::pair<int, QString>> cleaned = parse_extra_text_blocks(
            clean_text_blocks(source.extract(1, source.page_count()), {true, false, true}));
        Cursor clear(target);
        // Without this delete, a page that the import passes over would still hold its stored text
        // and compare as a perfect match. The commit comes before the import so that the emptied
        // state is in the database by then.
        clear.execute("DELETE FROM page_translations WHERE language = ? AND page_id IN "
                      "(SELECT page_id FROM book_pages WHERE book_id = ?)",
                      {language, id});
        target->commit();
        ImportOptions import;
        import.link_diagram_titles = import.extra_text_diagram_links = import.normalize_stone_references = true;
        ImportWindow window;
        window.book_id = id;
        window.open_page = [&](int page) { return open_caption_page(options.pdf_path, options.password, page); };
        write_extra_text_blocks_to_db(target, config, cleaned, language, import, window);
        for (const auto &[page, text] : cleaned) {
            Q_UNUSED(text);
            const QString sql = "SELECT t.content FROM page_translations t JOIN book_pages p ON p.page_id = t.page_id "
                                "WHERE p.book_id = ? AND p.page_number = ? AND t.language = ?";
            cursor.execute(sql, {id, page, language});
            const auto stored = cursor.fetchone();
            // Pages whose stored text is missing or blank have nothing to compare with and do not
            // count towards `pages`.
            if (!stored || (*stored)[0].toString().trimmed().isEmpty()) continue;
            Cursor read(target);
            read.execute(sql, {id, page, language});
            const QStringList imported = words(read.fetchone().value_or(Row())[0].toString());
            const QStringList expected = words((*stored)[0].toString());
            const double in_order = ratio(imported, expected), at_all = overlap(imported, expected);
            ++pages;
            // Order is only reported, words are enforced: a paragraph that moved lowers in_order
            // and gets printed, but leaves at_all at 1. The test fails when at_all drops under
            // 0.85, for example with 84 common words in two texts of 100.
            if (in_order < 0.999)
                std::printf("book %lld page %d (%s): %.3f of the words in order, %.3f at all\n  imported: %s\n  "
                            "stored:   %s\n",
                            static_cast<long long>(id), page, qPrintable(language), in_order, at_all,
                            qPrintable(imported.join(u' ').left(240)), qPrintable(expected.join(u' ').left(240)));
            EXPECT_GE(at_all, 0.85) << "book " << id << " page " << page;
        }
    }
    // Guards against an empty success, where nearly all pages were skipped above and nothing was
    // really compared.
    EXPECT_GE(pages, 10);
    original->close();
    target->close();
}
