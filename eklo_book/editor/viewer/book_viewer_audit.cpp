// Tools > "Diagrams Audit": the audit of the open book, its findings handed to the Book Statistics
// window.
#include "eklo_book/editor/audit/diagrams_audit.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QJsonObject>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_viewer"));
    return logger;
}

} // namespace

// Requires an open book, because book_id is dereferenced without a test; _run_diagrams_audit makes
// that test before calling.
QList<AuditFinding> BookViewer::_get_diagrams_audit_results() {
    // Without a settings manager, or when the stored value is not a JSON object, the audit gets an
    // empty object; toObject() does not throw on another type.
    const QJsonObject saved =
        settings_manager
            ? settings_manager->get(QStringLiteral("structured_dgr_profiles_%1").arg(book_id.value_or(0))).toObject()
            : QJsonObject();
    return gather_diagrams_audit(*book_id, saved);
}

// Gathers the findings completely before the statistics window is called, so an audit that throws
// shows an error box and leaves that window alone.
void BookViewer::_run_diagrams_audit() {
    const QString title = QStringLiteral("Diagrams Audit");
    if (!book_id) {
        toolkit::dialogs().show_warning(this, title, QStringLiteral("Open a book first."));
        return;
    }
    QList<AuditFinding> findings;
    try {
        findings = _get_diagrams_audit_results();
    } catch (const std::exception &e) {
        const QString text = core::error_text(e);
        log().error(QStringLiteral("[DIAGRAMS_AUDIT] Failed: ") + text);
        toolkit::dialogs().show_error(this, title, QStringLiteral("Audit failed:\n") + text);
        return;
    }
    _show_book_statistics(findings);
}

} // namespace eklo::book
