/*
 * Assigns one picked DGR file to one free frame, for the workflow, the chapters window or the
 * mapping window, each behind a QuickAssignOwner. open_quick_assign takes the frame from the
 * owner, checks it, works out the file's group and number, and opens the viewer with a callback.
 * When a file is picked, the callback repeats the checks, registers the file in the folder and
 * passes the result to the owner's take. The workflow owner stores the change in its settings and
 * analyses again; the two windows change their model and mark it as changed.
 */
#include "eklo_book/editor/dgr/workflow/dgr_quick_assign.h"

#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence.h"
#include "eklo_book/editor/dgr/mapping/dgr_external_files.h"
#include "eklo_book/editor/dgr/mapping/dgr_json.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace eklo::book::editor::dgr_workflows {

namespace {

const char *const FRAME_PREFIX = "frame:";

Slot selected_or_fail(const std::optional<Slot> &slot) {
    if (!slot) throw core::ValueError(QStringLiteral("Select a PDF frame first."));
    return *slot;
}

// A run's working folder: named "working", with the run's manifest beside it.
bool is_working_folder(const QString &folder) {
    // info.dir() is the parent: for "/runs/7/working" the manifest looked for is
    // "/runs/7/manifest.json".
    const QFileInfo info(folder);
    return info.fileName() == QLatin1String("working") && QFileInfo::exists(info.dir().filePath("manifest.json"));
}

// Resumes the run's sequence from its own manifest, then hands it the workflow's whole mapping
// rather than just the new entry. Call it only for a folder that is_working_folder accepts, since
// the manifest is read from the parent.
void adopt_in_run(const QString &folder, const SourceMapping &mapping) {
    const QString run = QFileInfo(folder).dir().absolutePath();
    const QJsonObject manifest =
        dgr::read_json(QDir(run).filePath(QStringLiteral("manifest.json")), QStringLiteral("Run manifest")).toObject();
    std::vector<dgr::Slot> frames;
    for (const QJsonValue &entry : manifest.value("frames").toArray()) {
        // Frames without a whole-number page and position are left out.
        const auto page = dgr::whole_number(entry.toObject().value("page"));
        const auto position = dgr::whole_number(entry.toObject().value("position"));
        if (page && position) frames.push_back({int(*page), int(*position)});
    }
    dgr::WorkingSequence sequence = dgr::WorkingSequence::resume(run, frames, manifest.value("mapping").toObject());
    sequence.adopt_mapping(QJsonObject::fromVariantMap(mapping));
}

} // namespace

QList<BookTarget> model_frames(const dgr::MappingState &model) {
    const auto targets = model.targets();
    return QList<BookTarget>(targets.begin(), targets.end());
}

// ensure_current runs before the selection is read, so the row is taken from the list as it stands
// after that call.
Slot WorkflowQuickAssign::chosen_frame() {
    host_.ensure_current();
    const QStringList selected = host_.list().selection();
    const QString refusal = QStringLiteral("Select one frame without a DGR assignment in the list.");
    if (selected.size() != 1 || !selected.front().startsWith(QLatin1String(FRAME_PREFIX)))
        throw core::ValueError(refusal);
    // Row "frame:12:3" becomes the parts "12" and "3", so page 12, position 3. value() gives an
    // empty string for a missing part, which fails toInt instead of running off the list; the size
    // check also refuses "frame:12:3:4".
    const QStringList parts = selected.front().mid(int(qstrlen(FRAME_PREFIX))).split(u':');
    bool ok_page = false, ok_position = false;
    const Slot slot{parts.value(0).toInt(&ok_page), parts.value(1).toInt(&ok_position)};
    if (parts.size() != 2 || !ok_page || !ok_position) throw core::ValueError(refusal);
    return slot;
}

// The viewer does not block the workflow, so the folder can change while it is open. The file
// would then be registered in the folder the viewer was opened with, not the one now in use.
void WorkflowQuickAssign::check_before_assign(const QString &opened_folder) {
    if (folder() != opened_folder)
        throw core::ValueError(QStringLiteral("Workflow folder changed. Open Quick Viewer again."));
}

// The path, group and number are not used: the mapping stores only the frame under the file name.
// The entry goes in first because adopt_in_run passes on the whole mapping, and the settings are
// set before remember and analyze run.
void WorkflowQuickAssign::take(const QString &name, const QString &, int, int, Slot slot) {
    const QString dgr_folder = folder();
    host_.mapping()[name] = QVariantMap{{"page", slot.first}, {"position", slot.second}};
    if (is_working_folder(dgr_folder)) adopt_in_run(dgr_folder, host_.mapping());
    WorkflowSettings settings = host_.active_settings();
    settings["saved_sequence"] = true;
    settings["authoritative_map"] = true;
    settings["saved_sequence_folder"] = dgr_folder;
    host_.set_active_settings(settings);
    // The plan and the visual checks were made for the mapping without this file, so both are
    // dropped before the new analysis.
    host_.plan().reset();
    host_.invalidate_visual_checks();
    host_.remember();
    host_.analyze();
}

Slot ChaptersQuickAssign::chosen_frame() { return selected_or_fail(window_.selected_slot()); }

// Each value in files() is a tuple of group, number and path, in that order; take writes it the
// same way.
QList<WorkflowSource> ChaptersQuickAssign::source_records() {
    QList<WorkflowSource> out;
    const auto &files = window_.files();
    for (auto it = files.begin(); it != files.end(); ++it) {
        WorkflowSource source;
        source.group = std::get<0>(it.value());
        source.number = std::get<1>(it.value());
        source.path = std::get<2>(it.value());
        out << source;
    }
    return out;
}

void ChaptersQuickAssign::take(const QString &name, const QString &path, int group, int number, Slot slot) {
    window_.model().assign(name, slot);
    window_.files().insert(name, {group, number, path});
    // The name is removed from every group before it is appended to its new one, so a file listed
    // earlier under another group does not appear twice. Members hold paths, hence the comparison
    // by file name.
    for (auto &members : window_.groups())
        members.erase(std::remove_if(members.begin(), members.end(),
                                     [&](const auto &m) { return QFileInfo(m.second).fileName() == name; }),
                      members.end());
    // operator[] creates the group when the file is its first member.
    window_.groups()[group].append({number, path});
    window_.set_file_order(false);
    window_.mark_changed();
    window_.refresh();
}

Slot MappingWindowQuickAssign::chosen_frame() { return selected_or_fail(window_.selected_slot()); }

void MappingWindowQuickAssign::take(const QString &name, const QString &path, int group, int number, Slot slot) {
    window_.model().assign(name, slot);
    WorkflowSource source;
    source.path = path;
    source.group = group;
    source.number = number;
    // Replaces any earlier source of the same name, so the group, number and path follow the
    // latest pick.
    window_.sources().insert(name, source);
    window_.mark_changed();
    window_.refresh();
}

// Runs when the viewer opens and again for each pick, reading frames and mapping afresh from the
// owner. A frame can be linked in the book without having a mapping entry, so the two are tested
// separately.
void validate_quick_frame(QuickAssignOwner &owner, Slot slot) {
    const QList<BookTarget> frames = owner.frames();
    const auto frame = std::find_if(frames.begin(), frames.end(), [&](const BookTarget &t) {
        return t.page == slot.first && t.position == slot.second;
    });
    if (frame == frames.end()) throw core::ValueError(QStringLiteral("Select a PDF frame first."));
    if (assigned_slots(owner.mapping()).contains(slot))
        throw core::ValueError(QStringLiteral("This frame already has a DGR assignment."));
    if (book_target_linked(*frame)) throw core::ValueError(QStringLiteral("This frame is already linked in the book."));
}

// Picks the chapter with the latest start at or before the frame's page, then the number after the
// highest in that group. With chapters 1, 2 and 3 starting on pages 1, 15 and 30, page 20 gives
// group 2; if that group holds numbers 1, 2 and 5, the result is {2, 6}, as gaps are not filled. A
// page before the first start, or an owner without starts, falls back to the first source's group,
// or 1 without sources.
std::pair<int, int> quick_file_numbers(QuickAssignOwner &owner, Slot slot) {
    const QList<WorkflowSource> sources = owner.source_records();
    int group = sources.isEmpty() ? 1 : sources.front().group;
    if (const auto starts = owner.starts()) {
        std::optional<std::pair<int, int>> best; // (start page, chapter)
        // Pairs compare by page, then chapter, so of two chapters that start on the same page the
        // higher number wins.
        for (auto it = starts->begin(); it != starts->end(); ++it)
            if (it.value() <= slot.first && (!best || std::pair(it.value(), it.key()) > *best))
                best = std::pair(it.value(), it.key());
        if (best) group = best->second;
    }
    int highest = 0;
    for (const WorkflowSource &s : sources)
        if (s.group == group) highest = std::max(highest, s.number);
    return {group, highest + 1};
}

// Returns null after showing the message when the frame is refused. The catch covers only the
// opening: an error thrown by the callback during a later pick goes to the viewer, which calls it.
DgrViewer *open_quick_assign(std::shared_ptr<QuickAssignOwner> owner) {
    try {
        const Slot slot = owner->chosen_frame();
        validate_quick_frame(*owner, slot);
        const auto [group, number] = quick_file_numbers(*owner, slot);
        const QString folder = owner->folder();
        // Captures the shared owner by value, so it lives as long as the callback. Frame, group,
        // number and folder are fixed at opening time.
        const auto assign = [owner, slot, group, number, folder](const QString &path) {
            // The frame may have been filled or linked since the viewer opened. Both checks come
            // before add_file, so a refused pick registers nothing.
            validate_quick_frame(*owner, slot);
            owner->check_before_assign(folder);
            QStringList occupied;
            const SourceMapping mapping = owner->mapping();
            for (auto it = mapping.begin(); it != mapping.end(); ++it)
                if (!it.key().startsWith(u'_')) occupied << it.key();
            const QString registered = dgr::add_file(folder, path, group, number, occupied);
            // The name comes from the path add_file returns, not from the picked file, so the
            // mapping key matches the registered file.
            const QString name = QFileInfo(registered).fileName();
            owner->take(name, registered, group, number, slot);
            owner->status().set(
                QStringLiteral("%1 assigned to page %2, frame %3. ").arg(name).arg(slot.first).arg(slot.second) +
                (owner->kind() == QLatin1String("workflow") ? QStringLiteral("Use Import to update the book.")
                                                            : QStringLiteral("Save mapping to keep this assignment.")));
        };
        auto *viewer = new DgrViewer(owner->window(), assign,
                                     QStringLiteral("page %1 / frame %2").arg(slot.first).arg(slot.second), folder);
        // Set before show(), because changing window flags hides a widget that is already visible.
        viewer->setWindowFlag(Qt::WindowStaysOnTopHint);
        viewer->show();
        return viewer;
    } catch (const core::Error &error) {
        toolkit::dialogs().show_message(owner->window(), toolkit::MessageKind::Error,
                                        QStringLiteral("DGR Quick Viewer"), error.message());
        return nullptr;
    }
}

DgrViewer *open_quick_assign(DgrWorkflowHost &host) {
    return open_quick_assign(std::make_shared<WorkflowQuickAssign>(host));
}

} // namespace eklo::book::editor::dgr_workflows
