#pragma once
// The plain text of a tesuji problem book parsed into tasks (two questions, then per task a success
// header with its commentary and a failure header with its commentary), its shorthand rewritten into
// Go symbols, and every field marked with the line that names its role. The parsed-text file is the
// hand-editable form of the result that the merge reads back.
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>

namespace eklo::book {

// A further line of a task (a failure header written "N. Вариант ..."); texts carry no marker in the
// parse result and their markers ("@Ck", "@TVk") after a read of the parsed-text file.
struct TaskVariant {
    QString key; // "2", ...
    QString success_title;
    QString success_comment;
    bool operator==(const TaskVariant &) const = default;
};

// Every text is empty or a marker line, a line break and the normalised text.
struct ParsedTask {
    QString question;        // "@Q"
    QString success_title;   // "@C1"
    QString success_comment; // "@TV1"
    QString failure_title;   // "@C2"
    QString failure_comment; // "@TV2"
    QList<TaskVariant> variants;
    bool operator==(const ParsedTask &) const = default;
};

using ParsedTasks = std::map<int, ParsedTask>;

struct TesujiParseResult {
    bool success = false;
    QStringList errors;
    ParsedTasks tasks;
};

class TesujiTextProcessor {
public:
    TesujiTextProcessor();

    // The shorthand table in its order ("ч1".."ч10", "б1".."б10", "бА", "чА", "бБ", "чБ", "бкт", "чкт").
    const QList<std::pair<QString, QString>> &abbreviations() const { return abbreviations_; }

    // Every token replaced by its symbol, longer tokens first, equal lengths in table order.
    QString normalize_abbreviations(const QString &text) const;

    // Never raises: structural faults come back as error texts and leave their pair of tasks out.
    TesujiParseResult parse_tesuji_text(const QString &text) const;

private:
    QList<std::pair<QString, QString>> abbreviations_;
    QList<std::pair<QString, QString>> replacement_order_;
};

// "@C1" and the text; empty for a blank text (nothing is replaced then).
QString marked_text(const QString &marker, const QString &text);
// The text after its first line when that line is a marker ("@Q", "@C1", ...), else the text.
QString without_marker_line(const QString &text);

// Beside the book text: the path without its extension and "_parsed_text.txt".
QString parsed_text_path(const QString &text_path);
// The content of the parsed-text file for the tasks in ascending number.
QString parsed_text_file_content(const ParsedTasks &tasks);
// The tasks of a parsed-text file's content; tasks without a question are left out.
ParsedTasks read_parsed_text(const QString &content);
// read_parsed_text of a UTF-8 file; FileNotFoundError or OSError when it cannot be read.
ParsedTasks load_parsed_text_file(const QString &path);

} // namespace eklo::book
