#pragma once
// Structure levels D0 to D3 of a book's frames: the level of a frame read from its page texts,
// the headings before it or the diagram profile; the parent hierarchy of a set of levels; and the
// levels written back into a page text on the frame's own caption line. Nothing here reads or
// writes the database.
#include "eklo_book/editor/dgr/planning/book_targets.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace eklo::book::editor::diagram_placements {

// The digit of a name is its level number.
inline const QStringList LEVELS = {"D0", "D1", "D2", "D3"};

// The stored level of one frame (one page_diagram_links row). Keys this struct does not know are
// kept in `extra`, so a record rebuilt from a stored payload writes back everything it had.
struct PlacementRecord {
    qint64 link_id = 0;
    int page = 0;
    int position = 0;
    QString style; // one of LEVELS; empty counts as "D1" in the hierarchy check
    std::optional<QString> title;
    std::optional<QString> style_source; // "text", "heading", "profile", "default" or "manual"
    std::optional<QString> import_type;  // "Dynamic" or "Static"
    std::optional<QString> role;
    std::optional<QString> structure_rule;
    std::optional<QJsonObject> section_path; // section level ("1".."3") -> ordinal
    std::optional<int> section;              // hierarchy group; absent means 0
    bool has_parent = false;                 // whether the payload names a parent (null or not)
    std::optional<qint64> parent;
    std::optional<bool> parent_manual;
    std::optional<bool> structured_relation;
    std::optional<qint64> task_link_id;
    std::optional<QString> structure_issue;
    QJsonObject extra;
    // The stored revision it was read at; 0 for a record never stored. Never part of the payload.
    int revision = 0;

    // The payload, without the revision.
    QJsonObject to_json() const;
    // ValueError "Invalid placement record." when link_id, page or position is not an integer;
    // "_revision" is read into `revision`.
    static PlacementRecord from_json(const QJsonObject &payload);
    bool operator==(const PlacementRecord &) const = default;
};

// One saved page text of one language; a text change adds `after`.
struct PageTextRow {
    qint64 id = 0; // page id
    int page = 0;
    QString language;
    QString before; // empty when none is stored
    std::optional<QString> after;
    bool operator==(const PageTextRow &) const = default;
};

// One text per page: rows of `language` first, then the other languages by code; the first row
// whose text is not blank.
QMap<int, PageTextRow> choose_page_texts(const QList<PageTextRow> &rows,
                                         const QString &language = QStringLiteral("ru"));

// The level of the first frame after an H1 or H2 heading: link_id -> "D1" or "D2". Contents
// entries are (page, level); a level-1 or level-2 entry counts as a heading at the top of its page
// when the page text has no heading line of that level.
QMap<qint64, QString> heading_diagram_styles(const QList<BookTarget> &targets, const QList<PageTextRow> &texts,
                                             const QList<QPair<int, int>> &contents = {});

struct StyleChoice {
    QString level;
    QString source; // "text", "heading", "profile" or "default"
    QString issue;  // empty or "Conflicting D styles in translations"
    bool operator==(const StyleChoice &) const = default;
};
// `texts`: the texts of the target's page, one per language.
StyleChoice infer_style(const BookTarget &target, const QStringList &texts,
                        const std::optional<QVariantMap> &profile = std::nullopt,
                        const QString &default_level = QStringLiteral("D3"),
                        const std::optional<QString> &heading_level = std::nullopt);

// A new list, in the input's order, with `parent` and `structure_issue` set on every record.
// ValueError "Choose D0–D3." for a style outside LEVELS.
QList<PlacementRecord> hierarchy(const QList<PlacementRecord> &records, int deepest = 3);

struct SyncedText {
    QString text;
    QStringList issues;
    int changed = 0; // replaced lines
};
// The levels of the page's records written on their caption lines. ValueError "Unknown paragraph
// style" for a record whose style is not a paragraph style.
SyncedText sync_text(const QString &text, const QList<PlacementRecord> &records,
                     const std::optional<QVariantMap> &profile = std::nullopt);

} // namespace eklo::book::editor::diagram_placements
