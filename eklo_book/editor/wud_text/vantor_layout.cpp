/*
 * Turns recognised Russian text of diagram pages into marked-up text with diagram tokens, clearing
 * recognition noise and rewriting move numbers as black or white signs. format_vantor_main_text
 * picks the route from the diagram boxes stored for the page: a single large box leads to the task
 * layout, other sets of boxes to the answer layout. Both layouts go through
 * clean_vantor_answer_ocr, which ends in normalise_vantor_move_references. The colour of move 1
 * travels beside the text as an optional value. The formatters return the text with the number of
 * diagram tokens placed in it.
 */
#include "eklo_book/editor/wud_text/vantor_layout.h"

#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/wud_text/text_regex.h"
#include "eklo_book/editor/wud_text/text_repair.h"
#include "eklo_book/text/spellcheck.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace eklo::book::editor::wud_text {

namespace {

using Colour = std::optional<QString>;

// Replaces every match by what `make` gives for it.
QString replace_each(const QString &text, const QRegularExpression &pattern,
                     const std::function<QString(const QRegularExpressionMatch &)> &make) {
    // `at` holds the end of the previous match, so the text between matches is copied unchanged
    // and what `make` returns is not scanned again in the same call.
    QString out;
    qsizetype at = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(at, m.capturedStart() - at) + make(m);
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

// Numbers 1 to 10 are single characters, counted from U+2460 for white and from U+2776 otherwise:
// 3 gives ③ for white, and ❸ for black or an unknown colour. From 11 up a known colour puts a
// circle in front, so black 12 gives ●12, while an unknown colour leaves 12.
QString move_sign(int number, const Colour &colour) {
    const bool white = colour && *colour == QStringLiteral("white");
    if (number >= 1 && number <= 10) return QString(QChar(char16_t((white ? 0x2460 : 0x2776) + number - 1)));
    if (number > 10 && colour) return (white ? QStringLiteral("○") : QStringLiteral("●")) + QString::number(number);
    return QString::number(number);
}

QString other(const QString &colour) {
    return colour == QStringLiteral("white") ? QStringLiteral("black") : QStringLiteral("white");
}

// The sides alternate, so odd moves belong to the side of move 1 and even moves to the other: with
// `first` black, 3 is black and 4 is white. Without `first` the colour stays unknown.
Colour by_parity(int number, const Colour &first) {
    if (!first) return std::nullopt;
    return number % 2 ? *first : other(*first);
}

// Every number of one to three digits of the list as a move sign.
QString format_moves(const QString &list, const Colour &colour, const Colour &first) {
    // A given colour covers the whole list, and parity is used only without one: "2 и 4" gives ❷ и
    // ❹ for black, but ② и ④ with no colour and `first` black.
    return replace_each(list, rx(QStringLiteral("\\d{1,3}")), [&](const QRegularExpressionMatch &m) {
        const int n = m.captured().toInt();
        return move_sign(n, colour ? colour : by_parity(n, first));
    });
}

// Works one character at a time, so "ІЗ" becomes "13" and "бО" becomes "60". It would change
// ordinary words too, so it must be given only tokens already taken for numbers.
QString ocr_digits(const QString &token) {
    QString out;
    for (const QChar c : token) {
        if (c == u'З' || c == u'з') out += u'3';
        else if (c == u'О' || c == u'о' || c == u'O' || c == u'o') out += u'0';
        else if (c == u'І' || c == u'I' || c == u'i' || c == u'l' || c == u'|') out += u'1';
        else if (c == u'б' || c == u'Б') out += u'6';
        else out += c;
    }
    return out;
}

// 6 and 4 count as misread б and ч. The callers' patterns admit just these four prefixes, so
// whatever is not white is black. The result always holds a value, which the label step below
// relies on when it dereferences it.
Colour prefix_colour(const QString &prefix) {
    const QString p = prefix.toLower();
    return p == QStringLiteral("б") || p == QStringLiteral("6") ? QStringLiteral("white") : QStringLiteral("black");
}

// Single letters do not count, so the number measures how much readable text there is.
int cyrillic_words(const QString &text) {
    int n = 0;
    for (auto it = rx(QStringLiteral("[А-Яа-яЁё]{2,}")).globalMatch(text); it.hasNext(); it.next()) ++n;
    return n;
}

} // namespace

// The first phrase such as "ход белых" or "ход чёрных" decides, by the first letter of the side.
// An empty result means that the text names no side.
std::optional<QString> vantor_first_move_colour(const QString &content) {
    const auto m = rx(QStringLiteral("ход\\s+(?<side>ч[её]рных|белых)\\b"), true).match(content);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(QStringLiteral("side")).toLower().startsWith(u'б') ? QStringLiteral("white")
                                                                         : QStringLiteral("black");
}

// Searches the pages before this one, nearest first and at most twelve back: for page 20 it reads
// pages 19 down to 8 and stops at the first that names a side.
std::optional<QString> stored_vantor_first_move_colour(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                                       const QString &content_column, qint64 book_id, int page_number,
                                                       const QString &language) {
    const QString ph = _dgr_placeholder(config);
    // One placeholder text fills four places, so the bound values must keep the order of those
    // places: book, upper page limit, lower page limit, language.
    cursor.execute(QStringLiteral("SELECT t.%1 FROM %2 p JOIN %3 t ON t.page_id = p.page_id WHERE p.book_id = %4 AND "
                                  "p.page_number < %4 AND p.page_number >= %4 AND t.language = %4 "
                                  "ORDER BY p.page_number DESC")
                       .arg(content_column, _dgr_table_name(config, QStringLiteral("book_pages")),
                            _dgr_table_name(config, QStringLiteral("page_translations")), ph),
                   {book_id, page_number, page_number - 12, language});
    for (const Row &row : cursor.fetchall())
        if (const auto colour = vantor_first_move_colour(row[0].toString())) return colour;
    return std::nullopt;
}

// The steps run from special to general, and the order matters. A converted number no longer
// stands as bare digits after a word (4 becomes ④, 12 becomes ○12), so later patterns pass over it
// and the colour chosen first stays.
QString normalise_vantor_move_references(const QString &input, const std::optional<QString> &first) {
    QString text = input;
    // This step and the next look for a literal "б.1" or "6.1", so they must run before the prefix
    // step, which would turn it into ①. Both ends of the range become white whatever `first` is:
    // "продолжения 2...6" gives ②...⑥.
    text = replace_each(
        text,
        rx(QStringLiteral(
            "(?is)(Против\\s+(?:б|6)\\.1.*?продолжения\\s+)(?<first>\\d{1,3})\\.\\.\\.(?<last>\\d{1,3})")),
        [&](const QRegularExpressionMatch &m) {
            return m.captured(1) + move_sign(m.captured(QStringLiteral("first")).toInt(), QStringLiteral("white")) +
                   QStringLiteral("...") +
                   move_sign(m.captured(QStringLiteral("last")).toInt(), QStringLiteral("white"));
        });
    text = replace_each(
        text, rx(QStringLiteral("(?is)(Против\\s+(?:б|6)\\.1.*?сопротивление\\s+)(?<move>\\d{1,3})\\b")),
        [&](const QRegularExpressionMatch &m) {
            return m.captured(1) + move_sign(m.captured(QStringLiteral("move")).toInt(), QStringLiteral("black"));
        });
    // Must precede the label step, which also knows "защита" and would colour by parity: with
    // `first` black, 4 would come out white, although the sentence speaks of black's defence.
    text = replace_each(
        text, rx(QStringLiteral("(?i)(Защита\\s+)(?<move>\\d{1,3})(?=\\s+обязательна\\s+для\\s+ч[её]рных)")),
        [&](const QRegularExpressionMatch &m) {
            return m.captured(1) + move_sign(m.captured(QStringLiteral("move")).toInt(), QStringLiteral("black"));
        });
    // The lookbehind keeps the prefix from matching inside a word or number, so the 4 of "14.5" is
    // not read as ч. Digits are repaired before conversion because format_moves sees only digits:
    // "ч.З и 5" becomes "3 и 5", then ❸ и ❺, and the prefix itself disappears.
    text = replace_each(
        text,
        rx(QStringLiteral("(?<![A-Za-zА-Яа-яЁё0-9])(?<prefix>б|6|ч|4)\\.\\s*(?<moves>[0-9ЗзОоOoІIil|бБ]{1,3}(?:"
                          "\\s*(?:,|и)\\s*[0-9ЗзОоOoІIil|бБ]{1,3})*)"),
           true),
        [&](const QRegularExpressionMatch &m) {
            const QString moves = replace_each(
                m.captured(QStringLiteral("moves")), rx(QStringLiteral("[0-9ЗзОоOoІIil|бБ]{1,3}")),
                [](const QRegularExpressionMatch &t) { return ocr_digits(t.captured()); });
            return format_moves(moves, prefix_colour(m.captured(QStringLiteral("prefix"))), first);
        });
    // A point named by a letter gets a bare circle: ч.«А» becomes ●«А», and the last step then
    // turns the letter into «a».
    text = replace_each(
        text, rx(QStringLiteral("(?<![A-Za-zА-Яа-яЁё0-9])(?<prefix>б|6|ч|4)\\.\\s*(?<label>«[A-Za-zА-Яа-яЁё]»)"), true),
        [&](const QRegularExpressionMatch &m) {
            return (*prefix_colour(m.captured(QStringLiteral("prefix"))) == QStringLiteral("white")
                        ? QStringLiteral("○")
                        : QStringLiteral("●")) +
                   m.captured(QStringLiteral("label"));
        });
    // Ranges come before the actor and label steps, which would take only the first number: "после
    // 3...5" would end as a sign followed by a plain "...5". Here each end gets the colour of its
    // own parity.
    text = replace_each(
        text, rx(QStringLiteral("\\b(?<first>\\d{1,3})\\.\\.\\.(?<last>\\d{1,3})\\b")),
        [&](const QRegularExpressionMatch &m) {
            const int a = m.captured(QStringLiteral("first")).toInt(), b = m.captured(QStringLiteral("last")).toInt();
            return move_sign(a, by_parity(a, first)) + QStringLiteral("...") + move_sign(b, by_parity(b, first));
        });
    // The side named in the sentence overrides parity: "чёрные вместо 2 и 4" gives ❷ и ❹. The
    // prefix cannot cross a full stop, exclamation or question mark, so a side named in an earlier
    // sentence has no effect.
    text = replace_each(
        text,
        rx(QStringLiteral(
               "(?<actor>ч[её]рные|белые)(?<prefix>[^.!?]{0,80}?\\b(?:отыгрыва\\w*|игра\\w*|продолжа\\w*|вторга\\w*|"
               "отвеча\\w*|усил\\w*|нажима\\w*|прореза\\w*|удлиня\\w*|вместо)\\s+)(?<moves>\\d{1,3}(?:\\s*(?:,|и)\\s*"
               "\\d{1,3})*)"),
           true),
        [&](const QRegularExpressionMatch &m) {
            const Colour colour = m.captured(QStringLiteral("actor")).toLower().startsWith(u'ч')
                                      ? QStringLiteral("black")
                                      : QStringLiteral("white");
            return m.captured(QStringLiteral("actor")) + m.captured(QStringLiteral("prefix")) +
                   format_moves(m.captured(QStringLiteral("moves")), colour, first);
        });
    // No side is named here, so parity decides for each number: "ответ: 2, 4" with `first` black
    // gives ②, ④. Commas, dashes and "и" stay as printed.
    text = replace_each(text,
                        rx(QStringLiteral("\\b(?<label>ответ(?:ить)?|ход|угол|защит[ау]|кэйма|пункт(?:а)?|форму|зоны|"
                                          "наверху|атак[ау]|жертве|после|до|"
                                          "давления|сопротивление|иккэн-?тоби|обмена|опуска\\w*)(?<colon>\\s*:\\s*|\\s+"
                                          ")(?<moves>\\d{1,3}(?:\\s*(?:[-–—]|,|"
                                          "и)\\s*\\d{1,3})*)\\b"),
                           true),
                        [&](const QRegularExpressionMatch &m) {
                            return m.captured(QStringLiteral("label")) + m.captured(QStringLiteral("colon")) +
                                   format_moves(m.captured(QStringLiteral("moves")), std::nullopt, first);
                        });
    text = replace_each(text,
                        rx(QStringLiteral("\\b((?:вторжение|цукэ|косуми|ханэ|соединение)\\s+)(\\d{1,3})\\b"), true),
                        [&](const QRegularExpressionMatch &m) {
                            const int n = m.captured(2).toInt();
                            return m.captured(1) + move_sign(n, by_parity(n, first));
                        });
    // Look-alike letters of both alphabets and cases come down to one Latin letter, so that text
    // references agree: «А» gives «a», «Ь» gives «b», «Й» gives «d». Letters outside the four sets
    // keep their form.
    text = replace_each(text, rx(QStringLiteral("«([A-Za-zА-Яа-яЁёЬьЪъЙй])»")), [](const QRegularExpressionMatch &m) {
        const QString l = m.captured(1);
        static const QString A = QStringLiteral("аАaA"), B = QStringLiteral("вВbBьЬъЪ"), C = QStringLiteral("сСcC"),
                             D = QStringLiteral("дДdDйЙ");
        QString letter = l;
        if (A.contains(l)) letter = QStringLiteral("a");
        else if (B.contains(l)) letter = QStringLiteral("b");
        else if (C.contains(l)) letter = QStringLiteral("c");
        else if (D.contains(l)) letter = QStringLiteral("d");
        return QStringLiteral("«") + letter + QStringLiteral("»");
    });
    return text;
}

// Works in stages: patterns over the whole text, then a filter line by line, then the move
// references. The references come last because several cleaning patterns look for plain digits,
// which would already be signs.
QString clean_vantor_answer_ocr(const QString &content, const std::optional<QString> &first) {
    QString text = content;
    text.remove(rx(QStringLiteral("\\*?@GOMARK:[^@]+@\\*?")));
    text.replace(rx(QStringLiteral("[ \\t]{2,}")), QStringLiteral(" "));
    // Rejoins a word whose hyphenated halves have noise between them. The gap must hold a symbol,
    // a digit or a lower-case letter followed by a capital, and the joined word must be known:
    // "про-*7 должение" becomes "продолжение" on those terms. Otherwise the match goes back
    // unchanged, which protects real hyphens.
    text = replace_each(
        text,
        rx(QStringLiteral("(?<stem>[А-Яа-яЁё]{2,})[\\-\\x{00AD}](?<bridge>[^\\n]{1,60}?)(?<tail>(?=[а-яё]{2,}\\b)[а-яё]"
                          "*[аеёиоуыэюя][а-яё]*\\b)")),
        [](const QRegularExpressionMatch &m) {
            const QString joined = m.captured(QStringLiteral("stem")) + m.captured(QStringLiteral("tail"));
            if (search(m.captured(QStringLiteral("bridge")), QStringLiteral("[§□<>*/]|\\d|[а-яё][А-ЯЁ]")) &&
                is_known_word(joined, QStringLiteral("ru")))
                return joined;
            return m.captured();
        });
    // Applied in this order; the flag turns on case-insensitive matching. Patterns ending in a
    // lookahead leave the text they look for: "**12** Белые" loses only the number, while a line
    // holding nothing but **12** goes with its line break.
    const std::pair<const char *, bool> removals[] = {
        {"\\bк\\s+\\?\\s*\\n\\s*(?=группа\\b)", true},
        {"(?mi)^\\s*(?:\\*\\*)?\\s*[дd]\\s*\\.?\\s*[0-9Зз]\\s*(?:\\*\\*)?\\s*$\\n?", true},
        {"(?m)^\\s*\\*\\*\\d{1,3}\\*\\*\\s*$\\n?", false},
        {"(?m)^\\s*\\*\\*\\d{1,3}\\*\\*\\s+(?=[А-ЯЁ])", false},
        {"(?<=[\\-\\x{00AD}])\\s*\\*\\d{1,3}\\*\\s*", false},
        {"(?i)\\b[дd][1-9]\\b\\s*", true},
        {"\\s+№\\s+\\*[^\\s]*\\*\\s+\\*[^\\s]*\\*(?=\\s+[А-ЯЁ])", false},
        {"\\s+№[^\\n]*?(?=\\s+углу\\b)", true},
        {"\\b\\d[А-ЯA-Z]{2,}/[А-ЯA-Z/]*", false},
        {"\\s+\\*+(?:[A-ZА-ЯЁ]{0,4}\\*+)+", false},
    };
    for (const auto &[pattern, ignore_case] : removals) text.remove(rx(QString::fromUtf8(pattern), ignore_case));
    text.replace(
        rx(QStringLiteral("(?i)(\\bход)\\s+(?=[^\\n]*[*/])[^\\n]*?(?=(?:[чб]\\.)?[❶❷❸❹❺❻❼❽❾❿①②③④⑤⑥⑦⑧⑨⑩0-9])"), true),
        QStringLiteral("\\1 "));
    // The whitespace may include line breaks, so a next line that starts with *, ( or @ after a
    // finished sentence is dropped as well.
    text.replace(rx(QStringLiteral("(?m)([.!?])\\s+(?=[*(@])[^\\n]*$")), QStringLiteral("\\1"));
    text.remove(rx(QStringLiteral("(?<=[А-Яа-яЁё])\\x{00AD}(?=[А-Яа-яЁё])")));
    // Has to run before the split into lines, since the whitespace it removes may be the line
    // break: "продол-" and "жение" on two lines become one word.
    text.remove(rx(QStringLiteral("(?<=[А-Яа-яЁё])[\\-\\x{00AD}]\\s+(?=[А-Яа-яЁё])")));
    text.replace(rx(QStringLiteral("(?m)([.!?])\\s+Правильно\\s*$")), QStringLiteral("\\1"));
    text.remove(rx(QStringLiteral("(?m)^\\s*\\*{0,2}[^A-Za-zА-Яа-яЁё0-9\\s]{1,8}\\*{0,2}\\s*$")));
    text.replace(rx(QStringLiteral("(?m)[ \\t]+$")), QString());
    text.replace(rx(QStringLiteral("\\n{2,}")), QStringLiteral("\n"));
    text = text.trimmed();
    // The class has no lower-case letters, which keeps ordinary words out of the removed run. A
    // plain space is enough to match, so these three names start a new line whenever they follow a
    // sentence end this way.
    text.replace(rx(QStringLiteral("([.!?])(?:[—*_@~^/\\\\0-9A-ZА-ЯЁ\\s]{1,90})(?=(?:Тоби|Косуми|Цукэ)\\b)")),
                 QStringLiteral("\\1\n"));
    text.replace(rx(QStringLiteral("(?m)([.!?])(?:[—*_@~^/\\\\0-9A-ZА-ЯЁ\\s]+)$")), QStringLiteral("\\1"));
    text.replace(rx(QStringLiteral("правильный\\s+[тТ]\\s+[А-ЯЁ0-9]+\\s+ход")), QStringLiteral("правильный ход"));
    text.replace(rx(QStringLiteral("(благоприятную позицию\\.)[^\\n]*"), true), QStringLiteral("\\1"));

    QStringList kept;
    const QRegularExpression &capital = rx(QStringLiteral("[А-ЯЁ][а-яё]{2,}"));
    const QString noise = QStringLiteral("[§□<>*/@~^\\\\]|\\d|[а-яё][А-ЯЁ]");
    for (const QString &raw : text.split(u'\n')) {
        QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        if (line.compare(QStringLiteral("правильно"), Qt::CaseInsensitive) == 0) continue;
        if (full_match(line, QStringLiteral("[^\\W\\d_]|\\?"))) continue;
        // Headings are kept before the trimming below, which could cut a number standing in front
        // of a capitalised word. The answer layout needs them whole to find its diagrams.
        if (is_vantor_answer_heading(line) || search(line, VANTOR_CORRECT_ANSWER_PATTERN, true)) {
            kept << line;
            continue;
        }
        const auto word = capital.match(line);
        // Cuts noise before the first capitalised word: "§7 Белые играют" becomes "Белые играют".
        // A prefix with three Cyrillic letters in a row is taken for text and stays.
        if (word.hasMatch() && word.capturedStart() > 0) {
            const QString prefix = line.left(word.capturedStart());
            if (!search(prefix, QStringLiteral("[А-Яа-яЁё]{3,}")) && search(prefix, noise))
                line = line.mid(word.capturedStart());
        }
        // A line goes only if all three signs agree: no capitalised word, fewer than two Cyrillic
        // words, and a junk symbol. Short but clean lines therefore survive.
        if (!capital.match(line).hasMatch() && cyrillic_words(line) < 2 &&
            search(line, QStringLiteral("[*_@—~^/\\\\]")))
            continue;
        kept << line;
    }
    return normalise_vantor_move_references(kept.join(u'\n'), first);
}

// After the shared cleaning, drops everything before the first stretch that looks like prose,
// including the start of its own line; later lines pass unfiltered except for blank ones. Without
// such a stretch the list is empty.
QStringList clean_vantor_task_ocr(const QStringList &lines) {
    const QString cleaned = clean_vantor_answer_ocr(lines.join(u'\n'));
    const QRegularExpression &prose = rx(QStringLiteral("\\b(?:[Вв]\\s+Го\\s+[а-яё]{2,}|[Вв]\\s+[а-яё]{2,}|[Нн]а\\s+[а-"
                                                        "яё]{2,}|[ИиАаКкСс]\\s+[а-яё]{2,}|[А-ЯЁ][а-яё]{2,})\\b"));
    QStringList out;
    bool started = false;
    for (const QString &line : cleaned.split(u'\n')) {
        if (!started) {
            const auto m = prose.match(line);
            if (!m.hasMatch()) continue;
            started = true;
            out << line.mid(m.capturedStart());
            continue;
        }
        if (!line.trimmed().isEmpty()) out << line;
    }
    return out;
}

// The line naming the side to move is the anchor: it becomes the caption of the single diagram
// token, and without it the content comes back untouched with 0. Title and anchor are picked from
// the raw lines and left out of `rest`, so cleaning cannot alter them or repeat them in the body.
std::pair<QString, int> format_vantor_task_content(const QString &content) {
    QStringList lines;
    for (const QString &line : content.split(u'\n'))
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
    qsizetype turn = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (search(lines[i], VANTOR_TURN_PATTERN, true)) {
            turn = i;
            break;
        }
    if (turn < 0) return {content, 0};
    QString turn_text = lines[turn];
    while (!turn_text.isEmpty() && QStringLiteral(".:;").contains(turn_text.back())) turn_text.chop(1);
    qsizetype title = -1;
    // Tries the nearest lines first and, at equal distance, the one above: with the anchor at 2
    // the order is 1, 3, 0, 4, 5. Finding no title is allowed and leaves `title` at -1.
    for (qsizetype distance = 1; distance <= 3 && title < 0; ++distance)
        for (const qsizetype i : {turn - distance, turn + distance}) {
            if (i < 0 || i >= lines.size()) continue;
            const QString plain = remove_marks(lines[i]).trimmed();
            if (plain.size() < 4 || plain.size() > 80) continue;
            if (plain.endsWith(u'.') || plain.endsWith(u'!') || plain.endsWith(u'?')) continue;
            if (search(plain, VANTOR_TURN_PATTERN, true) || !search(plain, QStringLiteral("[А-Яа-яЁё]{3,}"))) continue;
            title = i;
            break;
        }
    QStringList rest;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (i != turn && i != title) rest << lines[i];
    QStringList parts;
    if (title >= 0) parts << QStringLiteral("## ") + remove_marks(lines[title]).trimmed();
    parts << QStringLiteral("@DIAGRAM1:") + turn_text + u'@';
    const QStringList cleaned = clean_vantor_task_ocr(rest);
    if (!cleaned.isEmpty()) parts << cleaned.join(u'\n');
    return {parts.join(QStringLiteral("\n\n")) + u'\n', 1};
}

// Needs at least one heading to attach diagrams to; without one the cleaned text is returned with
// 0. Blank content or no diagrams returns the input as it came.
std::pair<QString, int> format_vantor_answer_content(const QString &content, int diagram_count,
                                                     const std::optional<QString> &first) {
    if (content.trimmed().isEmpty() || diagram_count <= 0) return {content, 0};
    const QString cleaned = clean_vantor_answer_ocr(content, first);
    const QStringList lines = cleaned.split(u'\n');
    QList<qsizetype> headers;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (is_vantor_answer_heading(lines[i]) || search(lines[i].trimmed(), VANTOR_CORRECT_ANSWER_PATTERN, true))
            headers << i;
    if (headers.isEmpty()) return {cleaned, 0};
    const qsizetype h = headers.size();
    const qsizetype k = std::min<qsizetype>(diagram_count, h);
    QList<qsizetype> linked;
    // With fewer diagrams than headings, the diagrams are spread evenly from the first heading to
    // the last: 3 diagrams over 5 headings take headings 0, 2 and 4. One diagram is handled apart
    // because k - 1 would be a zero divisor.
    if (k == 1) linked << headers.front();
    else
        for (qsizetype p = 0; p < k; ++p)
            linked << headers[qsizetype(std::nearbyint(double(p) * double(h - 1) / double(k - 1)))];
    QStringList out;
    int tokens = 0;
    const QRegularExpression &variant = rx(VANTOR_VARIANT_PATTERN, true);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!headers.contains(i)) {
            out << lines[i];
            continue;
        }
        QString heading = lines[i].trimmed();
        // Rebuilds a variant heading in one form, reading the letter З in its number as the digit
        // 3.
        if (const auto m = variant.match(heading); m.hasMatch()) {
            QString number = m.captured(QStringLiteral("number"));
            number.replace(u'З', u'3').replace(u'з', u'3');
            heading = QStringLiteral("Д.") + number + u' ' + m.captured(QStringLiteral("caption")).trimmed();
        }
        if (!out.isEmpty() && !out.back().trimmed().isEmpty()) out << QString();
        // Tokens are numbered in text order, and headings without a diagram become plain headings.
        // The heading is inserted last, so a percent sign in it is not taken for a placeholder.
        if (linked.contains(i) && tokens < diagram_count)
            out << QStringLiteral("### @DIAGRAM%1:%2@").arg(++tokens).arg(heading.trimmed());
        else out << QStringLiteral("### ") + heading.trimmed();
    }
    if (!tokens) return {cleaned, 0};
    QStringList marked;
    for (qsizetype i = 0; i < out.size(); ++i) {
        marked << out[i];
        if (!out[i].startsWith(QStringLiteral("### @DIAGRAM"))) continue;
        QString following;
        // The text of a diagram ends at the next heading, with or without a token. Fewer than
        // three Cyrillic words there puts the missing-text marker directly under the diagram
        // heading.
        for (qsizetype j = i + 1; j < out.size() && !out[j].startsWith(QStringLiteral("###")); ++j)
            following += out[j] + u'\n';
        if (cyrillic_words(following) < 3) marked << QString::fromUtf8(OCR_TEXT_MISSING);
    }
    return {marked.join(u'\n').trimmed() + u'\n', tokens};
}

// Only the number and size of the page's diagram boxes matter here, not their place. `first`
// reaches the answer layout alone.
std::pair<QString, int> format_vantor_main_text(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                                qint64 page_id, const QString &content,
                                                const std::optional<QString> &first) {
    cursor.execute(QStringLiteral("SELECT x0, y0, x1, y1 FROM %1 WHERE page_id = %2 ORDER BY position_on_page, link_id")
                       .arg(_dgr_table_name(config, QStringLiteral("page_diagram_links")), _dgr_placeholder(config)),
                   {page_id});
    QList<std::pair<int, int>> sizes;
    for (const Row &row : cursor.fetchall()) {
        // A link without a full box is left out, so it adds nothing to the diagram count passed
        // on.
        if (row[0].isNull() || row[1].isNull() || row[2].isNull() || row[3].isNull()) continue;
        const int x0 = int(row[0].toDouble()), y0 = int(row[1].toDouble()), x1 = int(row[2].toDouble()),
                  y1 = int(row[3].toDouble());
        sizes.append({x1 - x0, y1 - y0});
    }
    if (sizes.isEmpty()) return {content, 0};
    // Both sides must reach 240: one box of 300 by 260 makes a task page, while one of 300 by 200
    // goes to the answer layout with a count of 1.
    if (sizes.size() == 1 && std::min(sizes.front().first, sizes.front().second) >= 240)
        return format_vantor_task_content(content);
    return format_vantor_answer_content(content, int(sizes.size()), first);
}

} // namespace eklo::book::editor::wud_text
