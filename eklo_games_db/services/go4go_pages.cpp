/*
 * Turns downloaded HTML into catalogue entries, game records and page offsets, and supplies the
 * name and result forms by which they are compared with stored data. A body is decoded first; its
 * text then goes to one of three parsers, each building its own document tree and keeping nothing
 * between calls. The game parser reads rows from the top down, and what a header row says holds
 * for the game rows below it until the next header. Rows and links of another shape are skipped,
 * so a damaged page gives fewer records.
 */
#include "eklo_games_db/services/go4go_pages.h"

#include "eklo_games_db/services/html_tree.h"
#include "eklo_games_db/utils/unicode_text.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace eklo::games {

namespace {

constexpr auto CI = QRegularExpression::CaseInsensitiveOption;
constexpr auto UNI = QRegularExpression::UseUnicodePropertiesOption;
// Far beyond any tournament (a million pages of 30 games); a larger link is damage, not a page.
constexpr int MAX_OFFSET = 30'000'000;

// Line breaks count as white space here and become single blanks, which the header pattern needs
// because its dot does not cross a line feed.
QString collapsed(QString text) {
    text.replace(QChar(0x00A0), u' ');
    return text.simplified();
}

QString resolved(const QString &site, const QString &href) { return QUrl(site).resolved(QUrl(href)).toString(); }

// Digits too large for an int give nothing, so "round 99999999999" leaves the field empty.
std::optional<int> number(const QRegularExpressionMatch &m, int group = 1) {
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const int value = m.captured(group).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// \s of the patterns: ASCII white space only.
bool pattern_space(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

bool ascii_digit(QChar c) { return c >= u'0' && c <= u'9'; }

// The letter `lower` in either case; "k" also as the Kelvin sign, as a case-blind pattern takes it.
bool letter(QChar c, char16_t lower) {
    const char16_t u = c.unicode();
    // Subtracting 0x20 gives the capital only for ASCII, so `lower` must be a small ASCII letter.
    return u == lower || u == lower - 0x20 || (lower == u'k' && u == 0x212A);
}

// Whether `href` holds "/go/games/sgfview/" followed by a digit.
bool is_game_link(QStringView href) {
    static constexpr QStringView PATH = u"/go/games/sgfview/";
    // The strict bound leaves at least one character behind the path, so the digit test cannot
    // read past the end.
    for (qsizetype at = 0; at + PATH.size() < href.size(); ++at)
        if (href[at] == u'/' && href.mid(at).startsWith(PATH) && ascii_digit(href[at + PATH.size()])) return true;
    return false;
}

// The run of digits that ends the link (one "/" and then one line feed may follow), as the
// pattern (\d+)/?$ finds it; empty when there is none.
QStringView trailing_digits(QStringView href) {
    // The line feed goes before the slash: "/123/" with a line feed behind it gives "123".
    qsizetype end = href.size();
    if (end > 0 && href[end - 1] == u'\n') --end;
    if (end > 0 && href[end - 1] == u'/') --end;
    qsizetype start = end;
    while (start > 0 && ascii_digit(href[start - 1])) --start;
    return href.mid(start, end - start);
}

// A link resolved against the site. A plain absolute path (letters, digits, "/", "-" and "_",
// no dot segment, no "//" authority) is what every game link is; it is joined to the site's own
// root directly, which gives what the full resolution gives.
class LinkResolver {
public:
    explicit LinkResolver(const QString &site) : base_(site) {
        // Resolving "/" drops any path the site address has; the slash chopped off next comes back
        // as the first character of the link.
        root_ = base_.resolved(QUrl(QStringLiteral("/"))).toString();
        root_.chop(1);
    }
    QString resolved(const QString &href) const {
        // Links with dots, percent signs or queries, and relative ones, go the full way, since
        // resolving may change their text.
        if (!plain_absolute_path(href)) return base_.resolved(QUrl(href)).toString();
        return root_ + href;
    }

private:
    static bool plain_absolute_path(QStringView href) {
        if (href.size() < 2 || href[0] != u'/' || href[1] == u'/') return false;
        return std::all_of(href.begin(), href.end(), [](QChar c) {
            const char16_t u = c.unicode();
            return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || ascii_digit(c) || u == u'/' || u == u'-' ||
                   u == u'_';
        });
    }
    QUrl base_;
    QString root_;
};

QByteArray declared_charset(const QByteArray &body, const QByteArray &content_type) {
    static const QRegularExpression charset(QStringLiteral(R"(charset\s*=\s*["']?([A-Za-z0-9._:-]+))"), CI);
    // The header decides, and the first 4096 bytes of the body are searched only when it names no
    // charset. Latin-1 maps each byte to one character, so the search works before the encoding is
    // known.
    QRegularExpressionMatch m = charset.match(QString::fromLatin1(content_type));
    if (!m.hasMatch()) m = charset.match(QString::fromLatin1(body.left(4096)));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

} // namespace

// Decomposing comes first because it splits an accent from its letter; the last step then drops
// the accent along with blanks and punctuation.
QString canonical_name(const QString &name) { return letters_and_digits(full_case_fold(nfkd(name))); }

// The pattern \s+(?:ai\s+)?\d{1,2}[pkd]\s*$ (case-blind) removed, matched from the end by hand: on a
// large page the pattern's matching cost as much as all the rest of reading the rows.
QString strip_rank(const QString &name) {
    QString text = name.trimmed(); // no white space left at the end for \s*
    const QStringView t(text);
    qsizetype at = t.size();
    if (at == 0 || !(letter(t[at - 1], u'p') || letter(t[at - 1], u'k') || letter(t[at - 1], u'd'))) return text;
    const qsizetype digits_end = --at;
    while (at > 0 && ascii_digit(t[at - 1])) --at;
    // One or two digits make a rank, so "Bot 100d" stays whole.
    if (digits_end - at < 1 || digits_end - at > 2) return text;
    const qsizetype space_end = at;
    while (at > 0 && pattern_space(t[at - 1])) --at;
    // White space before the digits is required: "Lee9p" stays as it is, and so does a bare "9p".
    if (at == space_end) return text;
    // The leftmost match wins: it starts before an "ai" that has white space on both sides.
    if (at >= 2 && letter(t[at - 2], u'a') && letter(t[at - 1], u'i')) {
        // For "Lee AI 10d", `at` is 6 here and `ai_start` 4; the blank before "AI" moves `before`
        // to 3, leaving "Lee". In "Kai 9p" no blank precedes the "ai", so only the rank goes and
        // "Kai" is left.
        qsizetype before = at - 2;
        const qsizetype ai_start = before;
        while (before > 0 && pattern_space(t[before - 1])) --before;
        if (before < ai_start) at = before;
    }
    text.truncate(at);
    return text;
}

QString result_winner(const QString &result) {
    static const QRegularExpression winner(QStringLiteral(R"(^\s*([BW])\s*\+)"), CI);
    const QRegularExpressionMatch m = winner.match(result);
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

bool soft_result_match(const QString &first, const QString &second) {
    const QString winner = result_winner(first);
    // Two results without a winner do not match, although their empty texts are equal.
    return !winner.isEmpty() && winner == result_winner(second);
}

// "5th Cup, Final 2" gives edition 5, game 2 and stage "final"; "5th Cup, Round 3" gives round 3
// and stage "round". The edition is read from the start of the whole text, the rest only from
// behind the first comma, so without a comma only the edition can be set.
Go4GoDescription parse_description(const QString &description) {
    static const QRegularExpression edition(QStringLiteral(R"(^(\d+)(?:st|nd|rd|th)\b)"), CI | UNI);
    static const QRegularExpression round(QStringLiteral(R"(\bround\s+(\d+))"), CI | UNI);
    static const QRegularExpression game(QStringLiteral(R"(\b(?:final|match|game)\s+(\d+))"), CI | UNI);
    static const QRegularExpression final_number(QStringLiteral(R"(\s+\d+\s*$)"));
    const QString text = collapsed(description);
    Go4GoDescription parts;
    parts.edition_number = number(edition.match(text));
    const qsizetype comma = text.indexOf(u',');
    const QString tail = comma < 0 ? QString() : text.mid(comma + 1).trimmed();
    if (tail.isEmpty()) return parts;
    parts.round_number = number(round.match(tail));
    parts.game_number = number(game.match(tail));
    // The number is removed only with white space before it, so a tail that is just "2" remains as
    // the stage.
    const QString stage = full_case_fold(QString(tail).remove(final_number).trimmed());
    if (!stage.isEmpty()) parts.stage_name = stage;
    return parts;
}

QString decode_page(const QByteArray &body, const QByteArray &content_type) {
    const QByteArray charset = declared_charset(body, content_type);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

QList<Go4GoTournament> parse_catalogue(const QString &html, const QString &status, const QString &site) {
    static const QRegularExpression target(QStringLiteral(R"(/go/games/tournament/(\d+)/?$)"));
    const html::Document document(html);
    QMap<qint64, Go4GoTournament> by_id;
    for (const html::Node link : document.elements(QStringLiteral("a"))) {
        const QString href = html::attribute(link, "href");
        const QRegularExpressionMatch m = target.match(href);
        if (!m.hasMatch()) continue;
        const QString name = html::text(link);
        bool ok = false;
        const qint64 id = m.captured(1).toLongLong(&ok);
        // An id too long for 64 bits fails to convert and is dropped with the links that have no
        // text.
        if (name.isEmpty() || !ok || id == 9999) continue;
        by_id.insert(id, {id, name, status, resolved(site, href)});
    }
    QList<Go4GoTournament> records = by_id.values();
    // The map hands the records over by rising id and the sort is stable, so equal names stay in
    // id order.
    std::stable_sort(records.begin(), records.end(), [](const Go4GoTournament &a, const Go4GoTournament &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return records;
}

QList<Go4GoGame> parse_tournament_page(const QString &html, const QString &site) {
    static const QRegularExpression header(QStringLiteral(R"(^\[(\d{4})-(\d{2})-(\d{2})\]\s*(.*)$)"));
    const html::Document document(html);
    std::optional<QDate> date;
    QString description;
    Go4GoDescription parts;
    QList<Go4GoGame> games;
    const LinkResolver links(site);
    const html::TagNames cell_tags({QStringLiteral("td"), QStringLiteral("th")});
    const html::TagNames link_tag({QStringLiteral("a")});
    for (const html::Node row : document.elements(QStringLiteral("tr"))) {
        const QList<html::Node> cells = html::children(row, cell_tags);
        // A single cell marks a possible header row; one that does not match the header pattern
        // falls through and is dropped by the cell count below.
        if (cells.size() == 1) {
            const QRegularExpressionMatch h = header.match(collapsed(html::text(row)));
            if (h.hasMatch()) {
                const QDate day(h.captured(1).toInt(), h.captured(2).toInt(), h.captured(3).toInt());
                // An impossible date such as 2020-02-30 clears the date, so the games below do not
                // inherit the day of the header before.
                date = day.isValid() ? std::optional<QDate>(day) : std::nullopt;
                description = h.captured(4);
                parts = parse_description(description);
                continue;
            }
        }
        // Black, white and result are read by position from the first three cells, so a game row
        // needs at least three.
        if (cells.size() < 3) continue;
        const html::Node link = html::first_descendant(
            row, link_tag, [](html::Node a) { return is_game_link(html::attribute(a, "href")); });
        if (link == nullptr) continue;
        const QString href = html::attribute(link, "href");
        const QStringView digits = trailing_digits(href);
        bool ok = false;
        // `ok` stays false for an empty run and turns false on overflow, so the next line drops
        // both.
        const qint64 external_id = digits.isEmpty() ? 0 : digits.toLongLong(&ok);
        if (!ok) continue; // a link with a query or fragment behind its digits names no game
        Go4GoGame g;
        g.external_id = external_id;
        g.game_date = date;
        g.description = description;
        g.edition_number = parts.edition_number;
        g.stage_name = parts.stage_name;
        g.round_number = parts.round_number;
        g.game_number = parts.game_number;
        g.black_name = strip_rank(html::text(cells[0]));
        g.white_name = strip_rank(html::text(cells[1]));
        g.result = html::text(cells[2]);
        g.url = links.resolved(href);
        games.append(std::move(g));
    }
    return games;
}

QList<int> parse_page_offsets(const QString &html, qint64 tournament_id) {
    // The tournament id is part of the pattern, so links to other tournaments' pages do not raise
    // the largest offset.
    const QRegularExpression target(
        QStringLiteral(R"(/go/games/tournament/%1/(\d+)/?$)").arg(QString::number(tournament_id)));
    const html::Document document(html);
    int largest = 0;
    for (const html::Node link : document.elements(QStringLiteral("a"))) {
        const QRegularExpressionMatch m = target.match(html::attribute(link, "href"));
        bool ok = false;
        const int value = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
        if (ok && value <= MAX_OFFSET) largest = std::max(largest, value);
    }
    QList<int> offsets;
    // Pages that are not linked are filled in: a largest offset of 90 gives 0, 30, 60 and 90 even
    // if 60 has no link, and a page without such links gives just 0.
    for (int offset = 0; offset <= largest; offset += 30) offsets.append(offset);
    return offsets;
}

} // namespace eklo::games
