// The main window's recognition profiles, batch progress window and recognition context: the
// window-free operations over this window's book, settings, PDF pages and dialogs.
#include "eklo_book/editor/recognition/batch_quick_settings.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/toolkit/dialogs.h"

namespace eklo::book {

// The eklo::book:: qualifier is required: inside the class the unqualified name finds this member,
// which would then call itself. The same holds for the other forwarding methods below.
QStringList BookViewer::_list_recognition_profiles() const { return eklo::book::_list_recognition_profiles(); }

QVariantMap BookViewer::_get_last_lab_recognition_settings() const {
    return eklo::book::_get_last_lab_recognition_settings();
}

BatchProgressHandle BookViewer::_create_batch_recognition_progress(int total_count, const QString &log_path,
                                                                   const QString &title) {
    return eklo::book::_create_batch_recognition_progress(this, total_count, log_path, title);
}

// Builds a new host on each call. Its plain values, such as the page count and the previous-page
// setting, are snapshots from that moment, while its callbacks use the viewer's state when they
// run. They capture this viewer directly, so a host must not be used after the viewer is
// destroyed.
RecognitionContextHost BookViewer::_recognition_context_host(QWidget *parent) {
    RecognitionContextHost host;
    host.book_id = book_id;
    host.links.book_id = book_id;
    host.links.settings_manager = settings_manager.get();
    host.links.doc_page_count = _doc_page_count();
    host.links.goto_page = [this](int page) { _goto_page(page); };
    host.previous_page_task = previous_page_task_enabled(settings_manager.get(), book_id);
    // The serial tells which document the cached pages belong to, with 0 standing for no document.
    const quint64 serial = doc ? doc->serial() : 0;
    // Going from serial 4 to 5 creates a new map instead of clearing the old one. A host built
    // earlier shares ownership of the old map, so page pointers it has already handed out stay
    // valid.
    if (!recognition_pdf_pages_ || recognition_pdf_pages_for_ != serial) {
        recognition_pdf_pages_ = std::make_shared<std::map<int, recognition::PdfPage>>();
        recognition_pdf_pages_for_ = serial;
    }
    // Returns a pointer into the shared map. Adding entries to a std::map does not move existing
    // ones, so earlier pointers survive later page loads for as long as the map itself lives.
    host.pdf_page = [this, pages = recognition_pdf_pages_](int page) -> const recognition::PdfPage * {
        if (const auto found = pages->find(page); found != pages->end()) return &found->second;
        // Called only on a cache miss, and before detection_page_ is dereferenced on the next
        // line; its return value is not needed.
        diagram_detection();
        const recognition::PdfDocument *document = detection_page_->mupdf_document();
        // Page numbers start at 1 and the document's index at 0: in a 10-page document page 1
        // reads index 0, page 10 reads index 9, and 0 or 11 gives null. Failures are not cached,
        // so a later call tries again.
        if (!document || page < 1 || page > document->page_count()) return nullptr;
        return &pages->emplace(page, document->page(page - 1)).first->second;
    };
    // A guarded pointer, because the question may be asked after the parent window has closed; the
    // dialog call then receives null instead of a dangling pointer.
    QPointer<QWidget> owner = parent ? parent : this;
    host.ask_yes_no = [owner](const QString &title, const QString &text) {
        return toolkit::dialogs().ask_yes_no(owner, title, text);
    };
    return host;
}

void BookViewer::_prepare_book_recognition_context(QList<RecognitionItem> &items) {
    RecognitionContextHost host = _recognition_context_host();
    eklo::book::_prepare_book_recognition_context(host, items);
}

std::optional<recognition::StaticPosition>
BookViewer::_resolve_recognition_static_position_for_item(RecognitionItem &item, const QString &mode,
                                                          const QVariantMap &recognition_settings, QWidget *parent) {
    // The parent is passed on so that questions asked while resolving the item appear over the
    // calling window, not over the main one.
    RecognitionContextHost host = _recognition_context_host(parent);
    return eklo::book::_resolve_recognition_static_position_for_item(host, item, mode, recognition_settings);
}

std::optional<recognition::StaticPosition>
BookViewer::_recognition_static_position_from_diagram_variant0(int page_number, int position) {
    // A new host here does not mean reading pages again: while the same document is open, hosts
    // share one page map.
    RecognitionContextHost host = _recognition_context_host();
    return eklo::book::_recognition_static_position_from_diagram_variant0(host, page_number, position);
}

std::optional<recognition::StaticPosition> BookViewer::_recognition_static_position_from_linked_task(int page_number,
                                                                                                     int position) {
    RecognitionContextHost host = _recognition_context_host();
    return eklo::book::_recognition_static_position_from_linked_task(host, page_number, position);
}

QString BookViewer::_recognition_diagram_text(int page_number, int position) {
    RecognitionContextHost host = _recognition_context_host();
    return eklo::book::_recognition_diagram_text(host, page_number, position);
}

ClassicBatchHost BookViewer::_classic_batch_host() {
    ClassicBatchHost host;
    host.book_id = book_id;
    host.output_dir = _get_recognition_output_dir();
    host.worker.program = recognition_openers().worker_program;
    // Without a settings manager the host keeps its own initial timeout_setting.
    if (settings_manager)
        host.timeout_setting = settings_manager->get(QStringLiteral("batch_recognition_timeout_sec")).toVariant();
    host.context = _recognition_context_host();
    host.book_target.book_id = book_id;
    host.quick_settings = [this](const RecognitionItem &item, QVariantMap &settings) {
        return show_profile_settings_for_item(true, settings, item.name, {}, this);
    };
    // No is the preselected answer for batch questions, whereas the context host's own questions
    // name no default.
    host.ask_yes_no = [this](const QString &title, const QString &question) {
        return toolkit::dialogs().ask_yes_no(this, title, question, toolkit::DefaultAnswer::No);
    };
    host.create_progress = [this](int total, const QString &log_path) -> BatchProgress {
        return _create_batch_recognition_progress(total, log_path);
    };
    host.refresh_page = [this] {
        // Checked when the callback runs, since the document may have been closed during the
        // batch.
        if (doc) _render_page();
    };
    return host;
}

LlmBatchHost BookViewer::_llm_batch_host() {
    LlmBatchHost host;
    host.book_id = book_id;
    host.output_dir = _get_recognition_output_dir();
    host.context = _recognition_context_host();
    host.book_target.book_id = book_id;
    host.ask_yes_no = [this](const QString &title, const QString &question) {
        return toolkit::dialogs().ask_yes_no(this, title, question, toolkit::DefaultAnswer::No);
    };
    host.create_progress = [this](int total, const QString &log_path, const QString &title) -> BatchProgress {
        BatchProgressHandle handle = _create_batch_recognition_progress(total, log_path, title);
        // Keeps the cancel part of the newest progress window within the viewer's reach before the
        // handle is returned as a BatchProgress. Creating another progress window through this
        // callback replaces it.
        _llm_batch_cancel = handle.cancel;
        return handle;
    };
    // Assigned only when a factory is installed; otherwise the host keeps what it was constructed
    // with.
    if (recognition_openers().create_llm_recognizer)
        host.create_recognizer = recognition_openers().create_llm_recognizer;
    host.refresh_page = [this] {
        if (doc) _render_page();
    };
    return host;
}

} // namespace eklo::book
