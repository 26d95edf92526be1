/*
 * Runs a batch of diagram crops through a vision-language model and turns the answers into SGF
 * files and a book update. The batch entry point builds one run object that picks the provider and
 * profile, opens the log and progress, then handles the diagrams in order. Each crop is prepared
 * and saved as a temporary JPEG, sent on a worker thread while the batch polls, checked, and
 * converted to SGF. Two paths exist: reading only labels over a known static position, or
 * analysing the whole diagram. The cancel state, shared with the progress window, links the
 * operator's stop to the waiting code. Accepted diagrams are collected and reach the book in one
 * update at the end, also after a stop.
 */
#include "eklo_book/editor/recognition/llm_batch.h"

#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_book/editor/recognition/llm_grid_image.h"
#include "eklo_book/editor/recognition/llm_grid_snap.h"
#include "eklo_book/editor/recognition/recognition_send.h"
#include "eklo_book/editor/recognition/recognized_sgf.h"
#include "eklo_book/editor/slots/recognition_export.h"
#include "eklo_book/editor/slots/recognition_output.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_recognition/codex_cli_recognizer.h"

#include <opencv2/imgcodecs.hpp>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

namespace eklo::book {

namespace {

const core::Logger &logger() {
    static const core::Logger log = core::get_logger(QStringLiteral("eklo.book.editor.llm_batch"));
    return log;
}

// An answer, a stop or a passed limit is noticed up to about this much later, because the nested
// loop looks only when its timer fires.
constexpr int POLL_MS = 100;

QString text_of(const QVariantMap &m, const char *key) {
    return m.value(QString::fromLatin1(key)).toString().trimmed();
}

// Reads a whole number from a JSON number or a numeric string: 3.0 gives 3 and " 12 " gives 12,
// while 3.5, "x" and null give nothing. The bound of 1e9 keeps the conversion to int in range.
std::optional<int> whole(const QJsonValue &v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e9) return int(d);
        return std::nullopt;
    }
    if (v.isString()) {
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// Goes through text so that a setting stored as a number and one stored as a string are read
// alike. Blank text, "nan" and "inf" give nothing, so callers can compare the result without
// further checks.
std::optional<double> number_of(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

// The last answer of one remote call, owned jointly by the batch and its worker thread so that an
// abandoned worker never reaches into the batch.
struct CallSlot {
    // Guards the other fields, which the worker writes while the batch polls them.
    std::mutex mutex;
    // True for a result and for an exception alike; `failed` tells the two apart.
    bool answered = false;
    bool failed = false;
    QJsonObject value;
    // Carries the worker's exception across threads so that the batch can rethrow it with its own
    // type.
    std::exception_ptr error;
    bool finished = false; // the worker has returned
};

// Keeps the calling thread's events running while it waits. The condition is tested before the
// loop starts, so one that already holds returns at once. The timer runs in the calling thread, so
// `done` is evaluated there too and not in the worker.
void wait_in_nested_loop(const std::function<bool()> &done) {
    if (done()) return;
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(POLL_MS);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    timer.start();
    loop.exec();
}

// A steady clock does not jump when the system time is changed, so a request's limit can't expire
// early or stretch.
double steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// An exception without a message still gives the log line some text.
QString error_text(const std::exception &e) {
    const QString text = QString::fromUtf8(e.what()).trimmed();
    return text.isEmpty() ? QStringLiteral("error") : text;
}

} // namespace

// Ignores case and surrounding spaces, so " Codex " gives "codex". An empty or unknown name
// becomes "openrouter", which lets the other functions treat that provider as the remaining case.
QString llm_provider_of(const QString &provider) {
    const QString p = provider.trimmed().toLower();
    return p == u"codex" || p == u"nvidia" ? p : QStringLiteral("openrouter");
}

QString llm_progress_title(const QString &provider) {
    const QString p = llm_provider_of(provider);
    return p == u"codex"    ? QStringLiteral("LLM Recognition (Codex subscription)")
           : p == u"nvidia" ? QStringLiteral("LLM Recognition (NVIDIA NIM)")
                            : QStringLiteral("LLM Recognition (OpenRouter)");
}

// An empty model is replaced by a default for Codex and NVIDIA; for OpenRouter it is passed on
// empty. Only Codex can get a fallback model.
std::pair<QString, QString> llm_models_for(const QString &provider, const QString &model, bool fallback_to_full) {
    const QString p = llm_provider_of(provider);
    const QString m = model.trimmed();
    if (p == u"codex") {
        const QString chosen = m.isEmpty() ? QString::fromLatin1(CODEX_DEFAULT_RECOGNITION_MODEL) : m;
        // No fallback is given when the chosen model already is the fallback one, since a retry
        // would only ask the same model again.
        const QString fallback = fallback_to_full && chosen != CODEX_FALLBACK_RECOGNITION_MODEL
                                     ? CODEX_FALLBACK_RECOGNITION_MODEL
                                     : QString();
        return {chosen, fallback};
    }
    if (p == u"nvidia") return {m.isEmpty() ? QString::fromLatin1(NVIDIA_DEFAULT_RECOGNITION_MODEL) : m, {}};
    return {m, {}};
}

std::shared_ptr<recognition::DiagramRecognizer> create_llm_recognizer(const QString &provider, const QString &model,
                                                                      const QString &fallback_model) {
    const QString p = llm_provider_of(provider);
    if (p == u"codex") {
        std::shared_ptr<recognition::CodexDiagramRecognizer> r = recognition::create_codex_diagram_recognizer(
            model, fallback_model);
        // Checked here, while the batch is still setting up, so that a missing sign-in ends it
        // once instead of failing again for each diagram.
        r->codex_client->check_login();
        return r;
    }
    if (p == u"nvidia") return std::make_shared<recognition::DiagramRecognizer>(model, recognition::NVIDIA_BASE_URL);
    return std::make_shared<recognition::DiagramRecognizer>(model);
}

// Overrides the colours the model gave, using the parity of the move number and not the place in
// the array. With "white" first, moves 1, 2 and 3 become W, B and W, and a fragment starting at
// move 4 starts with B. Any other setting leaves the diagram untouched.
void apply_profile_move_order(QJsonObject &diagram, const QVariantMap &settings) {
    const QString first = text_of(settings, "first_move_color").toLower();
    QString odd;
    if (first == u"b" || first == u"black") odd = QStringLiteral("B");
    if (first == u"w" || first == u"white") odd = QStringLiteral("W");
    if (odd.isEmpty()) return;
    const QString even = odd == u"B" ? QStringLiteral("W") : QStringLiteral("B");
    QJsonArray moves = diagram.value(QStringLiteral("moves")).toArray();
    for (qsizetype i = 0; i < moves.size(); ++i) {
        QJsonObject move = moves[i].toObject();
        const auto number = whole(move.value(QStringLiteral("number")));
        // A move without a usable number has no parity, so it keeps the colour it came with.
        if (!number) continue;
        move.insert(QStringLiteral("color"), *number % 2 != 0 ? odd : even);
        // `toObject` returned a copy, so the changed move has to be stored back; the array is a
        // copy as well and goes back into the diagram after the loop.
        moves[i] = move;
    }
    diagram.insert(QStringLiteral("moves"), moves);
}

// A model that takes grid lines for stones fills nearly the whole fragment. On a 9 by 9 corner the
// limit is 0.72 * 81 = 58.32, so 58 occupied points pass and 59 are rejected. Without a usable
// width and height of at least 3 the check is skipped.
void validate_llm_density(const QJsonObject &diagram, const QVariantMap &settings) {
    if (text_of(settings, "board_type").toLower() != u"corner") return;
    // The second key is used when the first is absent and also when its value is not a finite
    // number.
    const auto pick = [&](const char *first, const char *second) {
        const auto v = number_of(settings.value(QString::fromLatin1(first)));
        return v ? v : number_of(settings.value(QString::fromLatin1(second)));
    };
    const auto width = pick("board_width", "region_width");
    const auto height = pick("board_height", "region_height");
    if (!width || !height || *width < 3 || *height < 3) return;
    // A set, so that a move played on a point already listed as a stone counts once. Entries that
    // give no board point are left out.
    std::set<LlmBoardPoint> occupied;
    for (const char *key : {"stones", "moves"})
        for (const QJsonValue &v : diagram.value(QString::fromLatin1(key)).toArray())
            if (const auto p = llm_board_point(v.toObject())) occupied.insert(*p);
    const double capacity = *width * *height;
    if (double(occupied.size()) > 0.72 * capacity)
        throw core::ValueError(QStringLiteral("LLM sanity check rejected %1/%2 occupied points; likely grid-line "
                                              "hallucination (existing SGF was kept)")
                                   .arg(occupied.size())
                                   .arg(capacity, 0, 'f', 0));
}

namespace {

// The batch's state shared by its steps.
class LlmBatchRun {
public:
    // Keeps references only, so the diagrams, options and host must outlive the run.
    LlmBatchRun(QList<RecognitionItem> &diagrams, const LlmBatchOptions &options, LlmBatchHost &host)
        : diagrams_(diagrams), options_(options), host_(host) {}

    LlmBatchResult run();

private:
    void log(const QString &message);
    // The null test matters because there is no cancel state until `run` has set up the progress.
    bool stopped() const { return cancel_ && cancel_->cancelled; }
    void show(int position, const QString &name, const QString &note = {});
    // The call on a worker of its own; the batch waits, polling, until it answers, the operator
    // stops or the limit passes.
    QJsonObject run_llm_call(std::function<QJsonObject()> call, double limit);
    void recognize(int n, RecognitionItem &item, const QString &name);
    double call_limit(double base) const;

    QList<RecognitionItem> &diagrams_;
    const LlmBatchOptions &options_;
    LlmBatchHost &host_;
    LlmBatchResult result_;
    QString provider_;
    QVariantMap settings_;
    BatchProgress progress_;
    // The same object the progress window holds; setting its flag from either side stops the
    // batch.
    std::shared_ptr<BatchCancelState> cancel_;
    std::shared_ptr<recognition::DiagramRecognizer> recognizer_;
    // Holds the JPEGs sent to the model; destroying it deletes the folder.
    std::unique_ptr<QTemporaryDir> temp_;
    // The slot of a call the batch gave up on while its worker was still running, or null.
    std::shared_ptr<CallSlot> previous_call_;
    // Accepted diagrams waiting for the single book update at the end of the run.
    QList<RecognizedDiagram> kept_;
};

// Opens and closes the file for each line, so that what has been logged is on disk if the program
// ends early. When the file can't be opened the message still reaches the application log.
void LlmBatchRun::log(const QString &message) {
    const QDateTime at = host_.now ? host_.now() : QDateTime::currentDateTime();
    QFile f(result_.log_path);
    if (f.open(QIODevice::Append))
        f.write((at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u' ' + message + u'\n').toUtf8());
    logger().info(QStringLiteral("[LLM_RECOGNITION] ") + message);
}

// An exception from the progress window is taken as a stop request and goes no further. It must
// not be called before `run` has set the cancel state.
void LlmBatchRun::show(int position, const QString &name, const QString &note) {
    try {
        if (progress_.update) progress_.update(position, name, result_.recognized, result_.errors, note);
    } catch (...) {
        cancel_->cancelled = true;
    }
}

// Runs `call` on its own thread and returns its answer, or throws for a stop, a passed limit (in
// seconds) or the call's own exception. The worker may outlive this function, so `call` must own
// everything it uses and must not refer to the batch.
QJsonObject LlmBatchRun::run_llm_call(std::function<QJsonObject()> call, double limit) {
    const auto wait = host_.wait ? host_.wait : std::function<void(const std::function<bool()> &)>(wait_in_nested_loop);
    const auto clock = host_.monotonic ? host_.monotonic : std::function<double()>(steady_seconds);
    // One remote call in flight: an abandoned call's worker is let finish before the next starts.
    if (previous_call_) {
        // Waits for `finished`, which only the earlier worker's return sets; the new call's limit
        // starts counting after this wait.
        const std::shared_ptr<CallSlot> previous = previous_call_;
        wait([previous] {
            std::lock_guard lock(previous->mutex);
            return previous->finished;
        });
        previous_call_.reset();
    }
    auto *codex = dynamic_cast<recognition::CodexDiagramRecognizer *>(recognizer_.get());
    // The flag belongs to the client that all calls share, so it is cleared only once the earlier
    // worker has returned. Cleared sooner, it could let the abandoned call carry on.
    if (codex && codex->codex_client) *codex->codex_client->abandon = false;
    auto slot = std::make_shared<CallSlot>();
    const double start = clock();
    std::thread([slot, call = std::move(call)] {
        QJsonObject value;
        std::exception_ptr error;
        // An exception that left the thread function would end the whole program. The call also
        // runs before the lock is taken, so the batch's polls are not held up by a slow request.
        try {
            value = call();
        } catch (...) {
            error = std::current_exception();
        }
        // All fields change under one lock, so whoever sees `answered` also sees the complete
        // result.
        std::lock_guard lock(slot->mutex);
        slot->answered = true;
        slot->failed = bool(error);
        slot->value = value;
        slot->error = error;
        slot->finished = true;
    }).detach();
    bool timed_out = false;
    // The answer is tested before the clock, so a reply that is in by the poll where the limit
    // passes is still used.
    const auto done = [&] {
        if (stopped()) return true;
        {
            std::lock_guard lock(slot->mutex);
            if (slot->answered) return true;
        }
        if (clock() - start > limit) timed_out = true;
        return timed_out;
    };
    wait(done);
    // The state is read afresh, since the worker may have answered after the last poll. Such an
    // answer is used even if the limit was noted as passed, because the time-out below also
    // requires that nothing was answered.
    std::lock_guard lock(slot->mutex);
    // Remembering the slot makes the next request wait for this worker.
    if (!slot->finished) {
        previous_call_ = slot;
        // An abandoned agent would run on to its own time-out: it is ended now.
        if (codex && codex->codex_client) *codex->codex_client->abandon = true;
    }
    // A stop wins even over an answer that has already arrived.
    if (stopped()) throw core::RuntimeError(QStringLiteral("LLM request cancelled by operator"));
    if (!slot->answered && timed_out)
        throw core::TimeoutError(QStringLiteral("LLM request exceeded %1s").arg(limit, 0, 'f', 0));
    // Reached when the wait returned although its condition did not hold, which a wait supplied by
    // the host could do.
    if (!slot->answered) throw core::RuntimeError(QStringLiteral("LLM request finished without a response"));
    if (slot->failed) std::rethrow_exception(slot->error);
    return slot->value;
}

// With a Codex fallback model one call may run two models in turn, so it gets twice the time: a
// base of 65 s becomes 130 s.
double LlmBatchRun::call_limit(double base) const {
    auto *codex = dynamic_cast<recognition::CodexDiagramRecognizer *>(recognizer_.get());
    const bool doubled = codex && codex->codex_client && !codex->codex_client->fallback_model.isEmpty();
    return doubled ? 2 * base : base;
}

// Takes one diagram from crop to SGF. Any failure is thrown, and `run` counts it and goes on with
// the next diagram. The file and the book entry come last, so an answer rejected on the way
// changes neither.
void LlmBatchRun::recognize(int n, RecognitionItem &item, const QString &name) {
    if (item.deskew_angle != 0.0)
        log(QStringLiteral("%1: scanned grid deskew %2%3 deg")
                .arg(name, item.deskew_angle >= 0 ? QStringLiteral("+") : QString())
                .arg(item.deskew_angle, 0, 'f', 2));
    if (item.image.empty()) throw core::ValueError(QStringLiteral("empty diagram crop"));
    const QString content = text_of(settings_, "content_type").toLower().isEmpty()
                                ? QStringLiteral("auto")
                                : text_of(settings_, "content_type").toLower();

    LlmGridSteps steps;
    steps.settings = settings_;
    steps.model = recognizer_->model;
    // Copying a `cv::Mat` shares its pixels; the clone keeps the source crop unchanged whatever
    // later happens to the item's image.
    steps.source_crop = item.image.clone();
    steps.log = [this](const QString &line) { log(line); };
    steps.debug = [](const QString &line) { logger().debug(line); };
    steps.static_position = _resolve_recognition_static_position_for_item(host_.context, item,
                                                                          options_.static_position_mode, settings_);

    const PreparedLlmImage prepared = steps.prepare_llm_image(item.image);
    // The padded running number keeps diagrams with equal names apart: the seventh one named "a"
    // becomes 007_a.jpg.
    const QString image_path = QDir(temp_->path())
                                   .filePath(QStringLiteral("%1_%2.jpg")
                                                 .arg(n, 3, 10, QLatin1Char('0'))
                                                 .arg(file_safe_name(name, QStringLiteral("diagram"))));
    bool written = false;
    // OpenCV reports a failed write either by returning false or by throwing, and both end in the
    // same error below.
    try {
        written = cv::imwrite(QFile::encodeName(image_path).toStdString(), prepared.image,
                              {cv::IMWRITE_JPEG_QUALITY, 95});
    } catch (const cv::Exception &) {
        written = false;
    }
    if (!written) throw core::OSError(QStringLiteral("could not encode diagram image"));
    log(QStringLiteral("%1: %2").arg(name, prepared.note));

    const QJsonArray static_stones = steps.profile_static_stones();
    static const QSet<QString> label_types{"auto", "full", "marked", "numbered", "numbered_moves"};
    // When the stones are already known from the static position and a grid was found, the model
    // need only read the labels. Otherwise, and for other content types such as "stones_only", the
    // whole diagram is analysed.
    const bool label_only = !static_stones.isEmpty() && prepared.grid && label_types.contains(content);
    // Local copies for the worker's lambda: capturing these instead of the members lets an
    // abandoned call finish after the batch object is gone.
    const std::shared_ptr<recognition::DiagramRecognizer> recognizer = recognizer_;
    const QVariantMap settings = settings_;
    int stones = 0, moves = 0, marks = 0, labels = 0;
    QString sgf;
    // What the local grid's placement had to guess, where that placement decides the points.
    QString guessed;

    if (label_only) {
        const LlmGrid &grid = *prepared.grid;
        const QJsonArray anchors = steps.static_stones_in_local_coordinates(&grid.grid);
        log(QStringLiteral("%1: variation-label request started; static anchors=%2").arg(name).arg(anchors.size()));
        // A recogniser timeout above 50 s is cut to 50 here: 120 s gives a limit of 65 s and 30 s
        // gives 45 s, before any doubling for a fallback model.
        const double limit = call_limit(std::min(recognizer_->timeout, 50.0) + 15);
        QJsonArray joined;
        const QSize grid_size = grid.grid.grid_size;
        const QSize image_size(grid.projection.width, grid.projection.height);
        // Each focus is a separate request with the full limit, and the labels of all passes are
        // joined. If one pass throws, the diagram fails and the labels read so far are dropped.
        for (const QString &focus : _llm_label_focuses(recognizer_->model, content, settings_)) {
            const QJsonObject answer = run_llm_call(
                [recognizer, image_path, grid_size, anchors, settings, image_size, focus] {
                    return recognizer->analyze_variation_labels(image_path, grid_size, anchors, settings, image_size,
                                                                focus);
                },
                limit);
            const QJsonArray pass = answer.value(QStringLiteral("labels")).toArray();
            for (const QJsonValue &v : pass) joined.append(v);
            log(QStringLiteral("%1: variation-label %2 pass; labels=%3").arg(name, focus).arg(pass.size()));
        }
        log(QStringLiteral("%1: variation-label raw result=%2")
                .arg(name, QString::fromUtf8(QJsonDocument(joined).toJson(QJsonDocument::Compact))));
        const recognition::PointTexts markups = steps.llm_labels_to_markups({{"labels", joined}}, &grid);
        if (markups.empty()) throw core::ValueError(QStringLiteral("LLM found no valid move numbers or letters"));
        const RecognitionReplayHints hints = replay_hints_from_text(
            _recognition_diagram_text(host_.context, item.page, item.index));
        sgf = _recognized_dynamic_sgf(grid.grid, {}, markups, name, settings_, steps.static_position, hints);
        const recognition::BoardMapper mapper = _recognized_board_mapper(grid.grid, settings_);
        guessed = mapper.guessed;
        const LocalGridTransform t = steps.profile_local_grid_transform(grid.grid);
        QStringList listed;
        for (const auto &[raw, text] : markups) {
            const recognition::GridPoint local = t.raw_to_local(raw);
            const QPoint b = mapper.map_to_board(raw.x, raw.y);
            listed << QStringLiteral("%1@local(%2,%3)->%4")
                          .arg(text)
                          .arg(local.x)
                          .arg(local.y)
                          .arg(mapper.coord(b.x(), b.y()));
            // Text made of digits alone, such as "12", counts as a move and anything else, such as
            // "A", as a mark. This affects only the counts in the log.
            const bool digits = std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
            ++(digits ? moves : marks);
        }
        log(QStringLiteral("%1: variation-label agent; static task p%2 #%3; labels=%4; %5")
                .arg(name, steps.static_position->page.toString(), steps.static_position->position.toString())
                .arg(markups.size())
                .arg(listed.join(QStringLiteral(", "))));
        // These stones come from the static position and not from the model's answer.
        stones = int(static_stones.size());
    } else {
        // An unknown variation count and a count of zero differ: only zero makes the diagram a
        // position, which the local stone checks below require.
        const QString role = !item.n_var        ? QStringLiteral("unknown")
                             : *item.n_var == 0 ? QStringLiteral("position")
                                                : QStringLiteral("answer");
        const QJsonObject answer = run_llm_call(
            [recognizer, image_path, settings, role] {
                return recognizer->analyze_diagram(image_path, 19, settings, role).to_json();
            },
            recognizer_->timeout + 15);
        QJsonObject diagram = answer;
        // Replaces whatever size the model reported, to agree with the 19 passed in the request.
        diagram.insert(QStringLiteral("board_size"), 19);
        const bool position = role == u"position";
        // Model stones that match no locally detected candidate are removed from the diagram, and
        // then the number kept decides whether the two readings agree well enough.
        if (content == u"stones_only" && position && prepared.grid) {
            const LlmCandidates candidates = steps.local_position_candidates(&prepared.grid->grid);
            const LlmStoneCounts counts = _filter_llm_position_stones_to_candidates(diagram, candidates);
            const int local = int(candidates.size());
            log(QStringLiteral("%1: hybrid position filter; local=%2, LLM=%3, kept=%4")
                    .arg(name)
                    .arg(local)
                    .arg(counts.model)
                    .arg(counts.kept));
            if (local >= 1 && counts.kept == 0)
                throw core::ValueError(
                    QStringLiteral("LLM position disagrees with all local stone candidates; existing SGF was kept"));
            // At least 85 % must be kept, rounded up: 7 candidates need 6 (5.95) and 10 need 9
            // (8.5). Subtracting 1e-9 stops a product that is whole on paper from being rounded up
            // by a floating-point error. Below 5 candidates only the test for none kept applies.
            const int minimum = int(std::ceil(0.85 * local - 1e-9));
            if (local >= 5 && counts.kept < minimum)
                throw core::ValueError(QStringLiteral("LLM position retained only %1/%2 local stone candidates "
                                                      "(minimum %3); existing SGF was kept")
                                           .arg(counts.kept)
                                           .arg(local)
                                           .arg(minimum));
        }
        // When the profile asks for it, the local candidates replace the model's stones
        // altogether, and the model contributes the marks.
        if (content == u"marked" && position && prepared.grid &&
            settings_.value(QStringLiteral("marked_stones_baseline"), false).toBool()) {
            const LlmCandidates candidates = steps.local_position_candidates(&prepared.grid->grid);
            if (candidates.empty())
                throw core::ValueError(
                    QStringLiteral("Local marked-position baseline is empty; existing SGF was kept"));
            const LlmStoneCounts counts = _replace_llm_position_stones_with_candidates(
                diagram, candidates, settings_.value(QStringLiteral("markups_require_stones"), false).toBool());
            // The stones now stand where the local grid puts them, so that grid's guesses apply to
            // the result. In the other whole-diagram cases `guessed` stays empty.
            guessed = _recognized_board_mapper(prepared.grid->grid, settings_).guessed;
            log(QStringLiteral("%1: marked hybrid position; local baseline=%2, LLM position discarded=%3; LLM marks "
                               "retained")
                    .arg(name)
                    .arg(counts.kept)
                    .arg(counts.model));
        }
        _validate_llm_diagram_consistency(diagram);
        // Runs after the stones were filtered or replaced, so it judges the points that would be
        // written.
        validate_llm_density(diagram, settings_);
        // Must come before the conversion below, because the SGF is made from the converted data
        // and not from this JSON.
        apply_profile_move_order(diagram, settings_);
        const recognition::DiagramData data = recognition::DiagramData::from_json(diagram);
        sgf = recognizer_->to_sgf(data, {{"comment", "Recognized by Eklo LLM"}});
        stones = int(data.stones.size());
        moves = int(data.moves.size());
        marks = int(data.marks.size());
        labels = int(data.labels.size());
    }

    // A last model other than the configured one means the fallback gave the answer, so the log
    // records the switch and its reason.
    if (auto *codex = dynamic_cast<recognition::CodexDiagramRecognizer *>(recognizer_.get());
        codex && codex->codex_client && !codex->codex_client->last_model.isEmpty() &&
        codex->codex_client->last_model != recognizer_->model)
        log(QStringLiteral("%1: %2 result rejected; retried with %3; reason=%4")
                .arg(name, recognizer_->model, codex->codex_client->last_model,
                     codex->codex_client->last_fallback_reason));

    QString file_name;
    if (options_.save_sgf_files) {
        const QString path = recognition_sgf_path(
            result_.output_dir, host_.book_id ? QString::number(*host_.book_id) : QStringLiteral("Book"), item.page,
            item.index);
        // If writing throws, the diagram is counted as an error and is not queued for the book,
        // since both steps follow this one.
        write_sgf(path, sgf);
        ++result_.files_saved;
        file_name = QFileInfo(path).fileName();
    }
    if (options_.save_to_book_db) kept_.append(RecognizedDiagram{item.name, item.page, item.index, sgf, item.caption});
    ++result_.recognized;
    // A placement the edges found do not show is written, but never as right.
    if (!guessed.isEmpty()) {
        log(QStringLiteral("%1: placement guessed: %2").arg(name, guessed));
        // Counted in addition to `recognized`, so it is a part of that number and not a separate
        // outcome.
        ++result_.guessed;
    }
    log(QStringLiteral("%1: %2 stones=%3 moves=%4 marks=%5 labels=%6%7")
            .arg(name, guessed.isEmpty() ? QStringLiteral("OK") : QStringLiteral("UNCERTAIN"))
            .arg(stones)
            .arg(moves)
            .arg(marks)
            .arg(labels)
            .arg(file_name.isEmpty() ? QString() : QStringLiteral(" -> ") + file_name));
}

// What is thrown before the main `try` reaches the caller. From there on, failures of the setup or
// of a diagram are counted and logged, and the run goes on to the book update and the summary.
LlmBatchResult LlmBatchRun::run() {
    provider_ = llm_provider_of(options_.provider);
    result_.output_dir = host_.output_dir;
    if (!QDir().mkpath(result_.output_dir))
        throw core::OSError(QStringLiteral("cannot create the output folder: %1").arg(result_.output_dir));
    const QDateTime start = host_.now ? host_.now() : QDateTime::currentDateTime();
    // The path must be set before the first `log` call, which opens this file.
    result_.log_path = QDir(result_.output_dir)
                           .filePath(QStringLiteral("book_%1_recognition_%2.log")
                                         .arg(provider_, start.toString(QStringLiteral("yyyyMMdd_HHmmss"))));
    settings_ = _get_recognition_profile_settings(options_.recognition_profile, options_.recognition_content_mode,
                                                  options_.diagram_size, host_.recognition_data_dir);
    host_.context.book_id = host_.book_id;
    // A question already set in the context takes precedence; the host's own only fills the gap.
    if (host_.ask_yes_no && !host_.context.ask_yes_no) host_.context.ask_yes_no = host_.ask_yes_no;
    _prepare_book_recognition_context(host_.context, diagrams_);

    const int total = int(diagrams_.size());
    progress_ = host_.create_progress ? host_.create_progress(total, result_.log_path, llm_progress_title(provider_))
                                      : BatchProgress{};
    // From here on a cancel state exists even without a progress window, which `show` relies on
    // when it sets the flag.
    if (!progress_.cancel) progress_.cancel = std::make_shared<BatchCancelState>();
    cancel_ = progress_.cancel;

    // Diagrams finished with either outcome. If the batch breaks off, the rest become errors: a
    // failed setup with 10 diagrams counts 10.
    int counted = 0;
    try {
        const auto [model, fallback] = llm_models_for(provider_, options_.model, options_.fallback_to_full);
        recognizer_ = host_.create_recognizer ? host_.create_recognizer(provider_, model, fallback)
                                              : create_llm_recognizer(provider_, model, fallback);
        if (!recognizer_) throw core::RuntimeError(QStringLiteral("no recogniser for %1").arg(provider_));
        // The name is for the log line only; the first one that is not empty is used.
        QString profile = text_of(settings_, "current_profile");
        if (profile.isEmpty()) profile = text_of(settings_, "_profile_name");
        if (profile.isEmpty()) profile = QStringLiteral("Custom preferences");
        log(QStringLiteral("LLM provider=%1; model=%2; timeout=%3s; profile=%4; diagrams: %5")
                .arg(provider_, recognizer_->model)
                .arg(recognizer_->timeout, 0, 'f', 0)
                .arg(profile)
                .arg(total));
        QStringList queue;
        for (const RecognitionItem &item : diagrams_) queue << QStringLiteral("p%1#%2").arg(item.page).arg(item.index);
        log(QStringLiteral("Queue: ") + queue.join(QStringLiteral(", ")));
        // Qt replaces the trailing X characters to make the name unique, so batches running at
        // once don't share a folder.
        temp_ = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("eklo_llm_recognition_XXXXXX")));
        if (!temp_->isValid())
            throw core::OSError(QStringLiteral("cannot create a temporary folder: %1").arg(temp_->errorString()));

        for (qsizetype k = 0; k < diagrams_.size(); ++k) {
            const int n = int(k) + 1;
            RecognitionItem &item = diagrams_[k];
            // Checked before each diagram, so after a stop no further crop is prepared or sent.
            if (stopped()) {
                log(QStringLiteral("Cancelled before %1")
                        .arg(item.name.isEmpty() ? QStringLiteral("diagram") : item.name));
                result_.cancelled = true;
                break;
            }
            const QString name = item.name.isEmpty() ? QStringLiteral("diagram_%1").arg(n) : item.name;
            // Reports the number already finished: the third diagram shows 2 while it runs and 3
            // afterwards.
            show(n - 1, name);
            try {
                recognize(n, item, name);
            } catch (const std::exception &e) {
                // A stop during a request also arrives here as an exception, so that diagram
                // counts as an error, and the next turn of the loop ends the batch.
                ++result_.errors;
                log(QStringLiteral("%1: ERROR %2").arg(name, error_text(e)));
            }
            ++counted;
            show(n, name);
        }
        if (!result_.cancelled && stopped() && counted < total) result_.cancelled = true;
    } catch (const std::exception &e) {
        result_.errors += total - counted;
        log(QStringLiteral("LLM setup error: %1").arg(error_text(e)));
    }
    // Catches a stop made during the last diagram, after which the loop has no further turn to
    // check it.
    if (stopped()) result_.cancelled = true;
    temp_.reset();

    // Trouble with closing the progress window must not keep the recognised diagrams from reaching
    // the book.
    try {
        if (result_.cancelled) {
            show(result_.recognized + result_.errors, QString(), QStringLiteral("LLM recognition cancelled"));
        } else {
            show(total, QString(), QStringLiteral("LLM recognition finished"));
        }
        if (progress_.close_later) progress_.close_later(result_.cancelled ? 900 : 500);
    } catch (...) {
    }

    if (options_.save_to_book_db) {
        RecognitionBookTarget target = host_.book_target;
        // The target's own book wins; the host's id is used only when the target names none.
        if (!target.book_id) target.book_id = host_.book_id;
        result_.book = _replace_batch_recognized_diagrams_in_book(target, kept_, options_.link_answers_to_tasks);
    }
    for (const QString &skipped : result_.book.skipped) log(QStringLiteral("BOOK LINK SKIPPED: ") + skipped);
    log(QStringLiteral("Done. Recognized=%1; errors=%2; book_updated=%3; skipped=%4")
            .arg(result_.recognized)
            .arg(result_.errors)
            .arg(result_.book.updated)
            .arg(result_.book.skipped.size()));
    // Comes after the update, and only if something changed, so the page is redrawn with the new
    // diagrams.
    if (host_.refresh_page && result_.book.updated > 0) host_.refresh_page();
    return result_;
}

} // namespace

// Returns only when the batch is over, which is why the run can hold references to its arguments.
// The host is modified: its context receives the book id and, if it had none, the question
// callback.
LlmBatchResult _batch_recognize_diagrams_with_llm(QList<RecognitionItem> &diagrams, const LlmBatchOptions &options,
                                                  LlmBatchHost &host) {
    LlmBatchRun run(diagrams, options, host);
    return run.run();
}

} // namespace eklo::book
