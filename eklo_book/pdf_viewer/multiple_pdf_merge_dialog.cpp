/*
 * Collects PDFs in an ordered list, takes an output name and merges the files while the window
 * waits. The item texts of the list widget are the store of source paths: they are read back from
 * top to bottom for the duplicate test and for the merge. Starting a merge checks the input, then
 * hands the paths to merge_pdf_files() with an opener that can ask for passwords. A failure leaves
 * the window open with its entries intact. A success closes it first and runs the callback later,
 * from an object that does not depend on the window.
 */
#include "eklo_book/pdf_viewer/multiple_pdf_merge_dialog.h"

#include "eklo_book/pdf_viewer/page_operations.h"
#include "eklo_book/pdf_viewer/page_orders.h"
#include "eklo_book/pdf_viewer/pdf_window_mixin.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::pdf_viewer {

namespace {

const QString TITLE = QStringLiteral("Merge Multiple PDFs");

const toolkit::FileTypes PDF_TYPES = {{QStringLiteral("PDF files"), QStringLiteral("*.pdf")},
                                      {QStringLiteral("All files"), QStringLiteral("*.*")}};

// Drops the last suffix only: "a/report.v2.pdf" gives "a/report.v2". A path without a suffix comes
// back unchanged.
QString without_extension(const QString &path) {
    const QFileInfo info(path);
    return info.suffix().isEmpty() ? path : QDir(info.path()).filePath(info.completeBaseName());
}

} // namespace

MultiplePdfMergeDialog::MultiplePdfMergeDialog(QWidget *parent, const QStringList &initial_paths,
                                               std::function<void(const QString &)> on_saved)
    : toolkit::TopWindow(parent), on_saved_(std::move(on_saved)) {
    setObjectName(QStringLiteral("multiple_pdf_merge_dialog"));
    setWindowTitle(TITLE);
    resize(760, 520);
    set_min_size(620, 420);
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->addWidget(new QLabel(QStringLiteral("Files are merged from top to bottom:"), body));
    auto *row = new QHBoxLayout;
    list_ = new QListWidget(body);
    // Several rows can be removed at once, while moving insists on exactly one selected row.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    row->addWidget(list_, 1);
    auto *side = new QVBoxLayout;
    const std::pair<QString, std::function<void()>> side_buttons[] = {
        {QStringLiteral("Add PDFs..."), [this] { _add_pdfs(); }},
        {QStringLiteral("Remove"), [this] { _remove_selected(); }},
        {QStringLiteral("Move Up"), [this] { _move_selected(-1); }},
        {QStringLiteral("Move Down"), [this] { _move_selected(1); }}};
    for (const auto &[label, fn] : side_buttons) {
        auto *b = new QPushButton(label, body);
        // The connection keeps its own copy of the function, so the local button table may go away
        // when the constructor ends.
        connect(b, &QPushButton::clicked, this, fn);
        side->addWidget(b);
    }
    side->addStretch(1);
    row->addLayout(side);
    column->addLayout(row, 1);

    auto *output_frame = new QGroupBox(QStringLiteral("Output PDF"), body);
    auto *output_row = new QHBoxLayout(output_frame);
    output_ = new QLineEdit(output_frame);
    output_row->addWidget(output_, 1);
    auto *browse = new QPushButton(QStringLiteral("Browse..."), output_frame);
    connect(browse, &QPushButton::clicked, this, [this] { _browse_output(); });
    output_row->addWidget(browse);
    column->addWidget(output_frame);

    status_ = new QLabel(QStringLiteral("Add at least two PDFs in the required order."), body);
    column->addWidget(status_);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *merge = new QPushButton(QStringLiteral("Merge PDFs"), body);
    connect(merge, &QPushButton::clicked, this, [this] { _merge(); });
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), body);
    connect(cancel, &QPushButton::clicked, this, [this] { destroy_window(); });
    buttons->addWidget(merge);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    setCentralWidget(body);

    // Runs after the output entry exists, because the first accepted path also fills that entry.
    for (const QString &path : initial_paths) _add_path(path);
    center_on_owner();
}

QStringList MultiplePdfMergeDialog::paths() const {
    QStringList out;
    for (int i = 0; i < list_->count(); ++i) out.append(list_->item(i)->text());
    return out;
}

QString MultiplePdfMergeDialog::output_path() const { return output_->text(); }
void MultiplePdfMergeDialog::set_output_path(const QString &path) { output_->setText(path); }
QString MultiplePdfMergeDialog::status_text() const { return status_->text(); }

void MultiplePdfMergeDialog::_add_path(const QString &path) {
    if (path.isEmpty() || paths().contains(path)) return;
    list_->addItem(path);
    // A typed name or an earlier proposal is kept: adding a.pdf and then b.pdf leaves
    // "a_merged.pdf" in place.
    if (output_->text().trimmed().isEmpty()) output_->setText(without_extension(path) + QStringLiteral("_merged.pdf"));
}

void MultiplePdfMergeDialog::_add_pdfs() {
    const QStringList chosen = toolkit::dialogs().ask_open_files(
        this, toolkit::FileRequest{QStringLiteral("Select PDF files to merge"), PDF_TYPES, {}, {}, {}});
    for (const QString &path : chosen) _add_path(path);
}

void MultiplePdfMergeDialog::_remove_selected() {
    // Deleting an item also takes it out of its list widget. selectedItems() returns a separate
    // list, so the loop is not disturbed by the rows disappearing.
    for (QListWidgetItem *item : list_->selectedItems()) delete item;
}

// `direction` is added to the row number: -1 moves the file up and so merges it earlier, 1 moves
// it down.
void MultiplePdfMergeDialog::_move_selected(int direction) {
    const QList<QListWidgetItem *> selected = list_->selectedItems();
    if (selected.size() != 1) {
        toolkit::dialogs().show_info(this, TITLE, QStringLiteral("Select one file to move."));
        return;
    }
    const int from = list_->row(selected.front());
    const int to = from + direction;
    // The first row moved up gives -1 and the last moved down gives count(); both are ignored
    // without a message.
    if (to < 0 || to >= list_->count()) return;
    // takeItem() hands the item to the caller and insertItem() gives it back to the list. `to`
    // needs no correction for the removed row: moving B down in A, B, C leaves A, C, and inserting
    // at 2 gives A, C, B.
    QListWidgetItem *item = list_->takeItem(from);
    list_->insertItem(to, item);
    // Leaves the moved item as the single selected one, so that repeated clicks carry the same
    // file further.
    list_->clearSelection();
    item->setSelected(true);
    list_->setCurrentItem(item);
    list_->scrollToItem(item);
}

void MultiplePdfMergeDialog::_browse_output() {
    const QString current = output_->text().trimmed();
    const QFileInfo info(current);
    // With an empty entry the dialog gets no start folder and the name "merged.pdf"; otherwise it
    // starts from the folder and name already entered.
    const QString chosen = toolkit::dialogs().ask_save_file(
        this, toolkit::FileRequest{
                  QStringLiteral("Save merged PDF as"), PDF_TYPES, current.isEmpty() ? QString() : info.absolutePath(),
                  current.isEmpty() ? QStringLiteral("merged.pdf") : info.fileName(), QStringLiteral(".pdf")});
    if (!chosen.isEmpty()) output_->setText(chosen);
}

void MultiplePdfMergeDialog::_merge() {
    const QStringList sources = paths();
    if (sources.size() < 2) {
        toolkit::dialogs().show_warning(this, TITLE, QStringLiteral("Add at least two PDF files."));
        return;
    }
    // The trimmed text is used from here on for the checks, the file written and the callback.
    const QString output = output_->text().trimmed();
    if (output.isEmpty()) {
        toolkit::dialogs().show_warning(this, TITLE, QStringLiteral("Select an output PDF."));
        return;
    }
    try {
        // Comes before the question about replacing a file, so the user is never asked to confirm
        // overwriting one of the sources.
        _ensure_new_output_path(output, sources);
    } catch (const core::ValueError &) {
        toolkit::dialogs().show_warning(this, TITLE, QStringLiteral("The output must differ from every source PDF."));
        return;
    }
    if (QFileInfo::exists(output) &&
        !toolkit::dialogs().ask_yes_no(this, TITLE, QStringLiteral("Replace existing file?\n\n") + output))
        return;

    status_->setText(QStringLiteral("Opening and merging PDF files..."));
    // The merge runs synchronously in this method. Without an immediate repaint the new status
    // could stay unseen until control returns to the event loop.
    repaint();
    // Every protected file asks for its password; a cancelled prompt fails the merge.
    const PdfOpener open = [this](const QString &path, const MuPdfDocument *sharing) {
        OpenedPdf opened = open_pdf_with_password(path, this, std::nullopt, sharing);
        // Throws instead of returning null: merge_pdf_files() answers a null document with false,
        // and that result is not looked at below, so a cancelled prompt would end in the success
        // message.
        if (!opened.document) throw core::RuntimeError(QStringLiteral("Opening was cancelled: ") + path);
        // The move must be explicit because the document is a member of `opened`, not a local
        // variable that a return would move by itself.
        return std::move(opened.document);
    };
    try {
        merge_pdf_files(sources, output, open);
    } catch (const std::exception &e) {
        // Returning without closing keeps the list and the output name for another attempt.
        status_->setText(QStringLiteral("Merge failed."));
        viewer_log().error(QStringLiteral("Failed to merge PDFs: ") + QString::fromUtf8(e.what()));
        toolkit::dialogs().show_error(this, TITLE,
                                      QStringLiteral("Could not merge PDFs:\n") + QString::fromUtf8(e.what()));
        return;
    }
    toolkit::dialogs().show_info(
        this, TITLE, QStringLiteral("Merged %1 PDF files successfully.\n\n%2").arg(sources.size()).arg(output));
    // The delayed call needs an owner that outlives this window: the parent, or the application
    // object when there is no parent.
    QObject *loop_owner = parentWidget() ? static_cast<QObject *>(parentWidget()) : QCoreApplication::instance();
    // Copied before destroy_window(), after which no member is read; the scheduled lambda holds
    // its own copies of the callback and the path and does not capture `this`.
    std::function<void(const QString &)> on_saved = on_saved_;
    destroy_window();
    if (on_saved) toolkit::scheduler().after(loop_owner, 0, [on_saved, output] { on_saved(output); });
}

} // namespace eklo::book::pdf_viewer
