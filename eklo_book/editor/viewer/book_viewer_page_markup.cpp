// The outside page-markup run of the main window: the page image handed to the page-markup
// program in a worker, its log in a progress window, and the boxes it returns offered to the
// manual selection of the page that was sent.
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/viewer/page_markup_window.h"

#include "eklo_core/concurrency/worker.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace eklo::book {

namespace {

// Hands the rendered page to an outside markup program on a worker and offers the boxes it returns
// as diagram candidates. The run first checks its conditions, settles the expected count and
// model, writes the page image and opens a progress window. The worker's result and the worker's
// error both end in the same finish step, which clears the running flag set before the start.
// Finish works with the page number, image size and scale captured at the start, because the
// viewer can show something else by then.
const QString TITLE = QStringLiteral("Gemini Markup");

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.page_markup"));
    return logger;
}

// "tools/gemini_page_markup" in the nearest folder above the application's that has it.
QString default_program() {
    // The application's own folder is tried first, then up to four parents; cdUp fails at the root
    // and ends the search early. With no executable found, a path beside the application folder is
    // returned although nothing may be there, and the caller's existence check then shows it in
    // its error.
    const QString relative = QStringLiteral("tools/gemini_page_markup");
    QDir dir(QCoreApplication::applicationDirPath());
    for (int up = 0; up < 5; ++up) {
        if (QFileInfo(dir.filePath(relative)).isExecutable()) return dir.filePath(relative);
        if (!dir.cdUp()) break;
    }
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../") + relative);
}

} // namespace

// The reference leads to one static string shared by all viewer windows, so an assignment holds
// for later runs of each of them. Empty means that default_program searches.
QString &BookViewer::page_markup_program() {
    static QString program;
    return program;
}

void BookViewer::_run_gemini_page_markup(const QString &model) {
    toolkit::Dialogs &boxes = toolkit::dialogs();
    // Two runs of one window would write the same work files of the page.
    if (_page_markup_running) {
        boxes.show_warning(this, TITLE, QStringLiteral("Gemini markup is already running."));
        return;
    }
    if (current_image.isNull()) {
        boxes.show_warning(this, TITLE, QStringLiteral("No rendered page image is available."));
        return;
    }
    // Only a missing or blank key stops the run here. The value itself is not put into the
    // arguments built below.
    if (qEnvironmentVariable(PAGE_MARKUP_KEY_VARIABLE).trimmed().isEmpty()) {
        boxes.show_warning(this, TITLE, QStringLiteral("GEMINI_API_KEY is not set in the environment."));
        return;
    }
    const QJsonValue stored_count = settings_manager->get(QStringLiteral("gemini_markup_expected_count"));
    // A stored value that is not a number counts as 0, and the clamp keeps the preset within the
    // dialog's own limits: 120 becomes 50, 7.9 becomes 7.
    const int initial = std::clamp(stored_count.isDouble() ? int(stored_count.toDouble()) : 0, 0, 50);
    const std::optional<int> expected = boxes.ask_integer(
        this, TITLE, QStringLiteral("Expected diagrams on this page (0 = auto):"), initial, 0, 50);
    // Cancel leaves before anything is stored, so the earlier count and model stay as they were.
    if (!expected) return;
    settings_manager->set(QStringLiteral("gemini_markup_expected_count"), *expected);
    // The caller's model wins, then the one stored by an earlier run, then the default. The choice
    // is stored at once, so it is remembered even if this run fails later.
    QString chosen = model.trimmed();
    if (chosen.isEmpty()) chosen = settings_manager->get(QStringLiteral("gemini_markup_model")).toString().trimmed();
    if (chosen.isEmpty()) chosen = QString::fromLatin1(PAGE_MARKUP_DEFAULT_MODEL);
    settings_manager->set(QStringLiteral("gemini_markup_model"), chosen);

    const QString program = page_markup_program().isEmpty() ? default_program() : page_markup_program();
    if (!QFileInfo::exists(program)) {
        boxes.show_error(this, TITLE, QStringLiteral("Script not found:\n") + program);
        return;
    }
    const int page = current_page_index + 1;
    PageMarkupWorkFiles files;
    try {
        files = page_markup_work_files(page_markup_work_folder(), book_id, page);
        // save reports failure by returning false; throwing here sends it through the same message
        // as a failure to prepare the work files.
        if (!current_image.save(files.image, "PNG")) throw core::OSError(QStringLiteral("Cannot write ") + files.image);
    } catch (const std::exception &e) {
        boxes.show_error(this, TITLE, QStringLiteral("Failed to save page image:\n") + core::error_text(e));
        return;
    }
    const QStringList arguments = page_markup_arguments(files.image, page, chosen, files.output, *expected);
    const QString command = page_markup_command_text(program, arguments);
    log().info(QStringLiteral("[GEMINI_MARKUP] Page %1: %2").arg(page).arg(command));

    auto *window = new PageMarkupWindow(this, QStringLiteral("Asking Gemini to mark page %1...").arg(page), command);
    window->show();
    _page_markup_window = window;
    // Set after the last early return above, so a refused start cannot leave the viewer marked as
    // running.
    _page_markup_running = true;
    // Two levels up from the program: /x/tools/gemini_page_markup gives /x.
    const QString root = QFileInfo(QFileInfo(program).absolutePath()).absolutePath();
    const double limit = _page_markup_time_limit;
    const QSize sent_size = current_image.size();
    const double sent_scale = effective_scale > 0 ? effective_scale : 1.0;
    const QString output = files.output;
    // Becomes null when the window is destroyed during the run, which is why finish tests it
    // before each use.
    QPointer<PageMarkupWindow> progress(window);

    const auto finish = [this, progress, page, sent_size, sent_scale, output](const PageMarkupResult &result) {
        // Cleared before any of the returns below, so a failed run can be followed by another.
        _page_markup_running = false;
        toolkit::Dialogs &d = toolkit::dialogs();
        const auto say = [&](const QString &status) {
            if (progress) progress->set_status(status);
        };
        // The output is logged before the exit code is looked at, because the failure message
        // sends the user to this window for details.
        if (progress) {
            if (!result.standard_output.isEmpty())
                progress->append_log(QStringLiteral("STDOUT:\n") + result.standard_output + QStringLiteral("\n"));
            if (!result.standard_error.isEmpty())
                progress->append_log(QStringLiteral("STDERR:\n") + result.standard_error + QStringLiteral("\n"));
        }
        const auto enable_close = [&] {
            if (progress) progress->set_close_enabled(true);
        };
        if (result.exit_code != 0) {
            say(QStringLiteral("Gemini markup failed."));
            enable_close();
            d.show_error(progress ? static_cast<QWidget *>(progress) : this, TITLE,
                         QStringLiteral("Failed with code %1. See details in the window.").arg(result.exit_code));
            return;
        }
        Boxes found;
        try {
            found = read_page_markup_output(output, sent_size.width(), sent_size.height());
        } catch (const std::exception &e) {
            say(QStringLiteral("Gemini markup result could not be loaded."));
            enable_close();
            d.show_error(progress ? static_cast<QWidget *>(progress) : this, TITLE,
                         QStringLiteral("Failed to load Gemini JSON:\n") + core::error_text(e));
            return;
        }
        // The boxes belong to the page that was sent, in pixels of its image then.
        try {
            if (current_page_index + 1 != page) _goto_page(page);
        } catch (const std::exception &e) {
            log().warning(
                QStringLiteral("[GEMINI_MARKUP] Page %1 not shown again: %2").arg(page).arg(core::error_text(e)));
        }
        // Read after the page change, which may alter the scale. A box at x 400 sent at scale 2.0
        // and shown at 1.5 lands at 400 * 1.5 / 2.0 = 300.
        const double now = effective_scale > 0 ? effective_scale : 1.0;
        QList<QRectF> shown;
        for (const QRectF &b : found)
            shown << QRectF(b.x() * now / sent_scale, b.y() * now / sent_scale, b.width() * now / sent_scale,
                            b.height() * now / sent_scale);
        detected_diagrams = shown;
        _render_page();
        say(QStringLiteral("Gemini found %1 diagram candidates.").arg(shown.size()));
        if (progress) progress->append_log(QStringLiteral("\nOutput JSON:\n") + output + QStringLiteral("\n"));
        enable_close();
        // An empty answer is a successful run: the earlier detected boxes have already been
        // replaced by none.
        if (shown.isEmpty()) {
            d.show_info(this, TITLE, QStringLiteral("Gemini returned no diagram candidates.\n\nOutput:\n") + output);
            return;
        }
        // On no, the boxes stay in detected_diagrams and the progress window stays open; on yes,
        // that window goes before the selection starts.
        if (d.ask_yes_no(this, TITLE,
                         QStringLiteral("Gemini returned %1 diagram candidates.\n\nOpen manual editor to verify and "
                                        "save them?")
                             .arg(shown.size()))) {
            if (progress) progress->destroy_window();
            _start_manual_diagram_selection(shown);
        }
    };
    _page_markup_future = core::run_in_worker(
        this, [program, arguments, root, limit] { return run_page_markup(program, arguments, root, limit); }, finish,
        [finish](const core::Error &e) {
            // An error of the worker itself becomes exit code -1 with its message as error output,
            // so it takes the same path as a program that failed.
            finish(PageMarkupResult{-1, {}, e.message()});
        });
}

} // namespace eklo::book
