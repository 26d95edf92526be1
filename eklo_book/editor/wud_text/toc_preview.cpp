/*
 * Turns the contents pages of a PDF into a JSON list of candidate entries with title, page and
 * level. run_toc_preview drives it: the page list is parsed and checked, extract_pdf_text reads
 * the pages (by OCR where there is no text) and normalize_toc makes entries of their rows. When
 * captions, section contents or illustrated contents are asked for, extract_extended_toc reads the
 * pages again by their visual rows and its entries replace the first ones. Both routes recognise a
 * line with parse_toc_line and turn printed numbers into PDF pages with convert_page, using
 * offsets measured over the whole document. Once a page has layout_rows, they are used in place of
 * its text.
 */
#include "eklo_book/editor/wud_text/toc_preview.h"

#include "eklo_book/editor/profiles/caption_ocr.h"
#include "eklo_book/editor/wud_text/text_repair.h"
#include "eklo_book/text/text_ocr.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>

namespace eklo::book::editor::wud_text {

namespace {

// The Unicode option makes \w cover Cyrillic letters. Without it the (?!\w) check in
// starts_with_word would accept "вступний" as the word "вступ".
QRegularExpression pattern(const QString &text) {
    return QRegularExpression(text, QRegularExpression::CaseInsensitiveOption |
                                        QRegularExpression::UseUnicodePropertiesOption);
}

// match() searches anywhere in the text, so the match is full only because the patterns passed in
// carry their own ^ and $.
bool full_match(const QRegularExpression &expression, const QString &text) { return expression.match(text).hasMatch(); }

QString rstrip(const QString &text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace()) --end;
    return text.left(end);
}

// Cuts leader marks and spaces from both ends but leaves inner ones: "1. Openings . . ." becomes
// "1. Openings". A title made of marks alone becomes empty, which parse_toc_line treats as no
// match.
QString strip_title(const QString &title) {
    static const QString marks = QStringLiteral(" \t.·…");
    QString value = title.simplified();
    qsizetype start = 0, end = value.size();
    while (start < end && marks.contains(value[start])) ++start;
    while (end > start && marks.contains(value[end - 1])) --end;
    return value.mid(start, end - start);
}

// The whole line has to be the heading, so an entry such as "Contents of part 1" is not dropped.
bool is_contents_heading(const QString &text, bool with_table) {
    const QString value = text.trimmed().toLower();
    static const QStringList names{"contents", "зміст", "оглавление", "содержание"};
    return names.contains(value) || (with_table && value == QLatin1String("table of contents"));
}

// Checks the letters only, not their order, and takes upper case alone: "IIII" passes, "iv" does
// not.
bool is_roman(const QString &text) {
    static const QRegularExpression roman(QStringLiteral("^[IVXLCDM]+$"));
    return roman.match(text).hasMatch();
}

bool is_arabic_folio(const QString &text) {
    static const QRegularExpression digits(QStringLiteral("^\\d{1,4}$"));
    return digits.match(text).hasMatch();
}

// Lower case with the Latin "i" and "ї" read as the Cyrillic "і".
QString fold_level_text(const QString &text) {
    // Lower-casing comes first, so that "I" and "Ї" are caught by the replacements below as well.
    QString value = text.toLower();
    value.replace(u'i', QChar(0x0456));
    value.replace(QChar(0x0457), QChar(0x0456));
    return value;
}

// Matches whole words at the start of the title: "вступ" fits "Вступ. Мета" but not "вступний".
// The words are placed in the pattern unescaped, so they must not hold regex signs. The compiled
// pattern is kept under the joined word list, which makes repeated calls with the same list cheap.
bool starts_with_word(const QString &title, const QStringList &words) {
    static QHash<QString, QRegularExpression> compiled;
    const QString key = words.join(u'|');
    auto it = compiled.find(key);
    if (it == compiled.end()) it = compiled.insert(key, pattern(QStringLiteral("^(?:%1)(?!\\w)").arg(key)));
    return it->match(title.trimmed()).hasMatch();
}

// Fits a line that holds nothing but the word and its number, such as "Глава 3." or "Lesson 12:".
// "Глава 3 Дебют" does not fit, since the title is already on the line.
const QRegularExpression &numbered_heading() {
    static const QRegularExpression expression = pattern(
        QStringLiteral("^(?:урок|lesson|принцип|principle|глава|chapter|часть|частина|part|розділ|раздел)\\s*№?\\s*"
                       "\\d+\\s*[.:]?\\s*$"));
    return expression;
}

QList<TocRow> page_rows(const RawTocPage &page) {
    // A list that is set but empty still wins over the text, so a page where join_multiline_toc
    // found nothing gives no rows.
    if (page.layout_rows) return *page.layout_rows;
    QList<TocRow> rows;
    for (const QString &line : page.text.split(u'\n')) rows.append({line, std::nullopt, {}});
    return rows;
}

// Adds the offset of the label's own numbering, arabic or roman. With an offset of 4, printed page
// 15 becomes PDF page 19; in a PDF of 18 pages that is out of range, so 15 is kept. The printed
// number is also kept when no offset was found. The label must not be empty, which the patterns of
// parse_toc_line ensure.
int convert_page(const TocLine &line, const RawTocPage &page) {
    if (!page.page_offsets) return line.page;
    const std::optional<int> offset = line.page_label.front().isDigit() ? page.page_offsets->arabic
                                                                        : page.page_offsets->roman;
    if (!offset) return line.page;
    const int converted = line.page + *offset;
    return converted >= 1 && converted <= page.page_count ? converted : line.page;
}

QString password_message() { return QStringLiteral("PDF is password-protected and password is missing or incorrect."); }

// An error that speaks of a password is replaced by one fixed message; other errors pass through
// unchanged.
std::unique_ptr<PdfDictReader> open_pdf(const QString &path, const QString &password) {
    try {
        return std::make_unique<PdfDictReader>(path, password);
    } catch (const core::RuntimeError &error) {
        if (QString::fromUtf8(error.what()).contains(QStringLiteral("password"), Qt::CaseInsensitive))
            throw core::RuntimeError(password_message());
        throw;
    }
}

QString line_text(const PdfTextLine &line) {
    QString text;
    for (const PdfTextSpan &span : line.spans) text += span.text;
    return text.trimmed();
}

struct Word {
    QRectF box;
    QString text;
};

QList<Word> page_words(const PdfPageDict &page) {
    QList<Word> words;
    for (const PdfTextBlock &block : page.blocks) {
        for (const PdfTextLine &line : block.lines) {
            // Declared per line, outside the span loop, so a word whose font changes halfway stays
            // one word.
            Word current;
            const auto flush = [&] {
                if (!current.text.isEmpty()) words.append(current);
                current = {};
            };
            for (const PdfTextSpan &span : line.spans) {
                for (const PdfTextChar &c : span.chars) {
                    // Built from the full code point, so characters beyond 16 bits come out as a
                    // proper surrogate pair.
                    const QString text = QString::fromUcs4(&c.code, 1);
                    if (text.trimmed().isEmpty()) {
                        flush();
                        continue;
                    }
                    current.text += text;
                    current.box = current.box.isNull() ? c.bbox : current.box.united(c.bbox);
                }
            }
            // Closes the last word of the line, which has no white space after it.
            flush();
        }
    }
    return words;
}

// The pages as their visual rows, each repaired, parsed or not.
QList<TocRow> leveled_rows(const QList<LayoutRow> &rows, const QString &language, bool contents_lines_only) {
    QList<double> lefts;
    for (const LayoutRow &row : rows) lefts << row.left;
    // Levels are worked out from all rows before any is dropped, so skipped rows still count as
    // indent positions and levels[i] keeps belonging to rows[i].
    const QList<int> levels = indent_levels(lefts);
    QList<TocRow> out;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString text = repair_cyrillic_pdf_text(rows[i].text, language);
        // Joining broken entries needs the rows that have no page number, so they are dropped only
        // when the caller wants complete lines.
        if (contents_lines_only && !parse_toc_line(text)) continue;
        out.append({text, levels[i], {}});
    }
    return out;
}

} // namespace

// Mends Cyrillic text whose cp1251 bytes were read as Latin-1. Each run of characters up to 0xFF
// is turned back into bytes and decoded: "Ãëàâà 3" is C3 EB E0 E2 E0 20 33 and becomes "Глава 3".
// Other languages are returned untouched, since accented Latin letters are normal there.
QString repair_cyrillic_pdf_text(const QString &text, const QString &language) {
    if (language != QLatin1String("ru") && language != QLatin1String("uk")) return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        // Characters above 0xFF cannot be single bytes; they are copied as they are and end the
        // run.
        if (text[i].unicode() > 0xFF) {
            out += text[i++];
            continue;
        }
        qsizetype j = i;
        int high = 0;
        QByteArray bytes;
        while (j < text.size() && text[j].unicode() <= 0xFF) {
            if (text[j].unicode() >= 0xC0) ++high;
            bytes.append(char(text[j].unicode()));
            ++j;
        }
        const QStringView run = QStringView(text).mid(i, j - i);
        // At least two characters from 0xC0 up are needed, so a run with a lone accent such as
        // "café" stays as it is. An empty decoding result also leaves the run unchanged.
        const QString decoded = high >= 2 ? decode_cp1251(bytes, false) : QString();
        out += decoded.isEmpty() ? run.toString() : decoded;
        i = j;
    }
    return out;
}

// Reads a decimal number first and a Roman one otherwise. Roman letters are added from the right,
// and one smaller than the largest so far is subtracted: XIV gives 5, then 5 - 1 = 4, then 4 + 10
// = 14. Lower case is accepted because the patterns that supply labels ignore case. Unknown
// characters are skipped, so a label without a usable one gives 0.
int page_value(const QString &label) {
    const QString value = label.trimmed();
    bool ok = false;
    const int number = value.toInt(&ok);
    if (ok) return number;
    static const std::map<QChar, int> roman{{u'I', 1},   {u'V', 5},   {u'X', 10},  {u'L', 50},
                                            {u'C', 100}, {u'D', 500}, {u'M', 1000}};
    int total = 0, largest = 0;
    for (qsizetype i = value.size() - 1; i >= 0; --i) {
        const auto it = roman.find(value[i].toUpper());
        if (it == roman.end()) continue;
        if (it->second < largest) total -= it->second;
        else {
            total += it->second;
            largest = it->second;
        }
    }
    return total;
}

// Tries three shapes in order: a page mark ("Openings p. 12"), at least two leader marks
// ("Openings . . . 12", the one shape that allows Roman numbers) and a gap of two or more spaces.
// "Chapter 12" fits none, as a single space does not set off a page number.
std::optional<TocLine> parse_toc_line(const QString &raw_line) {
    // Only the right end is trimmed; the leading indent stays in the returned line, where
    // guess_toc_level reads it.
    const QString line = rstrip(raw_line);
    if (line.trimmed().isEmpty() || is_contents_heading(line, false)) return std::nullopt;
    static const QList<QRegularExpression> forms{
        pattern(QStringLiteral("^(?<title>.+?)\\s+(?:pg|p\\.?|стр\\.?|с\\.?)\\s*(?<page>\\d+)\\s*$")),
        pattern(QStringLiteral(
            "^(?<title>.+?)\\s*(?:[.\\x{2024}\\x{2025}\\x{2026}·•]\\s*){2,}(?<page>\\d+|[IVXLCDM]+)\\s*$")),
        pattern(QStringLiteral("^(?<title>.+?)\\s{2,}(?<page>\\d+)\\s*$")),
    };
    for (const QRegularExpression &form : forms) {
        const QRegularExpressionMatch match = form.match(line);
        if (!match.hasMatch()) continue;
        const QString title = strip_title(match.captured(QStringLiteral("title")));
        // If only leader marks were caught as the title, the next shape gets its chance.
        if (title.isEmpty()) continue;
        const QString label = match.captured(QStringLiteral("page"));
        return TocLine{line, title, page_value(label), label};
    }
    return std::nullopt;
}

// Judges by words before indent. Problem and answer headings are level 2, lessons and front or
// back matter level 1; only then does a tab or four leading blanks make a line level 2. The rest
// is level 1.
int guess_toc_level(const QString &raw_line, const QString &title) {
    const QString folded = fold_level_text(title.trimmed());
    // The title is folded, so the word lists must be folded the same way or "відповіді" typed with
    // a Latin "i" would not be found. The lesson pattern needs none of this: its words hold no
    // letter that folding changes.
    const auto fold_all = [](QStringList words) {
        for (QString &w : words) w = fold_level_text(w);
        return words;
    };
    static const QStringList second = fold_all(
        {"задачі", "задачи", "problem", "problems", "відповіді", "ответы", "answer", "answers"});
    static const QStringList first = fold_all(
        {"передмова", "предисловие", "вступ", "введение", "словник", "словарь", "приложение", "додаток", "preface"});
    static const QRegularExpression lesson = pattern(QStringLiteral("^(?:урок|lesson)\\s*№?\\s*\\d+"));
    if (starts_with_word(folded, second)) return 2;
    if (lesson.match(folded).hasMatch()) return 1;
    if (starts_with_word(folded, first)) return 1;
    static const QRegularExpression indented(QStringLiteral("^(?:\\t|[ \\t]{4,})"));
    return indented.match(raw_line).hasMatch() ? 2 : 1;
}

core::OrderedJson PageOffsets::to_json() const {
    core::OrderedJson out = core::OrderedJson::make_object();
    // An offset that was not settled leaves its key out, so with neither found the object is
    // empty.
    if (arabic) out.set(QStringLiteral("arabic"), *arabic);
    if (roman) out.set(QStringLiteral("roman"), *roman);
    return out;
}

core::OrderedJson TocEntry::to_json() const {
    core::OrderedJson out = core::OrderedJson::make_object({{"num_page", num_page},
                                                            {"printed_page", printed_page},
                                                            {"level", level},
                                                            {"language", language},
                                                            {"name", name},
                                                            {"source_pdf_page", source_pdf_page},
                                                            {"raw_line", raw_line}});
    // The box and caption fields are written for illustrated entries only, although the heading
    // box is filled for every entry of the extended read.
    if (toc_illustrated) {
        const auto box = [](const QRectF &r) {
            return core::OrderedJson::make_array({r.left(), r.top(), r.right(), r.bottom()});
        };
        out.set(QStringLiteral("toc_illustrated"), true);
        out.set(QStringLiteral("toc_heading_box"), box(toc_heading_box));
        QList<core::OrderedJson> lines;
        for (const TocCaptionLine &line : toc_caption_lines)
            lines << core::OrderedJson::make_object({{"bbox", box(line.bbox)}, {"text", line.text}});
        out.set(QStringLiteral("toc_caption_lines"), core::OrderedJson::make_array(lines));
    }
    return out;
}

// Gathers rows until one ends in a page number, then makes one row of them: "Глава 3", "Слон
// против" and "коня .... 45" become "Глава 3. Слон против коня .... 45". The joined row takes the
// level of its first part and keeps the source lines in raw_line. Rows still waiting at the end
// give no entry. Every input page comes back, if need be with an empty row list.
QList<RawTocPage> join_multiline_toc(const QList<RawTocPage> &raw_pages) {
    static const QRegularExpression dashed_folio(QStringLiteral("^[–—-]\\s*\\d+\\s*[–—-]$"));
    static const QRegularExpression bare_folio(QStringLiteral("^(?:\\d+|[IVXLCDM]+)$"));
    QList<RawTocPage> out;
    QList<TocRow> pending;
    std::optional<int> previous;
    for (const RawTocPage &page : raw_pages) {
        // An entry may run on from page 5 to page 6, but not from 5 to 9: a gap in the pages drops
        // the unfinished rows.
        if (previous && page.page != *previous + 1) pending.clear();
        previous = page.page;
        QList<TocRow> joined;
        for (const TocRow &row : page_rows(page)) {
            const QString text = row.text.trimmed();
            // These rows are passed over without ending the entry being gathered, so a title can
            // continue past a page number such as "– 12 –".
            if (text.isEmpty() || is_contents_heading(text, true) || full_match(dashed_folio, text)) continue;
            if (full_match(numbered_heading(), text)) {
                // A new numbered heading starts afresh and discards rows that never reached a page
                // number.
                pending = {row};
                continue;
            }
            if (full_match(bare_folio, text)) continue;
            pending.append(row);
            // The test looks at this row alone; the rows gathered before it are not part of the
            // match.
            if (!parse_toc_line(row.text)) continue;
            QStringList texts, raw;
            for (qsizetype i = 0; i < pending.size(); ++i) {
                QString part = pending[i].text.trimmed();
                // Ending marks are cut and one full stop is added, so "Глава 3", "Глава 3." and
                // "Глава 3:" all join the same way.
                if (i == 0 && pending.size() > 1 && full_match(numbered_heading(), part)) {
                    while (!part.isEmpty() && (part.back() == u'.' || part.back() == u':' || part.back().isSpace()))
                        part.chop(1);
                    part += u'.';
                }
                texts << part;
                raw << pending[i].text;
            }
            joined.append({texts.join(u' '), pending.front().level, raw.join(u'\n')});
            pending.clear();
        }
        RawTocPage kept = page;
        kept.layout_rows = joined;
        out.append(kept);
    }
    return out;
}

// Makes entries of the rows and carries two things across pages: the titles already seen and a
// lesson marker waiting for its title. After "Урок № 5", the row "Задачі .... 12" stays "Задачі"
// and leaves the marker waiting; the next row "Тактика .... 14" becomes "Урок № 5. Тактика".
QList<TocEntry> normalize_toc(const QList<RawTocPage> &raw_pages, const QString &language, bool multiline) {
    const QList<RawTocPage> pages = multiline ? join_multiline_toc(raw_pages) : raw_pages;
    static const QRegularExpression lesson_marker = pattern(QStringLiteral("^урок\\s*№\\s*\\d+\\s*$"));
    static const QStringList waiting_words{"задачі", "відповіді"};
    static const QStringList first_level{"предисловие", "передмова", "preface", "приложение", "додаток", "appendix"};
    QList<TocEntry> entries;
    QSet<std::pair<int, QString>> seen;
    std::optional<QString> lesson;
    for (const RawTocPage &page : pages) {
        for (const TocRow &row : page_rows(page)) {
            const QString collapsed = row.text.simplified();
            if (collapsed.isEmpty() || collapsed.toLower() == QStringLiteral("зміст")) continue;
            if (full_match(lesson_marker, collapsed)) {
                // A marker that found no title by now is replaced by the newer one.
                lesson = collapsed;
                continue;
            }
            const std::optional<TocLine> line = parse_toc_line(row.text);
            if (!line) continue;
            QString title = line->title;
            std::optional<int> guessed;
            if (lesson && !starts_with_word(title, waiting_words)) {
                title = *lesson + QStringLiteral(". ") + title;
                guessed = guess_toc_level(*lesson, title);
                lesson.reset();
            }
            // Two rows are the same entry when printed page and title agree, ignoring case; the
            // first one is kept. The key is taken after the lesson has been added to the title.
            const std::pair<int, QString> key{line->page, title.toLower()};
            if (seen.contains(key)) continue;
            seen.insert(key);
            TocEntry entry;
            entry.num_page = convert_page(*line, page);
            entry.printed_page = line->page_label;
            // The order is the priority: known front and back matter is level 1 whatever its
            // indent, then the measured layout level counts, then the level guessed with the
            // lesson, and last a guess from words and leading blanks.
            if (starts_with_word(title, first_level)) entry.level = 1;
            else if (row.level) entry.level = *row.level;
            else entry.level = guessed ? *guessed : guess_toc_level(line->raw_line, title);
            entry.language = language;
            entry.name = title;
            entry.source_pdf_page = page.page;
            // Joined rows bring their source lines along; for other rows the parsed line itself is
            // kept.
            entry.raw_line = row.raw_line.isEmpty() ? line->raw_line : row.raw_line;
            entries.append(entry);
        }
    }
    return entries;
}

// Rebuilds the visual rows from word positions, because a title and its page number may be stored
// in separate text lines of the PDF.
QList<LayoutRow> layout_toc_rows(const PdfPageDict &page) {
    QList<Word> words = page_words(page);
    std::stable_sort(words.begin(), words.end(), [](const Word &a, const Word &b) {
        const double ca = a.box.center().y(), cb = b.box.center().y();
        if (ca != cb) return ca < cb;
        return a.box.left() < b.box.left();
    });
    QList<QList<Word>> rows;
    double row_centre = 0;
    for (const Word &word : words) {
        // The distance is measured from the first word of the row, so a row cannot creep
        // downwards: centres 100 and 102 share a row, while 104 starts a new one.
        if (!rows.isEmpty() && std::abs(word.box.center().y() - row_centre) <= 3) rows.back().append(word);
        else {
            rows.append({word});
            row_centre = word.box.center().y();
        }
    }
    QList<LayoutRow> out;
    for (QList<Word> &row : rows) {
        // The first sort was by height, so a left word sitting slightly lower may come after a
        // right one; this puts the row back in reading order.
        std::stable_sort(row.begin(), row.end(),
                         [](const Word &a, const Word &b) { return a.box.left() < b.box.left(); });
        QStringList texts;
        QRectF box;
        for (const Word &word : row) {
            texts << word.text;
            box = box.isNull() ? word.box : box.united(word.box);
        }
        out.append({box.left(), texts.join(u' '), box});
    }
    return out;
}

// Finds the indent positions and gives each edge the number of the nearest, from 1 up to 6. A new
// position starts more than 8 past the last one: 50, 52, 70 and 95 give positions 50, 70 and 95
// and levels 1, 1, 2 and 3.
QList<int> indent_levels(const QList<double> &lefts) {
    QList<double> sorted = lefts;
    std::sort(sorted.begin(), sorted.end());
    QList<double> positions;
    for (double edge : sorted)
        if (positions.isEmpty() || edge > positions.back() + 8) positions << edge;
    QList<int> levels;
    for (double edge : lefts) {
        // The nearest position is searched for because it need not be the one the edge was grouped
        // under: with 50, 58 and 59 the positions are 50 and 59, and 58 belongs to the second. A
        // tie goes to the left one.
        int best = 0;
        for (int i = 1; i < positions.size(); ++i)
            if (std::abs(edge - positions[i]) < std::abs(edge - positions[best])) best = i;
        levels << std::min(6, best + 1);
    }
    return levels;
}

// Reads the page number of a page without text: the bottom strip is rendered, its dark shapes are
// collected, and the lowest ones are cut out and given to OCR. No result means that nothing there
// looked like a page number.
std::optional<QString> raster_printed_page(const PdfDictReader &doc, int index) {
    const PdfPageDict dict = doc.page(index);
    // The lowest 3.5 % of the page: 28 units on a page 800 high.
    const QRectF clip(0, dict.height * (1 - 0.035), dict.width, dict.height * 0.035);
    const QImage image = doc.render(index, 2.0, clip).convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull()) return std::nullopt;
    const int w = image.width(), h = image.height();
    std::vector<char> dark(size_t(w) * size_t(h)), seen(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < w; ++x) dark[size_t(y) * w + x] = line[x] < 180;
    }
    struct Component {
        QRect box;
        int area = 0;
    };
    QList<Component> components;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(y) * w + x;
            if (!dark[at] || seen[at]) continue;
            Component component;
            int x0 = x, x1 = x, y0 = y, y1 = y;
            stack.assign(1, {x, y});
            // Pixels are marked when they are put on the stack, not when taken off, so each is
            // counted once in the area.
            seen[at] = 1;
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                ++component.area;
                x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
                // Diagonal neighbours count too, which keeps thin slanted strokes in one piece.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        const size_t next = size_t(ny) * w + nx;
                        if (dark[next] && !seen[next]) {
                            seen[next] = 1;
                            stack.push_back({nx, ny});
                        }
                    }
            }
            component.box = QRect(QPoint(x0, y0), QPoint(x1, y1));
            // Shapes touching the top of the strip are left out, as they may be cut-off parts of
            // the text above. Specks go too: a shape must be at least 9 pixels high and have more
            // than 25 dark pixels.
            if (y0 > 0 && component.box.height() > 8 && component.area > 25) components.append(component);
        }
    }
    if (components.isEmpty()) return std::nullopt;
    int lowest = 0;
    for (const Component &c : components) lowest = std::max(lowest, c.box.bottom());
    QRect joint;
    // Takes the shapes whose lower edges lie within 16 pixels of the lowest one, so the digits of
    // one number are kept together and higher lines stay out.
    for (const Component &c : components)
        if (lowest - c.box.bottom() <= 16) joint = joint.isNull() ? c.box : joint.united(c.box);
    // Anything wider than 15 % of the strip is taken for a line of text: in a strip 1200 pixels
    // wide the limit is 180.
    if (joint.width() > 0.15 * w) return std::nullopt;
    QImage crop(joint.width() + 40, joint.height() + 40, QImage::Format_Grayscale8);
    crop.fill(Qt::white);
    // One byte per pixel in this format, so rows can be copied as bytes. The offset of 20 leaves a
    // white margin on all sides.
    for (int y = 0; y < joint.height(); ++y)
        std::copy_n(image.constScanLine(joint.top() + y) + joint.left(), joint.width(), crop.scanLine(y + 20) + 20);
    const auto words = caption_ocr::recognise_line(crop, QStringLiteral("eng"), 7, 5000,
                                                   QStringLiteral("0123456789IVXLCDM"));
    if (!words) return std::nullopt;
    QStringList texts;
    for (const caption_ocr::OcrWord &word : *words) texts << word.text;
    // Joined without spaces, so digits that OCR returned apart, "1" and "2", read as "12".
    const QString folio = texts.join(QString()).trimmed();
    if (is_arabic_folio(folio) || is_roman(folio)) return folio;
    return std::nullopt;
}

// Measures how far PDF pages run ahead of the printed numbers: PDF page 19 with "15" at its edge
// votes for 4, which convert_page later adds. Arabic and Roman numbers are counted apart, since
// front matter often has its own numbering.
PageOffsets printed_page_offsets(const PdfDictReader &doc, const QList<int> &excluded_pages) {
    const QSet<int> excluded(excluded_pages.begin(), excluded_pages.end());
    QList<int> arabic, roman;
    QList<int> scanned;
    for (int index = 0; index < doc.page_count(); ++index) {
        const int number = index + 1;
        PdfPageDict dict;
        try {
            dict = doc.page(index);
        } catch (const std::exception &) {
            // A page that cannot be read casts no vote and does not stop the others.
            continue;
        }
        bool any_text = false;
        for (const PdfTextBlock &block : dict.blocks) {
            for (const PdfTextLine &line : block.lines) {
                const QString text = line_text(line);
                if (!text.isEmpty()) any_text = true;
                // Only lines starting in the top 20 units or ending in the bottom 20 can be page
                // numbers; digits in the body are ignored.
                const bool edge = (line.bbox.top() >= 0 && line.bbox.top() < 20) ||
                                  line.bbox.bottom() > dict.height - 20;
                if (!edge) continue;
                if (is_arabic_folio(text)) {
                    // The excluded pages are the contents pages themselves, where a number at the
                    // edge may belong to an entry. Roman numbers are counted on them all the same.
                    if (!excluded.contains(number)) arabic << number - text.toInt();
                } else if (is_roman(text)) {
                    roman << number - page_value(text);
                }
            }
        }
        if (!any_text && !excluded.contains(number)) scanned << index;
    }
    // Rendering and OCR are slow, so they are used only when the text layer gave no arabic number,
    // and for the first 12 pages without text at most.
    if (arabic.isEmpty()) {
        for (int i = 0; i < scanned.size() && i < 12; ++i) {
            const std::optional<QString> folio = raster_printed_page(doc, scanned[i]);
            if (folio && is_arabic_folio(*folio)) arabic << scanned[i] + 1 - folio->toInt();
        }
    }
    // Takes the most frequent offset if it has enough votes and at least 80 % of them: 4, 4, 4, 4,
    // 7 settles on 4, while 4, 4, 7 gives nothing, as two votes are below the three that arabic
    // numbers need. One vote is enough for Roman numbers if no others disagree.
    const auto settle = [](const QList<int> &offsets, int least) -> std::optional<int> {
        if (offsets.isEmpty()) return std::nullopt;
        QMap<int, int> counts;
        for (int offset : offsets) ++counts[offset];
        int best = offsets.front();
        for (int offset : offsets)
            if (counts[offset] > counts[best]) best = offset;
        if (counts[best] < least || counts[best] < 0.8 * offsets.size()) return std::nullopt;
        return best;
    };
    return {settle(arabic, 3), settle(roman, 1)};
}

// "3-5, 8" gives the pairs (3, 5) and (8, 8). Empty parts are skipped; anything that is not a
// number, also the missing end in "3-", throws ValueError.
QList<std::pair<int, int>> parse_toc_pages(const QString &value) {
    QList<std::pair<int, int>> parts;
    const auto number = [](const QString &text) {
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        if (!ok) throw core::ValueError(QStringLiteral("Invalid page number: %1").arg(text.trimmed()));
        return n;
    };
    for (const QString &raw : value.split(u',')) {
        const QString part = raw.trimmed();
        if (part.isEmpty()) continue;
        // The search starts at the second character, so a leading minus stays with its number:
        // "-2" is read as page -2, which expand_toc_pages then rejects.
        const qsizetype dash = part.indexOf(u'-', 1);
        if (dash > 0) parts.append({number(part.left(dash)), number(part.mid(dash + 1))});
        else {
            const int page = number(part);
            parts.append({page, page});
        }
    }
    return parts;
}

QList<int> expand_toc_pages(const QList<std::pair<int, int>> &parts, int page_count) {
    QList<int> pages;
    for (const auto &[first, last] : parts) {
        // A reversed range such as 5-3 adds no pages and raises no error.
        if (first > last) continue;
        if (first < 1 || last > page_count) {
            // Names the first page that does not exist: for 8-12 in a PDF of 10 pages that is 11,
            // for 15-20 it is 15.
            const int outside = first < 1 ? first : std::max(first, page_count + 1);
            throw core::RuntimeError(QStringLiteral("Page %1 is outside 1-%2").arg(outside).arg(page_count));
        }
        for (int page = first; page <= last; ++page) pages << page;
    }
    return pages;
}

QList<RawTocPage> extract_pdf_text(const QString &pdf_path, const QList<int> &pages, const QString &password,
                                   bool convert_page_numbers, bool multiline, const QString &language) {
    const std::unique_ptr<PdfDictReader> doc = open_pdf(pdf_path, password);
    const int count = doc->page_count();
    QList<RawTocPage> raw;
    for (int page : pages) {
        if (page < 1 || page > count)
            throw core::RuntimeError(QStringLiteral("Page %1 is outside 1-%2").arg(page).arg(count));
        RawTocPage entry;
        entry.page = page;
        entry.text = repair_cyrillic_pdf_text(doc->plain_text(page - 1), language);
        if (entry.text.trimmed().isEmpty()) {
            const QString ocr = text_ocr::ocr_pdf_page_without_diagrams(
                [&doc, page](double scale) { return doc->render(page - 1, scale); }, {}, 4.0, true);
            QList<TocRow> rows;
            for (const QString &line : ocr.split(u'\n'))
                if (!line.trimmed().isEmpty()) rows.append({line, std::nullopt, {}});
            if (rows.isEmpty())
                throw core::RuntimeError(
                    QStringLiteral("Page %1: no text layer and OCR produced no text. Check Tesseract and language "
                                   "data.")
                        .arg(page));
            entry.text = ocr;
            entry.layout_rows = rows;
            // Marks the rows as coming from OCR, so that the layout step below does not replace
            // them with rows from an empty text layer.
            entry.ocr = true;
        }
        raw.append(entry);
    }
    // Visual rows are used when entries may span lines, and also when a trial run over the plain
    // text finds no entry at all. In the second case only rows that are complete entries are kept.
    if (multiline || normalize_toc(raw, language, false).isEmpty()) {
        for (RawTocPage &entry : raw)
            if (!entry.ocr)
                entry.layout_rows = leveled_rows(layout_toc_rows(doc->page(entry.page - 1)), language, !multiline);
    }
    if (convert_page_numbers) {
        // Measured once and given to every page alike. Without this step page_offsets stays unset
        // and convert_page returns the printed numbers.
        const PageOffsets offsets = printed_page_offsets(*doc, pages);
        for (RawTocPage &entry : raw) {
            entry.page_offsets = offsets;
            entry.page_count = count;
        }
    }
    return raw;
}

ExtendedToc extract_extended_toc(const QString &pdf_path, const QList<int> &pages, const QString &password,
                                 const ExtendedTocOptions &options) {
    const std::unique_ptr<PdfDictReader> doc = open_pdf(pdf_path, password);
    const int count = doc->page_count();
    ExtendedToc out;
    std::optional<PageOffsets> offsets;
    if (options.convert_page_numbers) offsets = printed_page_offsets(*doc, pages);
    // Shared by all pages read below, so a section list that repeats a line of the main contents
    // adds no second entry.
    QSet<std::pair<int, QString>> seen;
    const auto read_page = [&](int page, int level_shift, bool illustrated) {
        if (page < 1 || page > count)
            throw core::RuntimeError(QStringLiteral("Page %1 is outside 1-%2").arg(page).arg(count));
        out.pages << page;
        const QList<LayoutRow> rows = layout_toc_rows(doc->page(page - 1));
        QList<double> lefts;
        for (const LayoutRow &row : rows) lefts << row.left;
        const QList<int> levels = indent_levels(lefts);
        RawTocPage context;
        context.page = page;
        context.page_offsets = offsets;
        context.page_count = count;
        // Points at the entry that collects the caption rows now. Appending to out.entries can
        // move its items, so the pointer is set again right after each append.
        TocEntry *heading = nullptr;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QString text = repair_cyrillic_pdf_text(rows[i].text, options.language);
            const std::optional<TocLine> line = parse_toc_line(text);
            if (!line) {
                // Rows above the first heading of the page have no entry to belong to and are
                // dropped.
                if (illustrated && heading && !text.trimmed().isEmpty())
                    heading->toc_caption_lines.append({rows[i].box, text.trimmed()});
                continue;
            }
            const std::pair<int, QString> key{line->page, line->title.toLower()};
            if (seen.contains(key)) {
                // Captions under a repeated heading would otherwise be added to the entry before
                // it.
                heading = nullptr;
                continue;
            }
            seen.insert(key);
            TocEntry entry;
            entry.num_page = convert_page(*line, context);
            entry.printed_page = line->page_label;
            entry.level = std::min(6, levels[i] + level_shift);
            entry.language = options.language;
            entry.name = line->title;
            entry.source_pdf_page = page;
            entry.raw_line = line->raw_line;
            entry.toc_illustrated = illustrated;
            entry.toc_heading_box = rows[i].box;
            out.entries.append(entry);
            heading = &out.entries.back();
        }
    };
    for (int page : pages) read_page(page, 0, options.illustrated_toc);
    if (options.illustrated_toc)
        for (const TocEntry &entry : out.entries)
            if (entry.toc_illustrated && entry.toc_caption_lines.isEmpty())
                out.warnings << QStringLiteral("Page %1: no caption lines under \"%2\"; check its diagram links.")
                                    .arg(entry.source_pdf_page)
                                    .arg(entry.name);
    if (options.section_contents) {
        // read_page appends to out.entries, so the loop runs over a copy; this also keeps the
        // newly found sections from being treated as chapters.
        const QList<TocEntry> chapters = out.entries;
        const QSet<int> read(out.pages.begin(), out.pages.end());
        for (const TocEntry &chapter : chapters) {
            // Only top-level entries are followed, and not those that point to a contents page
            // already read.
            if (chapter.level != 1 || read.contains(chapter.num_page)) continue;
            // Checked here because read_page would throw; one chapter with a wrong page only
            // leaves a warning.
            if (chapter.num_page < 1 || chapter.num_page > count) {
                out.warnings << QStringLiteral("Chapter \"%1\": page %2 is outside the PDF.")
                                    .arg(chapter.name)
                                    .arg(chapter.num_page);
                continue;
            }
            // The shift of 1 puts sections below their chapter: an outermost row becomes level 2.
            // They are added after all entries of the contents pages, not next to their chapter.
            read_page(chapter.num_page, 1, false);
        }
    }
    return out;
}

int run_toc_preview(const TocPreviewOptions &options) {
    // Parsed before the PDF is opened, so a mistyped page list fails at once.
    const QList<std::pair<int, int>> parts = parse_toc_pages(options.pages);
    QList<int> pages;
    {
        // Opened just for the page count and closed at the end of the block; the extraction steps
        // open the file themselves.
        const std::unique_ptr<PdfDictReader> doc = open_pdf(options.pdf, options.password);
        pages = expand_toc_pages(parts, doc->page_count());
    }
    // This read runs even when the extended one replaces its entries, since the detected offsets
    // in the output come from it. A page on which OCR finds nothing therefore ends the run in
    // either case.
    const QList<RawTocPage> raw = extract_pdf_text(options.pdf, pages, options.password, options.convert_page_numbers,
                                                   options.multiline, options.language);
    QList<TocEntry> entries = normalize_toc(raw, options.language, options.multiline);
    QList<int> extracted = pages;
    QStringList warnings;
    if (options.diagram_captions || options.section_contents || options.illustrated_toc) {
        // The values are matched to the fields by position, so a change in the order of the flags
        // would go unnoticed by the compiler.
        ExtendedTocOptions extended{options.language,         options.convert_page_numbers, options.multiline,
                                    options.diagram_captions, options.section_contents,     options.illustrated_toc};
        ExtendedToc toc = extract_extended_toc(options.pdf, pages, options.password, extended);
        entries = toc.entries;
        extracted = toc.pages;
        warnings = toc.warnings;
    }
    const auto numbers = [](const QList<int> &values) {
        QList<core::OrderedJson> items;
        for (int value : values) items << value;
        return core::OrderedJson::make_array(items);
    };
    QList<core::OrderedJson> candidates, warning_items;
    for (const TocEntry &entry : entries) candidates << entry.to_json();
    for (const QString &warning : warnings) warning_items << warning;
    // All pages carry the same offsets, so the first one speaks for all. Without conversion the
    // object is empty.
    const core::OrderedJson offsets = raw.isEmpty() || !raw.front().page_offsets ? core::OrderedJson::make_object()
                                                                                 : raw.front().page_offsets->to_json();
    // toc_pages lists the pages asked for, while extracted_toc_pages also holds the chapter pages
    // read for their sections.
    const core::OrderedJson file = core::OrderedJson::make_object({
        {"book", QFileInfo(options.pdf).completeBaseName()},
        {"pdf", options.pdf},
        {"toc_pages", numbers(pages)},
        {"count", int(entries.size())},
        {"convert_page_numbers", options.convert_page_numbers},
        {"multiline", options.multiline},
        {"diagram_captions", options.diagram_captions},
        {"illustrated_toc", options.illustrated_toc},
        {"section_contents", options.section_contents},
        {"extracted_toc_pages", numbers(extracted)},
        {"warnings", core::OrderedJson::make_array(warning_items)},
        {"detected_page_offsets", offsets},
        {"candidates", core::OrderedJson::make_array(candidates)},
    });
    core::write_file_atomic(options.output, file.to_text(2) + '\n');
    return int(entries.size());
}

} // namespace eklo::book::editor::wud_text
