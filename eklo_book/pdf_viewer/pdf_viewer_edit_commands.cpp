// The viewer's page editing commands: each asks its sources, then its output, then its further
// questions; Cancel or an empty answer ends it quietly, as does a cancelled password prompt.
#include "eklo_book/pdf_viewer/multiple_pdf_merge_dialog.h"
#include "eklo_book/pdf_viewer/page_orders.h"
#include "eklo_book/pdf_viewer/pdf_viewer_window.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::pdf_viewer {

namespace {

// An absolute path with "." and ".." resolved, which makes the target of the rename independent of
// the working directory.
QString absolute(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

} // namespace

// These forward to the commands shared with the management window. The menu, the toolbar and the
// edit panel all go through them, so a change here reaches each of those.
void PDFViewerWindow::_edit_split_vertical_spreads() { _split_vertical_spreads(); }
void PDFViewerWindow::_edit_sort_booklet_pages() { _sort_booklet_pages(); }
void PDFViewerWindow::_edit_split_and_sort_booklet() { _split_and_sort_booklet(); }
void PDFViewerWindow::_edit_merge_two_pdfs() { _merge_two_pdfs(); }
void PDFViewerWindow::_edit_merge_multiple_pdfs() { _merge_multiple_pdfs(); }
void PDFViewerWindow::_edit_insert_pdf() { _insert_pdf(); }
void PDFViewerWindow::_edit_delete_pages() { _delete_pages(); }

// Turns the zero-based current_page into a page number: index 4 of the open file gives 5. For
// another file the viewer has no active page, and page 1 is taken.
int PDFViewerWindow::active_page_for(const QString &path) const { return is_current_file(path) ? current_page + 1 : 1; }

// False means that nothing was written; the callers then report nothing.
bool PDFViewerWindow::_save_reordered_pdf(const QString &source_path, const QString &output_path,
                                          const QList<int> &order) {
    return save_reordered_pdf(source_path, output_path, order, _edit_opener());
}

// Here the output is asked last, inside run_edit, because its suffix carries the two page numbers
// and these are known only after the source has been opened.
void PDFViewerWindow::_edit_swap_page_with_next() {
    const QString source = _current_or_ask_pdf_file(QStringLiteral("Select PDF"));
    if (source.isEmpty()) return;
    bool written = false;
    QString output;
    run_edit(QStringLiteral("Failed to swap pages"), QStringLiteral("Failed to swap PDF pages"), [&] {
        int n = 0;
        {
            // Opened only to count the pages and closed at the end of the block, since
            // _save_reordered_pdf takes the path and opens the source itself.
            std::unique_ptr<MuPdfDocument> doc = _open_pdf_for_edit(source);
            if (!doc) return;
            n = doc->page_count();
        }
        if (n < 2) {
            toolkit::dialogs().show_warning(this, QStringLiteral("Swap Pages"),
                                            QStringLiteral("PDF must contain at least 2 pages."));
            return;
        }
        const int a = active_page_for(source);
        // The last page has no successor. The comparison also covers an active page beyond n, as
        // when the file on disk now has fewer pages than the viewer loaded.
        if (a >= n) {
            toolkit::dialogs().show_warning(this, QStringLiteral("Swap Pages"),
                                            QStringLiteral("The active page is the last page."));
            return;
        }
        if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Swap Pages"),
                                           QStringLiteral("Swap page %1 with page %2?").arg(a).arg(a + 1)))
            return;
        // Page 3 of 5 gives the suffix "swap_3_4".
        output = _ask_output_pdf(source, QStringLiteral("swap_%1_%2").arg(a).arg(a + 1),
                                 QStringLiteral("Save swapped PDF as"));
        if (output.isEmpty()) return;
        written = _save_reordered_pdf(source, output, swap_with_next_order(n, a));
    });
    if (written) report_done(QStringLiteral("PDF saved"), output);
}

// Follows the same course as the swap, with a target position asked in place of the confirmation.
void PDFViewerWindow::_edit_move_active_page() {
    const QString source = _current_or_ask_pdf_file(QStringLiteral("Select PDF"));
    if (source.isEmpty()) return;
    bool written = false;
    QString output;
    run_edit(QStringLiteral("Failed to move page"), QStringLiteral("Failed to move PDF page"), [&] {
        int n = 0;
        {
            std::unique_ptr<MuPdfDocument> doc = _open_pdf_for_edit(source);
            if (!doc) return;
            n = doc->page_count();
        }
        if (n < 2) {
            toolkit::dialogs().show_warning(this, QStringLiteral("Move Page"),
                                            QStringLiteral("PDF must contain at least 2 pages."));
            return;
        }
        // Kept within the file, so the default offered in the dialog lies inside its range 1 to n.
        const int a = std::min(active_page_for(source), n);
        const std::optional<int> target = toolkit::dialogs().ask_integer(
            this, QStringLiteral("Move Page"), QStringLiteral("Move active page %1 to position (1-%2):").arg(a).arg(n),
            a, 1, n);
        if (!target) return;
        // Ends before an output is asked, as the copy would have the pages in their old order.
        if (*target == a) {
            toolkit::dialogs().show_info(this, QStringLiteral("Move Page"),
                                         QStringLiteral("The page is already at that position."));
            return;
        }
        output = _ask_output_pdf(source, QStringLiteral("move_%1_to_%2").arg(a).arg(*target),
                                 QStringLiteral("Save moved-page PDF as"));
        if (output.isEmpty()) return;
        written = _save_reordered_pdf(source, output, move_page_order(n, a, *target));
    });
    if (written) report_done(QStringLiteral("PDF saved"), output);
}

// Unlike the other edits this one changes the open file itself. The order matters: write a
// complete new file beside it, close the viewer's document, rename over the old file, load again.
// An error up to the rename leaves the original untouched.
void PDFViewerWindow::_insert_blank_page() {
    if (!pdf_doc) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Warning"),
                                        QStringLiteral("Please open a PDF file first"));
        return;
    }
    const int n = total_pages;
    // The default is the place right after the page on show: index 4, shown as page 5, offers 6.
    // On the last page of n that is n + 1, which appends.
    const std::optional<int> position = toolkit::dialogs().ask_integer(
        this, QStringLiteral("Insert Blank Page"), QStringLiteral("Insert before page (1-%1):").arg(n + 1),
        std::min(current_page + 2, n + 1), 1, n + 1);
    if (!position) return;
    const int k = *position;
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Confirm"),
                                       QStringLiteral("Insert one blank page at position %1?").arg(k)))
        return;
    // Copied because the path is still needed after the viewer's document has been closed and
    // loaded again.
    const QString path = pdf_path;
    QString temp;
    try {
        {
            // A second copy of the viewer's file takes the page, so the one shown stays as the file
            // is until the new file is complete; its encryption is kept.
            std::unique_ptr<MuPdfDocument> doc = _open_pdf_for_edit(path);
            if (!doc) return;
            insert_blank_page(*doc, k);
            temp = save_pdf_doc_beside(*doc, path);
        }
        // Both documents on this file must be closed before the rename, as Windows refuses to
        // replace a file that is open. The editing copy went with the block above.
        _close_pdf_doc();
        core::replace_file(temp, absolute(path), 1, 0.0);
        // A non-empty temp tells the handler below that a leftover has to be removed; after the
        // rename there is none.
        temp.clear();
        _load_pdf(path);
        if (is_destroyed()) return;
        // The blank page now has number k and so index k - 1, which brings it into view.
        _display_page(k - 1);
        toolkit::dialogs().show_info(this, QStringLiteral("Success"),
                                     QStringLiteral("Blank page inserted at position %1.").arg(k));
        viewer_log().info(QStringLiteral("Inserted blank page at %1 in %2").arg(k).arg(path));
    } catch (const std::exception &e) {
        if (!temp.isEmpty()) QFile::remove(temp);
        const QString error = QString::fromUtf8(e.what());
        viewer_log().error(QStringLiteral("Error inserting blank page: ") + error);
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to insert blank page: ") + error);
        // The file is as it was: show it again when the rename had not happened.
        if (!pdf_doc && !is_destroyed() && QFileInfo::exists(path)) {
            _load_pdf(path);
            if (!is_destroyed() && pdf_doc) _display_page(std::min(current_page, total_pages - 1));
        }
    }
}

// At most one panel is open per viewer: while edit_panel_ still points to one, that panel is
// brought to the front and nothing is built.
void PDFViewerWindow::_open_edit_panel() {
    if (edit_panel_) {
        edit_panel_->raise();
        edit_panel_->activateWindow();
        return;
    }
    auto *panel = new toolkit::TopWindow(this);
    panel->setObjectName(QStringLiteral("pdf_edit_panel"));
    panel->setWindowTitle(QStringLiteral("PDF Edit"));
    auto *body = new QWidget(panel);
    auto *column = new QVBoxLayout(body);
    column->addWidget(new QLabel(QStringLiteral("PDF editing tools"), body));
    // Merging several files has no button here and is reached from the menu. The member pointers
    // let one loop build and connect the buttons in this order.
    const std::pair<QString, void (PDFViewerWindow::*)()> buttons[] = {
        {QStringLiteral("Split Vertical Spreads"), &PDFViewerWindow::_edit_split_vertical_spreads},
        {QStringLiteral("Sort Booklet Pages"), &PDFViewerWindow::_edit_sort_booklet_pages},
        {QStringLiteral("Split + Sort Booklet"), &PDFViewerWindow::_edit_split_and_sort_booklet},
        {QStringLiteral("Merge with Another PDF"), &PDFViewerWindow::_edit_merge_two_pdfs},
        {QStringLiteral("Insert PDF"), &PDFViewerWindow::_edit_insert_pdf},
        {QStringLiteral("Delete Pages"), &PDFViewerWindow::_edit_delete_pages},
        {QStringLiteral("Swap Active Page with Next"), &PDFViewerWindow::_edit_swap_page_with_next},
        {QStringLiteral("Move Active Page"), &PDFViewerWindow::_edit_move_active_page}};
    for (const auto &[label, command] : buttons) {
        auto *b = new QPushButton(label, body);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The init capture copies the pointer under its own name, because before C++20 a lambda
        // cannot capture a structured binding directly.
        connect(b, &QPushButton::clicked, this, [this, command = command] { (this->*command)(); });
        column->addWidget(b);
    }
    auto *close = new QPushButton(QStringLiteral("Close"), body);
    connect(close, &QPushButton::clicked, panel, [panel] { panel->destroy_window(); });
    column->addWidget(close);
    panel->setCentralWidget(body);
    panel->adjustSize();
    // Comes after adjustSize, so the size that gets fixed is the one that fits the buttons.
    panel->set_resizable(false, false);
    edit_panel_ = panel;
    panel->show();
}

} // namespace eklo::book::pdf_viewer
