#pragma once
// The edited problem's SGF written back into the mirror table of an outside problem site
// (101Weiqi, goproblems) whose problem the editor was opened on: the problem's key and the mirror
// database's connection keywords come from the editor's settings. One row of settings and texts
// per site; one save for both.
#include <QString>
#include <QVariantMap>

namespace eklo::problems::input {

class EditorHost;
class ProblemEditor;

struct OutsideProblemTable {
    QString destination;    // the word of the write confirmation
    QString key_setting;    // the problem's key in the editor's settings
    QString config_setting; // the map of PostgreSQL connection keywords
    QString table, key_column;
    QString error_title;
    QString missing_context; // %1 the key, %2 "True"/"False": whether connection keywords are there
    QString saved_status;    // %1 the key, %2 the number of rows changed
    QString log_prefix;
};

const OutsideProblemTable &weiqi101_table();
const OutsideProblemTable &goproblems_table();

// Sets the SGF text in the rows whose key column equals `key` (both bound as parameters) over a
// new connection made from the keywords, commits and closes it; the number of rows changed.
// Errors rise.
qint64 write_outside_problem_sgf(const OutsideProblemTable &table, const QVariantMap &keywords, const QString &key,
                                 const QString &sgf);

// The save of the editor's tree into the table: the write confirmation, the context check, the
// SGF written; the modified flags cleared and the status set once a row holds it. A key no row
// has leaves the flags set and warns with the key. Errors are shown, never raised. True when a
// row was written.
bool save_to_outside_table(ProblemEditor &editor, EditorHost &host, const OutsideProblemTable &table);

} // namespace eklo::problems::input
