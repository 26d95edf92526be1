#pragma once
// The diagram profile's caption styles applied to the saved page texts of a page range, in one
// language or all: a preview of every change, then an apply that checks each text against its
// preview inside one transaction (rows locked on PostgreSQL, the write lock taken first on SQLite,
// the book's page writers' lock held) after backing the texts up to a JSON file.
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/translator/translator_repository.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace eklo::book::editor::diagram_style_batch {

inline constexpr char ALL_LANGUAGES[] = "All languages";
inline constexpr char BACKUP_FOLDER[] = "diagram_style_backups";

struct TextChange {
    qint64 id = 0; // page id
    int page = 0;
    QString language;
    QString before, after;
    bool operator==(const TextChange &) const = default;
};

class Repository : public translator::TranslationRepository {
public:
    // `config_file`: the editor's settings file, beside which the backups are kept; empty: the
    // per-user book editor settings file (core::book_editor_config_file()).
    explicit Repository(translator::TranslationViewer viewer, QString config_file = {});

    // ValueError "Enter a valid page range." for first < 1 or last < first. Writes nothing.
    QList<TextChange> preview(int first, int last, const QString &language,
                              const std::optional<diagram_profiles::DiagramProfile> &profile);
    // The backup path; nothing for no changes. RuntimeError "Page text changed since preview.
    // Preview again; nothing was saved." / "Translation row changed; nothing was saved.".
    std::optional<QString> apply(const QList<TextChange> &changes, const QString &backup_dir);

    // "diagram_style_backups" beside the settings file.
    QString backup_folder() const;

private:
    QString config_file_;
};

} // namespace eklo::book::editor::diagram_style_batch
