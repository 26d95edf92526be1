/*
 * Connects the frame options to the workflow window: it reads the selected rows, changes the
 * options in the active settings and hands the host's current state to the free functions that do
 * the work. The options live in the host's settings under "frame_options", not in this class, so
 * each call sees the latest ones. Changing an option from the controls also discards the current
 * plan, then has the host remember and refresh.
 */
#include "eklo_book/editor/dgr/workflow/dgr_frame_options_actions.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>

namespace eklo::book::editor::dgr_workflows {

namespace {

const char *const FRAME_PREFIX = "frame:";

// Parses a row id such as "frame:12:3" into page 12, position 3. Other prefixes, a missing or
// extra part and parts that are not numbers give nothing; parts.value returns an empty string for
// a missing part, so reading it before the size check is fine.
std::optional<std::pair<int, int>> frame_row(const QString &iid) {
    if (!iid.startsWith(QLatin1String(FRAME_PREFIX))) return std::nullopt;
    const QStringList parts = iid.mid(int(qstrlen(FRAME_PREFIX))).split(u':');
    bool ok_page = false, ok_position = false;
    const int page = parts.value(0).toInt(&ok_page), position = parts.value(1).toInt(&ok_position);
    if (parts.size() != 2 || !ok_page || !ok_position) return std::nullopt;
    return std::pair{page, position};
}

} // namespace

// Flattens each link's headings into strings, so that a heading at level 2 starts with "H2=".
QHash<qint64, QStringList> owner_headings(const book_section_structure::SectionContext &context) {
    QHash<qint64, QStringList> owners;
    for (auto it = context.owners.begin(); it != context.owners.end(); ++it) {
        QStringList headings;
        for (auto level = it.value().begin(); level != it.value().end(); ++level)
            headings << QStringLiteral("H%1=%2").arg(level.key()).arg(level.value());
        owners.insert(it.key(), headings);
    }
    return owners;
}

FrameOptionsMap WorkflowFrameOptions::all_frame_options() const {
    return host_.saved().value(host_.active()).toObject().value("frame_options").toObject();
}

// Replaces one key in a copy of the whole settings object, so the workflow's other settings are
// kept.
void WorkflowFrameOptions::set_frame_options(const FrameOptionsMap &options) {
    WorkflowSettings settings = host_.active_settings();
    settings["frame_options"] = options;
    host_.set_active_settings(settings);
}

QJsonObject WorkflowFrameOptions::frame_options(const BookTarget &frame) const {
    return dgr_workflows::frame_options(all_frame_options(), frame);
}

std::pair<QString, QString> WorkflowFrameOptions::option_columns(const BookTarget &frame) const {
    return dgr_workflows::option_columns(all_frame_options(), frame);
}

// Accepts two kinds of rows: ids of empty frames, and plain numbers that index the host's sources,
// which lead to a frame through the mapping. Frames come out in selection order, each slot once.
// Unassigned sources are skipped, and an exception is thrown if nothing remains.
QList<BookTarget> WorkflowFrameOptions::selected_frames() const {
    QMap<std::pair<int, int>, BookTarget> by_slot;
    for (const BookTarget &t : host_.targets()) by_slot.insert({t.page, t.position}, t);
    QList<BookTarget> out;
    QSet<std::pair<int, int>> seen;
    const auto take = [&](std::pair<int, int> slot) {
        if (seen.contains(slot)) return;
        seen.insert(slot);
        if (by_slot.contains(slot)) {
            out << by_slot.value(slot);
        } else {
            // The slot is not among the host's targets, so only page and position are filled in.
            // That is enough for slot_key, but the other fields keep their defaults.
            BookTarget t;
            t.page = slot.first;
            t.position = slot.second;
            out << t;
        }
    };
    for (const QString &iid : host_.list().selection()) {
        if (const auto slot = frame_row(iid)) {
            take(*slot);
            continue;
        }
        bool ok = false;
        const qsizetype index = iid.toLongLong(&ok);
        if (!ok || index < 0 || index >= host_.sources().size()) continue;
        if (const auto slot = assignment(host_.mapping(), host_.sources()[index].file_name())) take(*slot);
    }
    if (out.isEmpty()) throw core::ValueError(QStringLiteral("Select assigned diagrams or empty PDF frames."));
    return out;
}

QWidget *WorkflowFrameOptions::add_frame_controls(QWidget *parent) {
    auto *bar = new QWidget(parent);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Selected frames:"), bar));
    style_choice_ = new QComboBox(bar);
    style_choice_->addItems(FRAME_STYLES());
    style_choice_->setCurrentText(QStringLiteral("D3"));
    row->addWidget(style_choice_);
    const auto button = [&](const QString &text, std::function<void()> action) {
        auto *b = new QPushButton(text, bar);
        // The action is captured by value because the parameter is gone by the time of a click.
        // Actions such as assign_frame_option report bad input by throwing, so each runs inside
        // the host's guard. With the bar as context, the connection ends when the bar is
        // destroyed.
        QObject::connect(b, &QPushButton::clicked, bar, [this, action] { host_.guard(action); });
        row->addWidget(b);
        return b;
    };
    button(QStringLiteral("Assign D style"), [this] { assign_frame_option("style", style_choice_->currentText()); });
    type_choice_ = new QComboBox(bar);
    type_choice_->addItems(IMPORT_TYPES());
    type_choice_->setCurrentText(DYNAMIC);
    row->addWidget(type_choice_);
    button(QStringLiteral("Assign import type"),
           [this] { assign_frame_option("import_type", type_choice_->currentText()); });
    button(QStringLiteral("Auto D styles…"), [this] { auto_frame_styles(); });
    button(QStringLiteral("D styles from text…"), [this] { copy_text_styles(); });
    button(QStringLiteral("Styles → all languages…"), [this] { sync_frame_styles(); });
    row->addStretch(1);
    return bar;
}

// Changes one key in the record of each selected frame and keeps the rest. An invalid value or an
// empty selection throws before anything is stored, so the options are never partly updated.
void WorkflowFrameOptions::assign_frame_option(const QString &key, const QString &value) {
    host_.ensure_current();
    const bool valid = (key == QLatin1String("style") && FRAME_STYLES().contains(value)) ||
                       (key == QLatin1String("import_type") && IMPORT_TYPES().contains(value));
    if (!valid) throw core::ValueError(QStringLiteral("Invalid frame option."));
    FrameOptionsMap options = all_frame_options();
    for (const BookTarget &frame : selected_frames()) {
        QJsonObject record = options.value(slot_key(frame)).toObject();
        record[key] = value;
        // Marks the style as chosen by hand; source_tree_groups passes on only styles marked
        // "manual" or "text".
        if (key == QLatin1String("style")) record["style_source"] = QStringLiteral("manual");
        options[slot_key(frame)] = record;
    }
    set_frame_options(options);
    // The plan was made with the old options, so it is dropped before the state is remembered and
    // the window refreshed.
    host_.plan().reset();
    host_.remember();
    host_.refresh();
    toolkit::dialogs().show_message(host_.window(), toolkit::MessageKind::Info, QStringLiteral("DGR workflow"),
                                    QStringLiteral("Frame options saved. Save mapping also writes its frame-options "
                                                   "sidecar. Import uses the selected type."));
}

void WorkflowFrameOptions::save_frame_sidecar(const QString &mapping_path) const {
    dgr_workflows::save_frame_sidecar(mapping_path, host_.book_id(), all_frame_options());
}

// Without a sidecar the current options stay as they are. A rejected sidecar throws before the
// settings are touched.
void WorkflowFrameOptions::load_frame_sidecar(const QString &mapping_path) {
    if (const auto options = dgr_workflows::load_frame_sidecar(mapping_path, host_.book_id()))
        set_frame_options(*options);
}

QMap<QString, QString> WorkflowFrameOptions::source_import_types() const {
    return dgr_workflows::source_import_types(host_.sources(), host_.mapping(), all_frame_options());
}

std::optional<QMap<QString, QString>> WorkflowFrameOptions::source_tree_groups() const {
    TreeGroupInput input;
    input.mode = host_.mode();
    input.use_d_styles = host_.use_d_styles();
    input.targets = host_.targets();
    input.options = all_frame_options();
    input.sources = host_.sources();
    input.mapping = host_.mapping();
    // Owners stay unset without a structure analysis, which the planner can tell apart from an
    // analysis that found none.
    if (const auto &analysis = host_.structure_analysis()) input.owners = owner_headings(analysis->context);
    return dgr_workflows::source_tree_groups(input);
}

// Static files are split out in either case, but placements are passed on only once styles_ready_
// is set; until then the plan gets no placement data from here.
ImportPlan WorkflowFrameOptions::finalize_frame_plan(const ImportPlan &plan,
                                                     const std::optional<FramePlacements> &placements) const {
    return dgr_workflows::finalize_frame_plan(plan, mode_kind(host_.mode()), source_import_types(),
                                              styles_ready_ ? placements : std::nullopt);
}

} // namespace eklo::book::editor::dgr_workflows
