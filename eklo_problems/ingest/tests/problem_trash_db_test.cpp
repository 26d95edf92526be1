/*
 * Exercises the trash of the problem repository against a real PostgreSQL schema: moving problems
 * in, restoring, purging, listing, and the clean-up that finds problems without an origin. Each
 * case puts rows in with the fixture's writers, calls the repository, then reads the outcome
 * through seen(), which proves that the call committed. Deletions leave a journal of one
 * deletion_batch per call that moves something and one deletion_item per problem moved. Cases that
 * fail on purpose check that nothing changed and that the connection is out of its transaction.
 */
#include "problem_rows_fixture.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDateTime>
#include <QJsonArray>

#include <chrono>
#include <future>
#include <thread>

using namespace eklo::problems;
using eklo::problems::testing::ProblemRow;

namespace {

class ProblemTrash : public eklo::problems::testing::ProblemRowsTest {
protected:
    // What another connection sees: committed rows only.
    QStringList seen(const QString &statement) {
        // A new connection for each call, so work the repository has not committed is not visible
        // here. The repository supplies only the schema names, through sql(). Cells are formatted
        // as in rows(), so expected strings look alike for both.
        auto c = pg.connect();
        QStringList out;
        for (const QVariantList &row : c->run(repo->sql(statement)).rows) {
            QStringList cells;
            for (const QVariant &v : row) cells << (v.isNull() ? QStringLiteral("null") : v.toString());
            out << cells.join(u'|');
        }
        c->rollback();
        return out;
    }
};

TEST_F(ProblemTrash, SnapshotHoldsTheRevisionColumnsTextsAndSortedTags) {
    ProblemRow r;
    r.type = "tesuji";
    r.metadata = R"({"note": "x"})";
    const qint64 id = add_problem(r);
    add_text(id, "ru", "Б", "Вопрос");
    add_text(id, "en", "A", QVariant());
    tag(id, "seki");
    tag(id, "ko");
    const QJsonObject snap = UnifiedProblemsRepositoryTestPeer::snapshot(*repo, id);
    QStringList keys = snap.keys();
    // The complete set of keys: a column added to or dropped from the snapshot must be changed
    // here too. canonical_sgf is not among them, though the snapshots in the trash journal do
    // carry it.
    QStringList expected{"region_kind",
                         "board_width",
                         "board_height",
                         "to_play",
                         "position_sha256",
                         "tree_sha256",
                         "canonical_version",
                         "transform_name",
                         "color_normalized",
                         "normalization_policy",
                         "bbox_min_x",
                         "bbox_min_y",
                         "bbox_max_x",
                         "bbox_max_y",
                         "stone_count",
                         "solution_variations_count",
                         "initial_markup",
                         "problem_type",
                         "problem_goal",
                         "difficulty_group",
                         "rating",
                         "rating_uncertain",
                         "quality_status",
                         "metadata",
                         "texts",
                         "tag_codes"};
    keys.sort();
    expected.sort();
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(snap.value("problem_type").toString(), "tesuji");
    // QJsonValue::isNull() is false for a missing key, so this also checks that the key is present
    // with an explicit null.
    EXPECT_TRUE(snap.value("problem_goal").isNull());
    EXPECT_EQ(snap.value("rating").toInt(), 2050);
    EXPECT_EQ(snap.value("metadata").toObject().value("note").toString(), "x");
    // Tagged as seki, then ko, and the texts were added as ru, then en; both lists must come back
    // sorted and not in the order of insertion.
    EXPECT_EQ(snap.value("tag_codes").toArray(), (QJsonArray{"ko", "seki"}));
    const QJsonArray texts = snap.value("texts").toArray();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0].toObject().value("language_code").toString(), "en");
    EXPECT_TRUE(texts[0].toObject().value("question").isNull());
    EXPECT_EQ(texts[1].toObject().value("question").toString(), "Вопрос");
    // Only one problem exists in this schema, so id + 100 names none, and the snapshot must throw
    // instead of coming back empty.
    EXPECT_THROW(UnifiedProblemsRepositoryTestPeer::snapshot(*repo, id + 100), eklo::core::KeyError);
}

TEST_F(ProblemTrash, MovesAGroupWholeWithItsJournal) {
    const qint64 a = add_problem(), b = add_problem(), c = add_problem();
    add_text(b, "en", "Title", "Question");
    // An empty request gives batch 0 and writes no journal row; the batch count of 1 further down
    // would show one.
    EXPECT_EQ(repo->trash_problems({}), (std::pair<qint64, int>{0, 0}));
    // c is named twice and the ids are out of order. The repeat is dropped before counting, so the
    // journal shows 2 requested and 2 moved, with the ids ascending.
    const auto [batch, moved] = repo->trash_problems({c, a, c});
    EXPECT_GT(batch, 0);
    EXPECT_EQ(moved, 2);
    // The metadata is compared as jsonb prints it, with a space after each colon and comma.
    EXPECT_EQ(seen("SELECT requested_count, affected_count, reason, metadata::text FROM {problems}.deletion_batch"),
              QStringList{QStringLiteral("2|2|user|{\"problem_ids\": [%1, %2]}").arg(a).arg(c)});
    EXPECT_EQ(seen("SELECT problem_id, snapshot ->> 'canonical_sgf', snapshot ->> 'region_kind', purged_at "
                   "FROM {problems}.deletion_item ORDER BY problem_id"),
              (QStringList{QStringLiteral("%1|(;SZ[19]AB[aa])|corner|null").arg(a),
                           QStringLiteral("%1|(;SZ[19]AB[aa])|corner|null").arg(c)}));
    EXPECT_EQ(seen("SELECT problem_id, deletion_batch_id FROM {problems}.problem WHERE deleted_at IS NOT NULL "
                   "ORDER BY problem_id"),
              (QStringList{QStringLiteral("%1|%2").arg(a).arg(batch), QStringLiteral("%1|%2").arg(c).arg(batch)}));
    EXPECT_EQ(repo->count_problems(), 1);

    // One problem of the group is already in the trash, one does not exist: nothing moves.
    try {
        // b is live, a is already in the trash, c + 100 does not exist. The message names just the
        // last two, and b must stay live although it could have been moved.
        repo->trash_problems({b, a, c + 100});
        ADD_FAILURE() << "trashed twice";
    } catch (const eklo::core::KeyError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("active problems not found: %1, %2").arg(a).arg(c + 100));
    }
    // The failed call must have ended its transaction, or the next statement on this connection
    // would run inside the aborted one.
    EXPECT_FALSE(repo->conn().in_transaction());
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.deletion_batch"), QStringList{"1"});
    EXPECT_EQ(seen("SELECT deleted_at IS NULL FROM {problems}.problem WHERE problem_id = " + QString::number(b)),
              QStringList{"true"});
}

TEST_F(ProblemTrash, OrphansGoToTheTrashInOneBatch) {
    const qint64 source = add_source("site", "Site");
    const qint64 kept = add_problem();
    add_origin(kept, source, "1");
    // With no orphan to move, no batch may be written either, which the next line checks.
    EXPECT_EQ(repo->cleanup_orphan_problems(), 0);
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.deletion_batch"), QStringList{"0"});
    const qint64 o1 = add_problem(), o2 = add_problem();
    const qint64 gone = add_problem();
    // Marked as deleted directly, without a batch. It has no origin, but being deleted already it
    // must not count as an orphan, so the clean-up moves 2 and not 3.
    exec("UPDATE {problems}.problem SET deleted_at = now() WHERE problem_id = ?", {gone});
    EXPECT_EQ(repo->cleanup_orphan_problems(), 2);
    EXPECT_EQ(seen("SELECT reason, affected_count, metadata::text FROM {problems}.deletion_batch"),
              QStringList{QStringLiteral("orphan_cleanup|2|{\"problem_ids\": [%1, %2]}").arg(o1).arg(o2)});
    EXPECT_EQ(repo->cleanup_orphan_problems(), 0);
}

TEST_F(ProblemTrash, PruningDeletesWhatTheSourceNoLongerHolds) {
    const qint64 site = add_source("site", "Site");
    const qint64 other = add_source("other", "Other");
    const qint64 p1 = add_problem(), p2 = add_problem(), p3 = add_problem();
    add_origin(p1, site, "a");
    add_origin(p2, site, "b");
    add_origin(p2, other, "b");
    // Quotes, a comma and braces have a meaning of their own in PostgreSQL array literals, so this
    // id shows that the list of ids reaches the server unharmed.
    const qint64 c_item = add_origin(p3, site, "it's \"c\", {odd}");
    const qint64 col = add_collection(site, "Folder");
    locate(c_item, col);

    // An unknown source code removes nothing and raises no error.
    EXPECT_EQ(repo->prune_source_items("absent", {}), 0);
    // The list names what to keep. Of a, b and the odd id only b is missing from it, so one item
    // goes; the item "b" of the other source stays, and an id that was never staged is ignored.
    EXPECT_EQ(repo->prune_source_items("site", {"a", "it's \"c\", {odd}", "never staged"}), 1);
    EXPECT_EQ(seen("SELECT s.code, si.external_id FROM {staging}.source_item si JOIN {problems}.source s "
                   "USING (source_id) ORDER BY 1, 2"),
              (QStringList{"other|b", "site|a", "site|it's \"c\", {odd}"}));
    // p2 still has the other source's origin: no orphan.
    EXPECT_EQ(repo->cleanup_orphan_problems(), 0);

    // A failure half-way leaves every origin and item in place.
    exec("CREATE FUNCTION {staging}.refuse() RETURNS trigger LANGUAGE plpgsql AS "
         "$$BEGIN RAISE EXCEPTION 'refused'; END$$");
    // The trigger raises an error at the first item to be deleted. Origins removed earlier in the
    // same transaction would have to come back, hence the expected count of 3: a, the other
    // source's b, and the odd id.
    exec("CREATE TRIGGER refuse BEFORE DELETE ON {staging}.source_item FOR EACH ROW EXECUTE FUNCTION "
         "{staging}.refuse()");
    EXPECT_THROW(repo->prune_source_items("site", {}), eklo::core::Error);
    EXPECT_FALSE(repo->conn().in_transaction());
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.problem_origin"), QStringList{"3"});
    exec("DROP TRIGGER refuse ON {staging}.source_item");

    // An empty list removes every item of the source; their problems become orphans.
    EXPECT_EQ(repo->prune_source_items("site", {}), 2);
    // The location written by locate() must go along with its item.
    EXPECT_EQ(seen("SELECT count(*) FROM {staging}.source_item_location"), QStringList{"0"});
    // p1 and p3 had origins only in the pruned source. p2 is still held by the other one and
    // remains as the single active problem.
    EXPECT_EQ(repo->cleanup_orphan_problems(), 2);
    EXPECT_EQ(repo->count_problems(), 1);
    EXPECT_EQ(ids_of(repo->list_problems()), QList<qint64>{p2});
}

TEST_F(ProblemTrash, RestoringAndPurgingKeepTheJournal) {
    const qint64 a = add_problem(), b = add_problem(), live = add_problem();
    add_text(a, "en", "Title", "Question");
    tag(a, "ko");
    exec("INSERT INTO {problems}.problem_revision (problem_id, change_kind, previous_sgf) VALUES (?, 'sgf', '(;)')",
         {a});
    const auto [first_batch, moved] = repo->trash_problems({a, b});
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(repo->restore_trashed_problems({}), 0);
    // Live and missing ids are ignored.
    EXPECT_EQ(repo->restore_trashed_problems({a, live, live + 50, a}), 1);
    EXPECT_EQ(seen("SELECT problem_id, deleted_at IS NULL, deletion_batch_id FROM {problems}.problem "
                   "ORDER BY problem_id"),
              (QStringList{QStringLiteral("%1|true|null").arg(a), QStringLiteral("%1|false|%2").arg(b).arg(first_batch),
                           QStringLiteral("%1|true|null").arg(live)}));
    // Restoring clears the batch on the problem row but leaves its journal item in place and
    // without a purge time.
    EXPECT_EQ(seen("SELECT deletion_batch_id, problem_id, purged_at FROM {problems}.deletion_item ORDER BY 2"),
              (QStringList{QStringLiteral("%1|%2|null").arg(first_batch).arg(a),
                           QStringLiteral("%1|%2|null").arg(first_batch).arg(b)}));

    // Trashed again: a second journal item for a.
    EXPECT_TRUE(repo->delete_problem(a));
    EXPECT_FALSE(repo->delete_problem(a));
    EXPECT_FALSE(repo->delete_problem(live + 50));
    // The type is spelled out because an empty list and no argument mean opposite things: this
    // call purges nothing, the call without an argument below empties the whole trash.
    EXPECT_EQ(repo->purge_trashed_problems(QList<qint64>{}), 0); // an empty selection purges nothing
    // Neither a live problem nor a missing id can be purged, so all three problem rows are still
    // there.
    EXPECT_EQ(repo->purge_trashed_problems(QList<qint64>{live, b + 50}), 0);
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.problem"), QStringList{"3"});

    // Emptying the trash: every trashed problem goes with its texts, tags and revisions; every
    // journal item of theirs is stamped, and the journal stays.
    EXPECT_EQ(repo->purge_trashed_problems(), 2);
    EXPECT_EQ(seen("SELECT problem_id FROM {problems}.problem"), QStringList{QString::number(live)});
    // Three items for two problems: a was trashed twice, b once. Since count(purged_at) skips
    // NULL, 3|3 means that the item from a's first stay in the trash, which ended in a restore, is
    // stamped too.
    EXPECT_EQ(seen("SELECT count(*), count(purged_at) FROM {problems}.deletion_item"), QStringList{"3|3"});
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.deletion_batch"), QStringList{"2"});
    EXPECT_EQ(seen("SELECT (SELECT count(*) FROM {problems}.problem_text) + (SELECT count(*) FROM "
                   "{problems}.problem_tag) + (SELECT count(*) FROM {problems}.problem_revision)"),
              QStringList{"0"});
}

TEST_F(ProblemTrash, APurgeThatFailsDeletesNothing) {
    const qint64 a = add_problem();
    repo->trash_problems({a});
    exec("CREATE FUNCTION {problems}.refuse() RETURNS trigger LANGUAGE plpgsql AS "
         "$$BEGIN RAISE EXCEPTION 'refused'; END$$");
    // Makes the deletion of the problem row itself fail, so that the stamping of the journal has
    // to be undone with it.
    exec("CREATE TRIGGER refuse BEFORE DELETE ON {problems}.problem FOR EACH ROW EXECUTE FUNCTION "
         "{problems}.refuse()");
    EXPECT_THROW(repo->purge_trashed_problems(QList<qint64>{a}), eklo::core::Error);
    EXPECT_FALSE(repo->conn().in_transaction());
    // One item, none stamped: the journal must not report a purge that did not take place.
    EXPECT_EQ(seen("SELECT count(*), count(purged_at) FROM {problems}.deletion_item"), QStringList{"1|0"});
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.problem"), QStringList{"1"});
}

TEST_F(ProblemTrash, TheTrashListsTheDeletionTimeAsStored) {
    const qint64 id = add_problem();
    repo->trash_problems({id});
    // The stored time has an offset of three hours and a fraction: 23:30:15.25+03 is 20:30:15.250
    // in UTC. A lost offset or lost milliseconds would break the comparison below.
    exec("UPDATE {problems}.problem SET deleted_at = '2026-07-01 23:30:15.25+03' WHERE problem_id = ?", {id});
    const QList<QVariantMap> listed = repo->list_trashed_problems();
    ASSERT_EQ(listed.size(), 1);
    const QDateTime at = listed.first().value("deleted_at").toDateTime();
    EXPECT_EQ(at, QDateTime(QDate(2026, 7, 1), QTime(20, 30, 15, 250), Qt::UTC));
    // Reads the same column directly, so the listing must agree with the plain value of the
    // database as well.
    EXPECT_EQ(at, scalar("SELECT deleted_at FROM {problems}.problem WHERE problem_id = ?", {id}).toDateTime());
}

TEST_F(ProblemTrash, TheTrashListsNewestDeletionFirstWithItsSources) {
    const qint64 site = add_source("site", "Site");
    const qint64 book = add_source("book", "A book");
    ProblemRow typed;
    typed.type = "tesuji";
    const qint64 a = add_problem(typed), b = add_problem(), c = add_problem();
    add_origin(a, site, "17");
    add_origin(a, book, "p. 3");
    add_origin(b, site, "9");
    repo->trash_problems({a, c});
    repo->trash_problems({b});
    // Moves the first batch an hour back, so the order does not depend on how quickly the two
    // calls followed each other. a and c keep one and the same time, since both rows were stamped
    // in one call.
    exec("UPDATE {problems}.problem SET deleted_at = deleted_at - interval '1 hour' WHERE problem_id IN (?, ?)",
         {a, c});
    QStringList listed;
    for (const QVariantMap &row : repo->list_trashed_problems())
        listed << QStringList{row.value("problem_id").toString(),
                              row.value("region_kind").toString(),
                              row.value("problem_type").toString(),
                              row.value("difficulty_group").toString(),
                              row.value("rating").toString(),
                              row.value("sources").toString(),
                              row.value("deletion_batch_id").isNull() ? "null" : "batch",
                              row.value("deleted_at").isNull() ? "null" : "time"}
                      .join('|');
    // b is newest and comes first. c and a are equal in time, and the higher id leads. Sources are
    // ordered by name, so "A book" precedes "Site" although Site was linked first; c has no origin
    // and shows an empty cell, as does a missing type.
    EXPECT_EQ(
        listed,
        (QStringList{QStringLiteral("%1|corner||Intermediate|2050|Site #9|batch|time").arg(b),
                     QStringLiteral("%1|corner||Intermediate|2050||batch|time").arg(c),
                     QStringLiteral("%1|corner|tesuji|Intermediate|2050|A book #p. 3; Site #17|batch|time").arg(a)}));
}

TEST_F(ProblemTrash, AProblemLinkedWhileTheOrphanCleanUpWaitsStaysLive) {
    const qint64 site = add_source("site", "Site");
    const qint64 linked = add_problem(), orphan = add_problem();
    // Written by hand instead of with add_origin(), which would commit the link at once; here the
    // link must stay uncommitted in the importer's transaction.
    const qint64 item =
        scalar("INSERT INTO {staging}.source_item (source_id, external_id, raw_sgf, raw_payload, payload_sha256, "
               "ingest_status) VALUES (?, 'x', '(;)', '{}'::jsonb, ?, 'normalized') RETURNING source_item_id",
               {site, QString(64, u'0')})
            .toLongLong();
    // An import holds the problem's row while it links its origin, not yet committed.
    auto importer = pg.connect();
    // Asked for before the lock is taken, so that the watcher can later look for sessions blocked
    // by exactly this one.
    const qint64 importer_pid = importer->run("SELECT pg_backend_pid()").rows.first().value(0).toLongLong();
    // The row lock lasts until the importer commits. Until then no other session can update this
    // problem, nor see the origin inserted below.
    importer->run(repo->sql("SELECT 1 FROM {problems}.problem WHERE problem_id = ? FOR UPDATE"), {linked});
    importer->run(repo->sql("INSERT INTO {problems}.problem_origin (problem_id, source_item_id) VALUES (?, ?)"),
                  {linked, item});
    // launch::async forces a separate thread; a deferred call would start only at get(), after the
    // commit, and never meet the lock. The clean-up has its own repository because it blocks on
    // its connection while the test goes on.
    auto cleanup = std::async(std::launch::async, [this] {
        UnifiedProblemsRepository other(params(), schemas);
        const int moved = other.cleanup_orphan_problems();
        other.close();
        return moved;
    });
    // The clean-up has read both as orphans and waits for the importer's row: a session the importer
    // blocks, not any session of the database that waits for a lock (other tests share the cluster).
    auto watcher = pg.connect();
    // Polls up to 2000 times with pauses of 5 ms, about ten seconds at least, and then goes on
    // even if no blocked session was seen.
    for (int i = 0; i < 2000; ++i) {
        // PostgreSQL keeps its activity data fixed within a transaction, so without a new
        // transaction each round the loop would see the first answer again and again.
        watcher->rollback();
        if (watcher
                ->run("SELECT count(*) FROM pg_stat_activity WHERE CAST(? AS integer) = ANY(pg_blocking_pids(pid))",
                      {importer_pid})
                .rows.first()
                .value(0)
                .toInt() >= 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    watcher->close();
    // Releases the row and makes the origin visible in one step. The clean-up wakes up and has to
    // check again whether the problem is still an orphan.
    importer->commit();
    // get() also waits for the thread to finish, so the checks below read the final state. Only
    // the true orphan may have moved.
    EXPECT_EQ(cleanup.get(), 1);
    EXPECT_EQ(seen("SELECT problem_id, deleted_at IS NULL FROM {problems}.problem ORDER BY problem_id"),
              (QStringList{QStringLiteral("%1|true").arg(linked), QStringLiteral("%1|false").arg(orphan)}));
    // requested_count keeps the 2 orphans found at first, while affected_count and the ids in the
    // metadata tell what really moved.
    EXPECT_EQ(seen("SELECT requested_count, affected_count, metadata::text FROM {problems}.deletion_batch"),
              QStringList{QStringLiteral("2|1|{\"problem_ids\": [%1]}").arg(orphan)});
    importer->close();
}

} // namespace
