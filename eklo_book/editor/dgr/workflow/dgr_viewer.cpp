/*
 * Lists the ".dgr" files of one folder and hands the chosen one to a callback. The absolute path
 * serves as the row's id, so the table's selection is already the value the callback gets. Without
 * a callback the window is a plain list, with no button and no double-click action.
 */
#include "eklo_book/editor/dgr/workflow/dgr_viewer.h"

#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QDir>
#include <QVBoxLayout>

namespace eklo::book::editor {

DgrViewer::DgrViewer(QWidget *parent, Assign on_assign, const QString &target_label, const QString &folder)
    : toolkit::TopWindow(parent), on_assign_(std::move(on_assign)) {
    setWindowTitle(QStringLiteral("DGR Quick Viewer"));
    resize(1000, 720);
    set_min_size(720, 480);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    files_ = new toolkit::TreeTable({{"name", "DGR file", 400, 20, true}}, false, central);
    layout->addWidget(files_);
    caption_ = new QLabel(central);
    layout->addWidget(caption_);
    // assign_ stays null without a callback, so users of assign_button() must allow for that. With
    // one, the window is also modal to the whole application.
    if (on_assign_) {
        assign_ = new QPushButton(QStringLiteral("Assign to ") + target_label, central);
        layout->addWidget(assign_);
        connect(assign_, &QPushButton::clicked, this, [this] { assign_selected(); });
        files_->on_double_click(this, [this](const QString &, const QString &) { assign_selected(); });
        setWindowModality(Qt::ApplicationModal);
    }
    setCentralWidget(central);
    show_folder(folder);
}

void DgrViewer::show_folder(const QString &folder) {
    folder_ = folder;
    files_->clear_rows();
    QStringList paths;
    // Only the part after the last dot counts, in either case: "A.DGR" is listed, "a.dgr.bak" is
    // not.
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files))
        if (entry.suffix().compare(QLatin1String("dgr"), Qt::CaseInsensitive) == 0) paths << entry.absoluteFilePath();
    dgr_workflows::sort_by_file_name(paths);
    for (const QString &path : paths) files_->insert("", -1, path, QFileInfo(path).fileName());
}

// Needs a callback, which the constructor ensures for the button and the double-click. The window
// is destroyed only after the callback has returned normally.
void DgrViewer::assign_selected() {
    const QStringList selected = files_->selection();
    if (selected.isEmpty()) {
        caption_->setText(QStringLiteral("Select a DGR file first."));
        return;
    }
    try {
        on_assign_(selected.front());
    } catch (const core::Error &error) {
        toolkit::dialogs().show_message(this, toolkit::MessageKind::Error, QStringLiteral("Assign DGR"),
                                        error.message());
        return;
    }
    destroy_window();
}

} // namespace eklo::book::editor
