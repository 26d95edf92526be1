// The per-language SGF of a book diagram from the window: written inside a book save for the
// languages whose texts or moves changed, checked against the base SGF after a load.
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/input_window/diagram_translations.h"

namespace eklo::problems::input {

void VedavAdaredidWindow::_save_diagram_translations(const book::ConnectionPtr &connection, qint64 diagram_id,
                                                     const QString &base_sgf,
                                                     const input_window::BookSaveParameters &parameters, int width,
                                                     int height) {
    input_window::TranslationsSave save;
    save.enabled_languages = enabled_languages;
    save.structure_modified = editor_->structure_modified;
    save.texts_modified = editor_->texts_modified;
    save.store_schema = _translation_store_schema;
    // The same export as the base SGF's (symmetry, normalisation, first move number, size), one
    // language's texts alone.
    save.export_language = [&](const QString &language) {
        return _sgf_for_book_save(parameters.symmetry, parameters.normalise, parameters.first_move_number, language,
                                  std::pair{width, height});
    };
    input_window::save_diagram_translations(connection, diagram_id, base_sgf, save);
}

void VedavAdaredidWindow::_load_diagram_translations(const book::ConnectionPtr &connection, qint64 diagram_id,
                                                     const QString &base_sgf) {
    input_window::check_diagram_translations(connection, diagram_id, base_sgf, enabled_languages,
                                             _translation_store_schema);
}

} // namespace eklo::problems::input
