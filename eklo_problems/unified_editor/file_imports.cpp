/*
 * Turns SGF files and DGR families into source records, hands them to the repository and counts
 * what became of each. The target's root decides how a record is identified: by its path relative
 * to the batch folder, or by its full resolved path when there is no root. SGF files are stored in
 * blocks through import_records, DGR families one by one through import_record. An item that
 * cannot be read or built is counted as rejected and the run goes on. The ids collected in
 * stats.seen let the caller prune afterwards, and the text functions at the end format the
 * counters.
 */
#include "eklo_problems/unified_editor/file_imports.h"

#include "eklo_problems/ingest/dgr/dgr_family_sgf.h"
#include "eklo_problems/ingest/difficulty.h"
#include "eklo_problems/ingest/problem_normalization.h"
#include "eklo_problems/ingest/sgf_file.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_core/errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QUrl>

#include <algorithm>

namespace eklo::problems {

namespace {

// Both the size of a stored block and the distance between progress reports; a larger value means
// fewer reports and more files lost when storing a block fails.
constexpr qsizetype SGF_FILES_PER_PROGRESS = 25;

// canonicalFilePath follows symbolic links but returns an empty string for a path that does not
// exist; the absolute path then stands in, so the result is not empty for a missing file.
QString resolved(const QString &path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// Both sides are resolved first. If only one were, a root reached through a symbolic link would
// give a path full of ".." instead of the short one below the folder.
QString relative_to(const QString &root, const QString &path) {
    return QDir(resolved(root)).relativeFilePath(resolved(path));
}

// Adds one to exactly one counter. created is tested first, and an outcome that is neither created
// nor skipped counts as linked.
void count(ImportStats &stats, const ImportOutcome &outcome) {
    if (outcome.created) ++stats.created;
    else if (outcome.skipped) ++stats.skipped;
    else ++stats.linked;
}

// Only "auto" looks at the SGF text; any other region is used as given. The text must therefore be
// ready before this is called.
QString region_for(const ImportChoice &choice, const QString &sgf) {
    return choice.region == AUTO_REGION ? infer_problem_region(sgf) : choice.region;
}

void classify(SourceRecord &r, const ImportChoice &choice) {
    r.rating = choice.rating;
    r.rating_uncertain = choice.rating_uncertain;
    r.problem_type = choice.problem_type;
    r.problem_goal = choice.problem_goal;
}

// Without a root the object is empty, so no folder is recorded for files chosen one by one.
QJsonObject folder_metadata(const ImportTarget &target) {
    return target.root ? QJsonObject{{QStringLiteral("folder"), *target.root}} : QJsonObject{};
}

} // namespace

int rating_for_rank_choice(const QString &choice) {
    // Catches "0 — Undefined" before rank_to_rating sees it. "10k" starts with 1 and goes on to
    // the conversion.
    if (choice.trimmed().startsWith(u'0')) return 0;
    return rank_to_rating(choice);
}

QStringList find_files_with_extension(const QString &folder, const QString &extension, bool recursive) {
    QStringList out;
    // Hidden files are included. The name test below is done by hand, which makes the letter case
    // irrelevant: "A.SGF" matches ".sgf".
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(extension, Qt::CaseInsensitive) && QFileInfo(path).isFile()) out << path;
    }
    // QDirIterator promises no order, so sorting makes repeated runs import in the same order. The
    // comparison is by character code, which puts "B.sgf" before "a.sgf".
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// The record of a file whose resolved path (and, in a batch, its path relative to the root) the
// caller worked out already: resolving a path reads every folder on the way.
SourceRecord file_record(const QString &path, const QString &resolved_path, const QString &relative,
                         const QString &decoded_text, const QString &source_encoding, const QString &language_code,
                         const ImportTarget &target, const ImportChoice &choice) {
    SourceRecord r;
    r.source_code = target.source_code;
    r.raw_sgf = decoded_text;
    r.region_kind = region_for(choice, decoded_text);
    r.language_code = language_code;
    classify(r, choice);
    const QString filename = QFileInfo(path).fileName();
    // In a batch the id is the relative path, for example "sub/a.sgf" for /books/sub/a.sgf under
    // /books, and the folder becomes the parent. It must be the same string that import_sgf_files
    // puts into stats.seen, or pruning would miss the match. Only the payload copy uses the
    // platform's separators.
    if (target.root) {
        r.external_id = relative;
        r.parent_external_id = *target.root;
        r.source_url = QUrl::fromLocalFile(resolved_path).toString();
        r.raw_payload = {{QStringLiteral("filename"), filename},
                         {QStringLiteral("relative_path"), QDir::toNativeSeparators(relative)},
                         {QStringLiteral("source_encoding"), source_encoding}};
    } else {
        // A file chosen on its own has no parent. Its id is the resolved path, while the URL keeps
        // the absolute path as chosen, with links not followed.
        r.external_id = resolved_path;
        r.source_url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
        r.raw_payload = {{QStringLiteral("filename"), filename}, {QStringLiteral("source_encoding"), source_encoding}};
    }
    return r;
}

} // namespace

SourceRecord sgf_file_record(const QString &path, const QString &decoded_text, const QString &source_encoding,
                             const QString &language_code, const ImportTarget &target, const ImportChoice &choice) {
    // For a single record: resolves the root and the path itself, where the batch run resolves the
    // root just once.
    return file_record(path, resolved(path), target.root ? relative_to(*target.root, path) : QString(), decoded_text,
                       source_encoding, language_code, target, choice);
}

ImportStats import_sgf_files(UnifiedProblemsRepository &repo, const QStringList &paths, const ImportTarget &target,
                             const ImportChoice &choice, const ImportProgress &progress) {
    ImportStats stats;
    stats.files = static_cast<int>(paths.size());
    // Resolved once for the whole run, for the reason given at file_record, and used for each
    // relative path below.
    const std::optional<QDir> root = target.root ? std::optional<QDir>(QDir(resolved(*target.root))) : std::nullopt;
    // The files between two progress reports are stored in one transaction.
    for (qsizetype start = 0; start < paths.size(); start += SGF_FILES_PER_PROGRESS) {
        const qsizetype end = std::min(paths.size(), start + SGF_FILES_PER_PROGRESS);
        QList<SourceRecord> records;
        for (qsizetype i = start; i < end; ++i) {
            const QString &path = paths[i];
            const QString resolved_path = resolved(path);
            const QString relative = root ? root->relativeFilePath(resolved_path) : QString();
            // Recorded before reading, so a read failure cannot keep the file out of the list. A
            // file that vanished since the search is left out.
            if (root && QFileInfo::exists(path)) stats.seen << relative;
            try {
                const DecodedSgf decoded = read_sgf_file(path);
                records << file_record(path, resolved_path, relative, decoded.text, decoded.source_encoding,
                                       decoded.language_code, target, choice);
            } catch (const std::exception &) {
                // The failed file adds no record, so records may be shorter than the block, or
                // empty.
                ++stats.rejected;
            }
        }
        QList<RecordImportResult> results;
        try {
            results = repo.import_records(records, target.source_name, QStringLiteral("archive"),
                                          folder_metadata(target), choice.force_reprocess);
        } catch (const core::ConnectionError &e) {
            // Earlier blocks are already stored, so the message counts from the start of this one:
            // if the second block of 60 files fails, start is 25 and "35 of 60 files were not
            // imported". The exception ends the run, and the counters are not returned.
            throw core::ConnectionError(QStringLiteral("%1\n%2 of %3 files were not imported.")
                                            .arg(e.message())
                                            .arg(paths.size() - start)
                                            .arg(paths.size()));
        }
        // A result without an outcome is a record the repository did not accept.
        for (const RecordImportResult &result : results) {
            if (result.outcome) count(stats, *result.outcome);
            else ++stats.rejected;
        }
        // end is the number of files handled so far, rejected ones included.
        if (progress) progress(static_cast<int>(end), stats.files, stats);
    }
    return stats;
}

ImportStats _import_dgr_families(UnifiedProblemsRepository &repo, const QList<dgr::DgrFamily> &families,
                                 const ImportTarget &target, const ImportChoice &choice,
                                 const ImportProgress &progress) {
    ImportStats stats;
    stats.families = static_cast<int>(families.size());
    // Summed up front, so files is the full total from the first report on. Two families of 3 and
    // 1 files give files 4 and families 2, while the outcome counters count families.
    for (const dgr::DgrFamily &family : families) stats.files += static_cast<int>(family.files.size());
    for (int i = 0; i < families.size(); ++i) {
        const dgr::DgrFamily &family = families[i];
        try {
            SourceRecord r;
            // Built first because region_for may have to infer the region from this text.
            r.raw_sgf = dgr::dgr_family_to_sgf(family);
            r.source_code = target.source_code;
            r.region_kind = region_for(choice, r.raw_sgf);
            // family.key is used as a path. With no root, a key of /p/a.dgr gives that path as id
            // and /p as parent; with a root, the id is relative and the parent is the root as
            // given.
            r.external_id = target.root ? relative_to(*target.root, family.key) : resolved(family.key);
            r.parent_external_id = target.root ? *target.root : QFileInfo(resolved(family.key)).absolutePath();
            r.source_url = QUrl::fromLocalFile(resolved(family.key)).toString();
            r.extract_sgf_text = false;
            classify(r, choice);
            stats.seen << r.external_id;
            QJsonArray names;
            for (const QString &file_path : family.files) {
                QFile file(file_path);
                // One file that cannot be opened rejects the whole family: the exception leaves
                // before import_record, so no record with part of its attachments is stored.
                if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read a family file");
                const QString name = QFileInfo(file_path).fileName();
                r.attachments << SourceAttachment{name, file.readAll(), QStringLiteral("application/x-dgr")};
                names << name;
            }
            r.raw_payload = {{QStringLiteral("filename"), QFileInfo(family.key).fileName()},
                             {QStringLiteral("relative_path"), r.external_id},
                             {QStringLiteral("dgr_files"), names}};
            count(stats, repo.import_record(r, target.source_name, QStringLiteral("archive"), folder_metadata(target),
                                            choice.force_reprocess));
        } catch (const std::exception &) {
            ++stats.rejected;
        }
        // Stands outside the try block, so a rejected family is reported as well.
        if (progress) progress(i + 1, stats.families, stats);
    }
    return stats;
}

QString sgf_stats_text(const ImportStats &s) {
    // Each arg call fills the lowest number still open, so the calls must stay in the order of the
    // markers; the same holds for the texts below.
    return QStringLiteral("New: %1\nLinked to existing: %2\nSkipped unchanged: %3\nRejected: %4\n"
                          "Moved orphan problems to Trash: %5")
        .arg(s.created)
        .arg(s.linked)
        .arg(s.skipped)
        .arg(s.rejected)
        .arg(s.orphans);
}

QString batch_sgf_stats_text(const ImportStats &s) {
    // Adds the file total and the pruned rows, which only a batch run can have.
    return QStringLiteral("Files: %1\nNew problems: %2\nLinked to existing: %3\nSkipped unchanged: %4\nRejected: %5\n"
                          "Removed stale source rows: %6\nMoved orphan problems to Trash: %7")
        .arg(s.files)
        .arg(s.created)
        .arg(s.linked)
        .arg(s.skipped)
        .arg(s.rejected)
        .arg(s.removed)
        .arg(s.orphans);
}

QString _dgr_stats_text(const ImportStats &s) {
    // Serves both the batch and the chosen files. New, linked, skipped and rejected add up to the
    // families, not to the files.
    return QStringLiteral("DGR files: %1\nProblem families: %2\nNew problems: %3\nLinked to existing: %4\n"
                          "Skipped unchanged: %5\nRejected: %6\nRemoved stale source rows: %7\n"
                          "Moved orphan problems to Trash: %8")
        .arg(s.files)
        .arg(s.families)
        .arg(s.created)
        .arg(s.linked)
        .arg(s.skipped)
        .arg(s.rejected)
        .arg(s.removed)
        .arg(s.orphans);
}

QString batch_progress_text(const QString &prefix, int index, int total, const ImportStats &s) {
    // Linked items are not shown, so the figures may add up to less than the index: at 25/60 with
    // 3 new, 18 skipped and 1 rejected, the other 3 were linked.
    return QStringLiteral("%1: %2/%3, %4 new, %5 skipped, %6 rejected")
        .arg(prefix)
        .arg(index)
        .arg(total)
        .arg(s.created)
        .arg(s.skipped)
        .arg(s.rejected);
}

} // namespace eklo::problems
