#pragma once
// Book SGF merge: a static base file (root set-up only) joined with the files of the same position
// that carry moves, each of their variations a branch of the base's root; the merge links file
// "book_diagram_merge_links.json" that records which file became which variation at which page
// slot and keeps a file from being merged twice; the batch merge of a folder and the merge
// reports. The SGF text is split, never rewritten: root properties and branches stay as written.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace eklo::book {

inline constexpr const char *MERGE_LINKS_FILE = "book_diagram_merge_links.json";

// The page slot a file name gives: the first "p<digits>_<digits>" piece of the stem (any case).
struct BookDiagramRef {
    QString diagram; // "<page>-<position>", or the stem
    std::optional<int> page;
    std::optional<int> position;
    bool operator==(const BookDiagramRef &) const = default;
};
BookDiagramRef _book_diagram_ref_from_path(const QString &path);

// The digit runs of the stem as numbers in order, then the lower-case file name.
struct MergeSortKey {
    QStringList numbers; // digits without leading zeros (any length)
    QString name;
    bool operator<(const MergeSortKey &other) const;
    bool operator==(const MergeSortKey &) const = default;
};
MergeSortKey _book_sgf_merge_sort_key(const QString &path);
// Absolute and clean; on Windows also lower case with backslashes. Empty for an empty path.
QString _normalize_book_sgf_merge_path(const QString &path);
// `paths` sorted by their merge sort key.
QStringList merge_ordered(QStringList paths);

// The scanners (values respected: a backslash escapes the next character, "]" closes a value).
// ValueError "No SGF collection found" / "Unbalanced SGF collection".
QString _sgf_outer_collection_content(const QString &text);
qsizetype _sgf_root_node_end(const QString &content);
// ValueError "Unexpected SGF payload after root node" / "Unbalanced SGF variation payload".
QStringList _sgf_merge_branch_payloads(const QString &rest);
QStringList _sgf_property_values(const QString &node_text, const QString &prop_name);
using StaticSignature = std::pair<QStringList, QStringList>; // sorted AB values, sorted AW values
StaticSignature _sgf_static_signature_from_root(const QString &root_props);

struct SgfMergeParts {
    QString path;
    QString root_props;
    QStringList branches;
    StaticSignature signature;
    BookDiagramRef diagram_ref;
};
// ValueError "SGF collection does not start with a root node" and the scanners' errors; the
// reading errors of the file.
SgfMergeParts _read_book_sgf_merge_parts(const QString &path);

struct SkippedItem {
    QString file;
    QString reason;
    bool operator==(const SkippedItem &) const = default;
};

struct MergeResult {
    QString output_path;
    std::optional<QString> json_path;
    // The merged SGF is written, but the links file could not be: why (its record goes out with the
    // run's next write).
    std::optional<QString> links_error;
    SgfMergeParts base;
    QList<SgfMergeParts> sources;
    QList<SkippedItem> skipped;
    QStringList used_files;
};

// Who merges: the window's book (written into the merge links file) and the clock.
struct MergeContext {
    std::optional<qint64> book_id;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

// ValueError "No matching SGF diagrams to merge." (with the first eight skipped items) and
// "merged SGF already exists: <path>" (without `overwrite_existing`).
MergeResult _merge_book_sgf_diagram_files(const QString &base_path, const QStringList &source_paths,
                                          const QString &output_dir, bool write_json, bool overwrite_existing,
                                          const MergeContext &context = {});

// Appends one merge record; a missing, unreadable or non-object file starts from an empty object.
void _append_book_sgf_merge_json(const QString &json_path, const SgfMergeParts &base,
                                 const QList<SgfMergeParts> &sources, const QString &output_path,
                                 const MergeContext &context = {});

struct UsedEntry {
    QString role; // "merged result", "base Var 0", "source Var <n>"
    QString merged_sgf;
    QString created_at;
    QString file; // conflicts only: the path as the caller gave it
    bool operator==(const UsedEntry &) const = default;
};
std::map<QString, UsedEntry> _book_sgf_merge_used_index(const QString &json_path);
QList<UsedEntry> _book_sgf_merge_used_conflicts(const QString &json_path, const QStringList &paths);

// What a batch run shows: update(done, merged, attached, note) and the cancel flag it reads.
struct MergeProgress {
    std::function<void(int done, int merged, int attached, const std::optional<QString> &note)> update;
    std::function<bool()> cancelled;
    std::function<void()> finish; // the window closes itself 700 ms later
};

struct BatchMergeResult {
    int merged_count = 0;
    int source_count = 0;
    QStringList merged_outputs;
    QList<SkippedItem> skipped;
    QList<SkippedItem> conflicts;
    int variant_source_count = 0;
    std::optional<QString> json_path;
    // Merges of the run that the links file does not record, and why.
    std::optional<QString> links_error;
    bool cancelled = false;
};
// ValueError "Source folder does not exist: <folder>" / "No SGF files found in folder: <folder>".
BatchMergeResult _batch_merge_book_sgf_diagram_folder(const QString &source_dir, const QString &output_dir,
                                                      bool write_json, bool overwrite_existing,
                                                      const MergeProgress &progress = {},
                                                      const MergeContext &context = {});

// "<path>", or "not written" and why.
QString json_line(const std::optional<QString> &json_path, const std::optional<QString> &links_error);

// "merge_report_<YYYYMMDD_HHMMSS>.txt" in the folder (created); returns its path.
QString _write_book_sgf_merge_report(const QString &output_dir, const QString &title, const QStringList &lines,
                                     const MergeContext &context = {});

// The summary and report lines of the two merge commands.
QStringList batch_merge_report_lines(const QString &source_dir, const QString &output_dir,
                                     const BatchMergeResult &result);
QStringList batch_merge_summary_lines(const QString &source_dir, const QString &output_dir,
                                      const BatchMergeResult &result, const QString &report_path);
QString conflicts_warning(const QList<UsedEntry> &conflicts);

} // namespace eklo::book
