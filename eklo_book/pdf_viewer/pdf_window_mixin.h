#pragma once
// What every PDF window of the book tools shares: the PDF library check, opening a file with its
// password, centring over the parent, closing the window's document, and the file questions and
// page operations of the viewer's commands.
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/pdf_viewer/page_operations.h"
#include "eklo_core/logging.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>

class QWidget;

namespace eklo::toolkit {
class TopWindow;
}

namespace eklo::book::pdf_viewer {

// The log of the PDF windows ("eklo.book.pdf_viewer").
const core::Logger &viewer_log();

// Whether MuPDF may be used; when it may not, the error box "Missing Library" on `window`.
bool check_pdf_library(QWidget *window);

struct OpenedPdf {
    std::unique_ptr<MuPdfDocument> document; // nullptr: the user cancelled the password prompt
    std::optional<QString> password;         // the one that opened it (unchanged for a file without one)
};
// Opens the file, trying initial_password first, then asking "PDF Password" until the user gives a
// password MuPDF accepts ("Wrong Password" after each other answer) or cancels. In the MuPDF context
// of `sharing` when given. MuPDF's errors (a missing or damaged file) pass to the caller.
OpenedPdf open_pdf_with_password(const QString &path, QWidget *parent, const std::optional<QString> &initial_password,
                                 const MuPdfDocument *sharing = nullptr);

inline const QString HIGH_LEFT = QStringLiteral("high_left");
inline const QString LOW_FIRST = QStringLiteral("low_first");

class _PDFWindowMixin {
public:
    virtual ~_PDFWindowMixin();

    QString pdf_path; // set only after a successful open
    std::unique_ptr<MuPdfDocument> pdf_doc;
    std::optional<QString> pdf_password;

protected:
    explicit _PDFWindowMixin(toolkit::TopWindow &window) : window_(window) {}
    toolkit::TopWindow &window() const { return window_; }
    bool is_current_file(const QString &path) const;

    // Places the window at the centre of its parent window; any failure is ignored.
    void _center_window();
    // Closes the window's document, if there is one.
    void _close_pdf_doc();
    // Opens a tool window's file: the library check, centring in 100 ms, the password prompt, and
    // the error box "Failed to load PDF: ..." for a file MuPDF refuses. Its page count; nothing
    // after destroying the window (no library, a cancelled prompt, a refused file).
    std::optional<int> _open_tool_pdf(const QString &path, const std::optional<QString> &password);

    // An open-file dialog ("PDF files", "All files"); empty when cancelled.
    QString _ask_pdf_file(const QString &title, const QString &initial_dir = QString());
    // The window's file when it is set and exists, else _ask_pdf_file(title).
    QString _current_or_ask_pdf_file(const QString &title);
    // A save dialog in the source's folder proposing "{source name}_{suffix}.pdf"; empty when cancelled.
    QString _ask_output_pdf(const QString &source_path, const QString &suffix, const QString &title);
    // nullptr when the user cancelled the password prompt. The window's password is tried first
    // for the window's own file, which then remembers the password that worked.
    std::unique_ptr<MuPdfDocument> _open_pdf_for_edit(const QString &path, const MuPdfDocument *sharing = nullptr);
    PdfOpener _edit_opener();
    // The booklet order question: HIGH_LEFT, LOW_FIRST, or nothing for Cancel.
    std::optional<QString> _ask_booklet_layout();
    // How a window's page operations differ: the viewer asks passwords, the split orders and offers
    // to open what it wrote; the management window does none of these, and checks a merge's output
    // only after opening its sources.
    struct PageCommandStyle {
        bool ask_passwords = true;    // else sources open without a prompt; a protected one fails
        bool ask_split_orders = true; // "Split + Sort Booklet": else left then right, high first
        bool offer_result = true;     // after the success message: _offer_page_command_result
        // "Merge 2 PDFs": the output compared with the sources once both are open, not before
        bool merge_check_after_opening = false;
    };
    PageCommandStyle page_commands;
    // The page operations (pdf_page_commands.cpp).
    void _split_vertical_spreads();
    void _sort_booklet_pages();
    void _split_and_sort_booklet();
    void _merge_two_pdfs();
    void _merge_multiple_pdfs();
    void _insert_pdf();
    void _delete_pages();
    // The position "Insert PDF" proposes in a base of n pages: after the last page.
    virtual int _insert_position_default(int n) const { return n + 1; }
    virtual void _offer_page_command_result(const QString &) {}
    // Runs a command: a failure is shown as "Error" / "{title}:\n{error}" and logged as `log_text`.
    void run_edit(const QString &title, const QString &log_text, const std::function<void()> &command);
    void report_done(const QString &message, const QString &output);

    bool _split_vertical_pdf(const QString &source, const QString &output, bool right_first = false);
    bool _sort_booklet_pdf(const QString &source, const QString &output, const QString &layout = HIGH_LEFT);
    static void _save_pdf_doc_as(MuPdfDocument &document, const QString &output_path);

private:
    toolkit::TopWindow &window_;
};

} // namespace eklo::book::pdf_viewer
