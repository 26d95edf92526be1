/*
 * Cuts SGF files into a top and a bottom part and imports the chosen parts as problem records.
 * collect_split_rows reads and splits the files into rows, counting empty parts and listing files
 * that fail. import_split_rows takes indices into such rows, finds the folder common to the chosen
 * files and has split_part_record build one record for each part. One failing file or part does
 * not stop the others. The remaining functions word the status, the heading and the messages from
 * those counts.
 */
#include "eklo_problems/unified_editor/split_imports.h"

#include "eklo_problems/ingest/problem_normalization.h"
#include "eklo_problems/ingest/sgf_file.h"
#include "eklo_problems/ingest/unified_problems_repository.h"
#include "eklo_problems/unified_editor/unified_editor_support.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace eklo::problems {

namespace {

// canonicalFilePath is empty for a file that does not exist, so the absolute path stands in. Links
// are resolved before the folder is taken, giving the folder of the real file.
QString resolved_folder(const QString &path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return QFileInfo(canonical.isEmpty() ? info.absoluteFilePath() : canonical).absolutePath();
}

QString resolved_file(const QString &path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

QString direction(const HorizontalSplit &part) { return part.name.toLower(); }

} // namespace

SplitRows collect_split_rows(const QStringList &paths) {
    SplitRows out;
    for (const QString &path : paths) {
        try {
            const DecodedSgf decoded = read_sgf_file(path);
            // Both parts are made before either is appended, so a file that fails to read or split
            // adds an error and no rows.
            const auto [top, bottom] = split_sgf_horizontally(decoded.text);
            for (const HorizontalSplit &part : {top, bottom}) {
                // Only a part with neither setup stones nor moves is dropped; one with just one of
                // them stays and gets "Check empty part" as its status.
                if (part.setup_count == 0 && part.move_count == 0) {
                    ++out.empty;
                    continue;
                }
                // Each row carries the text of the whole file next to its own part, because the
                // record stores both.
                out.rows.append({path, decoded.text, decoded.source_encoding, decoded.language_code, part});
            }
        } catch (const std::exception &e) {
            out.errors << QFileInfo(path).fileName() + QStringLiteral(": ") + QString::fromUtf8(e.what());
        }
    }
    return out;
}

// Five setup stones and no moves give "Check empty part"; "Ready" needs at least one of each.
QString split_part_status(const HorizontalSplit &part) {
    return part.setup_count > 0 && part.move_count > 0 ? QStringLiteral("Ready") : QStringLiteral("Check empty part");
}

QString no_split_parts_message(const SplitRows &rows) {
    QString out = QStringLiteral("No non-empty problem parts were found.");
    if (rows.empty > 0) out += QStringLiteral("\n\nEmpty parts skipped: %1.").arg(rows.empty);
    // At most twelve errors are listed, which keeps the message short when a large folder fails.
    if (!rows.errors.isEmpty()) out += QStringLiteral("\n\n") + rows.errors.mid(0, 12).join(u'\n');
    return out;
}

QString split_head_line(int empty_count, int error_count) {
    QString out = QStringLiteral("Each SGF is split at the horizontal midline. Select the parts to import. B[zz] and "
                                 "W[zz] are discarded as separators.");
    if (empty_count) out += QStringLiteral("  Empty parts skipped: %1.").arg(empty_count);
    if (error_count) out += QStringLiteral("  Files rejected while reading: %1.").arg(error_count);
    return out;
}

QString split_common_parent(const QStringList &paths) {
    QStringList folders;
    for (const QString &p : paths) {
        const QString f = resolved_folder(p);
        if (!folders.contains(f)) folders << f;
    }
    if (folders.isEmpty()) return {};
    // Compared by whole path components, not by characters: /a/book1 and /a/book2 have /a in
    // common, not /a/book.
    QStringList common = folders.first().split(u'/');
    for (const QString &f : folders.mid(1)) {
        const QStringList parts = f.split(u'/');
        int n = 0;
        while (n < common.size() && n < parts.size() && common[n] == parts[n]) ++n;
        common = common.mid(0, n);
    }
    const QString joined = common.join(u'/');
    // An absolute path starts with an empty component: /a and /b share only that one, which joins
    // to an empty text and means the root.
    if (joined.isEmpty() && folders.first().startsWith(u'/')) return QStringLiteral("/");
    // Nothing in common, as with folders on two Windows drives, falls back to the folder of the
    // first file.
    return joined.isEmpty() ? folders.first() : joined;
}

SourceRecord split_part_record(const SplitRow &row, const QString &common_parent, const ImportChoice &choice) {
    const QString file = resolved_file(row.path);
    const QString relative_raw = QDir(common_parent).relativeFilePath(file);
    // A file outside common_parent gives a path starting with ".." or, on another drive, an
    // absolute one; the bare file name is used then.
    const QString relative = relative_raw.startsWith(QStringLiteral("..")) || QDir::isAbsolutePath(relative_raw)
                                 ? QFileInfo(file).fileName()
                                 : relative_raw;
    const QString dir = direction(row.part);
    SourceRecord r;
    r.source_code = _archive_source_code(QStringLiteral("split_sgf"), common_parent);
    // The part's name is added because both parts share one file, as in sub/x.sgf followed by #
    // and the name in lower case. The path keeps forward slashes here, while the payload has
    // native separators.
    r.external_id = relative + u'#' + dir;
    r.parent_external_id = common_parent;
    r.raw_sgf = row.part.sgf;
    r.region_kind = infer_problem_region(row.part.sgf);
    r.source_url = QUrl::fromLocalFile(file).toString() + u'#' + dir;
    r.rating = choice.rating;
    r.rating_uncertain = choice.rating_uncertain;
    r.problem_type = choice.problem_type;
    r.problem_goal = choice.problem_goal;
    r.language_code = row.language_code;
    // original_sgf is the text of the whole file, whereas raw_sgf above holds this part alone.
    r.raw_payload = {{QStringLiteral("filename"), QFileInfo(file).fileName()},
                     {QStringLiteral("relative_path"), QDir::toNativeSeparators(relative)},
                     {QStringLiteral("source_encoding"), row.source_encoding},
                     {QStringLiteral("split_direction"), dir},
                     {QStringLiteral("split_method"), QStringLiteral("horizontal_midline")},
                     {QStringLiteral("original_sgf"), row.text}};
    return r;
}

ImportStats import_split_rows(UnifiedProblemsRepository &repo, const QList<SplitRow> &rows, const QList<int> &chosen,
                              const ImportChoice &choice) {
    QStringList paths;
    // Each entry of chosen must be a valid index into rows. A file with both parts chosen appears
    // twice, which split_common_parent evens out.
    for (int i : chosen) paths << rows[i].path;
    // Depends on the chosen rows only, so a file's relative path can differ between imports: x.sgf
    // in /p/a is x.sgf when chosen alone, but a/x.sgf together with a file from /p/b.
    const QString parent = split_common_parent(paths);
    const QString name = QStringLiteral("Split SGF — ") + _short_source_path(parent, 1);
    const QJsonObject metadata{{QStringLiteral("folder"), parent},
                               {QStringLiteral("transform"), QStringLiteral("horizontal split")}};
    ImportStats stats;
    for (int i : chosen) {
        try {
            const ImportOutcome outcome = repo.import_record(split_part_record(rows[i], parent, choice), name,
                                                             QStringLiteral("archive"), metadata,
                                                             choice.force_reprocess);
            // Exactly one counter goes up for each chosen part, so the four add up to the number
            // chosen. An outcome neither created nor skipped counts as linked.
            if (outcome.created) ++stats.created;
            else if (outcome.skipped) ++stats.skipped;
            else ++stats.linked;
        } catch (const std::exception &) {
            ++stats.rejected;
        }
    }
    return stats;
}

QString split_summary_text(int selected, const ImportStats &s, int empty_count, int error_count) {
    // The inserted values are all numbers, so none can bring in a % marker that a later arg call
    // would replace.
    QString out = QStringLiteral("Selected parts: %1\nNew problems: %2\nLinked to existing: %3\nSkipped unchanged: %4\n"
                                 "Rejected: %5\nEmpty parts skipped: %6")
                      .arg(selected)
                      .arg(s.created)
                      .arg(s.linked)
                      .arg(s.skipped)
                      .arg(s.rejected)
                      .arg(empty_count);
    if (error_count) out += QStringLiteral("\nFiles rejected before preview: %1").arg(error_count);
    return out;
}

} // namespace eklo::problems
