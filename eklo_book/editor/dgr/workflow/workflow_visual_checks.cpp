/*
 * Decides which similarity scores of DGR files still count, keeps them beside the mapping file,
 * and uses them to sort and flag sources. mapping_entry turns a file name into its page and
 * position, and current_score builds on it, so the sidecar, the review list and the similarity
 * sort agree on what a usable score is. Scores travel from write_scores_sidecar through
 * read_scores_sidecar, which checks only their form, to saved_visual_results, which tests them
 * against the present mapping and file content. Separately, frame_crop cuts one frame out of a
 * page image and compare_assignment scores a file against such a crop.
 */
#include "eklo_book/editor/dgr/workflow/workflow_visual_checks.h"

#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"
#include "eklo_book/editor/dgr/mapping/dgr_visual_batch.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_recognition/dgr_visual_match.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace eklo::book::editor::dgr_workflows {

namespace {

// Names read from a sidecar are joined to a folder, so one holding a slash, a backslash or just
// dots could lead to another directory; these and empty names are refused.
bool bare_name(const QString &name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\');
}

// Shortest text that reads back as the same double, kept recognisable as a real number: 1 becomes
// "1.0", while 0.85 and 1e-05 stay as they are. The tests for n and i leave nan and inf without a
// suffix.
QString number_text(double v) {
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u'n') && !s.contains(u'i')) s += QStringLiteral(".0");
    return s;
}

QString quoted(const QString &text) {
    QString out;
    core::append_json_string(out, text, true);
    return out;
}

// Yields a score only if the file has a mapping entry, a result is current for that path and
// entry, and the result carries a score and no error. Callers can therefore treat an empty value
// as "nothing to compare" whatever the cause.
std::optional<double> current_score(const QHash<QString, dgr::VisualResult> &results, const WorkflowSource &source,
                                    const SourceMapping &mapping) {
    const auto entry = mapping_entry(mapping, source.file_name());
    if (!entry) return std::nullopt;
    const auto result = dgr::current_result(results, source.path, *entry);
    if (!result || result->error || !result->score) return std::nullopt;
    return result->score;
}

} // namespace

std::optional<dgr::FrameEntry> mapping_entry(const SourceMapping &mapping, const QString &name) {
    // Mapping keys that begin with an underscore are not taken as file names, even if their value
    // looks like an entry.
    if (name.startsWith(u'_')) return std::nullopt;
    const auto found = mapping.constFind(name);
    if (found == mapping.constEnd()) return std::nullopt;
    const QVariantMap entry = found->toMap();
    dgr::FrameEntry out;
    // Each toInt resets ok, so page and position are judged separately. An entry with a valid page
    // and no position is still returned, with position empty; only when both fail is there no
    // entry. Callers that need both must test both.
    bool ok = false;
    const int page = entry.value(QStringLiteral("page")).toInt(&ok);
    if (ok) out.page = page;
    const int position = entry.value(QStringLiteral("position")).toInt(&ok);
    if (ok) out.position = position;
    if (!out.page && !out.position) return std::nullopt;
    return out;
}

QHash<QString, dgr::VisualResult> saved_visual_results(const QString &folder, const SourceMapping &mapping,
                                                       const SavedScores &saved,
                                                       const std::optional<QMap<QString, QString>> &source_paths) {
    QHash<QString, dgr::VisualResult> out;
    for (auto it = saved.records.begin(); it != saved.records.end(); ++it) {
        const QString &name = it.key();
        if (!bare_name(name)) continue;
        // A path given for the name wins over the folder, which lets sources lie outside it; names
        // without one fall back to the folder.
        const QString path = source_paths && source_paths->contains(name) ? source_paths->value(name)
                                                                          : QDir(folder).filePath(name);
        const auto entry = mapping_entry(mapping, name);
        // An empty optional is unequal to any int, so an entry lacking its page or position
        // matches no saved record. This test and the one for a missing digest come before the file
        // is read, which spares hashing files whose score is already out.
        if (!entry || entry->page != it->page || entry->position != it->position) continue;
        const QString want = saved.hashes.value(name);
        if (want.isEmpty()) continue;
        QString have;
        try {
            have = dgr::digest(path);
        } catch (const std::exception &) {
            // A file that cannot be hashed loses just its own saved score; the other records are
            // still examined.
            continue;
        }
        if (have != want) continue;
        // The key is made from the present path and entry, not taken from the sidecar, so a
        // restored result looks like one just computed for this assignment.
        const auto key = dgr::assignment_key(path, *entry);
        if (!key) continue;
        dgr::VisualResult r;
        r.key = *key;
        r.score = it->score;
        out.insert(name, r);
    }
    return out;
}

QString scores_sidecar_path(const QString &mapping_file) { return mapping_file + QStringLiteral(".scores.json"); }

void write_scores_sidecar(const QString &mapping_file, const QList<WorkflowSource> &sources,
                          const SourceMapping &mapping, const QHash<QString, dgr::VisualResult> &results) {
    QStringList records, hashes;
    for (const WorkflowSource &source : sources) {
        const QString name = source.file_name();
        const auto entry = mapping_entry(mapping, name);
        const auto score = current_score(results, source, mapping);
        if (!entry || !score) continue;
        // Both lists are appended to only after the digest succeeds, so a source appears in
        // records and hashes together or in neither. A record without its hash would be ignored
        // when the scores are restored.
        QString hash;
        try {
            hash = dgr::digest(source.path);
        } catch (const std::exception &) {
            continue;
        }
        records << QStringLiteral("    %1: {\n      \"entry\": {\n        \"page\": %2,\n        \"position\": %3\n"
                                  "      },\n      \"score\": %4\n    }")
                       .arg(quoted(name))
                       .arg(entry->page.value_or(0))
                       .arg(entry->position.value_or(0))
                       .arg(number_text(*score));
        hashes << QStringLiteral("    %1: %2").arg(quoted(name), quoted(hash));
    }
    // An empty list becomes "{}" on one line, so the sidecar stays valid JSON when no source has a
    // score.
    const auto block = [](const QStringList &items) {
        return items.isEmpty() ? QStringLiteral("{}")
                               : QStringLiteral("{\n") + items.join(QStringLiteral(",\n")) + QStringLiteral("\n  }");
    };
    // The two-argument arg fills both places in one pass, so a percent sign and digit inside the
    // records text is not mistaken for the second place.
    const QString text = QStringLiteral("{\n  \"records\": %1,\n  \"hashes\": %2\n}")
                             .arg(block(records), block(hashes));
    const QString target = scores_sidecar_path(mapping_file);
    // Two saves at once must not share one temporary file.
    const QString temp = mapping_file +
                         QStringLiteral(".scores.%1.tmp").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    QFile f(temp);
    // Flushing before the replace brings buffered write errors to light while the old sidecar is
    // still in place. On failure the partial temporary file is removed and the error thrown.
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.flush()) {
        f.remove();
        throw core::OSError(QStringLiteral("cannot write %1").arg(temp));
    }
    f.close();
    try {
        // Both names extend the mapping file's path, so the temporary file is in the target's
        // directory. If the replace fails, the temporary file is deleted and the same exception
        // goes on to the caller.
        core::replace_file(temp, target);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}

SavedScores read_scores_sidecar(const QString &mapping_file) {
    const QByteArray bytes = core::read_file_bytes(scores_sidecar_path(mapping_file));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Malformed JSON gives a null document, so it ends in this error too, as does a top-level
    // array.
    if (!doc.isObject()) throw core::ValueError(QStringLiteral("scores sidecar is not a JSON object"));
    SavedScores out;
    const QJsonObject records = doc.object().value(QStringLiteral("records")).toObject();
    for (auto it = records.begin(); it != records.end(); ++it) {
        const QJsonObject record = it.value().toObject();
        const QJsonObject entry = record.value(QStringLiteral("entry")).toObject();
        // A record whose score is missing or not a number is dropped alone. A missing page or
        // position is read as 0 instead, and a hash that is not a string becomes empty, which
        // saved_visual_results later skips.
        if (!record.value(QStringLiteral("score")).isDouble()) continue;
        out.records.insert(it.key(), SavedScore{entry.value(QStringLiteral("page")).toInt(),
                                                entry.value(QStringLiteral("position")).toInt(),
                                                record.value(QStringLiteral("score")).toDouble()});
    }
    const QJsonObject hashes = doc.object().value(QStringLiteral("hashes")).toObject();
    for (auto it = hashes.begin(); it != hashes.end(); ++it) out.hashes.insert(it.key(), it.value().toString());
    return out;
}

QStringList review_candidates(const QList<WorkflowSource> &sources, const SourceMapping &mapping,
                              const QHash<QString, dgr::VisualResult> &results, double threshold) {
    QStringList out;
    for (const WorkflowSource &source : sources) {
        const auto score = current_score(results, source, mapping);
        // The comparison is strict: a score equal to the threshold is not listed, and neither is a
        // source without a current score.
        if (score && *score < threshold) out << source.path;
    }
    return out;
}

QList<int> sorted_source_indices(const QList<WorkflowSource> &sources, const SourceMapping &mapping,
                                 const QHash<QString, dgr::VisualResult> &results, const QString &column,
                                 bool descending) {
    // Sources are split first so that the comparison may dereference their keys unchecked. For
    // target a source needs both page and position; for group and file name order none is set
    // aside.
    QList<int> keyed, rest;
    for (int i = 0; i < sources.size(); ++i) {
        const WorkflowSource &s = sources[i];
        bool has = true;
        if (column == u"target") {
            const auto e = mapping_entry(mapping, s.file_name());
            has = e && e->page && e->position;
        } else if (column == u"similarity") {
            has = current_score(results, s, mapping).has_value();
        }
        (has ? keyed : rest).append(i);
    }
    // Valid only for indices in keyed, since target and similarity dereference optionals here. Any
    // column name not tested below sorts by file name in natural order.
    const auto less = [&](int a, int b) {
        const WorkflowSource &x = sources[a], &y = sources[b];
        if (column == u"target") {
            const auto ex = *mapping_entry(mapping, x.file_name()), ey = *mapping_entry(mapping, y.file_name());
            return std::pair(*ex.page, *ex.position) < std::pair(*ey.page, *ey.position);
        }
        if (column == u"group") return std::pair(x.number, x.group) < std::pair(y.number, y.group);
        if (column == u"similarity") return *current_score(results, x, mapping) < *current_score(results, y, mapping);
        return natural_less(x.file_name(), y.file_name());
    };
    // Descending swaps the arguments instead of reversing the result, so ties keep source order
    // both ways. With scores 0.9, 0.5, none and 0.9 for indices 0 to 3, ascending gives 1, 0, 3, 2
    // and descending gives 0, 3, 1, 2.
    std::stable_sort(keyed.begin(), keyed.end(), [&](int a, int b) { return descending ? less(b, a) : less(a, b); });
    return keyed + rest;
}

QList<VisualJob> check_range(const QList<VisualJob> &jobs, const QString &mode, const std::optional<QString> &selected,
                             const std::optional<int> &count) {
    if (mode == u"all") return jobs;
    // Without a selection the loop does not run and from stays -1, giving the same error as a name
    // that is not among the jobs. Matching is by file name, and the first match wins.
    int from = -1;
    for (int i = 0; i < jobs.size() && selected; ++i)
        if (QFileInfo(jobs[i].path).fileName() == *selected) {
            from = i;
            break;
        }
    if (from < 0) throw core::ValueError(QStringLiteral("Select an assigned DGR row first."));
    if (mode == u"rest") return jobs.mid(from);
    if (!count || *count < 1) throw core::ValueError(QStringLiteral("Enter a positive number of assigned rows."));
    // With five jobs and the third selected, from is 2 and left is 3: a count of 3 returns the
    // last three jobs, a count of 4 throws instead of being cut short.
    const int left = int(jobs.size()) - from;
    if (*count > left)
        throw core::ValueError(QStringLiteral("Only %1 assigned rows remain from the selection.").arg(left));
    return jobs.mid(from, *count);
}

AssignmentComparison compare_assignment(const cv::Mat &crop, const Placement &item, const QString &path,
                                        const std::vector<double> &diameters) {
    const dgr::PreparedCrop prepared = dgr::prepare_crop(crop, item, diameters, true);
    // The ranges and size come from the prepared crop, so the file is read for the same part of
    // the board that the crop shows. Both sides must come from one preparation for the scores to
    // mean anything.
    const recognition::VisibleCells cells = recognition::read_visible(path, prepared.ranges, prepared.size);
    const recognition::CompareResult r = recognition::compare(prepared.normalized, cells,
                                                              prepared.diameter.value_or(0.9));
    return {r.score, r.structure, r.detail};
}

cv::Mat frame_crop(const cv::Mat &page_image, const Placement &item) {
    // All four box values are needed, so one missing value rejects the placement before any is
    // dereferenced.
    for (const auto &v : item.box)
        if (!v) throw core::ValueError(QStringLiteral("No saved diagram rectangle"));
    // Box values are scaled by 3.0 to match the rendering of the page. A box of 10.2, 20, 50.4, 60
    // gives x 31 to 151 and y 60 to 180, a crop of 120 by 120 pixels.
    const auto px = [](double points) { return int(std::nearbyint(points * 3.0)); };
    const int x0 = std::clamp(px(*item.box[0]), 0, page_image.cols),
              x1 = std::clamp(px(*item.box[2]), 0, page_image.cols);
    const int y0 = std::clamp(px(*item.box[1]), 0, page_image.rows),
              y1 = std::clamp(px(*item.box[3]), 0, page_image.rows);
    // Clamping keeps the rectangle inside the image, as OpenCV requires. A box wholly outside the
    // page collapses to zero width or height there and is caught here.
    if (x1 <= x0 || y1 <= y0) throw core::ValueError(QStringLiteral("Empty diagram crop"));
    // The clone owns its pixels; a bare sub-matrix would share them with the page image, and
    // changes to either would show in both.
    return page_image(cv::Rect(x0, y0, x1 - x0, y1 - y0)).clone();
}

} // namespace eklo::book::editor::dgr_workflows
