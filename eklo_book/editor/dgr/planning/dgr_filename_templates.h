#pragma once
// The filename template language of DGR and SGF source folders ("{prefix}-{H1}-{number}.DGR"),
// and the scan that groups a folder's files by chapter with their diagram numbers in the order
// every later import step treats them.
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::book::editor {

inline const QStringList FILENAME_TEMPLATES{"{prefix}-{H1}-{number}.DGR",
                                            "{prefix}-{H1}-{*}.DGR",
                                            "{prefix}-{*}.DGR",
                                            "{*}.DGR",
                                            "{prefix}-{H1}-{H2}-{number}.DGR",
                                            "{prefix}-{H1}-{H2}-{H3}-{number}.DGR",
                                            "{prefix}_{H1}-p{task}{variant}.DGR",
                                            "{prefix}-{page}-{number}.sgf",
                                            "{prefix}-{H1}-{number}.sgf",
                                            "{*}.sgf"};
inline const QString DEFAULT_TEMPLATE = FILENAME_TEMPLATES[0];
inline const QString SEQUENTIAL_TEMPLATE = FILENAME_TEMPLATES[1];
inline const QString SGF_PAGE_TEMPLATE = FILENAME_TEMPLATES[7];

// One source file of a chapter: its diagram number (none for a file without a number of its
// own) and its path.
struct SourceEntry {
    std::optional<qint64> number;
    QString path;
    bool operator==(const SourceEntry &) const = default;
};

// Chapter number -> its files in order.
using FileGroups = QMap<int, QList<SourceEntry>>;

struct ChapterFiles {
    FileGroups groups;
    QStringList ignored;
};

// Regular-expression text matching one whole file name of a template alternative (match it
// case-insensitively, anchored). Named groups: prefix, chapter ({H1}), H2, H3, task, variant,
// page, number. ValueError for "{chapter}".
QString filename_pattern(const QString &template_text);
bool has_chapter_field(const QString &template_text);
bool uses_file_order(const QString &template_text);

// Digit runs of the name without extension as whole numbers, then the case-folded name; for an
// entry without a path, the number alone.
struct SourceSortKey {
    QStringList numbers; // digit runs without leading zeros, compared by value
    QString name;
    bool operator<(const SourceSortKey &other) const;
    bool operator==(const SourceSortKey &) const = default;
};
SourceSortKey source_sort_key(const std::optional<qint64> &number, const QString &path);
void sort_source_files(QList<SourceEntry> &entries);

ChapterFiles chapter_files(const QString &folder, const QString &template_text = DEFAULT_TEMPLATE);

struct ChapterMappingContext {
    QString folder;
    QString template_text;
    bool operator==(const ChapterMappingContext &) const = default;
};
ChapterMappingContext chapter_mapping_context(const QString &folder, const QString &template_text);

// Source file names a saved workflow (its stored JSON form) already knows, so that automatic
// proposals skip them: its manual sources, its seen sources unless the interpretation of the
// folder changed, its mapping's excluded names and pending initial positions.
QSet<QString> chapter_proposal_seen(const QJsonObject &workflow, const QString &folder, const QString &template_text);

// Files of a folder registered from outside (".dgr_selected_files.json": name -> {group, number});
// each is moved to its registered group with its registered number. Returns the names merged.
QStringList include_selected(const QString &folder, FileGroups &groups);
// Validated reserve copies of an auto-link working folder ("working" beside "manifest.json").
QStringList reserve_sources(const QString &folder);

} // namespace eklo::book::editor
