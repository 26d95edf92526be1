/*
 * A window that crops all pages of one PDF into a new file. The constructor opens the document and
 * builds the form only if that worked. Pressing the crop button checks the form, asks for
 * confirmation and runs the crop on the open document in the same thread, with a callback that
 * moves the progress bar. A finished crop is passed on to on_saved; a failure is logged and shown,
 * and either way the window stays open for another try.
 */
#include "eklo_book/pdf_viewer/crop_dialog.h"

#include "eklo_book/pdf_viewer/page_orders.h"
#include "eklo_book/pdf_viewer/pdf_tool_widgets.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace eklo::book::pdf_viewer {

namespace {

const QString WARNING = QStringLiteral("Warning");
const QString MANUAL_LABEL = QStringLiteral("Manual crop from page edges");
const QString AUTO_LABEL = QStringLiteral("Auto crop to visible content");

QString millimetres(double value) {
    // Python's float form: 5 shows as 5.0, 2.5 as 2.5.
    QString text = QString::number(value, 'g', 15);
    // A number in exponent form, such as 1e+20, already reads as a float and would be spoilt by an
    // added ".0".
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
}

} // namespace

CropDialog::CropDialog(QWidget *parent, const QString &path, const std::optional<QString> &password,
                       std::function<void(const QString &)> on_saved_)
    : toolkit::TopWindow(parent), _PDFWindowMixin(static_cast<toolkit::TopWindow &>(*this)),
      on_saved(std::move(on_saved_)) {
    setWindowTitle(QStringLiteral("Crop PDF Pages"));
    resize(600, 540);
    // Set before the file is opened, so a window whose PDF could not be opened closes the same
    // way. The document is released before the window is destroyed.
    on_close_request([this] {
        _close_pdf_doc();
        destroy_window();
    });
    const std::optional<int> pages = _open_tool_pdf(path, password);
    // Without a page count the form is not built, so the widget members must not be used. The crop
    // button, the one connected to _crop here, does not exist then either.
    if (!pages) return;
    total_pages = *pages;
    viewer_log().info(QStringLiteral("Loaded PDF for cropping: ") + QFileInfo(path).fileName());
    _build();
    set_resizable(false, false);
}

CropDialog::~CropDialog() = default;

// Needs pdf_path and total_pages, so it runs after the PDF has been opened. The body widget owns
// the controls and becomes the central widget at the end.
void CropDialog::_build() {
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    auto *heading = new QLabel(QStringLiteral("Crop PDF Pages"), body);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);
    column->addWidget(heading);
    column->addWidget(new QLabel(QStringLiteral("File: ") + QFileInfo(pdf_path).fileName(), body));
    column->addWidget(new QLabel(QStringLiteral("Total pages: ") + QString::number(total_pages), body));

    auto *modes = new QGroupBox(QStringLiteral("Crop Mode"), body);
    auto *mode_column = new QVBoxLayout(modes);
    manual_mode = new QRadioButton(MANUAL_LABEL, modes);
    auto_mode = new QRadioButton(AUTO_LABEL, modes);
    // Both radio buttons share the group box as parent, which makes them exclusive. With one
    // checked from the start, reading auto_mode alone is enough to know the mode.
    manual_mode->setChecked(true);
    mode_column->addWidget(manual_mode);
    mode_column->addWidget(auto_mode);
    column->addWidget(modes);

    auto *margins = new QGroupBox(QStringLiteral("Margins (mm)"), body);
    auto *grid = new QGridLayout(margins);
    // Each margin takes three grid columns, for label, box and unit, so the second margin of a row
    // starts at column 3.
    const auto margin = [&](int row, int col, const QString &label) {
        auto *box = new QDoubleSpinBox(margins);
        box->setRange(0.0, 200.0);
        box->setSingleStep(1.0);
        box->setDecimals(1);
        box->setValue(5.0);
        grid->addWidget(new QLabel(label, margins), row, col * 3);
        grid->addWidget(box, row, col * 3 + 1);
        grid->addWidget(new QLabel(QStringLiteral("mm"), margins), row, col * 3 + 2);
        return box;
    };
    top = margin(0, 0, QStringLiteral("Top:"));
    bottom = margin(0, 1, QStringLiteral("Bottom:"));
    left = margin(1, 0, QStringLiteral("Left:"));
    right = margin(1, 1, QStringLiteral("Right:"));
    column->addWidget(margins);
    uniform_size = new QCheckBox(QStringLiteral("Use largest cropped page size for all pages"), body);
    column->addWidget(uniform_size);

    // Suggests a name next to the source that ends in _cropped.pdf, so the default does not point
    // at the file being read.
    output = new OutputFileFrame(body, output_beside(pdf_path, QStringLiteral("_cropped.pdf")),
                                 QStringLiteral("Save cropped PDF as"), PDF_FILE_TYPES, QStringLiteral(".pdf"));
    column->addWidget(output);
    progress = new ProgressArea(body);
    column->addWidget(progress);
    column->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    crop_button = new QPushButton(QStringLiteral("Crop PDF"), body);
    close_button = new QPushButton(QStringLiteral("Close"), body);
    buttons->addWidget(crop_button);
    buttons->addWidget(close_button);
    column->addLayout(buttons);
    setCentralWidget(body);
    connect(crop_button, &QPushButton::clicked, this, [this] { _crop(); });
    // Goes through close() like the window's own button, so the close handler above releases the
    // document.
    connect(close_button, &QPushButton::clicked, this, [this] { close(); });
}

// All checks come before the question, and the question before any change to the form, so each
// early return leaves the dialog as it was.
void CropDialog::_crop() {
    if (!pdf_doc) {
        toolkit::dialogs().show_warning(this, WARNING, QStringLiteral("PDF not loaded"));
        return;
    }
    const QString target = output->path();
    if (target.isEmpty()) {
        toolkit::dialogs().show_warning(this, WARNING, QStringLiteral("Please specify output file"));
        return;
    }
    // Takes over a number still being typed, so that the crop uses what the boxes show.
    for (QDoubleSpinBox *box : {top, bottom, left, right}) box->interpretText();
    CropSettings settings;
    settings.mode = auto_mode->isChecked() ? CropMode::Auto : CropMode::Manual;
    settings.margins = {top->value(), bottom->value(), left->value(), right->value()};
    settings.uniform_size = uniform_size->isChecked();
    const CropMargins &m = settings.margins;
    if (m.top < 0 || m.bottom < 0 || m.left < 0 || m.right < 0) {
        toolkit::dialogs().show_warning(this, WARNING, QStringLiteral("Margins cannot be negative"));
        return;
    }
    try {
        // Throws core::Error for a refused target. The source is passed along because the crop
        // reads from it while the target is written.
        _ensure_new_output_path(target, {pdf_path}, OVER_THE_SOURCE_MESSAGE);
    } catch (const core::Error &e) {
        toolkit::dialogs().show_warning(this, WARNING, e.message());
        return;
    }
    // The first arg fills %1; the second call then fills %2 to %7 in one go with its six strings,
    // in the order mode, top, bottom, left, right, uniform size.
    const QString question = QStringLiteral(
                                 "Crop all %1 pages?\nMode: %2\nTop: %3 mm\nBottom: %4 mm\nLeft: %5 mm\nRight: %6 mm\n"
                                 "Uniform page size: %7")
                                 .arg(total_pages)
                                 .arg(settings.mode == CropMode::Auto ? AUTO_LABEL : MANUAL_LABEL, millimetres(m.top),
                                      millimetres(m.bottom), millimetres(m.left), millimetres(m.right),
                                      settings.uniform_size ? QStringLiteral("Yes") : QStringLiteral("No"));
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Confirm"), question)) return;

    progress->show();
    progress->label->setText(QStringLiteral("Preparing crop..."));
    // Two steps per page and one more, so 10 pages give a maximum of 21. It is kept at 1 or above
    // because Qt shows a range of 0 to 0 as a busy bar without progress.
    progress->bar->setMaximum(std::max(1, 2 * total_pages + 1));
    progress->bar->setValue(0);
    // Both buttons stay off during the run, since the callback below lets the event loop turn
    // while crop_pdf is still at work on the document.
    crop_button->setEnabled(false);
    close_button->setEnabled(false);
    try {
        const CropCounts counts = crop_pdf(*pdf_doc, target, settings, [this](const QString &text, int value) {
            progress->label->setText(text);
            progress->bar->setValue(value);
            // Redrawn only: clicks and keys wait until the crop has ended.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
        viewer_log().info(QStringLiteral("PDF cropped: %1 pages -> %2").arg(total_pages).arg(target));
        toolkit::dialogs().show_info(
            this, QStringLiteral("Success"),
            QStringLiteral("PDF cropped successfully!\n\nPages processed: %1\nPages cropped: %2\nPages skipped: %3\n"
                           "File: %4")
                .arg(total_pages)
                .arg(counts.cropped)
                .arg(counts.skipped)
                .arg(QFileInfo(target).fileName()));
        if (on_saved) {
            // The function and the path are captured as copies, so the later call needs neither
            // this dialog nor the local variables of _crop.
            const auto callback = on_saved;
            after(0, [callback, target] { callback(target); });
        }
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        viewer_log().error(QStringLiteral("Error cropping PDF: ") + error);
        toolkit::dialogs().show_error(this, QStringLiteral("Error"), QStringLiteral("Cropping failed: ") + error);
    }
    // Reached after a success and after a reported failure alike, so the buttons work again in
    // both cases.
    progress->hide();
    crop_button->setEnabled(true);
    close_button->setEnabled(true);
}

} // namespace eklo::book::pdf_viewer
