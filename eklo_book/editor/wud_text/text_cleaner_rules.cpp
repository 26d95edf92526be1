/*
 * Cleans a plain text file and writes the result under a new name beside the input.
 * clean_text_file drives the run: it reads the non-blank lines, lets number_pages rewrite the page
 * numbers, gathers the chosen patterns, drops the short lines that match, and saves the rest.
 * Lines carry their own line feed from the reader to the final join, so a step can drop or replace
 * a line without touching its neighbours. Page numbers are rewritten before the patterns run, so a
 * pattern meets an accepted number as "@12", not "12". Questions to the user go through the hooks,
 * and they are settled before an output file is created.
 */
#include "eklo_book/editor/wud_text/text_cleaner_rules.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/utf8_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace eklo::book::editor::wud_text {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.text_cleaner"));
    return logger;
}

// A character outside the basic plane takes two QChars, so its low surrogate is taken off the
// count: "a", an emoji and "b" have size 4 and give 3.
qsizetype code_points(QStringView text) {
    qsizetype n = text.size();
    for (const QChar c : text)
        if (c.isLowSurrogate()) --n;
    return n;
}

// Ceiling for the length limit in remove_short_lines, whatever the settings ask for; it bounds the
// text on which a user's pattern is run.
constexpr int LONGEST_PATTERN_LINE = 100;

} // namespace

QStringList read_cleaner_lines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw core::OSError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const QString text = core::decode_utf8_strict(file.readAll());
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Adds the text from start up to end unless it is blank. start is captured by reference and so
    // follows the loop. Trimming serves only the test; a kept line keeps its own indentation and
    // trailing spaces.
    const auto take = [&](qsizetype end, bool with_end) {
        const QStringView line = QStringView(text).mid(start, end - start);
        if (!line.trimmed().isEmpty()) lines.append(with_end ? line.toString() + QLatin1Char('\n') : line.toString());
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) continue;
        take(i, true);
        // Steps over the LF of a CR LF pair so that the pair ends one line: "a\r\n\r\nb" gives
        // "a\n" and "b".
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    // A last line without a terminator is stored without one, so the file does not gain a line
    // feed here.
    if (start < n) take(n, false);
    return lines;
}

qint64 page_number_of(const QString &line) {
    const QStringView stripped = QStringView(line).trimmed();
    if (stripped.isEmpty()) return -1;
    qint64 value = 0;
    int significant = 0;
    for (qsizetype i = 0; i < stripped.size(); ++i) {
        char32_t c = stripped.at(i).unicode();
        // Some decimal digits lie beyond U+FFFF, so a surrogate pair is joined before its category
        // is looked up.
        if (QChar::isHighSurrogate(c) && i + 1 < stripped.size() && stripped.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(stripped.at(i), stripped.at(i + 1));
            ++i;
        }
        if (QChar::category(c) != QChar::Number_DecimalDigit) return -1;
        const int digit = QChar::digitValue(c);
        if (digit < 0) return -1;
        // Leading zeros do not count towards the digit limit: "007" gives 7, and a line of zeros
        // of whatever length gives 0.
        if (value == 0 && digit == 0) continue;
        // Eighteen digits stay below 10^18, which fits qint64, so the multiplication below cannot
        // overflow.
        if (++significant > 18) return -1;
        value = value * 10 + digit;
    }
    return value;
}

// Walks the lines once with the last accepted number as counter. For "5", "7", "3" the first two
// are accepted and 3 goes to ask, because it is below 7; the counter stays at 7 whatever the
// answer, so a later 8 is accepted without a question.
PageNumberResult number_pages(const QStringList &lines,
                              const std::function<SequenceAction(const SequenceBreak &)> &ask) {
    PageNumberResult result;
    result.lines.reserve(lines.size());
    QSet<qint64> dropped;
    qint64 counter = 0;
    const int total = int(lines.size());
    // The line is rebuilt from the value, so spaces and leading zeros go (" 007 " becomes "@7"),
    // and it ends with a line feed even if the source line had none.
    const auto accept = [&](qint64 number) {
        counter = number;
        result.accepted.append(number);
        result.lines.append(QStringLiteral("@%1\n").arg(number));
    };
    for (int i = 0; i < total; ++i) {
        const QString &line = lines.at(i);
        const qint64 number = page_number_of(line);
        if (number < 0) {
            result.lines.append(line);
            continue;
        }
        if (dropped.contains(number)) continue;
        // A counter of 0 means that no start is set, so the first number is taken whatever its
        // size. An accepted 0 leaves that state as it is, and the next number is taken too.
        if (counter == 0 || number >= counter) {
            accept(number);
            continue;
        }
        // Without a callback a break cancels the pass, so a run with no one to ask never deletes a
        // line on its own.
        const SequenceAction action = ask ? ask({i + 1, total, counter, number}) : SequenceAction::Cancel;
        switch (action) {
        case SequenceAction::Ignore:
            result.lines.append(line);
            result.ignored.append(number);
            break;
        case SequenceAction::Delete: break;
        case SequenceAction::DeleteAuto: dropped.insert(number); break;
        case SequenceAction::Cancel:
            result.interrupted_line = i + 1;
            // Starts at i, not i + 1, so the line that caused the break is kept with the rest.
            result.lines.append(lines.mid(i));
            log().info(
                QStringLiteral("[CLEAN_TEXT] Page numbering interrupted at line %1 of %2").arg(i + 1).arg(total));
            return result;
        }
    }
    return result;
}

QString page_number_statistics(const PageNumberResult &result) {
    if (result.accepted.isEmpty()) return QStringLiteral("Номера страниц не найдены\n");
    QList<qint64> numbers = result.accepted;
    std::sort(numbers.begin(), numbers.end());
    // unique drops only adjacent repeats, hence the sort before it. The page count below still
    // uses the full accepted list, so 3, 5, 5, 9 reports four pages but three distinct numbers.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    const qint64 smallest = numbers.first(), largest = numbers.last();
    QString text = QStringLiteral("Обработано страниц: %1\n").arg(result.accepted.size());
    text += QStringLiteral("Диапазон: %1 - %2\n").arg(smallest).arg(largest);
    // Counted from the gaps, so a range of a billion numbers costs no more than a short one.
    const qint64 missing = (largest - smallest + 1) - qint64(numbers.size());
    // For 3, 5, 9 the range holds 7 numbers and 3 are present, so 4 are missing: 4, 6, 7, 8. At
    // most 20 are listed, and the total is added only when the list was cut.
    if (missing > 0) {
        QStringList first;
        for (qsizetype k = 1; k < numbers.size() && first.size() < 20; ++k)
            for (qint64 m = numbers.at(k - 1) + 1; m < numbers.at(k) && first.size() < 20; ++m)
                first.append(QString::number(m));
        text += QStringLiteral("Отсутствующие номера: ") + first.join(QStringLiteral(", "));
        if (missing > 20) text += QStringLiteral(" ... (всего %1)").arg(missing);
        text += QLatin1Char('\n');
    } else {
        text += QStringLiteral("Все номера в диапазоне присутствуют\n");
    }
    if (!result.ignored.isEmpty()) {
        QStringList ignored;
        for (const qint64 n : result.ignored) ignored.append(QString::number(n));
        text += QStringLiteral("Пропущенные (некорректные): ") + ignored.join(QStringLiteral(", ")) + QLatin1Char('\n');
    }
    return text;
}

// Lines removed by Delete or DeleteAuto appear in neither count; the second one covers only Ignore
// answers.
QString interruption_question(const PageNumberResult &result, int total) {
    return QStringLiteral("Обработка прервана на строке %1 из %2.\n\nОбработано номеров страниц: %3\n"
                          "Пропущено строк: %4\n\nЗаписать то, что успели обработать?")
        .arg(result.interrupted_line)
        .arg(total)
        .arg(result.accepted.size())
        .arg(result.ignored.size());
}

CleanerPattern preset_pattern(PresetPattern preset) {
    QString source;
    switch (preset) {
    case PresetPattern::TwoNumbers: source = QStringLiteral("\\d{1,2}\\s+\\d{1,2}"); break;
    case PresetPattern::LetterAndNumber: source = QStringLiteral("[A-Za-zА-Яа-яЁё]\\s+\\d{1,2}"); break;
    case PresetPattern::Equality: source = QStringLiteral(".+\\s*=\\s*.+"); break;
    }
    // The group makes \z apply to the whole source. The start is fixed by the match option in
    // remove_short_lines, so together they cover the full line: "12 34" matches, "12 345" does
    // not. source keeps the bare form without the wrapper.
    CleanerPattern pattern{source, QRegularExpression(QStringLiteral("(?:%1)\\z").arg(source),
                                                      QRegularExpression::UseUnicodePropertiesOption)};
    pattern.expression.optimize();
    return pattern;
}

// Unlike the presets, these get no end anchor: "\d+" also matches a short line such as "12 abc". A
// bad pattern is logged and skipped, and the rest still apply; errors may be null.
std::vector<CleanerPattern> custom_patterns(const QString &box_text, QList<PatternError> *errors) {
    std::vector<CleanerPattern> patterns;
    for (const QString &raw : box_text.split(QLatin1Char('\n'))) {
        const QString source = raw.trimmed();
        if (source.isEmpty()) continue;
        QRegularExpression expression(source, QRegularExpression::UseUnicodePropertiesOption);
        if (!expression.isValid()) {
            const QString error =
                QStringLiteral("%1 at position %2").arg(expression.errorString()).arg(expression.patternErrorOffset());
            log().warning(QStringLiteral("[CLEAN_TEXT] Invalid pattern %1: %2").arg(source, error));
            if (errors) errors->append({source, error});
            continue;
        }
        expression.optimize();
        patterns.push_back({source, std::move(expression)});
    }
    return patterns;
}

int remove_short_lines(QStringList &lines, const std::vector<CleanerPattern> &patterns, int max_length) {
    if (patterns.empty()) return 0;
    // A limit of 0 or less becomes 1, and 500 becomes 100.
    const int longest = std::clamp(max_length, 1, LONGEST_PATTERN_LINE);
    const qsizetype before = lines.size();
    lines.removeIf([&](const QString &line) {
        const QStringView stripped = QStringView(line).trimmed();
        if (code_points(stripped) > longest) return false;
        // Matching runs on the stripped view, without the line feed, so the \z of a preset falls
        // right after the last visible character.
        return std::any_of(patterns.begin(), patterns.end(), [&](const CleanerPattern &p) {
            return p.expression
                .match(stripped, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
                .hasMatch();
        });
    });
    return int(before - lines.size());
}

// "book.txt" gives "bookClean.txt" and, for k = 2, "bookClean_2.txt". "bookClean.txt" gives its
// own name first, which write_clean_output then passes over as taken.
QString clean_output_candidate(const QString &input, int k) {
    const QFileInfo info(input);
    const QString name = info.fileName();
    // The extension starts at the last dot that is not part of the leading dots.
    qsizetype lead = 0;
    while (lead < name.size() && name.at(lead) == QLatin1Char('.')) ++lead;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // In ".notes" the only dot is a leading one, so the whole name is the stem and the result is
    // ".notesClean".
    const bool has_extension = dot > lead;
    QString stem = has_extension ? name.left(dot) : name;
    const QString extension = has_extension ? name.mid(dot) : QString();
    if (stem.endsWith(QLatin1String("Clean"))) stem.chop(5);
    const QString suffix = k > 0 ? QStringLiteral("_%1").arg(k) : QString();
    return info.dir().filePath(stem + QStringLiteral("Clean") + suffix + extension);
}

QString write_clean_output(const QString &input, const QString &text) {
    for (int k = 0;; ++k) {
        const QString candidate = clean_output_candidate(input, k);
        QFile claim(candidate);
        if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // A taken name moves on to the next k. isSymLink covers a dangling link, for which
            // exists() is false. Other failures, such as a folder that cannot be written, must
            // throw, or the loop would never end.
            if (QFileInfo(candidate).exists() || QFileInfo(candidate).isSymLink()) continue;
            throw core::OSError(QStringLiteral("Cannot create %1: %2").arg(candidate, claim.errorString()));
        }
        claim.close();
        try {
            core::commit_temp_file(core::write_temp_beside(candidate, text.toUtf8()), candidate);
        } catch (...) {
            // The candidate is the empty file created above, so it is removed when filling it
            // fails and the name becomes free again.
            QFile::remove(candidate);
            throw;
        }
        return candidate;
    }
}

QString cleaner_input_problem(const QString &path) {
    if (path.trimmed().isEmpty()) return QStringLiteral("Выберите файл для обработки");
    if (!QFileInfo::exists(path)) return QStringLiteral("Файл не найден: ") + path;
    return {};
}

CleanerReport clean_text_file(const CleanerSettings &settings, const CleanerHooks &hooks) {
    CleanerReport report;
    report.input = settings.input;
    log().info(QStringLiteral("[CLEAN_TEXT] Processing %1").arg(settings.input));
    QStringList lines = read_cleaner_lines(settings.input);
    const int total = int(lines.size());
    if (settings.page_numbers) {
        PageNumberResult pass = number_pages(lines, hooks.ask_sequence);
        if (pass.interrupted_line > 0) {
            // Without a keep_partial hook the answer is no, and the throw comes before an output
            // file is created. When the part is kept, the pattern step below still runs over all
            // lines, the unnumbered tail included.
            const bool keep = hooks.keep_partial && hooks.keep_partial(interruption_question(pass, total));
            if (!keep) throw core::ValueError(QStringLiteral("Обработка отменена без сохранения"));
        }
        report.page_numbers = true;
        report.statistics = page_number_statistics(pass);
        lines = std::move(pass.lines);
    }
    std::vector<CleanerPattern> patterns;
    if (settings.two_numbers) patterns.push_back(preset_pattern(PresetPattern::TwoNumbers));
    if (settings.letter_and_number) patterns.push_back(preset_pattern(PresetPattern::LetterAndNumber));
    if (settings.equality) patterns.push_back(preset_pattern(PresetPattern::Equality));
    QList<PatternError> errors;
    for (CleanerPattern &p : custom_patterns(settings.custom_patterns, &errors)) patterns.push_back(std::move(p));
    if (hooks.bad_pattern)
        for (const PatternError &e : errors) hooks.bad_pattern(e);
    // Stays false when nothing was ticked or no custom pattern compiled; the closing message then
    // leaves out the removal count instead of showing 0.
    if (!patterns.empty()) {
        report.patterns = true;
        report.removed = remove_short_lines(lines, patterns, settings.max_length);
    }
    report.output = write_clean_output(settings.input, lines.join(QString()));
    log().info(
        QStringLiteral("[CLEAN_TEXT] Written %1 (%2 short lines removed)").arg(report.output).arg(report.removed));
    return report;
}

QString cleaner_report_message(const CleanerReport &report) {
    // Both names go in through one arg call, so a "%2" inside the first file name is not taken for
    // a placeholder.
    QString text = QStringLiteral("Обработка завершена успешно!\n\nВходной файл: %1\nВыходной файл: %2\n\n")
                       .arg(QFileInfo(report.input).fileName(), QFileInfo(report.output).fileName());
    if (report.page_numbers)
        text += QStringLiteral("Статистика номеров страниц:\n") + report.statistics + QLatin1Char('\n');
    if (report.patterns) text += QStringLiteral("Удалено коротких строк: %1").arg(report.removed);
    return text;
}

} // namespace eklo::book::editor::wud_text
