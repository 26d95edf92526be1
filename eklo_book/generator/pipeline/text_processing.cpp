/*
 * Turns a running text of tesuji tasks into marked parts, and writes and reads those parts as a
 * text that can be edited by hand. The parser looks for "N. Успех:" headers, takes them two at a
 * time, cuts out question, titles and comments by line number, and then replaces abbreviations and
 * adds the markers @Q, @C1, @TV1, @C2 and @TV2. The writer puts the same markers into one block
 * per task, and the reader splits the text at the block headings and files each part by its
 * marker. A title gains its number and word in the writer, so a task read back is not identical to
 * the parsed one.
 */
#include "eklo_book/generator/pipeline/text_processing.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.book.generator.text_processing"));
    return logger;
}

// The option makes \w, \d and \s follow Unicode; without it \w would cover only ASCII letters and
// not Cyrillic ones.
QRegularExpression pattern(const QString &text) {
    return QRegularExpression(text, QRegularExpression::UseUnicodePropertiesOption);
}

// Opens a task. The full stop after the number is optional, and the title may be empty, as in "3.
// Успех:".
const QRegularExpression &success_header() {
    static const auto re = pattern(QStringLiteral("^(\\d+)\\.?\\s*Успех:\\s*(.*)"));
    return re;
}

// Marks lines to be left out of questions and comments; unlike success_header() it needs the full
// stop.
const QRegularExpression &any_header() {
    static const auto re = pattern(QStringLiteral("^\\d+\\.\\s*(Успех|Неудача|Вариант)"));
    return re;
}

// A header line as the upward scan of a single task sees it ("Вариант" lines are question text there).
const QRegularExpression &success_or_failure_header() {
    static const auto re = pattern(QStringLiteral("^\\d+\\.\\s*(Успех|Неудача)"));
    return re;
}

// Built for one task number, so a header of a neighbouring task cannot match. A "Вариант" line
// serves as the failure header when it comes first.
QRegularExpression failure_header(int task) { return pattern(QStringLiteral("^%1\\.\\s*(Неудача|Вариант)").arg(task)); }

// The lines of the text with trailing white space removed; every test looks at them trimmed.
struct Lines {
    // Index i is line i of the input, blank lines included; the line numbers in Header and in all
    // the ranges below rest on that.
    QStringList trimmed;
    qsizetype size() const { return trimmed.size(); }
    const QString &at(qsizetype i) const { return trimmed[i]; }
    bool blank(qsizetype i) const { return trimmed[i].isEmpty(); }
    bool header(qsizetype i) const { return any_header().match(trimmed[i]).hasMatch(); }
};

struct Header {
    qsizetype line;
    int number;
    QString text;
    QString title;
};

// The range is [from, to), cut to the text. A range that is empty or runs backwards gives nullopt,
// which parse_tesuji_text() relies on.
std::optional<qsizetype> first_match(const Lines &lines, const QRegularExpression &re, qsizetype from, qsizetype to) {
    for (qsizetype i = std::max<qsizetype>(from, 0); i < std::min(to, lines.size()); ++i)
        if (re.match(lines.at(i)).hasMatch()) return i;
    return std::nullopt;
}

// The non-blank, non-header lines of [from, to).
QStringList body_lines(const Lines &lines, qsizetype from, qsizetype to) {
    // Blank lines are passed over and do not end the text, so it may span several paragraphs.
    // `from` must not be negative, since only the upper end is clamped here.
    QStringList out;
    for (qsizetype i = from; i < std::min(to, lines.size()); ++i)
        if (!lines.blank(i) && !lines.header(i)) out << lines.at(i);
    return out;
}

// The non-header lines of [from, to) up to the first blank one.
QStringList comment_until_blank(const Lines &lines, qsizetype from, qsizetype to) {
    QStringList out;
    for (qsizetype i = from; i < std::min(to, lines.size()); ++i) {
        // A header line is skipped and reading goes on, but a blank line ends it; when the first
        // line is blank, the comment is empty.
        if (lines.blank(i)) break;
        if (!lines.header(i)) out << lines.at(i);
    }
    return out;
}

// One line past the run of non-blank lines that follows `line` (never past `limit`).
qsizetype after_block_of(const Lines &lines, qsizetype line, qsizetype limit) {
    qsizetype j = line + 1;
    while (j < limit && !lines.blank(j)) ++j;
    return j + 1;
}

// The parts of a task before lines are joined and markers added. success_title is only the text
// behind the header, while failure_title is the whole header line, which is how unmarked() can
// tell a "Вариант" from a "Неудача".
struct RawTask {
    QStringList question;
    QString success_title;
    QStringList success_comment;
    QString failure_title;
    QStringList failure_comment;
};

ParsedTask unmarked(const RawTask &raw) {
    ParsedTask t;
    t.question = raw.question.join(u'\n');
    t.success_title = raw.success_title;
    t.success_comment = raw.success_comment.join(u'\n');
    t.failure_title = raw.failure_title;
    t.failure_comment = raw.failure_comment.join(u'\n');
    // The failure text is kept a second time as a variant under the fixed key "2".
    // parse_tesuji_text() later adds symbols and markers to the five main fields only, so this
    // copy stays as it was typed.
    if (raw.failure_title.contains(QStringLiteral("Вариант")))
        t.variants << TaskVariant{QStringLiteral("2"), raw.failure_title, t.failure_comment};
    return t;
}

QString pair_log(const QStringList &a, const QStringList &b) {
    return QStringLiteral("[%1] / [%2]").arg(a.join(QStringLiteral(", ")), b.join(QStringLiteral(", ")));
}

} // namespace

TesujiTextProcessor::TesujiTextProcessor() {
    static const char16_t *const black = u"❶❷❸❹❺❻❼❽❾❿";
    static const char16_t *const white = u"⓵⓶⓷⓸⓹⓺⓻⓼⓽⓾";
    // Each of these symbols fits in one UTF-16 unit, so index i picks a whole character: i = 9
    // pairs "ч10" with ❿.
    for (int i = 0; i < 10; ++i) abbreviations_.append({QStringLiteral("ч%1").arg(i + 1), QString(QChar(black[i]))});
    for (int i = 0; i < 10; ++i) abbreviations_.append({QStringLiteral("б%1").arg(i + 1), QString(QChar(white[i]))});
    abbreviations_.append({QStringLiteral("бА"), QStringLiteral("△")});
    abbreviations_.append({QStringLiteral("чА"), QStringLiteral("▲")});
    abbreviations_.append({QStringLiteral("бБ"), QStringLiteral("▽")});
    abbreviations_.append({QStringLiteral("чБ"), QStringLiteral("▼")});
    abbreviations_.append({QStringLiteral("бкт"), QStringLiteral("△")});
    abbreviations_.append({QStringLiteral("чкт"), QStringLiteral("▲")});
    // abbreviations_ stays in table order for callers, and only this copy is sorted. The stable
    // sort keeps tokens of equal length in table order.
    replacement_order_ = abbreviations_;
    // "ч10" before "ч1", so that the shorter token never eats the start of a longer one.
    std::stable_sort(replacement_order_.begin(), replacement_order_.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
}

QString TesujiTextProcessor::normalize_abbreviations(const QString &text) const {
    if (text.isEmpty()) return text;
    QString out = text;
    // Every occurrence is replaced, inside words too. The match respects case, so "бА" becomes a
    // triangle and an ordinary "ба" is left alone.
    for (const auto &[token, symbol] : replacement_order_) out.replace(token, symbol);
    return out;
}

TesujiParseResult TesujiTextProcessor::parse_tesuji_text(const QString &text) const {
    log().info(QStringLiteral("Начинаем обработку текста задач на тэсудзи по новой структуре"));
    Lines lines;
    // Splitting keeps blank lines as empty entries, which later mark the ends of comments.
    for (const QString &line : text.split(u'\n')) lines.trimmed << line.trimmed();

    std::vector<Header> headers;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto m = success_header().match(lines.at(i));
        if (!m.hasMatch()) continue;
        bool ok = false;
        const int number = m.captured(1).toInt(&ok);
        // A number that does not fit an int is not a task; its line is left out of the headers and
        // the scan goes on.
        if (ok) headers.push_back({i, number, lines.at(i), m.captured(2).trimmed()});
    }
    log().info(QStringLiteral("Найдено заголовков 'X. Успех:': %1").arg(headers.size()));
    TesujiParseResult result;
    if (headers.empty()) {
        result.errors << QStringLiteral("Не найдено ни одного заголовка вида 'X. Успех:'");
        return result;
    }

    // Tasks are held by number, so they come out in ascending order whatever their order in the
    // text, and a repeated number replaces the earlier task.
    std::map<int, RawTask> raw;
    // Headers go in steps of two, since two tasks share the question lines above the first of
    // them. With three headers the first two form a pair and the third is handled alone.
    for (size_t i = 0; i < headers.size(); i += 2) {
        try {
            if (i + 1 < headers.size()) {
                const Header &h1 = headers[i];
                const Header &h2 = headers[i + 1];
                log().info(QStringLiteral("Обрабатываем пару задач: %1 и %2").arg(h1.number).arg(h2.number));
                // The first pair takes its questions from the top of the text. A later pair starts
                // behind the failure comment of the task before it, so that this comment is not
                // read as a question.
                qsizetype start = 0;
                if (i > 0) {
                    const Header &before = headers[i - 1];
                    const auto failure = first_match(
                        lines, pattern(QStringLiteral("^%1\\.(\\s*Неудача|\\s*Вариант)").arg(before.number)),
                        before.line, h1.line);
                    if (failure) start = after_block_of(lines, *failure, h1.line);
                }
                // The second task of the pair runs to the end of the text, or to where the
                // questions of the next pair begin.
                qsizetype end = lines.size();
                if (i + 2 < headers.size()) {
                    const qsizetype next = headers[i + 2].line;
                    const auto failure = first_match(
                        lines, pattern(QStringLiteral("^%1\\.(\\s*Неудача|\\s*Вариант)").arg(h2.number)), h2.line,
                        next);
                    // Without a failure header the end is put before h2, so the search for
                    // failure2 gets an empty range and the pair is reported as an error.
                    end = failure ? after_block_of(lines, *failure, next) : h1.line;
                }
                const QStringList questions = body_lines(lines, start, h1.line);
                // Nothing in the text separates the two questions, so the lines are halved. With
                // an odd count the extra line goes to the second task: three lines give one and
                // two.
                const qsizetype half = questions.size() / 2;

                // The search stops at the second header, so the first task's failure must stand
                // between the two.
                const auto failure1 = first_match(lines, failure_header(h1.number), h1.line + 1, h2.line);
                if (!failure1) {
                    result.errors << QStringLiteral("Не найден заголовок 'Неудача' для задачи %1").arg(h1.number);
                    // Leaves out the whole pair: nothing has been stored yet, and the second task
                    // is dropped even if it is complete.
                    continue;
                }
                const auto failure2 = first_match(lines, failure_header(h2.number), h2.line + 1, end);
                if (!failure2) {
                    result.errors << QStringLiteral("Не найден заголовок 'Неудача' для задачи %1").arg(h2.number);
                    continue;
                }
                // The success comment may contain blank lines because the failure header ends it.
                // The failure comment has no such end mark, so it stops at the first blank line.
                RawTask first{questions.mid(0, half), h1.title, body_lines(lines, h1.line + 1, *failure1),
                              lines.at(*failure1), comment_until_blank(lines, *failure1 + 1, h2.line)};
                RawTask second{questions.mid(half), h2.title, body_lines(lines, h2.line + 1, *failure2),
                               lines.at(*failure2), comment_until_blank(lines, *failure2 + 1, end)};
                log().info(QStringLiteral("Обработаны задачи %1 и %2: %3")
                               .arg(h1.number)
                               .arg(h2.number)
                               .arg(pair_log(first.question, second.question)));
                // Both tasks are stored together once both are complete, and after the log line
                // above, which still reads their questions before they are moved.
                raw[h1.number] = std::move(first);
                raw[h2.number] = std::move(second);
            } else {
                const Header &h = headers[i];
                log().info(QStringLiteral("Обрабатываем одиночную задачу: %1").arg(h.number));
                const qsizetype stop = i > 0 ? headers[i - 1].line + 10 : -1;
                QStringList question;
                // Walks upwards from the header and prepends, so the lines end in reading order. A
                // blank line directly above the header leaves the question empty.
                for (qsizetype j = h.line - 1; j > stop && j >= 0; --j) {
                    if (lines.blank(j)) break;
                    // Only "Успех" and "Неудача" lines are skipped here, and skipping does not end
                    // the run.
                    if (success_or_failure_header().match(lines.at(j)).hasMatch()) continue;
                    question.prepend(lines.at(j));
                }
                const auto failure = first_match(lines, failure_header(h.number), h.line + 1, lines.size());
                if (!failure) {
                    result.errors << QStringLiteral("Не найден заголовок 'Неудача' для задачи %1").arg(h.number);
                    continue;
                }
                raw[h.number] = RawTask{question, h.title, body_lines(lines, h.line + 1, *failure), lines.at(*failure),
                                        comment_until_blank(lines, *failure + 1, lines.size())};
                log().info(QStringLiteral("Обработана одиночная задача %1").arg(h.number));
            }
        } catch (const std::exception &e) {
            // The exception costs only this block; the loop continues with the next headers, and
            // the error makes the final success false.
            result.errors << QStringLiteral("Ошибка при обработке блока задач начиная с позиции %1: %2")
                                 .arg(i)
                                 .arg(QString::fromUtf8(e.what()));
        }
    }

    for (const auto &[number, task] : raw) {
        // The variant copy is made here, before abbreviations are replaced in the main fields
        // below.
        ParsedTask t = unmarked(task);
        t.question = marked_text(QStringLiteral("@Q"), normalize_abbreviations(t.question));
        t.success_title = marked_text(QStringLiteral("@C1"), normalize_abbreviations(t.success_title));
        t.success_comment = marked_text(QStringLiteral("@TV1"), normalize_abbreviations(t.success_comment));
        t.failure_title = marked_text(QStringLiteral("@C2"), normalize_abbreviations(t.failure_title));
        t.failure_comment = marked_text(QStringLiteral("@TV2"), normalize_abbreviations(t.failure_comment));
        result.tasks[number] = std::move(t);
    }
    log().info(QStringLiteral("Обработка завершена. Задач: %1, ошибок: %2")
                   .arg(result.tasks.size())
                   .arg(result.errors.size()));
    // Success means that no block failed. The result can hold tasks even when it is false, so a
    // caller may still use the ones that were parsed.
    result.success = result.errors.isEmpty();
    return result;
}

// Blank text gives an empty string and not a lone marker, so an empty field still means that the
// part is absent.
QString marked_text(const QString &marker, const QString &text) {
    if (text.trimmed().isEmpty()) return {};
    return marker + u'\n' + text;
}

// The reverse of marked_text(). The first line must be a marker and nothing else, such as "@Q" or
// "@TV2"; otherwise the text comes back unchanged. A marker without text gives an empty string.
QString without_marker_line(const QString &text) {
    static const auto marker = pattern(QStringLiteral("^@(Q|C\\w*|TV\\w*)$"));
    const qsizetype br = text.indexOf(u'\n');
    const QString first = (br < 0 ? text : text.left(br)).trimmed();
    if (!marker.match(first).hasMatch()) return text;
    return br < 0 ? QString() : text.mid(br + 1);
}

QString parsed_text_path(const QString &text_path) {
    // The suffix is taken from the file name alone, so a dot in a folder name is not mistaken for
    // an extension. For "book.txt" four characters are cut: the suffix and its dot.
    const QFileInfo info(text_path);
    const QString stem = info.suffix().isEmpty() ? text_path
                                                 : text_path.left(text_path.size() - info.suffix().size() - 1);
    return stem + QStringLiteral("_parsed_text.txt");
}

QString parsed_text_file_content(const ParsedTasks &tasks) {
    // These take off a number and word that a title may already have, since the writer adds its
    // own. Without them "1. Неудача" would become "1. Неудача: 1. Неудача".
    static const auto success_prefix = pattern(QStringLiteral("^(\\d+\\.\\s*)?Успех:\\s*"));
    static const auto failure_prefix = pattern(QStringLiteral("^(\\d+\\.\\s*)?Неудача:?\\s*"));
    static const auto variant_prefix = pattern(QStringLiteral("^\\s*(\\d+\\.)?\\s*(Вариант\\s*\\d*:?)?\\s*"));
    QString out = QStringLiteral("=== РАЗМЕЧЕННЫЙ ТЕКСТ ДЛЯ РУЧНОЙ ПРАВКИ ===\n\n");
    for (const auto &[n, task] : tasks) {
        const QString number = QString::number(n);
        out += QStringLiteral("--- ЗАДАЧА %1 ---\n").arg(n);
        // The question and the comments already contain their markers; an empty one leaves just an
        // empty line, which the reader skips.
        out += task.question + u'\n';
        // The title marker is written even for an empty title, so whoever edits the text finds the
        // place to fill in.
        out += QStringLiteral("@C1\n") + number + QStringLiteral(". Успех: ") +
               without_marker_line(task.success_title).trimmed().remove(success_prefix) + u'\n';
        out += task.success_comment + u'\n';
        out += QStringLiteral("@C2\n") + number + QStringLiteral(". Неудача: ") +
               without_marker_line(task.failure_title).trimmed().remove(failure_prefix) + u'\n';
        out += task.failure_comment + u'\n';
        for (const TaskVariant &v : task.variants) {
            // The variant's marker is built from its key, so key "2" repeats @C2 and @TV2 from the
            // failure part above.
            out += QStringLiteral("@C%1\n").arg(v.key);
            out += QStringLiteral("%1. Вариант %2: ").arg(number, v.key) +
                   without_marker_line(v.success_title).trimmed().remove(variant_prefix).trimmed() + u'\n';
            out += QStringLiteral("@TV%1\n").arg(v.key) + without_marker_line(v.success_comment) + u'\n';
        }
        // The row of "=" ends the block for read_parsed_text(), which stops at a line starting
        // with five of them.
        out += QString(50, u'=') + QStringLiteral("\n\n");
    }
    return out;
}

ParsedTasks read_parsed_text(const QString &content) {
    ParsedTasks out;
    const QStringList parts = content.split(QStringLiteral("--- ЗАДАЧА "));
    // Part 0 is the text before the first task heading, so reading starts at 1.
    for (qsizetype p = 1; p < parts.size(); ++p) {
        QStringList lines = parts[p].split(u'\n');
        bool ok = false;
        // Each part starts just behind "--- ЗАДАЧА ", so its first line reads like "2 ---" and the
        // number is what stands before " ---".
        const int number = lines.first().section(QStringLiteral(" ---"), 0, 0).trimmed().toInt(&ok);
        if (!ok) continue;
        ParsedTask task;
        bool has_question = false;
        QString marker;
        QStringList content_lines;
        // Files the lines gathered since the last marker. It must run before the marker changes
        // and once more at the end. A marker without content stores nothing, so an earlier value
        // of the same part survives.
        const auto store = [&] {
            if (marker.isEmpty() || content_lines.isEmpty()) return;
            const QString value = marker + u'\n' + content_lines.join(u'\n').trimmed();
            if (marker == u"@Q") {
                task.question = value;
                has_question = true;
            } else if (marker == u"@C1") task.success_title = value;
            else if (marker == u"@TV1") task.success_comment = value;
            else if (marker == u"@C2") task.failure_title = value;
            else if (marker == u"@TV2") task.failure_comment = value;
            else {
                const bool title = marker.startsWith(QStringLiteral("@C"));
                // The key is what follows "@C" or "@TV", so "@C5" and "@TV5" meet in one variant
                // with key "5", in whichever order they come.
                const QString key = marker.mid(title ? 2 : 3);
                auto it = std::find_if(task.variants.begin(), task.variants.end(),
                                       [&](const TaskVariant &v) { return v.key == key; });
                if (it == task.variants.end()) {
                    task.variants << TaskVariant{key, {}, {}};
                    // Appending may move the list's storage, so the iterator has to be taken
                    // again.
                    it = task.variants.end() - 1;
                }
                (title ? it->success_title : it->success_comment) = value;
            }
        };
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QString trimmed = lines[i].trimmed();
            // Blank lines are dropped, so gaps between paragraphs do not survive reading.
            if (trimmed.isEmpty()) continue;
            if (trimmed.startsWith(QStringLiteral("====="))) break;
            // "@Q" must be the whole line, and a line like "@Qx" is content. A line starting with
            // "@C" or "@TV" is a marker in full, so its text belongs on the next line.
            if (trimmed.startsWith(QStringLiteral("@Q"))
                    ? trimmed == u"@Q"
                    : trimmed.startsWith(QStringLiteral("@C")) || trimmed.startsWith(QStringLiteral("@TV"))) {
                store();
                marker = trimmed;
                content_lines.clear();
                continue;
            }
            // The untrimmed line is kept, so inner indentation stays. Text before the first marker
            // belongs to no part and is dropped.
            if (!marker.isEmpty()) content_lines << lines[i];
        }
        // The last part has no marker behind it to trigger the store.
        store();
        // A task counts only if its question had content. When a number occurs twice, the later
        // block replaces the earlier one.
        if (has_question) out[number] = std::move(task);
    }
    return out;
}

ParsedTasks load_parsed_text_file(const QString &path) {
    return read_parsed_text(QString::fromUtf8(core::read_file_bytes(path)));
}

} // namespace eklo::book
