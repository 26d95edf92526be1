// BookViewer's recognition launch: the send dialog over this window's settings, pages and book, the
// command's host, the classic batch over this window's services, and the recognition links window.
#include "eklo_book/editor/recognition/batch_quick_settings.h"
#include "eklo_book/editor/recognition/classic_batch.h"
#include "eklo_book/editor/recognition/recognition_links_dialog.h"
#include "eklo_book/editor/recognition/recognition_profiles.h"
#include "eklo_book/editor/recognition/recognition_send_dialog.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <exception>

namespace eklo::book {

namespace {

// The lab's current profile comes first and the older-style key `_profile_name` is the fallback;
// with neither, the result is an empty string.
QString last_lab_profile() {
    const QVariantMap lab = _get_last_lab_recognition_settings();
    const QString current = lab.value(QStringLiteral("current_profile")).toString();
    return current.isEmpty() ? lab.value(QStringLiteral("_profile_name")).toString() : current;
}

} // namespace

// One set of openers is shared by all windows and created on first use. The reference is writable,
// so the program can fill it in; an opener left empty makes the matching launch throw.
BookViewer::RecognitionOpeners &BookViewer::recognition_openers() {
    static RecognitionOpeners openers;
    return openers;
}

// The sending steps live in send_diagrams_to_recognition, which reaches this window only through
// the host. The host exists for the length of this call.
void BookViewer::_send_diagram_to_recognition() {
    RecognitionSendHost host = _recognition_send_host();
    send_diagrams_to_recognition(host);
}

// Wires each step of the command to a method of this window. Most functions capture `this` and
// read the window when called, so the host must not outlive the window, and a document opened
// after it was built is still seen.
RecognitionSendHost BookViewer::_recognition_send_host() {
    RecognitionSendHost host;
    // Every kind other than Info and Warning is shown as an error.
    host.message = [this](SendMessage kind, const QString &title, const QString &text) {
        toolkit::dialogs().show_message(this,
                                        kind == SendMessage::Info      ? toolkit::MessageKind::Info
                                        : kind == SendMessage::Warning ? toolkit::MessageKind::Warning
                                                                       : toolkit::MessageKind::Error,
                                        title, text);
    };
    host.has_document = [this] { return doc != nullptr; };
    host.ask_options = [this] { return _ask_recognition_send_options(); };
    // Reads the same setting as BookViewerRecognitionPages::only_empty, so the key and its default
    // have to stay equal in both places.
    host.only_empty = [this] {
        return settings_manager &&
               settings_manager->get(QStringLiteral("recognition_launch_only_empty"), false).toBool();
    };
    // The "only empty" flag is not passed, so its declared default applies and the user's setting
    // is left to the page source.
    host.extract = [this](int start, int end, const std::optional<QVariant> &selection, PageParity parity,
                          const std::optional<QVariantList> &pixel_size_range) {
        return _extract_recognition_diagrams_for_range(start, end, selection, parity, pixel_size_range);
    };
    host.profile_settings = [this](const QString &profile, const std::optional<QString> &content_type,
                                   const QPair<int, int> &size) {
        return _get_recognition_profile_settings(profile, content_type, size);
    };
    // Works on the items and settings alone, so it needs no window.
    host.deskew = [](QList<RecognitionItem> &items, const QVariantMap &settings) {
        _deskew_recognition_diagrams(items, settings);
    };
    host.filter_to_tasks = [this](const QList<RecognitionItem> &items) {
        return _filter_recognition_diagrams_to_task_slots(items);
    };
    // The items are passed by non-const reference here and in the batches, so a step can change
    // them for the caller.
    host.open_lab = [this](QList<RecognitionItem> &items, const RecognitionSendOptions &o) {
        _open_diagrams_in_recognition_lab(items, o);
    };
    host.open_single = [this](QList<RecognitionItem> &items, const RecognitionSendOptions &o) {
        _open_diagrams_in_single_recognition(items, o);
    };
    host.classic_batch = [this](QList<RecognitionItem> &items, const RecognitionSendOptions &o) {
        return _batch_recognize_diagrams_to_sgf(items, o);
    };
    host.llm_batch = [this](QList<RecognitionItem> &items, const RecognitionSendOptions &o, const QString &model,
                            const QString &provider, bool fallback) {
        return _batch_recognize_diagrams_with_llm(items, o, model, provider, fallback);
    };
    return host;
}

// Gathers what the send dialog needs to know about this window and returns the user's choice.
// `settings_manager` must be set, because it is dereferenced in the last line.
RecognitionSendOptions BookViewer::_ask_recognition_send_options() {
    RecognitionSendContext context;
    context.profiles = _ensure_default_recognition_profile();
    context.last_lab_profile = last_lab_profile();
    context.profile_settings = [](const QString &profile) {
        return eklo::book::_get_recognition_profile_settings(profile);
    };
    const RecognitionOpeners &openers = recognition_openers();
    // Without a document the count is 1, which keeps page 1 a valid choice.
    context.page_count = doc ? _doc_page_count() : 1;
    context.current_page = current_page_index + 1;
    context.book_id = book_id;
    context.output_dir = _get_recognition_output_dir();
    // The frames extraction would cut from a page; a page that cannot be read shows none.
    context.page_frames = [this](int page) {
        QList<FrameEntry> frames;
        try {
            // Only the box is filled in; the links stay empty because these frames are for
            // counting by size. An exception is logged and the frames gathered so far are
            // returned, so the dialog stays usable.
            for (const QRectF &box : _get_page_diagram_boxes_for_recognition(page)) frames.append({box, {}, {}, 0});
        } catch (const std::exception &e) {
            static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.recognition_send"));
            logger.warning(QStringLiteral("frames of page %1 not read for the size filter's count: %2")
                               .arg(page)
                               .arg(QString::fromUtf8(e.what())));
        }
        return frames;
    };
    // An empty name leaves the context's own default in place.
    if (!openers.env_file.isEmpty()) context.env_file = openers.env_file;
    return ask_recognition_send_options(*settings_manager, context, this);
}

// Turns the pair into a QSize, width first. The namespace is needed to reach the free function
// instead of this member.
QVariantMap BookViewer::_get_recognition_profile_settings(const QString &profile,
                                                          const std::optional<QString> &content_type,
                                                          const QPair<int, int> &size) {
    return eklo::book::_get_recognition_profile_settings(profile, content_type, QSize(size.first, size.second));
}

// The lab is reached through the shared openers, so this code does not depend on it. An opener
// that was not set is reported by an exception, not ignored.
void BookViewer::_open_diagrams_in_recognition_lab(QList<RecognitionItem> &items, const RecognitionSendOptions &o) {
    const RecognitionOpeners &openers = recognition_openers();
    if (!openers.open_lab) throw core::RuntimeError(QStringLiteral("Rudizuvodid Ada: not built yet."));
    openers.open_lab(*this, items, o);
}

void BookViewer::_open_diagrams_in_single_recognition(QList<RecognitionItem> &items, const RecognitionSendOptions &o) {
    const RecognitionOpeners &openers = recognition_openers();
    if (!openers.open_single) throw core::RuntimeError(QStringLiteral("Single diagram recognition: not built yet."));
    openers.open_single(*this, items, o);
}

// Translates the dialog's options for the classic batch, runs it over this window's services and
// reduces its result to the summary that both kinds of batch share.
RecognitionBatchSummary BookViewer::_batch_recognize_diagrams_to_sgf(QList<RecognitionItem> &items,
                                                                     const RecognitionSendOptions &o) {
    // A language-model batch keeps handling events while it waits, so this command can be reached
    // in the middle of one. The classic batch sets no such flag itself.
    if (_llm_batch_running)
        throw core::RuntimeError(QStringLiteral("A language-model batch is already running in this window."));
    ClassicBatchHost host = _classic_batch_host();
    ClassicBatchOptions options;
    options.interactive_profile = o.interactive_profile;
    options.link_answers_to_tasks = o.link_answers_to_tasks;
    options.save_sgf_files = o.save_sgf_files;
    options.save_to_book_db = o.save_to_book_db;
    options.static_position_mode = o.recognition_static_source;
    options.recognition_profile = o.recognition_profile;
    options.recognition_content_mode = o.recognition_content_mode;
    options.diagram_size = QSize(o.diagram_size.first, o.diagram_size.second);
    const ClassicBatchResult r = eklo::book::_batch_recognize_diagrams_to_sgf(items, options, host);
    RecognitionBatchSummary summary;
    // The classic batch counts saved and failed diagrams; these fill the fields that the
    // language-model batch takes from `recognized` and `errors`.
    summary.recognized = r.saved;
    summary.errors = r.failed;
    summary.output_dir = r.output_dir;
    summary.log_path = r.log_path;
    summary.cancelled = r.cancelled;
    summary.files_saved = r.files_saved;
    summary.updated = r.book.updated;
    summary.linked_tasks = r.book.linked_tasks;
    // The result holds a list of skipped entries, and the summary keeps only its length.
    summary.skipped = int(r.book.skipped.size());
    summary.unread = r.unread;
    return summary;
}

// Same translation as for the classic batch, with the model, provider and fallback added, but
// guarded by a flag for as long as the batch runs. The summary's `unread` is not set here and
// keeps its default.
RecognitionBatchSummary BookViewer::_batch_recognize_diagrams_with_llm(QList<RecognitionItem> &items,
                                                                       const RecognitionSendOptions &o,
                                                                       const QString &model, const QString &provider,
                                                                       bool fallback) {
    // The batch waits in nested event loops: a second batch or closing the window under it would
    // pull the book and the progress window away from it.
    if (_llm_batch_running)
        throw core::RuntimeError(QStringLiteral("A language-model batch is already running in this window."));
    LlmBatchHost host = _llm_batch_host();
    LlmBatchOptions options;
    options.link_answers_to_tasks = o.link_answers_to_tasks;
    options.save_sgf_files = o.save_sgf_files;
    options.save_to_book_db = o.save_to_book_db;
    options.model = model;
    options.provider = provider;
    options.fallback_to_full = fallback;
    options.recognition_profile = o.recognition_profile;
    options.recognition_content_mode = o.recognition_content_mode;
    options.diagram_size = QSize(o.diagram_size.first, o.diagram_size.second);
    options.static_position_mode = o.recognition_static_source;
    // Raised only after the host and options are ready, so an exception while building them cannot
    // leave it set. From here on, each way out has to lower it.
    _llm_batch_running = true;
    LlmBatchResult r;
    try {
        r = eklo::book::_batch_recognize_diagrams_with_llm(items, options, host);
    } catch (...) {
        // The same clean-up as after a normal end. Without it, one failed batch would make this
        // window refuse every later batch of either kind.
        _llm_batch_running = false;
        _llm_batch_cancel.reset();
        throw;
    }
    _llm_batch_running = false;
    _llm_batch_cancel.reset();
    RecognitionBatchSummary summary;
    summary.recognized = r.recognized;
    summary.errors = r.errors;
    summary.output_dir = r.output_dir;
    summary.log_path = r.log_path;
    summary.cancelled = r.cancelled;
    summary.files_saved = r.files_saved;
    summary.updated = r.book.updated;
    summary.linked_tasks = r.book.linked_tasks;
    summary.skipped = int(r.book.skipped.size());
    return summary;
}

// Keeps one links window per book window: a second call brings the open one to the front instead
// of creating another.
void BookViewer::_open_recognition_links_dialog() {
    if (_recognition_links_window) {
        _recognition_links_window->raise();
        _recognition_links_window->activateWindow();
        return;
    }
    try {
        // Thrown inside the try block so that a missing book is reported in the same error box as
        // a failure to build the window.
        if (!book_id) throw core::ValueError(QStringLiteral("Open a book first."));
        recognition_links::Viewer viewer;
        // The book and page count are copied as they are now, while goto_page acts on the live
        // window. The settings manager is lent as a plain pointer and stays owned by this window.
        viewer.book_id = book_id;
        viewer.settings_manager = settings_manager.get();
        viewer.doc_page_count = doc ? _doc_page_count() : 0;
        viewer.goto_page = [this](int page) { _goto_page(page); };
        auto *window = new RecognitionLinksDialog(viewer, this);
        // Recorded before the window is shown, so the next call finds it. show() does not wait,
        // and this method returns while the links window stays open.
        _recognition_links_window = window;
        window->show();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Связи диаграмм"), QString::fromUtf8(e.what()));
    }
}

} // namespace eklo::book
