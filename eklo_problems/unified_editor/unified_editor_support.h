#pragma once
// The window-free side of the unified problems window: region labels, list columns, choice lists,
// source labels, paging arithmetic, the checks of the filter fields and the kept column widths.
#include "eklo_problems/ingest/problem_record.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <variant>

namespace eklo::problems {

// (code, label), in the order of every region choice list.
const QList<std::pair<QString, QString>> &REGION_LABELS();
QString region_label(const QString &code); // an unknown code unchanged

struct ProblemColumn {
    QString key;
    QString heading;
    int width = 0;
};
const QList<ProblemColumn> &PROBLEM_COLUMNS();

// The transform names as problems are stored with them; "reflect_diagonal" is the older name of
// "reflect_main_diagonal" and is read as it.
const QStringList &TRANSFORM_NAMES();
QStringList normalization_choices(); // "All", the eight names, then the eight with "color+"
QString stored_normalization(const QString &text);

inline const QStringList PAGE_SIZES = {QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("250"),
                                       QStringLiteral("500"), QStringLiteral("1000")};

QStringList _rank_choices();
QString _rating_choice(int rating);

// Labels (beginning with "Unspecified", which maps to no code) and the map label to code.
struct ClassifierOptions {
    QStringList labels;
    QMap<QString, QString> codes;
};
ClassifierOptions _problem_type_options(const QList<QVariantMap> &type_rows);
ClassifierOptions _problem_goal_options(const QList<QVariantMap> &goal_rows);

QStringList _automatic_question_tags(const QString &question);
// "{format}_archive_{12 hex digits}" from the absolute folder; folders differing only in letter
// case are one folder (and one code) only where file names ignore case.
QString _archive_source_code(const QString &format_name, const QString &folder,
                             std::optional<bool> case_insensitive_files = std::nullopt);

QString _short_source_path(const QString &value, int parent_levels = 2);
QString _source_filter_label(const QVariantMap &source, int levels);
QString _source_display(const QList<QVariantMap> &origin_details, const QString &fallback, int folder_levels,
                        const QList<QVariantMap> &collection_locations);

int _page_count(int total, int page_size);
// (page clamped to 1..page count, offset of that page).
std::pair<int, int> _page_offset(int page, int total, int page_size);

// Column key to width: each saved width clamped to 35..2000, the default for a missing or
// non-numeric one; a saved value that is not a map counts as empty.
QMap<QString, int> _column_widths(const QVariant &saved, const QList<ProblemColumn> &defaults = PROBLEM_COLUMNS());
int source_path_depth(const QVariant &saved); // clamped to 1..10, 2 when not a number
bool _setting_bool(const QVariantMap &settings, const QString &key, bool fallback);

// "edit_sgf" for one selected row, "bulk_edit" for several, nothing for none.
std::optional<QString> _default_record_action(int selected_rows);

// The sorted column and its direction; a heading click on a new column starts descending for id,
// rank, rating, stones and solutions, ascending for the others.
struct SortState {
    QString column = QStringLiteral("id");
    bool descending = true;
    void click(const QString &column_key);
    QString heading(const ProblemColumn &column) const;
};

// What the filter fields hold, as typed or chosen.
struct FilterInputs {
    QString region_label = QStringLiteral("All");
    QString to_play = QStringLiteral("All");
    std::optional<qint64> source_id, collection_id, library_book_id;
    QString type_code; // empty for "All", UNCLASSIFIED for "Unclassified"
    QString goal_code; // empty for "All", UNCLASSIFIED for "Unspecified"
    QString difficulty = QStringLiteral("All");
    QString rating_min, rating_max;
    QString uncertain = QStringLiteral("All");
    QString status = QStringLiteral("All");
    QString board;
    QString stone_min, stone_max;
    QString answer = QStringLiteral("All");
    QString normalization = QStringLiteral("All");
    QString search;
};

// The filter values, or the message of the first failed check.
std::variant<ProblemFilters, QString> build_filters(const FilterInputs &inputs);

} // namespace eklo::problems
