/*
 * Runs the repository's edit calls (a new SGF, a full record edit, a bulk update) against a
 * PostgreSQL test database and compares the committed rows with expected text. Edits go through
 * the fixture's repository, while results are mostly read back over a new connection, so a change
 * left uncommitted would not show. Tests of refused edits take the whole state before the call and
 * demand the same state after it. The two concurrency tests hold a lock in a further session until
 * both edits are waiting, then release it, so that the overlap does not depend on thread timing.
 */
#include "problem_rows_fixture.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/ingest/source_record.h"

#include <QJsonArray>

#include <chrono>
#include <future>
#include <thread>

using namespace eklo::problems;
using eklo::problems::testing::ProblemRow;

namespace {

// Left open on purpose: a test appends root properties, moves and the closing parenthesis, as in
// CORNER + ";B[cr])".
const QString CORNER = QStringLiteral("(;SZ[19]AB[cs][br]AW[cq]");

// Turns the outcome of a call into one string, so that a refusal is compared by kind and message
// together, as in "ValueError: SGF is empty". Only eklo::core::Error is caught; another exception
// goes on to the caller, or through the future when this runs on another thread.
template <typename F>
QString failure(F &&f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return QString::fromLatin1(e.kind()) + ": " + e.message();
    }
    return "no failure";
}

class ProblemEdits : public eklo::problems::testing::ProblemRowsTest {
protected:
    // Committed rows as another connection sees them.
    QStringList seen(const QString &statement, const QVariantList &p = {}) {
        // A new connection per call sees only what has been committed, and none of the state of
        // the repository's own session.
        auto c = pg.connect();
        QStringList out;
        for (const QVariantList &row : c->run(repo->sql(statement), p).rows) {
            QStringList cells;
            // Null becomes the word "null", so expected rows can tell it from an empty string,
            // which stays an empty cell.
            for (const QVariant &v : row) cells << (v.isNull() ? QStringLiteral("null") : v.toString());
            out << cells.join(u'|');
        }
        c->rollback();
        c->close();
        return out;
    }
    // The whole catalogue state of every problem with its texts and tags, for "nothing changed".
    QStringList state() {
        // updated_at is among the columns, so even an edit that only touched the timestamp would
        // count as a change. The revision count must stay the last column: the bulk update test
        // cuts off the last field of each row to compare the rest. Trashed problems are included,
        // as nothing filters on deleted_at.
        return seen("SELECT p.problem_id, p.canonical_sgf, p.rating, p.difficulty_group, p.rating_uncertain, "
                    "p.problem_type, p.problem_goal, p.quality_status, p.metadata::text, p.updated_at, "
                    "(SELECT string_agg(t.language_code || ':' || coalesce(t.title, '-') || ':' || "
                    "coalesce(t.question, '-') || ':' || coalesce(t.hint, '-'), ',' ORDER BY t.language_code) "
                    "FROM {problems}.problem_text t WHERE t.problem_id = p.problem_id), "
                    "(SELECT string_agg(g.code, ',' ORDER BY g.code) FROM {problems}.problem_tag pt JOIN "
                    "{problems}.tag g USING (tag_id) WHERE pt.problem_id = p.problem_id), "
                    "(SELECT count(*) FROM {problems}.problem_revision r WHERE r.problem_id = p.problem_id) "
                    "FROM {problems}.problem p ORDER BY p.problem_id");
    }
    // Evaluates the repository's own snapshot expression for one problem. Taken before an edit, it
    // is what previous_data of the resulting revision must equal; the comparison is between parsed
    // objects, so key order and spacing in the JSON text do not matter.
    QJsonObject snapshot(qint64 id) {
        const QJsonObject out = QJsonDocument::fromJson(
                                    scalar(QStringLiteral(
                                               "SELECT (%1)::text FROM {problems}.problem p WHERE p.problem_id = ?")
                                               .arg(snapshot_sql()),
                                           {id})
                                        .toString()
                                        .toUtf8())
                                    .object();
        return out;
    }
    QString snapshot_sql();
    // Creates the problem through import_record, so its canonical SGF and texts come from the SGF
    // itself, which the SGF edit tests need. The default rating of 1550 falls in the group the
    // tests expect as "Elementary".
    qint64 imported(const QString &id, const QString &sgf, int rating = 1550) {
        SourceRecord r;
        r.source_code = "files";
        r.external_id = id;
        r.raw_sgf = sgf;
        r.region_kind = "corner";
        r.rating = rating;
        return repo->import_record(r).problem_id;
    }
    // Waits until `count` backends of the test database wait for a lock.
    void wait_for_lock_waiters(int count) {
        auto c = pg.connect();
        // Polls up to 2000 times with 5 ms between tries, so about ten seconds at least, and then
        // returns whether or not the count was reached. A test that gets no waiters therefore goes
        // on to its own expectations instead of hanging.
        for (int i = 0; i < 2000; ++i) {
            c->rollback(); // a fresh view of the activity each time
            // Counts lock waits of every backend in this database, whatever lock they wait for, so
            // the number means something only while the test's own sessions are the ones at work.
            const int waiting = c->run("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                       "AND wait_event_type = 'Lock'")
                                    .rows.first()
                                    .value(0)
                                    .toInt();
            if (waiting >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        c->close();
    }
    // A repository of its own for a thread, with the same parameters and schemas. The concurrency
    // tests need this because two edits block each other only when they run in different database
    // sessions.
    std::unique_ptr<UnifiedProblemsRepository> second() {
        return std::make_unique<UnifiedProblemsRepository>(params(), schemas);
    }
};

} // namespace

// The snapshot expression is reached through the test peer, so the test compares with the very SQL
// the repository uses and needs no copy that could drift from it.
QString ProblemEdits::snapshot_sql() { return UnifiedProblemsRepositoryTestPeer::snapshot_sql(*repo); }

TEST_F(ProblemEdits, AnEditedSgfReplacesTheTreeAndItsTextsAndLeavesARevisionOfTheOldState) {
    const qint64 id = imported("a", CORNER + "N[Old title]C[Old question];B[cr])");
    // Hint and explanation are set by hand because the SGF supplies only a title (N) and a
    // question (C). They show below that an SGF edit replaces those two and leaves the rest of the
    // text row alone.
    exec("UPDATE {problems}.problem_text SET hint = 'A hint', explanation = 'Why' WHERE problem_id = ?", {id});
    exec("UPDATE {problems}.problem SET metadata = metadata || '{\"keep\": 1}'::jsonb, problem_type = 'tesuji' "
         "WHERE problem_id = ?",
         {id});
    tag(id, "ko");
    // Must be read after the manual updates and the tag, since the revision is expected to hold
    // the state directly before the edit.
    const QJsonObject before = snapshot(id);
    const QString old_sgf = scalar("SELECT canonical_sgf FROM {problems}.problem WHERE problem_id = ?", {id})
                                .toString();

    const ProblemRecord record = repo->update_problem_sgf(id, CORNER + "N[New title]C[New question];B[cr];W[bs])");
    EXPECT_EQ(record.value("problem_id").toLongLong(), id);
    EXPECT_EQ(record.value("canonical_sgf").toString(), CORNER + "N[New title]C[New question];B[cr];W[bs])");
    // Region, rating, group and type survive the edit, and metadata is merged: "keep" stays beside
    // the newly written last_edit and normalization_warnings.
    EXPECT_EQ(seen("SELECT region_kind, rating, difficulty_group, problem_type, canonical_version, "
                   "metadata->>'last_edit', metadata->'normalization_warnings', metadata->>'keep' "
                   "FROM {problems}.problem"),
              QStringList{"corner|1550|Elementary|tesuji|3|VedavAdaredid|[]|1"});
    EXPECT_EQ(seen("SELECT language_code, title, question, hint, explanation FROM {problems}.problem_text"),
              QStringList{"en|New title|New question|A hint|Why"});
    EXPECT_EQ(seen("SELECT problem_id, change_kind, previous_sgf FROM {problems}.problem_revision"),
              QStringList{QStringLiteral("%1|sgf|%2").arg(id).arg(old_sgf)});
    EXPECT_EQ(
        QJsonDocument::fromJson(seen("SELECT previous_data::text FROM {problems}.problem_revision").value(0).toUtf8())
            .object(),
        before);
    // Still the one origin from the import; an edit is not recorded as a further source.
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.problem_origin"), QStringList{"1"});

    // An SGF without a name or comment keeps the stored title and question; the solver names itself.
    repo->update_problem_sgf(id, CORNER + ";B[cr])", "Tsumego Solver");
    EXPECT_EQ(seen("SELECT title, question, hint FROM {problems}.problem_text"),
              QStringList{"New title|New question|A hint"});
    EXPECT_EQ(seen("SELECT metadata->>'last_edit' FROM {problems}.problem"), QStringList{"Tsumego Solver"});
    EXPECT_EQ(seen("SELECT change_kind FROM {problems}.problem_revision ORDER BY revision_id"),
              (QStringList{"sgf", "sgf"}));
}

TEST_F(ProblemEdits, AnSgfEditThatCannotBeAppliedChangesNothing) {
    const qint64 a = imported("a", CORNER + ";B[cr])");
    // Problem b exists to be collided with: its tree differs from that of a, so giving its SGF to
    // a must be refused.
    const qint64 b = imported("b", "(;SZ[19]AB[dd][dc]AW[cc];B[cd])");
    exec("UPDATE {problems}.problem SET deleted_at = now() WHERE problem_id = ?", {b}); // trashed ones count too
    const QStringList before = state();
    const QString b_sgf = scalar("SELECT canonical_sgf FROM {problems}.problem WHERE problem_id = ?", {b}).toString();
    struct Case {
        qint64 id;
        QString sgf;
        QString error;
    } cases[] = {
        {a, b_sgf,
         QStringLiteral("ValueError: the edited SGF duplicates problem #%1; the current record was not changed")
             .arg(b)},
        {a, "(;SZ[53])", "ValueError: unsupported board size: 53x53"},
        {a, "", "ValueError: SGF is empty"},
        {a + b + 100, CORNER + ")", QStringLiteral("KeyError: problem #%1 was not found").arg(a + b + 100)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(failure([&] { repo->update_problem_sgf(c.id, c.sgf); }), c.error);
        EXPECT_EQ(state(), before) << c.error.toStdString();
    }
    // Its own tree again is no duplicate.
    const QString a_sgf = scalar("SELECT canonical_sgf FROM {problems}.problem WHERE problem_id = ?", {a}).toString();
    // The duplicate check has to leave out the problem being edited, or saving it unchanged would
    // be refused as a duplicate of itself.
    EXPECT_FALSE(repo->update_problem_sgf(a, a_sgf).isEmpty());
}

TEST_F(ProblemEdits, OfTwoConcurrentEditsToOneTreeTheSecondGetsTheDuplicateMessage) {
    const qint64 a = imported("a", CORNER + ";B[cr])");
    const qint64 b = imported("b", "(;SZ[19]AB[dd][dc]AW[cc];B[cd])");
    const QString target = "(;SZ[19]AB[aa][ab][ba]AW[bc];B[cb])"; // the same tree for neither
    // A third session holds the revision table, so both edits pass their duplicate check and wait.
    auto gate = pg.connect();
    // EXCLUSIVE mode still lets other sessions read the table but blocks their inserts, so each
    // edit runs as far as writing its revision and stops there.
    gate->run(repo->sql("LOCK TABLE {problems}.problem_revision IN EXCLUSIVE MODE"));
    // Each repository is opened and used on its own thread.
    auto edit = [&](qint64 id) {
        // The id is copied because the parameter is gone once edit returns, while target may be a
        // reference: both futures are finished before it goes out of scope.
        return std::async(std::launch::async, [this, id, &target] {
            auto r = second();
            const QString outcome = failure([&] { r->update_problem_sgf(id, target); });
            r->close();
            return outcome;
        });
    };
    auto first = edit(a);
    auto other = edit(b);
    // Releasing the gate earlier could let one edit finish before the other starts. The ordinary
    // duplicate check would then catch the second, and the race would go untested.
    wait_for_lock_waiters(2);
    gate->commit();
    QStringList outcomes{first.get(), other.get()};
    // Either edit may win, so the outcomes are sorted: "ValueError..." comes before "no failure"
    // because capitals sort before small letters.
    outcomes.sort();
    // The only revision left names the winner. The loser had reached the same insert, so its
    // revision must have been rolled back with the rest of its edit.
    const qint64 winner = seen("SELECT problem_id FROM {problems}.problem_revision").value(0).toLongLong();
    const qint64 loser = winner == a ? b : a;
    EXPECT_EQ(outcomes, (QStringList{QStringLiteral("ValueError: the edited SGF duplicates problem #%1; the current "
                                                    "record was not changed")
                                         .arg(winner),
                                     "no failure"}));
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.problem_revision"), QStringList{"1"});
    EXPECT_EQ(seen("SELECT canonical_sgf = ? FROM {problems}.problem WHERE problem_id = ?", {target, loser}),
              QStringList{"false"});
    gate->close();
}

TEST_F(ProblemEdits, ARecordEditReplacesClassificationTextsTagsAndMetadata) {
    const qint64 id = add_problem();
    const qint64 source = add_source("files", "Files");
    const qint64 item = add_origin(id, source, "x");
    // A text kept per source item, which is separate from the catalogue texts and must outlive
    // their replacement.
    exec("INSERT INTO {problems}.problem_text_origin (problem_id, source_item_id, language_code, title) "
         "VALUES (?, ?, 'en', 'From the source')",
         {id, item});
    add_text(id, "en", "Old", "Old question", "Old hint");
    add_text(id, "de", "Alt", QVariant());
    tag(id, "ko");
    const QJsonObject before = snapshot(id);

    // The list replaces all catalogue texts, so "de", which is not in it, disappears. " RU " is
    // trimmed and lowercased to "ru", and the entry with a blank language is dropped. Empty
    // strings are stored as null, but the question of two spaces is kept as it is.
    QList<ProblemTextEntry> texts{{" RU ", "Задача", "Чёрные начинают", std::nullopt, ""},
                                  {"en", "", "  ", "Look at the corner", std::nullopt},
                                  {"  ", "dropped", "dropped", std::nullopt, std::nullopt}};
    // The tag codes are trimmed, blanks dropped and repeats merged: " seki", "ko", "" and "seki"
    // leave ko and seki.
    repo->update_problem_record(id, 1550, "tesuji", "kill", false, "verified", texts, {" seki", "ko", "", "seki"},
                                QJsonObject{{"note", "fresh"}});
    // The metadata given replaces what was stored rather than being merged into it, unlike in an
    // SGF edit.
    EXPECT_EQ(seen("SELECT rating, difficulty_group, rating_uncertain, problem_type, problem_goal, quality_status, "
                   "metadata::text FROM {problems}.problem"),
              QStringList{"1550|Elementary|false|tesuji|kill|verified|{\"note\": \"fresh\"}"});
    EXPECT_EQ(seen("SELECT language_code, title, question, hint, explanation FROM {problems}.problem_text "
                   "ORDER BY language_code"),
              (QStringList{"en|null|  |Look at the corner|null", "ru|Задача|Чёрные начинают|null|null"}));
    EXPECT_EQ(seen("SELECT g.code FROM {problems}.problem_tag JOIN {problems}.tag g USING (tag_id) ORDER BY 1"),
              (QStringList{"ko", "seki"}));
    EXPECT_EQ(seen("SELECT title FROM {problems}.problem_text_origin"), QStringList{"From the source"});
    EXPECT_EQ(seen("SELECT change_kind FROM {problems}.problem_revision"), QStringList{"record"});
    EXPECT_EQ(
        QJsonDocument::fromJson(seen("SELECT previous_data::text FROM {problems}.problem_revision").value(0).toUtf8())
            .object(),
        before);

    // No texts: all catalogue texts go and the question needs review; no tags: all tags go.
    repo->update_problem_record(id, 1550, "", "", true, "unreviewed", {}, {}, QJsonObject{});
    // Empty type and goal are stored as null, and the flag is added to the metadata although the
    // caller passed an empty object.
    EXPECT_EQ(seen("SELECT problem_type, problem_goal, metadata::text FROM {problems}.problem"),
              QStringList{"null|null|{\"question_needs_review\": true}"});
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.problem_text"), QStringList{"0"});
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.problem_tag"), QStringList{"0"});
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.problem_revision"), QStringList{"2"});
}

TEST_F(ProblemEdits, ARefusedRecordEditChangesNothing) {
    const qint64 id = add_problem();
    add_text(id, "en", "Title", "Question");
    const QStringList before = state();
    // Each case has one thing wrong, so the message shows which check refused it. An empty status
    // is refused, while an empty type or goal is accepted. Unknown tags are listed sorted and
    // without the known ones: zeta, ko, alpha gives "alpha, zeta".
    struct Case {
        qint64 id;
        int rating;
        QString type, goal, status;
        QStringList tags;
        QString error;
    } cases[] = {
        {id, 1550, "", "", "good", {}, "ValueError: unknown quality status"},
        {id, 1550, "", "", "", {}, "ValueError: unknown quality status"},
        {id, 1550, "nonsense", "", "verified", {}, "ValueError: unknown problem type: nonsense"},
        {id, 1550, "tesuji", "win", "verified", {}, "ValueError: unknown problem goal: win"},
        {id, 1550, "", "", "verified", {"zeta", "ko", "alpha"}, "ValueError: unknown tags: alpha, zeta"},
        {id + 1, 1550, "", "", "verified", {}, QStringLiteral("KeyError: problem #%1 was not found").arg(id + 1)},
        {id, -5, "", "", "verified", {}, "ValueError: rating -5 is not covered by a difficulty group"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(failure([&] {
                      repo->update_problem_record(c.id, c.rating, c.type, c.goal, false, c.status, {}, c.tags, {});
                  }),
                  c.error);
        EXPECT_EQ(state(), before) << c.error.toStdString();
    }
    // Inactive classifier rows are accepted.
    exec("UPDATE {problems}.problem_type_classifier SET is_active = false WHERE code = 'joseki'");
    repo->update_problem_record(id, 1550, "joseki", "", false, "rejected", {}, {}, {});
    EXPECT_EQ(seen("SELECT problem_type, quality_status FROM {problems}.problem"), QStringList{"joseki|rejected"});
}

TEST_F(ProblemEdits, ABulkUpdateAppliesOnlyTheSwitchedOnFields) {
    const qint64 a = add_problem();
    // This problem starts with a type and a goal, so that clearing the one and replacing the other
    // can be seen, and it is trashed to show that bulk updates reach trashed problems too.
    ProblemRow trashed;
    trashed.type = "tesuji";
    trashed.goal = "kill";
    const qint64 b = add_problem(trashed);
    exec("UPDATE {problems}.problem SET deleted_at = now() WHERE problem_id = ?", {b});
    const qint64 untouched = add_problem();
    tag(a, "ko");

    // Every switch off: one revision per distinct problem and their number, nothing else.
    const QStringList before = state();
    // Three ids but two problems: the repeated id must neither be counted twice nor leave a second
    // revision.
    EXPECT_EQ(repo->bulk_update_problems({b, a, a}), 2);
    EXPECT_EQ(seen("SELECT problem_id, change_kind FROM {problems}.problem_revision ORDER BY problem_id"),
              (QStringList{QString::number(a) + "|record", QString::number(b) + "|record"}));
    QStringList after = state();
    // Drops the last field, so a row ending in "|ko|0" is compared up to "|ko". Everything else,
    // updated_at included, must be unchanged.
    for (QString &row : after) row = row.section('|', 0, -2);
    QStringList expected = before;
    for (QString &row : expected) row = row.section('|', 0, -2);
    EXPECT_EQ(after, expected); // apart from the revision counts

    BulkProblemUpdate u;
    u.update_rating = true;
    u.rating = 1550;
    u.update_type = true; // no type: cleared
    u.update_goal = true;
    u.problem_goal = "live";
    u.update_status = true;
    u.quality_status = "verified";
    u.update_rating_uncertain = true;
    u.rating_uncertain = false;
    EXPECT_EQ(repo->bulk_update_problems({a, b}, u), 2);
    // The untouched problem keeps the fixture's values, which shows that the update is limited to
    // the ids given.
    EXPECT_EQ(seen("SELECT problem_id, rating, difficulty_group, rating_uncertain, problem_type, problem_goal, "
                   "quality_status FROM {problems}.problem ORDER BY problem_id"),
              (QStringList{QString::number(a) + "|1550|Elementary|false|null|live|verified",
                           QString::number(b) + "|1550|Elementary|false|null|live|verified",
                           QString::number(untouched) + "|2050|Intermediate|true|null|null|null"}));
    // Two revisions from the call with every switch off and two from this one.
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.problem_revision"), QStringList{"4"});
}

TEST_F(ProblemEdits, BulkQuestionsSetTheReviewFlagFromAllTexts) {
    const qint64 a = add_problem();
    const qint64 b = add_problem();
    add_text(a, "ru", "Т", "Есть вопрос");
    // Both problems start flagged, so the flag's absence after the first update proves that it was
    // removed.
    exec("UPDATE {problems}.problem SET metadata = '{\"question_needs_review\": true}'::jsonb");
    BulkProblemUpdate u;
    u.update_question = true;
    u.question_language = " EN ";
    u.question = "Black to live";
    repo->bulk_update_problems({a, b}, u);
    // Only the question is written: the new "en" rows have a null title, and the "ru" text of a is
    // left as it was.
    EXPECT_EQ(seen("SELECT problem_id, language_code, title, question FROM {problems}.problem_text "
                   "ORDER BY problem_id, language_code"),
              (QStringList{QString::number(a) + "|en|null|Black to live", QString::number(a) + "|ru|Т|Есть вопрос",
                           QString::number(b) + "|en|null|Black to live"}));
    // With a question present the key is taken out of the metadata, not set to false.
    EXPECT_EQ(seen("SELECT metadata::text FROM {problems}.problem ORDER BY problem_id"), (QStringList{"{}", "{}"}));

    // A blank question: stored as given (null when empty), the flag recomputed per problem.
    u.question = "";
    repo->bulk_update_problems({a, b}, u);
    EXPECT_EQ(seen("SELECT problem_id, question FROM {problems}.problem_text WHERE language_code = 'en' "
                   "ORDER BY problem_id"),
              (QStringList{QString::number(a) + "|null", QString::number(b) + "|null"}));
    // The two differ because a still has its Russian question, while b has no question left in any
    // language.
    EXPECT_EQ(seen("SELECT metadata->>'question_needs_review' FROM {problems}.problem ORDER BY problem_id"),
              (QStringList{"null", "true"}));
}

TEST_F(ProblemEdits, BulkTagModes) {
    // The expected text is the tags of a, a semicolon, then those of b. Adding net and ko to a
    // (ko, seki) and b (none) gives "ko,net,seki;ko,net"; replacing with an empty list clears both
    // and leaves ";".
    struct Case {
        QString mode;
        QStringList codes;
        QString tags_after; // of the problems tagged "ko" and "seki", and the untagged one
    } cases[] = {
        {"keep", {"net"}, "ko,seki;"},
        {"add", {"net", "ko"}, "ko,net,seki;ko,net"},
        {"remove", {"seki", "net"}, "ko;"},
        {"replace", {"net"}, "net;net"},
        {"replace", {}, ";"},
        {"add", {}, "ko,seki;"},
    };
    for (const Case &c : cases) {
        // Every case starts from two new problems, so the tags left by one mode cannot affect the
        // next.
        exec("DELETE FROM {problems}.problem");
        const qint64 a = add_problem();
        const qint64 b = add_problem();
        tag(a, "ko");
        tag(a, "seki");
        BulkProblemUpdate u;
        u.tag_mode = c.mode;
        u.tag_codes = c.codes;
        repo->bulk_update_problems({a, b}, u);
        QStringList per_problem;
        for (const qint64 id : {a, b})
            per_problem << seen(
                               "SELECT coalesce(string_agg(g.code, ',' ORDER BY g.code), '') FROM "
                               "{problems}.problem_tag pt JOIN {problems}.tag g USING (tag_id) WHERE pt.problem_id = ?",
                               {id})
                               .value(0);
        EXPECT_EQ(per_problem.join(';'), c.tags_after)
            << c.mode.toStdString() << " " << c.codes.join(',').toStdString();
    }
}

TEST_F(ProblemEdits, ARefusedBulkUpdateChangesNoProblem) {
    const qint64 a = add_problem();
    const qint64 b = add_problem();
    tag(a, "ko");
    const QStringList before = state();
    // Builds an update with only the named fields changed; every other switch keeps its default,
    // so a case fails for the one reason it sets up.
    const auto with = [](auto change) {
        BulkProblemUpdate u;
        change(u);
        return u;
    };
    struct Case {
        QList<qint64> ids;
        BulkProblemUpdate update;
        QString error;
    } cases[] = {
        {{a}, with([](BulkProblemUpdate &u) { u.update_rating = true; }), "ValueError: rating is required"},
        {{a},
         with([](BulkProblemUpdate &u) { u.update_rating = true, u.rating = -5; }),
         "ValueError: rating -5 is not covered by a difficulty group"},
        {{a},
         with([](BulkProblemUpdate &u) { u.update_status = true, u.quality_status = "fine"; }),
         "ValueError: unknown quality status"},
        {{a}, with([](BulkProblemUpdate &u) { u.tag_mode = "merge"; }), "ValueError: unknown tag update mode"},
        {{a},
         with([](BulkProblemUpdate &u) { u.update_question = true, u.question_language = "  "; }),
         "ValueError: question language is required"},
        {{a},
         with([](BulkProblemUpdate &u) { u.update_type = true, u.problem_type = "nonsense"; }),
         "ValueError: unknown problem type: nonsense"},
        {{a},
         with([](BulkProblemUpdate &u) { u.update_goal = true, u.problem_goal = "win"; }),
         "ValueError: unknown problem goal: win"},
        {{a},
         with([](BulkProblemUpdate &u) {
             // ko is a known tag, so the message names only the other two, in sorted order.
             u.tag_mode = "add", u.tag_codes = {"zz", "ko", "aa"};
         }),
         "ValueError: unknown tags: aa, zz"},
        {{b + 7, a, b, b + 3},
         with([](BulkProblemUpdate &u) { u.update_status = true, u.quality_status = "verified"; }),
         QStringLiteral("ValueError: problems not found: %1, %2").arg(b + 3).arg(b + 7)},
    };
    // In the last case a and b are valid and two ids are not: the call must refuse the whole
    // selection, and the missing ids are reported in ascending order, not as passed.
    for (const Case &c : cases) {
        EXPECT_EQ(failure([&] { repo->bulk_update_problems(c.ids, c.update); }), c.error);
        EXPECT_EQ(state(), before) << c.error.toStdString();
    }
    // No ids: nothing is checked.
    EXPECT_EQ(repo->bulk_update_problems({}, cases[0].update), 0);
}

TEST_F(ProblemEdits, TwoBulkUpdatesOverOverlappingSelectionsBothApply) {
    QList<qint64> ids;
    for (int i = 0; i < 6; ++i) ids << add_problem();
    // A third session holds the row both selections share, so both updates queue behind it.
    auto gate = pg.connect();
    // Row 3 lies inside both selections, which share rows 2, 3 and 4.
    gate->run(repo->sql("SELECT 1 FROM {problems}.problem WHERE problem_id = ? FOR UPDATE"), {ids[3]});
    auto run = [this](QList<qint64> selection, QString status) {
        // Selection and status are copied into the task, since the parameters of run no longer
        // exist when the thread uses them.
        return std::async(std::launch::async, [=, this] {
            auto r = second();
            BulkProblemUpdate u;
            u.update_status = true;
            u.quality_status = status;
            const QString outcome = failure([&] { r->bulk_update_problems(selection, u); });
            r->close();
            return outcome;
        });
    };
    auto first = run({ids[0], ids[1], ids[2], ids[3], ids[4]}, "verified");
    // Listed in descending order, against the ascending order of the first. If rows were locked in
    // the order given, the first would hold row 2 and want 4 while this one held 4 and wanted 2.
    // PostgreSQL would end that deadlock by aborting one of them, so both succeeding requires a
    // common locking order.
    auto other = run({ids[5], ids[4], ids[3], ids[2]}, "rejected");
    wait_for_lock_waiters(2);
    gate->commit();
    EXPECT_EQ(first.get(), "no failure");
    EXPECT_EQ(other.get(), "no failure");
    // Five rows from the first selection and four from the second; the three shared problems have
    // two revisions each.
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.problem_revision"), QStringList{"9"});
    // Either update may come last on the shared rows, so the test asks only that all six problems
    // have a status, not which one.
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.problem WHERE quality_status IS NOT NULL"), QStringList{"6"});
    gate->close();
}
