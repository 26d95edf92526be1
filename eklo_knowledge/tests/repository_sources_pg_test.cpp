/*
 * Checks how the corpus schema is created and how the repository stores sources, their files,
 * document nodes, fragments, library links and diagram views in PostgreSQL. The schema tests build
 * extra empty databases beside the fixture's own and run the scripts there, at once from two
 * connections or with a script absent. The remaining tests register a source first, since the rows
 * they add hang on its id, then write through the repository and read back through it or with SQL.
 * Much of what they fix is identity: which key makes a second write update a row and when it adds
 * another.
 */
#include "eklo_knowledge/tests/error_text.h"
#include "eklo_knowledge/tests/knowledge_fixture.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

using namespace eklo::knowledge;
using eklo::book::Transaction;
using eklo::core::FileNotFoundError;
using eklo::core::KeyError;
using eklo::core::ValueError;
using eklo::knowledge::testing::error_text;
using eklo::knowledge::testing::KnowledgeDb;
using eklo::shared::BoardView;

namespace {

class CorpusSchema : public KnowledgeDb {};

// Creating the schema must be repeatable, and two programs starting together on an empty database
// must both succeed. The first part repeats it on the fixture's database, the second races two
// threads on a new one.
TEST_F(CorpusSchema, RunsAgainAndFromTwoConnectionsAtOnce) {
    {
        Transaction t(*conn);
        repo->ensure_schema();
    }
    // A fresh database: two connections create the schema at the same time.
    eklo::knowledge::testing::KnowledgeTestDatabase fresh;
    ASSERT_TRUE(fresh.ok());
    // One slot per thread, written by that thread alone. The exception is caught inside the thread
    // because one that escaped a std::thread would end the whole test program.
    std::vector<QString> errors(2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            try {
                auto c = fresh.connect();
                {
                    Transaction t(*c);
                    GoKnowledgeRepository(c).ensure_schema();
                }
                c->close();
            } catch (const std::exception &e) {
                errors[i] = e.what();
            }
        });
    }
    for (auto &t : threads) t.join();
    EXPECT_EQ(errors[0], QString());
    EXPECT_EQ(errors[1], QString());
    auto c = fresh.connect();
    const auto tables = c->run("SELECT count(*) FROM information_schema.tables WHERE table_schema IN "
                               "('knowledge_sources', 'knowledge_core')")
                            .rows.first()
                            .value(0)
                            .toInt();
    EXPECT_EQ(tables, 23); // every table but translation memory
    c->close();
}

TEST_F(CorpusSchema, MissingScriptFailsBeforeItRuns) {
    QTemporaryDir dir;
    // Copies the first script alone, so the directory looks like an incomplete installation and
    // the second script is the first one found absent.
    QFile::copy(":/eklo_knowledge/sql/01_create_go_knowledge.sql", dir.filePath("01_create_go_knowledge.sql"));
    eklo::knowledge::testing::KnowledgeTestDatabase fresh;
    auto c = fresh.connect();
    GoKnowledgeRepository r(c, dir.path());
    EXPECT_EQ(error_text([&] { r.ensure_schema(); }),
              "FileNotFoundError: Schema script not found: " + dir.filePath("02_diagram_presentations.sql"));
    // Ends the transaction of the refused attempt before the connection is used for the next
    // repository, which points at a directory that does not exist.
    c->rollback();
    GoKnowledgeRepository empty(c, dir.filePath("none"));
    EXPECT_THROW(empty.ensure_schema(), FileNotFoundError);
    c->rollback();
    // The query runs after both rollbacks, so a zero tells that neither attempt committed the
    // schema.
    EXPECT_EQ(
        c->run("SELECT count(*) FROM pg_namespace WHERE nspname = 'knowledge_sources'").rows.first().value(0).toInt(),
        0);
    c->close();
}

// The transaction belongs to the caller. After three writes it must still be open with nothing
// committed, and a rollback by the caller must take the new source away again.
TEST_F(CorpusSchema, RepositoryNeverCommits) {
    const auto source = repo->register_source("book", "Go Proverbs");
    repo->add_fragment(source.source_id, "paragraph", {.fragment_key = "p1", .original_text = "x"});
    repo->enqueue_job("hash_source_file", {.source_id = source.source_id});
    EXPECT_TRUE(conn->in_transaction());
    EXPECT_EQ(committed_count("knowledge_sources.sources"), 0);
    EXPECT_EQ(committed_count("knowledge_sources.fragments"), 0);
    EXPECT_EQ(committed_count("knowledge_sources.processing_jobs"), 0);
    conn->rollback();
    EXPECT_EQ(count("knowledge_sources.sources"), 0);
}

class Sources : public KnowledgeDb {};

// Titles are trimmed but need not be unique: the two books both end as Tesuji and keep separate
// ids. Fields left out get defaults, here the status selected and the trust level curated.
TEST_F(Sources, RegisterListGetAndStatus) {
    const auto a = repo->register_source("book", "  Tesuji  ", {.language = "ru", .metadata = {{"pages", 120}}});
    const auto b = repo->register_source("book", "Tesuji");
    const auto c = repo->register_source("web_article", "Attack", {.workflow_status = "candidate"});
    EXPECT_NE(a.source_id, b.source_id);
    EXPECT_EQ(a.title, "Tesuji");
    EXPECT_EQ(a.workflow_status, "selected");
    EXPECT_EQ(a.trust_level, "curated");
    EXPECT_EQ(a.metadata.value("pages").toInt(), 120);
    EXPECT_TRUE(a.created_at.has_value());
    // Compares the whole record, so what register_source returns has to equal what a later read
    // finds, the creation time included.
    EXPECT_EQ(repo->get_source(a.source_id), a);

    QList<qint64> ids;
    for (const auto &s : repo->list_sources()) ids << s.source_id;
    // The article comes before the books, and the books, equal in title, follow in the order they
    // were registered.
    EXPECT_EQ(ids, (QList<qint64>{c.source_id, a.source_id, b.source_id}));
    EXPECT_EQ(repo->list_sources(QString("candidate")).size(), 1);

    repo->set_source_status(a.source_id, "published");
    EXPECT_EQ(repo->get_source(a.source_id).workflow_status, "published");
}

TEST_F(Sources, RefusalsWriteNothing) {
    const auto s = repo->register_source("book", "One");
    const qint64 missing = s.source_id + 100;
    // Each case pairs a call with the exact error it must give. The values sit close to what is
    // allowed: Selected differs from a known status by its capital, 1.01 and -0.1 lie just outside
    // the confidence range, page 0 just below the first page, and a range of 5 to 4 ends one page
    // early.
    const struct {
        std::function<void()> call;
        QString error;
    } cases[] = {
        {[&] { repo->register_source("book", "x", {.workflow_status = "done"}); },
         "ValueError: Unknown source workflow status: done"},
        {[&] { repo->register_source("book", "   "); }, "ValueError: Source title is required"},
        {[&] { repo->list_sources(QString("Selected")); }, "ValueError: Unknown source workflow status: Selected"},
        {[&] { repo->get_source(missing); }, QString("KeyError: Unknown knowledge source: %1").arg(missing)},
        {[&] { repo->set_source_status(missing, "published"); },
         QString("KeyError: Unknown knowledge source: %1").arg(missing)},
        {[&] { repo->set_source_status(s.source_id, "gone"); }, "ValueError: Unknown source workflow status: gone"},
        {[&] { repo->add_source_file(s.source_id, "  "); }, "ValueError: file_path is required"},
        {[&] { repo->update_source_file_hash(missing, "ab", 3); },
         QString("KeyError: Unknown source file: %1").arg(missing)},
        {[&] { repo->add_document_node(s.source_id, "section", {.page_from = 0}); },
         "ValueError: page_from must be positive"},
        {[&] { repo->add_document_node(s.source_id, "section", {.page_from = 5, .page_to = 4}); },
         "ValueError: page_to cannot precede page_from"},
        {[&] { repo->add_fragment(s.source_id, "paragraph", {.confidence = 1.01}); },
         "ValueError: confidence must be between 0 and 1"},
        {[&] { repo->add_fragment(s.source_id, "paragraph", {.confidence = -0.1}); },
         "ValueError: confidence must be between 0 and 1"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(error_text(c.call), c.error);
        // PostgreSQL refuses further statements in a transaction once one has failed. This query
        // succeeding shows the refusal did not come from a failed statement, so the caller can go
        // on in the same transaction.
        EXPECT_FALSE(conn->run("SELECT 1").rows.isEmpty())
            << "the transaction must stay usable: " << c.error.toStdString();
    }
    // One source is the one registered at the start. The counts show that no refused call left a
    // row behind, and the status that it did not alter the existing one.
    EXPECT_EQ(count("knowledge_sources.sources"), 1);
    EXPECT_EQ(count("knowledge_sources.source_files"), 0);
    EXPECT_EQ(count("knowledge_sources.document_nodes"), 0);
    EXPECT_EQ(count("knowledge_sources.fragments"), 0);
    EXPECT_EQ(repo->get_source(s.source_id).workflow_status, "selected");
}

// Writing under a key that the source already has updates the row and keeps its id, so references
// to the id stay valid. Without a key each call adds a row.
TEST_F(Sources, KeyedNodesAndFragmentsAreRewrittenInPlace) {
    const auto s = repo->register_source("book", "Joseki");
    const qint64 n1 = repo->add_document_node(s.source_id, "section",
                                              {.node_key = "ch1", .title = "One", .page_from = 3});
    const qint64 n2 = repo->add_document_node(
        s.source_id, "article", {.node_key = "ch1", .title = "Uno", .page_to = 9, .metadata = {{"k", 1}}});
    EXPECT_EQ(n1, n2);
    const auto node = conn->run("SELECT node_type, title, page_from, page_to, metadata::text FROM "
                                "knowledge_sources.document_nodes WHERE document_node_id = ?",
                                {n1})
                          .rows.first();
    // The second write replaces the node as a whole: page_from was 3 and is null now because that
    // call left it out. Fields are not merged with the earlier ones.
    EXPECT_EQ(node, (QVariantList{"article", "Uno", QVariant(), 9, R"({"k": 1})"}));
    EXPECT_NE(repo->add_document_node(s.source_id, "section"), repo->add_document_node(s.source_id, "section"));

    const qint64 f1 = repo->add_fragment(s.source_id, "paragraph", {.fragment_key = "p1", .original_text = "a"});
    // Sets the status by SQL to imitate a fragment that had been retired. Adding it again under
    // its key must bring it back to extracted, together with the new text and kind.
    conn->run("UPDATE knowledge_sources.fragments SET extraction_status = 'superseded' WHERE fragment_id = ?", {f1});
    const qint64 f2 = repo->add_fragment(
        s.source_id, "heading", {.fragment_key = "p1", .page_number = 4, .original_text = "b", .confidence = 1.0});
    EXPECT_EQ(f1, f2);
    const auto frag = conn->run("SELECT fragment_kind, page_number, original_text, extraction_status, confidence FROM "
                                "knowledge_sources.fragments WHERE fragment_id = ?",
                                {f1})
                          .rows.first();
    EXPECT_EQ(frag, (QVariantList{"heading", 4, "b", "extracted", 1.0}));
    EXPECT_NE(repo->add_fragment(s.source_id, "paragraph"), repo->add_fragment(s.source_id, "paragraph"));
    // The same key in another source is another fragment.
    const auto other = repo->register_source("book", "Other");
    // Fragment keys are unique within a source, so p1 of another source must not touch the first
    // one.
    EXPECT_NE(repo->add_fragment(other.source_id, "paragraph", {.fragment_key = "p1"}), f1);
}

// Covers three kinds of identity: a file is known by its source and path, a library link by the
// library id, and an artifact by nothing but its own row.
TEST_F(Sources, FilesLinksAndArtifacts) {
    const auto s = repo->register_source("thesaurus", "Terms");
    EXPECT_EQ(repo->primary_source_file(s.source_id), std::nullopt);
    const qint64 term = repo->add_source_file(s.source_id, "/t/terms.json", {.file_role = "terminology"});
    // With no other file present, the terminology file serves as the primary one. Once the book is
    // added without a role, it takes that place, as the record read further down shows.
    EXPECT_EQ(repo->primary_source_file(s.source_id)->source_file_id, term);
    const qint64 primary = repo->add_source_file(s.source_id, "/t/book.pdf", {.mime_type = "application/pdf"});
    EXPECT_EQ(repo->add_source_file(s.source_id, "/t/book.pdf", {.file_size = 10, .page_count = 3}), primary);
    repo->update_source_file_hash(primary, "abc", 11);
    const auto file = repo->primary_source_file(s.source_id);
    ASSERT_TRUE(file);
    // The record mixes the later writes: the hash abc and size 11 come from the hash update, which
    // overrides the size of 10, and the 3 pages from the second add. It holds no application/pdf,
    // because the second add of the path left the type out.
    EXPECT_EQ(*file, (SourceFile{primary, "/t/book.pdf", "abc", 11, "", 3, {}}));

    const auto other = repo->register_source("book", "Second");
    const qint64 link = repo->link_library(s.source_id, "42", {.path_snapshot = "/a"});
    // Linking library id 42 to another source moves the existing link: the id stays, while source,
    // path and status are replaced. One row remains.
    EXPECT_EQ(repo->link_library(other.source_id, "42", {.path_snapshot = "/b", .match_status = "moved"}), link);
    const auto row = conn->run("SELECT source_id, library_id, path_snapshot, match_status FROM "
                               "knowledge_sources.library_links")
                         .rows;
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row.first(), (QVariantList{other.source_id, "42", "/b", "moved"}));

    // Artifacts are not matched by content, so two with the same kind and payload are two rows.
    const qint64 a1 = repo->add_artifact(s.source_id, "embedded_image", {.payload = {{"w", 3}}});
    EXPECT_NE(repo->add_artifact(s.source_id, "embedded_image", {.payload = {{"w", 3}}}), a1);
}

TEST_F(Sources, DiagramPresentations) {
    const auto s = repo->register_source("book", "Life and death");
    const auto ref = repo->upsert_external_ref("eklo_books", "diagram", "7");
    EXPECT_EQ(repo->get_diagram_presentation(ref.external_ref_id), std::nullopt);
    // A default view is accepted without any SGF. A view with a line range is not, as the next
    // refusal shows, because the range has to be checked against a board and there is no game to
    // take its size from.
    repo->set_diagram_presentation(s.source_id, ref.external_ref_id, BoardView());
    EXPECT_EQ(repo->get_diagram_presentation(ref.external_ref_id), BoardView());
    EXPECT_EQ(
        error_text([&] { repo->set_diagram_presentation(s.source_id, ref.external_ref_id, BoardView(1, 19, {}, {})); }),
        "ValueError: SGF contains no game tree");
    const BoardView view(5, 14, 5, 14, true);
    repo->set_diagram_presentation(s.source_id, ref.external_ref_id, view, QString("(;SZ[19])"));
    EXPECT_EQ(repo->get_diagram_presentation(ref.external_ref_id), view);
    EXPECT_EQ(error_text([&] {
                  repo->set_diagram_presentation(s.source_id, ref.external_ref_id, BoardView(1, 10, {}, {}),
                                                 QString("(;SZ[9])"));
              }),
              "ValueError: Line range is outside the SGF board");
    // Storing a view for the same external reference replaces the earlier one, so two successful
    // writes and two refusals leave one row.
    EXPECT_EQ(count("knowledge_sources.diagram_presentations"), 1);
    EXPECT_EQ(repo->get_diagram_presentation(ref.external_ref_id), view);
}

TEST_F(Sources, ConcurrentUpsertsOfOneFragmentKeyEndAsOneRow) {
    qint64 source_id;
    {
        // The source is committed first, since the threads use other connections and could not
        // refer to a row still hidden in this transaction.
        Transaction t(*conn);
        source_id = repo->register_source("book", "Shared").source_id;
    }
    std::vector<qint64> ids(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            auto c = db.connect();
            GoKnowledgeRepository r(c);
            {
                // The three upserts share a transaction, and each thread makes them in the same
                // order. Row locks are held until commit, so with differing orders two threads
                // could each wait for a row the other holds and deadlock.
                Transaction t(*c);
                ids[i] = r.add_fragment(source_id, "paragraph",
                                        {.fragment_key = "same", .original_text = QString::number(i)});
                r.upsert_external_ref("games", "game", "1");
                r.upsert_position({.canonical_hash = QString(64, 'a'), .board_size = 19, .to_play = "B"});
            }
            c->close();
        });
    }
    for (auto &t : threads) t.join();
    // Whichever thread came first, the others must get the id of its row instead of a unique key
    // error. Which text wins is left open, as it depends on timing.
    for (qint64 id : ids) EXPECT_EQ(id, ids[0]);
    EXPECT_EQ(committed_count("knowledge_sources.fragments"), 1);
    EXPECT_EQ(committed_count("knowledge_core.external_refs"), 1);
    EXPECT_EQ(committed_count("knowledge_core.positions"), 1);
}

} // namespace
