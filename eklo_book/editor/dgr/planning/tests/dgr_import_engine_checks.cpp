/*
 * Runs the DGR import engine against a filled book database and compares links, diagram count and
 * output files before and after. A check gets an ImportShelf, which supplies the connections, the
 * config, the book id and a working folder, so the same code serves SQLite and PostgreSQL. It
 * writes a DGR file or stores a game, builds an ImportPlan from the links as they stand, calls
 * engine::import_plan with a host whose clock is fixed, and reads the database again. The source
 * must exist before the plan is built, because the plan carries its hash. Checks leave their
 * changes in the shelf, so give each one a newly filled shelf.
 */
#include "eklo_book/editor/dgr/planning/tests/dgr_import_engine_checks.h"
#include "eklo_book/editor/dgr/planning/tests/dgr_test_game.h"

#include "eklo_book/editor/dgr/planning/dgr_game_plans.h"
#include "eklo_book/editor/dgr/planning/dgr_import_engine.h"
#include "eklo_book/editor/dgr/planning/dgr_mapped_plan.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace eklo::book::testing {

namespace {

using editor::ImportPlan;
using editor::PlanRecord;
namespace engine = editor::dgr_sequence_import;

// Resolves the table name through the shelf's config, so that one SQL text serves both back ends.
QString T(const ImportShelf &s, const char *name) { return _dgr_table_name(s.config, QString::fromLatin1(name)); }

// link id, page, position, diagram id and n_var of every link, in link order.
QList<QVariantMap> links(const ImportShelf &s) {
    // Reads through a connection opened for this call, so a snapshot shows what was committed and
    // not what an import still holds in its transaction.
    ConnectionPtr c = s.connect();
    QList<QVariantMap> out;
    // The order by link id lets two snapshots be compared index by index. The stored variant goes
    // under "old_n_var" because a plan target uses "n_var" for the variant the link is to get.
    for (const Row &r : c->execute("SELECT l.link_id, p.page_number, l.position_on_page, l.diagram_id, l.n_var FROM " +
                                   T(s, "page_diagram_links") + " l JOIN " + T(s, "book_pages") +
                                   " p ON p.page_id = l.page_id ORDER BY l.link_id")
                            .fetchall())
        out << QVariantMap{{"link_id", r[0].toLongLong()},
                           {"page", r[1].toInt()},
                           {"position", r[2].toInt()},
                           {"diagram_id", r[3]},
                           {"old_n_var", r[4]}};
    c->close();
    return out;
}

// Counts the rows of the whole table, not just those of the shelf's book, so a row added under a
// wrong book would show too.
int diagram_count(const ImportShelf &s) {
    ConnectionPtr c = s.connect();
    const int n = c->execute("SELECT COUNT(*) FROM " + T(s, "book_diagrams")).fetchone().value()[0].toInt();
    c->close();
    return n;
}

// The link of a slot; of the slot's variant `n_var` when given.
QVariantMap link_at(const QList<QVariantMap> &all, int page, int position, std::optional<int> n_var = {}) {
    // `n_var` is compared with the variant stored in the database. Without it the link with the
    // lowest id on the slot wins.
    for (const QVariantMap &l : all) {
        if (l.value("page").toInt() == page && l.value("position").toInt() == position &&
            (!n_var || l.value("old_n_var").toInt() == *n_var))
            return l;
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with an
    // empty map and later expectations may fail as a consequence.
    ADD_FAILURE() << "no link p" << page << " #" << position;
    return {};
}

// Finds a link again after an import, when its variant may have changed and a search by slot and
// old variant would miss it.
QVariantMap link_by_id(const QList<QVariantMap> &all, const QVariant &id) {
    for (const QVariantMap &l : all) {
        if (l.value("link_id") == id) return l;
    }
    ADD_FAILURE() << "no link " << id.toLongLong();
    return {};
}

// Gives the digest as lower-case hex, the form in which the plan carries the hash of a source.
QString sha256(const QString &path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
}

// One task-family record of one DGR file for the frame on page 1, slot 1, and the initial
// position on slot 2.
ImportPlan plan_for(const ImportShelf &s, const QString &dgr) {
    // The targets start as whole rows of links(), so they carry the diagram, variant and slot seen
    // at preview time. The engine refuses a link that no longer matches them; call this after
    // earlier edits of the book and before the edit under test.
    const QList<QVariantMap> all = links(s);
    QVariantMap frame = link_at(all, 1, 1);
    // The target variant stands beside the stored one: the frame goes from old_n_var 0 to n_var 1.
    frame.insert("n_var", 1);
    frame.insert("source_file", "task-1.DGR");
    // The search uses the stored variant 1, and the target then asks for 0. The import therefore
    // has to change the variant of both links, not only their diagram.
    QVariantMap initial = link_at(all, 1, 2, 1);
    initial.insert("n_var", 0);
    initial.insert("initial_position", true);
    PlanRecord r;
    r.chapter = 1;
    r.source = dgr;
    r.family = {dgr};
    // Must be the tree that the sources give: the "tree edited" case below shows that a differing
    // text is refused.
    r.sgf = editor::dgr_workflows::task_family_sgf({dgr});
    r.size = {19, 19};
    r.targets = {frame, initial};
    r.source_hashes = {{dgr, sha256(dgr)}};
    r.validation = QStringLiteral("task_family");
    ImportPlan plan;
    plan.folder = QFileInfo(dgr).absolutePath();
    plan.profile = QString::fromLatin1(editor::CHAPTER_POSITIONS_PROFILE);
    plan.records = {r};
    plan.warnings = {"one warning"};
    return plan;
}

// The connection callback keeps a reference to the shelf, so the shelf must outlive the host.
engine::ImportEngineHost host_for(const ImportShelf &s) {
    engine::ImportEngineHost host;
    host.book_id = s.book_id;
    // Returning accepts the board sizes; a refusal is made by throwing, as the "declined size"
    // case does.
    host.confirm_board_sizes = [](const QList<QString> &) {};
    host.open_connection = [&s] { return BooksConnection{s.connect(), nullptr, s.config}; };
    host.now = [] {
        // QTime stops at milliseconds, so the last three digits are added apart: 123 ms + 456 µs
        // gives the stamp 20240131_142501_123456. Starting from local time keeps that stamp the
        // same in every time zone.
        const QDateTime local(QDate(2024, 1, 31), QTime(14, 25, 1, 123));
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(local.toMSecsSinceEpoch())) +
               std::chrono::microseconds(456);
    };
    return host;
}

// Black cc and white dd are plain stones and black ee carries the number 1. The tree thus has a
// starting position for variant 0 and one move for variant 1, which are the two targets of
// plan_for.
QString write_dgr(const ImportShelf &s) {
    problems::dgr::testing::DgrBuilder b(19, 19);
    b.corners(19, 19).stone("cc", 'B').stone("dd", 'W').stone("ee", 'B', 1);
    QDir().mkpath(s.folder + "/dgr");
    return problems::dgr::testing::write_bytes(s.folder + "/dgr", "task-1.DGR", b.bytes());
}

// A change made by another connection of the book, committed.
void change_elsewhere(const ImportShelf &s, const QString &sql, const QVariantList &params) {
    // Commits and closes before returning. An open write would be invisible to the import and, on
    // SQLite, would keep the file locked against it.
    ConnectionPtr other = s.connect();
    other->execute(sql, params);
    other->commit();
    other->close();
}

// A file that can't be opened is reported but not fatal: the caller gets an empty object, whose
// values read as defaults.
QJsonObject read_json(const QString &path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

// Imports one record with two links, compares the database and the files with the snapshots, then
// imports the same tree a second time.
void check_engine_imports_planned_links(const ImportShelf &s) {
    const QString dgr = write_dgr(s);
    const QList<QVariantMap> before = links(s);
    const int diagrams_before = diagram_count(s);
    // Not const, because import_plan fills in the output_name of each record, which is read below.
    ImportPlan plan = plan_for(s, dgr);
    const QString out = s.folder + "/out";
    const engine::ImportResult result = engine::import_plan(host_for(s), plan, out);
    EXPECT_EQ(result.converted, 1);
    // One record makes one diagram shared by both of its links, hence 1 diagram against 2 links.
    EXPECT_EQ(result.diagrams_updated, 1);
    EXPECT_EQ(result.links_updated, 2);
    const QString name = *plan.records[0].output_name;
    EXPECT_TRUE(name.startsWith("chapter_tree_task-1_")) << name.toStdString();
    // After the prefix come 16 more characters: 20 + 16 = 36 in all.
    EXPECT_EQ(name.size(), QString("chapter_tree_task-1_").size() + 16);
    // QDir sorts by name, which fixes the order of this list. An exact list also proves that no
    // temporary file stays behind.
    EXPECT_EQ(QDir(out).entryList(QDir::Files),
              (QStringList{"chapter_positions_20240131_142501_123456.json", name + ".sgf",
                           "links_before_20240131_142501_123456.json"}));

    // exactly the two planned links moved; nothing was deleted
    const QList<QVariantMap> after = links(s);
    // Fatal on a mismatch, because the loop below indexes both lists with the same `i`. Equal
    // sizes and the order by id make each index the same link.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(diagram_count(s), diagrams_before + 1);
    const QVariantMap frame = link_by_id(after, plan.records[0].targets[0].value("link_id"));
    const QVariantMap initial = link_by_id(after, plan.records[0].targets[1].value("link_id"));
    // Both links show the same diagram row and differ only in the variant.
    EXPECT_EQ(frame.value("diagram_id"), initial.value("diagram_id"));
    EXPECT_EQ(frame.value("old_n_var").toInt(), 1);
    EXPECT_EQ(initial.value("old_n_var").toInt(), 0);
    for (qsizetype i = 0; i < after.size(); ++i) {
        const qint64 id = after[i].value("link_id").toLongLong();
        // The two planned links are meant to differ; any other link must equal its old row in
        // every column.
        if (id == frame.value("link_id").toLongLong() || id == initial.value("link_id").toLongLong()) continue;
        EXPECT_EQ(after[i], before[i]);
    }

    // the backup holds each link's state before beside its new variant and file
    const QJsonObject backup = read_json(out + "/links_before_20240131_142501_123456.json");
    EXPECT_EQ(backup.value("book_id").toInteger(), s.book_id);
    const QJsonObject first = backup.value("links").toArray().at(0).toObject();
    // The first backup entry is the frame's link. Comparing it with before[0] relies on page 1,
    // slot 1 holding the lowest link id of the shelf.
    EXPECT_EQ(first.value("diagram_id").toInteger(), before[0].value("diagram_id").toLongLong());
    EXPECT_EQ(first.value("old_n_var").toInt(), 0);
    EXPECT_EQ(first.value("n_var").toInt(), 1);
    EXPECT_EQ(first.value("sgf_file").toString(), name + ".sgf");
    const QJsonObject report = read_json(result.report_path);
    // The plan's warnings pass unchanged into the report.
    EXPECT_EQ(report.value("warnings").toArray(), QJsonArray{"one warning"});
    EXPECT_TRUE(report.value("backup").toString().endsWith("links_before_20240131_142501_123456.json"));

    // planned again from the new state, the same tree updates the same row
    ImportPlan again = plan;
    // The targets of the first plan describe links that have since moved and would be refused as
    // changed, so they are replaced by the rows read after the import. Indexing the copy detaches
    // its lists, which leaves `plan` as it was.
    QVariantMap &t0 = again.records[0].targets[0];
    t0 = frame;
    // A row from links() has no planned variant and no initial_position mark, so both are set
    // again. Old and new variant are now equal.
    t0.insert("n_var", 1);
    QVariantMap &t1 = again.records[0].targets[1];
    t1 = initial;
    t1.insert("n_var", 0);
    t1.insert("initial_position", true);
    engine::import_plan(host_for(s), again, out);
    // An unchanged tree keeps its name, and the count shows that no second row was added for it.
    EXPECT_EQ(*again.records[0].output_name, name);
    EXPECT_EQ(diagram_count(s), diagrams_before + 1);
}

// Works through a table of cases. Each one spoils a new plan, its host, the DGR file or the
// database, and then expects the exact message, links untouched by the import and no report.
void check_engine_refuses_before_writing(const ImportShelf &s) {
    const QString dgr = write_dgr(s);
    const int diagrams_before = diagram_count(s);
    // Two values of `message` are markers: "" stands for the changed-link message with the id of
    // target 0, "initial" for the same message with the id of target 1.
    struct Case {
        // Also names the output folder of the case, so it must be unique: "plan errors" writes to
        // out-plan-errors.
        const char *what;
        std::function<void(ImportPlan &, engine::ImportEngineHost &)> change;
        QString message;
        bool files_written; // failures inside the transaction keep the SGF files and the backup
        std::function<void(const ImportPlan &)> restore = {}; // puts the book back for the next case
    };
    // The order matters, since the cases share one database and one DGR file. The rewritten DGR,
    // the other diagram and the variant 5 stay in place, and the next plan_for takes them as its
    // starting state.
    const std::vector<Case> cases = {
        {"plan errors", [](ImportPlan &p, auto &) { p.errors = {"x"}; }, "Resolve mapping errors before import", false},
        {"no records", [](ImportPlan &p, auto &) { p.records.clear(); }, "Resolve mapping errors before import", false},
        {"declined size",
         [](ImportPlan &, engine::ImportEngineHost &h) {
             // An error thrown by the callback leaves import_plan with its own message.
             h.confirm_board_sizes = [](const QList<QString> &) { throw core::ValueError("declined"); };
         },
         "declined", false},
        {"sections changed",
         [](ImportPlan &p, engine::ImportEngineHost &h) {
             // The plan holds the signature of the preview and the host gives the current one;
             // here they differ.
             p.section_signature = "old";
             h.section_signature = [] { return QStringLiteral("new"); };
         },
         "Book sections or text changed after preview. Analyze again.", false},
        {"placement database",
         [](ImportPlan &p, auto &) {
             p.placement_records = QJsonArray{};
             p.placement_database = "elsewhere";
         },
         "The active database changed after preview.", false},
        {"link twice",
         [](ImportPlan &p, auto &) {
             // Repeats the frame's link in a second record, so the duplicate lies across records
             // and not within one.
             PlanRecord second = p.records[0];
             second.targets = {p.records[0].targets[0]};
             p.records << second;
         },
         "A book diagram is mapped more than once", false},
        {"a frame short", [](ImportPlan &p, auto &) { p.records[0].targets.removeFirst(); },
         "Every DGR must have its own book link", false},
        {"dgr rewritten",
         [&s](ImportPlan &, auto &) {
             // Moves the numbered stone from ee to ff under the same path, after the plan has
             // taken the hash.
             problems::dgr::testing::DgrBuilder b(19, 19);
             b.corners(19, 19).stone("cc", 'B').stone("dd", 'W').stone("ff", 'B', 1);
             problems::dgr::testing::write_bytes(s.folder + "/dgr", "task-1.DGR", b.bytes());
         },
         "DGR changed since preview: " + dgr, false},
        {"dgr unreadable",
         [dgr](ImportPlan &p, auto &) {
             // Names a file that doesn't exist beside a valid hash, so the failure comes from
             // reading the file and not from comparing hashes.
             p.records[0].source_hashes.insert(dgr + ".gone", p.records[0].source_hashes.value(dgr));
         },
         "No such file: " + dgr + ".gone", false}, // the file system's error
        {"tree edited", [](ImportPlan &p, auto &) { p.records[0].sgf.replace("AB[cc]", "AB[cd]"); },
         "Task family changed after preview.", false},
        {"another diagram on the link",
         [&s](ImportPlan &p, auto &) {
             // Only the diagram of the link changes; its variant and slot still match the plan.
             change_elsewhere(s,
                              "UPDATE " + T(s, "page_diagram_links") + " SET diagram_id = " +
                                  _dgr_placeholder(s.config) + " WHERE link_id = " + _dgr_placeholder(s.config),
                              {s.real_diagram, p.records[0].targets[0].value("link_id")});
         },
         "", true},
        {"another variant on the link",
         [&s](ImportPlan &p, auto &) {
             // Only the variant changes, which shows that it is compared as well as the diagram.
             change_elsewhere(s,
                              "UPDATE " + T(s, "page_diagram_links") +
                                  " SET n_var = 5 WHERE link_id = " + _dgr_placeholder(s.config),
                              {p.records[0].targets[0].value("link_id")});
         },
         "", true},
        {"the initial position's link moved",
         [&s](ImportPlan &p, auto &) {
             // Diagram and variant stay as planned and only the slot changes, so the engine has to
             // compare the position too.
             change_elsewhere(s,
                              "UPDATE " + T(s, "page_diagram_links") +
                                  " SET position_on_page = 7 WHERE link_id = " + _dgr_placeholder(s.config),
                              {p.records[0].targets[1].value("link_id")});
         },
         "initial", true,
         [&s](const ImportPlan &p) {
             // Without this the plan_for of the next case would find no link on page 1, slot 2.
             change_elsewhere(s,
                              "UPDATE " + T(s, "page_diagram_links") +
                                  " SET position_on_page = 2 WHERE link_id = " + _dgr_placeholder(s.config),
                              {p.records[0].targets[1].value("link_id")});
         }},
        // last: the slot's link is gone for good
        {"link deleted",
         [&s](ImportPlan &p, auto &) {
             // A missing row is refused with the same message as a changed one.
             change_elsewhere(
                 s, "DELETE FROM " + T(s, "page_diagram_links") + " WHERE link_id = " + _dgr_placeholder(s.config),
                 {p.records[0].targets[0].value("link_id")});
         },
         "", true},
    };
    for (const Case &c : cases) {
        const QString out = s.folder + "/out-" + QString::fromLatin1(c.what).replace(' ', '-');
        // Built anew for each case, before the case's change, so that the plan matches the book as
        // the previous cases left it.
        ImportPlan plan = plan_for(s, dgr);
        engine::ImportEngineHost host = host_for(s);
        c.change(plan, host);
        const int changed_target = c.message == "initial" ? 1 : 0;
        const QString expected = c.message.isEmpty() || c.message == "initial"
                                     ? QStringLiteral("Book link %1 changed after preview; rebuild the plan")
                                           .arg(plan.records[0].targets[changed_target].value("link_id").toLongLong())
                                     : c.message;
        // Taken after the case's own edit, so any difference found later was made by the import.
        const QList<QVariantMap> edited = links(s);
        try {
            engine::import_plan(host, plan, out);
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const core::Error &e) {
            EXPECT_EQ(e.message(), expected) << c.what;
        }
        EXPECT_EQ(links(s), edited) << c.what; // the database as the failure found it
        // Runs only after the comparison above, which would otherwise see the restored position as
        // a difference.
        if (c.restore) c.restore(plan);
        // A folder that was never created lists as empty, which fits the cases that expect 0. The
        // 2 files of the others are one SGF and the backup.
        const QStringList files = QDir(out).entryList(QDir::Files);
        EXPECT_EQ(files.size(), c.files_written ? 2 : 0) << c.what << ": " << files.join(' ').toStdString();
        // The report belongs to a finished import, so a refused one must not leave it.
        for (const QString &f : files) EXPECT_FALSE(f.startsWith("chapter_positions_")) << c.what;
    }
    EXPECT_EQ(diagram_count(s), diagrams_before); // no diagram row was made by a refused import
}

namespace {

using dgr_game::move_color;
using dgr_game::move_point;

// Matches by prefix, because the rest of the name is a time stamp. A missing folder gives an empty
// list.
QStringList report_files(const QString &folder, const char *prefix) {
    return QDir(folder).entryList({QString::fromLatin1(prefix) + "*"}, QDir::Files);
}

} // namespace

// Stores a game of 60 moves, plans a diagram that continues it from move 40, edits the stored game
// and expects a refusal. With the old text put back, the same import must succeed.
void check_engine_refuses_a_game_changed_since_preview(const ImportShelf &s) {
    QString game_sgf = QStringLiteral("(;GM[1]FF[4]SZ[19]");
    for (int i = 0; i < 60; ++i) game_sgf += QStringLiteral(";%1[%2]").arg(QChar(move_color(i)), move_point(i));
    game_sgf += u')';
    ConnectionPtr c = s.connect();
    const QString insert = "INSERT INTO " + T(s, "book_diagrams") +
                           " (book_id, sgf, base_language, dia_name, board_part, w, h, diagram_type)"
                           " VALUES (?, ?, 'en', 'Game', 'full', 100, 100, 'recognized_sgf')";
    // PostgreSQL hands back the new id through RETURNING, SQLite through the last row id.
    const qint64 game_id =
        c->is_postgresql()
            ? c->execute(insert + " RETURNING diagram_id", {s.book_id, game_sgf}).fetchone().value()[0].toLongLong()
            : c->execute(insert, {s.book_id, game_sgf}).lastrowid().toLongLong();
    // Needed before the import, which reads the game through another connection.
    c->commit();
    c->close();

    // a later diagram shows the position after move 40 with the next two moves numbered
    problems::dgr::testing::DgrBuilder b(19, 19);
    b.corners(19, 19);
    // Moves 0 to 39 are plain stones. Moves 40 and 41 get the labels 1 and 2, so the labels
    // restart and don't follow the game's own count.
    for (int i = 0; i < 40; ++i) b.stone(move_point(i), move_color(i));
    for (int k = 0; k < 2; ++k) b.stone(move_point(40 + k), move_color(40 + k), k + 1);
    QDir().mkpath(s.folder + "/games");
    const QString dgr = problems::dgr::testing::write_bytes(s.folder + "/games", "game-40.DGR", b.bytes());
    // Reads the link from the database on each call but takes the game from `game_sgf` in memory.
    // The plan thus describes the game as first stored, whatever the row holds by then.
    const auto plan_now = [&] {
        editor::dgr_workflows::ExistingGame game;
        game.diagram_id = game_id;
        game.page = 4;
        game.original_sgf = game_sgf;
        // Hands the parsed tree over to shared ownership, so the copy of `game` put into `games`
        // uses the same nodes.
        game.root = std::shared_ptr<shared::SGFNode>(shared::SGFParser().parse_tree(game_sgf).release());
        const editor::dgr_workflows::GameStates states = editor::dgr_workflows::all_game_states(*game.root);
        game.states = states.states;
        std::vector<editor::dgr_workflows::ExistingGame> games{game};
        const editor::BookTarget frame = editor::BookTarget::from_map(link_at(links(s), 1, 1));
        const editor::dgr_workflows::SourceMapping mapping{{"game-40.DGR", QVariantMap{{"page", 1}, {"position", 1}}}};
        return editor::dgr_workflows::build_game_plan(s.folder + "/games", {{dgr, 1, 1, {}, {}, {}, {}}}, {frame},
                                                      mapping, games, {});
    };

    ImportPlan plan = plan_now();
    // Fatal, because records[0] is read further down.
    ASSERT_TRUE(plan.errors.isEmpty()) << plan.errors.join('\n').toStdString();
    ASSERT_EQ(plan.records.size(), 1);
    // Adds only a comment to the root and leaves all 60 moves alone: the engine must refuse a
    // changed text, not just changed moves.
    change_elsewhere(s,
                     "UPDATE " + T(s, "book_diagrams") + " SET sgf = " + _dgr_placeholder(s.config) +
                         " WHERE diagram_id = " + _dgr_placeholder(s.config),
                     {QString(game_sgf).replace("(;GM[1]", "(;GM[1]C[edited]"), game_id});
    // Both snapshots follow the edit, so they measure only what the refused import does.
    const QList<QVariantMap> edited = links(s);
    const int diagrams = diagram_count(s);
    const QString out = s.folder + "/out-game";
    try {
        engine::import_plan(host_for(s), plan, out);
        ADD_FAILURE() << "an edited game was imported";
    } catch (const core::Error &e) {
        EXPECT_EQ(e.message(), "The game changed after preview; rebuild the plan.");
    }
    EXPECT_EQ(links(s), edited);
    EXPECT_EQ(diagram_count(s), diagrams);
    EXPECT_TRUE(report_files(out, "chapter_positions_").isEmpty());

    // with the game as it was previewed, the frame shows the extended game
    change_elsewhere(s,
                     "UPDATE " + T(s, "book_diagrams") + " SET sgf = " + _dgr_placeholder(s.config) +
                         " WHERE diagram_id = " + _dgr_placeholder(s.config),
                     {game_sgf, game_id});
    plan = plan_now();
    engine::import_plan(host_for(s), plan, out);
    const QVariantMap linked = link_at(links(s), 1, 1);
    // The frame moves to a new diagram row and not to the row of the original game.
    EXPECT_NE(linked.value("diagram_id").toLongLong(), game_id);
    // The link gets the record's first frame number; a record without frame numbers would mean
    // variant 0 here.
    EXPECT_EQ(linked.value("old_n_var").toInt(), plan.records[0].frame_numbers.value_or(QList<int>{}).value(0));
    EXPECT_EQ(diagram_count(s), diagrams + 1); // the game's own row stays
}

// Uses a trigger to make the database itself refuse one update, which tests the rollback after
// earlier writes in the same transaction have succeeded.
void check_engine_rolls_back_a_failure_in_the_middle(const ImportShelf &s) {
    const QString dgr = write_dgr(s);
    ImportPlan plan = plan_for(s, dgr);
    // the second link of the record is refused after the diagram row and the first link were written
    const qint64 second = plan.records[0].targets[1].value("link_id").toLongLong();
    ConnectionPtr c = s.connect();
    // PostgreSQL needs a function for the trigger to call, while SQLite takes the body inline.
    if (s.config && s.config->db_type == DatabaseType::POSTGRESQL) {
        const QString schema = s.config->pg_schema;
        c->execute(
            "CREATE FUNCTION " + schema +
            ".refuse_link() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'link refused'; END $$ LANGUAGE plpgsql");
        // The WHEN clause lets the update of the first link pass; a trigger without it would fail
        // too early to leave anything to roll back.
        c->execute("CREATE TRIGGER refuse BEFORE UPDATE ON " + T(s, "page_diagram_links") +
                   " FOR EACH ROW WHEN (OLD.link_id = " + QString::number(second) + ") EXECUTE FUNCTION " + schema +
                   ".refuse_link()");
    } else {
        // RAISE(ABORT) undoes just the failing statement and leaves the transaction open, so
        // taking back the earlier writes remains the engine's work.
        c->execute("CREATE TRIGGER refuse BEFORE UPDATE ON page_diagram_links WHEN OLD.link_id = " +
                   QString::number(second) + " BEGIN SELECT RAISE(ABORT, 'link refused'); END");
    }
    // The trigger must be committed to act on the connection that the import opens.
    c->commit();
    c->close();
    const QList<QVariantMap> before = links(s);
    const int diagrams = diagram_count(s);
    const QString out = s.folder + "/out-middle";
    try {
        engine::import_plan(host_for(s), plan, out);
        ADD_FAILURE() << "the refused link was not reported";
    } catch (const std::exception &e) {
        // Looks only for the trigger's text, since each database wraps it in words of its own.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("link refused")) << e.what();
    }
    EXPECT_EQ(links(s), before);           // the first link points at its old diagram again
    EXPECT_EQ(diagram_count(s), diagrams); // and the new diagram row is gone
    // The backup is a file and outlives the rollback; the report must not appear.
    EXPECT_EQ(report_files(out, "links_before_").size(), 1);
    EXPECT_TRUE(report_files(out, "chapter_positions_").isEmpty());
}

// Fills the output folder with leftovers before an import and checks which of them the import
// clears away.
void check_engine_removes_its_stale_temporary_files(const ImportShelf &s) {
    const QString dgr = write_dgr(s);
    const QString out = s.folder + "/out";
    QDir().mkpath(out);
    const QDateTime hour_ago = QDateTime::currentDateTime().addSecs(-3600);
    // A file goes only if its name has the engine's full pattern, it ends in .tmp and it is old.
    // "chapter_tree_task-9_short.sgf.tmp" stays because "short" is not the 16-digit part, and the
    // finished .sgf stays in spite of its age.
    const struct {
        const char *name;
        bool old;
        bool removed;
    } files[] = {
        // What a run killed mid-write leaves: its own names, an hour old.
        {"chapter_tree_task-9_0123456789abcdef.sgf.tmp", true, true},
        {"links_before_20240101_000000_000000.json.tmp", true, true},
        {"chapter_positions_20240101_000000_000000.json.tmp", true, true},
        // A run under way may own a fresh one.
        {"chapter_tree_other_fedcba9876543210.sgf.tmp", false, false},
        // Other names are not the engine's.
        {"notes.sgf.tmp", true, false},
        {"chapter_tree_task-9_short.sgf.tmp", true, false},
        {"chapter_tree_task-9_0123456789abcdef.sgf", true, false},
    };
    for (const auto &f : files) {
        QFile file(out + "/" + f.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << f.name;
        file.write("x");
        // Written out before the time is set, since a later write from the buffer would move the
        // modification time back to now.
        file.flush();
        if (f.old) ASSERT_TRUE(file.setFileTime(hour_ago, QFileDevice::FileModificationTime)) << f.name;
        file.close();
    }
    ImportPlan plan = plan_for(s, dgr);
    engine::import_plan(host_for(s), plan, out);
    for (const auto &f : files) EXPECT_EQ(!QFileInfo::exists(out + "/" + f.name), f.removed) << f.name;
}

} // namespace eklo::book::testing
