#pragma once
// What the unified problems window's file imports put into the problem database: the record of
// each SGF file and DGR family, the runs over a list of files or families with their outcome
// counters, and the summary texts. The window supplies the choices and shows the progress.
#include "eklo_problems/ingest/dgr/dgr_family.h"
#include "eklo_problems/ingest/source_record.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace eklo::problems {

class UnifiedProblemsRepository;

inline const QString AUTO_REGION = QStringLiteral("auto");

// The classification every record of one run gets.
struct ImportChoice {
    QString region = QStringLiteral("corner"); // a region code, or "auto" to infer it per record
    int rating = 2050;
    bool rating_uncertain = true;
    std::optional<QString> problem_type, problem_goal;
    bool force_reprocess = false;
};

struct ImportStats {
    int files = 0, families = 0;
    int created = 0, linked = 0, skipped = 0, rejected = 0;
    int removed = 0, orphans = 0;
    QStringList seen; // external ids in import order
};

// Where a batch run's records go: the archive source of one folder.
struct ImportTarget {
    QString source_code;
    QString source_name;
    std::optional<QString> root; // the batch folder; none for files chosen one by one
};

// (index from 1, total, counters so far).
using ImportProgress = std::function<void(int index, int total, const ImportStats &stats)>;

// The rating of a rank choice: 0 for "0 — Undefined".
int rating_for_rank_choice(const QString &choice);

// Regular files under the folder (in its subfolders too when recursive) whose name ends in the
// extension in any letter case, sorted by path.
QStringList find_files_with_extension(const QString &folder, const QString &extension, bool recursive);

// The record of one decoded SGF file: chosen one by one (no target root) or from a batch folder.
SourceRecord sgf_file_record(const QString &path, const QString &decoded_text, const QString &source_encoding,
                             const QString &language_code, const ImportTarget &target, const ImportChoice &choice);

// Imports the files in order; every failure of one file counts it as rejected and the run goes on.
// In a batch every existing file is seen, also one that cannot be read, so pruning never drops the
// source row of a file that is still there. Progress after every 25th file and after the last; the
// files between two reports are stored together (UnifiedProblemsRepository::import_records).
ImportStats import_sgf_files(UnifiedProblemsRepository &repo, const QStringList &paths, const ImportTarget &target,
                             const ImportChoice &choice, const ImportProgress &progress = {});

// Imports each family as one record with its files attached; progress after every family (the
// window repaints after every 10th and the last).
ImportStats _import_dgr_families(UnifiedProblemsRepository &repo, const QList<dgr::DgrFamily> &families,
                                 const ImportTarget &target, const ImportChoice &choice,
                                 const ImportProgress &progress = {});

QString sgf_stats_text(const ImportStats &stats);
QString batch_sgf_stats_text(const ImportStats &stats);
QString _dgr_stats_text(const ImportStats &stats);
QString batch_progress_text(const QString &prefix, int index, int total, const ImportStats &stats);

} // namespace eklo::problems
