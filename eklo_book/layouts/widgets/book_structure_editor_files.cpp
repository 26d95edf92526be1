// The structure editor's book plan files: the working copy exported as JSON (written beside the
// target first and renamed into place) and a plan imported after its validation.
#include "eklo_book/layouts/widgets/book_structure_editor.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QJsonDocument>

namespace eklo::book::layouts {

namespace {

const toolkit::FileTypes JSON_TYPES = {{QStringLiteral("JSON"), QStringLiteral("*.json")},
                                       {QStringLiteral("All files"), QStringLiteral("*.*")}};

} // namespace

void BookStructureEditor::export_json() {
    if (!apply_changes()) return;
    const QString path = toolkit::dialogs().ask_save_file(
        this, {.title = QStringLiteral("Export Book Structure"), .types = JSON_TYPES, .default_extension = ".json"});
    if (path.isEmpty()) return;
    try {
        core::write_file_atomic(path, book_.to_ordered().to_text(2) + "\n");
    } catch (const std::exception &e) {
        // The window has no message of its own here; the file error is shown as it is.
        toolkit::dialogs().show_error(this, QStringLiteral("Export Book Structure"), core::error_text(e));
        return;
    }
    set_status(QStringLiteral("Exported: %1").arg(path));
}

void BookStructureEditor::import_json() {
    const QString path = toolkit::dialogs().ask_open_file(
        this, {.title = QStringLiteral("Import Book Structure"), .types = JSON_TYPES, .default_extension = ".json"});
    if (path.isEmpty()) return;
    try {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(core::read_file_bytes(path), &error);
        if (error.error != QJsonParseError::NoError) throw core::ValueError(error.errorString());
        if (!document.isObject()) throw core::ValueError(QStringLiteral("A book structure file holds a JSON object"));
        BookPlan imported = BookPlan::from_mapping(document.object());
        imported.validate(definition_);
        book_ = std::move(imported);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Import Book Structure"), core::error_text(e));
        return;
    }
    rebuild_tree();
    set_status(QStringLiteral("Imported: %1").arg(path));
}

} // namespace eklo::book::layouts
