/*
 * Builds the window that ties numbered DGR source files to the diagram frames of a PDF book. The
 * constructor gathers the files, the frames and a starting mapping into one model, works out
 * suggestions from them, and only then creates the widgets, because the layout depends on those
 * results. After that the model is the single source for display: the lists, status line and
 * counts are rebuilt from it, and selections are carried over by row id. Errors thrown while
 * opening reach the function at the end, which shows them and returns null.
 */
#include "eklo_book/editor/dgr/mapping/dgr_mapping_window.h"

#include "eklo_book/editor/dgr/mapping/dgr_mapping_canvas.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_sources.h"
#include "eklo_book/editor/dgr/planning/dgr_sequence_import.h"
#include "eklo_book/editor/dgr/workflow/dgr_drag_order.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/var_binders.h"
#include "eklo_problems/ingest/dgr/sequence_tree.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::book::editor {

namespace seq = dgr_sequence_import;
using dgr_workflows::Slot;

// Row ids are "page:position", so the third frame on page 12 is "12:3". The same text is the key
// into frame_options, so changing the format would detach stored options from their frames.
QString frame_row_id(Slot slot) { return QStringLiteral("%1:%2").arg(slot.first).arg(slot.second); }

// Both lists count towards a conflict, so one assigned file plus one initial file on the same
// frame already reads "Conflict". The later tests may therefore assume at most one name in total.
QString frame_status(const QStringList &assigned, const QStringList &initial) {
    const qsizetype count = assigned.size() + initial.size();
    if (count > 1) return QStringLiteral("Conflict");
    if (!initial.isEmpty()) return QStringLiteral("Initial (0)");
    if (!assigned.isEmpty()) return QStringLiteral("Mapped");
    return QStringLiteral("Unmapped");
}

// The order of the tests decides what is shown: a file that is both excluded and waiting for a
// missing frame reads "Excluded". Being pending either as a normal or as an initial position gives
// the same text.
QString source_status(const dgr::MappingState &model, const QString &name) {
    if (model.excluded.count(name)) return QStringLiteral("Excluded");
    const bool pending_initial = std::any_of(
        model.pending_initial_positions.begin(), model.pending_initial_positions.end(),
        [&](const dgr::PendingInitialPosition &p) { return p.source_file == name; });
    if (model.pending_positions.count(name) || pending_initial) return QStringLiteral("Outside frame range");
    return QStringLiteral("Unmapped");
}

namespace {

// Gives no slot unless both members convert to integers. Without the two flags a missing "page"
// would silently turn into page 0, since toInt returns 0 on failure.
std::optional<Slot> slot_of(const QVariant &value) {
    const QVariantMap m = value.toMap();
    bool ok_page = false, ok_position = false;
    const int page = m.value(QStringLiteral("page")).toInt(&ok_page);
    const int position = m.value(QStringLiteral("position")).toInt(&ok_position);
    if (!ok_page || !ok_position) return std::nullopt;
    return Slot{page, position};
}

// Throws when the file holds an array or a bare value. During construction that exception ends the
// opening of the window.
QJsonObject read_mapping_object(const QString &path) {
    const QJsonValue value = dgr::read_mapping_file(path);
    if (!value.isObject()) throw core::ValueError(QStringLiteral("Mapping file must hold a JSON object"));
    return value.toObject();
}

} // namespace

// The steps run in a fixed order because later ones read what earlier ones settle: files, frames,
// suggestion inputs, starting mapping, model, captions, suggestions, page bounds, widgets. The
// viewer argument is moved into the member, so the body must use the member from here on.
DgrMappingDialog::DgrMappingDialog(MappingViewer viewer_, MappingWindowArgs args, QWidget *owner)
    : toolkit::TopWindow(owner), viewer(std::move(viewer_)), folder(args.folder), template_text(args.template_text),
      use_captions(args.use_captions), zero_is_base(args.zero_is_base), frame_options(args.frame_options),
      on_frame_options(args.on_frame_options), on_saved(args.on_saved), scope(args.scope) {
    if (!viewer.placements) {
        // The book id is copied into the callback, so the callback holds no reference to this
        // window. It loads one page at a time by passing the same page as first and last.
        const qint64 book = viewer.book_id;
        viewer.placements = [book](int page) { return load_placements(book, page, page, false); };
    }
    // 1. the source files
    const ChapterFiles found = chapter_files(folder, template_text);
    ignored = found.ignored;
    for (auto it = found.groups.begin(); it != found.groups.end(); ++it)
        for (const SourceEntry &entry : it.value()) {
            // A file without a number is stored as -1. set_suggestions skips negative numbers and
            // file_groups turns them back into an empty optional, so -1 must not leave this class
            // as a real number.
            const int number = entry.number ? int(*entry.number) : -1;
            groups_[it.key()].append({number, entry.path});
            // The bare file name is the key shared with the model's entries, the suggestions and
            // the list rows. The full path stays in the record because source_tree needs it.
            files_.insert(QFileInfo(entry.path).fileName(), {it.key(), number, entry.path});
        }
    // 2.
    if (uses_file_order(template_text)) use_captions = false;
    // 3.
    const LoadedTargets loaded = viewer.load_targets ? viewer.load_targets() : LoadedTargets{};
    starts_ = loaded.starts;
    QList<BookTarget> all = seq::in_frame_order(loaded.targets);
    // 4. suggestion inputs
    FileGroups inputs = found.groups;
    // These copies may be narrowed to the chosen scope and feed only the suggestions. The model is
    // still built from every loaded frame.
    QList<BookTarget> input_frames = all;
    ChapterStarts input_starts = starts_;
    // When the template carries no chapter, the file groups cannot say which frames they belong
    // to, so the chosen chapters or pages decide which groups and frames take part. With any other
    // scope both limits stay empty.
    if (!has_chapter_field(template_text)) {
        std::optional<QSet<int>> chapters;
        std::optional<std::pair<int, int>> pages;
        if (scope == QLatin1String("chapters")) {
            QSet<int> chosen;
            // The cap bounds the set when the range is open-ended: first 1 with last 999999 stops
            // at 10001. A last below first gives an empty set, which is different from no chapter
            // limit.
            for (int c = args.first; c <= std::min(args.last, args.first + 10000); ++c) chosen.insert(c);
            chapters = chosen;
        } else if (scope == QLatin1String("pages")) {
            pages = std::pair{args.first, args.last};
        }
        const seq::UngroupedScope scoped = seq::ungrouped_scope(found.groups, starts_, all, chapters, pages);
        inputs = scoped.groups;
        input_frames = scoped.frames;
        // The chapter starts have already gone into ungrouped_scope, so the mapping calls further
        // down get none.
        input_starts.clear();
    }
    // 5. the starting mapping
    QJsonObject start;
    // Any supplied mapping sets this flag, which stops the file-order step from replacing it. Data
    // held in memory wins over the file, and the file is then not read at all.
    bool preserve = args.preserve_sequence;
    if (args.mapping_data) {
        start = *args.mapping_data;
        preserve = true;
    } else if (!args.mapping_path.isEmpty()) {
        start = read_mapping_object(args.mapping_path);
        preserve = true;
    }
    if (!start.isEmpty()) {
        // Resolving the names rebuilds the metadata members and would quietly drop a damaged one
        // (exclusions, pending positions): the mapping's own shape is checked first.
        dgr::MappingState(std::vector<dgr::MappingTarget>{}, start);
        start = dgr::resolve_mapping(start, folder, args.mapping_path);
    }
    // The path is kept even when the content came from mapping_data.
    path = args.mapping_path;
    // 6.
    std::optional<QVariantMap> placement;
    if (uses_file_order(template_text) && !preserve) {
        placement = seq::sequential_file_mapping(inputs, input_starts, input_frames);
        start = QJsonObject::fromVariantMap(*placement);
        // Set in the same branch that fills placement. The suggestion step tests this flag before
        // it dereferences placement, so the two must stay together.
        sequence_file_order = true;
    }
    // 7.
    model_.emplace(std::vector<BookTarget>(all.begin(), all.end()), start);
    // 8.
    if (use_captions && viewer.document) {
        // The callback may exist and still return no document; captions are then left unread and
        // the loaded titles stand.
        if (const recognition::PdfDocument *doc = viewer.document()) {
            seq::apply_pdf_caption_numbers(*doc, all);
            // The model holds frame records of its own: the printed numbers and titles go there too,
            // for the book list and for suggestions rebuilt later.
            for (const BookTarget &t : all) model_->frame_slots[{t.page, t.position}] = t;
            // input_frames was copied before the captions were read, so its records are out of
            // date. Its slots are remembered and the list is refilled from the updated frames,
            // which keeps the scope and the frame order.
            QSet<Slot> in_scope_frames;
            for (const BookTarget &t : input_frames) in_scope_frames.insert({t.page, t.position});
            input_frames.clear();
            for (const BookTarget &t : all)
                if (in_scope_frames.contains({t.page, t.position})) input_frames << t;
        }
    }
    // 9.
    if (sequence_file_order) {
        set_suggestions(*placement);
    } else {
        seq::ChapterAnchors anchors;
        // Anchors already held by the model take part in the proposals, so suggestions start from
        // the chapter positions stored there.
        for (const auto &[chapter_number, slot] : model_->anchors)
            anchors.insert(int(chapter_number), seq::ChapterAnchor{slot.first, slot.second});
        set_suggestions(seq::map_targets(inputs, input_starts, input_frames, use_captions, zero_is_base, anchors));
    }
    // 10., 11.
    dirty = false;
    // Must follow the reset of dirty, because removing a link sets it again and the user is then
    // told there is something to save.
    if (zero_is_base) remove_base_links();
    // 12.
    if (args.mapping_path.isEmpty() && !args.mapping_data) {
        // Suggestions are written into the model only when no mapping was supplied. An opened
        // mapping keeps its own links and the proposals wait for the user to apply them.
        for (auto it = suggestions.begin(); it != suggestions.end(); ++it) model_->entries[it.key()] = it.value();
        // Automatic links count as unsaved work, including those that came in through the
        // file-order placement.
        if (!model_->entries.empty()) dirty = true;
    }
    // 13.
    setWindowTitle(QStringLiteral("DGR Mapping / Book %1").arg(viewer.book_id));
    resize(1280, 850);
    set_min_size(1000, 700);
    // At least 1, so that the clamp below never gets an upper limit under its lower one, which
    // std::clamp does not allow.
    const int page_count = std::max(1, viewer.page_count);
    // 14.
    int shown = viewer.current_page_index + 1;
    // A page scope opens at its first page, otherwise the known start of the first chapter is
    // used, and failing that the viewer's current page.
    if (scope == QLatin1String("pages")) shown = args.first;
    else if (starts_.contains(args.first)) shown = starts_.value(args.first);
    // A first page of 500 in a book of 320 pages opens at 320.
    shown = std::clamp(shown, 1, page_count);
    // 15.
    for (auto it = groups_.begin(); it != groups_.end(); ++it)
        if (scope != QLatin1String("chapters") || (it.key() >= args.first && it.key() <= args.last))
            scope_chapters.insert(it.key());
    // 16.
    if (scope == QLatin1String("pages")) page_bounds = {args.first, std::min(args.last, page_count)};
    else page_bounds = {1, page_count};
    // 17.
    mapping_page_bounds = page_bounds;
    // Narrows the listed pages to those that hold frames in scope. A page scope is left exactly as
    // chosen.
    if (scope != QLatin1String("pages")) {
        std::optional<int> low, high;
        for (const BookTarget &t : input_frames) {
            // Starts out true unless the scope is chapters, so the loop over chapters ends at once
            // and the frame counts.
            bool taken = scope != QLatin1String("chapters");
            for (int c : scope_chapters) {
                if (taken) break;
                // A chapter with no known start is taken to begin at page 1.
                const int from = starts_.value(c, 1);
                // The end is exclusive, hence one past the last page. With starts 1→5, 2→20, 3→41
                // in a book of 60 pages, chapter 2 covers 20 to 40 and chapter 3 covers 41 to 60.
                int until = page_count + 1;
                for (auto s = starts_.begin(); s != starts_.end(); ++s)
                    if (s.key() > c) {
                        // The first larger chapter number ends the range, so the break relies on
                        // starts_ being walked in ascending chapter order.
                        until = s.value();
                        break;
                    }
                taken = t.page >= from && t.page < until;
            }
            if (!taken) continue;
            low = low ? std::min(*low, t.page) : t.page;
            high = high ? std::max(*high, t.page) : t.page;
        }
        // low and high are set together, so testing one is enough. With no frame in scope the
        // wider page_bounds stay in force.
        if (low) mapping_page_bounds = {*low, *high};
    }
    // 18.
    build();
    // build() creates the spin box and gives it its range, so the value can only be set
    // afterwards. The list refresh below needs the new widgets too.
    page_input_->setValue(shown);
    on_close_request([this] { close_window(); });
    refresh_lists();
    after_idle([this] { show_page(); });
}

DgrMappingDialog::~DgrMappingDialog() = default;

// Walks the files at hand rather than the proposals, so a proposed number with no file behind it
// is dropped. A file numbered 7 in chapter 3 looks up {3, 7}. Excluded files and files waiting for
// a missing frame get no suggestion.
void DgrMappingDialog::set_suggestions(const seq::NumberedMapping &proposals) {
    suggestions.clear();
    for (auto it = files_.begin(); it != files_.end(); ++it) {
        const auto &[chapter_number, number, file_path] = it.value();
        Q_UNUSED(file_path);
        if (number < 0) continue;
        const auto found = proposals.mapping.find({chapter_number, number});
        if (found == proposals.mapping.end()) continue;
        if (model_->excluded.count(it.key()) || model_->pending_positions.count(it.key())) continue;
        suggestions.insert(it.key(), {found->second.page, found->second.position});
    }
}

// Here the keys are file names already, so no chapter and number lookup is needed. Values that do
// not hold a page and a position are skipped.
void DgrMappingDialog::set_suggestions(const QVariantMap &file_mapping) {
    suggestions.clear();
    for (auto it = file_mapping.begin(); it != file_mapping.end(); ++it)
        if (const auto slot = slot_of(it.value())) suggestions.insert(it.key(), *slot);
}

// Exactly number 0 counts; an unnumbered file is stored as -1 and does not. With zero_is_base off
// the answer is no for all files.
bool DgrMappingDialog::is_base(const QString &name) const {
    return zero_is_base && files_.contains(name) && std::get<1>(files_.value(name)) == 0;
}

void DgrMappingDialog::remove_base_links() {
    for (auto it = model_->entries.begin(); it != model_->entries.end();) {
        if (is_base(it->first)) {
            // Erasing invalidates the iterator, so the loop goes on from the one erase returns and
            // advances by itself only in the other branch.
            it = model_->entries.erase(it);
            dirty = true;
        } else {
            ++it;
        }
    }
}

// Rebuilds the groups in the form the mapping functions take. A chapter whose files are all
// excluded stays in the result with an empty list.
FileGroups DgrMappingDialog::file_groups(bool without_excluded) const {
    FileGroups out;
    for (auto it = groups_.begin(); it != groups_.end(); ++it) {
        QList<SourceEntry> entries;
        for (const auto &[number, file_path] : it.value()) {
            if (without_excluded && model_->excluded.count(QFileInfo(file_path).fileName())) continue;
            entries.append(SourceEntry{number < 0 ? std::nullopt : std::optional<qint64>(number), file_path});
        }
        out.insert(it.key(), entries);
    }
    return out;
}

// Returns copies, so changing them does not alter the model's frame records.
QList<BookTarget> DgrMappingDialog::frames() const {
    QList<BookTarget> out;
    for (const auto &entry : model_->frame_slots) out << entry.second;
    return out;
}

QList<BookTarget> DgrMappingDialog::all_frames() const { return frames(); }

int DgrMappingDialog::page() const { return page_input_->value(); }

void DgrMappingDialog::set_page(int value) { page_input_->setValue(value); }

// Only ever widens: bounds 10–20 with value 25 become 10–25. The spin box range has to grow as
// well, because QSpinBox clamps values outside its range and set_page would land on the old limit.
void DgrMappingDialog::widen_to_page(int value) {
    page_bounds = {std::min(page_bounds.first, value), std::max(page_bounds.second, value)};
    page_input_->setRange(std::min(page_input_->minimum(), value), std::max(page_input_->maximum(), value));
}

// Names every file on the frame, normal assignments first and initial positions after them. More
// than one name is what frame_status calls a conflict.
QStringList DgrMappingDialog::owners(Slot slot) const {
    QStringList out;
    for (const auto &[name, at] : model_->entries)
        if (at == slot) out << name;
    for (const dgr::InitialPosition &item : model_->initial_positions)
        if (item.page == slot.first && item.position == slot.second) out << item.source_file;
    return out;
}

std::optional<Slot> DgrMappingDialog::initial_item_of(const QString &name) const {
    for (const dgr::InitialPosition &item : model_->initial_positions)
        if (item.source_file == name) return Slot{item.page, item.position};
    return std::nullopt;
}

// The chapter filter is text, either "All" or a number such as "4". An unknown file is out of
// scope even under "All".
bool DgrMappingDialog::in_scope(const QString &name) const {
    if (!files_.contains(name)) return false;
    return chapter == QLatin1String("All") || QString::number(std::get<0>(files_.value(name))) == chapter;
}

QString DgrMappingDialog::page_range_text() const {
    return QStringLiteral("Page range: %1–%2").arg(mapping_page_bounds.first).arg(mapping_page_bounds.second);
}

// Two things must hold: the folder itself is named "working", and its parent holds manifest.json.
// For /books/a/working that file is /books/a/manifest.json.
bool DgrMappingDialog::working_copy() const {
    const QFileInfo info(folder);
    return info.fileName() == QLatin1String("working") &&
           QFileInfo::exists(QDir(info.absolutePath()).filePath(QStringLiteral("manifest.json")));
}

// Turns an exception into an error dialog, so the caller carries on normally. Changes fn made
// before it threw are not rolled back.
void DgrMappingDialog::guard(const QString &title, const std::function<void()> &fn) {
    try {
        fn();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, title, QString::fromUtf8(e.what()));
    }
}

// The button is registered under the label it was created with. That key stays the same when the
// visible text changes, which is how refresh_lists can keep updating a counter. Two buttons with
// one label would leave only the later one findable.
QPushButton *DgrMappingDialog::add_button(QWidget *parent, const QString &label, const std::function<void()> &fn) {
    auto *b = new QPushButton(label, parent);
    connect(b, &QPushButton::clicked, this, [fn] { fn(); });
    buttons_.insert(label, b);
    return b;
}

void DgrMappingDialog::build() {
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(build_toolbars());
    auto *split = new QSplitter(Qt::Horizontal, central);
    split->addWidget(build_page_side());
    split->addWidget(build_list_side());
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);
    auto *status_label = new QLabel(central);
    status_label->setWordWrap(true);
    status_label->setMaximumWidth(1160);
    toolkit::bind(status_, status_label);
    layout->addWidget(status_label);
    // The button appears only when some files were left out, and its count is fixed here.
    if (!ignored.isEmpty()) {
        auto *b = add_button(central, QStringLiteral("Outside template: %1 files…").arg(ignored.size()),
                             [this] { show_ignored(); });
        layout->addWidget(b, 0, Qt::AlignLeft);
    }
    setCentralWidget(central);
}

QWidget *DgrMappingDialog::build_toolbars() {
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *first = new QHBoxLayout;
    first->addWidget(add_button(box, QStringLiteral("Next unmapped"), [this] { next_missing(); }));
    // The zero is a starting text. refresh_lists finds this button by the label's beginning and
    // puts in the real count, so the two wordings must match.
    first->addWidget(add_button(box, QStringLiteral("Unassigned DGR (0)"), [this] { show_unassigned_files(); }));
    first->addWidget(add_button(box, QStringLiteral("Apply suggestions"), [this] { accept_all_suggestions(); }));
    first->addStretch(1);
    first->addWidget(add_button(box, QStringLiteral("Save mapping"), [this] { save(); }));
    first->addWidget(add_button(box, QStringLiteral("Open mapping…"), [this] { load(); }));
    layout->addLayout(first);
    auto *second = new QHBoxLayout;
    second->addWidget(add_button(box, QStringLiteral("Auto remap chapters…"), [this] { auto_remap_dialog(); }));
    second->addWidget(add_button(box, QStringLiteral("Find DGR matches…"), [this] { visual_match_batch(); }));
    // Checked once while building; a manifest that appears later does not bring the button up.
    if (working_copy())
        second->addWidget(add_button(box, QStringLiteral("Add files from reserve…"), [this] { add_repair_reserve(); }));
    second->addWidget(new QLabel(QStringLiteral("Choose a chapter range to remap automatically using diagram "
                                                "numbers in the text. Save mapping before import."),
                                 box));
    second->addStretch(1);
    shifts_box_ = new QCheckBox(QStringLiteral("Показать сдвиги"), box);
    // sequence_tools_ does not exist yet, as build_list_side creates it later. This works because
    // the member is read when the box is toggled, not when the connection is made.
    connect(shifts_box_, &QCheckBox::toggled, this, [this](bool on) { sequence_tools_->setVisible(on); });
    second->addWidget(shifts_box_);
    layout->addLayout(second);
    return box;
}

QWidget *DgrMappingDialog::build_page_side() {
    auto *side = new QWidget(this);
    auto *layout = new QVBoxLayout(side);
    auto *nav = new QHBoxLayout;
    nav->addWidget(add_button(side, QStringLiteral("Previous"), [this] { turn(-1); }));
    page_input_ = new QSpinBox(side);
    // A page scope starting beyond the book leaves the lower bound above the upper: 500 and 320 in
    // a book of 320 pages. Taking the smaller one gives the valid range 320–320.
    page_input_->setRange(std::min(page_bounds.first, page_bounds.second), page_bounds.second);
    nav->addWidget(page_input_);
    nav->addWidget(add_button(side, QStringLiteral("Go"), [this] { show_page(); }));
    nav->addWidget(add_button(side, QStringLiteral("Next"), [this] { turn(1); }));
    range_label_ = new QLabel(page_range_text(), side);
    nav->addWidget(range_label_);
    auto *start = add_button(side, QStringLiteral("Set chapter start"), [this] { set_chapter_start(); });
    // use_captions has its final value by now, since the constructor turns it off for file-order
    // templates before building.
    start->setEnabled(!use_captions);
    nav->addWidget(start);
    nav->addStretch(1);
    nav->addWidget(add_button(side, QStringLiteral("Show in PDF"), [this] {
        // The callback is optional, and calling an empty std::function would throw.
        if (viewer.goto_page) viewer.goto_page(page());
    }));
    layout->addLayout(nav);
    page_canvas_ = new MappingCanvas(QColor("#333333"), side);
    page_canvas_->on_click = [this](const QPointF &p, Qt::MouseButton button) {
        if (button == Qt::LeftButton) click_frame(p);
        else if (button == Qt::RightButton) frame_menu(p);
    };
    page_canvas_->on_resize = [this] { schedule_draw(); };
    layout->addWidget(page_canvas_, 1);
    return side;
}

QWidget *DgrMappingDialog::build_list_side() {
    auto *side = new QWidget(this);
    auto *layout = new QVBoxLayout(side);
    QList<toolkit::TreeColumn> columns{
        {"frame", "Page / frame", 95}, {"diagram", "Diagram", 85}, {"dgr", "DGR", 190}, {"status", "Status", 120}};
    // These two columns exist under the same condition as the two extra values in refresh_lists.
    // Both places must change together or the cells no longer match their headings.
    if (on_frame_options) {
        columns << toolkit::TreeColumn{"style", "D style", 95} << toolkit::TreeColumn{"import", "Dynamic / Static", 95};
    }
    book_list_ = new toolkit::TreeTable(columns, false, side);
    book_list_->set_select_mode(toolkit::SelectMode::Browse);
    book_list_->setMinimumHeight(8 * 20);
    book_list_->on_select(this, [this] { select_book_diagram(); });
    row_drag_ = new TreeRowDrag(book_list_, [this](const QString &from, const QString &to) { reorder_dgr(from, to); });
    layout->addWidget(book_list_, 2);

    auto *group = new QGroupBox(QStringLiteral("Несвязанные DGR-файлы"), side);
    auto *group_layout = new QVBoxLayout(group);
    file_list_ = new toolkit::TreeTable(
        {{"name", "DGR-файл", 230}, {"chapter", "Глава", 55}, {"status", "Статус", 130}}, false, group);
    file_list_->set_select_mode(toolkit::SelectMode::Browse);
    file_list_->setMinimumHeight(7 * 20);
    file_list_->on_select(this, [this] { select_unassigned_file(); });
    group_layout->addWidget(file_list_);
    layout->addWidget(group, 1);

    // the action row, wrapped after its fourth button
    auto *actions = new QGridLayout;
    actions->addWidget(add_button(side, QStringLiteral("Связать"), [this] { assign(); }), 0, 0);
    actions->addWidget(
        add_button(
            side, QStringLiteral("DGR Quick Viewer…"),
            [this] { dgr_workflows::open_quick_assign(std::make_shared<dgr_workflows::ChaptersQuickAssign>(*this)); }),
        0, 1);
    // Two buttons already sit in cells 0 and 1, so the rest count on from 2 with four to a row:
    // cell 4 goes to row 1, column 0, and cell 6 to row 1, column 2.
    int cell = 2;
    const std::pair<QString, std::function<void()>> row_actions[] = {
        {QStringLiteral("Apply suggestion"), [this] { accept_suggestion(); }},
        {QStringLiteral("Unassign"), [this] { unassign(); }},
        {QStringLiteral("Unassign range…"), [this] { unassign_range(); }},
        {QStringLiteral("Tree…"), [this] { show_tree(); }},
        {QStringLiteral("Initial (0)…"), [this] { assign_initial(); }},
    };
    for (const auto &[label, fn] : row_actions) {
        actions->addWidget(add_button(side, label, fn), cell / 4, cell % 4);
        ++cell;
    }
    layout->addLayout(actions);

    sequence_tools_ = new QWidget(side);
    auto *tools = new QGridLayout(sequence_tools_);
    int row = 0;
    using Action = std::function<void()>;
    // Captures row and the layout by reference, which is fine because it is called only inside
    // this function. The handlers are copied into the buttons by add_button and outlive it.
    const auto pair = [&](const QString &left, const Action &on_left, const QString &right, const Action &on_right) {
        tools->addWidget(add_button(sequence_tools_, left, on_left), row, 0);
        tools->addWidget(add_button(sequence_tools_, right, on_right), row, 1);
        ++row;
    };
    pair(
        QStringLiteral("Shift following right"), [this] { shift_sequence(false, 1); },
        QStringLiteral("Exclude and shift left"), [this] { shift_sequence(true, -1); });
    pair(
        QStringLiteral("Restore DGR"), [this] { restore_dgr(); }, QStringLiteral("Undo sequence change"),
        [this] { undo_sequence(); });
    std::vector<std::pair<QString, Action>> wide{
        {QStringLiteral("Shift following left"), [this] { shift_sequence(false, -1); }},
        {QStringLiteral("Assign tree variant…"), [this] { assign_variant_dialog(); }}};
    if (on_frame_options)
        wide.emplace_back(QStringLiteral("D styles / Dynamic–Static…"), [this] { frame_options_dialog(); });
    for (const auto &[label, fn] : wide) tools->addWidget(add_button(sequence_tools_, label, fn), row++, 0, 1, 2);
    tools->addWidget(new QLabel(QStringLiteral("Each shift asks: Current chapter or Entire book. Hidden rows are "
                                               "included."),
                                sequence_tools_),
                     row++, 0, 1, 2);
    tools->addWidget(row_drag_->add_buttons(sequence_tools_), row++, 0, 1, 2);
    // Hidden at first to agree with the unticked checkbox in the toolbar, whose signal fires only
    // on a change.
    sequence_tools_->setVisible(false);
    layout->addWidget(sequence_tools_);

    auto *preview_bar = new QHBoxLayout;
    preview_label_ = new QLabel(QStringLiteral("Preview: no DGR assigned"), side);
    preview_bar->addWidget(preview_label_);
    preview_bar->addStretch(1);
    // Both preview buttons do nothing until a frame has set initial_focus; set_initial_preview
    // returns early without it.
    preview_bar->addWidget(add_button(side, QStringLiteral("Diagram (1)"), [this] { set_initial_preview(false); }));
    preview_bar->addWidget(add_button(side, QStringLiteral("Initial (0)"), [this] { set_initial_preview(true); }));
    layout->addLayout(preview_bar);

    auto *canvases = new QGridLayout;
    canvases->addWidget(new QLabel(QStringLiteral("PDF frame"), side), 0, 0);
    canvases->addWidget(new QLabel(QStringLiteral("DGR diagram"), side), 0, 1);
    crop_canvas_ = new MappingCanvas(Qt::white, side);
    source_canvas_ = new MappingCanvas(QColor("#f0e2bc"), side);
    for (MappingCanvas *c : {crop_canvas_, source_canvas_}) {
        c->setMinimumSize(200, 200);
        c->on_resize = [this] { schedule_draw(); };
    }
    canvases->addWidget(crop_canvas_, 1, 0);
    canvases->addWidget(source_canvas_, 1, 1);
    canvases->setColumnStretch(0, 1);
    canvases->setColumnStretch(1, 1);
    layout->addLayout(canvases, 2);
    return side;
}

// A file counts as assigned when it is a normal entry or an initial position. Excluded and pending
// files are therefore still listed, and source_status tells them apart.
QStringList DgrMappingDialog::unassigned_files() const {
    QStringList out;
    QSet<QString> initial;
    for (const dgr::InitialPosition &item : model_->initial_positions) initial.insert(item.source_file);
    for (auto it = groups_.begin(); it != groups_.end(); ++it)
        for (const auto &entry : it.value()) {
            const QString name = QFileInfo(entry.second).fileName();
            if (!model_->entries.count(name) && !initial.contains(name)) out << name;
        }
    return out;
}

// Rebuilds both lists from the model, so code that changes the model calls this rather than
// editing rows. The selected row id is read first because clearing the rows loses it.
void DgrMappingDialog::refresh_lists() {
    // 1. the book list
    QString kept_book = book_list_->selection().value(0);
    book_list_->clear_rows();
    int frame_count = 0;
    // Groups the names by frame once, so each frame below needs a lookup instead of a pass over
    // all entries.
    std::map<Slot, QStringList> assigned_at, initial_at;
    for (const auto &[name, at] : model_->entries) assigned_at[at] << name;
    for (const dgr::InitialPosition &item : model_->initial_positions)
        initial_at[{item.page, item.position}] << item.source_file;
    for (const auto &[slot, target] : model_->frame_slots) {
        // Counted before the page filter, so the status line gives all frames and can exceed the
        // number of rows.
        ++frame_count;
        const auto found_assigned = assigned_at.find(slot);
        const auto found_initial = initial_at.find(slot);
        const QStringList assigned = found_assigned == assigned_at.end() ? QStringList() : found_assigned->second;
        const QStringList initial = found_initial == initial_at.end() ? QStringList() : found_initial->second;
        // Only empty frames are hidden by the page range. With bounds 20–40 an unmapped frame on
        // page 45 is left out, while a mapped one there stays visible and can be corrected.
        if (assigned.isEmpty() && initial.isEmpty() &&
            (slot.first < mapping_page_bounds.first || slot.first > mapping_page_bounds.second))
            continue;
        const QStringList names = assigned + initial;
        QStringList values{QStringLiteral("%1 / %2").arg(slot.first).arg(slot.second), target.title,
                           names.isEmpty() ? QStringLiteral("—") : names.join(QStringLiteral(", ")),
                           frame_status(assigned, initial)};
        if (on_frame_options) {
            // A frame with no stored options shows "D3" and "Dynamic".
            const QVariantMap options = frame_options.value(frame_row_id(slot));
            values << options.value(QStringLiteral("style"), QStringLiteral("D3")).toString()
                   << options.value(QStringLiteral("import_type"), QStringLiteral("Dynamic")).toString();
        }
        book_list_->insert("", -1, frame_row_id(slot), QString(), values);
    }
    // The frame may have dropped out of the list, hence the test. The selection is restored
    // without notifying, so a refresh is not handled as a click by the user.
    if (book_list_->exists(kept_book)) book_list_->selection_set({kept_book}, toolkit::Notify::No);
    // 2. the unassigned sources
    file_list_->clear_rows();
    const QStringList unassigned = unassigned_files();
    for (const QString &name : unassigned) {
        file_list_->insert("", -1, QStringLiteral("file:") + name, QString(),
                           {name, QString::number(std::get<0>(files_.value(name))), source_status(*model_, name)});
    }
    const QString own = QStringLiteral("file:") + selected_name;
    if (!selected_name.isEmpty() && file_list_->exists(own)) {
        file_list_->selection_set({own}, toolkit::Notify::No);
        file_list_->see(own);
    }
    // 3.
    sync_book_selection();
    // 4.
    for (auto it = buttons_.begin(); it != buttons_.end(); ++it)
        if (it.key().startsWith(QLatin1String("Unassigned DGR ("))) {
            it.value()->setText(QStringLiteral("Unassigned DGR (%1)").arg(unassigned.size()));
        }
    // 5.
    QString line = QStringLiteral("PDF frames: %1. Assigned DGR: %2. Unassigned files: %3. Conflicts: %4. ")
                       .arg(frame_count)
                       .arg(model_->entries.size())
                       .arg(unassigned.size())
                       .arg(model_->conflicts().size());
    if (dirty) line += QStringLiteral("Mapping changed; save to keep corrections.");
    status_.set(line);
    // 6.
    draw();
}

// A selected frame wins over a selected file. A file with no frame yields a "file:" id, which the
// book list does not contain, so the selection there is left alone.
void DgrMappingDialog::sync_book_selection() {
    QString row;
    if (selected_slot_) row = frame_row_id(*selected_slot_);
    else if (!selected_name.isEmpty()) row = source_row(selected_name);
    if (row.isEmpty() || !book_list_->exists(row)) return;
    if (book_list_->selection() != QStringList{row}) book_list_->selection_set({row}, toolkit::Notify::No);
    book_list_->see(row);
}

// A normal assignment is preferred to an initial position. The result is a book list id such as
// "12:3", or "file:" plus the name when the file sits on no frame.
QString DgrMappingDialog::source_row(const QString &name) const {
    const auto it = model_->entries.find(name);
    if (it != model_->entries.end()) return frame_row_id(it->second);
    if (const auto item = initial_item_of(name)) return frame_row_id(*item);
    return QStringLiteral("file:") + name;
}

// An empty name means the selected file, and an unknown one throws. The chapter's files are
// regrouped on each call with excluded ones left out first, so asking for an excluded file gives
// no tree.
std::optional<problems::dgr::SequenceTree> DgrMappingDialog::source_tree(const QString &name_) const {
    const QString name = name_.isEmpty() ? selected_name : name_;
    if (!files_.contains(name)) throw core::ValueError(QStringLiteral("Unknown DGR source"));
    const int chapter_number = std::get<0>(files_.value(name));
    QStringList paths;
    for (const auto &entry : groups_.value(chapter_number))
        if (!model_->excluded.count(QFileInfo(entry.second).fileName())) paths << entry.second;
    const QString own = std::get<2>(files_.value(name));
    std::vector<problems::dgr::SequenceTree> trees = problems::dgr::group_adjacent_dgr(paths);
    for (auto &tree : trees)
        for (const QString &file : tree.files)
            if (file == own || QFileInfo(file).fileName() == name) return std::move(tree);
    return std::nullopt;
}

// The three values are cleared together, since an initial preview has no meaning without its
// focus. Nothing is redrawn here.
void DgrMappingDialog::clear_pdf_selection() {
    pdf_selection.reset();
    initial_focus.reset();
    preview_initial = false;
}

void DgrMappingDialog::set_initial_preview(bool on) {
    if (!initial_focus) return;
    preview_initial = on;
    draw();
}

DgrMappingDialog *open_mapping_window(MappingViewer viewer, MappingWindowArgs args) {
    // Read before viewer is moved into the constructor call; both the window and the error dialog
    // need it as their parent.
    QWidget *owner = viewer.window;
    try {
        auto *window = new DgrMappingDialog(std::move(viewer), std::move(args), owner);
        window->show();
        return window;
    } catch (const std::exception &e) {
        qWarning("DGR mapping window not opened: %s", e.what());
        toolkit::dialogs().show_error(owner, QStringLiteral("DGR mapping"), QString::fromUtf8(e.what()));
        // Callers must allow for null. When the constructor throws, the new expression frees the
        // memory itself, so nothing is left to delete.
        return nullptr;
    }
}

} // namespace eklo::book::editor
