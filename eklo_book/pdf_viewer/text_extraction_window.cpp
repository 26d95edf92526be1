/*
 * Runs a text extraction from a window: the constructor opens the PDF and builds the widgets, and
 * _extract checks the input, asks for confirmation, then reads the pages and writes the file. All
 * of it happens on the GUI thread, with events processed before each page so that the progress
 * display moves. The flag extracting_ keeps a second run from starting during those events. Bad
 * input ends in a warning before anything is read, and a failure during the run in an error box.
 */
#include "eklo_book/pdf_viewer/text_extraction_window.h"

#include "eklo_book/pdf_viewer/page_orders.h"
#include "eklo_book/pdf_viewer/pdf_tool_widgets.h"
#include "eklo_book/pdf_viewer/text_extraction.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace eklo::book::pdf_viewer {

namespace {

// Title of the boxes that refuse a request before the run starts; failures during the run use
// "Error".
const QString WARNING = QStringLiteral("Warning");

} // namespace

// TopWindow is the first base, so it is already constructed when the mixin receives a reference to
// it.
TextExtractionWindow::TextExtractionWindow(QWidget *parent, const QString &path, const std::optional<QString> &password)
    : toolkit::TopWindow(parent), _PDFWindowMixin(static_cast<toolkit::TopWindow &>(*this)) {
    setWindowTitle(QStringLiteral("Extract Text from PDF"));
    resize(700, 550);
    // The document is released before the window is destroyed. The handler is set before the file
    // is opened.
    on_close_request([this] {
        _close_pdf_doc();
        destroy_window();
    });
    // Without a page count the constructor stops here: total_pages stays 0 and the widget pointers
    // stay null, so they must not be used on such a window.
    const std::optional<int> pages = _open_tool_pdf(path, password);
    if (!pages) return;
    total_pages = *pages;
    viewer_log().info(QStringLiteral("Loaded PDF: %1, %2 pages").arg(QFileInfo(path).fileName()).arg(total_pages));
    _build();
}

TextExtractionWindow::~TextExtractionWindow() = default;

// Reads total_pages for the labels and the ranges of the boxes, so it must run after the
// constructor has set it.
void TextExtractionWindow::_build() {
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    auto *info = new QGroupBox(QStringLiteral("PDF File Information"), body);
    auto *info_column = new QVBoxLayout(info);
    info_column->addWidget(new QLabel(QStringLiteral("File: ") + QFileInfo(pdf_path).fileName(), info));
    info_column->addWidget(new QLabel(QStringLiteral("Pages: ") + QString::number(total_pages), info));
    column->addWidget(info);

    auto *parameters = new QGroupBox(QStringLiteral("Extraction Parameters"), body);
    auto *grid = new QGridLayout(parameters);
    // A file without pages still opens; its boxes then hold 1 and every extraction is refused.
    const int n = std::max(total_pages, 1);
    start_page = new QSpinBox(parameters);
    start_page->setRange(1, n);
    start_page->setValue(1);
    // Starts at the highest count, which together with start page 1 selects the whole file until
    // the user changes something.
    page_count = new QSpinBox(parameters);
    page_count->setRange(1, n);
    page_count->setValue(n);
    all_button = new QPushButton(QStringLiteral("All"), parameters);
    specific_pages = new QLineEdit(parameters);
    grid->addWidget(new QLabel(QStringLiteral("Start page:"), parameters), 0, 0);
    grid->addWidget(start_page, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Number of pages:"), parameters), 0, 2);
    grid->addWidget(page_count, 0, 3);
    grid->addWidget(all_button, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("Specific pages:"), parameters), 1, 0);
    grid->addWidget(specific_pages, 1, 1, 1, 3);
    auto *hint = new QLabel(QStringLiteral("Example: 1, 3, 7-9"), parameters);
    hint->setStyleSheet(QStringLiteral("color: grey"));
    grid->addWidget(hint, 1, 4);
    column->addWidget(parameters);

    // Proposes a name ending in "_text.txt" derived from the PDF's path; _extract reads back
    // whatever path the frame holds by then.
    output = new OutputFileFrame(body, output_beside(pdf_path, QStringLiteral("_text.txt")),
                                 QStringLiteral("Save extracted text as"), TEXT_FILE_TYPES, QStringLiteral(".txt"));
    column->addWidget(output);
    progress = new ProgressArea(body);
    column->addWidget(progress);
    column->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    extract_button = new QPushButton(QStringLiteral("Extract Text"), body);
    close_button = new QPushButton(QStringLiteral("Close"), body);
    buttons->addWidget(extract_button);
    buttons->addWidget(close_button);
    column->addLayout(buttons);
    setCentralWidget(body);

    connect(all_button, &QPushButton::clicked, this, [this] { _select_all(); });
    connect(extract_button, &QPushButton::clicked, this, [this] { _extract(); });
    connect(close_button, &QPushButton::clicked, this, [this] { close(); });
}

// The list has to be cleared as well, because any text in it would override the range. The count
// box's maximum is the number of pages.
void TextExtractionWindow::_select_all() {
    start_page->setValue(1);
    page_count->setValue(page_count->maximum());
    specific_pages->clear();
}

void TextExtractionWindow::_extract() {
    // The events processed between pages could start a second run or close the window.
    if (extracting_) return;
    if (!pdf_doc) {
        toolkit::dialogs().show_warning(this, WARNING, QStringLiteral("PDF not loaded"));
        return;
    }
    const QString target = output->path();
    if (target.isEmpty()) {
        toolkit::dialogs().show_warning(this, WARNING, QStringLiteral("Please specify output file"));
        return;
    }
    // Declared outside the try block because the confirmation, the run and the final message all
    // use it.
    ExtractionPages chosen;
    try {
        // The record file never replaces the PDF it is read from.
        _ensure_new_output_path(target, {pdf_path}, OVER_THE_SOURCE_MESSAGE);
        // Typed digits may not have reached value() yet; interpretText commits them, so the range
        // used is the one on screen.
        start_page->interpretText();
        page_count->interpretText();
        // For a file without pages total_pages is 0, so a start of 1 is already out of range and
        // the user gets the warning below.
        chosen = select_extraction_pages(specific_pages->text(), start_page->value(), page_count->value(), total_pages);
    } catch (const core::Error &e) {
        toolkit::dialogs().show_warning(this, WARNING, e.message());
        return;
    }
    // Nothing has been written or disabled up to this point, so answering no leaves the window as
    // it was.
    if (!toolkit::dialogs().ask_yes_no(
            this, QStringLiteral("Confirm"),
            QStringLiteral("Extract text from pages %1?\n(%2 pages)").arg(chosen.description).arg(chosen.pages.size())))
        return;
    // Set before the first page is read, because the progress callback lets clicks through from
    // then on.
    extracting_ = true;
    extract_button->setEnabled(false);
    close_button->setEnabled(false);
    progress->show();
    try {
        const QString text = extract_page_records(*pdf_doc, chosen.pages, [this](int i, int k, int page) {
            progress->label->setText(QStringLiteral("Processing page %1 (%2/%3)...").arg(page).arg(i).arg(k));
            progress->bar->setMaximum(k);
            // The bar counts finished pages: for two pages it shows 0 and then 1 of 2, and it is
            // hidden rather than filled at the end.
            progress->bar->setValue(i - 1);
            // The loop holds the GUI thread, so without this call neither the label nor the bar
            // would be redrawn until the end.
            QApplication::processEvents();
        });
        // Reached only when every page has been read. The number returned covers the page headers
        // too, not just the text of the pages.
        const qsizetype characters = write_text_file(target, text);
        progress->hide();
        viewer_log().info(QStringLiteral("Text extracted: %1 pages -> %2").arg(chosen.pages.size()).arg(target));
        toolkit::dialogs().show_info(
            this, QStringLiteral("Success"),
            QStringLiteral("Text extracted successfully!\n\nPages: %1\nCharacters: %2\nFile: %3")
                .arg(chosen.pages.size())
                .arg(characters)
                .arg(QFileInfo(target).fileName()));
    } catch (const std::exception &e) {
        // Hidden before the error box opens, as on success, so no stale page number stays behind
        // the message.
        progress->hide();
        const QString error = QString::fromUtf8(e.what());
        viewer_log().error(QStringLiteral("Error extracting text: ") + error);
        toolkit::dialogs().show_error(this, QStringLiteral("Error"), QStringLiteral("Extraction failed: ") + error);
    }
    // Both the success path and a caught failure arrive here, so the window can be used for
    // another extraction either way.
    extracting_ = false;
    extract_button->setEnabled(true);
    close_button->setEnabled(true);
}

} // namespace eklo::book::pdf_viewer
