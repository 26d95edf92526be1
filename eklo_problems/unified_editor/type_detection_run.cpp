/*
 * Turns classifier results into database writes and running counts, and formats those counts as
 * text for the window. run_type_detection fetches a batch, classifies it row by row, builds the
 * writes through detection_write, applies them together and then pushes a copy of the counts. The
 * counts belong to the worker, so the window reads copies from the locked queue and answers
 * through the cancel flag.
 */
#include "eklo_problems/unified_editor/type_detection_run.h"

#include "eklo_problems/unified_editor/unified_editor_support.h"
#include "eklo_solver/engine/engine_group_reading.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace eklo::problems {

namespace {

// With 600 candidates the loop fetches 250, 250 and 100 rows, then an empty list that ends it;
// that makes three progress events.
constexpr int BATCH_SIZE = 250;

QString thousands(int n) { return QLocale(QLocale::English).toString(n); }

// A missing point becomes JSON null, so its key stays in the metadata; the board point (0, 0) is
// stored as [1, 1].
QJsonValue one_based(const std::optional<QPoint> &p) {
    if (!p) return QJsonValue();
    return QJsonArray{p->x() + 1, p->y() + 1};
}

// The goal is tested before the code, so a Semeai result with goal "kill" counts as a kill. A
// result adds to at most one counter, and one that fits none is left out, so the four need not add
// up to the number processed.
void count_outcome(DetectionCounts &c, const solver::CatalogDetection &d) {
    if (d.goal == u"kill") ++c.kill;
    else if (d.goal == u"live") ++c.live;
    else if (d.code == u"Semeai") ++c.semeai;
    else if (d.code == u"tesuji") ++c.tesuji;
}

} // namespace

void DetectionEvents::push(DetectionEvent event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

// Swapping under the lock empties the queue in one step and keeps the order of arrival. The caller
// then works through the events without holding up the worker.
std::deque<DetectionEvent> DetectionEvents::take_all() {
    std::lock_guard lock(mutex_);
    std::deque<DetectionEvent> out;
    out.swap(events_);
    return out;
}

// The Semeai code wins over any reason. A reason not listed here falls through to the
// enclosed-region name, so a new question-based reason has to be added to the list to be recorded
// as such.
QString detection_algorithm(const solver::CatalogDetection &d) {
    if (d.code == u"Semeai") return QStringLiteral("semeai_structure_v3");
    if (d.reason == u"explicit_life_and_death_question") return QStringLiteral("question_life_and_death_v1");
    static const QStringList semantic{
        QStringLiteral("sparse_corner_question"),        QStringLiteral("explicit_joseki_question"),
        QStringLiteral("explicit_tesuji_question"),      QStringLiteral("repeated_shape_evaluation"),
        QStringLiteral("full_board_endgame_evaluation"), QStringLiteral("solution_connection_tesuji_evaluation")};
    if (semantic.contains(d.reason)) return QStringLiteral("question_solution_semantics_v1");
    return QStringLiteral("solver_enclosed_region_v1");
}

AutoTypeDetection detection_write(qint64 problem_id, const solver::CatalogDetection &d, bool overwrite,
                                  const QString &question) {
    AutoTypeDetection w;
    w.problem_id = problem_id;
    w.code = d.code;
    w.goal = d.goal;
    w.overwrite = overwrite;
    // Tags come from the question's wording alone, not from the classifier's result.
    w.tag_codes = _automatic_question_tags(question);
    w.metadata = QJsonObject{
        {QStringLiteral("algorithm"), detection_algorithm(d)},
        {QStringLiteral("classifier_version"), solver::CATALOG_CLASSIFIER_VERSION},
        {QStringLiteral("confidence"), d.confidence},
        {QStringLiteral("target"), one_based(d.target)},
        {QStringLiteral("opponent_target"), one_based(d.opponent_target)},
        {QStringLiteral("target_color"), d.target_color ? QJsonValue(d.target_color->name) : QJsonValue()},
        {QStringLiteral("reason"), d.reason},
        {QStringLiteral("to_play"), d.to_play ? QJsonValue(d.to_play->name) : QJsonValue()},
    };
    // Where the answers and the position's structure name different groups, the record says why.
    if (!d.disagreement.isEmpty()) w.metadata.insert(QStringLiteral("disagreement"), d.disagreement);
    return w;
}

void run_type_detection(const book::PostgresParams &conn_params, const UnifiedProblemsSchemas &schemas,
                        const DetectionRunOptions &options, const std::atomic<bool> &cancel, DetectionEvents &events,
                        CandidateClassifier classify) {
    // Declared outside the try block so that the close at the end is reached after an exception
    // too; it is still null if the constructor threw.
    std::unique_ptr<UnifiedProblemsRepository> repo;
    try {
        repo = std::make_unique<UnifiedProblemsRepository>(conn_params, schemas);
        std::shared_ptr<solver::TsumegoSolver> solver;
        if (!classify) {
            solver = std::make_shared<solver::TsumegoSolver>(solver::SolverConfig{false});
            // The lambda shares ownership of the solver, because std::function needs a copyable
            // target; one solver serves the whole run.
            classify = [solver](const QVariantMap &row, const solver::CatalogOptions &o) {
                return solver::detect_catalog_type(row.value(QStringLiteral("canonical_sgf")).toString(), o, *solver);
            };
        }
        std::unique_ptr<solver::EngineGroupReading> engine;
        if (options.engine_second_opinion) {
            engine = std::make_unique<solver::EngineGroupReading>();
            if (!engine->start()) engine.reset(); // without GNU Go the rules decide alone
        }
        DetectionCounts counts;
        counts.total = options.total;
        qint64 last_id = 0;
        while (!cancel.load()) {
            const QList<QVariantMap> rows = repo->fetch_auto_type_candidates(last_id, BATCH_SIZE, options.problem_ids,
                                                                             options.overwrite_assigned);
            if (rows.isEmpty()) break;
            QList<AutoTypeDetection> writes;
            for (const QVariantMap &row : rows) {
                if (cancel.load()) break;
                // The cursor moves before classification. A row that throws or yields no type is
                // therefore passed over, where otherwise a batch ending in such rows would be
                // fetched again.
                last_id = row.value(QStringLiteral("problem_id")).toLongLong();
                const QVariant type = row.value(QStringLiteral("problem_type"));
                const QString region = row.value(QStringLiteral("region_kind")).toString();
                const QString question = row.value(QStringLiteral("question")).toString();
                solver::CatalogOptions o;
                o.detect_semeai = true;
                // The fallback is limited to problems without a type on part of a board; a
                // full-board position does not get it.
                o.tesuji_fallback = options.tesuji_fallback && type.isNull() &&
                                    (region == u"side" || region == u"center" || region == u"corner");
                o.known_life_and_death = type.toString() == u"life_and_death";
                // A null question leaves the option unset, while an empty one is passed on as an
                // empty text.
                if (!row.value(QStringLiteral("question")).isNull()) o.question = question;
                o.region_kind = region;
                if (!row.value(QStringLiteral("stone_count")).isNull())
                    o.initial_stone_count = row.value(QStringLiteral("stone_count")).toInt();
                // A borrowed pointer, null when the engine is off or did not start; the engine
                // outlives the loop.
                o.second_opinion = engine.get();
                // A position that throws costs one error and still counts as processed, so the
                // rest of the batch goes on.
                try {
                    const solver::CatalogDetection d = classify(row, o);
                    if (!d.code.isEmpty()) {
                        writes << detection_write(last_id, d, options.overwrite_assigned, question);
                        count_outcome(counts, d);
                    }
                } catch (const std::exception &) {
                    ++counts.errors;
                }
                ++counts.processed;
            }
            // Also reached when cancelling broke off the row loop, so results already found are
            // kept. An exception here leaves the loop and ends the run with an Error event.
            counts.changed += repo->apply_auto_type_detections(writes);
            events.push({DetectionEvent::Kind::Progress, counts, false, {}});
        }
        events.push({DetectionEvent::Kind::Done, counts, cancel.load(), {}});
    } catch (const std::exception &e) {
        events.push({DetectionEvent::Kind::Error, {}, false, QString::fromUtf8(e.what())});
    }
    if (repo) repo->close();
}

QString detection_progress_text(const DetectionCounts &c) {
    // Formatted into one buffer: a drain turns thousands of waiting events into this line, and a
    // chain of arg() calls allocates a string per number.
    char line[192];
    const int n = std::snprintf(line, sizeof line,
                                "Analyzed %d/%d; updated %d (Semeai %d, Kill %d, Live %d, Tesuji %d); errors %d",
                                c.processed, c.total, c.changed, c.semeai, c.kill, c.live, c.tesuji, c.errors);
    // snprintf returns the length the full text would have, or a negative value on failure; the
    // clamp turns these into a valid length, with an empty string for failure.
    return QString::fromLatin1(line, std::clamp(n, 0, int(sizeof line) - 1));
}

QString detection_done_text(const DetectionCounts &c, bool cancelled) {
    // Each arg() fills the lowest-numbered marker left, so the order of the calls must follow the
    // numbering.
    return QStringLiteral("%1: analyzed %2/%3; updated %4; Semeai %5; Kill %6; Live %7; Tesuji %8; errors %9")
        .arg(cancelled ? QStringLiteral("Cancelled") : QStringLiteral("Completed"))
        .arg(c.processed)
        .arg(c.total)
        .arg(c.changed)
        .arg(c.semeai)
        .arg(c.kill)
        .arg(c.live)
        .arg(c.tesuji)
        .arg(c.errors);
}

QString detection_confirmation_text(int total, bool overwrite) {
    return QStringLiteral("Analyze %1 problem(s)?\n\nSemeai detection: enabled\nOverwrite assigned Type and Goal: "
                          "%2\n\n%3Results are committed in batches, so Cancel stops after the current batch.")
        .arg(thousands(total), overwrite ? QStringLiteral("enabled") : QStringLiteral("disabled"),
             overwrite ? QStringLiteral("Existing Type and Goal values may be overwritten. ")
                       : QStringLiteral("Specific existing Type and Goal values will be preserved. "));
}

} // namespace eklo::problems
