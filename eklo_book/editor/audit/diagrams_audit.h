#pragma once
// The diagrams audit of one book: do the page texts' diagram tokens, the page-diagram links, the
// linked SGF and the pairing of tasks with answers agree, and which passes does each shown
// sequence hold. It only reads the database.
#include "eklo_book/editor/slots/task_answer_links.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace eklo::book {

struct AuditFinding {
    QString severity; // "Error", "Warning" or "Info"
    QString code;
    int page = 0;
    int position = 0;
    int n_var = 0;
    std::optional<qint64> diagram_id;
    QString details;
    bool operator==(const AuditFinding &) const = default;
};

// One page_diagram_links row with its page and diagram.
struct AuditLinkRow {
    int page = 0;
    int position = 0;
    int n_var = 0;
    qint64 link_id = 0;
    std::optional<qint64> diagram_id;
    QString sgf;
    QString name;
};

struct AuditPageText {
    int page = 0;
    QString content;
};

// What the audit judges, as read from the book.
struct AuditInput {
    QList<AuditPageText> page_texts; // in the page-text language
    QList<AuditLinkRow> links;       // ordered by page, position, n_var, link id
    bool task_mode = true;           // else every row is checked as a display frame
    QList<TaskAnswerTarget> groups;  // tasks and answers named by the page texts (task mode)
};

// The findings, duplicates dropped, errors first, then by page, position, variant and code. Every
// SGF is read once.
QList<AuditFinding> audit_diagrams(const AuditInput &input);

// Task mode unless the saved structured-import profile (its "profile" label, earlier labels
// brought up to date) names games, positions or chapter positions.
bool audit_task_mode(const QJsonObject &saved_profiles);

// Reads the book through the active books database (closed at the end, nothing committed) and
// audits it; database failures reach the caller.
QList<AuditFinding> gather_diagrams_audit(qint64 book_id, const QJsonObject &saved_profiles);

} // namespace eklo::book
