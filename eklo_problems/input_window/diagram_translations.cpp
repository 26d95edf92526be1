/*
 * Stores a diagram's SGF per language and later tells which stored ones still belong to the
 * present base SGF. Each save records the hash of the base SGF beside the language, and the check
 * computes that hash again and compares. Both sides must therefore use the same hash function.
 * Standard exceptions do not leave either entry point: they are logged, and the result holds what
 * was reached before the failure.
 */
#include "eklo_problems/input_window/diagram_translations.h"
#include "eklo_core/error_text.h"

#include "eklo_book/data/diagram_translations_db.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

namespace eklo::problems::input_window {

namespace {
const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input_window");
    return l;
}
using core::error_text;
} // namespace

// A structural change affects every language's SGF, so all enabled ones are rewritten; otherwise
// just those whose texts changed. With en, ru and ja enabled and ru and de modified, the result is
// ru: de is not enabled. The order is that of the enabled list.
QStringList languages_to_rewrite(const QStringList &enabled, bool structure_modified,
                                 const QMap<QString, bool> &texts_modified) {
    if (structure_modified) return enabled;
    QStringList out;
    for (const QString &code : enabled)
        if (texts_modified.value(code, false)) out << code;
    return out;
}

// The result keeps the languages selected apart from those stored, so a caller can find the failed
// ones by comparing chosen with written.
TranslationsSaved save_diagram_translations(const book::ConnectionPtr &connection, qint64 diagram_id,
                                            const QString &base_sgf, const TranslationsSave &save) {
    TranslationsSaved out;
    try {
        if (save.enabled_languages.isEmpty()) return out;
        // One digest serves all languages of this save, tying them to the same base SGF.
        const QString digest = book::calculate_sgf_hash(base_sgf);
        book::DiagramTranslationsDB store(connection, save.store_schema);
        if (!store.available()) {
            logger().debug("[SAVE_TRANSLATIONS] Per-language SGF table not available; skipped");
            return out;
        }
        out.chosen = languages_to_rewrite(save.enabled_languages, save.structure_modified, save.texts_modified);
        for (const QString &language : out.chosen) {
            // Each language has its own handler, so one failure does not cost the others. The
            // export runs inside it as well: if the second of three fails to export, the first and
            // third are still written.
            try {
                store.save_translation(diagram_id, language, save.export_language(language), digest);
                out.written << language;
            } catch (const std::exception &e) {
                logger().warning(QStringLiteral("[SAVE_TRANSLATIONS] Failed to save translation for language %1: %2")
                                     .arg(language, error_text(e)));
            }
        }
        if (!out.chosen.isEmpty())
            logger().info(QStringLiteral("[SAVE_TRANSLATIONS] Saved %1 of %2 languages for Dia_ID %3")
                              .arg(out.written.size())
                              .arg(out.chosen.size())
                              .arg(diagram_id));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[SAVE_TRANSLATIONS] Error saving translations: %1").arg(error_text(e)));
    }
    return out;
}

// Sorts the stored languages into current and outdated without changing any row. The result
// carries language codes, not the translated SGF.
TranslationsChecked check_diagram_translations(const book::ConnectionPtr &connection, qint64 diagram_id,
                                               const QString &base_sgf, const QStringList &enabled_languages,
                                               const QString &store_schema) {
    TranslationsChecked out;
    try {
        if (enabled_languages.isEmpty()) return out;
        book::DiagramTranslationsDB store(connection, store_schema);
        if (!store.available()) {
            logger().debug("[LOAD_TRANSLATIONS] Per-language SGF table not available; skipped");
            return out;
        }
        const QList<QVariantMap> rows = store.get_all_translations(diagram_id);
        if (rows.isEmpty()) {
            logger().debug(QStringLiteral("[LOAD_TRANSLATIONS] No stored translations for Dia_ID %1").arg(diagram_id));
            return out;
        }
        const QString digest = book::calculate_sgf_hash(base_sgf);
        for (const QVariantMap &row : rows) {
            const QString language = row.value("language").toString();
            // A language not rewritten when the base SGF changed still carries the hash of the
            // earlier base, which puts it among the outdated ones here.
            if (row.value("last_base_sgf_hash").toString() == digest) {
                out.current << language;
            } else {
                out.outdated << language;
                logger().warning(
                    QStringLiteral(
                        "[LOAD_TRANSLATIONS] Translation for language %1 is outdated (hash mismatch), skipping")
                        .arg(language));
            }
        }
        logger().info(QStringLiteral("[LOAD_TRANSLATIONS] %1 current translations for Dia_ID %2")
                          .arg(out.current.size())
                          .arg(diagram_id));
    } catch (const std::exception &e) {
        // Languages sorted before the failure stay in the result, so a partly filled answer is
        // possible.
        logger().error(QStringLiteral("[LOAD_TRANSLATIONS] Error loading translations: %1").arg(error_text(e)));
    }
    return out;
}

} // namespace eklo::problems::input_window
