/*
 * Runs KataGo on one stored position and saves the result as a row of position_analyses. The
 * analyzer reads the position through the repository, settles model, paths, rules and komi from
 * settings, profile and stored values, then starts an engine for that single call. The row's
 * identity is position, profile name, model hash, rules and komi, so repeating an analysis updates
 * a row instead of adding one. Failures are thrown before the insert, which leaves the stored
 * analysis as it was.
 */
#include "eklo_knowledge/katago_analysis.h"

#include "eklo_knowledge/checksums.h"

#include "eklo_core/errors.h"
#include "eklo_core/ordered_json.h"
#include "eklo_core/stored_files.h"
#include "eklo_solver/core/position.h"
#include "eklo_solver/engine/katago.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace eklo::knowledge {

namespace {

constexpr qint64 HASH_CHUNK = 1'048'576;

// Reads the file in chunks of HASH_CHUNK bytes, so memory use stays flat however large the model
// is.
QString file_sha256(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw core::OSError("Cannot read " + path + ": " + file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk;
    while (!(chunk = file.read(HASH_CHUNK)).isEmpty()) hash.addData(chunk);
    // An empty read means either end of file or a failed read. Without this check a read error
    // would yield the hash of a part of the file.
    if (file.error() != QFileDevice::NoError) throw core::OSError("Cannot read " + path + ": " + file.errorString());
    return QString::fromLatin1(hash.result().toHex());
}

// A missing or non-array value becomes an empty array, so the stored JSON has an array in that
// place either way.
QJsonArray numbers(const QJsonValue &value) { return value.isArray() ? value.toArray() : QJsonArray(); }

} // namespace

const KataGoKnowledgeProfile &KataGoKnowledgeProfile::validate() const {
    if (name.trimmed().isEmpty()) throw core::ValueError(QStringLiteral("Analysis profile name is required"));
    // The negated comparison also rejects NaN, which "max_time_seconds <= 0" would let through.
    if (visits < 1 || !(max_time_seconds > 0) || pv_length < 1)
        throw core::ValueError(QStringLiteral("KataGo limits must be positive"));
    return *this;
}

// A missing file is the same as no settings and gives an empty object; a file that exists but
// holds another kind of JSON value throws.
QJsonObject load_solver_settings(const QString &path) {
    if (!QFileInfo::exists(path)) return {};
    const QJsonValue value = core::parse_ordered_json(core::read_file_bytes(path), path).to_value();
    if (!value.isObject()) throw core::ValueError("KataGo settings must be a JSON object: " + path);
    return value.toObject();
}

KataGoKnowledgeAnalyzer::KataGoKnowledgeAnalyzer(GoKnowledgeRepository &repository, QJsonObject settings,
                                                 KataGoKnowledgeProfile profile, QString working_folder)
    : repository_(repository), settings_(std::move(settings)), profile_(std::move(profile)),
      working_folder_(std::move(working_folder)) {
    // Checks the member, since the parameter has already been moved from. A bad profile makes
    // construction throw, so analyze_position need not check it again.
    profile_.validate();
}

// An absent key, a value that is no string and a blank string all read as empty, which callers
// take as "not set" and answer with a fallback.
QString KataGoKnowledgeAnalyzer::setting(const char *key) const {
    const QJsonValue value = settings_.value(QLatin1String(key));
    return value.isString() ? value.toString().trimmed() : QString();
}

// An empty path is returned as it is: joined to the folder it would become the folder itself and
// no longer look unset.
QString KataGoKnowledgeAnalyzer::resolve(const QString &path) const {
    if (path.isEmpty() || QFileInfo(path).isAbsolute()) return path;
    return QDir(working_folder_.isEmpty() ? QDir::currentPath() : working_folder_).absoluteFilePath(path);
}

// Returns the analysis_id of the row written. The checks on the position and the model file come
// before the engine starts, so bad input fails without that cost.
qint64 KataGoKnowledgeAnalyzer::analyze_position(qint64 position_id) {
    book::Connection &conn = repository_.connection();
    const auto rows = conn.run("SELECT canonical_sgf, ruleset, komi, board_size, to_play FROM knowledge_core.positions "
                               "WHERE position_id = ?",
                               {position_id})
                          .rows;
    if (rows.isEmpty()) throw core::KeyError("Unknown position_id: " + QString::number(position_id));
    const QString sgf = rows[0][0].toString();
    if (sgf.trimmed().isEmpty())
        throw core::ValueError("Position " + QString::number(position_id) + " has no canonical SGF");
    const QString stored_rules = rows[0][1].toString().trimmed();
    const double stored_komi = rows[0][2].toDouble();

    QString model = resolve(setting("katago_model"));
    // The search runs only when the settings name no model. A configured path that doesn't exist
    // is an error below, not a reason to pick another model.
    if (model.isEmpty()) model = solver::engine::auto_find_model(working_folder_);
    if (model.isEmpty() || !QFileInfo(model).isFile())
        throw core::FileNotFoundError(QStringLiteral("A KataGo model is required for reproducible knowledge analysis"));
    // The hash of the contents is part of the row's identity, so a different network under the
    // same file name gets a row of its own, while a renamed copy shares one.
    const QString model_hash = file_sha256(model);

    QString executable = setting("katago_path"), analysis_config = setting("katago_analysis_config");
    if (executable.isEmpty()) executable = QString::fromLatin1(DEFAULT_KATAGO_EXECUTABLE);
    if (analysis_config.isEmpty()) analysis_config = QString::fromLatin1(DEFAULT_KATAGO_ANALYSIS_CONFIG);
    solver::engine::KataGoConfig config{resolve(executable),       model,
                                        resolve(analysis_config),  profile_.visits,
                                        profile_.max_time_seconds, working_folder_};
    const solver::Position position = solver::Position::from_sgf(sgf);
    // The profile's rules win, then those stored with the position, then japanese. The chosen text
    // goes both to the engine and into the row's identity.
    QString rules = profile_.rules.trimmed();
    if (rules.isEmpty()) rules = stored_rules;
    if (rules.isEmpty()) rules = QStringLiteral("japanese");
    // A komi set in the profile counts even when it is 0; the stored one is used only when the
    // profile has none.
    const double komi = profile_.komi.value_or(stored_komi);

    solver::engine::KataGoAnalysis analysis;
    {
        // The inner block ends the engine's life before the result is checked and stored, so its
        // process isn't held during the database write.
        solver::engine::KataGoAnalysisEngine engine(config);
        if (!engine.start()) throw core::RuntimeError(QStringLiteral("KataGo Analysis Engine did not start"));
        analysis = engine.analyze(position, profile_.visits, profile_.include_policy, profile_.include_ownership, komi,
                                  rules, profile_.pv_length);
        engine.stop(); // also when analyze throws: the engine's destructor stops it
    }
    // Stops an empty result here, before it could be stored as an analysis of this position.
    if (analysis.raw.isEmpty() || analysis.root_visits <= 0)
        throw core::RuntimeError(QStringLiteral("KataGo returned no usable analysis"));

    QJsonArray candidates, variations;
    // Both arrays are filled in the same pass, so variations[i] is the line of candidates[i], in
    // the order the engine gave the moves.
    for (const auto &move : analysis.moves) {
        const QJsonArray pv = QJsonArray::fromStringList(move.pv);
        candidates.append(QJsonObject{{"move", QJsonArray{move.move[0], move.move[1]}},
                                      {"order", move.order},
                                      {"visits", move.visits},
                                      {"winrate", move.winrate},
                                      {"score_lead", move.score_lead},
                                      {"prior", move.prior},
                                      {"pv", pv}});
        variations.append(pv);
    }
    // Records what the run was asked to do beside what ended it. The policy is kept here too,
    // while ownership has a column of its own.
    const QJsonObject configuration{{"executable", config.executable},
                                    {"analysis_config", config.config},
                                    {"model_path", model},
                                    {"profile", profile_.name},
                                    {"requested_visits", profile_.visits},
                                    {"max_time_seconds", profile_.max_time_seconds},
                                    {"pv_length", profile_.pv_length},
                                    {"policy", numbers(analysis.raw.value("policy"))},
                                    {"limit_reason", analysis.limit_reason}};
    // One statement, so two workers storing the same identity at once still keep the deeper one.
    const auto stored = conn.run(
        "INSERT INTO knowledge_core.position_analyses AS a (position_id, analysis_profile, engine_name, model_name, "
        "model_hash, ruleset, komi, visits, root_winrate, root_score, ownership, candidate_moves, "
        "principal_variations, configuration) VALUES (?, ?, 'KataGo', ?, ?, ?, ?, ?, ?, ?, ?::jsonb, ?::jsonb, "
        "?::jsonb, ?::jsonb) ON CONFLICT (position_id, analysis_profile, model_hash, ruleset, komi) DO UPDATE SET "
        "visits = GREATEST(a.visits, EXCLUDED.visits), "
        "root_winrate = CASE WHEN EXCLUDED.visits >= a.visits THEN EXCLUDED.root_winrate ELSE a.root_winrate END, "
        "root_score = CASE WHEN EXCLUDED.visits >= a.visits THEN EXCLUDED.root_score ELSE a.root_score END, "
        "ownership = CASE WHEN EXCLUDED.visits >= a.visits THEN EXCLUDED.ownership ELSE a.ownership END, "
        "candidate_moves = CASE WHEN EXCLUDED.visits >= a.visits THEN EXCLUDED.candidate_moves "
        "ELSE a.candidate_moves END, "
        "principal_variations = CASE WHEN EXCLUDED.visits >= a.visits THEN EXCLUDED.principal_variations "
        "ELSE a.principal_variations END, "
        "configuration = CASE WHEN EXCLUDED.visits >= a.visits THEN EXCLUDED.configuration ELSE a.configuration END, "
        "updated_at = now() RETURNING analysis_id",
        {position_id, profile_.name, QFileInfo(model).fileName(), model_hash, rules, komi, analysis.root_visits,
         analysis.winrate, analysis.score_lead, compact_json(numbers(analysis.raw.value("ownership"))),
         compact_json(candidates), compact_json(variations), compact_json(configuration)});
    // The update branch returns a row just as the insert does, so first() has one to read. The
    // CASE tests see the visits from before the update: a stored 800 meeting a new 500 keeps its
    // figures and changes only updated_at, while a new 800 or more replaces them all together.
    return stored.rows.first().first().toLongLong();
}

} // namespace eklo::knowledge
