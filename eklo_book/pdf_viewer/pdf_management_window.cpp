/*
 * Shows a menu of PDF tools in grouped sections and starts the chosen one. The buttons for text
 * extraction, cropping and passwords close this window first, ask for a file and open the tool on
 * this window's own parent, through close_and_ask_file and then launch. The buttons under Edit
 * Pages call their commands on this window directly. Each button carries its label as object name,
 * which is how button() finds it.
 */
#include "eklo_book/pdf_viewer/pdf_management_window.h"

#include "eklo_book/pdf_viewer/crop_dialog.h"
#include "eklo_book/pdf_viewer/password_dialog.h"
#include "eklo_book/pdf_viewer/pdf_tool_widgets.h"
#include "eklo_book/pdf_viewer/text_extraction_window.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace eklo::book::pdf_viewer {

namespace {

// Opens a tool on `parent`; a failure to construct it is shown and logged as `what`.
template <class Tool>
void launch(QWidget *parent, const QString &what, const std::function<Tool *()> &make) {
    // The factory runs inside the try block, so an exception from the tool's constructor becomes a
    // log entry and a message instead of escaping from the button's click handler.
    try {
        Tool *tool = make();
        // A tool can destroy itself in its constructor without throwing, as PasswordDialog does
        // when the library check fails; showing it then would be wrong.
        if (!tool->is_destroyed()) tool->show();
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        viewer_log().error(QStringLiteral("Failed to launch %1: %2").arg(what, error));
        toolkit::dialogs().show_error(parent, QStringLiteral("Error"),
                                      QStringLiteral("Failed to launch %1: %2").arg(what, error));
    }
}

} // namespace

PDFManagementWindow::PDFManagementWindow(QWidget *parent)
    : toolkit::TopWindow(parent), _PDFWindowMixin(static_cast<toolkit::TopWindow &>(*this)), parent_window(parent) {
    setWindowTitle(QStringLiteral("Manage PDF File"));
    resize(720, 760);
    set_min_size(680, 680);
    page_commands = {false, false, false, true};
    // After a failed check the window has no widgets at all, so button() returns nullptr for every
    // label and the caller should test is_destroyed() before showing it.
    if (!check_pdf_library(this)) {
        destroy_window();
        return;
    }
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    auto *heading = new QLabel(QStringLiteral("PDF Management Tools"), body);
    QFont big = heading->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    heading->setFont(big);
    column->addWidget(heading);
    column->addWidget(new QLabel(QStringLiteral("Select an action to perform:"), body));
    auto *scroll = new QScrollArea(body);
    // The inner widget follows the width of the scroll area, so the descriptions wrap to fit and
    // no horizontal scroll bar is needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget(scroll);
    auto *sections = new QVBoxLayout(inner);
    // Adds a titled box and returns its grid. The description takes row 0 across all three
    // columns, so buttons must start at row 1. It works on the constructor's local variables and
    // must not be kept beyond it.
    const auto section = [&](const QString &title, const QString &description) {
        auto *frame = new QGroupBox(title, inner);
        auto *layout = new QGridLayout(frame);
        auto *text = new QLabel(description, frame);
        text->setWordWrap(true);
        layout->addWidget(text, 0, 0, 1, 3);
        sections->addWidget(frame);
        return layout;
    };
    // Column and span together must stay within the three columns: a single wide button uses
    // column 0 with span 3, and three side by side use columns 0 to 2 with span 1.
    const auto add_button = [&](QGridLayout *layout, const QString &label, int row, int col, int span,
                                std::function<void()> command) {
        auto *b = new QPushButton(label, layout->parentWidget());
        // The label doubles as the lookup key for button(), so changing its wording changes the
        // key too, and labels must stay unique among the buttons of this window.
        b->setObjectName(label);
        layout->addWidget(b, row, col, 1, span);
        // With the window as context object, the connection ends when the window is deleted, so
        // the command cannot run on a window that is gone.
        connect(b, &QPushButton::clicked, this, std::move(command));
    };
    QGridLayout *extract = section(QStringLiteral("Extract Text"),
                                   QStringLiteral("Extract text from PDF pages and save to a text file.\n"
                                                  "Useful for creating searchable text versions."));
    add_button(extract, QStringLiteral("Extract Text from PDF"), 1, 0, 3, [this] { _launch_text_extraction(); });
    QGridLayout *crop = section(QStringLiteral("Crop Pages"),
                                QStringLiteral("Crop page margins and save a new PDF.\n"
                                               "Remove white space or unwanted borders."));
    add_button(crop, QStringLiteral("Crop PDF Pages"), 1, 0, 3, [this] { _launch_page_cropping(); });
    QGridLayout *edit = section(QStringLiteral("Edit Pages"),
                                QStringLiteral("Split two-page spreads, merge PDF files, delete pages, insert one PDF "
                                               "into another, or reorder booklet pages."));
    add_button(edit, QStringLiteral("Split Vertical Spreads"), 1, 0, 1, [this] { _split_vertical_spreads(); });
    add_button(edit, QStringLiteral("Merge 2 PDFs"), 1, 1, 1, [this] { _merge_two_pdfs(); });
    add_button(edit, QStringLiteral("Delete Pages"), 1, 2, 1, [this] { _delete_pages(); });
    add_button(edit, QStringLiteral("Insert PDF"), 2, 0, 1, [this] { _insert_pdf(); });
    add_button(edit, QStringLiteral("Sort Booklet Pages"), 2, 1, 1, [this] { _sort_booklet_pages(); });
    add_button(edit, QStringLiteral("Split + Sort Booklet"), 2, 2, 1, [this] { _split_and_sort_booklet(); });
    add_button(edit, QStringLiteral("Merge Multiple PDFs"), 3, 0, 3, [this] { _merge_multiple_pdfs(); });
    // Equal stretch gives the three columns the same share of spare width whatever the length of
    // their labels.
    for (int c = 0; c < 3; ++c) edit->setColumnStretch(c, 1);
    QGridLayout *password = section(QStringLiteral("Set Password"),
                                    QStringLiteral("Protect a PDF with a user password and save it as a new "
                                                   "encrypted file."));
    add_button(password, QStringLiteral("Set Password"), 1, 0, 3, [this] { _launch_set_password(); });
    // Takes up the spare height below the last section, so the boxes keep their natural size at
    // the top.
    sections->addStretch();
    scroll->setWidget(inner);
    // Only the scroll area has a stretch factor, so it takes the extra height while the heading
    // and the Close button remain in view.
    column->addWidget(scroll, 1);
    auto *close_button = new QPushButton(QStringLiteral("Close"), body);
    close_button->setObjectName(QStringLiteral("Close"));
    column->addWidget(close_button, 0, Qt::AlignRight);
    connect(close_button, &QPushButton::clicked, this, [this] { close(); });
    setCentralWidget(body);
    after(100, [this] { _center_window(); });
}

PDFManagementWindow::~PDFManagementWindow() = default;

// findChild searches nested widgets too, which it must, since the buttons sit inside group boxes
// in the scroll area. An unknown label gives nullptr.
QPushButton *PDFManagementWindow::button(const QString &label) const { return findChild<QPushButton *>(label); }

// Destroys this window before the file dialog opens, so callers must not touch members afterwards.
// The parent is copied first for the same reason, and it also owns the file dialog, because this
// window no longer can.
QString PDFManagementWindow::close_and_ask_file() {
    QWidget *parent = parent_window;
    destroy_window();
    return toolkit::dialogs().ask_open_file(
        parent, toolkit::FileRequest{QStringLiteral("Select PDF File"), PDF_FILE_TYPES, {}, {}, {}});
}

void PDFManagementWindow::_launch_text_extraction() {
    // Taken before close_and_ask_file, which destroys the window; from there on this method uses
    // only local variables.
    QWidget *parent = parent_window;
    const QString path = close_and_ask_file();
    // An empty path means that no file was chosen. The management window is already closed then
    // and does not come back.
    if (path.isEmpty()) return;
    // The tool type is named explicitly because it cannot be deduced from a lambda. Capturing by
    // reference is enough, as launch calls the factory before it returns.
    launch<TextExtractionWindow>(parent, QStringLiteral("text extraction"),
                                 [&] { return new TextExtractionWindow(parent, path); });
}

void PDFManagementWindow::_launch_page_cropping() {
    // As in the text extraction launcher, the parent must be read while the window still exists;
    // the crop dialog is then opened on it.
    QWidget *parent = parent_window;
    const QString path = close_and_ask_file();
    if (path.isEmpty()) return;
    launch<CropDialog>(parent, QStringLiteral("page cropping"), [&] { return new CropDialog(parent, path); });
}

void PDFManagementWindow::_launch_set_password() {
    QWidget *parent = parent_window;
    const QString path = close_and_ask_file();
    if (path.isEmpty()) return;
    // If the dialog destroys itself because the library check failed, launch leaves it unshown; if
    // its constructor throws, the message names the "password tool".
    launch<PasswordDialog>(parent, QStringLiteral("password tool"), [&] { return new PasswordDialog(parent, path); });
}

} // namespace eklo::book::pdf_viewer
