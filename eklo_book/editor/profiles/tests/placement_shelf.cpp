/*
 * Fills a database with one small book and runs the placement repository over it: reading,
 * previewing text changes, saving, refusing and working inside a caller's transaction. The caller
 * supplies the connections, the schema and the config file. The blocks of check_placement_store
 * share one database and must run in order, because later ones rely on the revisions and styles
 * left by earlier ones. Snapshots taken over a connection of their own show whether a step changed
 * stored rows or texts.
 */
#include "eklo_book/editor/profiles/tests/placement_shelf.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/profiles/book_section_structure.h"
#include "eklo_book/editor/profiles/diagram_placement_store.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace eklo::book::testing {

using namespace eklo::book::editor::diagram_placement_store;

namespace {

QString t(const QString &schema, const char *table) { return qualified_table(schema, QString::fromLatin1(table)); }

// Gives a fixed text when nothing was thrown, so a missing refusal fails the comparison with a
// readable value. Exceptions not derived from core::Error pass through.
QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const core::Error &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Revision 0 marks a record that was not stored before. Saving compares the revision with the
// stored one, so a record to be updated has to carry the revision it was loaded with.
PlacementRecord record(qint64 link, int page, int position, const QString &style, int revision = 0) {
    PlacementRecord r;
    r.link_id = link;
    r.page = page;
    r.position = position;
    r.style = style;
    r.style_source = QStringLiteral("manual");
    r.revision = revision;
    return r;
}

// Everything a save may change: placements, page texts; and the backups written.
struct Snapshot {
    // The lists are compared line by line in order, which is why both queries in snapshot sort
    // their rows.
    QStringList placements, texts;
    bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot(const std::function<ConnectionPtr()> &connect, const QString &schema) {
    ConnectionPtr c = connect();
    Snapshot s;
    // A table that does not exist gives no placement lines instead of a failed query. The payload
    // is parsed and printed again in compact form, so differences in JSON spacing do not count as
    // a change.
    if (!resolve_table_name(c, "book_diagram_placements", schema).isEmpty())
        for (const Row &row : c->execute(QStringLiteral("SELECT link_id, CAST(payload AS TEXT), revision FROM %1 "
                                                        "ORDER BY link_id")
                                             .arg(t(schema, "book_diagram_placements")))
                                  .fetchall())
            s.placements << QStringLiteral("%1 %2 r%3")
                                .arg(row[0].toString(),
                                     QString::fromUtf8(QJsonDocument::fromJson(row[1].toString().toUtf8())
                                                           .toJson(QJsonDocument::Compact)),
                                     row[2].toString());
    for (const Row &row :
         c->execute(QStringLiteral("SELECT page_id, language, content FROM %1 ORDER BY page_id, language")
                        .arg(t(schema, "page_translations")))
             .fetchall())
        s.texts << row[0].toString() + "/" + row[1].toString() + ": " + row[2].toString();
    // The connection was used for reading alone, so the rollback ends any open transaction without
    // losing data.
    c->rollback();
    c->close();
    return s;
}

QJsonObject read_backup(const QString &path) {
    QFile file(path);
    // A fatal assertion needs a function returning void, so this one just records the failure, and
    // the caller then gets an empty object.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

// Page ids are 50 plus the page number. Page 3 has links 501 and 502, page 7 has link 503, and
// page 5 has text but no diagrams. It expects a database where these ids are still free.
void fill_placement_shelf(const ConnectionPtr &connection, const QString &schema) {
    BookshelfSchemaOptions options;
    options.schema = schema;
    create_bookshelf_schema(connection, options);
    // The table name goes in through %1 and the values are bound. The SQL is read as Latin-1, so
    // Cyrillic text has to be passed as a parameter.
    const auto run = [&](const char *sql, const char *table, const QVariantList &params) {
        connection->execute(QString::fromLatin1(sql).arg(t(schema, table)), params);
    };
    run("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (?, ?, ?)", "books", {5, "Placements", "p.pdf"});
    for (const auto &[id, page] : {std::pair{53, 3}, std::pair{55, 5}, std::pair{57, 7}})
        run("INSERT INTO %1 (page_id, book_id, page_number) VALUES (?, ?, ?)", "book_pages", {id, 5, page});
    // Another book's page 5 never shows up in this book's texts.
    run("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (?, ?, ?)", "books", {6, "Other", "o.pdf"});
    run("INSERT INTO %1 (page_id, book_id, page_number) VALUES (?, ?, ?)", "book_pages", {65, 6, 5});
    // For page 7 "uk" is inserted before "ru", so the order expected later must come from the
    // query and not from insertion. On page 3 the Russian text names DIAGRAM2 inside a sentence
    // and again on its own line, which tests where a style prefix is put.
    const QList<QVariantList> texts = {
        {53, "ru", "# Глава 1\n@DIAGRAM1:@ Атака\nТекст про @DIAGRAM2:@.\n@DIAGRAM2:@"},
        {53, "uk", "# Розділ 1\n@DIAGRAM1:@ Атака\n@DIAGRAM2:@"},
        {55, "ru", "Страница 5"},
        {57, "uk", "## Підрозділ\n[D3] @DIAGRAM1: б@"},
        {57, "ru", "## Раздел\n[D3] @DIAGRAM1: б@"},
        {65, "ru", "Чужая книга"},
    };
    for (const QVariantList &row : texts)
        run("INSERT INTO %1 (page_id, language, content) VALUES (?, ?, ?)", "page_translations", row);
    for (const auto &[link, page, position] : {std::tuple{501, 53, 1}, std::tuple{502, 53, 2}, std::tuple{503, 57, 1}})
        run("INSERT INTO %1 (link_id, page_id, position_on_page) VALUES (?, ?, ?)", "page_diagram_links",
            {link, page, position});
    // The contents repeat the headings of the Russian texts, which lets the test tell which source
    // a heading was taken from.
    for (const auto &[id, page, level, name] : {std::tuple{81, 3, 1, "Глава 1"}, std::tuple{82, 7, 2, "Раздел"}}) {
        run("INSERT INTO %1 (content_id, book_id, num_page, level) VALUES (?, ?, ?, ?)", "book_contents",
            {id, 5, page, level});
        run("INSERT INTO %1 (content_id, language, name) VALUES (?, 'ru', ?)", "content_translations", {id, name});
    }
    // The checks open other connections, which would not see the rows without this commit.
    connection->commit();
}

// Runs the full sequence once on a newly filled shelf. The records progress from revision 0
// through the saves below, so moving or removing a block changes what the following ones expect.
void check_placement_store(const std::function<ConnectionPtr()> &connect, const QString &schema,
                           const QString &config_file) {
    {
        ConnectionPtr c = connect();
        fill_placement_shelf(c, schema);
        c->close();
    }
    const QString backups = QDir(QFileInfo(config_file).absolutePath()).filePath("diagram_placement_backups");
    // Counts 0 as well while the directory does not exist yet.
    const auto backup_count = [&] { return QDir(backups).entryList({"*.json"}, QDir::Files).size(); };
    PlacementRepository repo({5}, config_file);

    {
        SCOPED_TRACE("reading before anything was saved");
        EXPECT_TRUE(repo.load().isEmpty());
        // Loading must not store anything itself.
        EXPECT_TRUE(snapshot(connect, schema).placements.isEmpty());
        QStringList rows;
        for (const PageTextRow &row : repo.texts(QSet<int>{3, 7}))
            rows << QStringLiteral("%1 %2 %3").arg(row.page).arg(row.language).arg(row.id);
        EXPECT_EQ(rows, QStringList({"3 ru 53", "3 uk 53", "7 ru 57", "7 uk 57"}));
        // An empty set means no pages, not an absent filter.
        EXPECT_TRUE(repo.texts(QSet<int>{}).isEmpty());
        // Both ends of the range are included. Page 5 has one text in this book, so a size of 2
        // would mean that the other book's page 5 was let in.
        EXPECT_EQ(repo.texts(5, 5).size(), 1);

        // Saving nothing still writes a backup, with its lists empty.
        const SavedPlacements none = repo.save({});
        EXPECT_TRUE(none.records.isEmpty());
        const QJsonObject backup = read_backup(none.backup_path);
        // QJsonObject returns its keys sorted, so this checks which keys exist. Their order in the
        // file is checked on the raw bytes after the first save.
        EXPECT_EQ(backup.keys(), QStringList({"before", "book_id", "database", "placements", "text"}));
        for (const char *key : {"before", "placements", "text"}) EXPECT_EQ(backup[key].toArray(), QJsonArray()) << key;
        EXPECT_TRUE(repo.load().isEmpty());
        // The preview block below expects no backups at all, so this one has to go.
        QFile::remove(none.backup_path);
    }

    {
        SCOPED_TRACE("section context of the saved texts and the Russian contents");
        namespace bss = editor::book_section_structure;
        QList<editor::BookTarget> frames;
        for (const auto &[page, position, link] :
             {std::tuple{3, 1, 501}, std::tuple{3, 2, 502}, std::tuple{7, 1, 503}}) {
            editor::BookTarget t;
            t.page = page;
            t.position = position;
            t.link_id = link;
            frames << t;
        }
        const bss::SectionContext context = bss::load_context(repo, frames);
        QStringList nodes;
        for (const bss::HeadingNode &n : context.nodes)
            nodes << QStringLiteral("%1 %2 %3").arg(n.title, n.source).arg(n.page);
        // Both headings come from the texts although the contents have them too, so the texts win
        // and no duplicates appear.
        EXPECT_EQ(nodes, QStringList({"Глава 1 text 3", "Раздел text 7"}));
        // Link 503 is under the level 2 heading of page 7, which lies inside the chapter opened on
        // page 3, so its path has two steps. Link 502 is under the chapter alone.
        EXPECT_EQ(context.owners.value(503), (bss::SectionPath{{1, 1}, {2, 1}}));
        EXPECT_EQ(context.owners.value(502), (bss::SectionPath{{1, 1}}));
        QStringList used;
        for (const PageTextRow &row : context.texts) used << QStringLiteral("%1/%2").arg(row.page).arg(row.language);
        // Page 5 has no frame but lies between pages 3 and 7, so its text is used too. The
        // Ukrainian rows are left out.
        EXPECT_EQ(used, QStringList({"3/ru", "5/ru", "7/ru"}));
        EXPECT_TRUE(bss::load_context(repo, {}).texts.isEmpty());
        EXPECT_EQ(bss::load_context(repo, {}).nodes.size(), 2); // from the contents alone
    }

    const Snapshot empty = snapshot(connect, schema);
    // The text of page 7 already has the prefix D3, while the record for link 503 asks for D2, so
    // the preview has to replace a prefix as well as add some.
    QList<PlacementRecord> first = {record(501, 3, 1, "D1"), record(502, 3, 2, "D2"), record(503, 7, 1, "D2")};
    first[0].title = QStringLiteral("Атака");
    TextPreview preview;
    {
        SCOPED_TRACE("preview writes nothing");
        preview = repo.preview_text(first);
        QStringList changed;
        for (const PageTextRow &row : preview.changes)
            changed << QStringLiteral("%1/%2").arg(row.page).arg(row.language);
        EXPECT_EQ(changed, QStringList({"3/ru", "3/uk", "7/ru", "7/uk"}));
        // The tokens at the start of a line get their prefixes, [D1] and [D2]. The mention of
        // DIAGRAM2 inside the sentence stays as it was.
        EXPECT_EQ(preview.changes[0].after,
                  QStringLiteral("# Глава 1\n[D1] @DIAGRAM1:@ Атака\nТекст про @DIAGRAM2:@.\n[D2] @DIAGRAM2:@"));
        // Index 2 is page 7 in Russian; [D3] becomes [D2] and is not doubled.
        EXPECT_EQ(preview.changes[2].after, QStringLiteral("## Раздел\n[D2] @DIAGRAM1: б@"));
        EXPECT_TRUE(preview.issues.isEmpty()) << preview.issues.join("; ").toStdString();
        PlacementRecord nowhere = record(502, 3, 2, "D2");
        // The link itself exists, but page 3 has no token for position 4. The issue is reported
        // once per language and does not throw.
        nowhere.position = 4;
        EXPECT_EQ(repo.preview_text({nowhere}).issues,
                  QStringList({"Page 3 / ru: Frame 4: no matching text link or heading",
                               "Page 3 / uk: Frame 4: no matching text link or heading"}));
        EXPECT_EQ(snapshot(connect, schema), empty);
        EXPECT_EQ(backup_count(), 0);
    }

    QList<PlacementRecord> stored;
    {
        SCOPED_TRACE("first save: rows, texts of every language and the backup");
        const SavedPlacements saved = repo.save(first, preview.changes);
        ASSERT_EQ(saved.records.size(), 3);
        // A new record goes from revision 0 to 1, and the returned copy already carries the new
        // number.
        for (const PlacementRecord &r : saved.records) EXPECT_EQ(r.revision, 1);
        stored = repo.load();
        ASSERT_EQ(stored.size(), 3);
        EXPECT_EQ(stored[0], saved.records[0]);
        EXPECT_EQ(stored[0].title, QStringLiteral("Атака"));
        const QList<PageTextRow> now = repo.texts(QSet<int>{3, 7});
        // The two lists can be compared by index because both are sorted by page and then
        // language.
        for (int i = 0; i < now.size(); ++i) EXPECT_EQ(now[i].before, *preview.changes[i].after);

        QFile file(saved.backup_path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(QFileInfo(saved.backup_path).dir().path(), backups);
        EXPECT_TRUE(QFileInfo(saved.backup_path).fileName().contains(QRegularExpression("^[0-9a-f]{32}\\.json$")));
        // Parsing would lose the order of the keys, so the start of the file is compared as bytes.
        EXPECT_TRUE(bytes.startsWith("{\n  \"book_id\": 5,\n  \"database\": \"" + repo.identity().toUtf8() +
                                     "\",\n  \"before\": ["))
            << bytes.left(200).toStdString();
        EXPECT_TRUE(bytes.contains("Атака")); // non-ASCII as it is
        const QJsonObject backup = QJsonDocument::fromJson(bytes).object();
        // A frame without a stored row is backed up with a null payload and revision 0, which sets
        // it apart from a row being replaced.
        EXPECT_EQ(backup["before"].toArray()[0].toObject(),
                  (QJsonObject{{"link_id", 501}, {"payload", QJsonValue::Null}, {"revision", 0}}));
        // The backup keeps the revision the record was passed in with, not the one it was given by
        // the save.
        EXPECT_EQ(backup["placements"].toArray()[1].toObject()["_revision"], 0);
        EXPECT_EQ(backup["text"].toArray().size(), 4);
        EXPECT_EQ(backup["text"].toArray()[0].toObject()["before"], preview.changes[0].before);
    }
    {
        SCOPED_TRACE("an update moves the revision on; the backup holds what was replaced");
        PlacementRecord changed = stored[0];
        changed.style = QStringLiteral("D0");
        // The record was loaded at revision 1, which matches the stored row, so the save is
        // accepted and moves it to 2.
        const SavedPlacements saved = repo.save({changed});
        EXPECT_EQ(saved.records[0].revision, 2);
        EXPECT_EQ(repo.load()[0].style, QStringLiteral("D0"));
        const QJsonObject before = read_backup(saved.backup_path)["before"].toArray()[0].toObject();
        EXPECT_EQ(before["revision"], 1);
        EXPECT_EQ(before["payload"].toObject(), stored[0].to_json());
    }

    {
        SCOPED_TRACE("every refusal keeps every row and text of its save");
        const Snapshot kept = snapshot(connect, schema);
        const int backups_before = backup_count();
        const QList<PlacementRecord> now = repo.load(); // 501 at 2, 502 and 503 at 1
        // A valid change to link 502 comes first in each fault below. If a save kept what it had
        // written before the refusal, the snapshot would show it.
        PlacementRecord good = now[1];
        good.style = QStringLiteral("D3");
        PlacementRecord stale = now[0];
        // Link 501 is stored at revision 2 after the update above, so 1 is out of date.
        stale.revision = 1;
        // Link 503 already has a row at revision 1, while this record claims revision 0, as if the
        // frame had not been stored.
        PlacementRecord duplicate = record(503, 7, 1, "D1");
        PlacementRecord moved = now[2];
        // The link is still at position 1 of page 7, so the record no longer matches its frame.
        moved.position = 2;
        PlacementRecord unknown = record(999, 3, 1, "D1");
        PlacementRecord bad_style = now[2];
        bad_style.style = QStringLiteral("H1");
        PageTextRow text = repo.texts(QSet<int>{5}).first();
        text.after = QStringLiteral("Новый текст");
        PageTextRow edited = text;
        // This matches neither the stored text nor the new one in the row before it, so the row is
        // refused whether or not that one was written first.
        edited.before = QStringLiteral("Не тот текст");
        struct Fault {
            const char *what;
            QList<PlacementRecord> records;
            QList<PageTextRow> texts;
            QString message;
        };
        const QList<Fault> faults = {
            {"stale revision after another save", {good, stale}, {text}, STALE_PLACEMENT},
            {"new record for a frame another window stored", {good, duplicate}, {text}, STALE_PLACEMENT},
            {"moved frame", {good, moved}, {text}, MOVED_FRAME},
            {"unknown frame", {good, unknown}, {}, MOVED_FRAME},
            {"style", {good, bad_style}, {text}, "Invalid frame style."},
            {"text edited after the preview", {good}, {text, edited}, CHANGED_TEXT},
        };
        for (const Fault &f : faults) {
            EXPECT_EQ(message_of([&] { repo.save(f.records, f.texts); }), f.message) << f.what;
            EXPECT_EQ(snapshot(connect, schema), kept) << f.what;
        }
        // A refused save must not leave a backup file behind either.
        EXPECT_EQ(backup_count(), backups_before);
    }
    {
        SCOPED_TRACE("two windows, two connections: the later save of one frame is refused");
        PlacementRepository window_a({5}, config_file), window_b({5}, config_file);
        // Both windows read link 502 at revision 1. The save by window_a moves it to 2, so
        // window_b still holds 1 and is refused, and the D1 of the first save remains.
        PlacementRecord a = window_a.load()[1], b = window_b.load()[1];
        a.style = QStringLiteral("D1");
        b.style = QStringLiteral("D3");
        window_a.save({a});
        EXPECT_EQ(message_of([&] { window_b.save({b}); }), STALE_PLACEMENT);
        EXPECT_EQ(repo.load()[1].style, QStringLiteral("D1"));
    }
    {
        SCOPED_TRACE("inside the caller's transaction the caller decides");
        // Link 503 is still at revision 1 with style D2, as the refused saves above did not touch
        // it.
        PlacementRecord r = repo.load()[2];
        r.style = QStringLiteral("D0");
        repo.connection([&](BooksScope &scope) {
            Transaction guard(*scope.connection, TransactionLock::Immediate);
            // Passing the scope makes the save use the caller's connection and leave the commit to
            // the caller. The returned revision is already 2, but the rollback takes the row back
            // to 1.
            const SavedPlacements saved = repo.save({r}, {}, &scope);
            EXPECT_EQ(saved.records[0].revision, r.revision + 1);
            guard.rollback();
        });
        EXPECT_EQ(repo.load()[2].style, QStringLiteral("D2"));
        EXPECT_EQ(message_of([&] {
                      repo.connection([&](BooksScope &scope) {
                          Transaction guard(*scope.connection, TransactionLock::Immediate);
                          PlacementRecord fine = r;
                          // This save succeeds, yet it has to vanish together with the failed one:
                          // the exception leaves the block before any commit, and the guard undoes
                          // both.
                          repo.save({fine}, {}, &scope);
                          PlacementRecord moved = r;
                          // Link 503 is on page 7. The record is also one revision behind after
                          // the save above, so getting MOVED_FRAME shows that the frame is checked
                          // before the revision.
                          moved.page = 5;
                          repo.save({moved}, {}, &scope);
                      });
                  }),
                  MOVED_FRAME);
        EXPECT_EQ(repo.load()[2].style, QStringLiteral("D2"));
        repo.connection([&](BooksScope &scope) {
            Transaction guard(*scope.connection, TransactionLock::Immediate);
            // r can be used unchanged because both earlier transactions were undone and the stored
            // revision is still 1. This time the caller commits, so D0 stays.
            repo.save({r}, {}, &scope);
            guard.commit();
        });
        EXPECT_EQ(repo.load()[2].style, QStringLiteral("D0"));
    }
}

} // namespace eklo::book::testing
