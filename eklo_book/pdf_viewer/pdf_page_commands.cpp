// The page operations the viewer and the management window share: each asks its sources, then its
// output, then its further questions; Cancel or an empty answer ends it quietly, as does a
// cancelled password prompt. The windows differ only where page_commands says.
#include "eklo_book/pdf_viewer/multiple_pdf_merge_dialog.h"
#include "eklo_book/pdf_viewer/page_orders.h"
#include "eklo_book/pdf_viewer/pdf_window_mixin.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/top_window.h"

#include <QFileInfo>
#include <QPointer>

namespace eklo::book::pdf_viewer {

namespace {

// Gives the dialog for a second source its starting folder, so that it opens where the first file
// lies.
QString folder_of(const QString &path) { return QFileInfo(path).absolutePath(); }

} // namespace

// Runs the command at once and turns a std::exception into a log line and an error box. The
// callers keep a written flag outside the command: it stays false when the command throws or
// returns early, so failures and quiet endings both skip report_done. The log gets log_text and
// the user sees title, which is why the two wordings may differ.
void _PDFWindowMixin::run_edit(const QString &title, const QString &log_text, const std::function<void()> &command) {
    try {
        command();
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        viewer_log().error(log_text + QStringLiteral(": ") + error);
        toolkit::dialogs().show_error(&window_, QStringLiteral("Error"), title + QStringLiteral(":\n") + error);
    }
}

// Called after run_edit has returned, so trouble while opening the result is not reported as a
// failed edit. The offer follows the message and is made only where page_commands.offer_result is
// set.
void _PDFWindowMixin::report_done(const QString &message, const QString &output) {
    toolkit::dialogs().show_info(&window_, QStringLiteral("Done"), message + QStringLiteral(":\n") + output);
    if (page_commands.offer_result) _offer_page_command_result(output);
}

void _PDFWindowMixin::_split_vertical_spreads() {
    const QString source = _current_or_ask_pdf_file(QStringLiteral("Select PDF with two-page vertical spreads"));
    if (source.isEmpty()) return;
    const QString output = _ask_output_pdf(source, QStringLiteral("split_vertical"),
                                           QStringLiteral("Save split PDF as"));
    if (output.isEmpty()) return;
    // The answer is a plain bool, so unlike the two file questions this one cannot end the
    // command. No is preselected and gives false, the left half first.
    const bool right_first = toolkit::dialogs().ask_yes_no(
        &window_, QStringLiteral("Page order"),
        QStringLiteral("Use right half before left half?\n\nChoose No for normal left-to-right order."),
        toolkit::DefaultAnswer::No);
    bool written = false;
    run_edit(QStringLiteral("Failed to split PDF"), QStringLiteral("Failed to split PDF"),
             [&] { written = _split_vertical_pdf(source, output, right_first); });
    if (written) report_done(QStringLiteral("Split PDF saved"), output);
}

void _PDFWindowMixin::_sort_booklet_pages() {
    const QString source = _current_or_ask_pdf_file(QStringLiteral("Select booklet-ordered PDF"));
    if (source.isEmpty()) return;
    const QString output = _ask_output_pdf(source, QStringLiteral("booklet_sorted"),
                                           QStringLiteral("Save sorted PDF as"));
    if (output.isEmpty()) return;
    const std::optional<QString> layout = _ask_booklet_layout();
    // Tested before run_edit, so the command can dereference the layout without a check of its
    // own.
    if (!layout) return;
    bool written = false;
    run_edit(QStringLiteral("Failed to sort booklet pages"), QStringLiteral("Failed to sort booklet pages"),
             [&] { written = _sort_booklet_pdf(source, output, *layout); });
    if (written) report_done(QStringLiteral("Sorted PDF saved"), output);
}

// Splitting and sorting go through one call with a single output, so the user is never asked to
// name a file for the split but unsorted pages.
void _PDFWindowMixin::_split_and_sort_booklet() {
    const QString source = _current_or_ask_pdf_file(QStringLiteral("Select two-page booklet PDF"));
    if (source.isEmpty()) return;
    const QString output = _ask_output_pdf(source, QStringLiteral("split_sorted"),
                                           QStringLiteral("Save split and sorted PDF as"));
    if (output.isEmpty()) return;
    // Without a viewer the halves are taken left then right, the pages high first.
    bool right_first = false;
    std::optional<QString> layout = HIGH_LEFT;
    // A No to the first question is an answer like Yes, while an empty layout is a cancel and ends
    // the command before the source is opened for editing.
    if (page_commands.ask_split_orders) {
        right_first = toolkit::dialogs().ask_yes_no(&window_, QStringLiteral("Split page order"),
                                                    QStringLiteral("Use right half before left half while splitting?"
                                                                   "\n\nChoose No for normal left-to-right order."),
                                                    toolkit::DefaultAnswer::No);
        layout = _ask_booklet_layout();
        if (!layout) return;
    }
    bool written = false;
    run_edit(QStringLiteral("Failed to split and sort PDF"), QStringLiteral("Failed to split and sort booklet PDF"),
             [&] { written = split_and_sort_booklet_pdf(source, output, right_first, *layout, _edit_opener()); });
    if (written) report_done(QStringLiteral("Split and sorted PDF saved"), output);
}

// The first file gives the second dialog its folder and the output its suggested name, and its
// pages lead in the list handed to merge_pdf_files.
void _PDFWindowMixin::_merge_two_pdfs() {
    const QString first = _current_or_ask_pdf_file(QStringLiteral("Select first PDF"));
    if (first.isEmpty()) return;
    const QString second = _ask_pdf_file(QStringLiteral("Select second PDF"), folder_of(first));
    if (second.isEmpty()) return;
    const QString output = _ask_output_pdf(first, QStringLiteral("merged"), QStringLiteral("Save merged PDF as"));
    if (output.isEmpty()) return;
    bool written = false;
    run_edit(QStringLiteral("Failed to merge PDFs"), QStringLiteral("Failed to merge PDFs"), [&] {
        // The two windows differ in when the output path is checked against the sources: before
        // they are opened, or only once they have been.
        written = merge_pdf_files({first, second}, output, _edit_opener(),
                                  page_commands.merge_check_after_opening ? OutputCheck::AfterOpening
                                                                          : OutputCheck::BeforeOpening);
    });
    if (written) report_done(QStringLiteral("Merged PDF saved"), output);
}

// Only starts the dialog, which asks for files and output itself. The file on show seeds its list
// if it still exists on disk; otherwise the list starts empty.
void _PDFWindowMixin::_merge_multiple_pdfs() {
    QStringList initial;
    if (!pdf_path.isEmpty() && QFileInfo::exists(pdf_path)) initial.append(pdf_path);
    std::function<void(const QString &)> on_merged;
    // An empty on_merged means no offer. The callback holds a plain this, which is valid only as
    // long as the window the mixin belongs to, so the QPointer to that window is tested first.
    if (page_commands.offer_result)
        on_merged = [this, window = QPointer<QWidget>(&window_)](const QString &output) {
            if (window) _offer_page_command_result(output);
        };
    auto *dialog = new MultiplePdfMergeDialog(&window_, initial, on_merged);
    dialog->show_modal();
}

// The position can only be asked once the base is open, because its range depends on the page
// count. That puts this question inside the command, where a cancel returns with written still
// false.
void _PDFWindowMixin::_insert_pdf() {
    const QString base = _current_or_ask_pdf_file(QStringLiteral("Select base PDF"));
    if (base.isEmpty()) return;
    const QString insert = _ask_pdf_file(QStringLiteral("Select PDF to insert"), folder_of(base));
    if (insert.isEmpty()) return;
    const QString output = _ask_output_pdf(base, QStringLiteral("inserted"),
                                           QStringLiteral("Save PDF with inserted pages as"));
    if (output.isEmpty()) return;
    bool written = false;
    run_edit(QStringLiteral("Failed to insert PDF"), QStringLiteral("Failed to insert PDF"), [&] {
        std::unique_ptr<MuPdfDocument> base_doc = _edit_opener()(base, nullptr);
        if (!base_doc) return;
        // The opener is given the base document as well when it opens the second file. Both
        // documents stay alive until the save is over, and a null from either one ends the command
        // quietly.
        std::unique_ptr<MuPdfDocument> insert_doc = _edit_opener()(insert, base_doc.get());
        if (!insert_doc) return;
        const int n = base_doc->page_count();
        // Inserting before page n + 1 means appending: a base of 10 pages accepts 1 to 11, and 11
        // puts the new pages at the end.
        const std::optional<int> position = toolkit::dialogs().ask_integer(
            &window_, QStringLiteral("Insert PDF"), QStringLiteral("Insert before page (1-%1):").arg(n + 1),
            _insert_position_default(n), 1, n + 1);
        if (!position) return;
        // Must come before the insertion and the save. It throws for an unsuitable output, and
        // run_edit then reports that with nothing written.
        _ensure_new_output_path(output, {base, insert});
        insert_document_pages(*base_doc, *insert_doc, *position);
        _save_pdf_doc_as(*base_doc, output);
        written = true;
    });
    if (written) report_done(QStringLiteral("PDF saved"), output);
}

// The pages are changed in the opened document only and then saved to the output. The page count
// is needed for the prompt, so the source is opened before the pages are asked.
void _PDFWindowMixin::_delete_pages() {
    const QString source = _current_or_ask_pdf_file(QStringLiteral("Select PDF"));
    if (source.isEmpty()) return;
    const QString output = _ask_output_pdf(source, QStringLiteral("delete_pages"),
                                           QStringLiteral("Save PDF without pages as"));
    if (output.isEmpty()) return;
    bool written = false;
    run_edit(QStringLiteral("Failed to delete pages"), QStringLiteral("Failed to delete PDF pages"), [&] {
        std::unique_ptr<MuPdfDocument> doc = _edit_opener()(source, nullptr);
        if (!doc) return;
        const int n = doc->page_count();
        const std::optional<QString> answer = toolkit::dialogs().ask_string(
            &window_, QStringLiteral("Delete Pages"), QStringLiteral("Pages to delete (1-%1), e.g. 1, 3, 7-9:").arg(n));
        if (!answer || answer->trimmed().isEmpty()) return;
        // A set counts a page named twice once, so its size can be compared with n and shown in
        // the confirmation. With 10 pages, "1, 3, 7-9" makes five pages to delete and leaves five.
        const std::set<int> pages = _parse_pages_spec(*answer, n);
        // At least one page has to remain. The exception leaves the command before the
        // confirmation, and run_edit shows its text under "Failed to delete pages".
        if (int(pages.size()) >= n) throw core::ValueError(QStringLiteral("Cannot delete all pages."));
        if (!toolkit::dialogs().ask_yes_no(&window_, QStringLiteral("Confirm"),
                                           QStringLiteral("Delete %1 page(s)?").arg(pages.size())))
            return;
        _ensure_new_output_path(output, {source});
        delete_document_pages(*doc, pages);
        _save_pdf_doc_as(*doc, output);
        written = true;
    });
    if (written) report_done(QStringLiteral("PDF saved"), output);
}

} // namespace eklo::book::pdf_viewer
