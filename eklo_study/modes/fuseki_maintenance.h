#pragma once
// The maintenance runs of the fuseki viewer, window-free: they add games of a base's games table to
// its fuseki tree on a connection of their own and report through a view that the window posts to
// its thread. Each game runs under a savepoint, so a failed game undoes itself alone and the games
// added before it stay for the next commit.
#include "eklo_games_db/core/games_base.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace eklo::study {

// "59s", "1m 1s", "1h 2m": whole seconds below a minute, whole minutes and seconds below an hour.
QString fuseki_format_time(double seconds);

// What a run shows. Every call comes from the run's thread.
class FusekiRunView {
public:
    virtual ~FusekiRunView() = default;
    virtual void log(const QString &line) = 0;
    virtual void progress(double /*percent*/) {}
    virtual void status(const QString & /*text*/) {}
    virtual void timer(const QString & /*text*/) {}
    // The result line under the log, in a colour name ("green", "orange", "red").
    virtual void result(const QString & /*text*/, const QString & /*color*/) {}
};

// Adds one game inside the caller's transaction: the node where its fuseki ends, 0 when skipped.
class FusekiGameAdder {
public:
    virtual ~FusekiGameAdder() = default;
    virtual qint64 add(qint64 game_id, const QString &record, const std::optional<QString> &result,
                       book::Connection &connection) = 0;
};
using FusekiAdderFactory =
    std::function<std::unique_ptr<FusekiGameAdder>(const games::ConnParams &conn_params, const QString &table_prefix)>;
// The tree builder of the games core, built once per run (it loads the position keys).
FusekiAdderFactory fuseki_tree_builder_factory();

struct FusekiRunContext {
    games::ConnParams conn_params;
    QString table_prefix;
    const std::atomic<bool> *interrupt = nullptr;
    FusekiRunView *view = nullptr;
    FusekiAdderFactory make_adder = fuseki_tree_builder_factory();
    std::function<double()> seconds; // a monotonic clock; the steady clock when empty
};

enum class FusekiRunEnd { Completed, Interrupted, StoppedForErrors, InvalidInput, Failed };

struct FusekiRunOutcome {
    FusekiRunEnd end = FusekiRunEnd::Completed;
    int successes = 0;
    int errors = 0;
    int total = 0;
};

struct FusekiUpdateRequest {
    QString mode = QStringLiteral("range"); // "range" or "all"
    QString from_id = QStringLiteral("1");
    QString count = QStringLiteral("1000");
    bool only_missing = true;
    int id_page = 100000; // the selected ids are read this many at a time
};

// The update run of the update-tree dialog. The selected ids are read at the start; the records
// follow in batches by id, so the "all" mode never holds the whole table.
FusekiRunOutcome run_fuseki_update(const FusekiRunContext &context, const FusekiUpdateRequest &request);

// The next N games with a record from a start id (0: the first game not linked to the tree).
FusekiRunOutcome run_fuseki_import_n(const FusekiRunContext &context, qint64 start_id, int n_games);
// Every game with a record, paged by id in batches of 100 and committed after each batch.
FusekiRunOutcome run_fuseki_import_all(const FusekiRunContext &context);
// One game by its id, committed on success.
FusekiRunOutcome run_fuseki_import_one(const FusekiRunContext &context, qint64 game_id);

inline constexpr int FUSEKI_MAX_ERRORS = 100;
inline constexpr double FUSEKI_COMMIT_INTERVAL = 60.0;

} // namespace eklo::study
