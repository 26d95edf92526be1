/*
 * Recognises a list of diagram crops one after another and writes each board as an SGF file, into
 * the book, or both. The run prepares one set of settings, may derive a common grid origin from
 * the first crops, and then takes each diagram through settings, worker, checks and saving. A
 * stone diameter learned on one diagram flows into the settings of those after it, so the order of
 * the list matters. An error on one diagram is logged and counted and the loop goes on, while
 * cancelling is a shared flag tested between steps. Doubtful boards are still saved, but logged as
 * uncertain.
 */
#include "eklo_book/editor/recognition/classic_batch.h"

#include "eklo_book/editor/recognition/recognition_scale.h"

#include "eklo_book/editor/slots/recognition_export.h"
#include "eklo_book/editor/slots/recognition_output.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_recognition/book_context.h"
#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/recognition_settings.h"
#include "eklo_recognition/review_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace eklo::book {

namespace {

const core::Logger &logger() {
    static const core::Logger log = core::get_logger(QStringLiteral("eklo.book.editor.classic_batch"));
    return log;
}

// What the stone size was measured on, for a question: "black stones (13)" reads "measured on 13
// black stones".
QString diameter_source_text(const QString &source) {
    static const QRegularExpression counted(QStringLiteral(R"(^(.*\S)\s*\((\d+)\)$)"));
    // A text without a count in brackets at its end is used whole by the last line.
    if (const auto m = counted.match(source.trimmed()); m.hasMatch())
        return QStringLiteral("measured on %1 %2").arg(m.captured(2), m.captured(1));
    return QStringLiteral("measured on ") + source.trimmed();
}

// Takes a copy, because sorting would disturb the caller's order. The list must not be empty,
// which the callers check first. An even count gives the mean of the middle two, so 10 and 12 give
// 11.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// A missing key reads as an empty text, which the callers treat as not set.
QString text_of(const QVariantMap &s, const char *key) { return s.value(QString::fromLatin1(key)).toString(); }

// Name for the log: the current profile, else the profile the settings were loaded under, else
// "Custom".
QString profile_of(const QVariantMap &s) {
    QString p = text_of(s, "current_profile");
    if (p.isEmpty()) p = text_of(s, "_profile_name");
    return p.isEmpty() ? QStringLiteral("Custom") : p;
}

QString yes_no(bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); }

QString box_text(const std::array<int, 4> &box) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(box[0]).arg(box[1]).arg(box[2]).arg(box[3]);
}

// QVariantMap iterates in key order, so equal paddings always give the same log text.
QString padding_text(const QVariantMap &padding) {
    QStringList parts;
    for (auto it = padding.begin(); it != padding.end(); ++it) parts.append(it.key() + ": " + it.value().toString());
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

// The item's own name, page and index are put in last and replace entries of the same key in
// `extra`.
QVariantMap item_map(const RecognitionItem &item) {
    QVariantMap m = item.extra;
    m.insert(QStringLiteral("name"), item.name);
    m.insert(QStringLiteral("page"), item.page);
    m.insert(QStringLiteral("index"), item.index);
    return m;
}

// Counts hints stored either as a list or as a map; a missing value counts as 0.
int list_size(const QVariant &v) {
    if (v.canConvert<QVariantList>()) return int(v.toList().size());
    return v.toMap().size();
}

} // namespace

// Seconds allowed per diagram, from a free-text setting. Zero or unreadable text gives 45; other
// numbers lose their fraction and are held within 10 to 45, so "5" gives 10, "30.9" gives 30 and
// "100" gives 45.
int batch_timeout_seconds(const QVariant &setting) {
    bool ok = false;
    const double d = setting.toString().trimmed().toDouble(&ok);
    if (!ok || d == 0) return 45;
    return std::clamp(int(d), 10, 45);
}

// The name is exact to the second. Runs started within the same second in one folder share a log,
// which is appended to and not replaced.
QString batch_log_name(const QDateTime &start) {
    return QStringLiteral("book_recognition_%1.log").arg(start.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

// Returns an empty text when the diameter fits the grid, else the reason for the log. With rows 20
// px and columns 24 px apart, diameters from 0.6 × 20 = 12 to 1.25 × 24 = 30 are accepted, and 35
// is refused with "20.0-24.0" in the text.
QString stone_diameter_off_the_grid(double diameter_px, const recognition::GridInfo &grid) {
    // The median gap keeps one missed or doubled line from shifting the spacing. Fewer than two
    // lines give 0.
    const auto spacing = [](const std::vector<double> &lines) {
        std::vector<double> gaps;
        for (size_t i = 1; i < lines.size(); ++i) gaps.push_back(std::abs(lines[i] - lines[i - 1]));
        return gaps.empty() ? 0.0 : median(gaps);
    };
    const double rows = spacing(grid.h_lines), columns = spacing(grid.v_lines);
    // Without a spacing on both axes there is nothing to compare with, so no objection is raised.
    // The negated form also catches a spacing that is not a number.
    if (!(rows > 0) || !(columns > 0)) return {};
    const double closer = std::min(rows, columns), wider = std::max(rows, columns);
    if (diameter_px >= 0.6 * closer && diameter_px <= 1.25 * wider) return {};
    // Compared after rounding to one decimal, so 20.01 and 20.04 are written as the single value
    // 20.0.
    const QString near = QString::number(closer, 'f', 1), far = QString::number(wider, 'f', 1);
    return QStringLiteral("%1 px is no stone on lines %2 px apart")
        .arg(diameter_px, 0, 'f', 1)
        .arg(near == far ? near : near + u'-' + far);
}

// Finds where the first lines of the grid usually lie in the crops and how large a cell is, as
// medians over the first diagrams. It gives nothing unless the board is a corner or side with a
// region size, and at least three crops yield a usable grid.
std::optional<GridOriginConsensus> grid_origin_consensus(const QList<RecognitionItem> &items,
                                                         const QVariantMap &first_settings) {
    const QString type = text_of(first_settings, "board_type").trimmed().toLower();
    if (type != u"corner" && type != u"side") return std::nullopt;
    if (text_of(first_settings, "region_width").isEmpty() || text_of(first_settings, "region_height").isEmpty())
        return std::nullopt;
    std::vector<double> h0, v0, cells;
    const recognition::GridDetector detector(std::nullopt, first_settings);
    // At most twelve crops are tried, which bounds the extra grid detection before the batch
    // starts. One that fails is passed over and not replaced by a later one.
    for (qsizetype i = 0; i < std::min<qsizetype>(12, items.size()); ++i) {
        recognition::GridInfo grid;
        try {
            grid = detector.detect_grid(items[i].image);
        } catch (const std::exception &) {
            continue;
        }
        // Two lines per axis are the least that give a cell size; the divisions below rely on it.
        if (grid.h_lines.size() < 2 || grid.v_lines.size() < 2) continue;
        h0.push_back(grid.h_lines.front());
        v0.push_back(grid.v_lines.front());
        // Average cell over the whole span: ten lines from 10 to 190 give 180 / 9 = 20. Each crop
        // adds one value per axis, so the cell median covers both directions.
        cells.push_back((grid.h_lines.back() - grid.h_lines.front()) / double(grid.h_lines.size() - 1));
        cells.push_back((grid.v_lines.back() - grid.v_lines.front()) / double(grid.v_lines.size() - 1));
    }
    // With three or more samples, a single misread crop cannot set the median alone.
    if (h0.size() < 3) return std::nullopt;
    return GridOriginConsensus{median(h0), median(v0), median(cells), int(h0.size())};
}

// Runs the whole batch in the calling thread and returns its counts. `diagrams` is changed on the
// way, since set-up found on one item can be handed to others. Failure to create the output folder
// throws before any diagram is read; standard exceptions raised inside a diagram's step are
// counted and do not leave the loop.
ClassicBatchResult _batch_recognize_diagrams_to_sgf(QList<RecognitionItem> &diagrams,
                                                    const ClassicBatchOptions &options, ClassicBatchHost &host) {
    ClassicBatchResult result;
    host.context.book_id = host.book_id;
    // Needs the book id set just before and must precede the loop, whose static positions and
    // texts are looked up in this context.
    _prepare_book_recognition_context(host.context, diagrams);
    result.output_dir = host.output_dir;
    // The log lies in this folder too, so the folder has to exist before the first line is
    // written.
    if (!QDir().mkpath(result.output_dir))
        throw core::OSError(QStringLiteral("cannot create the output folder: %1").arg(result.output_dir));
    const QDateTime start = QDateTime::currentDateTime();
    result.log_path = QDir(result.output_dir).filePath(batch_log_name(start));
    // Opens and closes the file for each line, so what was logged stays on disk if the program
    // ends abruptly. If the file cannot be opened the line is dropped and the batch goes on.
    const auto log = [&](const QString &line) {
        QFile f(result.log_path);
        if (f.open(QIODevice::Append)) f.write((line + u'\n').toUtf8());
    };

    // Settings every diagram starts from. They are changed later in one respect only: a learned
    // stone diameter is put in for the diagrams that follow.
    QVariantMap base = _get_recognition_profile_settings(options.recognition_profile, options.recognition_content_mode,
                                                         options.diagram_size, host.recognition_data_dir);
    // Needed even without the interactive profile, because the learning of the stone diameter goes
    // through this object.
    recognition::RecognitionSettings interactive(host.recognition_data_dir);
    if (options.interactive_profile) interactive.update(base);
    const int limit = batch_timeout_seconds(host.timeout_setting);

    // A reference, not a snapshot: it sees a learned diameter too. The board type and region
    // fields compared with it below are not changed during the run.
    const QVariantMap &first = base;
    log(QStringLiteral("Batch recognition started: %1").arg(start.toString(Qt::ISODate)));
    log(QStringLiteral("Profile: %1").arg(profile_of(first)));
    // The recognised region is logged when set, otherwise the size of the full board.
    const QString width = text_of(first, "region_width").isEmpty() ? text_of(first, "board_width")
                                                                   : text_of(first, "region_width");
    const QString height = text_of(first, "region_height").isEmpty() ? text_of(first, "board_height")
                                                                     : text_of(first, "region_height");
    const QString where = text_of(first, "corner_position").isEmpty() ? text_of(first, "side_position")
                                                                      : text_of(first, "corner_position");
    log(QStringLiteral("Settings: profile_name=%1, content=%2, digits=%3, exact=%4:%5, max=%6:%7, template_set=%8, "
                       "white_template=%9, upscale=%10, board=%11 %12x%13 %14")
            .arg(text_of(first, "_profile_name"), text_of(first, "content_type"), text_of(first, "move_number_digits"),
                 text_of(first, "exact_move_number_mode"), text_of(first, "exact_move_number_value"),
                 text_of(first, "max_move_number_mode"), text_of(first, "max_move_number_value"),
                 text_of(first, "template_set"), text_of(first, "enable_white_template"))
            .arg(text_of(first, "adaptive_upscale"), text_of(first, "board_type"), width, height, where));
    log(QStringLiteral("Interactive profile settings: %1").arg(yes_no(options.interactive_profile)));
    log(QStringLiteral("Write SGF files: %1").arg(yes_no(options.save_sgf_files)));
    log(QStringLiteral("Update current book database: %1").arg(yes_no(options.save_to_book_db)));
    log(QStringLiteral("Per-diagram timeout: %1s").arg(limit));
    log(QStringLiteral("Diagrams: %1").arg(diagrams.size()));

    std::optional<GridOriginConsensus> consensus;
    const bool any_geometry = std::any_of(diagrams.begin(), diagrams.end(), [](const RecognitionItem &i) {
        return i.extra.contains(QStringLiteral("_book_geometry"));
    });
    // One diagram with its own book geometry is enough to drop the common origin for the whole
    // batch, as the crops can then no longer be expected to share one layout.
    if (!any_geometry) consensus = grid_origin_consensus(diagrams, first);
    if (consensus)
        log(QStringLiteral("Grid origin consensus: h0=%1 v0=%2 cell_size=%3 (from %4/%5 diagrams)")
                .arg(consensus->h0, 0, 'f', 1)
                .arg(consensus->v0, 0, 'f', 1)
                .arg(consensus->cell_size, 0, 'f', 2)
                .arg(consensus->samples)
                .arg(diagrams.size()));
    log(QString());

    BatchProgress progress = host.create_progress ? host.create_progress(int(diagrams.size()), result.log_path)
                                                  : BatchProgress{};
    // A flag always exists, even when the host shows no progress window, so the checks below need
    // no null test.
    if (!progress.cancel) progress.cancel = std::make_shared<BatchCancelState>();
    // The closures hold shared ownership of the flag, so it outlives the progress window.
    const std::shared_ptr<BatchCancelState> cancel_state = progress.cancel;
    const auto cancelled = [cancel_state] { return cancel_state->cancelled; };
    // Reports a position together with the counts so far. An exception from the progress window is
    // taken as a cancel, which the next check then notices.
    const auto show = [&](int position, const QString &name, const QString &note = {}) {
        try {
            if (progress.update) progress.update(position, name, result.saved, result.failed, note);
        } catch (...) {
            cancel_state->cancelled = true;
        }
    };
    // Lives for the whole batch and is passed to every SGF that is built. Its lookups refer to
    // `host`, which must stay alive as long as it is used.
    RecognizedSgfBook sgf_book;
    sgf_book.linked_task_position = [&host](int page, int position) {
        return _recognition_static_position_from_linked_task(host.context, page, position);
    };
    sgf_book.diagram_text = [&host](int page, int position) {
        return _recognition_diagram_text(host.context, page, position);
    };
    bool ended_by_cancel = false;
    for (qsizetype k = 0; k < diagrams.size(); ++k) {
        // `i` counts from 1 for messages. Progress shows i - 1 while the diagram is being read and
        // i once it is done.
        const int i = int(k) + 1;
        RecognitionItem &item = diagrams[k];
        const QString name = item.name.isEmpty() ? QStringLiteral("diagram") : item.name;
        // Cancelling is noticed here, before the diagram has been touched, and is tested again
        // after the settings dialog.
        if (cancelled()) {
            log(QStringLiteral("Cancelled before diagram %1: %2").arg(i).arg(name));
            ended_by_cancel = true;
            break;
        }
        show(i - 1, name);
        if (item.deskew_angle != 0.0)
            log(QStringLiteral("%1: scanned grid deskew %2%3 deg")
                    .arg(name, item.deskew_angle >= 0 ? QStringLiteral("+") : QString())
                    .arg(item.deskew_angle, 0, 'f', 2));
        bool stop = false;
        try {
            if (cancelled()) {
                log(QStringLiteral("Cancelled before profile settings: %1").arg(name));
                stop = ended_by_cancel = true;
            } else {
                // Every diagram starts again from the base settings, so choices made for one in
                // the quick settings do not carry over to the next.
                if (options.interactive_profile) interactive.settings = base;
                QVariantMap settings = options.interactive_profile ? interactive.settings : base;
                // The host may change `settings` through this call and answers with what to do.
                // Without the interactive profile or the callback the diagram is simply
                // recognised.
                const QString answer = options.interactive_profile && host.quick_settings
                                           ? host.quick_settings(item, settings)
                                           : QStringLiteral("recognize");
                // The changed settings go back into the object that later learns the diameter.
                if (options.interactive_profile) interactive.settings = settings;
                // A skipped diagram counts among the errors and is listed as unread, so saved and
                // failed together still account for every diagram passed.
                if (answer == u"skip") {
                    ++result.failed;
                    result.unread.append({name, item.page, item.index, QStringLiteral("skipped by the operator")});
                    log(QStringLiteral("%1: SKIPPED by operator").arg(name));
                } else if (answer == u"cancel") {
                    log(QStringLiteral("Cancelled in quick settings: %1").arg(name));
                    stop = ended_by_cancel = result.cancelled = true;
                } else if (cancelled()) {
                    log(QStringLiteral("Cancelled after profile settings: %1").arg(name));
                    stop = ended_by_cancel = true;
                } else {
                    // In sequence mode every diagram after the first builds on a set-up passed on
                    // within this session. Without one it fails here, before the worker is
                    // started, and the error is counted like any other.
                    if (options.static_position_mode == u"sequence" && k > 0 &&
                        !item.extra.contains(QStringLiteral("_session_static_position")))
                        throw core::RuntimeError(QStringLiteral(
                            "The first diagram has no successful setup result; dependent recognition was skipped."));
                    if (const auto position = _resolve_recognition_static_position_for_item(
                            host.context, item, options.static_position_mode, settings))
                        log(QStringLiteral("%1: using existing Variant 0 static stones (%2 black, %3 white)")
                                .arg(name)
                                .arg(position->black.size())
                                .arg(position->white.size()));
                    // Comes after the quick settings and the static position, so the values of
                    // this one diagram are merged into the final choice.
                    settings = recognition::settings_for_diagram(settings, item_map(item));
                    // The hints are logged only for items that carry vector stones or a hint
                    // error; the other counts may then be 0.
                    if (item.extra.contains(QStringLiteral("_pdf_vector_stones")) ||
                        item.extra.contains(QStringLiteral("_pdf_hints_error"))) {
                        QString line = QStringLiteral("%1: PDF hints: vector grid %2, stones %3, marks %4, text %5")
                                           .arg(name, yes_no(settings.contains(QStringLiteral("_pdf_vector_grid"))))
                                           .arg(list_size(settings.value(QStringLiteral("_pdf_vector_stones"))))
                                           .arg(list_size(settings.value(QStringLiteral("_pdf_vector_marks"))))
                                           .arg(list_size(settings.value(QStringLiteral("_pdf_glyph_hints"))));
                        if (item.extra.contains(QStringLiteral("_pdf_hints_error")))
                            line += QStringLiteral(", error: %1")
                                        .arg(item.extra.value(QStringLiteral("_pdf_hints_error")).toString());
                        log(line);
                    }
                    // The common origin was measured for the batch's first settings. A diagram
                    // whose board type or region was changed since has its lines elsewhere and
                    // must not receive it.
                    if (consensus && text_of(settings, "board_type") == text_of(first, "board_type") &&
                        text_of(settings, "region_width") == text_of(first, "region_width") &&
                        text_of(settings, "region_height") == text_of(first, "region_height")) {
                        settings.insert(QStringLiteral("grid_origin_h0"), consensus->h0);
                        settings.insert(QStringLiteral("grid_origin_v0"), consensus->v0);
                        settings.insert(QStringLiteral("grid_origin_cell_size"), consensus->cell_size);
                    }
                    WorkerRequest request;
                    // The recognisers read a finer render of small boards; what they measure in
                    // pixels comes back to the stored crop's.
                    request.image = item.recognition_image.empty() ? item.image : item.recognition_image;
                    // Lengths in the settings have to match the image chosen above, which may be
                    // the finer render. `settings` itself stays in the crop's pixels for the steps
                    // after the worker.
                    request.settings = settings_in_recognition_pixels(settings, item);
                    request.name = name;
                    const QString expected = text_of(settings, "expected_grid_size").trimmed();
                    // The test for empty text is needed because all_of is true for an empty range.
                    // "19" becomes an expected size of 19, while "19x19" sets none.
                    bool digits = !expected.isEmpty() && std::all_of(expected.begin(), expected.end(),
                                                                     [](QChar c) { return c >= u'0' && c <= u'9'; });
                    if (digits) request.expected_size = expected.toInt();
                    request.expected_grid = _expected_recognition_grid_size(settings);
                    // Line counts drawn in the PDF itself replace the size expected from the
                    // settings. The width is the number of columns, the height the number of rows.
                    const QVariantMap vector_grid = settings.value(QStringLiteral("_pdf_vector_grid")).toMap();
                    if (!vector_grid.isEmpty())
                        request.expected_grid = QSize(int(vector_grid.value(QStringLiteral("columns")).toList().size()),
                                                      int(vector_grid.value(QStringLiteral("rows")).toList().size()));

                    // Built even when no file is written, since the path's file name is only used
                    // later. Without a book id the name begins with "Book".
                    const QString sgf_path = host.book_id ? recognition_sgf_path(result.output_dir,
                                                                                 QString::number(*host.book_id),
                                                                                 item.page, item.index)
                                                          : QDir(result.output_dir)
                                                                .filePath(sgf_filename(QStringLiteral("Book"),
                                                                                       item.page, item.index));
                    // A copy of the host's worker setup, so the limit, callbacks and paths of this
                    // diagram do not reach the next one.
                    WorkerRun run = host.worker;
                    // An override from the host takes the place of the clamped limit, so it may
                    // lie outside 10 to 45 seconds.
                    run.time_limit_seconds = host.time_limit_override.value_or(double(limit));
                    run.position = i - 1;
                    run.cancelled = cancelled;
                    run.progress = [&](int position, const QString &text) { show(position, text); };
                    run.log = log;
                    run.item = item_map(item);
                    // A review draft is kept beside an SGF file only. Without files the path stays
                    // empty and the steps below that write a draft are passed over.
                    if (options.save_sgf_files) run.review_path = review_path_for_sgf(sgf_path);
                    WorkerResult recognized = recognize_with_timeout(request, run);
                    // Grid and diameter return to the stored crop's pixels before they are used
                    // together. A stone of 40 px read at 6 px/pt becomes 40 × 3 / 6 = 20 px for a
                    // crop rendered at 3 px/pt. Without this, the diameter learned for the profile
                    // would depend on the render.
                    if (!item.recognition_image.empty()) {
                        recognized.grid_info = grid_in_crop_pixels(recognized.grid_info, item);
                        if (recognized.measured_stone_diameter_px)
                            *recognized.measured_stone_diameter_px *= item.render_scale / item.recognition_scale;
                        // The review draft describes the stored crop, as the SGF does.
                        recognized.review_draft.insert(QStringLiteral("image_size"),
                                                       QJsonArray{item.image.cols, item.image.rows});
                        recognized.review_draft.insert(QStringLiteral("grid_info"), recognized.grid_info.to_json());
                        // Writes the draft again, now with the converted grid and the crop's size.
                        if (run.review_path) recognition::save_draft(*run.review_path, recognized.review_draft);
                        log(QStringLiteral("%1: recognised on a render at %2 px/pt")
                                .arg(name)
                                .arg(item.recognition_scale, 0, 'f', 1));
                    }

                    // Learning the stone diameter.
                    const QString off_the_grid = recognized.measured_stone_diameter_px
                                                     ? stone_diameter_off_the_grid(
                                                           *recognized.measured_stone_diameter_px, recognized.grid_info)
                                                     : QString();
                    if (!recognized.measured_stone_diameter_px) {
                        log(QStringLiteral("%1: profile stone diameter not measured (no reliable black-stone sample)")
                                .arg(name));
                    } else if (!off_the_grid.isEmpty()) {
                        log(QStringLiteral("%1: measured stone diameter set aside: %2").arg(name, off_the_grid));
                    } else {
                        // The diameter is learned for a named profile. Custom settings have no
                        // lasting name, so the profile they were based on is used; if there is
                        // none either, nothing is learned.
                        QString profile = text_of(settings, "current_profile");
                        if (profile.isEmpty()) profile = text_of(settings, "_profile_name");
                        profile = profile.trimmed();
                        if (profile.compare(u"custom", Qt::CaseInsensitive) == 0 ||
                            profile.compare(u"custom preferences", Qt::CaseInsensitive) == 0)
                            profile = text_of(settings, "_base_profile_name").trimmed();
                        if (!profile.isEmpty()) {
                            const double measured = *recognized.measured_stone_diameter_px;
                            // The first call may decline to store the value and ask for
                            // confirmation. Only after a yes is it repeated with the confirming
                            // flag set.
                            recognition::DiameterLearning learned = interactive.learn_profile_stone_diameter(profile,
                                                                                                             measured);
                            bool go_on = true;
                            if (learned.needs_confirmation) {
                                QString question = QStringLiteral(
                                                       "Profile: %1\n\n%2: suggested stone diameter is %3 px")
                                                       .arg(profile, name)
                                                       .arg(measured, 0, 'f', 1);
                                if (!recognized.stone_diameter_source.isEmpty())
                                    question += QStringLiteral(", ") +
                                                diameter_source_text(recognized.stone_diameter_source);
                                question += QStringLiteral(".\n\nUse it as the initial book-specific diameter?");
                                // Without a way to ask, the answer counts as no and the profile
                                // keeps its value.
                                if (host.ask_yes_no &&
                                    host.ask_yes_no(QStringLiteral("Confirm Stone Diameter"), question)) {
                                    learned = interactive.learn_profile_stone_diameter(profile, measured, true);
                                } else {
                                    log(QStringLiteral("%1: initial profile stone diameter was not confirmed")
                                            .arg(name));
                                    go_on = false;
                                }
                            }
                            if (go_on && !learned.updated) {
                                log(QStringLiteral("%1: profile stone diameter unchanged (%2)")
                                        .arg(name, learned.reason.isEmpty() ? QStringLiteral("unknown reason")
                                                                            : learned.reason));
                            } else if (go_on) {
                                // The new value goes to the base for the following diagrams, to
                                // this diagram's settings for the SGF, and to the object that
                                // learns.
                                base.insert(QStringLiteral("stone_diameter_px"), learned.value);
                                settings.insert(QStringLiteral("stone_diameter_px"), learned.value);
                                interactive.settings.insert(QStringLiteral("stone_diameter_px"), learned.value);
                                log(QStringLiteral("%1: profile %2 stone diameter %3: %4px (measured %5px)")
                                        .arg(name, profile,
                                             learned.action == u"initialized" ? QStringLiteral("initialized")
                                                                              : QStringLiteral("averaged"))
                                        .arg(learned.value, 0, 'f', 1)
                                        .arg(measured, 0, 'f', 1));
                            }
                        }
                    }
                    if (!recognized.markup_warning.isEmpty())
                        log(QStringLiteral("%1: markup warning: %2").arg(name, recognized.markup_warning));
                    SequenceConflicts conflicts;
                    // Starts with the weak readings from the worker; building the SGF fills the
                    // second part with the numbers it dropped.
                    WeakNumbers weak{recognized.weak_markups, {}};
                    // Stones and numbers that disagree do not stop the saving. They come back in
                    // `conflicts` and `weak` for the log and the review draft.
                    const QString sgf = _recognized_batch_sgf(recognized.grid_info, recognized.stones,
                                                              recognized.markups, name, settings, &item, sgf_book,
                                                              &conflicts, &weak);
                    const auto texts_of = [](const SequenceConflicts &points) {
                        QStringList lines;
                        for (const SequenceConflict &c : points) lines.append(c.text);
                        return lines.join(QStringLiteral("; "));
                    };
                    if (!conflicts.isEmpty())
                        log(QStringLiteral("%1: numbers and colours disagree, stones kept as read: %2")
                                .arg(name, texts_of(conflicts)));
                    if (!weak.dropped.isEmpty())
                        log(QStringLiteral("%1: repeated numbers, weak readings for review: %2")
                                .arg(name, texts_of(weak.dropped)));
                    // A placement the edges found do not show is written, but never as right.
                    const QString guessed = _recognized_board_mapper(recognized.grid_info, settings).guessed;
                    if (!guessed.isEmpty()) {
                        log(QStringLiteral("%1: placement guessed: %2").arg(name, guessed));
                        ++result.guessed;
                    }
                    // So is a board where the reader could not tell stones from empty points.
                    if (!recognized.doubtful_points.empty())
                        log(QStringLiteral("%1: stones not told from empty points at %2 points, kept as read for "
                                           "review")
                                .arg(name)
                                .arg(recognized.doubtful_points.size()));
                    // Decides the word OK or UNCERTAIN in the log line below; the board is saved
                    // either way.
                    const bool read_as_right = guessed.isEmpty() && recognized.doubtful_points.empty();
                    if (run.review_path && !(conflicts.isEmpty() && weak.dropped.isEmpty() && guessed.isEmpty())) {
                        QJsonObject draft = recognized.review_draft;
                        // Issues already in the draft are kept and the new ones added behind them.
                        QJsonArray issues = draft.value(QStringLiteral("review_issues")).toArray();
                        for (const SequenceConflict &c : conflicts + weak.dropped) {
                            // A conflict may lie on a point without a stone, which is then written
                            // with an empty stone text.
                            const auto stone = recognized.stones.find(c.point);
                            issues.append(QJsonObject{{QStringLiteral("point"), recognition::grid_point_key(c.point)},
                                                      {QStringLiteral("reason"), c.text},
                                                      {QStringLiteral("stone"),
                                                       stone == recognized.stones.end() ? QString() : stone->second}});
                        }
                        if (!guessed.isEmpty()) {
                            // A guessed placement concerns the whole board, so its issue names no
                            // point.
                            issues.append(QJsonObject{
                                {QStringLiteral("point"), QString()},
                                {QStringLiteral("reason"), QStringLiteral("placement guessed: %1").arg(guessed)},
                                {QStringLiteral("stone"), QString()}});
                            draft.insert(QStringLiteral("placement_guessed"), guessed);
                        }
                        draft.insert(QStringLiteral("review_issues"), issues);
                        recognition::save_draft(*run.review_path, draft);
                    }
                    if (options.save_sgf_files) {
                        write_sgf(sgf_path, sgf);
                        ++result.files_saved;
                    }
                    if (options.save_to_book_db) {
                        RecognitionBookTarget target = host.book_target;
                        // The id comes from the batch, whatever the host's target held before.
                        target.book_id = host.book_id;
                        const RecognitionBookUpdate update = _replace_batch_recognized_diagrams_in_book(
                            target, {{item.name, item.page, item.index, sgf, item.caption}},
                            options.link_answers_to_tasks);
                        // The counters add up over the batch, and the reasons for skipped links
                        // are gathered to be logged at the end.
                        result.book.updated += update.updated;
                        result.book.linked_tasks += update.linked_tasks;
                        result.book.detached += update.detached;
                        result.book.skipped += update.skipped;
                    }
                    // Counted only after the file and the book have been written, so an error
                    // while writing makes the diagram failed and not saved.
                    ++result.saved;
                    // A result without set-up stones is still saved: it only has nothing to hand on.
                    try {
                        _share_recognized_setup(diagrams, item, sgf, options.static_position_mode);
                    } catch (const core::Error &e) {
                        log(QStringLiteral("%1: no set-up to hand on (%2)").arg(name, e.message()));
                    }
                    // Counts for the log line only. Markups that are blank after trimming are left
                    // out.
                    int black = 0, white = 0, labels = 0;
                    for (const auto &entry : recognized.stones) {
                        if (entry.second.contains(QStringLiteral("Black"))) ++black;
                        else if (entry.second.contains(QStringLiteral("White"))) ++white;
                    }
                    for (const auto &entry : recognized.markups)
                        if (!entry.second.trimmed().isEmpty()) ++labels;
                    QString line = QStringLiteral(
                                       "%1: %2 grid=%3x%4 black=%5 white=%6 markups=%7 profile=%8 crop=%9 pad_pdf=%10")
                                       .arg(name, read_as_right ? QStringLiteral("OK") : QStringLiteral("UNCERTAIN"))
                                       .arg(recognized.grid_info.columns())
                                       .arg(recognized.grid_info.rows())
                                       .arg(black)
                                       .arg(white)
                                       .arg(labels)
                                       .arg(profile_of(settings), box_text(item.crop_box),
                                            padding_text(item.crop_padding_pdf));
                    if (options.save_sgf_files) line += QStringLiteral(" -> %1").arg(QFileInfo(sgf_path).fileName());
                    log(line);
                }
            }
        } catch (const std::exception &e) {
            // Arrives here for an error anywhere in the steps above, from the settings to the
            // saving. The reason is kept in `unread` beside the name, page and index, so the
            // caller can list what is missing.
            ++result.failed;
            QString message = QString::fromUtf8(e.what()).trimmed();
            // An exception without text is shown by the kind of the program's own errors, or else
            // as "Error".
            if (message.isEmpty()) {
                const auto *error = dynamic_cast<const core::Error *>(&e);
                message = error ? QString::fromLatin1(error->kind()) : QStringLiteral("Error");
            }
            result.unread.append({name, item.page, item.index, message});
            log(QStringLiteral("%1: ERROR %2 crop=%3 pad_pdf=%4")
                    .arg(name, message, box_text(item.crop_box), padding_text(item.crop_padding_pdf)));
        }
        // Leaves before the progress moves on, so a diagram at which the run was cancelled is not
        // shown as done.
        if (stop) break;
        show(i, name);
    }
    // Also true when the flag was raised during the last diagram, although the loop then ran to
    // its end.
    result.cancelled = result.cancelled || ended_by_cancel || cancelled();

    // Trouble in the progress window must not lose the result of a finished batch, so its errors
    // are dropped here.
    try {
        const QString note = result.cancelled ? QStringLiteral("Batch recognition cancelled")
                                              : QStringLiteral("Batch recognition finished");
        // After an early end the bar stands at the diagrams actually dealt with: 5 saved and 2
        // failed out of 20 give 7.
        const int position = ended_by_cancel ? result.saved + result.failed : int(diagrams.size());
        if (progress.update) progress.update(position, QString(), result.saved, result.failed, note);
        if (progress.close_later) progress.close_later(ended_by_cancel ? 900 : 500);
    } catch (...) {
    }
    log(QString());
    log(QStringLiteral("%1 Saved=%2, errors=%3")
            .arg(result.cancelled ? QStringLiteral("Cancelled.") : QStringLiteral("Done."))
            .arg(result.saved)
            .arg(result.failed));
    // The page is refreshed once at the end, not after each diagram, and only when the book may
    // have changed. A failed refresh leaves the result as it is.
    if (options.save_to_book_db && host.refresh_page) {
        try {
            host.refresh_page();
        } catch (const std::exception &) {
            logger().debug(QStringLiteral("[BATCH_RECOGNITION] Page refresh skipped"));
        }
    }
    for (const QString &skip : result.book.skipped) log(QStringLiteral("BOOK LINK SKIPPED: %1").arg(skip));
    log(QStringLiteral("Book update: updated=%1, linked_tasks=%2, isolated_links=%3, skipped=%4")
            .arg(result.book.updated)
            .arg(result.book.linked_tasks)
            .arg(result.book.detached)
            .arg(result.book.skipped.size()));
    // The program's own log gets a single summary line with the path of the batch log, where the
    // details of each diagram are.
    logger().info(QStringLiteral("[BATCH_RECOGNITION] Saved=%1 errors=%2 cancelled=%3 output=%4 log=%5")
                      .arg(result.saved)
                      .arg(result.failed)
                      .arg(result.cancelled ? QStringLiteral("True") : QStringLiteral("False"), result.output_dir,
                           result.log_path));
    return result;
}

} // namespace eklo::book
