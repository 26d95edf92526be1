/*
 * Connects the rule engine to real texts: it names the journal files, runs the automatic rules
 * over one text, joins a book's pages from the database into one text and builds the callbacks for
 * a regular text file. The automatic run goes from load_rules through scan to apply_changes, and
 * keeps its journal beside the result for a later undo. The page markers put in by whole_book_text
 * are the ones scan reads back to tell which page a match is on.
 */
#include "eklo_book/text/ocr_dictionary_integration.h"

#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/text/ocr_dictionary_file.h"
#include "eklo_book/text/ocr_dictionary_scan.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFileInfo>

namespace eklo::book {

QString ocr_page_journal_path(const QString &dictionary_path, const QString &book_id, int page,
                              const QString &language) {
    return QDir(QFileInfo(dictionary_path).absolutePath())
        .filePath(QStringLiteral("book_text_ocr_history/book%1-page%2-%3.json").arg(book_id).arg(page).arg(language));
}

// The full name is kept, so "a.txt" and "a.md" in one folder have separate journals.
QString ocr_regular_journal_path(const QString &text_file) { return text_file + QStringLiteral(".ocr-history.json"); }

QString automatic(const QString &source, const QString &path, const QString &book_id, const QString &language,
                  const QString &history, int page) {
    using namespace ocr_dictionary;
    const QList<Rule> rules = load_rules(path);
    QList<Hit> automatic_places;
    // Places marked "ask" or "ignore" are left out, so a conflict between rules is never settled
    // here.
    for (const Hit &h : scan(source, rules, book_id, language, page))
        if (h.action == QStringLiteral("auto")) automatic_places.append(h);
    if (automatic_places.isEmpty()) return source;
    const auto [text, journal] = apply_changes(source, automatic_places);
    if (journal.edits.isEmpty()) return source;
    // The journal is written before the text is returned: if writing throws, the caller gets no
    // changed text that lacks its undo record.
    if (!history.isEmpty()) write_journal(history, journal);
    return text;
}

QString whole_book_text(const QList<QPair<int, QString>> &pages) {
    QStringList parts;
    // Pages 1 "A" and 2 "B" give "@1\nA\n\n@2\nB". The marker must stand alone on its line to be
    // recognised by scan. The text is joined with + and not through arg, so a "%1" inside it stays
    // untouched.
    for (const auto &[page, text] : pages) parts << QStringLiteral("@%1\n").arg(page) + text;
    return parts.join(QStringLiteral("\n\n"));
}

QString book_source(qint64 book_id, const QString &language) {
    return on_books_connection([&](BooksConnection &books) {
        const ConnectionPtr &c = books.connection;
        const bool pg = c->is_postgresql();
        const QString schema = pg ? _viewer_pg_schema(books.config) : QString();
        const QString pages = pg ? qualified_table(schema, QStringLiteral("book_pages")) : QStringLiteral("book_pages");
        const QString texts = pg ? qualified_table(schema, QStringLiteral("page_translations"))
                                 : QStringLiteral("page_translations");
        Cursor probe = c->cursor();
        const QString column = _viewer_column_exists(probe, QStringLiteral("page_translations"),
                                                     QStringLiteral("content"), books.config)
                                   ? QStringLiteral("content")
                                   : QStringLiteral("page_text");
        const QString p = pg ? QStringLiteral("%s") : QStringLiteral("?");
        // %4 occurs twice and both become the driver's placeholder, so the bound values must stay
        // in the order book, language. The inner join drops pages without a text in the language,
        // while a NULL text still gives a marker with an empty page.
        const QList<Row> rows = c->execute(QStringLiteral("SELECT bp.page_number, pt.%1 FROM %2 bp JOIN %3 pt ON "
                                                          "pt.page_id = bp.page_id WHERE bp.book_id = %4 AND "
                                                          "pt.language = %4 ORDER BY bp.page_number")
                                               .arg(column, pages, texts, p),
                                           {book_id, language})
                                    .fetchall();
        QList<QPair<int, QString>> out;
        for (const Row &row : rows) out.append({row[0].toInt(), row[1].isNull() ? QString() : row[1].toString()});
        return whole_book_text(out);
    });
}

QString regular_language(const QString &choice) {
    const QString code = choice.trimmed().toLower();
    static const QStringList known{"ru", "uk", "en", "ja", "zh", "ko"};
    // " EN " gives "en"; "english" gives "ru".
    return known.contains(code) ? code : QStringLiteral("ru");
}

OcrContext regular_text_context(const QString &book_id, const QString &language, std::function<QString()> chosen_file,
                                std::function<QString()> whole_book) {
    // The file name is fixed once here for the write target and the journal path, whereas source
    // asks for the current choice at each call. Without the comparison in write, text read from a
    // newly chosen file could overwrite the one opened first.
    const QString opened = chosen_file();
    OcrContext context;
    context.book_id = book_id;
    context.language = language;
    context.source = [chosen_file] {
        const QString file = chosen_file();
        if (file.isEmpty() || !QFileInfo(file).isFile())
            throw core::ValueError(QStringLiteral("Сначала извлеките текст или выберите текстовый файл"));
        return QString::fromUtf8(core::read_file_bytes(file));
    };
    context.write = [chosen_file, opened](const QString &text) {
        if (chosen_file() != opened)
            throw core::ValueError(QStringLiteral("Выбран другой файл. Откройте словарь заново."));
        const QString temp = core::write_temp_beside(opened + QStringLiteral(".ocr"), text.toUtf8());
        core::commit_temp_file(temp, opened);
    };
    context.journal_path = ocr_regular_journal_path(opened);
    context.book_source = std::move(whole_book);
    return context;
}

} // namespace eklo::book
