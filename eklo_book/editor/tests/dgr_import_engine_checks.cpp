/*
 * Shared checks for importing DGR files into a book, run against whatever database the given
 * ImportShelf connects to. plan_for() builds a small plan from the links as they stand, host_for()
 * supplies a fixed clock and a connection, and import_plan() does the work. One check follows a
 * successful import through files, rows, backup and report, then imports the same tree again. The
 * other spoils a fresh plan in one way at a time and expects the matching message, unchanged rows
 * and no report.
 */
#include "eklo_book/editor/tests/dgr_import_engine_checks.h"

#include "eklo_book/editor/book_slots.h"
#include "eklo_book/editor/dgr_import_engine.h"
#include "eklo_book/editor/dgr_mapped_plan.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace eklo::book::testing {

namespace {

using editor::ImportPlan;
using editor::PlanRecord;
namespace engine = editor::dgr_sequence_import;

// Table names depend on the shelf's configuration, so the queries here go through this helper
// instead of naming tables directly.
QString T(const ImportShelf &s, const char *name) { return _dgr_table_name(s.config, QString::fromLatin1(name)); }

// link id, page, position, diagram id and n_var of every link, in link order.
QList<QVariantMap> links(const ImportShelf &s) {
    // Reads over a connection of its own, so it sees what an import has committed. The variant is
    // returned as old_n_var, because these maps become plan targets, where n_var is the new value
    // and old_n_var the expected present one.
    ConnectionPtr c = s.connect();
    QList<QVariantMap> out;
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

int diagram_count(const ImportShelf &s) {
    ConnectionPtr c = s.connect();
    const int n = c->execute("SELECT COUNT(*) FROM " + T(s, "book_diagrams")).fetchone().value()[0].toInt();
    c->close();
    return n;
}

// The variant is needed as well as page and position to pick the link. A link without a variant
// reads as 0 and so matches 0 too.
QVariantMap link_at(const QList<QVariantMap> &all, int page, int position, int n_var) {
    for (const QVariantMap &l : all) {
        if (l.value("page").toInt() == page && l.value("position").toInt() == position &&
            l.value("old_n_var").toInt() == n_var)
            return l;
    }
    // Marks the test as failed but lets it run on with an empty map.
    ADD_FAILURE() << "no link p" << page << " #" << position;
    return {};
}

QVariantMap link_by_id(const QList<QVariantMap> &all, const QVariant &id) {
    for (const QVariantMap &l : all) {
        if (l.value("link_id") == id) return l;
    }
    ADD_FAILURE() << "no link " << id.toLongLong();
    return {};
}

// Gives 64 lower-case hex digits, the form in which a plan keeps the hashes of its source files.
QString sha256(const QString &path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
}

// One task-family record of one DGR file for the frame on page 1, slot 1, and the initial
// position on slot 2.
ImportPlan plan_for(const ImportShelf &s, const QString &dgr) {
    // The targets start from the rows as they are now, so each carries the diagram and old variant
    // the engine compares before it writes. The frame goes from variant 0 to 1 and the initial
    // position from 1 to 0.
    const QList<QVariantMap> all = links(s);
    QVariantMap frame = link_at(all, 1, 1, 0);
    frame.insert("n_var", 1);
    frame.insert("source_file", "task-1.DGR");
    QVariantMap initial = link_at(all, 1, 2, 1);
    initial.insert("n_var", 0);
    initial.insert("initial_position", true);
    PlanRecord r;
    r.chapter = 1;
    r.source = dgr;
    r.family = {dgr};
    // The tree is made from the same file the engine reads again at import, so any later change to
    // this text shows up as a difference.
    r.sgf = editor::dgr_workflows::task_family_sgf({dgr});
    r.size = {19, 19};
    // The order matters: the checks take the frame as target 0 and the initial position as target
    // 1.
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

// The host keeps a reference to the shelf inside open_connection, so the shelf must outlive it.
engine::ImportEngineHost host_for(const ImportShelf &s) {
    engine::ImportEngineHost host;
    host.book_id = s.book_id;
    // Returning normally accepts the sizes; a refusal is expressed by throwing, as the "declined
    // size" case does.
    host.confirm_board_sizes = [](const QList<QString> &) {};
    host.open_connection = [&s] { return BooksConnection{s.connect(), nullptr, s.config}; };
    // A fixed time makes the file names predictable. The stamp ends in six digits of fraction, so
    // 123 milliseconds appear as 123000.
    host.now = [] { return QDateTime(QDate(2024, 1, 31), QTime(14, 25, 1, 123)); };
    return host;
}

// The stem "task-1" comes back in the name of the converted file, and the black stone on "cc"
// gives the AB[cc] that the "tree edited" case replaces.
QString write_dgr(const ImportShelf &s) {
    problems::dgr::testing::DgrBuilder b(19, 19);
    b.corners(19, 19).stone("cc", 'B').stone("dd", 'W').stone("ee", 'B', 1);
    QDir().mkpath(s.folder + "/dgr");
    return problems::dgr::testing::write_bytes(s.folder + "/dgr", "task-1.DGR", b.bytes());
}

QJsonObject read_json(const QString &path) {
    QFile f(path);
    // An ASSERT would not compile in a function that returns a value, so an unreadable file is
    // reported here and an empty object is returned.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

void check_engine_imports_planned_links(const ImportShelf &s) {
    const QString dgr = write_dgr(s);
    const QList<QVariantMap> before = links(s);
    const int diagrams_before = diagram_count(s);
    ImportPlan plan = plan_for(s, dgr);
    const QString out = s.folder + "/out";
    const engine::ImportResult result = engine::import_plan(host_for(s), plan, out);
    EXPECT_EQ(result.converted, 1);
    EXPECT_EQ(result.diagrams_updated, 1);
    // Two links but one diagram: the frame and the initial position show different variants of the
    // same tree.
    EXPECT_EQ(result.links_updated, 2);
    // import_plan() fills output_name in the plan it was given, so the plan must be read after the
    // call.
    const QString name = *plan.records[0].output_name;
    EXPECT_TRUE(name.startsWith("chapter_tree_task-1_")) << name.toStdString();
    // The prefix is followed by 16 more characters, which must come out the same when the same
    // tree is imported again.
    EXPECT_EQ(name.size(), QString("chapter_tree_task-1_").size() + 16);
    // entryList() sorts by name by default, so the expected list is in that order: report, tree,
    // backup.
    EXPECT_EQ(QDir(out).entryList(QDir::Files),
              (QStringList{"chapter_positions_20240131_142501_123000.json", name + ".sgf",
                           "links_before_20240131_142501_123000.json"}));

    // exactly the two planned links moved; nothing was deleted
    const QList<QVariantMap> after = links(s);
    // Stops the check on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(diagram_count(s), diagrams_before + 1);
    const QVariantMap frame = link_by_id(after, plan.records[0].targets[0].value("link_id"));
    const QVariantMap initial = link_by_id(after, plan.records[0].targets[1].value("link_id"));
    // Both links now point to the one new diagram and differ only in their variant.
    EXPECT_EQ(frame.value("diagram_id"), initial.value("diagram_id"));
    EXPECT_EQ(frame.value("old_n_var").toInt(), 1);
    EXPECT_EQ(initial.value("old_n_var").toInt(), 0);
    // Both lists are ordered by link id, so equal indexes mean the same link as long as none was
    // added or removed.
    for (qsizetype i = 0; i < after.size(); ++i) {
        const qint64 id = after[i].value("link_id").toLongLong();
        if (id == frame.value("link_id").toLongLong() || id == initial.value("link_id").toLongLong()) continue;
        EXPECT_EQ(after[i], before[i]);
    }

    // the backup holds each link's state before beside its new variant and file
    const QJsonObject backup = read_json(out + "/links_before_20240131_142501_123000.json");
    EXPECT_EQ(backup.value("book_id").toInteger(), s.book_id);
    // The first backup entry follows the plan's first target and is compared with before[0], so
    // the frame on page 1, slot 1 is expected to be the link with the lowest id.
    const QJsonObject first = backup.value("links").toArray().at(0).toObject();
    EXPECT_EQ(first.value("diagram_id").toInteger(), before[0].value("diagram_id").toLongLong());
    EXPECT_EQ(first.value("old_n_var").toInt(), 0);
    EXPECT_EQ(first.value("n_var").toInt(), 1);
    EXPECT_EQ(first.value("sgf_file").toString(), name + ".sgf");
    const QJsonObject report = read_json(result.report_path);
    EXPECT_EQ(report.value("warnings").toArray(), QJsonArray{"one warning"});
    EXPECT_TRUE(report.value("backup").toString().endsWith("links_before_20240131_142501_123000.json"));

    // planned again from the new state, the same tree updates the same row
    ImportPlan again = plan;
    // The targets must be rebuilt from the new rows: the old ones still expect variant 0 for the
    // frame, which is now 1, and would be refused as changed. Writing through the reference leaves
    // the first plan as it was, since the copy detaches.
    QVariantMap &t0 = again.records[0].targets[0];
    t0 = frame;
    t0.insert("n_var", 1);
    QVariantMap &t1 = again.records[0].targets[1];
    t1 = initial;
    t1.insert("n_var", 0);
    t1.insert("initial_position", true);
    engine::import_plan(host_for(s), again, out);
    EXPECT_EQ(*again.records[0].output_name, name);
    // Still one row more than at the start, so the second import reused the diagram made by the
    // first.
    EXPECT_EQ(diagram_count(s), diagrams_before + 1);
}

void check_engine_refuses_before_writing(const ImportShelf &s) {
    const QString dgr = write_dgr(s);
    const int diagrams_before = diagram_count(s);
    // An empty message stands for the one about a changed link, which has to be built later
    // because it contains the link id.
    struct Case {
        const char *what;
        std::function<void(ImportPlan &, engine::ImportEngineHost &)> change;
        QString message;
        bool files_written; // failures inside the transaction keep the SGF files and the backup
    };
    const std::vector<Case> cases = {
        {"plan errors", [](ImportPlan &p, auto &) { p.errors = {"x"}; }, "Resolve mapping errors before import", false},
        {"no records", [](ImportPlan &p, auto &) { p.records.clear(); }, "Resolve mapping errors before import", false},
        {"declined size",
         [](ImportPlan &, engine::ImportEngineHost &h) {
             h.confirm_board_sizes = [](const QList<QString> &) { throw core::ValueError("declined"); };
         },
         "declined", false},
        {"sections changed",
         [](ImportPlan &p, engine::ImportEngineHost &h) {
             // The plan remembers one signature and the host now reports another, as happens when
             // sections are edited between preview and import.
             p.section_signature = "old";
             h.section_signature = [] { return QStringLiteral("new"); };
         },
         "Book sections or text changed after preview. Analyze again.", false},
        {"placement database",
         [](ImportPlan &p, auto &) {
             // The records are present though empty, and the plan names a database other than the
             // active one.
             p.placement_records = QJsonArray{};
             p.placement_database = "elsewhere";
         },
         "The active database changed after preview.", false},
        {"link twice",
         [](ImportPlan &p, auto &) {
             // The second record claims the frame link that the first one already uses.
             PlanRecord second = p.records[0];
             second.targets = {p.records[0].targets[0]};
             p.records << second;
         },
         "A book diagram is mapped more than once", false},
        {"a frame short", [](ImportPlan &p, auto &) { p.records[0].targets.removeFirst(); },
         "Every DGR must have its own book link", false},
        {"dgr edited", [dgr](ImportPlan &p, auto &) { p.records[0].source_hashes[dgr] = QString(64, u'0'); },
         "DGR changed since preview: " + dgr, false},
        {"tree edited", [](ImportPlan &p, auto &) { p.records[0].sgf.replace("AB[cc]", "AB[cd]"); },
         "Task family changed after preview.", false},
        {"link edited elsewhere",
         [&s](ImportPlan &p, auto &) {
             // Commits variant 5 over another connection while the plan still expects 0. This is
             // noticed only after the files are written, hence the true below. Keep this case
             // last: the change stays in the book, and plan_for() looks for variant 0 at this
             // slot.
             ConnectionPtr other = s.connect();
             other->execute("UPDATE " + T(s, "page_diagram_links") +
                                " SET n_var = 5 WHERE link_id = " + _dgr_placeholder(s.config),
                            {p.records[0].targets[0].value("link_id")});
             other->commit();
             other->close();
         },
         "", true},
    };
    for (const Case &c : cases) {
        // Each case writes to a folder of its own, so the file count below belongs to that case
        // alone.
        const QString out = s.folder + "/out-" + QString::fromLatin1(c.what).replace(' ', '-');
        // Plan and host are built anew for each case, because the change spoils them.
        ImportPlan plan = plan_for(s, dgr);
        engine::ImportEngineHost host = host_for(s);
        c.change(plan, host);
        const QString expected = c.message.isEmpty()
                                     ? QStringLiteral("Book link %1 changed after preview; rebuild the plan")
                                           .arg(plan.records[0].targets[0].value("link_id").toLongLong())
                                     : c.message;
        // Taken after the change has run, so the variant edited by the last case is part of the
        // expected state and not blamed on the import.
        const QList<QVariantMap> edited = links(s);
        try {
            engine::import_plan(host, plan, out);
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const core::Error &e) {
            EXPECT_EQ(e.message(), expected) << c.what;
        }
        EXPECT_EQ(links(s), edited) << c.what; // the database as the failure found it
        const QStringList files = QDir(out).entryList(QDir::Files);
        // The two files kept after a late failure are the converted tree and the backup of the
        // links.
        EXPECT_EQ(files.size(), c.files_written ? 2 : 0) << c.what << ": " << files.join(' ').toStdString();
        // The report stands for a finished import, so a refused one must not leave it behind.
        for (const QString &f : files) EXPECT_FALSE(f.startsWith("chapter_positions_")) << c.what;
    }
    EXPECT_EQ(diagram_count(s), diagrams_before); // no diagram row was made by a refused import
}

} // namespace eklo::book::testing
