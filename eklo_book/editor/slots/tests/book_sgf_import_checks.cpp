/*
 * Runs the SGF import against a small bookshelf, on SQLite or PostgreSQL, and compares its result
 * counts, messages and table rows with exact expectations. fill_import_shelf has to run first,
 * since it creates the tables and sets the ids in ImportShelf. Each check then writes its input
 * files into its own folder under the shelf's, runs the import through a request, and reads the
 * tables back over a separate connection. The folder, merge and cancel checks count on the rows
 * exactly as filled, so each of them needs a freshly filled shelf.
 */
#include "eklo_book/editor/slots/tests/book_sgf_import_checks.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/editor/slots/book_sgf_import.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace eklo::book::testing {

namespace {

// Table names go through the shelf's config, so the same SQL text serves both databases.
QString T(const ImportShelf &s, const char *name) { return _dgr_table_name(s.config, QString::fromLatin1(name)); }

// Returns the new row's id. PostgreSQL hands it back through RETURNING, which needs the key
// column's name; on the other path lastrowid gives it and `key` is not used.
qint64 insert(const ConnectionPtr &c, const QString &sql, const QVariantList &values, const QString &key) {
    if (c->is_postgresql()) return c->execute(sql + " RETURNING " + key, values).fetchone().value()[0].toLongLong();
    return c->execute(sql, values).lastrowid().toLongLong();
}

// Takes raw bytes, so a check can choose the file's charset. A failed ASSERT leaves only this
// function; the caller runs on.
void put(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// page number, position, n_var, x0, y0, x1, y1, diagram type, diagram name of every link, in order.
QStringList links(const ImportShelf &s) {
    ConnectionPtr c = s.connect();
    QStringList out;
    // The LEFT JOIN keeps a link whose diagram row is gone, so it shows up with dashes instead of
    // vanishing. link_id comes last in the order to fix the sequence of links that share slot and
    // variation, as on page 3.
    for (const Row &r : c->execute("SELECT p.page_number, l.position_on_page, l.n_var, l.x0, l.y0, l.x1, l.y1, "
                                   "d.diagram_type, d.dia_name FROM " +
                                   T(s, "page_diagram_links") + " l JOIN " + T(s, "book_pages") +
                                   " p ON p.page_id = l.page_id LEFT JOIN " + T(s, "book_diagrams") +
                                   " d ON d.diagram_id = l.diagram_id ORDER BY p.page_number, "
                                   "l.position_on_page, l.n_var, l.link_id")
                            .fetchall()) {
        QStringList cells;
        for (int i = 0; i < 9; ++i) cells.append(r[i].isNull() ? QStringLiteral("-") : r[i].toString());
        out.append(cells.join(u' '));
    }
    c->close();
    return out;
}

// `where` goes into the SQL as it is; "1 = 1" counts every diagram row.
int count(const ImportShelf &s, const QString &where) {
    ConnectionPtr c = s.connect();
    const int n =
        c->execute("SELECT COUNT(*) FROM " + T(s, "book_diagrams") + " WHERE " + where).fetchone().value()[0].toInt();
    c->close();
    return n;
}

SgfImportRequest request(const ImportShelf &s) {
    SgfImportRequest r;
    r.book_id = s.book_id;
    // Holds the shelf by reference, so the shelf must outlive the request; each call asks the
    // shelf for a connection again.
    r.open_connection = [&s] { return BooksConnection{s.connect(), nullptr, s.config}; };
    return r;
}

// Gives an empty string when nothing is thrown, so a comparison with an expected message fails
// instead of passing unnoticed.
QString message(const std::function<void()> &f) {
    try {
        f();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// The filled links as SQLite shows them. Page 4 has none and is absent here, slot 1/2 holds two
// variations, and page 3 has the same slot and variation twice.
const QStringList BEFORE{
    "1 1 0 10 10 110 110 markup_placeholder Markup p1 #1",
    "1 2 0 200 10 300 110 markup_placeholder Markup p1 #2",
    "1 2 1 200 10 300 110 recognized_sgf Answer",
    "2 1 0 10.75 20.5 120.9 130 markup_placeholder Markup p2 #1",
    "3 1 0 5 5 50 50 recognized_sgf Answer",
    "3 1 0 6 6 60 60 recognized_sgf Answer",
};

} // namespace

// Leaves one book with four pages, one real diagram used by three links, three placeholders with a
// link and one without. The ids are needed by the later inserts, so the order is book, pages,
// diagrams, links.
void fill_import_shelf(ImportShelf &s) {
    ConnectionPtr c = s.connect();
    // The schema name matters on PostgreSQL only; a shelf without a config is treated like SQLite
    // and gets an empty one.
    create_bookshelf_schema(
        c, {.schema = s.config && s.config->db_type == DatabaseType::POSTGRESQL ? s.config->pg_schema : QString()});
    s.book_id = insert(c, "INSERT INTO " + T(s, "books") + " (book_name) VALUES ('Book')", {}, "book_id");
    // Five entries so that the page number is the index; entry 0 stays unused.
    qint64 pages[5] = {};
    for (int n = 1; n <= 4; ++n)
        pages[n] = insert(c, "INSERT INTO " + T(s, "book_pages") + " (book_id, page_number) VALUES (?, ?)",
                          {s.book_id, n}, "page_id");
    s.page1 = pages[1], s.page2 = pages[2], s.page3 = pages[3];
    const auto diagram = [&](const QString &name, const QString &type) {
        return insert(c,
                      "INSERT INTO " + T(s, "book_diagrams") +
                          " (book_id, sgf, base_language, dia_name, board_part, w, h, diagram_type)"
                          " VALUES (?, '(;GM[1]FF[4]SZ[19])', 'en', ?, 'arbitrary', 100, 100, ?)",
                      {s.book_id, name, type}, "diagram_id");
    };
    const auto link = [&](qint64 page, int position, int n_var, qint64 dia, QVariantList box) {
        // The columns put diagram_id before position_on_page, unlike the lambda's parameters, so
        // the value list has to follow the columns.
        c->execute(
            "INSERT INTO " + T(s, "page_diagram_links") +
                " (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            QVariantList{page, dia, position, n_var} + box);
    };
    s.real_diagram = diagram("Answer", "recognized_sgf");
    link(pages[1], 1, 0, diagram("Markup p1 #1", "markup_placeholder"), {10, 10, 110, 110});
    link(pages[1], 2, 0, diagram("Markup p1 #2", "markup_placeholder"), {200, 10, 300, 110});
    link(pages[1], 2, 1, s.real_diagram, {200, 10, 300, 110});
    // PostgreSQL's integer columns round the fractions; SQLite keeps them.
    link(pages[2], 1, 0, diagram("Markup p2 #1", "markup_placeholder"), {10.75, 20.5, 120.9, 130});
    // Two links for one slot and variation with different boxes: the folder import has to fold
    // them into one and keep the box 5 5 50 50.
    link(pages[3], 1, 0, s.real_diagram, {5, 5, 50, 50});
    link(pages[3], 1, 0, s.real_diagram, {6, 6, 60, 60});
    // Has no link, so only the import's clean-up of orphans can remove it; the expected orphan
    // counts below include it.
    diagram("Orphan", "markup_placeholder");
    // The checks read and import over other connections, which see these rows only once they are
    // committed.
    c->commit();
    c->close();
}

// Imports a folder of nine files twice with the same request. The first run covers new, replaced,
// duplicate and skipped links; the second must find everything in place. The report is then
// written from the first result.
void check_folder_import_and_repeat(const ImportShelf &s) {
    const bool pg = s.config && s.config->db_type == DatabaseType::POSTGRESQL;
    QStringList before = links(s);
    ASSERT_EQ(before.size(), BEFORE.size());
    const QString dir = s.folder + "/sgf";
    put(dir + "/book_1_p001_01.sgf", "(;GM[1]FF[4]SZ[19]AB[dd]C[Задача 5])");
    // Starts with a UTF-8 byte order mark, which must not keep the game tree from being found.
    put(dir + "/book_1_p001_02.sgf", "\xEF\xBB\xBF(;GM[1]FF[4]SZ[19]AW[pp])");
    // The bytes are really windows-1251 and CA says so; the stored text is expected to be decoded,
    // with CA changed to UTF-8.
    QStringEncoder cp1251("windows-1251");
    put(dir + "/book_1_p002_01.sgf",
        QByteArray(cp1251.encode(QStringLiteral("(;CA[windows-1251]SZ[19]C[Ответ 5-б])"))));
    put(dir + "/book_1_p003_01.sgf", "(;SZ[19]AB[aa])");
    put(dir + "/book_1_p004_01.sgf", "(;SZ[19]AB[ab])"); // a page without slots
    put(dir + "/book_1_p009_01.sgf", "(;SZ[19]AB[ac])"); // a page the book lacks
    put(dir + "/loose.sgf", "(;SZ[19])");
    put(dir + "/book_1_p001_03.sgf", "\xFF\xFE garbage"); // no tree in any charset
    put(dir + "/book_1_p001_04.sgf", "no tree here");

    SgfImportRequest r = request(s);
    r.sgf_dir = dir;
    QList<QString> confirmed;
    r.confirm_board_sizes = [&](const QList<QString> &texts) { confirmed = texts; };
    QList<std::pair<int, QString>> notes;
    bool finished = false;
    r.progress_factory = [&](int total) {
        // Counts every file in the folder, also those skipped later, and holds for the second run
        // as well.
        EXPECT_EQ(total, 9);
        SgfImportProgress p;
        p.update = [&](int done, int, int, const std::optional<QString> &note) {
            notes.append({done, note.value_or("")});
        };
        p.finish = [&] { finished = true; };
        return p;
    };
    const SgfImportResult first = _import_sgf_links_to_book(r);
    // The nine files less the two without a game tree; loose.sgf is among the seven although its
    // name gives no page.
    EXPECT_EQ(confirmed.size(), 7);
    EXPECT_TRUE(finished);
    EXPECT_EQ(notes.last(), std::make_pair(9, QString("Batch import finished")));
    // The seven readable texts less loose.sgf. The files for pages 4 and 9 get a diagram row even
    // though they get no link.
    EXPECT_EQ(first.diagrams_created, 6);
    // Slots 1/1, 1/2 and 2/1 had only a placeholder at variation 0, so each gets a new link and
    // loses the placeholder's. Page 3 had real links there: one is repointed and the other removed
    // as a duplicate. That makes 3 inserted, 1 updated and 4 imported.
    EXPECT_EQ(first.links_inserted, 3);
    EXPECT_EQ(first.links_updated, 1);
    EXPECT_EQ(first.standalone_imported, 4);
    EXPECT_EQ(first.placeholders_removed, 3);
    EXPECT_EQ(first.duplicate_links_removed, 1);
    EXPECT_EQ(first.orphan_placeholders_removed, 4); // the orphan and the three replaced placeholders
    // The order is checked too: files refused for their content or name come first, then those
    // that find no slot or page in the book.
    const QStringList skipped{
        // Any bytes decode (the last charset takes every byte); these hold no game tree.
        "book_1_p001_03.sgf: no SGF game tree found",
        "book_1_p001_04.sgf: no SGF game tree found",
        "loose.sgf: cannot parse page/position from filename",
        "book_1_p004_01.sgf: page 4, position 1 has no markup coordinates",
        "book_1_p009_01.sgf: page 9 not found",
    };
    EXPECT_EQ(first.skipped, skipped);
    EXPECT_EQ(first.imported.first(), "book_1_p001_01.sgf -> page 1, position 1, Var 0");
    // A new link takes its box from the placeholder in whole numbers. SQLite's 10.75 20.5 120.9
    // lose their fractions and become 10 20 120, while PostgreSQL had already stored 11 21 121.
    const QStringList after{
        "1 1 0 10 10 110 110 merged_sgf book_1_p001_01",
        "1 2 0 200 10 300 110 merged_sgf book_1_p001_02",
        "1 2 1 200 10 300 110 recognized_sgf Answer", // the real diagram at another variation stays
        pg ? "2 1 0 11 21 121 130 merged_sgf book_1_p002_01" : "2 1 0 10 20 120 130 merged_sgf book_1_p002_01",
        "3 1 0 5 5 50 50 merged_sgf book_1_p003_01", // the lowest link id kept and repointed
    };
    EXPECT_EQ(links(s), after);
    {
        ConnectionPtr c = s.connect();
        // dia_name is the file name without its ending, which is also how the second run finds the
        // row again.
        const QString sgf = c->execute("SELECT sgf FROM " + T(s, "book_diagrams") + " WHERE dia_name = ?",
                                       {"book_1_p002_01"})
                                .fetchone()
                                .value()[0]
                                .toString();
        EXPECT_EQ(sgf, QStringLiteral("(;CA[UTF-8]SZ[19]C[Ответ 5-б])"));
        const Row size = c->execute("SELECT w, h, base_language, board_part FROM " + T(s, "book_diagrams") +
                                        " WHERE dia_name = ?",
                                    {"book_1_p004_01"}) // written although its link was skipped
                             .fetchone()
                             .value();
        EXPECT_EQ(size[0].toInt(), 13);
        EXPECT_EQ(size[1].toInt(), 8);
        EXPECT_EQ(size[2].toString(), "en");
        EXPECT_EQ(size[3].toString(), "arbitrary");
        c->close();
    }
    EXPECT_EQ(count(s, "diagram_type = 'markup_placeholder'"), 0);

    // Again: rows found by name and by slot and variation; nothing new.
    const SgfImportResult second = _import_sgf_links_to_book(r);
    // All six rows are found by name, and the four links that the first run left are updated in
    // place, so the table reads the same as before.
    EXPECT_EQ(second.diagrams_created, 0);
    EXPECT_EQ(second.diagrams_reused, 6);
    EXPECT_EQ(second.links_inserted, 0);
    EXPECT_EQ(second.links_updated, 4);
    EXPECT_EQ(links(s), after);

    // The report lands beside the given source path, not inside it, and the time passed in forms
    // the stamp in its name.
    const QString report = _write_book_sgf_import_report(dir + "/sgf_folder", first, s.book_id,
                                                         QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(report, dir + "/import_sgf_to_book_report_20260102_030405.txt");
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Import SGF diagrams into book\n=============================\n"
                                               "Created: 2026-01-02T03:04:05\nBook ID: %1\nSource: %2/sgf_folder\n\n"
                                               "Diagrams created: 6\n")
                                    .arg(s.book_id)
                                    .arg(dir)))
        << text.toStdString();
    // The 5 matches the skipped list above, whose last entry must also end the report.
    EXPECT_TRUE(text.contains("Cancelled: False\nSkipped: 5\n\nImported links:\n- book_1_p001_01.sgf -> page 1"));
    EXPECT_TRUE(text.endsWith("- book_1_p009_01.sgf: page 9 not found\n"));
}

// Imports from a merge links file alone. Its first merge names a base and four sources, of which
// three slots can be linked; the other two merges have no file to import.
void check_merge_links_file(const ImportShelf &s) {
    const QString dir = s.folder + "/merged";
    put(dir + "/moved/book_1_p001_01_merged.sgf", "(;SZ[19]AB[dd]\n(;B[aa])\n(;B[bb]))\n");
    // The merged file was moved together with the links file: found by name beside it.
    put(dir + "/book_1_p001_01_merged.sgf", "(;SZ[19]AB[dd]\n(;B[aa])\n(;B[bb]))\n");
    const QString json = dir + "/book_diagram_merge_links.json";
    // The file's book_id 999 does not stop the run; the links go to the request's book. The file
    // also mixes the two ways to list slots, base with sources and a plain links list, and gives
    // one variation as the string "1".
    put(json, R"({"book_id": 999, "merges": [
      {"merged_sgf": "/gone/book_1_p001_01_merged.sgf",
       "base": {"page": 1, "position": 1, "var": 0, "source_file": "a.sgf"},
       "sources": [{"page": 1, "position": 2, "var": "1", "source_file": "b.sgf"},
                   {"page": 3, "position": 1, "n_var": 2, "var": 7, "source_file": "c.sgf"},
                   {"page": "x", "position": 1},
                   {}]},
      {"links": []},
      {"merged_sgf": "/gone/missing_merged.sgf", "links": [{"page": 1, "position": 1}]}
    ]})");
    SgfImportRequest r = request(s);
    r.json_path = json;
    const SgfImportResult result = _import_sgf_links_to_book(r);
    // For the page 3 source n_var 2 wins over var 7, and a missing variation would not be told
    // apart from this by the slot alone.
    EXPECT_EQ(result.imported, QStringList({"book_1_p001_01_merged.sgf -> page 1, position 1, Var 0",
                                            "book_1_p001_01_merged.sgf -> page 1, position 2, Var 1",
                                            "book_1_p001_01_merged.sgf -> page 3, position 1, Var 2"}));
    // Merges are numbered from 1. The source with page "x" is reported, while the empty object is
    // passed over without an entry.
    EXPECT_EQ(result.skipped,
              QStringList({R"(book_1_p001_01_merged.sgf: invalid link {"page":"x","position":1})",
                           "merge #2: missing merged_sgf", "/gone/missing_merged.sgf: SGF file not found"}));
    EXPECT_EQ(result.links_updated, 1); // slot 1/2 var 1 repointed; 1/1 var 0 and 3/1 var 2 are new
    EXPECT_EQ(result.links_inserted, 2);
    const QStringList now = links(s);
    EXPECT_EQ(now[0], "1 1 0 10 10 110 110 merged_sgf book_1_p001_01_merged");
    // Second in order because slot 1/2's placeholder at variation 0 is gone, although the file
    // links only variation 1 there.
    EXPECT_EQ(now[1], "1 2 1 200 10 300 110 merged_sgf book_1_p001_01_merged");
    EXPECT_EQ(now.size(), 6); // slot 1/2's placeholder removed
    // The new variation takes its box from the slot's existing link, 5 5 50 50. Both page 3 links
    // at variation 0 stay, as this run does not touch that variation.
    EXPECT_EQ(now.last(), "3 1 2 5 5 50 50 merged_sgf book_1_p001_01_merged");
}

// Goes from input refused early to a run that breaks midway, and compares links and the number of
// diagram rows only at the end, so a write by any of the steps would show.
void check_failures_write_nothing(const ImportShelf &s) {
    const QStringList before = links(s);
    const int diagrams = count(s, "1 = 1");
    const QString dir = s.folder + "/bad";
    put(dir + "/book_1_p001_01.sgf", "(;SZ[19]AB[dd])");
    put(dir + "/book_1_p002_01.sgf", "(;SZ[19]AB[ee])");
    struct Case {
        QByteArray json;
        QString error;
    };
    const QList<Case> cases{
        {"{ \"merges\": [", "The merge links file is not valid JSON: "},
        {"[1, 2]", "The merge links file does not hold a JSON object: "},
        {R"({"merges": {"a": 1}})", "The merge links file's \"merges\" is not a list: "},
    };
    for (const Case &c : cases) {
        put(dir + "/links.json", c.json);
        SgfImportRequest r = request(s);
        r.json_path = dir + "/links.json";
        // The folder holds two importable files, so an unreadable links file has to stop the whole
        // run, not just its own part.
        r.sgf_dir = dir;
        // Only the start is compared, since more text follows the colon.
        EXPECT_TRUE(message([&] { _import_sgf_links_to_book(r); }).startsWith(c.error)) << c.json.toStdString();
    }
    SgfImportRequest r = request(s);
    EXPECT_EQ(message([&] {
                  SgfImportRequest none = r;
                  none.book_id.reset();
                  _import_sgf_links_to_book(none);
              }),
              "No current book is selected.");
    r.json_path = dir + "/absent.json";
    EXPECT_EQ(message([&] { _import_sgf_links_to_book(r); }), "JSON file does not exist: " + dir + "/absent.json");
    // Cleared because the absent file would stop the run before the empty folder is looked at.
    r.json_path.reset();
    QDir().mkpath(dir + "/empty");
    r.sgf_dir = dir + "/empty";
    EXPECT_EQ(message([&] { _import_sgf_links_to_book(r); }),
              "Nothing to import: no JSON merges and no standalone SGF files.");
    // Declined board sizes: nothing opened.
    r.sgf_dir = dir;
    // Throws the same error as a refused question. Both files are 19 × 19, so the callback is
    // called whatever the sizes are.
    r.confirm_board_sizes = [](const QList<QString> &) {
        throw core::ValueError(QStringLiteral("Import cancelled: nonstandard board sizes were not confirmed."));
    };
    bool opened = false;
    r.open_connection = [&] {
        opened = true;
        return BooksConnection{s.connect(), nullptr, s.config};
    };
    EXPECT_EQ(message([&] { _import_sgf_links_to_book(r); }),
              "Import cancelled: nonstandard board sizes were not confirmed.");
    EXPECT_FALSE(opened);
    // A failure after the first file was written rolls the whole run back.
    r.confirm_board_sizes = {};
    r.progress_factory = [](int) {
        SgfImportProgress p;
        p.update = [](int done, int, int, const std::optional<QString> &) {
            // Two files are waiting, so this breaks the run after the first one and before the
            // second.
            if (done == 1) throw core::RuntimeError(QStringLiteral("disk full"));
        };
        return p;
    };
    EXPECT_EQ(message([&] { _import_sgf_links_to_book(r); }), "disk full");
    // Shows that the run got as far as the database, so the unchanged rows below come from the
    // rollback and not from an early stop.
    EXPECT_TRUE(opened);
    EXPECT_EQ(links(s), before);
    EXPECT_EQ(count(s, "1 = 1"), diagrams);
}

// Unlike a failure, a cancelled run commits: the first file's link stays, the second file is left
// out, and the orphan clean-up still runs.
void check_cancel_keeps_what_was_done(const ImportShelf &s) {
    const QString dir = s.folder + "/cancel";
    put(dir + "/book_1_p001_01.sgf", "(;SZ[19]AB[dd])");
    put(dir + "/book_1_p002_01.sgf", "(;SZ[19]AB[ee])");
    SgfImportRequest r = request(s);
    r.sgf_dir = dir;
    int done_so_far = 0;
    r.progress_factory = [&](int) {
        SgfImportProgress p;
        p.update = [&](int done, int, int, const std::optional<QString> &) { done_so_far = done; };
        // Turns true once update has reported the first file; both lambdas share done_so_far by
        // reference, so it has to outlive the import.
        p.cancelled = [&] { return done_so_far >= 1; };
        return p;
    };
    const SgfImportResult result = _import_sgf_links_to_book(r);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.standalone_imported, 1);
    EXPECT_EQ(result.orphan_placeholders_removed, 2); // the orphan and page 1's replaced placeholder
    const QStringList now = links(s);
    // Index 0 is the replaced slot 1/1; index 3 is page 2, after the two untouched links of slot
    // 1/2.
    EXPECT_EQ(now[0], "1 1 0 10 10 110 110 merged_sgf book_1_p001_01");
    const bool pg = s.config && s.config->db_type == DatabaseType::POSTGRESQL;
    // Page 2's placeholder survives the clean-up because its link still points at it, and its box
    // is unchanged, with the fractions on SQLite.
    EXPECT_EQ(now[3], pg ? "2 1 0 11 21 121 130 markup_placeholder Markup p2 #1"
                         : "2 1 0 10.75 20.5 120.9 130 markup_placeholder Markup p2 #1");
}

} // namespace eklo::book::testing
