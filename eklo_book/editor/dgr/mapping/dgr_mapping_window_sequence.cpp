// The mapping window's operations on a whole sequence: shifting a run of assignments by one frame,
// setting a chapter's start frame, remapping a chapter range, and returning the reserve files of a
// repair working copy.
#include "eklo_book/editor/dgr/mapping/dgr_mapping_window.h"
#include "eklo_book/editor/dgr/planning/dgr_sequence_import.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::book::editor {

namespace seq = dgr_sequence_import;
using dgr_workflows::Slot;

namespace {

// Reads a frame in either of two forms: [12, 3] and {"page": 12, "position": 3} both give page 12,
// position 3. Other values, including arrays of a different length, give no slot. A member that is
// missing or not a number becomes 0 through toInt().
std::optional<Slot> manifest_slot(const QJsonValue &value) {
    if (value.isArray() && value.toArray().size() == 2)
        return Slot{value.toArray().at(0).toInt(), value.toArray().at(1).toInt()};
    if (value.isObject())
        return Slot{value.toObject().value("page").toInt(), value.toObject().value("position").toInt()};
    return std::nullopt;
}

// Accepts surrounding blanks, so " 7 " gives 7, while an empty text, "7.5" or a number beyond the
// int range throws. The remap dialog shows the message in its result label.
int whole_number(const QString &text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok) throw core::ValueError(QStringLiteral("invalid literal for int() with base 10: '%1'").arg(text.trimmed()));
    return value;
}

} // namespace

// Asks how far a shift should reach and blocks until the question is closed. No value means the
// user backed out, and shift_sequence() then stops before changing the model.
std::optional<DgrMappingDialog::ShiftScope> DgrMappingDialog::ask_shift_scope(const QString &source,
                                                                              int chapter_number) {
    QDialog question(this);
    question.setWindowTitle(QStringLiteral("Choose shift scope"));
    question.setModal(true);
    auto *layout = new QVBoxLayout(&question);
    auto *text = new QLabel(
        QStringLiteral("Shift mappings from %1:\ncurrent chapter (%2) or through the end of the book?")
            .arg(source)
            .arg(chapter_number),
        &question);
    text->setWordWrap(true);
    text->setMaximumWidth(480);
    layout->addWidget(text);
    auto *row = new QHBoxLayout;
    // Stays empty unless one of the two scope buttons is clicked. The Cancel button accepts the
    // dialog with an empty choice, so the caller need not tell it apart from Escape.
    std::optional<ShiftScope> answer;
    const std::pair<QString, std::optional<ShiftScope>> choices[] = {
        {QStringLiteral("Current chapter"), ShiftScope::Chapter},
        {QStringLiteral("Entire book"), ShiftScope::Book},
        {QStringLiteral("Cancel"), std::nullopt}};
    for (const auto &[label, scope_choice] : choices) {
        auto *b = new QPushButton(label, &question);
        // Push buttons in a QDialog are auto-default, so without this the Enter key could choose a
        // scope by accident.
        b->setAutoDefault(false);
        // The dialog and the answer can be captured by reference because exec() below returns
        // before either goes out of scope. The choice is captured by value since the loop variable
        // does not outlive its iteration.
        connect(b, &QPushButton::clicked, &question, [&question, &answer, scope_choice] {
            answer = scope_choice;
            question.accept();
        });
        row->addWidget(b);
    }
    layout->addLayout(row);
    // Ties the dialog's size to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    question.exec(); // Escape and the close button reject with no answer
    return answer;
}

// Moves a run of assignments by one frame: right for a positive direction, left for a negative
// one, or left after taking the selected source out when exclude is set. The shift is tried on a
// copy of the model, so each return before step 9 leaves the mapping untouched. Afterwards the
// suggestions, the selection and the lists are brought into line with the new state.
void DgrMappingDialog::shift_sequence(bool exclude, int direction) {
    // 1. the placed, active sources in source order
    QSet<QString> with_initial;
    // A source may be placed by an initial position alone, without an entry, and must still count
    // as part of the sequence.
    for (const dgr::InitialPosition &item : model_->initial_positions) with_initial.insert(item.source_file);
    QStringList sequence;
    for (auto group = groups_.begin(); group != groups_.end(); ++group)
        for (const auto &entry : group.value()) {
            const QString name = QFileInfo(entry.second).fileName();
            // Exclusion is tested first, so an excluded source stays out of the run even if it
            // still has an entry or an initial position.
            if (model_->excluded.count(name)) continue;
            if (model_->entries.count(name) || with_initial.contains(name)) sequence << name;
        }
    // 2.
    std::optional<Slot> focus;
    QString source = selected_name;
    if (initial_focus)
        for (const dgr::InitialPosition &item : model_->initial_positions)
            if (Slot{item.page, item.position} == *initial_focus) {
                // The focused initial position decides both the source and the starting frame. The
                // selected name alone would not do, because the same source may also have an entry
                // on another frame.
                focus = initial_focus;
                source = item.source_file;
                break;
            }
    // 3. a left shift from an empty frame
    std::optional<Slot> empty_frame;
    // Here the user has selected a known frame without an owner, so there is no source to shift
    // from. The nearest active source placed after that frame takes the role: with 12/3 empty and
    // sources on 13/1 and 14/2, it is the one on 13/1.
    if (direction < 0 && !exclude && selected_slot_ && model_->frame_slots.count(*selected_slot_) &&
        owners(*selected_slot_).isEmpty()) {
        empty_frame = selected_slot_;
        const QSet<QString> active(sequence.begin(), sequence.end());
        std::optional<std::pair<Slot, QString>> nearest;
        const auto consider = [&](const QString &name, Slot at) {
            if (!active.contains(name) || !(*empty_frame < at)) return;
            // Comparing frame and name together makes the choice independent of the order of the
            // two loops below, even if two sources claim the same frame.
            if (!nearest || std::make_pair(at, name) < *nearest) nearest = std::make_pair(at, name);
        };
        for (const auto &[name, at] : model_->entries) consider(name, at);
        for (const dgr::InitialPosition &item : model_->initial_positions)
            consider(item.source_file, {item.page, item.position});
        if (nearest) {
            source = nearest->second;
            // The focus belonged to the source that has just been replaced.
            focus.reset();
        }
    }
    // 4.
    if (!sequence.contains(source)) {
        // Also catches an empty selection and sources that are excluded or not placed yet, since
        // none of these are in the sequence. The question about the scope is therefore asked only
        // for a source that can take part.
        status_.set(QStringLiteral("Select an active book diagram."));
        return;
    }
    // 5.
    const int source_chapter = std::get<0>(files_.value(source));
    const auto scope_answer = ask_shift_scope(source, source_chapter);
    if (!scope_answer) return;
    // 6.
    std::optional<Slot> start;
    // A focused initial position takes precedence over the source's entry. A source known only by
    // an initial position that is not focused leaves the start empty.
    if (focus) start = focus;
    else if (const auto it = model_->entries.find(source); it != model_->entries.end()) start = it->second;
    // For an empty frame the start is the next frame in the model's order, whether or not the
    // nearest source sits there. With frames 12/2, 12/3, 13/1 and 12/2 empty, the start is 12/3.
    // When the empty frame is the last one, nothing can move into it.
    if (empty_frame) {
        const std::vector<Slot> order = model_->frames();
        const auto at = std::find(order.begin(), order.end(), *empty_frame);
        if (at == order.end() || std::next(at) == order.end()) {
            status_.set(QStringLiteral("There are no following book frames to shift left."));
            return;
        }
        start = *std::next(at);
    }
    // 7.
    std::optional<std::pair<qint64, qint64>> bounds;
    // Confines the shift to the frames between the neighboring chapters. If earlier chapters reach
    // up to index 9 and later ones begin at index 20, the bounds are 10 and 19. Without a neighbor
    // on one side, the limit there is the first or the last frame of the book.
    if (*scope_answer == ShiftScope::Chapter) {
        const auto chapter_of = [&](const QString &name) { return std::get<0>(files_.value(name)); };
        sequence.removeIf([&](const QString &name) { return chapter_of(name) != source_chapter; });
        std::vector<std::pair<QString, Slot>> held;
        for (const auto &[name, at] : model_->entries) held.emplace_back(name, at);
        // Initial positions occupy frames just as entries do, so they must limit the range as
        // well.
        for (const dgr::InitialPosition &item : model_->initial_positions)
            held.emplace_back(item.source_file, Slot{item.page, item.position});
        bool own = false;
        qint64 lower = 0;
        qint64 upper = qint64(model_->frames().size()) - 1;
        for (const auto &[name, at] : held) {
            // A source missing from the file list has no chapter to compare, and a frame the model
            // does not know has no index, so neither can set a limit.
            if (!files_.contains(name)) continue;
            const auto index = model_->frame_index(at);
            if (!index) continue;
            const int c = chapter_of(name);
            if (c == source_chapter) own = true;
            else if (c < source_chapter) lower = std::max(lower, *index + 1);
            else upper = std::min(upper, *index - 1);
        }
        // The test covers the whole chapter, not just the selected source, and without a placement
        // in it the limits would describe nothing but its neighbors.
        if (!own) {
            status_.set(QStringLiteral("Assign at least one frame in this chapter before shifting within it."));
            return;
        }
        bounds = std::pair{lower, upper};
    }
    // 8.
    const Snapshot before = snapshot();
    dgr::MappingState copy = *model_;
    dgr::ShiftResult result;
    try {
        // A refusal arrives as a ValueError. The copy is then dropped, whatever state it was left
        // in, and the model in the window still holds the old mapping.
        result = copy.shift_following(sequence, source, exclude, bounds, direction, start, false);
    } catch (const core::ValueError &refusal) {
        const QString text = QString::fromUtf8(refusal.what());
        status_.set(text);
        toolkit::dialogs().show_error(this, QStringLiteral("Sequence shift was not applied"), text);
        return;
    }
    // 9.
    *model_ = std::move(copy);
    sequence_undo.push_back(before);
    // Suggestions from before the shift would point to the old frames, so they are replaced by the
    // assignments as they now stand.
    suggestions.clear();
    for (const auto &[name, at] : model_->entries) suggestions.insert(name, at);
    dirty = true;
    clear_pdf_selection();
    dgr_cache.clear();
    // 10.
    const bool freed = direction > 0 && !exclude && start.has_value();
    if (empty_frame || freed) {
        selected_name.clear();
        // The list selection is cleared without a notification, because the frame selected next is
        // set by hand in the lines below.
        book_list_->selection_set({}, toolkit::Notify::No);
        // One of the two has a value here: either the empty frame is set, or freed is true, which
        // requires a start.
        selected_slot_ = empty_frame ? *empty_frame : *start;
        set_page(selected_slot_->first);
    }
    refresh_lists();
    if (empty_frame) select_frame_assignment(*empty_frame);
    if (start) show_page();
    // 11.
    const QString action = exclude ? QStringLiteral("Excluded selected DGR; shifted subsequent mappings left")
                                   : QStringLiteral("Shifted selected and subsequent mappings %1")
                                         .arg(direction > 0 ? QStringLiteral("right") : QStringLiteral("left"));
    const QString freed_text =
        freed ? QStringLiteral(" Frame %1 / %2 is now unassigned.").arg(start->first).arg(start->second) : QString();
    // The three texts are filled in by a single arg() call, which does not look for placeholders
    // inside them. The two counts then take the remaining %4 and %5.
    status_.set(QStringLiteral("%1 (%2).%3 Affected: %4. Outside frame range: %5. Save mapping before import. Undo is "
                               "available.")
                    .arg(action,
                         *scope_answer == ShiftScope::Chapter ? QStringLiteral("current chapter")
                                                              : QStringLiteral("entire book"),
                         freed_text)
                    .arg(result.moved)
                    .arg(result.outside));
}

// Fixes the frame where the selected source's chapter begins and recalculates the assignments from
// the previous chapter onward. The anchors and entries change only after the confirmation and the
// order check, so leaving at either point keeps the mapping as it was.
void DgrMappingDialog::set_chapter_start() {
    // 1.
    if (selected_name.isEmpty() || !files_.contains(selected_name) || !selected_slot_ ||
        selected_slot_->first != page()) {
        status_.set(QStringLiteral("Select a DGR from the chapter and its first frame on the current page."));
        return;
    }
    const Slot frame = *selected_slot_;
    // 2.
    const int chapter_number = std::get<0>(files_.value(selected_name));
    // The last match wins, which gives the nearest lower chapter because the groups are visited in
    // ascending order. With chapters 1, 2 and 5, setting the start of 5 recalculates from 2, and
    // setting the start of 1 recalculates from 1 itself.
    std::optional<int> previous;
    for (auto it = groups_.begin(); it != groups_.end(); ++it)
        if (it.key() < chapter_number) previous = it.key();
    const int from_chapter = previous.value_or(chapter_number);
    // Collects entries only, so initial positions are kept. The names are stored first because the
    // entries may not be removed until the user has agreed.
    QStringList affected;
    for (const auto &[name, at] : model_->entries)
        if (files_.contains(name) && std::get<0>(files_.value(name)) >= from_chapter) affected << name;
    // 3.
    if (!affected.isEmpty() &&
        !toolkit::dialogs().ask_yes_no(this, QStringLiteral("Chapter start"),
                                       QStringLiteral("Set chapter %1 start to page %2, frame %3?\nMappings from the "
                                                      "previous chapter onward will be recalculated. Existing "
                                                      "corrections in that range will be replaced.")
                                           .arg(chapter_number)
                                           .arg(frame.first)
                                           .arg(frame.second)))
        return;
    // 4.
    std::map<qint64, Slot> starts = model_->anchors;
    starts[chapter_number] = frame;
    for (auto it = starts.begin(); it != starts.end() && std::next(it) != starts.end(); ++it)
        if (!(it->second < std::next(it)->second)) {
            status_.set(
                QStringLiteral("Chapter starts must be in order; the selected frame crosses a neighboring chapter."));
            return;
        }
    // 5.
    model_->anchors = starts;
    // The undo steps were taken under the old anchors, so they are dropped, and this operation
    // adds none of its own.
    sequence_undo.clear();
    // The old entries must go before the new ones are assigned, or they would still occupy frames
    // that the recalculated sources need.
    for (const QString &name : affected) model_->entries.erase(name);
    rebuild_suggestions();
    for (auto it = suggestions.begin(); it != suggestions.end(); ++it) {
        // Sources before the affected range still have their entries and keep them, even where the
        // new suggestion differs.
        if (model_->entries.count(it.key())) continue;
        try {
            model_->assign(it.key(), it.value());
        } catch (const core::ValueError &) {
            // an occupied, missing or Variant 0 frame, or an excluded source: that source stays unplaced
        }
    }
    dirty = true;
    refresh_lists();
}

// Works out a remapping of chapters first to last on a copy of the model and returns it with the
// names involved and the issues found. The method is const, so the caller can show the result and
// drop it if the user declines. It throws when the frames have changed or the range has no usable
// source.
DgrMappingDialog::RemapCandidate DgrMappingDialog::remap_candidate(int first, int last, bool captions) const {
    if (sequence_file_order) captions = false;
    // The frames are loaded again instead of taken from the model, so markup edited since the
    // window was opened is noticed. Without a loader the list is empty, which passes the
    // comparison below only if the model has no frames either.
    const LoadedTargets loaded = viewer.load_targets ? viewer.load_targets() : LoadedTargets{};
    QList<BookTarget> book_frames = seq::in_frame_order(loaded.targets);
    std::set<Slot> now;
    for (const BookTarget &t : book_frames) now.insert({t.page, t.position});
    std::set<Slot> known;
    for (const auto &entry : model_->frame_slots) known.insert(entry.first);
    // Comparing the full sets catches added as well as removed frames, even when their number is
    // the same.
    if (now != known)
        throw core::ValueError(QStringLiteral("Markup has changed. Reopen Visual mapping before remapping."));
    // The numbers read from the PDF captions are written into the local frame list, so this has to
    // happen before the frames are matched.
    if (captions && viewer.document)
        if (const recognition::PdfDocument *doc = viewer.document()) seq::apply_pdf_caption_numbers(*doc, book_frames);
    const FileGroups active = file_groups(true);
    seq::ChapterAnchors anchors;
    for (const auto &[chapter_number, slot] : model_->anchors)
        anchors.insert(int(chapter_number), seq::ChapterAnchor{slot.first, slot.second});
    const seq::NumberedMapping numbered = seq::map_targets(active, loaded.starts, book_frames, captions, zero_is_base,
                                                           anchors);
    QStringList names;
    for (auto group = groups_.begin(); group != groups_.end(); ++group) {
        if (group.key() < first || group.key() > last) continue;
        for (const auto &[number, file_path] : group.value()) {
            const QString name = QFileInfo(file_path).fileName();
            // Files without a valid number, base diagrams and excluded sources are left out of the
            // names, so no new place is proposed for them.
            if (number < 0 || is_base(name) || model_->excluded.count(name)) continue;
            names << name;
        }
    }
    if (names.isEmpty()) throw core::ValueError(QStringLiteral("No active DGR sources in this chapter range."));
    // Holds one item for each name, with an empty one where no frame was found, so that remap()
    // also hears about the sources that could not be placed.
    std::map<QString, std::optional<Slot>> proposals;
    if (sequence_file_order) {
        const QVariantMap placed = seq::sequential_file_mapping(active, loaded.starts, book_frames);
        for (const QString &name : names) {
            // A name without a place yields an empty map here. It must be tested for that, as
            // reading its page and position would give frame 0/0.
            const QVariantMap at = placed.value(name).toMap();
            proposals[name] = at.isEmpty() ? std::nullopt
                                           : std::optional<Slot>(Slot{at.value(QStringLiteral("page")).toInt(),
                                                                      at.value(QStringLiteral("position")).toInt()});
        }
    } else {
        for (const QString &name : names) {
            const auto &[chapter_number, number, file_path] = files_.value(name);
            Q_UNUSED(file_path);
            // The lookup uses chapter and diagram number, not the file name, so two files with the
            // same chapter and number receive the same proposal.
            const auto found = numbered.mapping.find({chapter_number, number});
            proposals[name] = found == numbered.mapping.end()
                                  ? std::nullopt
                                  : std::optional<Slot>(Slot{found->second.page, found->second.position});
        }
    }
    // The model is copied into the result first, and remap() then changes that copy.
    RemapCandidate out{*model_, names, {}};
    out.issues = out.model.remap(names, proposals);
    return out;
}

// Opens a dialog that is not modal and deletes itself when closed, which is why it lives on the
// heap and this method returns at once. The work happens in the handler of the run button, on the
// state of the window at the time of the click.
void DgrMappingDialog::auto_remap_dialog() {
    auto *dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Auto remap chapters"));
    dialog->setObjectName(QStringLiteral("auto_remap"));
    // The chapters in scope provide the preset range, or all listed chapters if no scope is set. A
    // scope of 3 and 5 presets 3 to 5, and that range includes chapter 4 if it has files.
    QList<int> chapters(scope_chapters.begin(), scope_chapters.end());
    if (chapters.isEmpty()) chapters = groups_.keys();
    std::sort(chapters.begin(), chapters.end());
    auto *layout = new QVBoxLayout(dialog);
    auto *entries = new QHBoxLayout;
    const auto entry = [&](const QString &label, const QString &name, int value) {
        entries->addWidget(new QLabel(label, dialog));
        // Without chapters the field stays empty instead of showing 0, and running the remap then
        // reports that the text is not a number.
        auto *edit = new QLineEdit(chapters.isEmpty() ? QString() : QString::number(value), dialog);
        edit->setObjectName(name);
        edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 8 + 12);
        entries->addWidget(edit);
        return edit;
    };
    QLineEdit *first = entry(QStringLiteral("From chapter"), QStringLiteral("first"), chapters.value(0));
    QLineEdit *last = entry(QStringLiteral("To chapter"), QStringLiteral("last"),
                            chapters.isEmpty() ? 0 : chapters.last());
    entries->addStretch(1);
    layout->addLayout(entries);
    auto *explanation = new QLabel(
        (sequence_file_order ? QStringLiteral("Maps files consecutively in list order within each chapter, using the "
                                              "reviewed chapter starts.")
                             : QStringLiteral("Automatically matches diagram numbers in the text, including chapters "
                                              "starting mid-page.")) +
            QStringLiteral("\nOnly the selected chapters are remapped. Initial positions and exclusions "
                           "are preserved."),
        dialog);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    auto *result = new QLabel(dialog);
    result->setObjectName(QStringLiteral("result"));
    result->setWordWrap(true);
    layout->addWidget(result);
    auto *buttons = new QHBoxLayout;
    auto *run = new QPushButton(QStringLiteral("Preview and remap"), dialog);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    buttons->addStretch(1);
    buttons->addWidget(run);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
    // The dialog is the context object, so the connection ends with it and the captured widget
    // pointers are not used after their owner is gone.
    connect(run, &QPushButton::clicked, dialog, [this, dialog, first, last, result] {
        try {
            const int from = whole_number(first->text());
            const int to = whole_number(last->text());
            // Equal values are valid: 4 to 4 remaps a single chapter.
            if (from < 1 || from > to) throw core::ValueError(QStringLiteral("Enter a valid chapter range."));
            RemapCandidate candidate = remap_candidate(from, to, true);
            int mapped = 0;
            for (const QString &name : candidate.names)
                if (candidate.model.entries.count(name)) ++mapped;
            const int unresolved = int(candidate.issues.size());
            QString question = QStringLiteral("Chapters %1–%2: %3 mapped, %4 unresolved.")
                                   .arg(from)
                                   .arg(to)
                                   .arg(mapped)
                                   .arg(unresolved);
            // Shows at most the first eight issues to keep the question readable; the count above
            // still includes all of them.
            for (const QString &issue : candidate.issues.mid(0, 8)) question += QLatin1Char('\n') + issue;
            question += QStringLiteral("\n\nReplace current DGR assignments in this range? Variant 0 links and other "
                                       "chapters will remain unchanged.");
            // Up to this point only the candidate has changed. Declining discards it and leaves
            // the dialog open for another range.
            if (!toolkit::dialogs().ask_yes_no(dialog, QStringLiteral("Apply chapter remapping?"), question)) return;
            // The snapshot must be taken before the candidate's model is moved into place. The
            // list of names is a separate member and remains usable after that move.
            sequence_undo.push_back(snapshot());
            *model_ = std::move(candidate.model);
            // Only the remapped sources have their suggestions updated. One that ended without a
            // frame loses its suggestion, as the old one would contradict the new mapping.
            for (const QString &name : candidate.names) {
                const auto at = model_->entries.find(name);
                if (at == model_->entries.end()) suggestions.remove(name);
                else suggestions.insert(name, at->second);
            }
            clear_pdf_selection();
            dgr_cache.clear();
            dirty = true;
            refresh_lists();
            status_.set(QStringLiteral("Chapters %1–%2 remapped: %3 mapped, %4 unresolved. Save mapping before import. "
                                       "Undo is available.")
                            .arg(from)
                            .arg(to)
                            .arg(mapped)
                            .arg(unresolved));
            // Closing schedules the deletion for the event loop instead of deleting at once, so
            // the handler can still finish.
            dialog->close();
        } catch (const std::exception &e) {
            // Errors appear inside the dialog, which stays open so the range can be corrected and
            // tried again.
            result->setText(QString::fromUtf8(e.what()));
        }
    });
    dialog->show();
}

// Gives no value when the window is not on a repair working copy, which save() treats as an
// ordinary mapping. For a working copy with an unreadable or malformed manifest it throws, so the
// caller cannot mistake a damaged run for a missing one.
std::optional<dgr::WorkingSequence> DgrMappingDialog::repair_session() const {
    if (!working_copy()) return std::nullopt;
    // The run is the parent of the working folder: /runs/a/work gives /runs/a. This needs a folder
    // without a trailing slash, since absolutePath() would otherwise return the folder itself.
    const QString run = QFileInfo(folder).absolutePath();
    QFile in(QDir(run).filePath(QStringLiteral("manifest.json")));
    if (!in.open(QIODevice::ReadOnly)) throw core::ValueError(QStringLiteral("Cannot read the run's manifest"));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw core::ValueError(QStringLiteral("The run's manifest is not a JSON object"));
    const QJsonObject manifest = document.object();
    std::vector<Slot> run_frames;
    // Items that are not in one of the forms known to manifest_slot() are skipped, and a manifest
    // without frames gives an empty list.
    for (const QJsonValue &f : manifest.value(QStringLiteral("frames")).toArray())
        if (const auto s = manifest_slot(f)) run_frames.push_back(*s);
    return dgr::WorkingSequence::resume(run, run_frames, manifest.value(QStringLiteral("mapping")).toObject());
}

// Brings the files held in reserve back into the working folder and lists them in the window
// without assigning them. It does not set the dirty flag, because the mapping itself stays the
// same.
void DgrMappingDialog::add_repair_reserve() {
    try {
        std::optional<dgr::WorkingSequence> run = repair_session();
        if (!run || run->excluded.empty()) {
            toolkit::dialogs().show_message(this, toolkit::MessageKind::Info, QStringLiteral("Reserve"),
                                            QStringLiteral("No files remain in reserve."));
            return;
        }
        // From here on the files have been released, so later errors must not keep the usable ones
        // out of the lists.
        const QStringList returned = run->release_reserve();
        // New files go to the lowest chapter in scope, else to the lowest listed one. The final
        // fallback to chapter 1 also keeps min_element() from being dereferenced on an empty list.
        QList<int> chapters(scope_chapters.begin(), scope_chapters.end());
        if (chapters.isEmpty()) chapters = groups_.keys();
        if (chapters.isEmpty()) chapters << 1;
        const int chapter_number = *std::min_element(chapters.begin(), chapters.end());
        // Every numbered file joins the list before an unnumbered one is reported: the files are
        // in the working folder already and must stay reachable.
        QStringList unnumbered;
        for (const QString &file_path : returned) {
            const QFileInfo info(file_path);
            const QString stem = info.completeBaseName();
            bool ok = false;
            // The diagram number is the text after the last dash of the name without its final
            // suffix: "book-03-12.png" gives 12. "cover.png" has no dash and "dgr-x.png" no digits
            // there, so both are reported as unnumbered.
            const qsizetype dash = stem.lastIndexOf(QLatin1Char('-'));
            const int number = dash < 0 ? -1 : stem.mid(dash + 1).toInt(&ok);
            if (!ok || number < 0) {
                unnumbered << info.fileName();
                continue;
            }
            // a reserve copy the window listed already now names its file in the working folder
            const QString name = info.fileName();
            if (files_.contains(name)) {
                // The record is held as a copy, so known_path still names the old location when
                // the group entry is searched for.
                const auto &[known_chapter, known_number, known_path] = files_.value(name);
                Q_UNUSED(known_number);
                for (auto &entry : groups_[known_chapter])
                    if (entry.second == known_path) entry.second = file_path;
                // The group list and the file table both store the path and have to change
                // together. Chapter and number stay as they were, so a file already listed is not
                // moved to the fallback chapter.
                files_.insert(name, {known_chapter, std::get<1>(files_.value(name)), file_path});
                continue;
            }
            // A new file is added at the end of the chapter's list, not sorted in by number, and
            // must be entered in both tables to be found by name.
            groups_[chapter_number].append({number, file_path});
            files_.insert(name, {chapter_number, number, file_path});
        }
        // The chapter filter is opened to all chapters before the lists are refreshed, so an
        // earlier filter does not hide the returned files.
        chapter = QStringLiteral("All");
        problems_only = true;
        refresh_lists();
        status_.set(QStringLiteral("%1 reserve files returned to the working folder. Select a DGR and PDF frame, click "
                                   "Assign, then Save mapping.")
                        .arg(returned.size()));
        // Thrown after the lists and the status are up to date, so the message about unnumbered
        // files does not cost the user the numbered ones.
        if (!unnumbered.isEmpty())
            throw core::ValueError(QStringLiteral("No diagram number after the last \"-\" in: %1")
                                       .arg(unnumbered.join(QStringLiteral(", "))));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Reserve"), QString::fromUtf8(e.what()));
    }
}

} // namespace eklo::book::editor
