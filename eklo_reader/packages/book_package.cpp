/*
 * Packs one book of a bookshelf into an archive and merges such an archive into another bookshelf.
 * Both directions attach the database they read from as "pkg" and walk one shared list of tables,
 * whose order puts tables before those that hold their keys. Packing copies table definitions and
 * rows into a new database, moves the PDF out into its own file, hashes both and replaces the
 * output at the end. Importing goes from manifest to extraction, checksums and a trial read of the
 * database, and then deletes the old copy and inserts the new one in a single transaction.
 */
#include "eklo_reader/packages/book_package.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"
#include "eklo_reader/data/sql_session.h"
#include "eklo_reader/packages/package_archive.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace eklo::reader {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger("eklo.reader.packages");
    return logger;
}

QString invalid(const QString &reason) { return "Not a valid book package: " + reason; }

// The hash reads from the open device, so a large PDF is not loaded whole. The result is
// lower-case hex, which is why the import lowers the manifest's value before comparing.
QString file_sha256(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw core::OSError("Cannot read " + path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return QString::fromLatin1(hash.result().toHex());
}

// How one table of a book is found and copied. Rows are selected by `where` (over the alias "t"
// and the bound book id); `own_id` is the table's key, renumbered in the target; `refs` are
// columns holding keys of tables copied before.
struct BookTable {
    // Must be lower case, as it is compared with the lowered names from table_names().
    const char *name;
    // "%1" stands for the database prefix and "%2" for the diagram key column; selection() fills
    // in both. There is exactly one "?", because the callers bind just the book id.
    const char *where;
    // Null means that nothing is renumbered and every shared column is copied as it stands. The
    // books table relies on this to keep its book_id, which the other tables' book_id columns
    // repeat unchanged.
    const char *own_id;
    // A table named here must come earlier in book_tables(), or its new keys are not known yet
    // when this column is rewritten.
    QList<std::pair<const char *, const char *>> refs; // column, table whose key it holds
};

// The order matters twice: copy_book() goes forward so that the new page, diagram and content keys
// exist before the rows that refer to them, and delete_book() goes backward. A new table belongs
// after all tables named in its refs or in its subselect.
const QList<BookTable> &book_tables() {
    static const QList<BookTable> tables = {
        {"books", "t.book_id = ?", nullptr, {}},
        {"book_translations", "t.book_id = ?", "translation_id", {}},
        {"book_pages", "t.book_id = ?", "page_id", {}},
        {"page_translations",
         "t.page_id IN (SELECT page_id FROM %1book_pages WHERE book_id = ?)",
         "page_translation_id",
         {{"page_id", "book_pages"}}},
        {"book_diagrams", "t.book_id = ?", "diagram_id", {}},
        {"diagram_translations",
         "t.%2 IN (SELECT diagram_id FROM %1book_diagrams WHERE book_id = ?)",
         "diagram_translation_id",
         {{"dia_id", "book_diagrams"}, {"diagram_id", "book_diagrams"}}},
        {"page_diagram_links",
         "t.page_id IN (SELECT page_id FROM %1book_pages WHERE book_id = ?)",
         "link_id",
         {{"page_id", "book_pages"}, {"diagram_id", "book_diagrams"}}},
        {"book_contents", "t.book_id = ?", "content_id", {}},
        {"content_translations",
         "t.content_id IN (SELECT content_id FROM %1book_contents WHERE book_id = ?)",
         nullptr,
         {{"content_id", "book_contents"}}},
        {"book_preface", "t.book_id = ?", "preface_id", {}},
        {"book_text_styles", "t.book_id = ?", nullptr, {}},
        {"book_presentation", "t.book_id = ?", nullptr, {}},
    };
    return tables;
}

// An import refuses a package database without these; the other tables may be absent and are then
// skipped.
const QStringList REQUIRED_TABLES = {"books", "book_pages", "page_translations"};

// The selection of a table's rows of one book in the database `prefix` ("" or "pkg.").
QString selection(SqlSession &db, const BookTable &t, const QString &prefix) {
    // For example, diagram_translations with the prefix "pkg." and a dia_id column gives "FROM
    // pkg.diagram_translations t WHERE t.dia_id IN (SELECT diagram_id FROM pkg.book_diagrams WHERE
    // book_id = ?)".
    QString where = QString::fromLatin1(t.where);
    where.replace("%1", prefix);
    // The key column has two possible names, so the database being read is asked which one it has;
    // dia_id wins when both are there.
    if (where.contains("%2")) {
        const QSet<QString> cols = db.columns(prefix + t.name);
        where.replace("%2", cols.contains("dia_id") ? "dia_id" : "diagram_id");
    }
    // The three-argument arg() replaces in one pass and does not expand markers inside the
    // inserted text, so `where` has to be complete by now.
    return QStringLiteral("FROM %1%2 t WHERE %3").arg(prefix, QString::fromLatin1(t.name), where);
}

// Names are lowered, so a table spelled "Books" in a database still matches the list.
QStringList table_names(SqlSession &db, const QString &prefix) {
    QStringList names;
    for (const QVariantList &row :
         db.exec(QStringLiteral("SELECT name FROM %1sqlite_master WHERE type = 'table'").arg(prefix)).rows)
        names << row.value(0).toString().toLower();
    return names;
}

// Keeps a database attached as "pkg" for the length of a scope. Declare it after the session and
// before any transaction: destruction runs in reverse, and SQLite refuses to detach a database
// that an open transaction is using.
struct ScopedAttach {
    SqlSession &db;
    ScopedAttach(SqlSession &session, const QString &path) : db(session) {
        // The path is bound as a value, so quotes in it need no escaping.
        db.exec("ATTACH DATABASE ? AS pkg", {path});
    }
    // An exception leaving a destructor would end the program, so a failed detach is swallowed.
    ~ScopedAttach() {
        try {
            db.exec("DETACH DATABASE pkg");
        } catch (const core::Error &) {
        }
    }
};

// Copies the book's rows of every table from "pkg" into the main database, renumbering keys.
int copy_book(SqlSession &db, int book_id, const std::optional<QByteArray> &pdf) {
    // If page 7 of the package is inserted as page 52, new_keys["book_pages"] holds 7 -> 52, and a
    // later page_translations row with page_id 7 is written with 52.
    QHash<QString, QHash<qint64, qint64>> new_keys; // table -> old key -> new key
    const QStringList target_tables = table_names(db, "");
    const QStringList package_tables = table_names(db, "pkg.");
    for (const BookTable &t : book_tables()) {
        const QString name = QString::fromLatin1(t.name);
        if (!package_tables.contains(name)) continue;
        if (!target_tables.contains(name)) {
            // A table the bookshelf does not have yet: made as the package defines it.
            const auto sql = db.rows("SELECT sql FROM pkg.sqlite_master WHERE type = 'table' AND lower(name) = ?",
                                     {name});
            if (sql.isEmpty()) continue;
            // SQLite stores the definition with the bare table name, so running it creates the
            // table in the main database, not in "pkg".
            db.exec(sql.front().value("sql").toString());
        }
        // Read after the table may have just been created, so a new table offers the package's own
        // columns here.
        const QSet<QString> target_cols = db.columns(name);
        const QSet<QString> package_cols = db.columns("pkg." + name);
        // Columns that both sides have. One known only to the package is dropped, and one known
        // only to the bookshelf gets its default. The table's own key is left out so that the
        // insert assigns a new one.
        QStringList cols;
        for (const QString &c : package_cols)
            if (target_cols.contains(c) && (!t.own_id || c != t.own_id)) cols << c;
        // A QSet has no fixed order; sorting gives the same statement every time.
        cols.sort();
        QStringList select_cols = cols;
        const bool keyed = t.own_id && package_cols.contains(t.own_id);
        // The old key is selected last, so row value i still belongs to cols[i] and the key sits
        // at index cols.size().
        if (keyed) select_cols << t.own_id;
        QStringList quoted;
        for (const QString &c : select_cols) quoted << "t." + c;
        const book::StatementResult rows = db.exec("SELECT " + quoted.join(", ") + " " + selection(db, t, "pkg."),
                                                   {book_id});
        QStringList marks;
        for (qsizetype i = 0; i < cols.size(); ++i) marks << "?";
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(name, cols.join(", "), marks.join(", "));
        QList<QVariantList> pending;
        QList<qint64> old_keys;
        for (const QVariantList &row : rows.rows) {
            QVariantList values;
            for (qsizetype i = 0; i < cols.size(); ++i) {
                QVariant v = row.value(i);
                const QString &c = cols[i];
                // A null reference stays null, and a key without an entry in the map keeps its old
                // value.
                for (const auto &[ref_col, ref_table] : t.refs) {
                    if (c != ref_col || v.isNull()) continue;
                    const auto &map = new_keys.value(ref_table);
                    if (map.contains(v.toLongLong())) v = map.value(v.toLongLong());
                }
                // The PDF file from the package takes the place of the column's value, which
                // build_book_package() sets to NULL. Without such a file the column is copied as
                // it is.
                if (name == "books" && c == "pdf" && pdf) v = *pdf;
                values << v;
            }
            pending << values;
            // The 0 is a filler that keeps old_keys in step with pending; it is not read when the
            // table has no key to renumber.
            old_keys << (keyed ? row.value(cols.size()).toLongLong() : 0);
        }
        for (qsizetype r = 0; r < pending.size(); ++r) {
            const book::StatementResult inserted = db.exec(insert, pending[r]);
            // The new key has to be taken right after its own insert, before the next row changes
            // the last insert id.
            if (keyed) new_keys[name].insert(old_keys[r], inserted.last_insert_id.toLongLong());
        }
        // When the package's books table has no pdf column, the insert above did not mention it,
        // so the PDF is stored by a separate update of the row just inserted.
        if (name == "books" && pdf && !package_cols.contains("pdf") && target_cols.contains("pdf"))
            db.exec("UPDATE books SET pdf = ? WHERE book_id = ?", {*pdf, book_id});
    }
    // One entry was added for each inserted page, so the size of the map is the page count.
    return static_cast<int>(new_keys.value("book_pages").size());
}

// Goes through the tables backward because the selections of dependent tables look up their
// parents: with book_pages emptied first, the subselect for page_translations would find no page
// and leave its rows behind. A book that is not in the bookshelf, or a bookshelf without tables,
// deletes nothing.
void delete_book(SqlSession &db, int book_id) {
    const QStringList tables = table_names(db, "");
    // `auto` makes a copy here, so reversing it does not disturb the shared list.
    auto reversed = book_tables();
    std::reverse(reversed.begin(), reversed.end());
    for (const BookTable &t : reversed) {
        if (!tables.contains(QString::fromLatin1(t.name))) continue;
        // Choosing the rows by rowid lets the selection text used for copying serve for deletion
        // too.
        db.exec(QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT t.rowid %2)")
                    .arg(QString::fromLatin1(t.name), selection(db, t, "")),
                {book_id});
    }
}

// A PDF given for a package is one: a reader would otherwise get an empty file or any bytes as
// the book's PDF, in a package no import takes when it is too large.
void check_pdf_file(const QString &path) {
    const QFileInfo info(path);
    if (!info.isFile()) throw core::FileNotFoundError("Cannot read the PDF " + path);
    if (info.size() == 0) throw core::ValueError("The PDF " + path + " is empty");
    // A file of exactly the limit still passes.
    if (info.size() > MAX_PACKAGE_BYTES)
        throw core::ValueError(
            QStringLiteral("The PDF %1 is larger than a package may be (%2 bytes)").arg(path).arg(MAX_PACKAGE_BYTES));
    // The first 1032 bytes are searched, so the five-byte mark is found when it starts at offset
    // 1027 or before.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw core::OSError("Cannot read the PDF " + path + ": " + file.errorString());
    // The header may follow up to 1024 bytes of other matter.
    if (!file.read(1024 + 8).contains("%PDF-")) throw core::ValueError(path + " is not a PDF file");
}

} // namespace

void build_book_package(const QString &source_shelf, int book_id, const QString &output,
                        const std::optional<QString> &pdf_path) {
    // Attaching a missing file can make SQLite create an empty database there, so its presence is
    // tested first.
    if (!QFileInfo(source_shelf).isFile()) throw core::FileNotFoundError("Database file not found: " + source_shelf);
    if (pdf_path) check_pdf_file(*pdf_path);
    QTemporaryDir work;
    if (!work.isValid()) throw core::OSError("Cannot make a temporary folder");
    const QString book_db = work.filePath(PACKAGE_DATABASE);
    const QString pdf_file = work.filePath(PACKAGE_PDF);
    QString title;
    bool has_pdf = false;
    {
        // The new package database is the main one and the bookshelf is just read through "pkg".
        // The enclosing block ends the session before the file is hashed and archived; a checksum
        // taken earlier could miss later writes.
        SqlSession db = SqlSession::sqlite(book_db);
        ScopedAttach attach(db, source_shelf);
        const auto found = db.rows("SELECT book_id FROM pkg.books WHERE book_id = ?", {book_id});
        if (found.isEmpty())
            throw core::ValueError(QStringLiteral("Book %1 is not in %2").arg(book_id).arg(source_shelf));
        const QStringList source_tables = table_names(db, "pkg.");
        book::Transaction transaction(db.connection());
        for (const BookTable &t : book_tables()) {
            const QString name = QString::fromLatin1(t.name);
            if (!source_tables.contains(name)) continue;
            const auto sql = db.rows("SELECT sql FROM pkg.sqlite_master WHERE type = 'table' AND lower(name) = ?",
                                     {name});
            // Table definitions alone are carried over; separate indexes and triggers of the
            // bookshelf are not.
            db.exec(sql.front().value("sql").toString());
            // `t.*` fits because the table was just made from the same definition, so the columns
            // stand in the same order. Keys keep their values here; renumbering happens on import.
            db.exec(QStringLiteral("INSERT INTO main.%1 SELECT t.* %2").arg(name, selection(db, t, "pkg.")), {book_id});
        }
        // The PDF travels beside the database, checked by its own checksum.
        std::optional<QByteArray> stored_pdf;
        if (db.columns("books").contains("pdf")) {
            const auto rows = db.rows("SELECT pdf FROM books WHERE book_id = ?", {book_id});
            if (!rows.isEmpty() && !rows.front().value("pdf").isNull())
                stored_pdf = rows.front().value("pdf").toByteArray();
            // Must follow the read above, since it clears the only copy in this database. The
            // bookshelf keeps its own.
            db.exec("UPDATE books SET pdf = NULL");
        }
        // An English title comes first, else one in another language; without a row the manifest
        // gets an empty title.
        const auto titles = db.columns("book_translations").isEmpty()
                                ? QList<QVariantMap>()
                                : db.rows("SELECT title FROM book_translations WHERE book_id = ? ORDER BY "
                                          "CASE WHEN language = 'en' THEN 0 ELSE 1 END LIMIT 1",
                                          {book_id});
        if (!titles.isEmpty()) title = titles.front().value("title").toString();
        transaction.commit();
        // A given path wins over the stored PDF, and a stored PDF of zero bytes counts as none.
        if (pdf_path) {
            if (!QFile::copy(*pdf_path, pdf_file)) throw core::FileNotFoundError("Cannot read the PDF " + *pdf_path);
            has_pdf = true;
        } else if (stored_pdf && !stored_pdf->isEmpty()) {
            core::write_file_atomic(pdf_file, *stored_pdf);
            has_pdf = true;
        }
    }
    QJsonObject files;
    QList<std::pair<QString, QString>> entries;
    for (const QString &name : {QString(PACKAGE_DATABASE), QString(PACKAGE_PDF)}) {
        if (name == PACKAGE_PDF && !has_pdf) continue;
        const QString path = work.filePath(name);
        files.insert(name, QJsonObject{{"sha256", file_sha256(path)}, {"size", QFileInfo(path).size()}});
        entries.append({name, path});
    }
    // Without a PDF, "pdf" is a JSON null, which the import reads as an empty name and so as no
    // PDF.
    const QJsonObject manifest{{"format", PACKAGE_FORMAT},
                               {"format_version", PACKAGE_FORMAT_VERSION},
                               {"book_id", book_id},
                               {"title", title},
                               {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                               {"database", PACKAGE_DATABASE},
                               {"pdf", has_pdf ? QJsonValue(PACKAGE_PDF) : QJsonValue()},
                               {"files", files}};
    core::write_json_file(work.filePath(PACKAGE_MANIFEST), manifest, 2);
    // The manifest is added after `files` was filled, as it cannot hold its own checksum; the
    // import exempts it by name from the list check.
    entries.prepend({PACKAGE_MANIFEST, work.filePath(PACKAGE_MANIFEST)});
    QDir().mkpath(QFileInfo(output).absolutePath());
    // Written beside the output and then moved over it, so a failed write leaves an earlier
    // package at that path untouched.
    const QString temp = output + ".tmp";
    try {
        write_package_archive(temp, entries);
        core::replace_file(temp, output);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    log().info(QStringLiteral("Package of book %1 written to %2").arg(book_id).arg(output));
}

int remove_stale_import_folders(const QString &work_dir) {
    int removed = 0;
    const QDir dir(work_dir);
    const QString prefix = QString::fromLatin1(IMPORT_FOLDER_PREFIX);
    for (const QFileInfo &info : dir.entryInfoList({prefix + "*"}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // From "eklo-book-import-4321-AbC123" this leaves "4321-AbC123", whose first section is
        // the pid 4321.
        const QString rest = info.fileName().mid(prefix.size());
        bool ok = false;
        const qint64 pid = rest.section('-', 0, 0).toLongLong(&ok);
        // Names without a pid are not ours to judge. Zero and negative values would make kill()
        // address process groups, and our own pid may belong to another import still running in
        // this process.
        if (!ok || pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 only asks whether the process is there.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        // Reached when kill() failed with ESRCH. A process that exists but may not be signalled
        // gives another error and keeps its folder, as does a pid that a new process has taken
        // over.
        if (QDir(info.absoluteFilePath()).removeRecursively()) {
            ++removed;
            log().info("Removed the temporary folder of an import that did not finish: " + info.absoluteFilePath());
        }
    }
    return removed;
}

QVariantMap import_book_package(const QString &package_path, const QString &target_shelf,
                                const PackageImportOptions &options) {
    if (!QFileInfo(package_path).isFile()) throw core::FileNotFoundError("Package not found: " + package_path);
    const QString work_dir = options.work_dir.isEmpty() ? QDir::tempPath() : options.work_dir;
    // The count is ignored: a leftover folder that cannot be removed does not stop the import.
    remove_stale_import_folders(work_dir);

    // The manifest decides what is extracted, so it is read before any other entry.
    const PackageIndex index = read_package_index(package_path, PACKAGE_MANIFEST, MAX_MANIFEST_BYTES);
    if (!index.inline_entry) throw core::ValueError(invalid("manifest.json is missing"));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*index.inline_entry, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw core::ValueError(invalid("manifest.json is not a JSON object"));
    const QJsonObject manifest = doc.object();
    if (manifest.value("format").toString() != PACKAGE_FORMAT)
        throw core::ValueError(invalid("manifest.json does not describe an Eklo book"));
    // Only the versions this reader knows, as whole numbers; anything else is taken for newer.
    const QJsonValue version = manifest.value("format_version");
    if (!version.isDouble() || version.toDouble() != static_cast<double>(PACKAGE_FORMAT_VERSION))
        throw core::ValueError(invalid("the package was made by a newer version of Eklo"));
    const QJsonValue id_value = manifest.value("book_id");
    // toInt() gives 0 for a number that is not a whole int, so 12 passes while 12.5 and 3000000000
    // differ from their toInt() and are refused. Zero and negative ids fail the last test.
    if (!id_value.isDouble() || id_value.toDouble() != static_cast<double>(id_value.toInt()) || id_value.toInt() <= 0)
        throw core::ValueError(invalid("manifest.json gives no book id"));
    const int book_id = id_value.toInt();
    const QJsonObject files = manifest.value("files").toObject();
    const QString database_name = manifest.value("database").toString(PACKAGE_DATABASE);
    const QString pdf_name = manifest.value("pdf").toString();

    // This loop refuses entries the manifest does not list, and the next one refuses listed names
    // the archive does not have, so both sets agree before extraction.
    for (const QString &name : index.names)
        if (name != PACKAGE_MANIFEST && !files.contains(name))
            throw core::ValueError(invalid("the entry " + name + " is not listed in manifest.json"));
    QHash<QString, qint64> caps;
    qint64 listed_total = 0;
    for (const QString &name : files.keys()) {
        if (!index.names.contains(name)) throw core::ValueError(invalid(name + " is missing"));
        const QJsonValue size = files.value(name).toObject().value("size");
        // A file listed without a size may take up to the whole limit. It does not count in
        // listed_total, but the extraction is given the overall limit as well.
        qint64 cap = options.max_total_bytes;
        if (!size.isUndefined()) {
            // A value that is not a number becomes -1 and is refused. The bound 9.0e15 lies below
            // 2^53, where a double still holds every whole number exactly, so the cast to qint64
            // and back is a true test for a whole number.
            const double d = size.toDouble(-1);
            if (!size.isDouble() || d < 0 || d > 9.0e15 || d != static_cast<double>(static_cast<qint64>(d)))
                throw core::ValueError(invalid("manifest.json gives no valid size for " + name));
            cap = static_cast<qint64>(d);
            listed_total += cap;
        }
        // With a limit of 100, sizes of 60 and 40 pass, while 60 and 50 are refused at the second
        // file.
        if (listed_total > options.max_total_bytes)
            throw core::ValueError(
                invalid(QStringLiteral("the package holds more than %1 bytes").arg(options.max_total_bytes)));
        caps.insert(name, cap);
    }

    QDir().mkpath(work_dir);
    // The pid in the name is what remove_stale_import_folders() reads. QTemporaryDir deletes the
    // folder on return and on an exception, so one is left behind when the process is killed.
    QTemporaryDir work(
        QDir(work_dir).filePath(QStringLiteral("%1%2-XXXXXX").arg(IMPORT_FOLDER_PREFIX).arg(::getpid())));
    if (!work.isValid()) throw core::OSError("Cannot make a temporary folder");
    const QHash<QString, QString> entries = extract_package_entries(package_path, work.path(), caps,
                                                                    options.max_total_bytes);

    // Every file the manifest names must be there and match its checksum.
    for (const QString &name : files.keys()) {
        if (!entries.contains(name)) throw core::ValueError(invalid(name + " is missing"));
        // A listed file without a checksum is refused, not let through unchecked.
        const QString expected = files.value(name).toObject().value("sha256").toString().toLower();
        if (expected.isEmpty() || file_sha256(entries.value(name)) != expected)
            throw core::ValueError(invalid(name + " does not match its SHA-256 checksum"));
    }
    // The database and PDF names come from the manifest too; requiring them in `files` means the
    // paths used below belong to entries whose checksum matched.
    if (!files.contains(database_name)) throw core::ValueError(invalid("the book database is missing"));
    if (!pdf_name.isEmpty() && !files.contains(pdf_name)) throw core::ValueError(invalid(pdf_name + " is missing"));

    std::optional<QByteArray> pdf;
    if (!pdf_name.isEmpty()) pdf = core::read_file_bytes(entries.value(pdf_name));
    const QString book_db = entries.value(database_name);

    QDir().mkpath(QFileInfo(target_shelf).absolutePath());
    // Must be noted before the session below opens, since that creates a missing bookshelf.
    const bool shelf_existed = QFileInfo::exists(target_shelf);
    int pages = 0;
    try {
        // The package's database is read through its own connection first, so a file that is not
        // SQLite is refused before the bookshelf is touched.
        try {
            SqlSession check = SqlSession::sqlite(book_db);
            const QStringList tables = table_names(check, "");
            for (const QString &required : REQUIRED_TABLES)
                if (!tables.contains(required))
                    throw core::ValueError(invalid("the book database lacks the table " + required));
            // Without this test, a package lacking the book would have delete_book() remove the
            // bookshelf's copy and copy_book() put nothing in its place.
            if (check.rows("SELECT book_id FROM books WHERE book_id = ?", {book_id}).isEmpty())
                throw core::ValueError(invalid(QStringLiteral("the book database does not hold book %1").arg(book_id)));
        } catch (const core::DatabaseError &) {
            throw core::ValueError(invalid("the book database cannot be read"));
        }
        SqlSession db = SqlSession::sqlite(target_shelf);
        ScopedAttach attach(db, book_db);
        // The immediate lock takes the right to write at the start, so no other writer can come
        // between the deletion and the copying.
        book::Transaction transaction(db.connection(), book::TransactionLock::Immediate);
        // The book keeps its id, so the old rows must go before the new ones are inserted. Both
        // steps share the transaction, and a failure while copying leaves the commit below
        // unreached.
        delete_book(db, book_id);
        pages = copy_book(db, book_id, pdf);
        transaction.commit();
    } catch (...) {
        // Removes just a bookshelf this import created. The session, attachment and transaction
        // are already destroyed by unwinding when this runs.
        if (!shelf_existed) QFile::remove(target_shelf);
        throw;
    }
    log().info(QStringLiteral("Book %1 imported into %2 (%3 pages)").arg(book_id).arg(target_shelf).arg(pages));
    return {{"book_id", book_id}, {"pages", pages}};
}

} // namespace eklo::reader
