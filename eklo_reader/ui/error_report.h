#pragma once
// The error report: a reader describes an error in a book and copies, saves or mails the report
// by hand (the program never sends it). The window is over any reading window, the PDF viewer or a
// diagram window, described by a ReportOrigin.
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QPlainTextEdit;

namespace eklo::reader {

class BookSource;
class ConfigManager;

// Label and value, in the report's order; a value of nothing leaves its line out.
using ReportContext = QList<QPair<QString, std::optional<QString>>>;

// What the report reads of the window it was opened from.
struct ReportOrigin {
    std::optional<int> book_id;
    BookSource *db_manager = nullptr;
    std::optional<int> current_page;
    std::optional<QString> content_language;
    ConfigManager *config = nullptr; // the application's configuration: the mail address
    bool is_pdf_source = false;      // its pages count from 0
};

// The address when the source has no configuration (the configuration's own default).
inline constexpr const char *DEFAULT_REPORT_EMAIL = "support@eklo.app";

QString report_text(const ReportContext &context, const QString &comment = QString());
// Percent-encoding that leaves only the unreserved characters (letters, digits, "-._~") as they are.
QString percent_encode(const QString &text);
// "mailto:<address>?subject=...&body=..." with subject and body percent-encoded.
QString mail_link(const QString &address, const QString &subject, const QString &body);

class ErrorReportWindow : public QWidget {
    Q_OBJECT
public:
    ErrorReportWindow(QWidget *parent, const ReportOrigin &source, const ReportContext &context);

    QString report(bool with_comment = true) const;
    QString subject() const;
    QString address() const;
    void copy();
    // Opens the system's handler of mail links on a new message ("xdg-open" with the link).
    void email_draft();
    void save();

    QPlainTextEdit *preview = nullptr;
    QPlainTextEdit *comment = nullptr;
    QLabel *status = nullptr;

private:
    ReportContext context_;
    QString book_id_, page_, address_;
};

// The report window over `parent`, kept open until the user closes it.
ErrorReportWindow *open_report(QWidget *parent, const ReportOrigin &source, std::optional<int> dia_id = std::nullopt,
                               std::optional<int> n_var = std::nullopt, std::optional<int> move = std::nullopt,
                               const QString &selection = QString());

} // namespace eklo::reader
