#pragma once
// The stored structure level of each frame of a book (table book_diagram_placements, one JSON
// payload and a revision per frame) and the page texts of every language those levels are
// written into. A save changes placements and texts in one transaction, refuses stale revisions,
// moved frames and texts edited since the preview, and leaves a JSON backup of what it replaced.
#include "eklo_book/editor/profiles/diagram_placements.h"
#include "eklo_book/editor/translator/translator_repository.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace eklo::book::editor::diagram_placement_store {

using diagram_placements::PageTextRow;
using diagram_placements::PlacementRecord;
using translator::BooksScope;

inline constexpr const char *TABLE = "book_diagram_placements";
inline constexpr const char *BACKUP_FOLDER = "diagram_placement_backups";
inline constexpr const char *STALE_PLACEMENT = "Placement changed in another window. Reload before saving.";
inline constexpr const char *MOVED_FRAME = "A PDF frame changed. Analyze again.";
inline constexpr const char *CHANGED_TEXT = "Page text changed. Preview synchronization again.";

struct TextPreview {
    QList<PageTextRow> changes; // rows with `after`
    QStringList issues;         // "Page <page> / <language>: <issue>"
};

struct SavedPlacements {
    QList<PlacementRecord> records; // copies, each one revision above the one it was read at
    QString backup_path;
};

class PlacementRepository : public translator::TranslationRepository {
public:
    // `config_file`: the editor's settings file, beside which the backups are kept;
    // empty: the per-user book editor settings file (core::book_editor_config_file()).
    explicit PlacementRepository(translator::TranslationViewer viewer, QString config_file = {});

    // Every payload of the book with its revision; empty (and no table made) when none was ever saved.
    QList<PlacementRecord> load();
    // The page texts of those pages in every language, by page number and then language.
    QList<PageTextRow> texts(const QSet<int> &pages);
    QList<PageTextRow> texts(int first, int last);
    // The text changes that writing the records' levels would make. Writes nothing.
    TextPreview preview_text(const QList<PlacementRecord> &records,
                             const std::optional<QVariantMap> &profile = std::nullopt);
    // All records and text changes, or none. With `transaction` (a scope the caller opened) the
    // caller begins, commits or rolls back; otherwise the repository does on its own connection.
    SavedPlacements save(const QList<PlacementRecord> &records, const QList<PageTextRow> &text_changes = {},
                         BooksScope *transaction = nullptr);

    QString backup_folder() const;

private:
    SavedPlacements save_in(BooksScope &scope, const QList<PlacementRecord> &records,
                            const QList<PageTextRow> &text_changes);

    QString config_file_;
};

} // namespace eklo::book::editor::diagram_placement_store
