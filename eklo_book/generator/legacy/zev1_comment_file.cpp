/*
 * Turns the text of a ZEV-1 comment file into a lesson record with title, pages, board size,
 * ranges and numbered answers. One index runs through three loops: the header up to the first line
 * starting with #Answer, the lines before the first complete answer line, and the answers
 * themselves. Small helpers take page markers and range lines out of the text, and what they leave
 * becomes the description. A file without a title or without answers is logged and gives an empty
 * result, while missing ranges cause just a warning.
 */
#include "eklo_book/generator/legacy/zev1_comment_file.h"

#include "eklo_book/generator/pipeline/text_processing.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"

#include <QRegularExpression>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.book.generator.zev1"));
    return logger;
}

// The Unicode option makes \b treat Cyrillic letters as word characters. Without it "@21я" would
// pass as a page marker.
QRegularExpression pattern(const QString &text, bool ignore_case = false) {
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (ignore_case) options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(text, options);
}

// Like the patterns below, built on first use and then shared, since the parser tries them on line
// after line.
const QRegularExpression &title_pattern() {
    static const auto re = pattern(QStringLiteral("^Урок\\s+(\\d+)"), true);
    return re;
}
const QRegularExpression &page_marker() {
    static const auto re = pattern(QStringLiteral("^@(\\d+)\\b"));
    return re;
}
const QRegularExpression &board_size() {
    static const auto re = pattern(QStringLiteral("^%(\\d+)\\s*,\\s*(\\d+)\\b"));
    return re;
}
// Takes a hyphen or an en dash, and the second number needs its own #: "#7 – #12 Белые" gives 7,
// 12 and the caption.
const QRegularExpression &range_line() {
    static const auto re = pattern(QStringLiteral("^#(\\d+)\\s*[-–]\\s*#(\\d+)\\s*(.+)$"));
    return re;
}
// "#Answer 2-a. Ко." gives 2, a and "Ко."; the letter may be missing, the full stop may not.
const QRegularExpression &answer_line() {
    static const auto re = pattern(QStringLiteral("^#Answer\\s+(\\d+)(?:\\s*[-–]\\s*([A-Za-zА-Яа-я]))?\\.\\s*(.*)$"),
                                   true);
    return re;
}

bool skipped(const QString &line) { return line.isEmpty() || line.startsWith(QStringLiteral("(@")); }

// Trims, then replaces the book's abbreviations, such as ч1 with ❶. The processor is created once
// and reused.
QString normalized(const QString &text) {
    static const TesujiTextProcessor processor;
    return processor.normalize_abbreviations(text.trimmed());
}

} // namespace

// The path serves the log messages alone; nothing is read from disk here.
std::optional<Zev1CommentFile> parse_zev1_comment_text(const QString &text, const QString &path) {
    QStringList lines;
    for (const QString &line : text.split(u'\n')) lines << line.trimmed();
    // A leading byte order mark would hide the "(@" or "Урок" at the start, and a service line
    // would then be taken for the title.
    if (!lines.isEmpty() && lines.first().startsWith(QChar(0xFEFF))) lines.first() = lines.first().mid(1).trimmed();

    Zev1CommentFile file;
    bool has_title = false;
    QStringList header_lines, general;
    // The first marker sets the question page and the second the answer page. Later ones are
    // dropped but still reported as handled, so after @21 and @31 a line "@99" does not end up in
    // the text.
    const auto page = [&](const QString &line) {
        const auto m = page_marker().match(line);
        if (!m.hasMatch()) return false;
        const int value = m.captured(1).toInt();
        if (!file.question_start_page) file.question_start_page = value;
        else if (!file.answer_start_page) file.answer_start_page = value;
        return true;
    };
    const auto add_range = [&](const QString &line) {
        const auto m = range_line().match(line);
        if (!m.hasMatch()) return false;
        file.ranges << Zev1Range{m.captured(1).toInt(), m.captured(2).toInt(), normalized(m.captured(3))};
        return true;
    };

    qsizetype i = 0;
    for (; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (skipped(line)) continue;
        // The first line that is not skipped is the title whatever it holds, so this comes before
        // the marker and size checks. Without "Урок" and a number the lesson number stays unset.
        if (!has_title) {
            has_title = true;
            file.lesson_title = line;
            const auto m = title_pattern().match(line);
            if (m.hasMatch()) file.lesson_number = m.captured(1).toInt();
            continue;
        }
        if (page(line)) continue;
        // Sizes are looked for in this loop alone, and a later one replaces an earlier one.
        if (const auto m = board_size().match(line); m.hasMatch()) {
            file.board_width = m.captured(1).toInt();
            file.board_height = m.captured(2).toInt();
            continue;
        }
        // The prefix is enough to leave the header, and its case matters. The index stays on this
        // line, so the next loop looks at it again.
        if (line.startsWith(QStringLiteral("#Answer"))) break;
        header_lines << line;
    }
    if (!has_title) {
        log().error(QStringLiteral("[ZEV1] Файл %1 не содержит строки с номером урока").arg(path));
        return std::nullopt;
    }
    for (const QString &line : header_lines) {
        log().info(QStringLiteral("[ZEV1_PARSE] Header line: ") + line);
        if (!add_range(line)) general << line;
    }
    const bool has_answer_lines = i < lines.size();
    // Handles an #Answer line without a number: it becomes general text, and ranges or page
    // markers after it still count until a complete answer line appears.
    for (; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (answer_line().match(line).hasMatch()) break;
        if (skipped(line) || page(line) || add_range(line)) continue;
        general << line;
    }

    // The answer being collected, from its #Answer line to the next one or the end of the text.
    struct Open {
        int number;
        QString letter;
        QStringList text;
    };
    std::optional<Open> open;
    // Stores the open answer and clears it. Does nothing when none is open, so it can run before
    // the first answer and again after the loop.
    const auto close = [&] {
        if (!open) return;
        QStringList trimmed;
        for (const QString &t : open->text) trimmed << t.trimmed();
        // Trimming the joined text drops blank lines at both ends and keeps those between
        // paragraphs.
        QString answer = normalized(trimmed.join(u'\n').trimmed());
        if (!open->letter.isEmpty()) {
            // "2-Б" with "Белые живут." becomes "б) Белые живут."; a letter without text leaves
            // "q)", and an answer with neither becomes "Ответ 7".
            const QString letter = open->letter.toLower().remove(u'.');
            answer = answer.isEmpty() ? letter + u')' : letter + QStringLiteral(") ") + answer;
        } else if (answer.isEmpty()) {
            answer = QStringLiteral("Ответ %1").arg(open->number);
        }
        // Has to run before the next line, where operator[] creates the entry. The numbers thus
        // keep the order of first appearance without repeats.
        if (!file.answers_list.count(open->number)) file.answer_numbers << open->number;
        file.answers_list[open->number] << answer;
        open.reset();
    };
    for (; has_answer_lines && i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (const auto m = answer_line().match(line); m.hasMatch()) {
            close();
            open = Open{m.captured(1).toInt(), m.captured(2), {}};
            if (!m.captured(3).trimmed().isEmpty()) open->text << m.captured(3);
            continue;
        }
        if (!open) continue;
        // Kept as an empty line, since it may separate paragraphs of the answer.
        if (line.isEmpty()) open->text << QString();
        else if (line.startsWith(QStringLiteral("(@")) || page(line)) continue;
        else open->text << line;
    }
    // No further #Answer line follows the last answer, so without this call it would be lost.
    close();
    if (file.answers_list.empty()) {
        log().error(QStringLiteral("[ZEV1] Файл %1 не содержит строк с ответами (#Answer)").arg(path));
        return std::nullopt;
    }
    for (const auto &[n, list] : file.answers_list) file.answers[n] = list.join(u'\n');
    // Counts distinct numbers, not answer lines: 1, 2-a and 2-Б make two tasks.
    file.total_tasks = static_cast<int>(file.answers_list.size());
    // General lines take precedence; the caption of the first range is used when there are none.
    if (!general.isEmpty()) file.description = normalized(general.join(u' '));
    else if (!file.ranges.isEmpty()) file.description = file.ranges.first().text;
    if (file.ranges.isEmpty())
        log().warning(QStringLiteral("[ZEV1_PARSE] No ranges found! general_lines=%1 %2")
                          .arg(general.size())
                          .arg(general.mid(0, 3).join(QStringLiteral(" | "))));
    log().info(QStringLiteral("[ZEV1_PARSE] Completed parsing: lesson=%1, tasks=%2, Q_page=%3, A_page=%4, ranges=%5, "
                              "general_lines=%6")
                   .arg(file.lesson_title)
                   .arg(file.total_tasks)
                   .arg(file.question_start_page ? QString::number(*file.question_start_page) : QStringLiteral("None"))
                   .arg(file.answer_start_page ? QString::number(*file.answer_start_page) : QStringLiteral("None"))
                   .arg(file.ranges.size())
                   .arg(general.size()));
    return file;
}

// A failed read is logged and gives the same empty result as unusable text, so callers have one
// case to test; exceptions other than core::Error pass through.
std::optional<Zev1CommentFile> parse_zev1_comment_file(const QString &path) {
    QString text;
    try {
        text = QString::fromUtf8(core::read_file_bytes(path));
    } catch (const core::Error &e) {
        log().error(QStringLiteral("[ZEV1] Не удалось прочитать файл комментариев %1: %2").arg(path, e.message()));
        return std::nullopt;
    }
    return parse_zev1_comment_text(text, path);
}

} // namespace eklo::book
