/*
 * Takes string snapshots of the shelf's tables and of a temporary DGR folder, runs rule analysis
 * and plan building between them, and expects both snapshots to come out equal. The shelf has to
 * be filled first, because the frames and the rule are written for its pages and link ids. The
 * plan itself is checked as well, so that unchanged snapshots come from a run that did produce
 * links and not from one that stopped early.
 */
#include "eklo_book/editor/profiles/tests/planning_checks.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/editor/dgr/planning/dgr_structure_rules.h"
#include "eklo_book/editor/dgr/planning/dgr_structure_rules_plan.h"
#include "eklo_book/editor/profiles/book_section_structure.h"
#include "eklo_book/editor/profiles/diagram_placement_store.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace eklo::book::testing {

namespace {

// Every row of the book tables the workflow reads, and whether the placement table exists.
QStringList tables_state(const std::function<ConnectionPtr()> &connect, const QString &schema) {
    ConnectionPtr c = connect();
    QStringList state;
    for (const char *table : {"book_pages", "page_translations", "page_diagram_links", "book_diagrams", "book_contents",
                              "content_translations"}) {
        const QString name = qualified_table(schema, table);
        for (const Row &row : c->execute(QStringLiteral("SELECT * FROM %1").arg(name)).fetchall()) {
            QStringList values;
            for (const QVariant &v : row.values()) values << v.toString();
            state << QString::fromLatin1(table) + ": " + values.join(u'|');
        }
    }
    // The selects have no ORDER BY, so two reads of the same rows may differ in order; sorting
    // makes the snapshots comparable.
    state.sort();
    const QString probe = schema.isEmpty()
                              ? QStringLiteral(
                                    "SELECT count(*) FROM sqlite_master WHERE name = 'book_diagram_placements'")
                              : QStringLiteral(
                                    "SELECT count(*) FROM information_schema.tables WHERE table_schema = '%1' "
                                    "AND table_name = 'book_diagram_placements'")
                                    .arg(schema);
    // A placement table created along the way changes this count even when no row of the other
    // tables does.
    state << QStringLiteral("placements table: ") + c->execute(probe).fetchone().value()[0].toString();
    c->rollback();
    c->close();
    return state;
}

// Hidden entries are listed so that a leftover lock or temporary file shows up, and the hash
// catches a rewrite that keeps name and size.
QStringList folder_state(const QString &folder) {
    QStringList state;
    for (const QFileInfo &info :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile f(info.filePath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        state << info.fileName() + " " + QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
    }
    return state;
}

} // namespace

void check_planning_writes_nothing(const std::function<ConnectionPtr()> &connect, const QString &schema) {
    using namespace editor;
    namespace rules = editor::dgr_structure_rules;
    using problems::dgr::testing::DgrBuilder;
    QTemporaryDir dgr;
    problems::dgr::testing::write_bytes(dgr.path(), "A-1-1.DGR", DgrBuilder(9, 9).stone("cc", 'B').bytes());
    problems::dgr::testing::write_bytes(dgr.path(), "A-1-2.DGR",
                                        DgrBuilder(9, 9).stone("cc", 'B').stone("dd", 'W', 1).bytes());
    problems::dgr::testing::write_bytes(dgr.path(), "notes.sgf", "(;GM[1]SZ[9];B[aa])");

    QList<BookTarget> frames;
    // Page, position and link id must agree with the rows of fill_placement_shelf.
    for (const auto &[page, position, link] : {std::tuple{3, 1, 501}, std::tuple{3, 2, 502}, std::tuple{7, 1, 503}}) {
        BookTarget t;
        t.page = page;
        t.position = position;
        t.link_id = link;
        frames << t;
    }
    const QStringList tables_before = tables_state(connect, schema);
    const QStringList folder_before = folder_state(dgr.path());

    // 5 is the shelf's book.
    diagram_placement_store::PlacementRepository repository({5});
    const book_section_structure::SectionContext context = book_section_structure::load_context(repository, frames);
    rules::StructureRule rule = rules::default_rule(dgr.path(), "Page 3");
    // The rule covers page 3 alone, so frames 501 and 502 can take a source and 503 on page 7
    // stays out.
    rule.first = 3;
    rule.last = 3;
    // A-1-2.DGR fits this template with prefix A, H1 1 and number 2; notes.sgf does not fit it.
    rule.templates = {{"diagram", "{prefix}-{H1}-{number}.DGR"}};
    const rules::RuleAnalysis analysis = rules::analyze_rules({rule}, frames, context);
    dgr_workflows::SourceMapping mapping;
    // Accepts each proposal as it stands, turning its pair of page and position into the map that
    // the plan builder takes.
    for (auto it = analysis.proposals.begin(); it != analysis.proposals.end(); ++it)
        mapping.insert(it.key(), QVariantMap{{"page", it.value().first}, {"position", it.value().second}});
    const ImportPlan plan = rules::build_rules_plan(analysis, mapping);
    EXPECT_EQ(plan.errors, QStringList());
    // One link for each DGR file; the analysis issues are printed on failure because they tell why
    // a file got no frame.
    EXPECT_EQ(plan.link_count, 2) << analysis.issues.join("; ").toStdString();
    // A file that no template fits is reported here and does not count as an error of the plan.
    EXPECT_EQ(plan.unmapped_sources, QStringList({"notes.sgf"}));

    EXPECT_EQ(tables_state(connect, schema), tables_before);
    EXPECT_EQ(folder_state(dgr.path()), folder_before);
}

} // namespace eklo::book::testing
