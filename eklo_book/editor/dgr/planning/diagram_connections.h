#pragma once
// The connection map of a book: every frame in a group of related diagrams, from the relation
// store, the structure plans saved in the editor settings, the relations read from the page texts
// and, for the rest, the frames that share one stored diagram; each group with its state. Also the
// saves of groups into the relation store and the preparation of their SGF merge.
#include "eklo_book/editor/dgr/planning/diagram_connections_sgf.h"
#include "eklo_book/editor/profiles/diagram_connection_inference.h"
#include "eklo_book/editor/profiles/diagram_relation_store.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace eklo::book {
class BookEditorSettings;
}

namespace eklo::book::editor::diagram_connections {

using diagram_connection_inference::FrameRow;
using diagram_relation_store::Nullable;
using diagram_relation_store::RelationRecord;

inline constexpr const char *BOOK_LINKS = "Связи в книге";
inline constexpr const char *STALE = "Структура устарела";
inline constexpr const char *PARTLY_MERGEABLE = "Можно объединить (частично)";
inline constexpr const char *NO_SGF = "Нет SGF";
inline constexpr const char *ONE_DIAGRAM = "Одна диаграмма";
inline constexpr const char *SHARED_SGF = "Общий SGF";
inline constexpr const char *MERGEABLE = "Можно объединить";

struct GroupMember {
    FrameRow frame;
    QString role;
    std::optional<std::optional<qint64>> relation_task; // present for members from a relation
    Nullable<int> relation_variant;
};

struct ConnectionGroup {
    qint64 root = 0;
    QString mode;                     // the members' modes joined with " + ", or BOOK_LINKS
    std::optional<QStringList> modes; // absent in plain-link groups
    std::optional<qint64> task;
    QList<GroupMember> members; // root first, then by page and position
    std::optional<QString> source;
    QString state;
};

struct Connections {
    QList<ConnectionGroup> groups;
    QStringList issues;
};

struct MergePlanRecord {
    MergeRecord merge;
    qint64 root = 0;
};

struct MergePlan {
    QList<MergePlanRecord> records;
    QStringList skipped;
};

// `rows`: the book's frames in page and position order; `settings` may be null.
Connections build_connections(const QList<FrameRow> &rows, const BookEditorSettings *settings, qint64 book_id,
                              const QList<RelationRecord> &persisted = {}, const QList<RelationRecord> &inferred = {});

// The book editor window as the map sees it.
struct ConnectionsViewer {
    qint64 book_id = 0;
    const BookEditorSettings *settings = nullptr;
    std::function<BooksConnection()> open_connection = [] { return _viewer_open_books_connection(); };
    // The pages map of the book's material structure; none: no layouts.
    std::function<std::optional<QJsonObject>()> layouts;
    // Called after a variant change when set: the book view reloads the frames of its page.
    std::function<void()> reload_page_frames;
};

// Every frame of the book in page and position order, left-joined to its diagram (variant 0 when
// null, SGF empty when none). `schema`: the PostgreSQL books schema, empty on SQLite.
QList<FrameRow> read_frames(Connection &connection, const QString &schema, qint64 book_id);

Connections load_connections(const ConnectionsViewer &viewer);

// ValueError "Выберите хотя бы две диаграммы." / "Выберите базовую диаграмму группы.".
int save_manual_group(const ConnectionsViewer &viewer, const QList<GroupMember> &members, qint64 root_id);
int save_proposed_groups(const ConnectionsViewer &viewer, const QList<ConnectionGroup> &groups);

MergePlan prepare_merge(const QList<ConnectionGroup> &groups);

struct AppliedMerge {
    int groups = 0;
    int frames = 0;
    QString backup_path;
};

// The backups of the links a merge replaces: "diagram_link_backups" beside the settings file, or
// in the per-user data folder when the viewer has no settings.
QString merge_backup_folder(const ConnectionsViewer &viewer);

// In one transaction: every link and diagram must still be as previewed (else RuntimeError, nothing
// written), the backup is written, then each record's merged diagram is stored by name and its links
// set to it. On PostgreSQL the book's link-writers lock is taken and no lock is waited on for more
// than 5 seconds.
AppliedMerge apply_merge(const ConnectionsViewer &viewer, const MergePlan &plan,
                         const QDateTime &now = QDateTime::currentDateTime());

// One frame's variant number, checked against the frames of its SGF (ValueError of the SGF check
// as it is); RuntimeError "Рамка изменилась. Обновите карту." when the link changed since the map.
void change_variant(const ConnectionsViewer &viewer, const FrameRow &row, int number);

} // namespace eklo::book::editor::diagram_connections
