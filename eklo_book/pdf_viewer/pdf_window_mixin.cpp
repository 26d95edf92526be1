/*
 * Gives the PDF windows their file opening, file questions and page operation wrappers. Both ways
 * in, the tool window's own load and an edit command's source, go through open_pdf_with_password,
 * which returns the document together with the password that fits it. A window's path, password
 * and document are shared state: a load fills them, and later edits use them to recognise the
 * window's own file and try its password first. The split and sort wrappers add no page logic;
 * they pass the paths on with an opener chosen by page_commands. Failures while loading end in an
 * error box and a destroyed window.
 */
#include "eklo_book/pdf_viewer/pdf_window_mixin.h"

#include "eklo_book/pdf_viewer/page_orders.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/screen_fit.h"
#include "eklo_core/toolkit/top_window.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace eklo::book::pdf_viewer {

namespace {

const toolkit::FileTypes PDF_TYPES = {{QStringLiteral("PDF files"), QStringLiteral("*.pdf")},
                                      {QStringLiteral("All files"), QStringLiteral("*.*")}};

// Makes two spellings of a path comparable: /a/b/../c.pdf and /a/c.pdf give the same text. The
// folding works on the text alone, so symbolic links are not followed.
QString absolute(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

} // namespace

const core::Logger &viewer_log() {
    // Built on the first call and kept for the rest of the program, so callers may hold the
    // reference.
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.pdf_viewer"));
    return logger;
}

bool check_pdf_library(QWidget *window) {
    if (pdf_libraries().mupdf) return true;
    QString text = QStringLiteral("The PDF library (MuPDF) is not installed.\n\nInstall it with:\n"
                                  "sudo apt-get install libmupdf-dev");
    if (!pdf_libraries().mupdf_error.isEmpty()) text += QStringLiteral("\n\n") + pdf_libraries().mupdf_error;
    toolkit::dialogs().show_error(window, QStringLiteral("Missing Library"), text);
    return false;
}

OpenedPdf open_pdf_with_password(const QString &path, QWidget *parent, const std::optional<QString> &initial_password,
                                 const MuPdfDocument *sharing) {
    std::unique_ptr<MuPdfDocument> doc = MuPdfDocument::open(path, sharing);
    // A file without protection hands the caller's password back untouched, without testing it.
    if (!doc->needs_password()) return {std::move(doc), initial_password};
    // An empty initial password counts as none and leads to the prompt.
    if (initial_password && !initial_password->isEmpty() && doc->authenticate(*initial_password))
        return {std::move(doc), initial_password};
    const QString prompt = QStringLiteral("Enter password for:\n") + QFileInfo(path).fileName();
    for (;;) {
        const std::optional<QString> answer = toolkit::dialogs().ask_string(parent, QStringLiteral("PDF Password"),
                                                                            prompt, QString(), true);
        // Only a missing answer cancels. An empty one is still tried as a password and, when
        // refused, brings the prompt back.
        if (!answer) return {};
        if (doc->authenticate(*answer)) return {std::move(doc), answer};
        toolkit::dialogs().show_warning(parent, QStringLiteral("Wrong Password"),
                                        QStringLiteral("Password is incorrect. Please try again."));
    }
}

_PDFWindowMixin::~_PDFWindowMixin() = default;

void _PDFWindowMixin::_center_window() {
    QWidget *parent = window_.parentWidget();
    if (!parent) return;
    parent = parent->window();
    // A hidden parent (the viewer program's own root) stands nowhere on the screen: centre on the
    // screen instead.
    const QRect p = parent->isVisible() ? parent->frameGeometry() : toolkit::available_area_for(&window_);
    // Integer centring: a parent at x 100 that is 800 wide and a window 600 wide give 100 + 400 -
    // 300 = 200. The screen fit comes after the move, because centring over a parent near an edge
    // can push the window past it.
    window_.move(p.x() + p.width() / 2 - window_.width() / 2, p.y() + p.height() / 2 - window_.height() / 2);
    toolkit::fit_to_screen(&window_);
}

void _PDFWindowMixin::_close_pdf_doc() { pdf_doc.reset(); }

std::optional<int> _PDFWindowMixin::_open_tool_pdf(const QString &path, const std::optional<QString> &password) {
    if (!check_pdf_library(&window_)) {
        window_.destroy_window();
        return std::nullopt;
    }
    // Queued before the file is opened, so the delay counts from here and not from the end of a
    // password prompt.
    window_.after(100, [this] { _center_window(); });
    try {
        OpenedPdf opened = open_pdf_with_password(path, &window_, password);
        if (!opened.document) {
            window_.destroy_window();
            return std::nullopt;
        }
        // The members change only once a document is there; a cancelled prompt or a failed open
        // leaves the path and password as they were.
        pdf_doc = std::move(opened.document);
        pdf_password = opened.password;
        pdf_path = path;
        return pdf_doc->page_count();
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        viewer_log().error(QStringLiteral("Error loading PDF: ") + error);
        toolkit::dialogs().show_error(&window_, QStringLiteral("Error"),
                                      QStringLiteral("Failed to load PDF: ") + error);
        // Needed when page_count() throws, since the document already belongs to the window by
        // then.
        _close_pdf_doc();
        window_.destroy_window();
        return std::nullopt;
    }
}

QString _PDFWindowMixin::_ask_pdf_file(const QString &title, const QString &initial_dir) {
    return toolkit::dialogs().ask_open_file(&window_, toolkit::FileRequest{title, PDF_TYPES, initial_dir, {}, {}});
}

QString _PDFWindowMixin::_current_or_ask_pdf_file(const QString &title) {
    // The file may have been moved or deleted since it was loaded, so its presence on disk is
    // checked before it is offered again.
    if (!pdf_path.isEmpty() && QFileInfo::exists(pdf_path)) return pdf_path;
    return _ask_pdf_file(title);
}

QString _PDFWindowMixin::_ask_output_pdf(const QString &source_path, const QString &suffix, const QString &title) {
    const QFileInfo source(source_path);
    // Only the last extension is dropped: /books/a.b.pdf with the suffix "sorted" proposes
    // a.b_sorted.pdf in /books.
    return toolkit::dialogs().ask_save_file(
        &window_, toolkit::FileRequest{title, PDF_TYPES, source.absolutePath(),
                                       source.completeBaseName() + QLatin1Char('_') + suffix + QStringLiteral(".pdf"),
                                       QStringLiteral(".pdf")});
}

bool _PDFWindowMixin::is_current_file(const QString &path) const {
    // The empty check keeps a window with no file loaded from matching any path.
    return !pdf_path.isEmpty() && absolute(path) == absolute(pdf_path);
}

std::unique_ptr<MuPdfDocument> _PDFWindowMixin::_open_pdf_for_edit(const QString &path, const MuPdfDocument *sharing) {
    const bool current = is_current_file(path);
    // For any other file the window's password is not tried, so a protected one goes straight to
    // the prompt.
    OpenedPdf opened = open_pdf_with_password(path, &window_, current ? pdf_password : std::nullopt, sharing);
    // A cancelled prompt keeps the remembered password.
    if (opened.document && current) pdf_password = opened.password;
    // The move must be written out: a member of a local struct is not moved implicitly on return,
    // and a unique_ptr cannot be copied.
    return std::move(opened.document);
}

PdfOpener _PDFWindowMixin::_edit_opener() {
    if (!page_commands.ask_passwords) return plain_pdf_opener();
    // The opener holds this object's pointer, so it must not be called after the window is gone.
    return [this](const QString &path, const MuPdfDocument *sharing) { return _open_pdf_for_edit(path, sharing); };
}

bool _PDFWindowMixin::_split_vertical_pdf(const QString &source, const QString &output, bool right_first) {
    return split_vertical_pdf(source, output, right_first, _edit_opener());
}

bool _PDFWindowMixin::_sort_booklet_pdf(const QString &source, const QString &output, const QString &layout) {
    return sort_booklet_pdf(source, output, layout, _edit_opener());
}

void _PDFWindowMixin::_save_pdf_doc_as(MuPdfDocument &document, const QString &output_path) {
    // The namespace prefix is required; without it the name would resolve to this member and call
    // itself without end.
    pdf_viewer::_save_pdf_doc_as(document, output_path);
}

std::optional<QString> _PDFWindowMixin::_ask_booklet_layout() {
    auto *dialog = new toolkit::TopWindow(&window_);
    dialog->setObjectName(QStringLiteral("booklet_layout_dialog"));
    dialog->setWindowTitle(QStringLiteral("Booklet Page Order"));
    auto *body = new QWidget(dialog);
    auto *column = new QVBoxLayout(body);
    auto *heading = new QLabel(QStringLiteral("Choose current page order:"), body);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    auto *high = new QRadioButton(QStringLiteral("High page first: N, 1, 2, N-1, N-2, 3, 4, N-3 ..."), body);
    auto *low = new QRadioButton(QStringLiteral("Low page first: 1, N, 2, N-1, 3, N-2 ..."), body);
    high->setObjectName(HIGH_LEFT);
    low->setObjectName(LOW_FIRST);
    // Radio buttons with the same parent exclude each other, so one is checked from here on and
    // "not high" can be read as low. For 8 pages, high stands for 8, 1, 2, 7, 6, 3, 4, 5 and low
    // for 1, 8, 2, 7, 3, 6, 4, 5.
    high->setChecked(true);
    column->addWidget(high);
    column->addWidget(low);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("OK"), body);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), body);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    dialog->setCentralWidget(body);
    dialog->set_resizable(false, false);

    // Closing the window counts as Cancel.
    auto choice = std::make_shared<std::optional<QString>>();
    // The handler copies the shared pointer, so it and this function write and read one value,
    // which outlives the dialog. It starts empty and only OK fills it.
    QObject::connect(ok, &QPushButton::clicked, dialog, [=] {
        *choice = high->isChecked() ? HIGH_LEFT : LOW_FIRST;
        dialog->destroy_window();
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->destroy_window(); });
    dialog->show_modal();
    // The answer may be read only after this wait, once a button or the window's closing has ended
    // the dialog.
    dialog->wait_closed();
    return *choice;
}

} // namespace eklo::book::pdf_viewer
