/*
 * Keeps one child process and talks to it in JSON lines: start checks the files and launches it,
 * analyze writes a query and blocks until the matching answer, the deadline or the end of output.
 * The answer then goes to read_analysis_answer, which needs no engine state. Points change form on
 * the way: 0-based in the position, vertices in the JSON, 1-based in the result. Unmet
 * preconditions of analyze throw, while failures in the exchange are logged and give an empty
 * analysis.
 */
#include "eklo_solver/engine/katago.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_problems/katago_gtp/gtp_vertex.h"
#include "eklo_problems/katago_gtp/network_file.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace eklo::solver::engine {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger("eklo.solver.katago");
    return logger;
}

// A negative column stands for a pass. Other points are shifted to 1-based first: on 19 lines (2,
// 3) becomes {3, 4}, which is C16, as vertex rows count from the bottom.
QString vertex(const QPoint &point, int size) {
    if (point.x() < 0) return QStringLiteral("pass");
    return problems::katago::point_to_vertex(go::Point{point.x() + 1, point.y() + 1}, size);
}

// Builds [colour, vertex] pairs for both the setup stones and the moves. The list's order is kept,
// which matters for the moves because they are played in turn.
QJsonArray placements(const QList<PlacedStone> &stones, int size) {
    QJsonArray out;
    for (const PlacedStone &s : stones) out.append(QJsonArray{s.color, vertex(s.point, size)});
    return out;
}

} // namespace

KataGoAnalysisEngine::KataGoAnalysisEngine(KataGoConfig config) : config_(std::move(config)) {}

KataGoAnalysisEngine::~KataGoAnalysisEngine() { stop(); }

QString KataGoAnalysisEngine::resolve(const QString &path) const {
    // An empty path stays empty, so it fails the file check in start instead of turning into the
    // folder itself.
    if (path.isEmpty() || QFileInfo(path).isAbsolute()) return path;
    return QDir(config_.working_folder.isEmpty() ? QDir::currentPath() : config_.working_folder).absoluteFilePath(path);
}

bool KataGoAnalysisEngine::start() {
    const QString executable = resolve(config_.executable), model = resolve(config_.model),
                  settings = resolve(config_.config);
    for (const QString &file : {executable, model, settings}) {
        if (!QFileInfo(file).isFile()) {
            log().error("KataGo analysis engine file not found: " + file);
            return false;
        }
    }
    core::StreamingProcessOptions options;
    options.working_directory = config_.working_folder;
    options.merge_stderr = false; // its log lines are no answers
    try {
        process_.start(executable, {"analysis", "-model", model, "-config", settings}, options);
    } catch (const core::Error &e) {
        log().error("KataGo analysis engine did not start: " + e.message());
        return false;
    }
    return process_.is_running();
}

// Asking started() first keeps is_running() from being put to a process that was never launched.
bool KataGoAnalysisEngine::is_running() { return process_.started() && process_.is_running(); }

// The analysis engine keeps nothing worth a clean exit, so it is stopped at once.
void KataGoAnalysisEngine::stop() { process_.stop(std::chrono::milliseconds(0)); }

KataGoAnalysis KataGoAnalysisEngine::analyze(const Position &position, int visits, bool include_policy,
                                             bool include_ownership, std::optional<double> komi, const QString &rules,
                                             int analysis_pv_len) {
    // Only a launch is required here. If the engine has ended since, that shows below as a failed
    // write or the end of output, and the caller gets an empty analysis, not an exception.
    if (!process_.started()) throw core::RuntimeError(QStringLiteral("KataGo Analysis Engine is not running"));
    if (position.size < 2 || position.size > problems::katago::GTP_MAX_COLUMNS)
        throw core::ValueError("Board size " + QString::number(position.size) + " cannot be analysed");
    // The counter gives each query of this object its own id, starting with "eklo-1", so answers
    // to different queries can be told apart.
    const QString id = QStringLiteral("eklo-%1").arg(++counter_);
    // The initial stones are a setup and the moves are played from it; with no turns named, KataGo
    // analyses the position after the last move. The maxTime override makes the engine end a long
    // search itself and answer with the visits it has.
    QJsonObject query{{"id", id},
                      {"initialStones", placements(position.stones, position.size)},
                      {"moves", placements(position.moves, position.size)},
                      {"initialPlayer", position.to_play},
                      {"rules", rules},
                      {"boardXSize", position.size},
                      {"boardYSize", position.size},
                      {"maxVisits", visits},
                      {"includePolicy", include_policy},
                      {"includeOwnership", include_ownership},
                      {"analysisPVLen", analysis_pv_len},
                      {"overrideSettings", QJsonObject{{"maxTime", config_.max_time_seconds}}}};
    // Without a komi the key is left out altogether, and the engine falls back on its default for
    // the rules.
    if (komi) query.insert("komi", *komi);
    try {
        // The engine takes one query per line, so the JSON has to be compact: an indented document
        // would be split at its line breaks.
        process_.write(QJsonDocument(query).toJson(QJsonDocument::Compact) + "\n");
    } catch (const core::Error &e) {
        log().error("KataGo analysis query not sent: " + e.message());
        return {};
    }
    // One deadline covers the whole wait and is not renewed by lines that are passed over. With
    // the default 30 seconds and 10 of grace, the loop gives up after 40.
    const auto deadline = core::StreamingChildProcess::Clock::now() +
                          std::chrono::milliseconds(qint64(config_.max_time_seconds * 1000.0)) + answer_grace;
    for (;;) {
        const auto read = process_.read_line(deadline);
        // The process is left running and the query is not withdrawn. Should its answer still
        // arrive during a later call, the id test there discards it.
        if (read.status == core::StreamingChildProcess::ReadStatus::Timeout) {
            log().error("KataGo analysis engine gave no answer in time");
            return {};
        }
        if (read.status == core::StreamingChildProcess::ReadStatus::EndOfOutput) {
            log().error("KataGo analysis engine ended before answering");
            return {};
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(read.line.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) continue;
        const QJsonObject answer = document.object();
        // A missing isDuringSearch reads as false, so a line without it counts as final. The id is
        // tested before the error, so that only an error about this query ends the wait.
        if (answer.value("id").toString() != id || answer.value("isDuringSearch").toBool()) continue;
        if (answer.contains("error")) {
            log().error("KataGo analysis refused: " + answer.value("error").toString());
            return {};
        }
        if (!answer.contains("rootInfo")) continue; // a warning about the query
        return read_analysis_answer(answer, position.size, visits);
    }
}

// Missing or mistyped JSON fields read as zero or empty and raise nothing, so a sparse answer
// still gives an analysis.
KataGoAnalysis read_analysis_answer(const QJsonObject &answer, int board_size, int requested_visits) {
    KataGoAnalysis analysis;
    analysis.raw = answer;
    const QJsonObject root = answer.value("rootInfo").toObject();
    analysis.root_visits = root.value("visits").toInt();
    analysis.winrate = root.value("winrate").toDouble();
    analysis.score_lead = root.value("scoreLead").toDouble();
    // The reason is inferred from the count, not reported by the engine: with 500 requested, 500
    // or 512 root visits give "visits" and 320 give "time".
    analysis.limit_reason = analysis.root_visits >= requested_visits ? QStringLiteral("visits")
                                                                     : QStringLiteral("time");
    for (const QJsonValue &value : answer.value("moveInfos").toArray()) {
        const QJsonObject info = value.toObject();
        KataGoMove move;
        const QString vertex = info.value("move").toString();
        // A pass or resign keeps the initial 0, 0, which no board point can have because columns
        // and rows start at 1.
        if (!problems::katago::is_pass_or_resign(vertex)) {
            try {
                const go::Point p = problems::katago::vertex_to_point(vertex, board_size, board_size);
                move.move[0] = p.x;
                move.move[1] = p.y;
            } catch (const core::ValueError &) {
                // The whole candidate is dropped, so the list can be shorter than the engine's and
                // its order values can have gaps.
                continue; // a vertex this board cannot hold
            }
        }
        move.order = info.value("order").toInt();
        move.visits = info.value("visits").toInt();
        move.winrate = info.value("winrate").toDouble();
        move.score_lead = info.value("scoreLead").toDouble();
        move.prior = info.value("prior").toDouble();
        for (const QJsonValue &v : info.value("pv").toArray()) move.pv << v.toString();
        analysis.moves.append(move);
    }
    return analysis;
}

QString auto_find_model(const QString &working_folder) {
    const QString found = problems::katago::find_network_file(working_folder);
    // Returned before the join below, which would otherwise turn an empty name into the folder's
    // own path.
    if (found.isEmpty()) return {};
    // An absolute result passes through resolve unchanged, whatever working folder the engine's
    // configuration names.
    return QDir(working_folder.isEmpty() ? QDir::currentPath() : working_folder).absoluteFilePath(found);
}

} // namespace eklo::solver::engine
