#pragma once
// Where a book's diagram profile lives: the table book_diagram_profiles on PostgreSQL (with a
// revision, so a save from a stale copy is refused), the book editor settings for a SQLite
// bookshelf. Also the book's Contents read as sections and the preset that binds the profile to
// them. Every call opens its own books connection (the active profile) and closes it.
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace eklo::book {
class BookEditorSettings;
}

namespace eklo::book::editor::diagram_profile_store {

inline constexpr const char *CONFLICT_MESSAGE = "Profile was changed in another window. Reopen it before saving.";

struct ProfileCache {
    qint64 book_id = 0;
    std::optional<QJsonObject> profile; // nothing: the book has no profile
};

// What the store needs of the window that asks.
struct ProfileViewer {
    qint64 book_id = 0;
    BookEditorSettings *settings_manager = nullptr;
    int document_pages = 0; // page count of the open PDF, 0 without one
    std::optional<ProfileCache> diagram_profile_cache;
};

struct Section {
    QString id;
    QString name;
    int first = 0;
    int last = 0;
    bool operator==(const Section &) const = default;
    QJsonObject to_json() const;
};

std::optional<QJsonObject> load(ProfileViewer &viewer, bool refresh = false);
QJsonObject save(ProfileViewer &viewer, const QJsonObject &profile);
// level 0: the stored profile's section level.
QList<Section> chapters(ProfileViewer &viewer, int level = 0);
QJsonObject apply_heading_preset(ProfileViewer &viewer, int level);

// "diagram_profile_" and 20 hex digits of SHA-256("<case-folded canonical bookshelf path>:<book id>").
QString settings_key(const QString &bookshelf_path, qint64 book_id);

} // namespace eklo::book::editor::diagram_profile_store
