/*
 * Turns the two raw sources of the import, a folder of DGR files and the book's page texts, into
 * structures keyed by part and form, so that files and headings can be matched. The folder scan
 * takes the key from the file name, while the page scan has to infer the part from the run of form
 * numbers and so needs the pages in reading order. Other functions convert one DGR file to SGF
 * text, build the names and tokens that mark generated content, and strip those tokens again.
 * Nothing here touches the database; problems in the folder are collected as warnings, and only a
 * missing folder or an unreadable file throws.
 */
#include "eklo_book/editor/slots/mav_life_death_sources.h"

#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/dgr_marks.h"
#include "eklo_problems/ingest/dgr/dgr_reader.h"
#include "eklo_problems/ingest/dgr/mark_labels.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace eklo::book::editor::mav_life_death {

namespace dgr = eklo::problems::dgr;

namespace {

// Unicode properties widen \s, \d and \b beyond ASCII: a no-break space after the hashes counts as
// a space, and a Cyrillic letter counts as part of a word.
constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto ANY_CASE = QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption;

QString two_digits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// 0..25 are "a".."z"; from 26 on two letters, "aa", "ab", …
QString coordinate_letters(int n) {
    if (n < 26) return QString(QChar(u'a' + n));
    // The subtraction restarts the count at the first two-letter name: 26 gives k = 0 and "aa", 52
    // gives k = 26 and "ba".
    const int k = n - 26;
    return QString(QChar(u'a' + (k / 26) % 26)) + QChar(u'a' + k % 26);
}

QString escaped(QString text) {
    // Backslashes must be doubled first. In the other order the backslash put before "]" would
    // itself be doubled, and the bracket would end the SGF value early.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u']', QStringLiteral("\\]"));
    return text;
}

// Matches a token with or without a name, "@DIAGRAM3@" as well as "@DIAGRAM3:abc@". The expression
// is built once and shared by the heading test and the index count.
const QRegularExpression &token_pattern() {
    static const QRegularExpression re(QStringLiteral("@DIAGRAM\\d+(?::[^@]*)?@"));
    return re;
}

} // namespace

QStringList DgrGroup::answer_paths() const {
    QStringList paths;
    for (const auto &[number, path] : answers) paths << path;
    return paths;
}

// Groups the files by part and form. "MavAllL&Dv1-2-p7-3.dgr" is volume 1, part 2, form 7, answer
// 3; without the last "-3" it is the base condition, and with "-0" the alternative condition.
FolderScan scan_dgr_folder(const QString &folder, int volume) {
    const QDir dir(folder);
    // The empty path is tested separately because QDir takes it for the current directory, which
    // exists.
    if (folder.isEmpty() || !dir.exists())
        throw core::FileNotFoundError(QStringLiteral("DGR folder not found: %1").arg(folder));
    QStringList names;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        if (name.endsWith(QStringLiteral(".dgr"), Qt::CaseInsensitive)) names << name;
    // Sorting makes the result independent of the directory's own order. That matters for
    // duplicates, where the later name replaces the earlier one: "p01" and "p1" are the same form,
    // "p01" sorts first, so the "p1" file is kept and named in the warning.
    std::sort(names.begin(), names.end());
    static const QRegularExpression pattern(QStringLiteral("\\AMavAllL&Dv(\\d+)-(\\d+)-p(\\d+)(?:-(\\d+))?\\.dgr\\z"),
                                            QRegularExpression::CaseInsensitiveOption);
    FolderScan scan;
    QList<FormKey> first_seen;
    int ignored = 0;
    for (const QString &name : names) {
        const auto match = pattern.match(name);
        // Files of another volume count as ignored, just like names that do not fit the pattern.
        if (!match.hasMatch() || match.captured(1).toInt() != volume) {
            ++ignored;
            continue;
        }
        const int part = match.captured(2).toInt(), form = match.captured(3).toInt();
        const FormKey key{part, form};
        // try_emplace leaves an existing group alone, so the files of one form gather in one
        // entry. The key is noted only on first sight.
        auto [it, created] = scan.groups.try_emplace(key, DgrGroup{part, form, {}, {}, {}});
        if (created) first_seen << key;
        DgrGroup &group = it->second;
        const QString path = dir.filePath(name);
        if (match.captured(4).isEmpty()) {
            if (group.base)
                scan.warnings
                    << QStringLiteral("Duplicate base DGR for part %1, form %2: %3").arg(part).arg(form).arg(name);
            group.base = path;
        } else if (const int suffix = match.captured(4).toInt(); suffix == 0) {
            if (group.zero)
                scan.warnings
                    << QStringLiteral("Duplicate -0 DGR for part %1, form %2: %3").arg(part).arg(form).arg(name);
            group.zero = path;
        } else {
            if (group.answers.contains(suffix))
                scan.warnings << QStringLiteral("Duplicate answer #%1 for part %2, form %3: %4")
                                     .arg(suffix)
                                     .arg(part)
                                     .arg(form)
                                     .arg(name);
            group.answers[suffix] = path;
        }
    }
    // The condition check has to wait until all names are read, since the base and -0 files of a
    // form arrive separately. It follows the order of the sorted names, in which "p10" comes
    // before "p2".
    for (const FormKey &key : first_seen) {
        const DgrGroup &group = scan.groups.at(key);
        if (group.base && group.zero)
            scan.warnings << QStringLiteral("Part %1, form %2: both base and -0 condition files exist; base will be "
                                            "used first.")
                                 .arg(key.first)
                                 .arg(key.second);
        else if (!group.base && !group.zero)
            scan.warnings << QStringLiteral("Part %1, form %2: no condition DGR file").arg(key.first).arg(key.second);
    }
    if (ignored > 0) scan.warnings << QStringLiteral("Ignored non-matching DGR files: %1").arg(ignored);
    return scan;
}

// Writes the whole diagram as one SGF game: a root node with the setup stones, labels and marks,
// followed by one node per numbered stone. The fault kinds of the reader become a ValueError that
// names the file without its folder; other exceptions pass through.
QString dgr_to_single_sgf(const QString &path) {
    dgr::DgrDiagram diagram;
    try {
        // The collection's files are read as written: the whole array, short elements as no cells.
        diagram = dgr::read(path, {.short_elements_as_empty = true, .trim_to_board = false});
    } catch (const dgr::DgrFormatError &e) {
        const char *message = "Invalid DGR dimensions";
        switch (e.fault()) {
        case dgr::DgrFault::TooShort: message = "DGR file is too short"; break;
        case dgr::DgrFault::Checkcode: message = "Invalid DGR format"; break;
        case dgr::DgrFault::ElementSize: message = "Invalid DGR element size"; break;
        case dgr::DgrFault::Dimensions: message = "Invalid DGR dimensions"; break;
        case dgr::DgrFault::ElementArray: message = "Could not read DGR element array"; break;
        }
        throw core::ValueError(QStringLiteral("%1: %2").arg(QString::fromLatin1(message), QFileInfo(path).fileName()));
    }
    struct Move {
        int number;
        bool black;
        QString point;
    };
    QList<Move> moves;
    QStringList black, white, triangles, squares, crosses, labels;
    for (qsizetype i = 0; i < diagram.cells.size(); ++i) {
        const dgr::DgrCell &cell = diagram.cells[i];
        // Cells are stored row by row, so the remainder is the column and the quotient the row. On
        // a board 19 wide, cell 40 is column 2, row 2, which gives "cc".
        const QString point = coordinate_letters(int(i % diagram.width)) + coordinate_letters(int(i / diagram.width));
        const bool stone = cell.stone == dgr::BLACK_STONE || cell.stone == dgr::WHITE_STONE;
        // A numbered stone is a move and must not appear as a setup stone as well, hence the
        // continue, which also skips any character on the cell. A number without a stone does not
        // make a move.
        if (cell.number > 0 && stone) {
            moves.append({cell.number, cell.stone == dgr::BLACK_STONE, point});
            continue;
        }
        if (cell.stone == dgr::BLACK_STONE) black << point;
        if (cell.stone == dgr::WHITE_STONE) white << point;
        // An unnumbered stone can carry a mark too, so this part runs for stones and empty points
        // alike. A character without a mark property becomes a label, and control characters below
        // 32 are dropped.
        if (cell.character.isNull()) continue;
        const QString mark = dgr::dgr_mark_property(cell.character);
        if (mark == QLatin1String("SQ")) squares << point;
        else if (mark == QLatin1String("TR")) triangles << point;
        else if (mark == QLatin1String("MA")) crosses << point;
        else if (mark == QLatin1String("CR")) labels << QStringLiteral("CR[%1]").arg(point);
        else if (cell.character.unicode() >= 32)
            labels << QStringLiteral("LB[%1:%2]").arg(point, escaped(QString(cell.character)));
    }
    // Cells were visited in board order, so the moves have to be put in playing order. The stable
    // sort keeps moves that share a number in board order.
    std::stable_sort(moves.begin(), moves.end(), [](const Move &a, const Move &b) { return a.number < b.number; });
    QStringList lines{
        QStringLiteral("(;FF[4]GM[1]SZ[%1]CA[UTF-8]").arg(eklo::shared::sgf_size_value(diagram.width, diagram.height))};
    const auto point_list = [&lines](const char *property, const QStringList &points) {
        // A property without a value is not valid SGF, so an empty list writes nothing.
        if (points.isEmpty()) return;
        QString line = QString::fromLatin1(property);
        for (const QString &p : points) line += u'[' + p + u']';
        lines << line;
    };
    point_list("AB", black);
    point_list("AW", white);
    lines << labels;
    point_list("TR", triangles);
    point_list("SQ", squares);
    point_list("MA", crosses);
    QString move_line;
    // The moves come after everything else because each ";" opens a new node; a mark written later
    // would belong to the last move and not to the starting position.
    for (const Move &m : moves) move_line += QStringLiteral(";%1[%2]").arg(QChar(m.black ? u'B' : u'W')).arg(m.point);
    if (!move_line.isEmpty()) lines << move_line;
    lines << QStringLiteral(")");
    return dgr::normalise_mark_labels(lines.join(u'\n') + u'\n').first;
}

// The number is the diagram's place in its form. Part 1, form 2, number 3 and
// "MavAllL&Dv1-1-p2-3.dgr" give the prefix followed by "P01-F02-D03-MavAllL&Dv1-1-p2-3". All
// values go in through one arg call, so a "%1" inside a file name stays as it is.
QString diagram_name(int part, int form, int number, const QString &path) {
    QString stem = QFileInfo(path).fileName();
    if (stem.endsWith(QStringLiteral(".dgr"), Qt::CaseInsensitive)) stem.chop(4);
    return QStringLiteral("%1P%2-F%3-D%4-%5")
        .arg(QString::fromLatin1(NAME_PREFIX), two_digits(part), two_digits(form), two_digits(number), stem);
}

// The leading space separates the token from the printed page number before it, and
// without_generated_tokens takes it away together with the token.
QString index_token(int token_index, int part, int form) {
    return QStringLiteral(" @DIAGRAM%1:%2P%3-F%4-INDEX@")
        .arg(token_index)
        .arg(QString::fromLatin1(NAME_PREFIX), two_digits(part), two_digits(form));
}

// Empty lines are kept, so a list index plus one is the line number in the page, and joining with
// a line feed gives back the same text.
QStringList page_lines(const QString &text) { return text.split(u'\n'); }

bool has_diagram_token(const QString &line) { return token_pattern().match(line).hasMatch(); }

// Removes only tokens whose name starts with the import's own prefix; tokens without a name or
// with another one stay. The prefix is spelled out in the pattern, so a change to NAME_PREFIX has
// to be made here too.
QString without_generated_tokens(const QString &text) {
    // Only spaces and tabs before a token go: a token standing alone on its line must not join
    // that line to the one above.
    static const QRegularExpression generated(QStringLiteral("[ \\t]*@DIAGRAM\\d+:MavAllL&Dv1-[^@]*@"));
    QString cleared = text;
    cleared.remove(generated);
    return cleared;
}

// Expects the pages in page-number order, since both the part number and the owner of a heading
// depend on what came before. Pages before the start page are skipped entirely.
FormScan scan_forms_from_pages(const QList<PageText> &pages, int regular_start_page) {
    static const QRegularExpression form_heading(QString::fromUtf8("\\A\\s*##\\s+Форма\\s+(\\d+)\\b"), ANY_CASE);
    static const QRegularExpression level3(QStringLiteral("\\A\\s*###\\s+(.*)\\z"), UNICODE);
    FormScan scan;
    int part = 1;
    std::optional<int> last_form;
    std::optional<FormKey> current;
    for (const auto &[page, text] : pages) {
        if (page < regular_start_page) continue;
        const QStringList lines = page_lines(text);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString &line = lines[i];
            if (const auto form = form_heading.match(line); form.hasMatch()) {
                const int number = form.captured(1).toInt();
                // The headings carry no part number, so a form number that does not rise starts a
                // new part: forms 1, 2, 3, 1, 2 become part 1 with three forms and part 2 with
                // two. A gap such as 1, 3 stays in the same part.
                if (last_form && number <= *last_form) ++part;
                last_form = number;
                current = FormKey{part, number};
                scan.forms[*current] = FormRef{part, number, page, {}};
                continue;
            }
            // A level-3 heading before the first form belongs to nothing and is passed over. The
            // current form carries over page breaks, which is why each heading records its own
            // page and not that of the form.
            if (!current) continue;
            if (const auto heading = level3.match(line); heading.hasMatch())
                scan.forms[*current].h3.append(
                    HeadingRef{page, int(i + 1), heading.captured(1).trimmed(), has_diagram_token(line)});
        }
    }
    return scan;
}

// Returns each number with its start and end offsets, so that a caller can insert text right after
// it. A run of digits is judged as a whole: "5, 16, 199, 200" keeps 16 and 199, and "2016" does
// not yield a 16. A run too long for an int fails the conversion and is dropped.
QList<PrintedNumber> printed_page_numbers(const QString &text) {
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    QList<PrintedNumber> numbers;
    for (auto it = digits.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        bool ok = false;
        const int value = m.captured().toInt(&ok);
        if (ok && value >= 16 && value <= 199) numbers.append({value, m.capturedStart(), m.capturedEnd()});
    }
    return numbers;
}

// Both ends of the page range are included. Pages absent from the book are simply missing from
// pages_present, and a start beyond the end gives an empty result.
IndexScan scan_index_pages(const QList<PageText> &pages, int index_start_page, int index_end_page) {
    static const QRegularExpression page_link(QStringLiteral("\\bpg\\d+\\b"), ANY_CASE);
    IndexScan scan;
    for (const auto &[page, text] : pages) {
        if (page < index_start_page || page > index_end_page) continue;
        scan.pages_present << page;
        for (auto it = page_link.globalMatch(text); it.hasNext(); it.next()) ++scan.page_links;
        for (auto it = token_pattern().globalMatch(text); it.hasNext(); it.next()) ++scan.diagram_tokens;
        for (const PrintedNumber &n : printed_page_numbers(text)) scan.printed_numbers << n.value;
    }
    return scan;
}

} // namespace eklo::book::editor::mav_life_death
