/*
 * Opens the dictionary dialog with a context that fixes the book and language at the moment of
 * opening but looks up the text file path on each call.
 */
#include "eklo_book/generator/ocr_regular_dictionary.h"

#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/ocr_dictionary_file.h"
#include "eklo_book/text/ocr_dictionary_integration.h"
#include "eklo_book/text/window/autoreplace_dialog.h"

#include <QComboBox>
#include <QPointer>

namespace eklo::book {

AutoReplaceDictionaryDialog *regular_dictionary(generator::WUDBookGeneratorWindow *owner) {
    const QString language = regular_language(
        owner->extra_text_language_var ? owner->extra_text_language_var->currentText() : QString());
    const std::optional<qint64> book = owner->viewer().book_id;
    // The callback may run after the window is gone; the weak pointer then makes it give an empty
    // path instead of reading a dead object.
    QPointer<generator::WUDBookGeneratorWindow> window(owner);
    OcrContext context = regular_text_context(
        book ? QString::number(*book) : QString(), language,
        [window] { return window ? window->extra_text_file_var : QString(); },
        [book, language] { return book ? book_source(*book, language) : QString(); });
    // Without settings, dictionary_path gets an empty file name.
    const BookEditorSettings *settings = owner->viewer().settings_manager;
    auto *dialog = new AutoReplaceDictionaryDialog(
        owner, ocr_dictionary::dictionary_path(settings ? settings->config_file() : QString()), [](const QString &) {},
        {}, {}, context);
    dialog->show();
    return dialog;
}

} // namespace eklo::book
