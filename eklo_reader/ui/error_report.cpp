/*
 * Builds a plain-text error report about a book and offers it for copying, mailing or saving.
 * open_report gathers the labelled values from the reading window's origin, and the window keeps
 * its own copy of them, so it needs neither the book source nor the configuration after
 * construction. The three actions each call report(), which joins the stored values with whatever
 * the comment box holds at that moment. Results and mail failures are shown in the status line,
 * while a failed save opens an error dialog.
 */
#include "eklo_reader/ui/error_report.h"

#include "eklo_core/concurrency/child_process.h"
#include "eklo_core/concurrency/worker.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/version.h"
#include "eklo_reader/data/book_source.h"
#include "eklo_reader/ui/books/book_records.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::reader {
namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.reader.ui.error_report"));
    return logger;
}

// Turns a number of text lines into a fixed widget height: line spacing times lines, plus the
// frame and the document margin counted twice, for top and bottom.
void set_lines_high(QPlainTextEdit *edit, int lines) {
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 2 * edit->frameWidth() +
                         int(edit->document()->documentMargin() * 2));
}

} // namespace

// A value of nothing drops its line, but an empty text still prints its label. The comment heading
// is written even when the comment is empty, and blanks around the comment are trimmed.
QString report_text(const ReportContext &context, const QString &comment) {
    QStringList lines{QStringLiteral("Eklo Vuvaro — book error report"),
                      QStringLiteral("Vuvaro version: ") + QLatin1String(READER_VERSION)};
    for (const auto &[label, value] : context)
        if (value) lines << label + QStringLiteral(": ") + *value;
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\n\nComment / Коментар:\n") + comment.trimmed() +
           QLatin1Char('\n');
}

// Encodes the UTF-8 bytes, so one Cyrillic letter becomes two escapes: "й" gives "%D0%B9". A blank
// becomes "%20" and "&" becomes "%26", which keeps report text from being read as another field of
// the link.
QString percent_encode(const QString &text) {
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArray(), QByteArray(), '%'));
}

// The address goes in as it is; only subject and body are encoded.
QString mail_link(const QString &address, const QString &subject, const QString &body) {
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=") + percent_encode(subject) +
           QStringLiteral("&body=") + percent_encode(body);
}

// Qt::Window makes this a separate window even though it has a parent, and it deletes itself when
// closed. The source is read only during construction and is not kept.
ErrorReportWindow::ErrorReportWindow(QWidget *parent, const ReportOrigin &source, const ReportContext &context)
    : QWidget(parent, Qt::Window), context_(context) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("error_report"));
    setWindowTitle(QStringLiteral("Report an error / Повідомити про помилку"));
    resize(650, 560);
    // The values are found by their label text, which must match the labels set in open_report; if
    // one were renamed there, its place in the subject and the suggested file name would stay
    // blank.
    for (const auto &[label, value] : context) {
        if (label == QLatin1String("Book ID")) book_id_ = value.value_or(QString());
        if (label == QLatin1String("Page")) page_ = value.value_or(QString());
    }
    // A missing configuration and an empty setting both lead to the default address.
    address_ = source.config ? source.config->get(QStringLiteral("reader.report_email")).toString() : QString();
    if (address_.isEmpty()) address_ = QString::fromLatin1(DEFAULT_REPORT_EMAIL);

    auto *column = new QVBoxLayout(this);
    auto *intro = new QLabel(
        QStringLiteral("Describe the correction. Copy the report or open an email draft.\n"
                       "Опишіть виправлення. Скопіюйте повідомлення або відкрийте чернетку листа."),
        this);
    intro->setWordWrap(true);
    intro->setMaximumWidth(610);
    column->addWidget(intro);
    // The preview is filled once, without a comment, and does not follow what the user types
    // below; the full text comes from report().
    preview = new QPlainTextEdit(report_text(context_), this);
    preview->setObjectName(QStringLiteral("report_preview"));
    preview->setReadOnly(true);
    set_lines_high(preview, 11);
    column->addWidget(preview);
    comment = new QPlainTextEdit(this);
    comment->setObjectName(QStringLiteral("report_comment"));
    set_lines_high(comment, 6);
    column->addWidget(comment);
    auto *row = new QHBoxLayout;
    // Pairs each caption with a member function, so a further action needs only one more entry
    // here.
    const std::pair<QString, void (ErrorReportWindow::*)()> buttons[] = {
        {QStringLiteral("Copy / Копіювати"), &ErrorReportWindow::copy},
        {QStringLiteral("Email draft / Чернетка листа"), &ErrorReportWindow::email_draft},
        {QStringLiteral("Save / Зберегти"), &ErrorReportWindow::save}};
    for (const auto &[label, action] : buttons) {
        auto *b = new QPushButton(label, this);
        connect(b, &QPushButton::clicked, this, action);
        row->addWidget(b);
    }
    row->addStretch();
    column->addLayout(row);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("report_status"));
    column->addWidget(status);
}

QString ErrorReportWindow::report(bool with_comment) const {
    return report_text(context_, with_comment ? comment->toPlainText() : QString());
}

// For book 12 and page 5 this gives "Eklo Vuvaro: book 12, page 5"; a value that is not known
// leaves its place empty.
QString ErrorReportWindow::subject() const {
    return QStringLiteral("Eklo Vuvaro: book %1, page %2").arg(book_id_, page_);
}

QString ErrorReportWindow::address() const { return address_; }

void ErrorReportWindow::copy() {
    QApplication::clipboard()->setText(report());
    status->setText(QStringLiteral("Copied / Скопійовано"));
}

void ErrorReportWindow::email_draft() {
    // The link is built before the worker starts because report() reads the comment widget, which
    // belongs to the toolkit thread. The worker gets only the finished string.
    const QString link = mail_link(address_, subject(), report());
    // The mail program may take its time to come up: the window does not wait for it.
    core::run_in_worker(
        this,
        [link] {
            const core::ProcessResult result = core::run_process(QStringLiteral("xdg-open"), {link}, {}, 30);
            return result.exit_code;
        },
        [this](int code) {
            // An exit code of 0 leaves the status line unchanged. A non-zero code and a failure to
            // run the program show the user the same text and differ only in the log.
            if (code != 0) {
                log().warning(QStringLiteral("xdg-open ended with %1").arg(code));
                status->setText(QStringLiteral("No mail program could be opened"));
            }
        },
        [this](const core::Error &e) {
            log().warning(QStringLiteral("The mail program could not be opened: ") + e.message());
            status->setText(QStringLiteral("No mail program could be opened"));
        });
}

void ErrorReportWindow::save() {
    toolkit::FileRequest request;
    request.title = QStringLiteral("Save / Зберегти");
    request.default_extension = QStringLiteral(".txt");
    request.initial_file = QStringLiteral("book_%1_page_%2_report.txt").arg(book_id_, page_);
    request.types = {{QStringLiteral("Text"), QStringLiteral("*.txt")},
                     {QStringLiteral("All Files"), QStringLiteral("*.*")}};
    const QString path = toolkit::dialogs().ask_save_file(this, request);
    // An empty path ends the save quietly, without a message or a change of status.
    if (path.isEmpty()) return;
    QFile file(toolkit::with_default_extension(path, request.default_extension));
    // The write is tried only after a successful open, and Truncate discards the old content of an
    // existing file. Either failure shows the file's own error text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(report().toUtf8()) < 0) {
        toolkit::dialogs().show_error(this, QStringLiteral("Save / Зберегти"),
                                      QStringLiteral("The report could not be saved:\n") + file.errorString());
        return;
    }
    status->setText(QStringLiteral("Saved / Збережено"));
}

// Collects what is known about the place in the book, shows the window and returns it. The window
// frees itself on closing, so a caller must not use the returned pointer after that.
ErrorReportWindow *open_report(QWidget *parent, const ReportOrigin &source, std::optional<int> dia_id,
                               std::optional<int> n_var, std::optional<int> move, const QString &selection) {
    QVariantMap book;
    if (source.book_id && source.db_manager) {
        // A record that cannot be read must not prevent the report: the book stays empty and the
        // title falls back to the id.
        try {
            book = source.db_manager->get_book(*source.book_id).value_or(QVariantMap());
        } catch (const std::exception &e) {
            log().warning(QStringLiteral("The book record could not be read for the report: ") +
                          QString::fromUtf8(e.what()));
        }
    }
    // The empty fallback replaces the usual "Unknown", so that a missing title can be told apart
    // and the id used instead: book 12 without a title is reported as "12".
    QString title = book_title(book, QString());
    if (title.isEmpty() && source.book_id) title = QString::number(*source.book_id);
    std::optional<int> page = source.current_page;
    // PDF pages count from 0, so page 0 is reported as 1; pages of other sources are passed on
    // unchanged.
    if (source.is_pdf_source && page) *page += 1;
    // Nothing stays nothing instead of turning into 0, so report_text leaves the line out.
    const auto number = [](std::optional<int> v) {
        return v ? std::optional<QString>(QString::number(*v)) : std::nullopt;
    };
    const QString language = source.content_language.value_or(QString());
    // Language always has a value, "en" when none is given, whereas an empty selection becomes
    // nothing and its line disappears. The order here is the order of the report's lines.
    const ReportContext context{
        {QStringLiteral("Book ID"), number(source.book_id)},
        {QStringLiteral("Book"), title},
        {QStringLiteral("Page"), number(page)},
        {QStringLiteral("Language"), language.isEmpty() ? QStringLiteral("en") : language},
        {QStringLiteral("Diagram ID"), number(dia_id)},
        {QStringLiteral("Variation"), number(n_var)},
        {QStringLiteral("Move"), number(move)},
        {QStringLiteral("Selected text"), selection.isEmpty() ? std::nullopt : std::optional<QString>(selection)}};
    auto *window = new ErrorReportWindow(parent, source, context);
    window->show();
    return window;
}

} // namespace eklo::reader
