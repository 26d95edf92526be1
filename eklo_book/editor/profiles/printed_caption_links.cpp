/*
 * Pairs printed captions with board frames on a PDF page and writes the result either into the
 * frame records or into the page text as @DIAGRAM tokens. Both jobs rest on page_captions, which
 * keeps just the pairs that are unambiguous in both directions. Linking runs in a fixed order:
 * copied captions become links, link_text runs on the result, captioned frames still unlinked get
 * a line at an anchor, leftover caption copies are dropped, and body lines opening with a link get
 * a style prefix. Between steps the text is a list of lines that keep their endings, so helpers
 * match on content_of and put ending_of back.
 */
#include "eklo_book/editor/profiles/printed_caption_links.h"

#include "eklo_book/editor/pdf/pdf_text_structure.h"
#include "eklo_book/editor/profiles/diagram_links.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/styles/paragraph_style.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace eklo::book::editor::printed_caption_links {

namespace dp = diagram_profiles;
namespace pts = pdf_text_structure;
namespace bts = book_text_styles;
using caption_ocr::Frame;

namespace {

const QString PROFILE_TYPE = QStringLiteral("profile_type_id"), PROFILE_NUMBER = QStringLiteral("profile_number"),
              PROFILE_SOURCE = QStringLiteral("profile_source");
// Without this option \w matches ASCII only, and squeeze_words would throw away every Cyrillic
// letter.
constexpr auto RX = QRegularExpression::UseUnicodePropertiesOption;

QRegularExpression rx(const QString &pattern) { return QRegularExpression(pattern, RX); }

const QRegularExpression &token_rx() {
    // Group 1 is the frame position, group 2 the caption. The caption may be empty but cannot hold
    // an "@", which closes the token.
    static const QRegularExpression r = rx(QStringLiteral("@DIAGRAM(\\d+):([^@]*)@"));
    return r;
}

// "[D1] @DIAGRAM3:Диа. 5@": the prefix (group 1), position (2) and caption (3).
const QRegularExpression &standalone_rx() {
    static const QRegularExpression r = rx(
        QStringLiteral("^(\\[D[0-3]\\]\\s*)?\\s*\\*?@DIAGRAM(\\d+):([^@]*)@\\*?[ \\t]*$"));
    return r;
}

// Strips the whole run of trailing breaks, so "\r\n" goes as one. ending_of measures against this
// result, and the two parts together always give the line back.
QString content_of(const QString &line) {
    QString out = line;
    while (out.endsWith(u'\n') || out.endsWith(u'\r')) out.chop(1);
    return out;
}

QString ending_of(const QString &line) { return line.mid(content_of(line).size()); }

QString without_prefix(const QString &line) {
    // Soft breaks at the front go first, so that paragraph_style sees the style prefix at the
    // start of the string.
    QString out = line;
    while (out.startsWith(pts::SOFT_BREAK)) out.remove(0, 1);
    return out.mid(bts::paragraph_style(out).prefix_length);
}

// Key for lines that copy a caption in full: blanks and case are ignored, but punctuation still
// counts. squeeze_words below is looser.
QString squeeze_blanks(const QString &text) {
    QString out = pts::plain(text);
    static const QRegularExpression ws = rx(QStringLiteral("\\s+"));
    out.remove(ws);
    return dp::case_fold(out);
}

QString squeeze_words(const QString &text) {
    QString out = pts::plain(text);
    // Punctuation goes as well as blanks, so "Диа. 5:" and "Диа 5" give the same key. Digits stay,
    // which keeps captions with different numbers apart.
    static const QRegularExpression non_word = rx(QStringLiteral("[^\\w]+"));
    out.remove(non_word);
    return dp::case_fold(out);
}

QList<Frame> frames_of(const QList<BookTarget> &records) {
    QList<Frame> frames;
    for (const BookTarget &r : records) frames << Frame{r.position, r.box, r.link_id};
    return frames;
}

std::optional<QJsonObject> type_in(const QJsonObject &scope, const QString &type_id) {
    for (const QJsonValue &v : scope.value("types").toArray())
        if (v.toObject().value("id").toString() == type_id) return v.toObject();
    return std::nullopt;
}

QString prefix_for(const QJsonObject &type) {
    const QString style = dp::text_style(type);
    // A type whose text style is not a known id gets no prefix, so its link line starts directly
    // with the token.
    return bts::STYLE_IDS.contains(style) ? bts::style_prefix(style) : QString();
}

bool has_token(const QString &line) { return line.contains(QStringLiteral("@DIAGRAM")); }

// True for a line that holds links and nothing else but blanks and a style prefix. has_token is
// needed too, because an empty line also has nothing left after the removal.
bool only_tokens(const QString &line) {
    QString rest = without_prefix(content_of(line));
    rest.remove(token_rx());
    return has_token(line) && rest.trimmed().isEmpty();
}

// First and last move of a span "(137-140)" in a label.
std::optional<std::pair<int, int>> move_span(const QString &label) {
    static const QRegularExpression span = rx(QStringLiteral("\\(\\s*(\\d+)\\s*[-–—]\\s*(\\d+)\\s*\\)"));
    const auto m = span.match(label);
    if (!m.hasMatch()) return std::nullopt;
    return std::pair{m.captured(1).toInt(), m.captured(2).toInt()};
}

// The first line from `from` up to `to` (exclusive) without a diagram token that mentions a move
// of the span; commentary may drop the hundreds of a move number.
std::optional<qsizetype> move_anchor(const QStringList &lines, const std::pair<int, int> &span, qsizetype to) {
    static const QRegularExpression mention = rx(QStringLiteral("[●○]\\s*\\*?(\\d{1,3})\\*?"));
    for (qsizetype i = 0; i < to; ++i) {
        if (has_token(lines[i])) continue;
        auto it = mention.globalMatch(lines[i]);
        while (it.hasNext()) {
            const int n = it.next().captured(1).toInt();
            // With the span 137-140, "●38" fails as 38 but fits as 138, so its line is the anchor.
            // Offsets up to 300 are tried, and a number printed in full fits at offset 0.
            for (int hundreds = 0; hundreds <= 300; hundreds += 100)
                if (n + hundreds >= span.first && n + hundreds <= span.second) return i;
        }
    }
    return std::nullopt;
}

// Finds the line whose text names a range of captions around this one. For caption 7, a hit with
// number 5 followed by "–9" matches, as 5 <= 7 <= 9, even though 7 itself is not written there.
// The kind of the hit must be the caption's type, and a number with a letter such as "5a" is not
// looked up at all.
std::optional<qsizetype> range_anchor(const QStringList &lines, const QJsonObject &scope,
                                      const PrintedCaption &caption) {
    bool numeric = false;
    const int number = caption.number.toInt(&numeric);
    if (!numeric) return std::nullopt;
    static const QRegularExpression upper = rx(QStringLiteral("^[*_]*\\s*[–—-][*_]*\\s*(\\d+)"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Lines made of links alone are passed over, since their captions are labels and not a
        // mention in the prose.
        if (only_tokens(lines[i])) continue;
        const QString line = content_of(lines[i]);
        for (const dp::CaptionHit &hit : dp::matches_utf16(line, scope, false)) {
            bool lower_numeric = false;
            const int lower = hit.number.toInt(&lower_numeric);
            if (!lower_numeric || hit.kind.value("id").toString() != caption.type_id) continue;
            const auto m = upper.match(line.mid(hit.end));
            if (m.hasMatch() && lower <= number && number <= m.captured(1).toInt()) return i;
        }
    }
    return std::nullopt;
}

// Last resort for placing a link: finds the text printed beside or below the board and looks for
// the same words in the page text. Printed lines are tried from the top down, and the first one
// that can be matched to a single text line decides. A frame without a rectangle has no anchor
// here.
std::optional<qsizetype> position_anchor(const QStringList &lines, const caption_ocr::CaptionPage &page,
                                         const QList<Frame> &frames, const Frame &frame) {
    const std::optional<QRectF> box = frame.rect();
    if (!box) return std::nullopt;
    QList<caption_ocr::PageTextLine> level;
    for (const caption_ocr::PageTextLine &l : page.lines()) {
        // Short lines are too weak to identify a paragraph. The margin of 2 still admits a line
        // that starts slightly above the board's top edge.
        if (l.text.trimmed().size() < 8 || l.box.top() < box->top() - 2) continue;
        // Text whose centre lies inside one of the page's frames belongs to a board, such as its
        // coordinates or move numbers, and is not prose.
        const bool inside = std::any_of(frames.begin(), frames.end(), [&](const Frame &f) {
            const auto r = f.rect();
            return r && r->contains(l.box.center());
        });
        if (!inside) level << l;
    }
    std::stable_sort(level.begin(), level.end(), [](const auto &a, const auto &b) {
        return a.box.top() != b.box.top() ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
    });
    QStringList squeezed;
    for (const QString &line : lines) squeezed << squeeze_words(content_of(line));
    for (const caption_ocr::PageTextLine &l : level) {
        // The start of the printed line is enough, because its end may be wrapped differently in
        // the page text. Fewer than 8 characters after squeezing are not used.
        const QString key = squeeze_words(l.text).left(16);
        if (key.size() < 8) continue;
        std::optional<qsizetype> found;
        int count = 0;
        for (qsizetype i = 0; i < squeezed.size(); ++i)
            if (squeezed[i].contains(key)) {
                ++count;
                found = i;
            }
        // A key found in two or more text lines cannot tell which paragraph is meant, so the next
        // printed line is tried.
        if (count == 1) return found;
    }
    return std::nullopt;
}

// Inserts a link line before the sentence that `anchor` is part of.
void insert_at_sentence(QStringList &lines, qsizetype anchor, const QString &link_line) {
    const qsizetype at = pts::sentence_start(lines.mid(0, anchor));
    // A last line without a break would otherwise run into the link, which has to stand on its own
    // line to match standalone_rx.
    if (at > 0 && ending_of(lines[at - 1]).isEmpty()) lines[at - 1] += u'\n';
    lines.insert(at, link_line + u'\n');
}

QStringList split(const QString &text) {
    QStringList lines;
    // Each element keeps its own ending, so callers put the text together again with an empty
    // separator.
    for (const pts::TextLine &l : pts::split_lines(text)) lines << l.content + l.ending;
    return lines;
}

QString ending_with_one_break(QString text) {
    while (text.endsWith(u'\n') || text.endsWith(u'\r') || text.endsWith(u' ') || text.endsWith(u'\t')) text.chop(1);
    return text + u'\n';
}

// A closing game figure belongs before the commentary of its moves.
void raise_closing_figure(QStringList &lines) {
    qsizetype last = lines.size() - 1;
    while (last >= 0 && content_of(lines[last]).trimmed().isEmpty()) --last;
    if (last < 0) return;
    const auto m = standalone_rx().match(content_of(lines[last]));
    // Only a link with a [D0] to [D3] prefix and a caption qualifies. The caption must also hold a
    // move span such as "(137-140)", checked next.
    if (!m.hasMatch() || m.captured(1).isEmpty() || m.captured(3).trimmed().isEmpty()) return;
    const auto span = move_span(m.captured(3));
    if (!span) return;
    const auto anchor = move_anchor(lines, *span, last);
    if (!anchor) return;
    // The search stopped before `last`, so the anchor lies above the removed line and its index
    // stays valid after takeAt.
    const QString link = content_of(lines.takeAt(last));
    insert_at_sentence(lines, *anchor, link);
}

// The words are escaped but the separator is used as a pattern, so "Fig. 5" matches over whatever
// gap the caller allows between "Fig." and "5".
QString words_pattern(const QString &wording, const QString &separator) {
    QStringList words;
    for (const QString &w : wording.split(rx(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        words << QRegularExpression::escape(w);
    return words.join(separator);
}

// After lines were removed at `i`: the paragraph they split is joined again.
void mend_paragraph(QStringList &lines, qsizetype i) {
    static const QRegularExpression ender = rx(QStringLiteral("[.!?…:][^\\w]*$"));
    static const QRegularExpression lower_first = rx(QStringLiteral("^\\s*\\p{Ll}"));
    if (i <= 0 || i >= lines.size()) return;
    const QString previous = content_of(lines[i - 1]), next = content_of(lines[i]);
    // Joins only where a sentence clearly runs on: the line above does not end in closing
    // punctuation, the line below starts with a lower-case letter, and neither holds a link. A new
    // sentence or a link line is therefore left on its own line.
    if (has_token(previous) || has_token(next) || pts::plain(previous).isEmpty() ||
        ender.match(pts::plain(previous)).hasMatch() || !lower_first.match(next).hasMatch())
        return;
    lines[i - 1] = pts::join_pdf_line_fragments(previous, next) + ending_of(lines[i]);
    lines.removeAt(i);
}

// Copies of the linked frames' printed captions left in the prose.
void drop_board_captions(QStringList &lines, const QMap<int, PrintedCaption> &captions, const QSet<int> &linked) {
    QStringList wordings;
    for (auto it = captions.begin(); it != captions.end(); ++it)
        if (!it->wording.isEmpty() && linked.contains(it.key())) wordings << it->wording;
    // Italic copies at a line's start or end.
    for (const QString &wording : wordings) {
        // The asterisks must be single, so bold text is not touched. Between two words the italics
        // may close and open again, as in "*Диа.* *5*".
        const QString italic = QStringLiteral("(?<![*\\w])\\*%1\\*(?!\\*)")
                                   .arg(words_pattern(wording, "(?:\\s+|\\*\\s*\\*)"));
        // Something must follow the copy for this pattern to match; the second pattern takes
        // copies that end the line.
        const QRegularExpression at_start = rx(QStringLiteral("^") + italic + QStringLiteral("[ \\t]*(?=\\S)"));
        const QRegularExpression at_end = rx(QStringLiteral("[ \\t]*") + italic + QStringLiteral("[ \\t]*$"));
        for (QString &line : lines) {
            QString content = content_of(line);
            const QString ending = ending_of(line);
            content.remove(at_start);
            content.remove(at_end);
            line = content + ending;
        }
    }
    // Word-wrap hyphens.
    static const QRegularExpression hyphen_end = rx(QStringLiteral("[a-zа-яёіїєґ]-[ \\t]*$"));
    static const QRegularExpression lower_start = rx(QStringLiteral("^[a-zа-яёіїєґ]"));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (hyphen_end.match(content_of(lines[i])).hasMatch() && lower_start.match(lines[i + 1]).hasMatch()) {
            lines[i] = pts::join_pdf_line_fragments(content_of(lines[i]), content_of(lines[i + 1])) +
                       ending_of(lines[i + 1]);
            lines.removeAt(i + 1);
            // The joined line is looked at again, since its new end may be hyphenated too. The
            // index is signed, so stepping back from 0 to -1 is fine before the loop's increment.
            --i;
        }
    }
    // One standalone link per frame.
    QSet<int> standing;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto m = standalone_rx().match(content_of(lines[i]));
        if (!m.hasMatch()) continue;
        const int position = m.captured(2).toInt();
        // The first link of a frame stays and later standalone ones go. Links inside running text
        // are not counted here.
        if (standing.contains(position)) {
            // A linked copy of the caption split its paragraph as much as a plain one.
            lines.removeAt(i);
            mend_paragraph(lines, i);
            --i;
        } else {
            standing.insert(position);
        }
    }
    // Caption copies of one or two lines; the paragraph they split is mended.
    QSet<QString> squeezed_wordings;
    for (const QString &w : wordings) squeezed_wordings.insert(squeeze_words(w));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (has_token(lines[i])) continue;
        qsizetype count = 0;
        const QString one = squeeze_words(content_of(lines[i]));
        // Copies are compared by squeeze_words, so differences in punctuation do not matter. If
        // the line alone is no caption, it is tried together with the next one: "Диа. 5" above
        // "(1-20)" is found for the wording "Диа. 5 (1-20)".
        if (!one.isEmpty() && squeezed_wordings.contains(one)) {
            count = 1;
        } else if (i + 1 < lines.size() && !has_token(lines[i + 1]) &&
                   squeezed_wordings.contains(one + squeeze_words(content_of(lines[i + 1]))) && !one.isEmpty()) {
            count = 2;
        }
        if (count == 0) continue;
        lines.remove(i, count);
        mend_paragraph(lines, i);
        --i;
    }
    // The wording repeated at the start of the line after a standalone link.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const auto m = standalone_rx().match(content_of(lines[i]));
        if (!m.hasMatch()) continue;
        const auto caption = captions.find(m.captured(2).toInt());
        if (caption == captions.end() || caption->wording.isEmpty()) continue;
        const QRegularExpression repeat(QStringLiteral("^") + words_pattern(caption->wording, "[\\s*_]+") +
                                            QStringLiteral("[*_]*[.:]?[ \\t]*"),
                                        RX | QRegularExpression::CaseInsensitiveOption);
        QString next = content_of(lines[i + 1]);
        const auto r = repeat.match(next);
        // After the link for "Диа. 5", a line "Диа. 5. Белые" becomes "Белые". A line that holds
        // the wording and nothing more is left alone, so no empty line arises here.
        if (r.hasMatch() && !next.mid(r.capturedEnd()).trimmed().isEmpty())
            lines[i + 1] = next.mid(r.capturedEnd()) + ending_of(lines[i + 1]);
    }
}

QSet<int> linked_positions(const QString &text) {
    QSet<int> out;
    auto it = token_rx().globalMatch(text);
    while (it.hasNext()) out.insert(it.next().captured(1).toInt());
    return out;
}

// Position i in one alphabet answers to position i in the other, so both strings must have the
// same length and order. A letter that is not listed gives a null QChar.
QChar swapped(QChar letter, const QString &from, const QString &to) {
    const qsizetype i = from.indexOf(letter);
    return i >= 0 ? to.at(i) : QChar();
}

} // namespace

QMap<int, PrintedCaption> page_captions(const caption_ocr::CaptionPage &page, const QList<BookTarget> &records,
                                        const QJsonObject &scope) {
    QMap<int, QString> printed;
    const dp::CaptionMap map = diagram_links::pdf_captions(page, frames_of(records), scope, &printed);
    // The pairs are filtered from both sides. A caption that maps to frames 3 and 4 is dropped
    // here, while one listed twice for frame 3 counts once. After that, a frame left with two
    // captions is dropped as well.
    QMap<int, QList<dp::CaptionKey>> keys_of_frame;
    for (auto it = map.begin(); it != map.end(); ++it) {
        QList<int> positions = it.value();
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        if (positions.size() == 1) keys_of_frame[positions.first()] << it.key();
    }
    QMap<int, PrintedCaption> out;
    for (auto it = keys_of_frame.begin(); it != keys_of_frame.end(); ++it)
        if (it->size() == 1)
            out.insert(it.key(), {it->first().type_id, it->first().number_key, printed.value(it.key())});
    return out;
}

int assign_printed_profiles(QList<BookTarget> &records, const QMap<int, const caption_ocr::CaptionPage *> &pages,
                            const QJsonObject &profile) {
    // Holds indexes instead of copies, so that the results can be written back into the caller's
    // records.
    QMap<int, QList<qsizetype>> by_page;
    for (qsizetype i = 0; i < records.size(); ++i) by_page[records[i].page] << i;
    int set = 0;
    for (auto it = by_page.begin(); it != by_page.end(); ++it) {
        const caption_ocr::CaptionPage *page = pages.value(it.key());
        const bool all_typed = std::all_of(it->begin(), it->end(), [&](qsizetype i) {
            return !records[i].extra.value(PROFILE_TYPE).toString().isEmpty();
        });
        if (!page || all_typed) continue;
        QList<BookTarget> frames;
        // Frames that already have a type are passed along too, because a caption can only be
        // judged unique against all the boards of the page.
        for (qsizetype i : *it) frames << records[i];
        const QMap<int, PrintedCaption> captions = page_captions(*page, frames, dp::effective(profile, it.key()));
        for (qsizetype i : *it) {
            BookTarget &r = records[i];
            const auto caption = captions.find(r.position);
            // A record marked "manual" is kept as it is even when its type is empty.
            if (caption == captions.end() || !r.extra.value(PROFILE_TYPE).toString().isEmpty() ||
                r.extra.value(PROFILE_SOURCE).toString() == QLatin1String("manual"))
                continue;
            r.extra.insert(PROFILE_TYPE, caption->type_id);
            r.extra.insert(PROFILE_NUMBER, caption->number);
            r.extra.insert(PROFILE_SOURCE, QStringLiteral("pdf_caption"));
            ++set;
        }
    }
    return set;
}

std::optional<PrintedLinks> link_printed_captions(const caption_ocr::CaptionPage *page, int number,
                                                  const QString &content, const QList<BookTarget> &records,
                                                  const QJsonObject &profile, bool before, int title_limit) {
    if (!page) return std::nullopt;
    const QJsonObject scope = dp::effective(profile, number);
    // Captions whose type is not in the page's scope are erased right after this. The later steps
    // dereference type_in without a check and depend on that.
    QMap<int, PrintedCaption> captions = page_captions(*page, records, scope);
    for (auto it = captions.begin(); it != captions.end();)
        it = type_in(scope, it->type_id) ? std::next(it) : captions.erase(it);
    if (captions.isEmpty()) return std::nullopt;
    const QList<Frame> frames = frames_of(records);

    // Caption keys, a final letter read in the alphabet the text uses.
    QSet<dp::CaptionKey> mentioned;
    for (const dp::CaptionHit &hit : dp::matches_utf16(content, scope, false)) mentioned.insert(dp::caption_key(hit));
    dp::CaptionMap keys;
    static const QRegularExpression digits_letter = rx(QStringLiteral("^\\d+\\p{L}$"));
    static const QString latin = QStringLiteral("abcehkmoptxy"), cyrillic = QStringLiteral("авсенкмортху");
    for (auto it = captions.begin(); it != captions.end(); ++it) {
        dp::CaptionKey key{it->type_id, it->number};
        // Latin and Cyrillic letters look alike in print. If the caption was read as "12а" with a
        // Cyrillic letter and the text mentions "12a" with a Latin one, the key takes the Latin
        // form so that link_text can match them. A number the text already mentions as read is not
        // changed.
        if (digits_letter.match(it->number).hasMatch() && !mentioned.contains(key)) {
            const QString stem = it->number.chopped(1);
            for (const auto &[from, to] : {std::pair{latin, cyrillic}, std::pair{cyrillic, latin}}) {
                const QChar other = swapped(it->number.back(), from, to);
                const dp::CaptionKey alternative{it->type_id, stem + other};
                if (!other.isNull() && mentioned.contains(alternative)) {
                    key = alternative;
                    break;
                }
            }
        }
        // Two captions may end up with the same key after the letter swap, so positions are
        // collected in a list.
        keys[key] << it.key();
    }

    // Lines that copy a printed caption become that frame's link.
    QStringList lines = split(content);
    QSet<int> linked_by_line;
    for (QString &line : lines) {
        if (has_token(line)) continue;
        // The style prefix is taken off for the comparison. On a match the whole content is
        // replaced, so the line gets the prefix of its caption's type instead of the old one.
        const QString squeezed = squeeze_blanks(without_prefix(content_of(line)));
        if (squeezed.isEmpty()) continue;
        for (auto it = captions.begin(); it != captions.end(); ++it) {
            if (it->wording.isEmpty() || linked_by_line.contains(it.key()) || squeeze_blanks(it->wording) != squeezed)
                continue;
            line = prefix_for(*type_in(scope, it->type_id)) +
                   QStringLiteral("@DIAGRAM%1:%2@").arg(it.key()).arg(it->wording) + ending_of(line);
            // One line per frame is converted. Further copies stay as text until
            // drop_board_captions.
            linked_by_line.insert(it.key());
            break;
        }
    }
    QString text = lines.join(QString());

    diagram_links::LinkOptions options;
    options.preserve_mentions = before;
    text = diagram_links::link_text(text, profile, number, frames, keys, options).text;
    if (before) text = pts::paragraph_diagram_links(text, scope, title_limit);

    // Standalone links take the full printed wording where it extends their caption.
    lines = split(text);
    for (QString &line : lines) {
        const auto m = standalone_rx().match(content_of(line));
        if (!m.hasMatch()) continue;
        const auto caption = captions.find(m.captured(2).toInt());
        if (caption == captions.end() || caption->wording.isEmpty()) continue;
        const QString current = m.captured(3);
        QString stem = current;
        if (stem.endsWith(u'.')) stem.chop(1);
        // With a limit of 40, a link captioned "Диа. 5" becomes "Диа. 5 (1-20)", since the wording
        // has 13 characters and starts with the present caption. A final full stop is ignored in
        // that test. A wording over the limit is taken only if it is no longer than the caption it
        // replaces.
        if (caption->wording.size() <= std::max<qsizetype>(title_limit, current.size()) &&
            caption->wording.startsWith(stem) && caption->wording != current) {
            // Replaces the token alone, so the style prefix and any asterisks around it stay.
            const auto token = token_rx().match(line);
            line.replace(token.capturedStart(), token.capturedLength(),
                         QStringLiteral("@DIAGRAM%1:%2@").arg(caption.key()).arg(caption->wording));
        }
    }

    // Frames still without a link.
    QSet<int> linked = linked_positions(lines.join(QString()));
    QStringList without_anchor;
    QList<BookTarget> unlinked;
    for (const BookTarget &record : records) {
        if (linked.contains(record.position)) continue;
        const auto caption = captions.find(record.position);
        if (caption == captions.end()) {
            unlinked << record;
            continue;
        }
        const QJsonObject type = *type_in(scope, caption->type_id);
        const QString label = caption->wording.isEmpty() ? dp::format_caption(type, caption->number) : caption->wording;
        const QString link_line = prefix_for(type) + QStringLiteral("@DIAGRAM%1:%2@").arg(record.position).arg(label);
        // Anchors are tried from the strongest evidence to the weakest: a range in the text that
        // includes the number, then a move of the span in the label, then the position on the
        // page. They are looked up in the current lines, which already hold the links inserted for
        // earlier records.
        std::optional<qsizetype> anchor = range_anchor(lines, scope, *caption);
        if (!anchor)
            if (const auto span = move_span(label)) anchor = move_anchor(lines, *span, lines.size());
        if (!anchor) {
            // `frames` was built from these same records, so the search always finds an entry.
            const auto frame = std::find_if(frames.begin(), frames.end(),
                                            [&](const Frame &f) { return f.position == record.position; });
            anchor = position_anchor(lines, *page, frames, *frame);
        }
        if (anchor) {
            insert_at_sentence(lines, *anchor, link_line);
        } else {
            without_anchor << link_line;
        }
        // Frames without an anchor are marked as well, so that copies of their captions are
        // dropped from the prose too.
        linked.insert(record.position);
    }

    raise_closing_figure(lines);
    // Runs before the lines in `without_anchor` are added, so those are neither moved nor taken
    // for duplicates.
    drop_board_captions(lines, captions, linked);
    text = lines.join(QString());
    if (!without_anchor.isEmpty()) {
        text = ending_with_one_break(text);
        // Leaves an empty line between the prose and the added links. Blank text gets no such
        // separator.
        if (!text.trimmed().isEmpty()) text += u'\n';
        text += without_anchor.join(u'\n');
    }
    text = ending_with_one_break(text);

    // Body lines opening with a captioned frame's link take its type's style.
    lines = split(text);
    for (QString &line : lines) {
        if (bts::paragraph_style(line).style != QLatin1String("Body")) continue;
        const auto m = token_rx().match(line);
        // Only a token in the first column counts; a link later in a body line is a mention, and
        // the paragraph keeps its style.
        if (!m.hasMatch() || m.capturedStart() != 0) continue;
        const auto caption = captions.find(m.captured(1).toInt());
        if (caption != captions.end()) line = prefix_for(*type_in(scope, caption->type_id)) + line;
    }
    return PrintedLinks{lines.join(QString()), unlinked};
}

} // namespace eklo::book::editor::printed_caption_links
