/*
 * Brings the selected games of a base into the fuseki tree: the update run first collects their
 * ids, then reads the records in batches and hands each game to an adder under a savepoint of its
 * own. The adder comes from the context's factory; the one made here forwards to the tree builder.
 * One connection carries the reads, savepoints and commits, so a failed game is undone alone while
 * finished ones are saved in small groups. An interruption or too many errors ends the loop early
 * but still passes through the summary.
 */
#include "eklo_study/modes/fuseki_maintenance.h"
#include "eklo_study/modes/fuseki_run_support.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_games_db/core/fuseki_builder_v2.h"
#include "eklo_games_db/core/fuseki_tables.h"

#include <QHash>

#include <chrono>
#include <cmath>

namespace eklo::study {

using namespace fuseki_run;

namespace {

// Records fetched at a time; the ids are held for the whole selection, the records for one batch.
constexpr int RECORD_BATCH = 1000;
// Games between two silent commits of the update run. Every game updates the tree's root and the
// nodes on its path; inside one long transaction each of those rows gathers a version per game that
// no one may prune, so a minute-long transaction slows every later game of it.
constexpr int SILENT_COMMIT_GAMES = 10;

// Keeps one builder for all games of a run. Each add passes on the run's own connection, since the
// run's savepoints and commits cover only what is written on it.
class TreeBuilderAdder : public FusekiGameAdder {
public:
    TreeBuilderAdder(const games::ConnParams &params, const QString &prefix) : builder_(params, nullptr, prefix) {}
    qint64 add(qint64 game_id, const QString &record, const std::optional<QString> &result,
               book::Connection &connection) override {
        return builder_.add_game_to_fuseki(game_id, record, result, &connection);
    }

private:
    games::FusekiTreeBuilderV2 builder_;
};

} // namespace

// Seconds are floored, not rounded, and negative input counts as 0: 59.9 gives "59s", 3599.9 gives
// "59m 59s", and 7325 gives "2h 2m", as 7325 % 3600 = 125 and 125 / 60 = 2.
QString fuseki_format_time(double seconds) {
    const auto whole = static_cast<qint64>(std::floor(std::max(0.0, seconds)));
    if (seconds < 60) return QStringLiteral("%1s").arg(whole);
    if (seconds < 3600) return QStringLiteral("%1m %2s").arg(whole / 60).arg(whole % 60);
    return QStringLiteral("%1h %2m").arg(whole / 3600).arg(whole % 3600 / 60);
}

FusekiAdderFactory fuseki_tree_builder_factory() {
    return [](const games::ConnParams &params, const QString &prefix) -> std::unique_ptr<FusekiGameAdder> {
        return std::make_unique<TreeBuilderAdder>(params, prefix);
    };
}

FusekiRunOutcome run_fuseki_update(const FusekiRunContext &context, const FusekiUpdateRequest &request) {
    FusekiRunView &view = *context.view;
    FusekiRunOutcome out;
    const Clock clock(context.seconds);
    book::ConnectionPtr connection;
    try {
        const QString games_table = games::FusekiTableNames::for_prefix(context.table_prefix).games;
        auto adder = context.make_adder(context.conn_params, context.table_prefix);
        connection = games::open_games_connection(context.conn_params);
        book::Connection &c = *connection;

        // A condition that holds for every row, so that further filters can simply be added with
        // AND.
        QString where = QStringLiteral("TRUE");
        QVariantList params;
        std::optional<qint64> wanted; // the range's count; all the selected games otherwise
        if (request.mode == QLatin1String("range")) {
            const auto from = whole_number(request.from_id);
            const auto count = whole_number(request.count);
            if (!from || !count) {
                view.log(QStringLiteral("❌ Error: Invalid ID or count"));
                out.end = FusekiRunEnd::InvalidInput;
                connection->close();
                return out;
            }
            where = QStringLiteral("game_id >= ?");
            params << *from;
            // A negative count becomes 0, which ends the selection loop at once with no ids.
            wanted = std::max<qint64>(0, *count);
        }
        if (request.only_missing) where += QStringLiteral(" AND (pattern_flags & 1) = 0");
        // The selection is read whole before the first game, page by page after the last id seen,
        // so that no result set holds every selected row at once.
        QList<qint64> ids;
        for (;;) {
            // A range asks only for what is still wanted: with an id_page of 1000 and a count of
            // 2500 the pages are 1000, 1000 and 500; the next would be 0, which ends the loop.
            const qint64 page = wanted ? std::min<qint64>(request.id_page, *wanted - ids.size()) : request.id_page;
            if (page <= 0) break;
            QString page_where = where;
            QVariantList page_params = params;
            // The placeholders are positional: a range's start id is bound first and the last id
            // seen second, in the order of their conditions.
            if (!ids.isEmpty()) {
                page_where += QStringLiteral(" AND game_id > ?");
                page_params << ids.last();
            }
            const auto rows = c.run(QStringLiteral("SELECT game_id FROM %1 WHERE %2 ORDER BY game_id LIMIT %3")
                                        .arg(games_table, page_where)
                                        .arg(page),
                                    page_params)
                                  .rows;
            for (const auto &row : rows) ids << row.value(0).toLongLong();
            // A short page is the last one; when the rows end exactly on a page's edge, one more
            // query returns none and stops here.
            if (rows.size() < page) break;
        }
        // Ends the transaction opened by the selection's reads, so the games start in a new one.
        c.commit();
        const int total = static_cast<int>(ids.size());
        out.total = total;
        view.log(QStringLiteral("Found %1 games to process").arg(total));
        view.log(QStringLiteral("Starting update..."));
        view.log(QString());

        double last_commit_time = clock.start();
        int last_commit_successes = 0;
        qint64 last_failed_id = 0;
        // done is the number of games before the current one, which has not been tried. The commit
        // depends on successes since the last logged commit; silent commits do not move that mark.
        const auto counts = [&](int done) {
            view.log(QStringLiteral("Processed: %1/%2").arg(done).arg(total));
            view.log(QStringLiteral("✅ Success: %1").arg(out.successes));
            view.log(QStringLiteral("❌ Errors: %1").arg(out.errors));
            if (out.successes > last_commit_successes) {
                view.log(QStringLiteral("\n💾 Committing changes before exit..."));
                c.commit();
                view.log(QStringLiteral("✅ Changes saved!"));
            }
        };
        // A break leaves only the batch's loop; this flag ends the outer one as well, without a
        // return, so that the summary below still runs.
        bool left = false;
        for (int first = 0; first < total && !left; first += RECORD_BATCH) {
            const QList<qint64> batch = ids.mid(first, RECORD_BATCH);
            const auto records = read_records(c, games_table, batch);
            for (int k = 0; k < batch.size(); ++k) {
                // The 1-based position in the whole selection: first = 1000 and k = 4 give 1005.
                const int i = first + k + 1;
                const qint64 game_id = batch[k];
                if (context.interrupt && context.interrupt->load()) {
                    view.log(QStringLiteral("\n⏸ Interrupted at game %1").arg(game_id));
                    counts(i - 1);
                    view.log(QStringLiteral("\n💡 You can resume by starting from Game ID %1").arg(game_id));
                    out.end = FusekiRunEnd::Interrupted;
                    left = true;
                    break;
                }
                // Errors are counted over the whole run, not in a row, so scattered failures add
                // up to the limit too.
                if (out.errors >= FUSEKI_MAX_ERRORS) {
                    view.log(QStringLiteral("\n⛔ Stopped: Too many errors (%1)").arg(FUSEKI_MAX_ERRORS));
                    counts(i - 1);
                    view.log(
                        QStringLiteral("\n💡 Fix the issue and retry. Last error was at game %1").arg(last_failed_id));
                    out.end = FusekiRunEnd::StoppedForErrors;
                    left = true;
                    break;
                }
                const double elapsed = clock.elapsed();
                // From the eleventh game on, the mean time per game is carried forward: at game 20
                // of 100 after 10 s, 0.5 s times 80 leaves about 40 s.
                if (i > 10 && elapsed > 0) {
                    view.timer(QStringLiteral("⏱ Elapsed: %1 | Remaining: ~%2 | Speed: %3 games/sec")
                                   .arg(fuseki_format_time(elapsed), fuseki_format_time(elapsed / i * (total - i)),
                                        QString::number(i / elapsed, 'f', 1)));
                } else {
                    view.timer(
                        QStringLiteral("⏱ Elapsed: %1 | Remaining: calculating...").arg(fuseki_format_time(elapsed)));
                }
                view.progress(100.0 * i / total);
                const QString processing = QStringLiteral("Processing game %1 (%2/%3)").arg(game_id).arg(i).arg(total);
                view.status(processing);
                if (i % 10 == 0) view.log(processing + QStringLiteral("..."));
                const GameRow row = records.value(game_id);
                try {
                    // The savepoint lives only inside the try block, so it is released or undone
                    // before any commit below.
                    book::Savepoint game(c, QStringLiteral("fuseki_run_game"));
                    adder->add(game_id, row.record, row.result, c);
                    game.release();
                    ++out.successes;
                } catch (const std::exception &e) {
                    ++out.errors;
                    last_failed_id = game_id;
                    if (out.errors <= 10)
                        view.log(QStringLiteral("❌ Error in game %1: %2").arg(game_id).arg(error_text(e)));
                    else if (out.errors == 11) view.log(QStringLiteral("... (suppressing further error messages)"));
                }
                // Goes by position, so it comes after failed games too. It leaves last_commit_time
                // and last_commit_successes alone, and the logged commit below keeps its own
                // rhythm.
                if (i % SILENT_COMMIT_GAMES == 0) c.commit();
                if (clock.now() - last_commit_time >= FUSEKI_COMMIT_INTERVAL && out.successes > last_commit_successes) {
                    view.log(QStringLiteral("\n💾 Auto-commit at %1/%2 games (%3 successful)...")
                                 .arg(i)
                                 .arg(total)
                                 .arg(out.successes));
                    c.commit();
                    last_commit_time = clock.now();
                    last_commit_successes = out.successes;
                    view.log(QStringLiteral("✅ Committed!"));
                }
            }
        }
        const double elapsed = clock.elapsed();
        const QString rule(50, QLatin1Char('='));
        view.log(QString());
        view.log(rule);
        if (out.end == FusekiRunEnd::Completed) view.log(QStringLiteral("✅ Update completed!"));
        view.log(QStringLiteral("Total time: %1").arg(fuseki_format_time(elapsed)));
        view.log(QStringLiteral("Total processed: %1/%2").arg(out.successes + out.errors).arg(total));
        view.log(QStringLiteral("✅ Success: %1").arg(out.successes));
        view.log(QStringLiteral("❌ Errors: %1").arg(out.errors));
        if (out.successes > 0)
            view.log(QStringLiteral("Average speed: %1 games/sec")
                         .arg(QString::number(elapsed > 0 ? out.successes / elapsed : 0.0, 'f', 2)));
        view.log(rule);
        if (out.successes > last_commit_successes) {
            view.log(QStringLiteral("\n💾 Final commit..."));
            c.commit();
            view.log(QStringLiteral("✅ All changes saved!"));
        }
        view.timer(QStringLiteral("✅ Completed in %1").arg(fuseki_format_time(elapsed)));
        connection->close();
    } catch (const std::exception &e) {
        // An error outside a single game, such as a failed query or commit, ends the run; what
        // earlier commits saved stays.
        view.log(QStringLiteral("\n❌ Fatal error: %1").arg(error_text(e)));
        view.log(error_trace(e));
        out.end = FusekiRunEnd::Failed;
        if (connection) connection->close();
    }
    return out;
}

} // namespace eklo::study
