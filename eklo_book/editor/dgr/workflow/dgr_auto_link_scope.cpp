/*
 * Chooses which book frames and which folder automatic linking works on, and brings the owner's
 * mapping and analysis up to date beforehand. choose_scope prepares the owner, resolves a saved
 * mapping file, insists on at least one frame and only then calls the opener. The window being
 * opened can add the panel with add_scope_controls, and scope_options later finds that panel by
 * its object name and reads it. The panel works on the owner's current targets by reference and
 * filters them into a result of its own, so the workflow's range stays as it was. Bad input
 * surfaces as ValueError.
 */
#include "eklo_book/editor/dgr/workflow/dgr_auto_link_scope.h"

#include "eklo_book/editor/dgr/workflow/dgr_workflow_context.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_scope.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace eklo::book::editor::dgr_workflows {
namespace {

// Strict reading for numbers typed in the panel: " 12 " gives 12, while empty text, "12a" or a
// number too large for int throws.
int whole_number(const QString &text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok) throw core::ValueError(QStringLiteral("Not a whole number: '%1'").arg(text.trimmed()));
    return value;
}

// Lenient reading for the workflow form: a missing key, empty text or anything that is not a whole
// number counts as 1 and does not throw.
int form_number(const QMap<QString, QString> &values, const QString &key) {
    bool ok = false;
    const int value = values.value(key).toInt(&ok);
    return ok ? value : 1;
}

// The frame of the one selected row: a frame row names it, a source row gives its assignment.
std::optional<Frame> selected_frame(DgrWorkflowHost &owner) {
    const QStringList rows = owner.list().selection();
    if (rows.size() != 1) return std::nullopt;
    const QString &row = rows.front();
    // Frame rows look like "frame:12:3", meaning page 12, position 3. Any other number of parts,
    // or a part that is not a number, counts as no frame.
    if (row.startsWith(QLatin1String("frame:"))) {
        const QStringList parts = row.split(QLatin1Char(':'));
        bool page_ok = false, position_ok = false;
        if (parts.size() != 3) return std::nullopt;
        const int page = parts[1].toInt(&page_ok), position = parts[2].toInt(&position_ok);
        if (!page_ok || !position_ok) return std::nullopt;
        return Frame{page, position};
    }
    bool ok = false;
    const int index = row.toInt(&ok);
    // Other rows are taken as an index into the owner's sources. The bounds test keeps a row that
    // is not a valid index from reading outside the list.
    if (!ok || index < 0 || index >= owner.sources().size()) return std::nullopt;
    return assignment(owner.mapping(), owner.sources()[index].file_name());
}

// Proposes the original source folder when the form points at the "working" folder of the recorded
// run. With run /r/7 and form folder /r/7/working it returns the saved source folder. If one of
// the three paths is empty or the folders differ, the form's folder is returned.
QString initial_search_folder(DgrWorkflowHost &owner) {
    const QString folder = owner.values().value(QStringLiteral("folder"));
    const WorkflowSettings profile = owner.active_settings();
    const QString run = profile.value(QStringLiteral("auto_sequence_run")).toString();
    const QString source = profile.value(QStringLiteral("auto_link_source_folder")).toString();
    if (!run.isEmpty() && !source.isEmpty() && !folder.isEmpty() &&
        same_folder(folder, QDir(run).filePath(QStringLiteral("working"))))
        return source;
    return folder;
}

// Every file was used already (moved to "Done"): the frames of the form's range, no sources.
void continue_without_sources(DgrWorkflowHost &owner) {
    const QMap<QString, QString> values = owner.values();
    const LoadedTargets loaded = owner.load_all_targets();
    owner.all_targets() = loaded.targets;
    owner.starts() = loaded.starts;
    // Sources, targets and mapping are replaced only after this call returns, so a throw from
    // loading or selecting leaves those three as they were.
    const Scoped scoped = select_scope(
        {}, loaded.targets, QStringLiteral("independent"), values.value(QStringLiteral("scope")),
        form_number(values, QStringLiteral("first")), form_number(values, QStringLiteral("last")), loaded.starts);
    owner.sources().clear();
    owner.targets() = scoped.second;
    owner.mapping().clear();
    // The snapshot comes last so that it is taken with the new targets and the emptied sources and
    // mapping in place.
    owner.take_snapshot();
}

} // namespace

QList<BookTarget> select_targets(const QList<BookTarget> &targets, const QString &mode,
                                 const std::optional<Frame> &selected, const QString &first, const QString &last) {
    QList<BookTarget> out;
    // Without a selected frame nothing matches here, and the empty result ends in the ValueError
    // below.
    if (mode == QLatin1String("selected")) {
        for (const BookTarget &t : targets)
            if (selected && t.page == selected->first && t.position == selected->second) out << t;
    } else if (mode == QLatin1String("pages")) {
        // The page texts are parsed in this mode only, so unreadable page fields do not disturb
        // the other two.
        const int low = whole_number(first), high = whole_number(last);
        if (low > high) throw core::ValueError(QStringLiteral("First page must not exceed last page."));
        // Both ends are included, so 12 to 12 selects the frames of page 12.
        for (const BookTarget &t : targets)
            if (low <= t.page && t.page <= high) out << t;
    } else {
        out = targets;
    }
    if (out.isEmpty())
        throw core::ValueError(
            QStringLiteral("No frames in the selected scope. Select an assigned DGR or an empty frame in the list."));
    return out;
}

void prepare_for_auto_link(DgrWorkflowHost &owner) {
    // The callbacks refer to the owner and are meant for the preparation call that follows. The
    // mapping is prepared before ensure_current, so the analysis runs on the prepared mapping.
    AutoLinkOwner prepared{owner.saved(), owner.active(), owner.mapping(), [&owner] { owner.remember(); },
                           [&owner] { owner.refresh(); }};
    prepare_auto_link_mapping(prepared);
    try {
        owner.ensure_current(false);
    } catch (const core::Error &error) {
        const QString folder = owner.values().value(QStringLiteral("folder"));
        const bool all_done = !folder.isEmpty() && QFileInfo(QDir(folder).filePath(QStringLiteral("Done"))).isDir();
        // The case is recognised by the wording of the error, so that text and this test have to
        // change together. Without a "Done" folder, or for any other message, the original
        // exception goes on to the caller.
        if (!error.message().contains(QLatin1String("No DGR files match")) || !all_done) throw;
        continue_without_sources(owner);
    }
}

QWidget *choose_scope(DgrWorkflowHost &owner, const AutoLinkOpener &open) {
    prepare_for_auto_link(owner);
    const QString mapping_path = owner.active_settings().value(QStringLiteral("mapping_path")).toString();
    // A recorded mapping file that no longer exists is passed over, and the mapping stays as the
    // preparation left it.
    if (!mapping_path.isEmpty() && QFileInfo(mapping_path).isFile())
        owner.resolve_mapping(mapping_path, owner.values().value(QStringLiteral("folder")), std::nullopt);
    // Tested after the preparation, because that may have replaced the targets.
    if (owner.targets().isEmpty()) throw core::ValueError(QStringLiteral("The current range has no marked frames."));
    return open(owner);
}

// The selected frame is read once, here, so a later change of selection in the list does not reach
// the panel. The owner is kept by reference and has to outlive the panel.
AutoLinkScopePanel::AutoLinkScopePanel(DgrWorkflowHost &owner, QWidget *parent)
    : QGroupBox(QStringLiteral("Search Scope and Folder"), parent), owner_(owner), selected_(selected_frame(owner)),
      modes_(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("auto_link_scope"));
    auto *grid = new QGridLayout(this);
    all_button = new QRadioButton(QStringLiteral("Current range"), this);
    selected_button = new QRadioButton(QStringLiteral("Selected frame"), this);
    pages_button = new QRadioButton(QStringLiteral("PDF pages"), this);
    modes_->addButton(all_button);
    modes_->addButton(selected_button);
    modes_->addButton(pages_button);
    all_button->setChecked(true);
    // With no single selected frame this choice could only end in an error, so it is disabled.
    selected_button->setEnabled(selected_.has_value());

    int low = 0, high = 0;
    const QList<BookTarget> &frames = owner.targets();
    if (!frames.isEmpty()) {
        // The frames need not be sorted by page: pages 14, 12 and 15 give 12 and 15. An empty list
        // is kept out because there would be no element to read; both entries then stay empty.
        const auto [lowest, highest] = std::minmax_element(
            frames.begin(), frames.end(), [](const BookTarget &a, const BookTarget &b) { return a.page < b.page; });
        low = lowest->page;
        high = highest->page;
    }
    first_entry = new QLineEdit(frames.isEmpty() ? QString() : QString::number(low), this);
    last_entry = new QLineEdit(frames.isEmpty() ? QString() : QString::number(high), this);
    first_entry->setMaximumWidth(70);
    last_entry->setMaximumWidth(70);

    auto *modes_row = new QHBoxLayout;
    modes_row->addWidget(all_button);
    modes_row->addWidget(selected_button);
    modes_row->addWidget(pages_button);
    modes_row->addWidget(first_entry);
    modes_row->addWidget(new QLabel(QString::fromUtf8("\u2014"), this));
    modes_row->addWidget(last_entry);
    modes_row->addStretch(1);
    grid->addLayout(modes_row, 0, 0, 1, 3);

    folder_entry = new QLineEdit(initial_search_folder(owner), this);
    auto *browse_button = new QPushButton(QString::fromUtf8("Browse\u2026"), this);
    connect(browse_button, &QPushButton::clicked, this, [this] { browse(); });
    grid->addWidget(new QLabel(QStringLiteral("Search folder:"), this), 1, 0);
    grid->addWidget(folder_entry, 1, 1);
    grid->addWidget(browse_button, 1, 2);

    restart_check = new QCheckBox(QStringLiteral("Start over: recheck links in the selected scope"), this);
    grid->addWidget(restart_check, 2, 0, 1, 3);
}

void AutoLinkScopePanel::browse() {
    const QString chosen = toolkit::dialogs().ask_directory(this, QStringLiteral("Choose DGR search folder"),
                                                            folder_entry->text().trimmed());
    // A cancelled dialog returns an empty path, which must not wipe the folder already entered.
    if (!chosen.isEmpty()) folder_entry->setText(chosen);
}

// Reads the owner's targets at the time of the call, while the selected frame is still the one
// from construction. The frames are checked before the folder, so a bad page range is reported
// first when both are wrong.
AutoLinkScope AutoLinkScopePanel::options() const {
    const QString mode = selected_button->isChecked() ? QStringLiteral("selected")
                         : pages_button->isChecked()  ? QStringLiteral("pages")
                                                      : QStringLiteral("all");
    AutoLinkScope scope;
    scope.targets = select_targets(owner_.targets(), mode, selected_, first_entry->text(), last_entry->text());
    scope.search_folder = folder_entry->text().trimmed();
    if (scope.search_folder.isEmpty() || !QFileInfo(scope.search_folder).isDir())
        throw core::ValueError(QStringLiteral("Select an existing DGR search folder."));
    scope.restart = restart_check->isChecked();
    return scope;
}

AutoLinkScopePanel *add_scope_controls(QWidget *dialog, DgrWorkflowHost &owner) {
    auto *panel = new AutoLinkScopePanel(owner, dialog);
    auto *layout = qobject_cast<QBoxLayout *>(dialog->layout());
    // A dialog without any layout gets a vertical one, so the panel can be added before the dialog
    // has laid out anything itself.
    if (!layout) layout = new QVBoxLayout(dialog);
    layout->addWidget(panel);
    return panel;
}

AutoLinkScope scope_options(QWidget *dialog) {
    auto *panel = dialog->findChild<AutoLinkScopePanel *>(QStringLiteral("auto_link_scope"));
    // A missing panel is an error in how the dialog was built, so it is reported as RuntimeError
    // and stays apart from the ValueErrors for user input.
    if (!panel) throw core::RuntimeError(QStringLiteral("The automatic linking window has no search scope panel."));
    return panel->options();
}

} // namespace eklo::book::editor::dgr_workflows
