/*
 * Imports SGF files into a book in two phases: the merge links file and every text are read and
 * checked first, then the rows are written in one transaction. _import_sgf_links_to_book drives
 * both and turns each merge or standalone file into link records for
 * _import_one_sgf_to_book_links. That function works in a fixed order: diagram, page, box,
 * placeholder removal, link. The box has to be read before the placeholders go, because a
 * placeholder link may be the row that holds it. One SgfImportResult travels through the run and
 * collects counts, messages and cleaned slots; the report and summaries are made from it
 * afterwards.
 */
#include "eklo_book/editor/slots/book_sgf_import.h"

#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/slots/book_sgf_merge.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"
#include "eklo_problems/ingest/sgf_file.h"
#include "eklo_shared/sgf/sgf_read_core.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.sgf_import"));
    return logger;
}

// Table names are joined into the SQL text because a name cannot be a bound parameter; the values
// of the statements below go through their question marks instead.
QString T(const SgfImportTarget &t, const char *table) {
    return _dgr_table_name(t.db_config, QString::fromLatin1(table));
}

QString file_name(const QString &path) { return QFileInfo(path).fileName(); }

// Python-like int(): whole numbers, reals cut toward zero, texts of digits; nothing else.
std::optional<int> whole(const QJsonValue &value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Tested before the cast, since converting a double outside int's range is undefined
        // behaviour. 3.9 gives 3 and -3.9 gives -3; -2147483648 is refused although an int could
        // hold it.
        if (!std::isfinite(d) || std::abs(d) > 2147483647.0) return std::nullopt;
        return static_cast<int>(d);
    }
    if (value.isString()) {
        bool ok = false;
        // The whole trimmed text has to be a decimal integer: " 7 " gives 7, while "3.5" and an
        // empty text leave ok false and give nullopt.
        const int n = value.toString().trimmed().toInt(&ok);
        return ok ? std::optional<int>(n) : std::nullopt;
    }
    // Null, booleans, arrays, objects and the undefined value of a missing key end here, and the
    // import then reports the link as invalid.
    return std::nullopt;
}

QString compact(const QJsonValue &value) {
    if (value.isObject()) return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray()) return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // QJsonDocument takes only an object or an array at its top, so a scalar is wrapped in a
    // one-item array and the two brackets are cut off again: [5] becomes 5, and a text keeps its
    // quotes.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// Empty entries (null, an empty text, list or object) vanish without a skipped line. A non-empty
// entry of the wrong type, such as 5 or "abc", is kept with null fields, so that the import fails
// to read its numbers and reports it by its text.
QList<SgfLinkRecord> link_records(const QJsonArray &entries) {
    QList<SgfLinkRecord> records;
    for (const QJsonValue &entry : entries) {
        SgfLinkRecord r;
        r.text = compact(entry);
        if (entry.isObject()) {
            const QJsonObject o = entry.toObject();
            if (o.isEmpty()) continue;
            r.page = o.value("page");
            r.position = o.value("position");
            // n_var wins over var, and a record with neither gets 0, the number a merge gives to
            // its base. Only the presence of the key counts: an n_var of null is taken as null,
            // does not fall back to var and makes the link invalid.
            r.n_var = o.contains("n_var") ? o.value("n_var") : o.contains("var") ? o.value("var") : QJsonValue(0);
            r.source_file = o.value("source_file").toString();
        } else if (entry.isNull() || (entry.isString() && entry.toString().isEmpty()) ||
                   (entry.isArray() && entry.toArray().isEmpty())) {
            continue;
        }
        records.append(r);
    }
    return records;
}

// Takes the merge's own links when that list has at least one entry, otherwise builds the same
// sequence from base followed by sources. The choice looks at the raw list, so links that hold
// nothing but empty entries give no records and do not lead to the fallback.
QList<SgfLinkRecord> merge_links(const QJsonObject &merge) {
    const QJsonArray links = merge.value("links").toArray();
    if (!links.isEmpty()) return link_records(links);
    QJsonArray fallback;
    if (merge.contains("base") && !merge.value("base").isNull()) fallback.append(merge.value("base"));
    for (const QJsonValue &source : merge.value("sources").toArray()) fallback.append(source);
    return link_records(fallback);
}

// The merged file as written, else the file of that name beside the merge links file.
std::optional<QString> locate(const QString &merged, const std::optional<QString> &json_path) {
    // A relative path is tried against the current directory here, before the folder of the merge
    // links file is considered.
    if (QFileInfo(merged).isFile()) return merged;
    if (json_path) {
        // Covers a folder that was moved together with its merge links file. Only the file name of
        // the recorded path is used, so /old/place/p12_3_merged.sgf is looked for as
        // p12_3_merged.sgf next to the JSON file.
        const QString beside = QFileInfo(*json_path).dir().filePath(QFileInfo(merged).fileName());
        if (QFileInfo(beside).isFile()) return beside;
    }
    return std::nullopt;
}

// Runs an INSERT and gives the new row's key. PostgreSQL returns it as a result row through
// RETURNING, the other branch asks the cursor for its last row id. The key is joined into the SQL,
// so it must be a column name fixed in the code and not a value from the input.
qint64 insert_returning(const SgfImportTarget &t, const QString &sql, const QVariantList &values, const char *key) {
    if (t.cursor.connection().is_postgresql())
        return t.cursor.execute(sql + " RETURNING " + key, values).fetchone().value()[0].toLongLong();
    return t.cursor.execute(sql, values).lastrowid().toLongLong();
}

// A negative row count becomes 0, so that it cannot lower the totals it is added to.
int deleted_count(const Cursor &cursor) { return int(std::max<qint64>(0, cursor.rowcount())); }

} // namespace

// A diagram is recognised by book and name only, so importing a file again replaces its text and
// size in place, and links to its diagram_id stay valid. The type is not part of the search: a row
// of another type with that name is taken over and becomes a merged SGF. Of several rows with the
// name the lowest id is used and the others are left alone. The bool is true for a new row.
std::pair<qint64, bool> _import_book_sgf_get_or_create_diagram(const SgfImportTarget &t, const QString &dia_name,
                                                               const QString &sgf_text, int width, int height) {
    const auto row = t.cursor
                         .execute("SELECT diagram_id FROM " + T(t, "book_diagrams") +
                                      " WHERE book_id = ? AND dia_name = ? ORDER BY diagram_id LIMIT 1",
                                  {t.book_id, dia_name})
                         .fetchone();
    if (row) {
        const qint64 id = (*row)[0].toLongLong();
        // base_language and board_part keep what they had; only the insert below gives them
        // values.
        t.cursor.execute("UPDATE " + T(t, "book_diagrams") +
                             " SET sgf = ?, w = ?, h = ?, diagram_type = ? WHERE diagram_id = ?",
                         {sgf_text, width, height, QString::fromLatin1(MERGED_SGF_TYPE), id});
        return {id, false};
    }
    const qint64 id = insert_returning(
        t,
        "INSERT INTO " + T(t, "book_diagrams") +
            " (book_id, sgf, base_language, dia_name, board_part, w, h, diagram_type) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {t.book_id, sgf_text, QStringLiteral("en"), dia_name, QStringLiteral("arbitrary"), width, height,
         QString::fromLatin1(MERGED_SGF_TYPE)},
        "diagram_id");
    return {id, true};
}

// Turns the page number of a link or file name into the key that page_diagram_links uses. On
// nullopt the caller skips that one link and goes on.
std::optional<qint64> _import_book_sgf_get_page_id(const SgfImportTarget &t, int page_number) {
    const auto row = t.cursor
                         .execute("SELECT page_id FROM " + T(t, "book_pages") +
                                      " WHERE book_id = ? AND page_number = ?",
                                  {t.book_id, page_number})
                         .fetchone();
    if (!row || (*row)[0].isNull()) return std::nullopt;
    return (*row)[0].toLongLong();
}

// The box is taken from a link already on the slot, whatever its diagram's type, with the lowest
// n_var first and then the lowest link_id. A slot without any link row therefore cannot receive a
// diagram. One null or non-finite coordinate rejects the box; the next row is not tried.
std::optional<SlotBox> _import_book_sgf_find_position_coords(const SgfImportTarget &t, qint64 page_id, int position) {
    const auto row = t.cursor
                         .execute("SELECT x0, y0, x1, y1 FROM " + T(t, "page_diagram_links") +
                                      " WHERE page_id = ? AND position_on_page = ? ORDER BY n_var, link_id LIMIT 1",
                                  {page_id, position})
                         .fetchone();
    if (!row) return std::nullopt;
    qint64 v[4];
    for (int i = 0; i < 4; ++i) {
        if ((*row)[i].isNull()) return std::nullopt;
        bool ok = false;
        const double d = (*row)[i].toDouble(&ok);
        if (!ok || !std::isfinite(d)) return std::nullopt;
        v[i] = static_cast<qint64>(d); // the fraction cut off
    }
    return SlotBox{v[0], v[1], v[2], v[3]};
}

// Only links to diagrams of the placeholder type go, so variations imported earlier stay on the
// slot. The placeholder diagrams themselves remain until the orphan sweep at the end of the run,
// since a link of another slot may still point at them.
int _import_book_sgf_remove_position_placeholders(const SgfImportTarget &t, qint64 page_id, int position) {
    t.cursor.execute("DELETE FROM " + T(t, "page_diagram_links") +
                         " WHERE page_id = ? AND position_on_page = ? AND diagram_id IN (SELECT diagram_id FROM " +
                         T(t, "book_diagrams") + " WHERE diagram_type = ?)",
                     {page_id, position, QStringLiteral("markup_placeholder")});
    return deleted_count(t.cursor);
}

// Has to run after the links are written, because only then is it settled which placeholder
// diagrams lost their last link. It also takes those of this book that were without a link before
// the run began.
int _import_book_sgf_remove_orphan_placeholders(const SgfImportTarget &t) {
    // The inner IS NOT NULL matters: in SQL, NOT IN over a list that contains a NULL is never
    // true, so a single link without a diagram would keep every orphan.
    t.cursor.execute("DELETE FROM " + T(t, "book_diagrams") +
                         " WHERE book_id = ? AND diagram_type = ? AND diagram_id NOT IN (SELECT diagram_id FROM " +
                         T(t, "page_diagram_links") + " WHERE diagram_id IS NOT NULL)",
                     {t.book_id, QStringLiteral("markup_placeholder")});
    return deleted_count(t.cursor);
}

// Leaves exactly one link for a page, position and n_var. With link rows 5, 8 and 9 there, 8 and 9
// are deleted, 5 is pointed at the new diagram and box, and the result is {true, 2}; with no row
// one is inserted and the result is {false, 0}.
std::pair<bool, int> _import_book_sgf_upsert_link(const SgfImportTarget &t, qint64 page_id, qint64 diagram_id,
                                                  int position, int n_var, const SlotBox &c) {
    // All ids are fetched before the loop, because its deletes run on the same cursor.
    const QList<Row> rows = t.cursor
                                .execute(
                                    "SELECT link_id FROM " + T(t, "page_diagram_links") +
                                        " WHERE page_id = ? AND position_on_page = ? AND n_var = ? ORDER BY link_id",
                                    {page_id, position, n_var})
                                .fetchall();
    if (rows.isEmpty()) {
        t.cursor.execute("INSERT INTO " + T(t, "page_diagram_links") +
                             " (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                         {page_id, diagram_id, position, n_var, c.x0, c.y0, c.x1, c.y1});
        return {false, 0};
    }
    const qint64 kept = rows[0][0].toLongLong();
    int deleted = 0;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        t.cursor.execute("DELETE FROM " + T(t, "page_diagram_links") + " WHERE link_id = ?", {rows[i][0]});
        deleted += deleted_count(t.cursor);
    }
    t.cursor.execute("UPDATE " + T(t, "page_diagram_links") +
                         " SET diagram_id = ?, x0 = ?, y0 = ?, x1 = ?, y1 = ? WHERE link_id = ?",
                     {diagram_id, c.x0, c.y0, c.x1, c.y1, kept});
    return {true, deleted};
}

// Writes one file: the diagram row first, since each link needs its id, then the links one by one.
// A link that fails adds a skipped line and the next one is tried, so a file whose links all fail
// still leaves its diagram row created or updated.
void _import_one_sgf_to_book_links(const SgfImportTarget &t, const QString &sgf_path, const QString &sgf_text,
                                   const QList<SgfLinkRecord> &links, int width, int height, SgfImportResult &result) {
    const QString name = file_name(sgf_path);
    // The name is the file name without its last suffix, so p12_3_merged.sgf is stored as
    // p12_3_merged. The folder plays no part: files of the same name from two folders share one
    // diagram row.
    const auto [diagram_id, created] = _import_book_sgf_get_or_create_diagram(t, QFileInfo(sgf_path).completeBaseName(),
                                                                              sgf_text, width, height);
    ++(created ? result.diagrams_created : result.diagrams_reused);
    for (const SgfLinkRecord &link : links) {
        const auto page = whole(link.page), position = whole(link.position), n_var = whole(link.n_var);
        if (!page || !position || !n_var) {
            result.skipped.append(name + ": invalid link " + link.text);
            continue;
        }
        const auto page_id = _import_book_sgf_get_page_id(t, *page);
        if (!page_id) {
            result.skipped.append(QStringLiteral("%1: page %2 not found").arg(name).arg(*page));
            continue;
        }
        // Must stay before the placeholder removal. For the first variation of a slot the box may
        // come from the placeholder; for the second the placeholder is gone, and the box comes
        // from the link just written for the first.
        const auto coords = _import_book_sgf_find_position_coords(t, *page_id, *position);
        if (!coords) {
            result.skipped.append(QStringLiteral("%1: page %2, position %3 has no markup coordinates")
                                      .arg(name)
                                      .arg(*page)
                                      .arg(*position));
            continue;
        }
        // A slot is cleaned once per run, however many variations land on it. The set lives in the
        // result, so it holds across all merges and standalone files.
        if (!result.cleaned_slots.contains({*page_id, *position})) {
            result.placeholders_removed += _import_book_sgf_remove_position_placeholders(t, *page_id, *position);
            result.cleaned_slots.insert({*page_id, *position});
        }
        const auto [updated, duplicates] = _import_book_sgf_upsert_link(t, *page_id, diagram_id, *position, *n_var,
                                                                        *coords);
        result.duplicate_links_removed += duplicates;
        ++(updated ? result.links_updated : result.links_inserted);
        result.imported.append(
            QStringLiteral("%1 -> page %2, position %3, Var %4").arg(name).arg(*page).arg(*position).arg(*n_var));
    }
}

// All input is read and checked before a connection exists, so a broken JSON file, an empty job or
// a declined board question changes nothing and holds no lock. Files that cannot be decoded and
// links that find no slot end up in skipped, while structural and database errors end the run by
// exception.
SgfImportResult _import_sgf_links_to_book(const SgfImportRequest &request) {
    if (!request.book_id) throw core::ValueError(QStringLiteral("No current book is selected."));
    const std::optional<QString> &json_path = request.json_path;
    if (json_path && !QFileInfo(*json_path).isFile())
        throw core::ValueError(QStringLiteral("JSON file does not exist: %1").arg(*json_path));

    SgfImportResult result;
    QJsonArray merges;
    // Normalised paths that the JSON file already speaks for: the merged results and the source
    // files of their links. The folder scan leaves them out, so that a variation contained in a
    // merged file is not imported once more as variation 0 of its slot.
    QSet<QString> named;
    if (json_path) {
        QJsonParseError error{};
        QByteArray bytes = core::read_file_bytes(*json_path);
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.mid(3);
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError)
            throw core::ValueError(
                QStringLiteral("The merge links file is not valid JSON: %1 (%2)").arg(*json_path, error.errorString()));
        if (!document.isObject())
            throw core::ValueError(
                QStringLiteral("The merge links file does not hold a JSON object: %1").arg(*json_path));
        const QJsonValue list = document.object().value("merges");
        // A missing or null merges counts as an empty list, which still lets standalone files
        // through. Other types are refused here, because toArray below would silently turn them
        // into an empty list.
        if (!list.isUndefined() && !list.isNull() && !list.isArray())
            throw core::ValueError(
                QStringLiteral("The merge links file's \"merges\" is not a list: %1").arg(*json_path));
        merges = list.toArray();
        for (const QJsonValue &merge : merges) {
            const QJsonObject o = merge.toObject();
            if (o.value("merged_sgf").isString())
                named.insert(_normalize_book_sgf_merge_path(o.value("merged_sgf").toString()));
            for (const QJsonValue &link : o.value("links").toArray()) {
                const QJsonValue source = link.toObject().value("source_file");
                if (source.isString()) named.insert(_normalize_book_sgf_merge_path(source.toString()));
            }
        }
    }
    QStringList standalone;
    if (request.sgf_dir) {
        const QDir folder(*request.sgf_dir);
        // Hidden files and suffixes in any case, such as .SGF, are taken; subfolders are not
        // entered.
        for (const QFileInfo &info : folder.entryInfoList(QDir::Files | QDir::Hidden))
            if (info.suffix().compare(QStringLiteral("sgf"), Qt::CaseInsensitive) == 0) {
                const QString path = folder.filePath(info.fileName());
                if (!named.contains(_normalize_book_sgf_merge_path(path))) standalone.append(path);
            }
        // The order also decides who keeps a shared slot: standalone files all write variation 0,
        // so with p12_3.sgf and p12_3_b.sgf the second, sorted later, ends up with the link.
        standalone = merge_ordered(standalone);
    }
    if (merges.isEmpty() && standalone.isEmpty())
        throw core::ValueError(QStringLiteral("Nothing to import: no JSON merges and no standalone SGF files."));

    // Every text decoded and its board confirmed before the database is opened. A file that
    // cannot be decoded or holds no game tree is reported and left out; the rest go on.
    QMap<QString, QString> texts; // path -> decoded text
    QStringList failed;
    const auto decode = [&](const QString &path) {
        // Two merges may name the same file. A path that was read or has failed before is not
        // tried again, so its error is reported once.
        if (texts.contains(path) || failed.contains(path)) return;
        try {
            const QString text = problems::read_sgf_file(path).text;
            if (shared::read_sgf_trees(text, {}, 1).empty())
                throw core::ValueError(QStringLiteral("no SGF game tree found"));
            texts.insert(path, text);
        } catch (const std::exception &e) {
            failed.append(path);
            result.skipped.append(file_name(path) + ": " + QString::fromUtf8(e.what()));
        }
    };
    for (const QJsonValue &merge : merges) {
        const QJsonValue merged = merge.toObject().value("merged_sgf");
        // No message here: the import loop below goes through the same merges and reports the
        // missing names and files itself.
        if (!merged.isString() || merged.toString().isEmpty()) continue;
        if (const auto path = locate(merged.toString(), json_path)) decode(*path);
    }
    for (const QString &path : standalone) decode(path);
    // Asked once, with the texts that could be decoded; a file named by two merges counts once, as
    // texts is keyed by path. An exception leaves here before the progress window and the
    // connection exist.
    if (request.confirm_board_sizes) request.confirm_board_sizes(texts.values());

    // Skipped items are part of the total too, because advance runs once for every merge and file
    // the loops get through.
    const int total = int(merges.size() + standalone.size());
    SgfImportProgress progress;
    if (request.progress_factory) progress = request.progress_factory(total);
    int done = 0;
    const auto advance = [&](const QString &note) {
        ++done;
        if (progress.update) progress.update(done, int(result.imported.size()), int(result.skipped.size()), note);
    };
    const auto cancelled = [&] { return progress.cancelled && progress.cancelled(); };
    // Errors of the progress window are swallowed. This also runs in the catch below, where a
    // second exception would replace the one being reported, and after the commit, where it would
    // make a finished import look failed.
    const auto finish = [&] {
        try {
            if (progress.update)
                progress.update(total, int(result.imported.size()), int(result.skipped.size()),
                                result.cancelled ? QStringLiteral("Batch import cancelled")
                                                 : QStringLiteral("Batch import finished"));
            if (progress.finish) progress.finish();
        } catch (...) {
        }
    };

    try {
        BooksConnection books = request.open_connection ? request.open_connection()
                                                        : _viewer_open_books_connection(10.0);
        // Declared before the transaction and so destroyed after it: when an exception unwinds the
        // block, the transaction ends while the connection is still open. An exception leaving a
        // destructor would end the program, so errors on closing are dropped.
        struct Closer {
            BooksConnection &books;
            ~Closer() {
                try {
                    _viewer_close_books_connection(books);
                } catch (...) {
                }
            }
        } closer{books};
        // Ends a transaction the connection may already be in, since SQLite refuses BEGIN
        // IMMEDIATE inside an open one.
        if (books.connection->in_transaction()) books.connection->commit();
        Transaction tx(books.connection, TransactionLock::Immediate);
        Cursor cursor = books.connection->cursor();
        // Checked ahead of the first write, so that a database with another schema fails with one
        // plain message and not at whichever statement needs the table first.
        for (const char *table : {"book_pages", "book_diagrams", "page_diagram_links"})
            if (!_viewer_table_exists(cursor, QString::fromLatin1(table), books.config))
                throw core::RuntimeError(QStringLiteral(
                    "Import requires the new book schema: book_pages, book_diagrams, page_diagram_links."));
        // The target holds references to the cursor and the config, so it must not outlive this
        // block.
        const SgfImportTarget target{cursor, books.config, *request.book_id};

        for (qsizetype i = 0; i < merges.size(); ++i) {
            // Cancelling is looked at between items, not inside a file's links. It is no error:
            // the loop is left normally, the orphan sweep and the commit still run, and the items
            // done so far stay in the book.
            if (cancelled()) {
                result.cancelled = true;
                break;
            }
            const QJsonObject merge = merges[i].toObject();
            const QJsonValue merged = merge.value("merged_sgf");
            if (!merged.isString() || merged.toString().isEmpty()) {
                result.skipped.append(QStringLiteral("merge #%1: missing merged_sgf").arg(i + 1));
                advance(QStringLiteral("Skipped merge #%1").arg(i + 1));
                continue;
            }
            const auto path = locate(merged.toString(), json_path);
            if (!path) {
                result.skipped.append(merged.toString() + ": SGF file not found");
                advance("Missing " + file_name(merged.toString()));
                continue;
            }
            // A path without a text failed while decoding and has its skipped line already, so it
            // only counts as progress here.
            if (texts.contains(*path))
                _import_one_sgf_to_book_links(target, *path, texts.value(*path), merge_links(merge), request.width,
                                              request.height, result);
            advance("Imported " + file_name(*path));
        }
        for (const QString &path : standalone) {
            if (result.cancelled) break;
            if (cancelled()) {
                result.cancelled = true;
                break;
            }
            // A standalone file is placed by its name alone: p12_3.sgf goes to page 12, position
            // 3.
            const BookDiagramRef ref = _book_diagram_ref_from_path(path);
            if (!ref.page || !ref.position) {
                result.skipped.append(file_name(path) + ": cannot parse page/position from filename");
            } else if (texts.contains(path)) {
                const qsizetype before = result.imported.size();
                // The text can stay empty: it is printed for an invalid link only, and whole
                // accepts all three of these ints.
                SgfLinkRecord link{*ref.page, *ref.position, 0, path, QString()};
                _import_one_sgf_to_book_links(target, path, texts.value(path), {link}, request.width, request.height,
                                              result);
                // Counted only when the link was written; a missing page or box leaves the
                // imported list at its old length.
                if (result.imported.size() > before) ++result.standalone_imported;
            }
            advance("Imported " + file_name(path));
        }
        result.orphan_placeholders_removed += _import_book_sgf_remove_orphan_placeholders(target);
        tx.commit();
    } catch (const std::exception &e) {
        // The locals of the try block are destroyed by now, so the transaction has ended and the
        // connection is closed before the window is told to finish. The bare throw passes the
        // exception on with its own type.
        log().error(QStringLiteral("[BOOK_SGF_IMPORT] Rolled back: %1").arg(QString::fromUtf8(e.what())));
        finish();
        throw;
    }
    finish();
    return result;
}

// The anchor is read as a file path: /data/links.json puts the report into /data. A folder given
// without a slash at its end would put it into that folder's parent.
QString _write_book_sgf_import_report(const QString &report_anchor, const SgfImportResult &r,
                                      const std::optional<qint64> &book_id, const QDateTime &now) {
    const QString folder = QFileInfo(report_anchor).absolutePath();
    QDir().mkpath(folder);
    // The name is exact to the second, so two reports in one folder within the same second share
    // it.
    const QString path = QDir(folder).filePath("import_sgf_to_book_report_" +
                                               now.toString(QStringLiteral("yyyyMMdd_HHmmss")) + ".txt");
    QStringList lines{QStringLiteral("Import SGF diagrams into book"),
                      QStringLiteral("============================="),
                      "Created: " + now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")),
                      "Book ID: " + (book_id ? QString::number(*book_id) : QString()),
                      "Source: " + report_anchor,
                      QString(),
                      QStringLiteral("Diagrams created: %1").arg(r.diagrams_created),
                      QStringLiteral("Diagrams reused: %1").arg(r.diagrams_reused),
                      QStringLiteral("Links inserted: %1").arg(r.links_inserted),
                      QStringLiteral("Links updated: %1").arg(r.links_updated),
                      QStringLiteral("Standalone SGF imported: %1").arg(r.standalone_imported),
                      QStringLiteral("Placeholder links removed: %1").arg(r.placeholders_removed),
                      QStringLiteral("Orphan placeholders removed: %1").arg(r.orphan_placeholders_removed),
                      QStringLiteral("Duplicate links removed: %1").arg(r.duplicate_links_removed),
                      QStringLiteral("Cancelled: %1").arg(r.cancelled ? "True" : "False"),
                      QStringLiteral("Skipped: %1").arg(r.skipped.size()),
                      QString(),
                      QStringLiteral("Imported links:")};
    for (const QString &line : r.imported) lines.append("- " + line);
    lines << QString() << QStringLiteral("Skipped:");
    for (const QString &line : r.skipped) lines.append("- " + line);
    // The empty last item makes join end the text with a line break.
    lines.append(QString());
    core::write_file_atomic(path, lines.join(u'\n').toUtf8());
    return path;
}

namespace {

// Shows at most six entries: nine skipped ones give six lines and "... and 3 more". An empty list
// adds nothing, not even the heading.
void skipped_preview(QStringList &lines, const QStringList &skipped) {
    if (skipped.isEmpty()) return;
    lines << QString() << QStringLiteral("Skipped preview:");
    for (qsizetype i = 0; i < skipped.size() && i < 6; ++i) lines.append("- " + skipped[i]);
    if (skipped.size() > 6) lines.append(QStringLiteral("... and %1 more").arg(skipped.size() - 6));
}

} // namespace

// The import leaves report_path empty, so the caller has to write the report and store its path in
// the result before asking for this text.
QString merged_links_import_summary(const SgfImportResult &r) {
    QStringList lines{QStringLiteral("Merged SGF links imported."),
                      QString(),
                      QStringLiteral("Diagrams created: %1").arg(r.diagrams_created),
                      QStringLiteral("Diagrams reused: %1").arg(r.diagrams_reused),
                      QStringLiteral("Links inserted: %1").arg(r.links_inserted),
                      QStringLiteral("Links updated: %1").arg(r.links_updated),
                      QStringLiteral("Skipped: %1").arg(r.skipped.size()),
                      QString(),
                      "Report: " + r.report_path};
    skipped_preview(lines, r.skipped);
    return lines.join(u'\n');
}

// Being cancelled changes only the first line, since a cancelled run keeps its finished items and
// the counts below are real. Like the other summary it needs report_path set beforehand.
QString folder_import_summary(const QString &folder, const std::optional<QString> &json_path,
                              const SgfImportResult &r) {
    QStringList lines{r.cancelled ? QStringLiteral("Batch import cancelled.")
                                  : QStringLiteral("Batch import finished."),
                      QString(),
                      "Folder: " + folder,
                      "JSON links: " + json_path.value_or(QStringLiteral("not used")),
                      QString(),
                      QStringLiteral("Diagrams created: %1").arg(r.diagrams_created),
                      QStringLiteral("Diagrams reused: %1").arg(r.diagrams_reused),
                      QStringLiteral("Links inserted: %1").arg(r.links_inserted),
                      QStringLiteral("Links updated: %1").arg(r.links_updated),
                      QStringLiteral("Standalone SGF imported: %1").arg(r.standalone_imported),
                      QStringLiteral("Placeholder links removed: %1").arg(r.placeholders_removed),
                      QStringLiteral("Orphan placeholders removed: %1").arg(r.orphan_placeholders_removed),
                      QStringLiteral("Duplicate links removed: %1").arg(r.duplicate_links_removed),
                      QStringLiteral("Skipped: %1").arg(r.skipped.size()),
                      QString(),
                      "Report: " + r.report_path};
    skipped_preview(lines, r.skipped);
    return lines.join(u'\n');
}

} // namespace eklo::book
