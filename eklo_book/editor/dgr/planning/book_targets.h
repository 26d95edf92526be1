#pragma once
// The marked frames of a book as the import tools see them (`BookTarget`), read with their current
// diagram, variant, rectangle and caption by `load_book_targets`. Nothing here writes.
#include "eklo_book/db/connection.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"

#include <QJsonObject>

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

#include <array>
#include <functional>
#include <optional>

namespace eklo::book::editor {

// One page_diagram_links row. Later steps add their keys to `extra` of their own copies
// ("printed_number", "title_source", "n_var", "source_file", "task", ...); `profile_label` is
// filled by annotate_targets.
struct BookTarget {
    int page = 0;
    int position = 0;
    qint64 link_id = 0;
    std::optional<qint64> diagram_id;
    std::optional<int> old_n_var;
    QString title;
    std::array<std::optional<double>, 4> box{}; // x0, y0, x1, y1
    // Absent (nullopt) for frames read elsewhere; a null SGF (no diagram row) is an empty optional
    // inside: has_book_sgf tells the two apart.
    bool has_book_sgf = false;
    std::optional<QString> book_sgf;
    std::optional<QJsonObject> profile_label;
    QVariantMap extra;

    // A coordinate that is empty or not finite leaves the frame without a rectangle.
    bool has_box() const {
        return std::all_of(box.begin(), box.end(),
                           [](const std::optional<double> &v) { return v && std::isfinite(*v); });
    }
    QVariantMap to_map() const;
    static BookTarget from_map(const QVariantMap &map);
};

// Chapter ordinal (1, 2, ...) -> the PDF page on which that chapter begins.
using ChapterStarts = QMap<int, int>;

bool book_target_linked(const BookTarget &target);

// What load_book_targets needs of the open book. The active books database (the active profile)
// is read; the window fills the rest from its own services.
struct TargetsSource {
    qint64 book_id = 0;
    // The book's diagram profile as the store loaded it; nothing when the book has none.
    std::optional<QJsonObject> profile;
    // The page-text language the window chose; empty: the most used page-text language, else "uk".
    QString page_language;
    // The caption map of one PDF page (0-based index) for its frames and scope; empty without a
    // PDF document that can load pages.
    std::function<diagram_profiles::CaptionMap(int page_index, const QList<BookTarget> &frames,
                                               const QJsonObject &scope)>
        pdf_captions;
    // The book's saved task and answer relations, applied to the frames in every case.
    std::function<void(QList<BookTarget> &targets)> apply_saved_relations;
};

struct LoadedTargets {
    ChapterStarts starts;
    QList<BookTarget> targets; // page, position, link order
};

// section_level: 0 takes the profile's section_heading_level (1 without a profile).
LoadedTargets load_book_targets(const TargetsSource &source, int section_level = 0, bool read_pdf_captions = true);
// The same over a connection the caller holds (schema: the PostgreSQL schema of its tables).
LoadedTargets load_book_targets(const ConnectionPtr &connection, const QString &schema, const TargetsSource &source,
                                int section_level = 0, bool read_pdf_captions = true);

// Gives each target with exactly one caption hit (or an explicit label) its profile label and
// the standard caption as title; answers find the unique task of their section and number.
void annotate_targets(QList<BookTarget> &targets, const QJsonObject &profile);

} // namespace eklo::book::editor
