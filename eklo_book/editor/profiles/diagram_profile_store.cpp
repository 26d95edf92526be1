/*
 * Loads, checks and saves one diagram profile per book, and turns the book's Contents into page
 * ranges a profile can use. load() fills a cache inside the caller's ProfileViewer and later calls
 * answer from it; save() replaces that cache once the write has gone through. On PostgreSQL the
 * revision travels inside the JSON as "_revision", so a caller must hand back the loaded object
 * with that key intact. apply_heading_preset() chains the others: fresh load, section ranges,
 * rewritten types, save. Validation comes before a profile is cached or written.
 */
#include "eklo_book/editor/profiles/diagram_profile_store.h"

#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/bookshelf_path.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>

namespace eklo::book::editor::diagram_profile_store {

namespace dp = diagram_profiles;

namespace {

constexpr const char *TABLE = "book_diagram_profiles";

// The name is spliced into the SQL with arg(), because a bound parameter can stand for a value but
// not for an identifier. On SQLite the schema is ignored.
QString table(const ConnectionPtr &connection, const QString &schema, const char *name) {
    return connection->is_postgresql() ? qualified_table(schema, QString::fromLatin1(name)) : QString::fromLatin1(name);
}

// settings_key() hashes this path, so a different answer here leads to a different settings entry.
QString bookshelf_path_of(const BooksConnection &books) {
    if (books.config && !books.config->sqlite_path.isEmpty()) return books.config->sqlite_path;
    return default_bookshelf_path();
}

// Runs work(books) on a fresh connection; rolls back on failure and always closes.
template <class Work>
auto with_connection(Work &&work) {
    BooksConnection books = _viewer_open_books_connection();
    // Declared before the try block so that closing comes last, after the commit or rollback, on
    // return as well as on a throw. Errors from closing are swallowed because an exception leaving
    // a destructor would end the program.
    struct Closer {
        BooksConnection &books;
        ~Closer() {
            try {
                _viewer_close_books_connection(books);
            } catch (...) {
            }
        }
    } closer{books};
    try {
        return work(books);
    } catch (...) {
        // A failing rollback must not replace the error that caused it; the bare throw below
        // passes on the original exception.
        try {
            if (books.connection && !books.connection->closed()) books.connection->rollback();
        } catch (...) {
        }
        throw;
    }
}

// Expects JSON as text, which is why load() casts the JSONB column with ::text. A parse failure
// and a valid array are refused alike, since isObject() is false for both.
QJsonObject decode(const QVariant &value) {
    const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8());
    if (!doc.isObject()) throw core::ValueError("Stored diagram profile is not a JSON object");
    return doc.object();
}

// The book id lets load() notice that the viewer has moved to another book.
void remember(ProfileViewer &viewer, const std::optional<QJsonObject> &profile) {
    viewer.diagram_profile_cache = ProfileCache{viewer.book_id, profile};
}

} // namespace

QJsonObject Section::to_json() const { return {{"id", id}, {"name", name}, {"first", first}, {"last", last}}; }

QString settings_key(const QString &bookshelf_path, qint64 book_id) {
    const QFileInfo info(bookshelf_path);
    // canonicalFilePath() returns an empty string for a file that does not exist, hence the
    // fallback. Folding the case then gives two spellings such as Books.db and books.db one key.
    // Each step feeds the hash, so changing one makes profiles stored under the old keys
    // unreachable.
    QString path = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    path = dp::case_fold(path);
    const QByteArray digest =
        QCryptographicHash::hash((path + u':' + QString::number(book_id)).toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("diagram_profile_") + QString::fromLatin1(digest.left(20));
}

std::optional<QJsonObject> load(ProfileViewer &viewer, bool refresh) {
    if (viewer.book_id == 0) return std::nullopt;
    // A cached "no profile" is a hit as well. Without refresh, a save made through another viewer
    // stays unseen.
    if (!refresh && viewer.diagram_profile_cache && viewer.diagram_profile_cache->book_id == viewer.book_id)
        return viewer.diagram_profile_cache->profile;
    const std::optional<QJsonObject> profile = with_connection([&](BooksConnection &books)
                                                                   -> std::optional<QJsonObject> {
        const ConnectionPtr &c = books.connection;
        if (c->is_postgresql()) {
            const QString schema = _viewer_pg_schema(books.config);
            Cursor cursor = c->cursor();
            // The first save() creates the table, so a database without it simply has no profile
            // yet.
            if (!_viewer_table_exists(cursor, TABLE, books.config)) return std::nullopt;
            const std::optional<Row> row = c->execute(QStringLiteral(
                                                          "SELECT profile::text, revision FROM %1 WHERE book_id = ?")
                                                          .arg(table(c, schema, TABLE)),
                                                      {viewer.book_id})
                                               .fetchone();
            c->rollback();
            if (!row) return std::nullopt;
            QJsonObject stored = decode((*row)[0]);
            // Overwrites whatever the JSON held under this key: the column is the authority that
            // save() compares against.
            stored["_revision"] = (*row)[1].toInt();
            return stored;
        }
        // On SQLite the connection serves only for its config, from which the bookshelf path and
        // the settings key follow.
        if (!viewer.settings_manager) return std::nullopt;
        const QJsonValue value = viewer.settings_manager->get(settings_key(bookshelf_path_of(books), viewer.book_id));
        if (!value.isObject()) return std::nullopt;
        return value.toObject();
    });
    // Checked before it is remembered, so a damaged profile throws here and leaves the earlier
    // cache entry in place.
    if (profile) dp::validate(*profile);
    remember(viewer, profile);
    return profile;
}

QJsonObject save(ProfileViewer &viewer, const QJsonObject &profile) {
    dp::validate(profile);
    QJsonObject copy = profile;
    // A profile that did not come from the table has no "_revision" and gets 0, which selects the
    // INSERT below. The key is then removed to keep it out of the stored payload.
    const int revision = copy.value("_revision").toInt(0);
    copy.remove("_revision");
    with_connection([&](BooksConnection &books) {
        const ConnectionPtr &c = books.connection;
        if (c->is_postgresql()) {
            const QString name = table(c, _viewer_pg_schema(books.config), TABLE);
            const QString payload = QString::fromUtf8(QJsonDocument(copy).toJson(QJsonDocument::Compact));
            Transaction transaction(c);
            c->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (book_id INTEGER PRIMARY KEY, profile JSONB NOT "
                                      "NULL, revision INTEGER NOT NULL DEFAULT 1)")
                           .arg(name));
            // With revision 4 the UPDATE matches only while the row still holds 4, and raises it
            // to 5. With revision 0 the INSERT does nothing if the book already has a row. Either
            // way a competing save shows up as zero affected rows, and the throw below skips both
            // the commit and the cache update.
            Cursor cursor = revision > 0
                                ? c->execute(QStringLiteral("UPDATE %1 SET profile = CAST(? AS JSONB), revision = "
                                                            "revision + 1 WHERE book_id = ? AND revision = ?")
                                                 .arg(name),
                                             {payload, viewer.book_id, revision})
                                : c->execute(QStringLiteral("INSERT INTO %1 (book_id, profile) VALUES (?, CAST(? AS "
                                                            "JSONB)) ON CONFLICT (book_id) DO NOTHING")
                                                 .arg(name),
                                             {viewer.book_id, payload});
            if (cursor.rowcount() != 1) throw core::RuntimeError(CONFLICT_MESSAGE);
            transaction.commit();
            // Mirrors the database: the UPDATE added one, and the INSERT took the column default
            // 1, which is 0 + 1. The caller needs the new value for its next save.
            copy["_revision"] = revision + 1;
            return 0;
        }
        if (!viewer.settings_manager)
            throw core::RuntimeError("Application settings are unavailable for this SQLite book");
        if (!viewer.settings_manager->set(settings_key(bookshelf_path_of(books), viewer.book_id), copy))
            throw core::OSError(viewer.settings_manager->last_error());
        return 0;
    });
    remember(viewer, copy);
    return copy;
}

QList<Section> chapters(ProfileViewer &viewer, int level) {
    // load() opens and closes its own connection, so the level is settled before with_connection()
    // opens the one for the queries.
    if (level == 0) {
        const std::optional<QJsonObject> profile = load(viewer);
        level = profile ? profile->value("section_heading_level").toInt(1) : 1;
    }
    if (level != 1 && level != 2) throw core::ValueError("Diagram sections must use H1 or H2");
    return with_connection([&](BooksConnection &books) {
        const ConnectionPtr &c = books.connection;
        const QString schema = _viewer_pg_schema(books.config);
        QMap<int, qint64> starts; // page -> content id (the highest id of the page)
        for (const Row &row : c->execute(QStringLiteral("SELECT content_id, num_page FROM %1 WHERE book_id = ? AND "
                                                        "level = ? ORDER BY num_page, content_id")
                                             .arg(table(c, schema, "book_contents")),
                                         {viewer.book_id, level})
                                  .fetchall()) {
            if (row[1].isNull()) continue;
            // Keeping one heading per page matters for the ranges below: two sections starting on
            // the same page would leave the first with an end before its start.
            starts[row[1].toInt()] = row[0].toLongLong();
        }
        int last_page = 1;
        const std::optional<Row> pages = c->execute(QStringLiteral("SELECT MAX(page_number) FROM %1 WHERE book_id = ?")
                                                        .arg(table(c, schema, "book_pages")),
                                                    {viewer.book_id})
                                             .fetchone();
        if (pages && !(*pages)[0].isNull()) last_page = (*pages)[0].toInt();
        // The final section runs to the largest page known from the page table, the open PDF or
        // the headings themselves.
        last_page = std::max(last_page, viewer.document_pages);
        if (!starts.isEmpty()) last_page = std::max(last_page, starts.lastKey());

        QMap<qint64, QMap<QString, QString>> names;
        for (const Row &row :
             c->execute(QStringLiteral("SELECT ct.content_id, ct.language, ct.name FROM %1 ct JOIN %2 bc ON "
                                       "bc.content_id = ct.content_id WHERE bc.book_id = ? ORDER BY ct.language")
                            .arg(table(c, schema, "content_translations"), table(c, schema, "book_contents")),
                        {viewer.book_id})
                 .fetchall()) {
            if (!row[2].toString().isEmpty()) names[row[0].toLongLong()].insert(row[1].toString(), row[2].toString());
        }
        c->rollback();
        QList<Section> out;
        for (auto it = starts.begin(); it != starts.end(); ++it) {
            const QMap<QString, QString> titles = names.value(it.value());
            QString name = titles.isEmpty() ? QStringLiteral("H%1").arg(level) : titles.first();
            // Later matches overwrite earlier ones, so the preference is ru, uk, en, then the
            // first language by code, then a plain name such as "H1".
            for (const char *language : {"en", "uk", "ru"}) {
                if (titles.contains(language)) name = titles.value(language);
            }
            const auto next = std::next(it);
            // Sections starting on pages 5 and 12 of a 30-page book become 5-11 and 12-30; pages
            // 1-4 belong to no section.
            const int last = next == starts.end() ? std::max(last_page, it.key()) : next.key() - 1;
            out << Section{QString::number(it.value()), name, it.key(), last};
        }
        return out;
    });
}

QJsonObject apply_heading_preset(ProfileViewer &viewer, int level) {
    // Refreshed so that save() compares against the current revision, not one cached earlier.
    QJsonObject profile = load(viewer, true).value_or(dp::defaults());
    // chapters() reads 0 as "use the stored level". Passing -1 instead makes it throw the H1/H2
    // error, because the level itself is written into the profile below.
    const QList<Section> sections = chapters(viewer, level == 0 ? -1 : level);
    profile["section_heading_level"] = level;
    QJsonArray ranges;
    for (const Section &section : sections) ranges.append(section.to_json());
    // label_identity() looks in these ranges first, which ties a number to its section.
    profile["chapter_ranges"] = ranges;
    if (sections.isEmpty())
        throw core::ValueError(
            QStringLiteral("No H%1 entries found in Contents. Add them before applying this profile.").arg(level));
    profile["enabled"] = true;
    const auto chapter_numbered = [](const QJsonArray &types) {
        QJsonArray out;
        for (const QJsonValue &value : types) {
            QJsonObject type = value.toObject();
            type["numbering"] = "chapter";
            out.append(type);
        }
        return out;
    };
    // Section overrides carry type lists of their own that replace the book's, so both are
    // rewritten. With "chapter", number 5 in two sections names two diagrams.
    profile["types"] = chapter_numbered(profile.value("types").toArray());
    QJsonArray overrides;
    for (const QJsonValue &value : profile.value("chapters").toArray()) {
        QJsonObject section = value.toObject();
        section["types"] = chapter_numbered(section.value("types").toArray());
        overrides.append(section);
    }
    profile["chapters"] = overrides;
    return save(viewer, profile);
}

} // namespace eklo::book::editor::diagram_profile_store
