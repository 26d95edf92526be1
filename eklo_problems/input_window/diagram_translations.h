#pragma once
// Beside a book diagram's SGF, which carries every language, one SGF per language with that
// language's texts alone, each marked with the digest of the base SGF it was made from. The save
// writes the languages whose texts (or the tree's moves) changed; a load reports the ones made from
// another base. Neither ever raises: the per-language SGF never stops a save or a load.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/connection.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace eklo::problems::input_window {

// The languages a save rewrites: every enabled one after a change of the tree's structure, else
// the enabled ones whose texts were edited.
QStringList languages_to_rewrite(const QStringList &enabled, bool structure_modified,
                                 const QMap<QString, bool> &texts_modified);

struct TranslationsSave {
    QStringList enabled_languages;
    bool structure_modified = false;
    QMap<QString, bool> texts_modified;
    // The whole tree with one language's texts alone.
    std::function<QString(const QString &language)> export_language;
    QString store_schema = QString::fromLatin1(book::TRANSLATION_STORE_SCHEMA);
};

struct TranslationsSaved {
    QStringList chosen, written; // written: in the order chosen
};

// Each chosen language's SGF stored (updated or inserted) inside the caller's transaction, each in
// its own savepoint, so a failed language undoes only itself and the next one is still written.
// Nothing without enabled languages or without the store (a table lacking its sgf_translated
// column counts as none).
TranslationsSaved save_diagram_translations(const book::ConnectionPtr &connection, qint64 diagram_id,
                                            const QString &base_sgf, const TranslationsSave &save);

struct TranslationsChecked {
    QStringList current, outdated; // by language, in the store's order
};

// The stored SGFs of the diagram against the base it was loaded with; reads only.
TranslationsChecked
check_diagram_translations(const book::ConnectionPtr &connection, qint64 diagram_id, const QString &base_sgf,
                           const QStringList &enabled_languages,
                           const QString &store_schema = QString::fromLatin1(book::TRANSLATION_STORE_SCHEMA));

} // namespace eklo::problems::input_window
