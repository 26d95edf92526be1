#pragma once
// The ZEV-1 comment file: one plain-text file per lesson with its title, the pages where problems
// and answers begin ("@21"), the board size ("%9,9"), captions of ranges of problems
// ("#1-#6 Чёрные начинают") and the answers of each problem ("#Answer 2-a. Ко." and the lines
// below it). Texts pass through the book text parser's shorthand rewrite.
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace eklo::book {

struct Zev1Range {
    int start = 0;
    int end = 0;
    QString text;
    bool operator==(const Zev1Range &) const = default;
};

struct Zev1CommentFile {
    QString lesson_title;
    std::optional<int> lesson_number;
    QString description;
    QList<Zev1Range> ranges;                 // file order
    QList<int> answer_numbers;               // problems with answers, in order of first appearance
    std::map<int, QString> answers;          // the answer texts of a problem joined by line breaks
    std::map<int, QStringList> answers_list; // each answer line's text
    int total_tasks = 0;
    std::optional<int> question_start_page;
    std::optional<int> answer_start_page;
    int board_width = 19;
    int board_height = 19;
};

// The parsed content; nullopt (and a log line) for a file without a title line or without any
// answer line.
std::optional<Zev1CommentFile> parse_zev1_comment_text(const QString &text, const QString &path = {});
// The file read as UTF-8 (a byte-order mark skipped); nullopt when it cannot be read or parsed.
std::optional<Zev1CommentFile> parse_zev1_comment_file(const QString &path);

} // namespace eklo::book
