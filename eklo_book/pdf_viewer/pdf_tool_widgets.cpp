/*
 * Builds the output row and the progress area that the tool windows place in their layouts, and
 * derives a default output path from a source path.
 */
#include "eklo_book/pdf_viewer/pdf_tool_widgets.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::pdf_viewer {

// Only the last extension is dropped: "a/book.v2.pdf" with "_text.txt" gives "a/book.v2_text.txt".
// A path without an extension gets the suffix appended as it is.
QString output_beside(const QString &source, const QString &suffix) {
    const QFileInfo info(source);
    const QString stem = info.suffix().isEmpty() ? source : QDir(info.path()).filePath(info.completeBaseName());
    return stem + suffix;
}

OutputFileFrame::OutputFileFrame(QWidget *parent, const QString &initial, QString dialog_title,
                                 toolkit::FileTypes types, QString extension)
    : QGroupBox(QStringLiteral("Output File"), parent), dialog_title_(std::move(dialog_title)),
      types_(std::move(types)), extension_(std::move(extension)) {
    auto *row = new QHBoxLayout(this);
    entry = new QLineEdit(initial, this);
    browse = new QPushButton(QStringLiteral("Browse..."), this);
    row->addWidget(entry, 1);
    row->addWidget(browse);
    connect(browse, &QPushButton::clicked, this, [this] { choose(); });
}

QString OutputFileFrame::path() const { return entry->text().trimmed(); }

// The dialog is opened over the top-level window, not over this frame. An empty entry passes an
// empty folder instead of one worked out from no path, and a cancelled dialog leaves the entry as
// it was.
void OutputFileFrame::choose() {
    const QFileInfo current(path());
    const QString chosen = toolkit::dialogs().ask_save_file(
        window(), toolkit::FileRequest{dialog_title_, types_, path().isEmpty() ? QString() : current.absolutePath(),
                                       current.fileName(), extension_});
    if (!chosen.isEmpty()) entry->setText(chosen);
}

ProgressArea::ProgressArea(QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(this);
    bar = new QProgressBar(this);
    bar->setTextVisible(false);
    column->addWidget(label);
    column->addWidget(bar);
    // A child hidden explicitly stays hidden when its window is shown, so the owner has to show
    // the area itself.
    hide();
}

} // namespace eklo::book::pdf_viewer
