// File ▸ "Export SGF by Language…": the problem with the texts of one enabled language.
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/input_problems/language_texts.h"
#include "eklo_problems/input_problems/sgf_files.h"
#include "eklo_problems/input_problems/ui/language_dialogs.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

namespace eklo::problems::input {

namespace {
// The problem is exported to an SGF file with the texts of one enabled language, through two
// dialogs in turn: one picks the language, the next the path. Cancelling either ends the export
// before anything is generated or written. Generating, writing and the success message share one
// try block, so a failure in any of them is logged and shown to the user instead of leaving the
// menu handler.
const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input");
    return l;
}
using core::error_text;
} // namespace

void VedavAdaredidWindow::export_sgf_by_language() {
    const QString title = QStringLiteral("Export SGF by Language");
    if (enabled_languages.isEmpty()) {
        toolkit::dialogs().show_warning(this, title,
                                        QStringLiteral("No languages are enabled for multilingual export."));
        return;
    }
    // The inner block destroys the language dialog before the save dialog opens; only the chosen
    // code outlives it.
    std::optional<QString> code;
    {
        ExportLanguageDialog dialog(this, enabled_languages);
        if (dialog.exec() == QDialog::Accepted) code = dialog.chosen();
    }
    if (!code || code->isEmpty()) return;
    const QString name = export_language_name(*code);
    toolkit::FileRequest request;
    request.title = QStringLiteral("Export SGF (") + name + u')';
    // The code goes into the suggested name, so a code of "en" suggests problem_en.sgf.
    request.initial_file = QStringLiteral("problem_") + *code + QStringLiteral(".sgf");
    request.default_extension = QStringLiteral(".sgf");
    request.types = {{QStringLiteral("SGF files"), QStringLiteral("*.sgf")},
                     {QStringLiteral("All files"), QStringLiteral("*.*")}};
    const QString path = toolkit::dialogs().ask_save_file(this, request);
    if (path.isEmpty()) return;
    try {
        // The title entry's text is the current node's title already: it is stored as it is typed.
        const QString text = editor_->generate_sgf(std::nullopt, *code);
        logger().info(QStringLiteral("[EXPORT_SGF] %1 text:\n%2").arg(*code, text));
        write_sgf_file_text(path, text);
        // Set only once the write has returned: if write_sgf_file_text throws, last_sgf_path keeps
        // its earlier value.
        editor_->last_sgf_path = path;
        toolkit::dialogs().show_info(this, QStringLiteral("Export SGF"),
                                     QStringLiteral("Exported SGF for %1 to:\n%2").arg(name, path));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[EXPORT_SGF] %1").arg(error_text(e)));
        toolkit::dialogs().show_error(this, title, QStringLiteral("Error: ") + error_text(e));
    }
}

} // namespace eklo::problems::input
