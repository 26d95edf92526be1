// Analysis of the workflow form into sources, frames and proposals, and the review list built
// from them. Nothing here writes to the book or to source files.
#include "eklo_book/editor/dgr/dgr_drag_order.h"
#include "eklo_book/editor/dgr_filename_templates.h"
#include "eklo_book/editor/dgr_sequence_import.h"
#include "eklo_book/editor/dgr_workflow_context.h"
#include "eklo_book/editor/dgr_workflow_dialog.h"
#include "eklo_book/editor/dgr_workflow_scope.h"
#include "eklo_core/errors.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace eklo::book::editor::dgr_workflows {
namespace {

// Shared by range_number and the order check in analyze, so a non-number and a reversed range give
// the same message.
const QString VALID_RANGE = QStringLiteral("Enter a valid range.");

// toInt reports 0 for text it cannot read, such as an empty field or "3a", so the flag is tested
// and the text refused. Zero and negative numbers pass here; analyze checks the bounds.
int range_number(const QString &text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok) throw core::ValueError(VALID_RANGE);
    return value;
}

QString frame_text(const Frame &frame) { return QStringLiteral("p%1 / #%2").arg(frame.first).arg(frame.second); }

// Row id of a frame that has no listed source: page 12, position 3 gives "frame:12:3". Source rows
// use their plain index in sources_ instead, so the prefix keeps the two kinds apart. row_frame
// reads this form back, and both must change together.
QString frame_row(const Frame &frame) { return QStringLiteral("frame:%1:%2").arg(frame.first).arg(frame.second); }

// An empty result is the normal answer for a source row: "4" splits into one part, not three.
// show_source and reorder_dgr use this to tell which kind of row they were given.
std::optional<Frame> row_frame(const QString &row) {
    const QStringList parts = row.split(QLatin1Char(':'));
    if (parts.size() != 3 || parts[0] != QLatin1String("frame")) return std::nullopt;
    bool page_ok = false, position_ok = false;
    const Frame frame{parts[1].toInt(&page_ok), parts[2].toInt(&position_ok)};
    if (!page_ok || !position_ok) return std::nullopt;
    return frame;
}

// A missing setting or one that is not an array gives an empty list, because toArray then returns
// an empty array.
QStringList string_list(const QJsonValue &value) {
    QStringList out;
    for (const QJsonValue &item : value.toArray()) out << item.toString();
    return out;
}

// The reference diagrams of a tasks folder as sources of group 0.
QList<WorkflowSource> reference_records(const QString &folder) {
    // Takes the digits that stand directly before the extension: "Ref-012.dgr" gives 12, while
    // "12a.dgr" does not match and gets number 0.
    static const QRegularExpression digits(QStringLiteral(R"((\d+)\.dgr$)"), QRegularExpression::CaseInsensitiveOption);
    QList<WorkflowSource> out;
    for (const QString &path : reference_sources(folder)) {
        WorkflowSource source;
        source.path = path;
        source.group = 0;
        const QRegularExpressionMatch match = digits.match(QFileInfo(path).fileName());
        source.number = match.hasMatch() ? match.captured(1).toInt() : 0;
        source.kind = QStringLiteral("reference");
        out << source;
    }
    return out;
}

// Chapter c's file n takes the n-th frame from the chapter's start page up to the next chapter's.
SourceMapping chapter_number_proposals(const QList<WorkflowSource> &sources, const QList<BookTarget> &frames,
                                       const ChapterStarts &starts) {
    SourceMapping out;
    const QList<BookTarget> ordered = dgr_sequence_import::in_frame_order(frames);
    for (const WorkflowSource &source : sources) {
        // Number 0 is what analyze gives a file entry without a number, so such files get no
        // proposal here, nor do files of a chapter whose start page is unknown.
        if (!starts.contains(source.group) || source.number < 1) continue;
        const int start = starts.value(source.group);
        // Ends up as the nearest start page among later chapters. With starts 1 at page 5, 2 at 20
        // and 3 at 31, chapter 1 covers pages 5 to 19, and chapter 3 has no end and runs to the
        // last frame. A later chapter that starts on the same or an earlier page is passed over,
        // so the range cannot be empty or reversed.
        std::optional<int> end;
        for (auto it = starts.begin(); it != starts.end(); ++it)
            if (it.key() > source.group && it.value() > start && (!end || it.value() < *end)) end = it.value();
        int n = 0;
        for (const BookTarget &t : ordered) {
            if (t.page < start || (end && t.page >= *end)) continue;
            // Counts frames across the chapter's pages: file 3 takes the third one, on whatever
            // page it lies. If the chapter has fewer frames than the file's number, the loop runs
            // out and the file gets no proposal.
            if (++n == source.number) {
                out.insert(source.file_name(), QVariantMap{{"page", t.page}, {"position", t.position}});
                break;
            }
        }
    }
    return out;
}

} // namespace

// Analyzes again only when the form differs from the one last analyzed. "output" is taken out of
// both sides first, because analyze does not read it and changing it alone need not cost a new
// analysis.
void DgrWorkflowDialog::ensure_current(bool propose) {
    QMap<QString, QString> form = values();
    form.remove(QStringLiteral("output"));
    if (snapshot_) {
        QMap<QString, QString> last = *snapshot_;
        last.remove(QStringLiteral("output"));
        if (last == form) return;
    }
    analyze(propose);
}

// Works in two stages: it gathers sources, frames and a mapping in local variables, then stores
// them in the members and redraws the list. The range, scope and empty-result checks all come
// before the storing, so sources_, targets_ and ignored_ are not assigned here when one of them
// throws. The folder switch is the exception, since it clears mapping_ early.
void DgrWorkflowDialog::analyze(bool propose) {
    invalidate_visual_checks();
    structure_analysis_.reset();
    const QString kind = mode_kind(active_);
    // Structure mode has its own analysis and leaves before the folder switch and the range check
    // below.
    if (kind == QLatin1String("structure")) {
        analyze_structure_rules();
        take_snapshot();
        remember();
        refresh();
        return;
    }
    const QString folder_text = vars.at("folder").get().trimmed();
    auto [switched, changed] = switch_sequence_folder(active_settings(), folder_text);
    if (changed) {
        set_active_settings(switched);
        // Assignments are keyed by file name without a folder, so old entries would otherwise
        // attach to files of the same name in the new folder.
        mapping_.clear();
        // Replaces the template only if it is one of two known patterns; one the user typed
        // survives the change of folder.
        const QString text = vars.at("template").get().trimmed();
        if (text == FILENAME_TEMPLATES[0] || text == QLatin1String("Seq-{*}.DGR"))
            vars.at("template").set(FILENAME_TEMPLATES[1]);
    }
    remember();
    // Read after the folder switch, which may just have replaced the template.
    const QMap<QString, QString> form = values();
    const int first = range_number(form.value("first")), last = range_number(form.value("last"));
    // Refuses 0, negative pages and reversed ranges: 5 to 3 fails, 4 to 4 is a range of one.
    if (!(1 <= first && first <= last)) throw core::ValueError(VALID_RANGE);
    const QString scope = form.value("scope");
    if (scope == QLatin1String("H2") || scope == QLatin1String("H3"))
        throw core::ValueError(QStringLiteral("H2 and H3 ranges are not built yet. Use H1 or PDF pages."));

    const LoadedTargets loaded = load_all_targets();
    const QString folder = form.value("folder");
    const QString template_text = form.value("template");
    // Decides two things below: a range without source files is accepted, and the mapping may be
    // built from the order of the files instead of from proposals.
    const bool file_order = kind == QLatin1String("chapters") && uses_file_order(template_text);
    QList<WorkflowSource> found;
    QStringList ignored;
    if (kind == QLatin1String("chapters")) {
        const ChapterFiles files = chapter_files(folder, template_text);
        ignored = files.ignored;
        for (auto it = files.groups.begin(); it != files.groups.end(); ++it)
            for (const SourceEntry &entry : it.value()) {
                WorkflowSource source;
                source.path = entry.path;
                source.group = it.key();
                source.number = int(entry.number.value_or(0));
                found << source;
            }
    } else {
        const CollectedSources collected = collect_sources(folder, form.value("pattern"), mapping_);
        found = collected.sources;
        ignored = collected.ignored;
    }
    QList<WorkflowSource> references;
    if (kind == QLatin1String("tasks")) {
        references = reference_records(folder);
        QSet<QString> reference_paths;
        // A reference diagram can also be found by the filename pattern. It is taken out of the
        // ordinary sources and appended again as a reference, so that it is listed once and with
        // group 0.
        for (const WorkflowSource &r : references) reference_paths.insert(r.path);
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [&](const WorkflowSource &s) { return reference_paths.contains(s.path); }),
                    found.end());
        ignored.erase(std::remove_if(ignored.begin(), ignored.end(),
                                     [&](const QString &name) {
                                         // Compares bare file names, so an ignored entry matches
                                         // whether or not it carries a folder.
                                         for (const WorkflowSource &r : references)
                                             if (r.file_name() == QFileInfo(name).fileName()) return true;
                                         return false;
                                     }),
                      ignored.end());
        found << references;
    }
    const Scoped scoped = select_scope(found, loaded.targets, kind, scope, first, last, loaded.starts);
    // Frames are required in each case. Missing sources are tolerated in file order, where refresh
    // can still list the frames as having no file.
    if (scoped.second.isEmpty() || (scoped.first.isEmpty() && !file_order))
        throw core::ValueError(QStringLiteral("The selected range has no matching sources or marked PDF frames."));

    WorkflowSettings record = active_settings();
    // Names that an earlier analysis already listed. They get no new proposal below, so a file
    // left without a frame stays that way instead of being assigned again.
    QStringList seen = string_list(record.value("seen_sources"));
    const bool authoritative = record.value("authoritative_map").toBool();
    const bool saved_sequence = record.value("saved_sequence").toBool();
    SourceMapping mapping = mapping_;
    if (propose) {
        // Rebuilds the whole mapping from the file order, discarding the copy of mapping_.
        // Dragging a row sets both saved_sequence and authoritative_map, after which neither
        // branch runs and the user's order stays.
        if (file_order && !saved_sequence) {
            FileGroups groups;
            for (const WorkflowSource &s : scoped.first) groups[s.group] << SourceEntry{s.number, s.path};
            // With a chapter field in the template the files are laid over all frames of the book
            // using the chapter starts; without one, over the frames of the selected range with no
            // starts.
            const bool chapters = has_chapter_field(template_text);
            mapping = dgr_sequence_import::sequential_file_mapping(groups, chapters ? loaded.starts : ChapterStarts{},
                                                                   chapters ? loaded.targets : scoped.second);
        } else if (!authoritative) {
            SourceMapping proposals = kind == QLatin1String("games")
                                          ? suggest_chapter_mapping(scoped.first, scoped.second, loaded.starts)
                                          : suggest_mapping(scoped.first, scoped.second, kind);
            if (kind == QLatin1String("chapters")) {
                // Inserted over the suggestions, so for a file that has both, the frame counted
                // from its chapter number wins.
                const SourceMapping numbered = chapter_number_proposals(scoped.first, loaded.targets, loaded.starts);
                for (auto it = numbered.begin(); it != numbered.end(); ++it) proposals.insert(it.key(), it.value());
            }
            // Starts with the frames already assigned and grows with each accepted proposal. If
            // two files are proposed for page 7, position 1, the first in source order gets it and
            // the other stays unassigned.
            QSet<Frame> used = assigned_slots(mapping);
            for (const WorkflowSource &s : scoped.first) {
                const QString name = s.file_name();
                // Proposals fill gaps and never replace: a file that was seen before or already
                // has a frame keeps its present state.
                if (!proposals.contains(name) || seen.contains(name) || assignment(mapping, name)) continue;
                const auto frame = assignment(proposals, name);
                if (!frame || used.contains(*frame)) continue;
                mapping.insert(name, proposals.value(name));
                used.insert(*frame);
            }
        }
    }

    // From here on the results go into the members. refresh reads sources_, targets_ and mapping_,
    // so it has to come after them.
    all_targets_ = loaded.targets;
    starts_ = loaded.starts;
    sources_ = scoped.first;
    targets_ = scoped.second;
    mapping_ = mapping;
    ignored_ = ignored;
    target_choices.clear();
    for (const BookTarget &t : targets_)
        target_choices.insert(QStringLiteral("p%1 / #%2  %3").arg(t.page).arg(t.position).arg(t.title), t);
    take_snapshot();
    // The set merges old and new names without duplicates. Names from other ranges stay in it, so
    // going back to such a range does not propose them again.
    std::set<QString> all_seen(seen.begin(), seen.end());
    for (const WorkflowSource &s : sources_) all_seen.insert(s.file_name());
    record = active_settings();
    record.insert("mapping_initialized", true);
    record.insert("seen_sources", QJsonArray::fromStringList(QStringList(all_seen.begin(), all_seen.end())));
    set_active_settings(record);
    remember();
    refresh();

    int reference_count = 0;
    for (const WorkflowSource &s : sources_) reference_count += s.kind == QLatin1String("reference");
    QString text = QStringLiteral("%1 DGR / %2 PDF frames. Outside filename expression: %3. ")
                       .arg(sources_.size())
                       .arg(targets_.size())
                       .arg(ignored.size());
    if (reference_count) text += QStringLiteral("Reference diagrams (manual mapping): %1. ").arg(reference_count);
    if (!ignored.isEmpty()) {
        QStringList names;
        // Names at most eight files to keep the status short; the count before it covers all of
        // them.
        for (const QString &name : ignored.mid(0, 8)) names << QFileInfo(name).fileName();
        text += QStringLiteral("Ignored: ") + names.join(QStringLiteral(", "));
    }
    status_.set(text);
}

// Builds the rows in two passes: first the sources, with or without a frame, then the frames that
// no listed source holds. The selection is read before the rows are cleared and restored by row id
// at the end.
void DgrWorkflowDialog::refresh() {
    const WorkflowSettings record = active_settings();
    const QStringList selection = list_->selection();
    list_->clear_rows();
    // In strict mode the list shows the sequence as a whole: the unresolved filter is off and rows
    // are sorted by frame.
    const bool strict = record.value("saved_sequence").toBool() || (mode_kind(active_) == QLatin1String("chapters") &&
                                                                    uses_file_order(values().value("template")));
    struct Row {
        QString iid;
        QStringList values;
        QString tag;
        std::optional<Frame> frame;
        int order;
    };
    QList<Row> rows;
    QSet<QString> selected_names;
    QSet<Frame> occupied;
    for (qsizetype i = 0; i < sources_.size(); ++i) {
        const WorkflowSource &s = sources_[i];
        selected_names.insert(s.file_name());
        const std::optional<Frame> frame = assignment(mapping_, s.file_name());
        // Recorded before the filter can skip the row. Otherwise a frame whose source is hidden
        // would turn up below as having no file.
        if (frame) occupied.insert(*frame);
        if (unresolved_only.get() && !strict && frame) continue;
        QStringList cells{
            s.file_name(), QStringLiteral("%1 / %2").arg(s.group).arg(s.number), frame ? frame_text(*frame) : QString(),
            frame ? QStringLiteral("Assigned") : QStringLiteral("Needs mapping"), QString::fromUtf8("\u2014")};
        QString style, type;
        if (frame) {
            // A file may be assigned to a frame outside the selected range; then no target
            // matches, and style and type stay empty.
            for (const BookTarget &t : targets_)
                if (t.page == frame->first && t.position == frame->second) std::tie(style, type) = option_columns(t);
        }
        cells << style << type;
        // The id is the index in sources_, not the place in the list, so it stays correct when
        // rows are filtered or sorted. selected_source, reorder_dgr and show_source turn it back
        // into a source.
        rows << Row{QString::number(i), cells, frame ? QStringLiteral("mapped") : QStringLiteral("unmapped"), frame,
                    int(i)};
    }
    // Frames held by files that are not among the current sources, so that they are not reported
    // as free. Keys with a leading underscore are not treated as file names.
    QMap<Frame, QString> elsewhere;
    for (auto it = mapping_.begin(); it != mapping_.end(); ++it) {
        if (it.key().startsWith(QLatin1Char('_')) || selected_names.contains(it.key())) continue;
        if (const auto frame = assignment(mapping_, it.key())) elsewhere.insert(*frame, it.key());
    }
    for (const BookTarget &t : targets_) {
        const Frame frame{t.page, t.position};
        if (occupied.contains(frame)) continue;
        const QString other = elsewhere.value(frame);
        const auto [style, type] = option_columns(t);
        rows << Row{
            frame_row(frame),
            {other.isEmpty() ? QString::fromUtf8("\u2014") : other, QString(), frame_text(frame),
             other.isEmpty() ? QStringLiteral("No DGR file") : QStringLiteral("Assigned file not in selected sources"),
             QString::fromUtf8("\u2014"), style, type},
            QStringLiteral("unmapped"),
            frame,
            int(rows.size())};
    }
    if (strict)
        std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
            // Assigned rows come first in frame order. Two rows without a frame compare as equal,
            // and the stable sort keeps them in source order at the end.
            if (a.frame && b.frame) return *a.frame < *b.frame;
            return a.frame.has_value() && !b.frame.has_value();
        });
    for (const Row &row : rows) list_->insert("", -1, row.iid, QString(), row.values, {row.tag});
    QStringList again;
    // Rows can disappear between two refreshes, for example when a frame gets a source, so ids
    // that no longer exist are left out.
    for (const QString &iid : selection)
        if (list_->exists(iid)) again << iid;
    if (!again.isEmpty()) list_->selection_set(again, toolkit::Notify::No);
}

WorkflowSource DgrWorkflowDialog::selected_source() const {
    const QStringList rows = list_->selection();
    if (rows.isEmpty()) throw core::ValueError(QStringLiteral("Select a source DGR."));
    bool ok = false;
    // Only the first selected row counts. An id such as "frame:12:3" is not a number, which is how
    // a row without a file is recognized.
    const int index = rows.front().toInt(&ok);
    if (!ok || index < 0 || index >= sources_.size())
        throw core::ValueError(QStringLiteral("This frame has no DGR file in the selected folder."));
    return sources_[index];
}

// Moves the file of one row to the frame of another and marks the result as the user's own order.
// The change is made on a separate model and copied to mapping_ only if move_assignment reports
// success.
void DgrWorkflowDialog::reorder_dgr(const QString &source_row, const QString &target_row) {
    // Row ids are indexes into the sources of the last analysis, so a form changed since then
    // could make the ids belong to another range or folder.
    if (!snapshot_ || *snapshot_ != values())
        throw core::ValueError(QStringLiteral("Analyze the current range before dragging DGR files."));
    bool ok = false;
    const int index = source_row.toInt(&ok);
    if (!ok || index < 0 || index >= sources_.size())
        throw core::ValueError(QStringLiteral("Select a row containing a DGR file."));
    std::optional<Frame> destination = row_frame(target_row);
    // Dropping on a source row means the frame assigned to that source. If it has none there is no
    // destination, and the drag ends without a message.
    if (!destination) {
        const int target_index = target_row.toInt(&ok);
        if (ok && target_index >= 0 && target_index < sources_.size())
            destination = assignment(mapping_, sources_[target_index].file_name());
    }
    if (!destination) return;
    const QString name = sources_[index].file_name();
    std::vector<dgr::MappingTarget> frames(targets_.begin(), targets_.end());
    std::vector<dgr::Slot> scope_slots;
    for (const BookTarget &t : targets_) scope_slots.emplace_back(t.page, t.position);
    dgr::MappingState model(frames, QJsonObject::fromVariantMap(mapping_));
    if (!dgr::move_assignment(model, *destination, assignment(mapping_, name), name, scope_slots)) return;
    mapping_ = model.data().toVariantMap();
    WorkflowSettings record = active_settings();
    // The first flag stops analyze from adding proposals, the second from rebuilding the file
    // order; the second also puts refresh into strict mode.
    record.insert("authoritative_map", true);
    record.insert("saved_sequence", true);
    // A move can shift other files too, so all files that now have a frame are marked as manual,
    // not just the dragged one.
    std::set<QString> manual;
    for (const QString &n : string_list(record.value("manual_sources"))) manual.insert(n);
    for (auto it = mapping_.begin(); it != mapping_.end(); ++it)
        if (!it.key().startsWith(QLatin1Char('_')) && assignment(mapping_, it.key())) manual.insert(it.key());
    record.insert("manual_sources", QJsonArray::fromStringList(QStringList(manual.begin(), manual.end())));
    set_active_settings(record);
    // The plan and visual results belong to the mapping before the move and are dropped with it.
    plan_.reset();
    drop_visual_results();
    remember();
    refresh();
    // The move leaves sources_ alone, so the id still means the same file although its row may
    // have moved. saved_sequence is already set, so the unresolved filter cannot hide it.
    list_->selection_set({source_row}, toolkit::Notify::No);
    show_source();
    status_.set(
        QStringLiteral("DGR position changed. Intermediate assignments shifted; preview the import to review."));
}

void DgrWorkflowDialog::show_source() {
    // Set first so that each early return below leaves this text in place.
    frame_preview_->setText(QStringLiteral("No PDF frame assigned"));
    const QStringList rows = list_->selection();
    if (rows.isEmpty()) {
        source_preview_->setText(QStringLiteral("Select a DGR"));
        return;
    }
    const QString row = rows.front();
    std::optional<Frame> frame = row_frame(row);
    if (frame) {
        const QString name = list_->values(row).value(0);
        // refresh puts this same dash in the first cell of a frame without a file; changing it
        // there would make the dash appear here as a file name.
        source_preview_->setText(name == QString::fromUtf8("\u2014")
                                     ? QStringLiteral("No DGR file")
                                     : name + QStringLiteral("\nAssigned file not in selected sources"));
    } else {
        const int index = row.toInt();
        if (index < 0 || index >= sources_.size()) return;
        source_preview_->setText(sources_[index].file_name() + QString::fromUtf8(" \u2014 full variation"));
        frame = assignment(mapping_, sources_[index].file_name());
    }
    if (frame) frame_preview_->setText(QStringLiteral("PDF page %1 / frame %2").arg(frame->first).arg(frame->second));
}

QString DgrWorkflowDialog::source_preview_text() const { return source_preview_->text(); }
QString DgrWorkflowDialog::frame_preview_text() const { return frame_preview_->text(); }

} // namespace eklo::book::editor::dgr_workflows
