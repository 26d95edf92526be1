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

QString collapsed(QString text) {
    text.replace(QChar(0x00A0), u' ');
    return text.simplified();
}

QString resolved(const QString &site, const QString &href) { return QUrl(site).resolved(QUrl(href)).toString(); }

std::optional<int> number(const QRegularExpressionMatch &m, int group = 1) {
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const int value = m.captured(group).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QByteArray declared_charset(const QByteArray &body, const QByteArray &content_type) {
    static const QRegularExpression charset(QStringLiteral(R"(charset\s*=\s*["']?([A-Za-z0-9._:-]+))"), CI);
    QRegularExpressionMatch m = charset.match(QString::fromLatin1(content_type));
    if (!m.hasMatch()) m = charset.match(QString::fromLatin1(body.left(4096)));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

} // namespace

QString canonical_name(const QString &name) { return letters_and_digits(full_case_fold(nfkd(name))); }

QString strip_rank(const QString &name) {
    static const QRegularExpression rank(QStringLiteral(R"(\s+(?:ai\s+)?\d{1,2}[pkd]\s*$)"), CI);
    QString text = name.trimmed();
    return text.remove(rank);
}

QString result_winner(const QString &result) {
    static const QRegularExpression winner(QStringLiteral(R"(^\s*([BW])\s*\+)"), CI);
    const QRegularExpressionMatch m = winner.match(result);
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

bool soft_result_match(const QString &first, const QString &second) {
    const QString winner = result_winner(first);
    return !winner.isEmpty() && winner == result_winner(second);
}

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
        if (name.isEmpty() || !ok || id == 9999) continue;
        by_id.insert(id, {id, name, status, resolved(site, href)});
    }
    QList<Go4GoTournament> records = by_id.values();
    std::stable_sort(records.begin(), records.end(), [](const Go4GoTournament &a, const Go4GoTournament &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return records;
}

QList<Go4GoGame> parse_tournament_page(const QString &html, const QString &site) {
    static const QRegularExpression header(QStringLiteral(R"(^\[(\d{4})-(\d{2})-(\d{2})\]\s*(.*)$)"));
    static const QRegularExpression game_link(QStringLiteral(R"(/go/games/sgfview/\d)"));
    static const QRegularExpression trailing_id(QStringLiteral(R"((\d+)/?$)"));
    const html::Document document(html);
    std::optional<QDate> date;
    QString description;
    Go4GoDescription parts;
    QList<Go4GoGame> games;
    const QUrl base(site);
    const QStringList cell_tags{QStringLiteral("td"), QStringLiteral("th")};
    for (const html::Node row : document.elements(QStringLiteral("tr"))) {
        const QList<html::Node> cells = html::children(row, cell_tags);
        if (cells.size() == 1) {
            const QRegularExpressionMatch h = header.match(collapsed(html::text(row)));
            if (h.hasMatch()) {
                const QDate day(h.captured(1).toInt(), h.captured(2).toInt(), h.captured(3).toInt());
                date = day.isValid() ? std::optional<QDate>(day) : std::nullopt;
                description = h.captured(4);
                parts = parse_description(description);
                continue;
            }
        }
        if (cells.size() < 3) continue;
        QString href;
        for (const html::Node link : html::descendants(row, QStringLiteral("a"))) {
            const QString candidate = html::attribute(link, "href");
            if (game_link.match(candidate).hasMatch()) {
                href = candidate;
                break;
            }
        }
        if (href.isEmpty()) continue;
        const QRegularExpressionMatch id = trailing_id.match(href);
        bool ok = false;
        const qint64 external_id = id.hasMatch() ? id.captured(1).toLongLong(&ok) : 0;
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
        g.url = base.resolved(QUrl(href)).toString();
        games.append(g);
    }
    return games;
}

QList<int> parse_page_offsets(const QString &html, qint64 tournament_id) {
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
    for (int offset = 0; offset <= largest; offset += 30) offsets.append(offset);
    return offsets;
}

} // namespace eklo::games
