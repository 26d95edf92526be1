// The imports of the fuseki viewer: the next N games and all games of a base, and one game by id.
#include "eklo_study/modes/fuseki_maintenance.h"
#include "eklo_study/modes/fuseki_run_support.h"

#include "eklo_book/db/transaction.h"
#include "eklo_games_db/core/fuseki_tables.h"
#include "eklo_study/modes/fuseki_browser.h"

#include <cmath>

namespace eklo::study {

using namespace fuseki_run;

namespace {

constexpr int PAGE = 100;
// Shared by the counting and the selecting queries, so that they agree on the games; a record of
// 20 characters is left out, one of 21 is taken.
const QString WITH_RECORD = QStringLiteral("game_record IS NOT NULL AND length(game_record) > 20");

// SQL NULL becomes nullopt, while an empty text stays a result of its own.
std::optional<QString> result_of(const QVariant &value) {
    return value.isNull() ? std::nullopt : std::optional(value.toString());
}

// Adds one game under a savepoint: a failure undoes that game alone and leaves the transaction usable.
qint64 add_one(FusekiGameAdder &adder, book::Connection &c, qint64 id, const QString &record,
               const std::optional<QString> &result) {
    // An exception from add() skips release(), and the game is undone. A savepoint needs an open
    // transaction, so callers must keep autocommit off.
    book::Savepoint game(c, QStringLiteral("fuseki_run_game"));
    const qint64 node = adder.add(id, record, result, c);
    game.release();
    return node;
}

QString one_decimal(double value) { return QString::number(value, 'f', 1); }

} // namespace

// Reads up to n_games rows in one query, then adds them one by one. A start_id of 0 means the
// first game without an entry; any other value is used as it is. A game that fails is counted and
// the loop goes on; an error outside the two inner try blocks ends the run as Failed.
FusekiRunOutcome run_fuseki_import_n(const FusekiRunContext &context, qint64 start_id, int n_games) {
    FusekiRunView &view = *context.view;
    FusekiRunOutcome out;
    const Clock clock(context.seconds);
    // Declared outside the try so that the handler can close it; it is still null when the table
    // names or the opening throw.
    book::ConnectionPtr connection;
    try {
        const auto names = games::FusekiTableNames::for_prefix(context.table_prefix);
        connection = games::open_games_connection(context.conn_params);
        book::Connection &c = *connection;
        if (start_id == 0) {
            // Finds only the starting point: later games that already have an entry are read by
            // the main query too and use up part of n_games.
            const auto first = c.run(QStringLiteral("SELECT g.game_id FROM %1 g WHERE %2 AND NOT EXISTS "
                                                    "(SELECT 1 FROM %3 f WHERE f.game_id = g.game_id) "
                                                    "ORDER BY g.game_id LIMIT 1")
                                         .arg(names.games, WITH_RECORD, names.in_games));
            if (first.rows.isEmpty()) {
                view.log(QStringLiteral("⚠️ All games already have fuseki entries"));
                view.result(QStringLiteral("⚠️ All games already processed"), QStringLiteral("orange"));
                connection->close();
                return out;
            }
            start_id = first.rows.first().value(0).toLongLong();
            view.log(QStringLiteral("Starting from first game without fuseki: game_id=%1").arg(start_id));
        } else {
            view.log(QStringLiteral("Starting from game_id=%1").arg(start_id));
        }
        // A negative n_games becomes LIMIT 0; the loop then does not run, and nothing is divided
        // by a total of 0.
        const auto games = c.run(QStringLiteral("SELECT game_id, game_record, result FROM %1 WHERE %2 AND game_id >= ? "
                                                "ORDER BY game_id LIMIT %3")
                                     .arg(names.games, WITH_RECORD)
                                     .arg(std::max(0, n_games)),
                                 {start_id});
        const int total = static_cast<int>(games.rows.size());
        out.total = total;
        view.log(QStringLiteral("Found %1 games to process").arg(total));
        view.log(QString(50, QLatin1Char('=')));
        auto adder = context.make_adder(context.conn_params, context.table_prefix);
        double window_start = clock.now();
        int window_games = 0;
        for (int i = 1; i <= total; ++i) {
            // Checked between games, so a stop never cuts one in half; the break still leads to
            // the final commit and the summary.
            if (context.interrupt && context.interrupt->load()) {
                view.log(QStringLiteral("\n⚠️ Interrupted by user"));
                out.end = FusekiRunEnd::Interrupted;
                break;
            }
            const auto &row = games.rows[i - 1];
            const qint64 id = row.value(0).toLongLong();
            const QString record = row.value(1).toString();
            const QString at = QStringLiteral("[%1/%2]").arg(i).arg(total);
            if (i == 1) {
                view.log(QStringLiteral("First game: ID=%1, record_len=%2, result=%3")
                             .arg(id)
                             .arg(record.size())
                             .arg(row.value(2).isNull() ? QStringLiteral("None") : row.value(2).toString()));
                view.log(QStringLiteral("Using tables: fuseki=%1, fusekiingames=%2").arg(names.tree, names.in_games));
            }
            // Serves failed games and failed upkeep alike, so one turn of the loop can add two
            // errors. Every error is counted, but only the first ten are logged and the first
            // three traced.
            const auto failed = [&](const std::exception &e) {
                ++out.errors;
                if (out.errors <= 10)
                    view.log(QStringLiteral("%1 ❌ Error on game %2: %3").arg(at).arg(id).arg(error_text(e)));
                if (out.errors <= 3) {
                    view.log(error_trace(e));
                    view.log(QStringLiteral("Transaction rolled back, continuing..."));
                }
            };
            try {
                const qint64 node = add_one(*adder, c, id, record, result_of(row.value(2)));
                // A node of 0 or less is neither a success nor an error, so the two counts
                // together can stay below total.
                if (node > 0) {
                    ++out.successes;
                    if (i <= 3) view.log(QStringLiteral("%1 ✓ Game %2 added to move_id=%3").arg(at).arg(id).arg(node));
                } else if (i <= 5) {
                    view.log(QStringLiteral("%1 ⊘ Game %2 skipped (already processed or empty)").arg(at).arg(id));
                }
            } catch (const std::exception &e) {
                failed(e); // the game's savepoint undid it alone
            }
            ++window_games;
            // Upkeep has a try of its own, so that a failed commit, VACUUM or ANALYZE does not end
            // the run. At game 1000 all three run, in that order.
            try {
                if (i % 10 == 0) c.commit();
                if (i % 1000 == 0) {
                    // PostgreSQL refuses VACUUM inside a transaction block, so the open work is
                    // committed and autocommit switched on for this one statement, then set back
                    // to what it was.
                    c.commit();
                    const bool was = c.autocommit();
                    c.set_autocommit(true);
                    c.run(QStringLiteral("VACUUM %1").arg(names.tree));
                    c.set_autocommit(was);
                    view.log(QStringLiteral("%1 🧹 VACUUM completed").arg(at));
                }
                // The rate covers the games since the last ANALYZE, with the time of this one
                // included: 500 games in 40 s give 12.5 games/sec.
                if (i % 500 == 0) {
                    c.run(QStringLiteral("ANALYZE %1").arg(names.tree));
                    const double seconds = clock.now() - window_start;
                    view.log(QStringLiteral("%1 ⏱️  %2s | %3 games/sec | ✓ ANALYZE")
                                 .arg(at, one_decimal(seconds), one_decimal(seconds > 0 ? window_games / seconds : 0)));
                    window_start = clock.now();
                    window_games = 0;
                }
            } catch (const std::exception &e) {
                // When VACUUM throws, the line that restores autocommit is skipped; it is switched
                // off here because the next game's savepoint needs a transaction.
                c.set_autocommit(false);
                try {
                    c.rollback();
                } catch (...) {
                }
                failed(e);
            }
            view.progress(100.0 * i / total);
            view.status(QStringLiteral("Processing: %1/%2").arg(i).arg(total));
        }
        // Saves the games since the last multiple of ten: of 1237 games the loop commits up to
        // 1230 and this commits the last 7.
        c.commit();
        view.log(QString(50, QLatin1Char('=')));
        view.log(QStringLiteral("✅ Success: %1").arg(out.successes));
        view.log(QStringLiteral("❌ Errors: %1").arg(out.errors));
        view.log(QStringLiteral("Total time: %1s").arg(one_decimal(clock.elapsed())));
        view.result(QStringLiteral("✅ Imported %1/%2 games").arg(out.successes).arg(total), QStringLiteral("green"));
        connection->close();
    } catch (const std::exception &e) {
        view.log(QStringLiteral("\n❌ Fatal error: %1").arg(error_text(e)));
        view.log(error_trace(e));
        view.result(QStringLiteral("❌ Import failed"), QStringLiteral("red"));
        out.end = FusekiRunEnd::Failed;
        if (connection) connection->close();
    }
    return out;
}

// Walks the games with a record in pages, each committed as one transaction, with every game under
// its own savepoint. Unlike the import of N games it does not look at the returned node: an add
// that does not throw is a success.
FusekiRunOutcome run_fuseki_import_all(const FusekiRunContext &context) {
    FusekiRunView &view = *context.view;
    FusekiRunOutcome out;
    const Clock clock(context.seconds);
    book::ConnectionPtr connection;
    try {
        const auto names = games::FusekiTableNames::for_prefix(context.table_prefix);
        connection = games::open_games_connection(context.conn_params);
        book::Connection &c = *connection;
        const qint64 total = c.run(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(names.games, WITH_RECORD))
                                 .rows.value(0)
                                 .value(0)
                                 .toLongLong();
        out.total = static_cast<int>(total);
        view.log(QStringLiteral("Total games to process: %1").arg(fuseki_grouped(total)));
        view.log(QString(60, QLatin1Char('=')));
        auto adder = context.make_adder(context.conn_params, context.table_prefix);
        qint64 offset = 0;
        std::optional<qint64> last_id;
        const auto interrupted = [&] { return context.interrupt && context.interrupt->load(); };
        // offset only measures progress and ends the loop: with a total of 250 it goes 100, 200,
        // 300, so three pages are read and the last is shown as 250. A total of 0 skips the loop
        // and with it the division by total.
        while (offset < total) {
            if (interrupted()) {
                view.log(QStringLiteral("\n⚠️ Interrupted by user"));
                out.end = FusekiRunEnd::Interrupted;
                break;
            }
            // Paged by id after the last one seen: the same rows as an offset, without rescanning.
            const auto batch = c.run(
                QStringLiteral("SELECT game_id, game_record, result FROM %1 WHERE %2%3 ORDER BY game_id LIMIT %4")
                    .arg(names.games, WITH_RECORD,
                         last_id ? QStringLiteral(" AND game_id > %1").arg(*last_id) : QString())
                    .arg(PAGE));
            // Rows can run out early if games are deleted during the run; without this break,
            // last() below would be called on an empty list.
            if (batch.rows.isEmpty()) break;
            for (const auto &row : batch.rows) {
                // Leaves only the page; the games already added from it are still committed below.
                if (interrupted()) break;
                const qint64 id = row.value(0).toLongLong();
                try {
                    add_one(*adder, c, id, row.value(1).toString(), result_of(row.value(2)));
                    ++out.successes;
                } catch (const std::exception &e) {
                    ++out.errors;
                    if (out.errors <= 10) view.log(QStringLiteral("Error on game %1: %2").arg(id).arg(error_text(e)));
                    if (out.errors <= 3) view.log(error_trace(e));
                }
            }
            // Taken from the last row read, not the last one added, so a failing game is passed
            // over instead of being read again.
            last_id = batch.rows.last().value(0).toLongLong();
            c.commit();
            offset += PAGE;
            const qint64 processed = std::min(offset, total);
            view.progress(100.0 * processed / total);
            view.status(QStringLiteral("Processing: %1/%2").arg(fuseki_grouped(processed), fuseki_grouped(total)));
            const double elapsed = clock.elapsed();
            // Failed games do not count towards the speed: 200 successes in 50 s are 4 g/s, and
            // 800 games left then give an ETA of 200 s. Before the first success both are 0.
            const double speed = elapsed > 0 ? out.successes / elapsed : 0;
            const double remaining = speed > 0 ? (total - processed) / speed : 0;
            view.log(QStringLiteral("[%1/%2] Success: %3, Errors: %4, Speed: %5 g/s, ETA: %6s")
                         .arg(fuseki_grouped(processed), fuseki_grouped(total), fuseki_grouped(out.successes))
                         .arg(out.errors)
                         .arg(one_decimal(speed))
                         .arg(std::llround(remaining)));
        }
        const double elapsed = clock.elapsed();
        view.log(QString(60, QLatin1Char('=')));
        view.log(QStringLiteral("✅ Success: %1").arg(fuseki_grouped(out.successes)));
        view.log(QStringLiteral("❌ Errors: %1").arg(fuseki_grouped(out.errors)));
        view.log(QStringLiteral("Total time: %1s (%2m)").arg(one_decimal(elapsed), one_decimal(elapsed / 60)));
        if (out.successes > 0)
            view.log(QStringLiteral("Average speed: %1 games/sec")
                         .arg(QString::number(elapsed > 0 ? out.successes / elapsed : 0.0, 'f', 2)));
        view.result(QStringLiteral("✅ Imported %1/%2 games").arg(fuseki_grouped(out.successes), fuseki_grouped(total)),
                    QStringLiteral("green"));
        connection->close();
    } catch (const std::exception &e) {
        view.log(QStringLiteral("\n❌ Fatal error: %1").arg(error_text(e)));
        view.log(error_trace(e));
        view.result(QStringLiteral("❌ Import failed"), QStringLiteral("red"));
        out.end = FusekiRunEnd::Failed;
        if (connection) connection->close();
    }
    return out;
}

// WITH_RECORD is not applied to a game chosen by id, so a record of 20 characters or fewer is
// tried here though the bulk runs pass it over.
FusekiRunOutcome run_fuseki_import_one(const FusekiRunContext &context, qint64 game_id) {
    FusekiRunView &view = *context.view;
    FusekiRunOutcome out;
    book::ConnectionPtr connection;
    try {
        const auto names = games::FusekiTableNames::for_prefix(context.table_prefix);
        connection = games::open_games_connection(context.conn_params);
        book::Connection &c = *connection;
        const auto game = c.run(QStringLiteral("SELECT game_record, result FROM %1 WHERE game_id = ?").arg(names.games),
                                {game_id});
        out.total = 1;
        // A NULL record and an empty one both turn into an empty text. Nothing has been written
        // yet, so closing without a commit loses nothing.
        if (game.rows.isEmpty() || game.rows.first().value(0).toString().isEmpty()) {
            view.result(game.rows.isEmpty() ? QStringLiteral("❌ Game %1 not found").arg(game_id)
                                            : QStringLiteral("❌ Game %1 has no record").arg(game_id),
                        QStringLiteral("red"));
            out.end = FusekiRunEnd::InvalidInput;
            connection->close();
            return out;
        }
        const QString record = game.rows.first().value(0).toString();
        const auto result = result_of(game.rows.first().value(1));
        view.log(QStringLiteral("Game ID: %1").arg(game_id));
        view.log(QStringLiteral("Record length: %1 chars").arg(record.size()));
        view.log(QStringLiteral("Result: %1").arg(result.value_or(QStringLiteral("None"))));
        view.log(QString());
        auto adder = context.make_adder(context.conn_params, context.table_prefix);
        view.log(QStringLiteral("Adding game to fuseki tree..."));
        // Needs no savepoint: this game is the whole transaction, and a failure ends the run.
        const qint64 node = adder->add(game_id, record, result, c);
        // Comes before the success is recorded, so a failed commit reaches the handler with
        // successes still 0.
        c.commit();
        out.successes = 1;
        view.log(QStringLiteral("✓ Game added successfully!"));
        view.log(QStringLiteral("Last move ID: %1").arg(node));
        view.result(QStringLiteral("✅ Import completed!"), QStringLiteral("green"));
        connection->close();
    } catch (const std::exception &e) {
        view.log(QStringLiteral("\n❌ Error: %1").arg(error_text(e)));
        view.log(error_trace(e));
        view.result(QStringLiteral("❌ Import failed"), QStringLiteral("red"));
        out.end = FusekiRunEnd::Failed;
        if (connection) connection->close(); // rolls back what the game wrote
    }
    return out;
}

} // namespace eklo::study
