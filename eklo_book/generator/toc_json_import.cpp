#include "eklo_book/generator/toc_json_import.h"

#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/core/contents_import.h"
#include "eklo_book/editor/core/contents_store.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/profiles/illustrated_toc_text.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/wud_text/diagram_title_links.h"
#include "eklo_book/editor/wud_text/page_text_import.h"
#include "eklo_book/text/page_text_save.h"
#include "eklo_book/text/terminology.h"
#include "eklo_core/errors.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace eklo::book::generator::toc_json {

namespace {

constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;

// A JSON string as a writer that keeps non-ASCII characters writes it.
QString json_string(const QString &text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\b': out += QStringLiteral("\\b"); break;
        case '\f': out += QStringLiteral("\\f"); break;
        default:
            if (c.unicode() < 0x20) out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else out += c;
        }
    }
    return out + u'"';
}

// A whole number as a lenient reader takes one: integers, numbers cut to their whole part, texts
// of digits (blanks around allowed) and on/off values.
std::optional<int> whole_number(const QJsonValue &value) {
    if (value.isBool()) return value.toBool() ? 1 : 0;
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::abs(d) > 2e9) return std::nullopt;
        return static_cast<int>(std::trunc(d));
    }
    if (value.isString()) {
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        const QString text = value.toString().trimmed();
        if (!digits.match(text).hasMatch()) return std::nullopt;
        bool ok = false;
        const int number = text.toInt(&ok);
        return ok ? std::optional<int>(number) : std::nullopt;
    }
    return std::nullopt;
}

// Empty, zero, off and missing values, which give way to a default.
bool is_blank(const QJsonValue &value) {
    if (value.isNull() || value.isUndefined()) return true;
    if (value.isBool()) return !value.toBool();
    if (value.isDouble()) return value.toDouble() == 0.0;
    if (value.isString()) return value.toString().isEmpty();
    if (value.isArray()) return value.toArray().isEmpty();
    return value.toObject().isEmpty();
}

QString text_of(const QJsonValue &value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        return d == std::trunc(d) && std::abs(d) < 1e15 ? QString::number(static_cast<qint64>(d)) : QString::number(d);
    }
    return QString();
}

QJsonValue first_present(const QJsonObject &item, const char *first, const char *second) {
    const QJsonValue value = item.value(QLatin1String(first));
    return is_blank(value) ? item.value(QLatin1String(second)) : value;
}

// The file's top-level value; a lone number or text, which the document reader refuses, too.
QJsonValue read_document(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw core::OSError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError)
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    QJsonParseError wrapped_error;
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + bytes + ']', &wrapped_error);
    if (wrapped_error.error == QJsonParseError::NoError && wrapped.array().size() == 1) return wrapped.array()[0];
    throw core::ValueError(QStringLiteral("TOC JSON is not valid: %1").arg(error.errorString()));
}

QString table(const std::optional<DatabaseConfig> &config, const char *name) {
    return _dgr_table_name(config, QString::fromLatin1(name));
}

void require_tables(Connection &connection, const std::optional<DatabaseConfig> &config,
                    std::initializer_list<const char *> names) {
    Cursor cursor = connection.cursor();
    for (const char *name : names)
        if (!_viewer_table_exists(cursor, QString::fromLatin1(name), config))
            throw core::DatabaseError(QStringLiteral("Table %1 was not found.").arg(QString::fromLatin1(name)));
}

// Every writer of a book's pages and contents serialises with the problem-book rebuild on the
// book's key, and marks the book as changed for the readers that cache it.
void lock_book_writers(Connection &connection, qint64 book_id) {
    if (connection.is_postgresql())
        connection.execute(QStringLiteral("SELECT pg_advisory_xact_lock(%s, %s)"),
                           {PAGE_WRITERS_LOCK_NAMESPACE, book_id});
}

void mark_book_changed(Connection &connection, const std::optional<DatabaseConfig> &config, qint64 book_id) {
    if (connection.is_postgresql())
        connection.execute(QStringLiteral("UPDATE %1 SET updated_at = clock_timestamp() WHERE book_id = %s")
                               .arg(table(config, "books")),
                           {book_id});
}

std::optional<int> text_page_of(const TocJsonEntry &entry) {
    const std::optional<int> page = whole_number(entry.source_pdf_page);
    return page && *page > 0 ? page : std::nullopt;
}

QString group_language(const TocJsonEntry &entry) {
    const QString language = entry.language.trimmed().toLower();
    return language.isEmpty() ? QStringLiteral("uk") : language;
}

} // namespace

QString contents_language(const QString &toc_field, const QString &book_language) {
    QString language = toc_field.trimmed().toLower();
    if (language.isEmpty()) language = book_language.trimmed().toLower();
    return language.isEmpty() ? QStringLiteral("ru") : language;
}

QString work_file_identity(const WorkFileSettings &settings) {
    QString identity = u'[' + json_string(settings.book_id_field) + QStringLiteral(", ") +
                       json_string(settings.pdf_path) + QStringLiteral(", ") + json_string(settings.pages) +
                       QStringLiteral(", ") + json_string(settings.language) + u']';
    if (settings.convert_page_numbers) identity += QStringLiteral("|convert-printed-pages");
    if (settings.multiline) identity += QStringLiteral("|multiline");
    if (settings.diagram_captions) identity += QStringLiteral("|toc_diagram_captions_var");
    if (settings.section_contents) identity += QStringLiteral("|toc_section_contents_var");
    if (settings.illustrated) identity += QStringLiteral("|toc_illustrated_var");
    return identity;
}

QString work_file_name(const WorkFileSettings &settings) {
    const QByteArray digest =
        QCryptographicHash::hash(work_file_identity(settings).toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("wud_toc_%1.json").arg(QString::fromLatin1(digest.left(20)));
}

QList<TocJsonEntry> load_toc_json_candidates(const QString &path, const QString &language) {
    const QJsonValue document = read_document(path);
    QJsonArray raw;
    if (document.isArray()) {
        raw = document.toArray();
    } else if (document.isObject()) {
        const QJsonObject top = document.toObject();
        const QJsonValue candidates = top.value(QStringLiteral("candidates"));
        if (!is_blank(candidates)) {
            raw = candidates.toArray(); // anything but a list gives no entries
        } else if (top.value(QStringLiteral("gemini")).isObject()) {
            raw = top.value(QStringLiteral("gemini")).toObject().value(QStringLiteral("items")).toArray();
        }
    }
    QList<TocJsonEntry> out;
    for (const QJsonValue &value : raw) {
        if (!value.isObject()) continue;
        const QJsonObject item = value.toObject();
        TocJsonEntry entry;
        entry.name = text_of(first_present(item, "name", "title")).trimmed();
        if (entry.name.isEmpty()) continue;
        const std::optional<int> page = whole_number(first_present(item, "num_page", "page"));
        const QJsonValue level_value = item.value(QStringLiteral("level"));
        const std::optional<int> level = is_blank(level_value) ? std::optional<int>(1) : whole_number(level_value);
        if (!page || !level) continue;
        entry.num_page = *page;
        entry.level = std::clamp(*level, 1, 6);
        entry.language = language;
        entry.source_pdf_page = item.value(QStringLiteral("source_pdf_page"));
        if (entry.source_pdf_page.isUndefined()) entry.source_pdf_page = QJsonValue::Null;
        entry.raw_line = item.value(QStringLiteral("raw_line"));
        if (entry.raw_line.isUndefined()) entry.raw_line = QJsonValue::Null;
        if (item.value(QStringLiteral("toc_illustrated")).toBool()) {
            entry.toc_illustrated = true;
            entry.toc_heading_box = item.value(QStringLiteral("toc_heading_box"));
            entry.toc_caption_lines = item.value(QStringLiteral("toc_caption_lines"));
        }
        out << entry;
    }
    return out;
}

QStringList toc_json_warnings(const QString &path) {
    QJsonValue document;
    try {
        document = read_document(path);
    } catch (const core::Error &) {
        return {};
    }
    QStringList out;
    for (const QJsonValue &value : document.toObject().value(QStringLiteral("warnings")).toArray()) {
        const QString text = value.isString() ? value.toString() : text_of(value);
        if (!text.isEmpty()) out << text;
    }
    return out;
}

bool toc_json_content_exists(Connection &connection, const std::optional<DatabaseConfig> &config, qint64 book_id,
                             const TocJsonEntry &entry) {
    return editor::contents_import::content_exists(connection, _viewer_pg_schema(config), book_id, entry.num_page,
                                                   entry.language, entry.name);
}

void save_toc_json_translation(Connection &connection, const std::optional<DatabaseConfig> &config, qint64 content_id,
                               const TocJsonEntry &entry) {
    editor::contents_store::write_title(connection, _viewer_pg_schema(config), content_id, entry.language, entry.name);
}

InsertCounts insert_toc_json_candidates(const ConnectionPtr &connection, const std::optional<DatabaseConfig> &config,
                                        qint64 book_id, const QList<TocJsonEntry> &entries) {
    require_tables(*connection, config, {"book_contents"});
    require_tables(*connection, config, {"content_translations"});
    const QString contents = table(config, "book_contents");
    const QString titles = table(config, "content_translations");
    const QString ph = _dgr_placeholder(config);
    InsertCounts counts;
    Transaction transaction(connection);
    lock_book_writers(*connection, book_id);
    // The book's names read once, folded in C++ (the same on both back ends), and kept up to date
    // with the entries taken, so that a repeat within the file counts as present too.
    std::set<std::tuple<int, QString, QString>> present;
    for (const Row &row : connection
                              ->execute(QStringLiteral("SELECT c.num_page, ct.language, ct.name FROM %1 c JOIN %2 ct "
                                                       "ON ct.content_id = c.content_id WHERE c.book_id = %3 AND "
                                                       "c.num_page IS NOT NULL AND ct.name IS NOT NULL")
                                            .arg(contents, titles, ph),
                                        {book_id})
                              .fetchall())
        present.insert({row[0].toInt(), row[1].toString(), full_case_fold(row[2].toString())});
    QList<TocJsonEntry> fresh;
    for (const TocJsonEntry &entry : entries) {
        if (!present.insert({entry.num_page, entry.language, full_case_fold(entry.name)}).second) {
            ++counts.skipped;
            continue;
        }
        fresh << entry;
        ++counts.created;
    }
    if (connection->is_postgresql() && !fresh.isEmpty()) {
        // Keys drawn first, then the rows written in batches: one round trip per 200 entries.
        QList<qint64> ids;
        for (const Row &row :
             connection
                 ->execute(QStringLiteral("SELECT nextval(pg_get_serial_sequence(%s, 'content_id')) FROM "
                                          "generate_series(1, %s)"),
                           {contents, fresh.size()})
                 .fetchall())
            ids << row[0].toLongLong();
        constexpr qsizetype BATCH = 200;
        for (qsizetype from = 0; from < fresh.size(); from += BATCH) {
            const qsizetype to = std::min(fresh.size(), from + BATCH);
            QStringList content_rows, title_rows;
            QVariantList content_values, title_values;
            for (qsizetype i = from; i < to; ++i) {
                content_rows << QStringLiteral("(%s, %s, %s, %s)");
                content_values << ids[i] << book_id << fresh[i].num_page << std::clamp(fresh[i].level, 1, 6);
                title_rows << QStringLiteral("(%s, %s, %s)");
                title_values << ids[i] << fresh[i].language << fresh[i].name;
            }
            connection->execute(QStringLiteral("INSERT INTO %1 (content_id, book_id, num_page, level) VALUES %2")
                                    .arg(contents, content_rows.join(QStringLiteral(", "))),
                                content_values);
            connection->execute(QStringLiteral("INSERT INTO %1 (content_id, language, name) VALUES %2 ON CONFLICT "
                                               "(content_id, language) DO UPDATE SET name = excluded.name")
                                    .arg(titles, title_rows.join(QStringLiteral(", "))),
                                title_values);
        }
    } else {
        const QString insert = QStringLiteral("INSERT INTO %1 (book_id, num_page, level) VALUES (%2, %2, %2)")
                                   .arg(contents, ph);
        for (const TocJsonEntry &entry : fresh) {
            const qint64 content_id = connection
                                          ->execute(insert, {book_id, entry.num_page, std::clamp(entry.level, 1, 6)})
                                          .lastrowid()
                                          .toLongLong();
            save_toc_json_translation(*connection, config, content_id, entry);
        }
    }
    mark_book_changed(*connection, config, book_id);
    transaction.commit();
    return counts;
}

QString format_toc_text_page(const QList<TocJsonEntry> &entries, bool include_title) {
    QStringList lines;
    if (include_title) {
        const QString language = entries.isEmpty() ? QString() : entries.first().language.trimmed().toLower();
        const QString title = language == u"ru"   ? QStringLiteral("Содержание")
                              : language == u"uk" ? QStringLiteral("Зміст")
                                                  : QStringLiteral("Contents");
        lines << QStringLiteral("# ") + title << QString();
    }
    for (const TocJsonEntry &entry : entries) {
        const QString name = entry.name.trimmed();
        if (name.isEmpty()) continue;
        QString line = QString(2 * (std::max(entry.level, 1) - 1), u' ') + QStringLiteral("- ") + name;
        if (entry.num_page != 0) line += QStringLiteral(" pg") + QString::number(entry.num_page);
        lines << line;
    }
    QString text = lines.join(u'\n');
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace()) --end;
    text.truncate(end);
    return text + u'\n';
}

namespace {

// Each entry is formatted on its own, and the page's frames are placed under the headings they
// are drawn beneath.
QString illustrated_toc_text_page(const QList<TocJsonEntry> &group, const QList<editor::caption_ocr::Frame> &frames,
                                  bool include_title) {
    QList<QJsonObject> candidates;
    for (qsizetype i = 0; i < group.size(); ++i)
        candidates << QJsonObject{{QStringLiteral("index"), int(i)},
                                  {QStringLiteral("toc_heading_box"), group[i].toc_heading_box},
                                  {QStringLiteral("toc_caption_lines"), group[i].toc_caption_lines}};
    QList<editor::illustrated_toc::TocFrame> toc_frames;
    for (const editor::caption_ocr::Frame &frame : frames)
        toc_frames << editor::illustrated_toc::TocFrame{frame.position, frame.box};
    const auto format_entry = [&group](const QList<QJsonObject> &entries, bool with_title) {
        QList<TocJsonEntry> chosen;
        for (const QJsonObject &entry : entries) chosen << group.value(entry.value(QStringLiteral("index")).toInt());
        return format_toc_text_page(chosen, with_title);
    };
    return editor::illustrated_toc::format_illustrated_toc(candidates, toc_frames, format_entry, include_title);
}

} // namespace

bool has_text_page_entries(const QList<TocJsonEntry> &entries) {
    return std::any_of(entries.begin(), entries.end(),
                       [](const TocJsonEntry &e) { return text_page_of(e).has_value(); });
}

TextPagesResult write_toc_json_text_pages(const ConnectionPtr &connection, const std::optional<DatabaseConfig> &config,
                                          qint64 book_id, const QList<TocJsonEntry> &entries,
                                          const std::optional<QJsonObject> &profile) {
    std::map<std::pair<int, QString>, QList<TocJsonEntry>> groups;
    for (const TocJsonEntry &entry : entries)
        if (const std::optional<int> page = text_page_of(entry)) groups[{*page, group_language(entry)}] << entry;
    TextPagesResult result;
    if (groups.empty()) return result;
    require_tables(*connection, config, {"book_pages"});
    require_tables(*connection, config, {"page_translations"});
    const QString column = editor::wud_text::resolve_page_translation_content_column(connection, config);
    const int first_page = groups.begin()->first.first;
    const QJsonObject linking = profile ? *profile : editor::diagram_profiles::defaults();
    Transaction transaction(connection);
    lock_book_writers(*connection, book_id);
    Cursor cursor = connection->cursor();
    for (const auto &[key, group] : groups) {
        const int page = key.first;
        const QString &language = key.second;
        const qint64 page_id = editor::wud_text::get_or_create_book_page(cursor, config, book_id, page);
        const QList<editor::caption_ocr::Frame> frames = editor::wud_text::profile_frames_for_page(cursor, config,
                                                                                                   page_id);
        const bool illustrated = std::any_of(group.begin(), group.end(),
                                             [](const TocJsonEntry &e) { return e.toc_illustrated; });
        QString text;
        if (illustrated) {
            text = illustrated_toc_text_page(group, frames, page == first_page);
        } else {
            text = format_toc_text_page(group, page == first_page);
            const QString stored = editor::wud_text::get_page_translation_text(cursor, config, column, page_id,
                                                                               language);
            text = editor::wud_text::link_profile_diagrams(text, linking, page, frames, nullptr, false, stored, false)
                       .text;
        }
        editor::wud_text::save_page_translation_text(cursor, config, column, page_id, language, text);
        ++result.pages;
    }
    mark_book_changed(*connection, config, book_id);
    transaction.commit();
    return result;
}

QList<TocJsonEntry> modified_text_toc_candidates(const ConnectionPtr &connection,
                                                 const std::optional<DatabaseConfig> &config, qint64 book_id,
                                                 const QString &language) {
    require_tables(*connection, config, {"book_pages"});
    require_tables(*connection, config, {"page_translations"});
    const QString column = editor::wud_text::resolve_page_translation_content_column(connection, config);
    const QList<Row> rows = connection
                                ->execute(
                                    QStringLiteral(
                                        "SELECT p.page_number, pt.%1 FROM %2 p JOIN %3 pt ON pt.page_id = p.page_id "
                                        "WHERE p.book_id = %4 AND pt.language = %4 ORDER BY p.page_number")
                                        .arg(column, table(config, "book_pages"), table(config, "page_translations"),
                                             _dgr_placeholder(config)),
                                    {book_id, language})
                                .fetchall();
    static const QRegularExpression heading(QStringLiteral("^\\s*(#{2,3})\\s+(.+?)\\s*$"), UNICODE);
    static const QRegularExpression diagram(QStringLiteral("@DIAGRAM\\d+\\s*:\\s*([^@]+)@"),
                                            UNICODE | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression link(QStringLiteral("\\[([^\\]]+)\\]\\([^)]+\\)"), UNICODE);
    static const QRegularExpression marks(QStringLiteral("[*_`]+"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"), UNICODE);
    QList<TocJsonEntry> out;
    std::set<std::tuple<int, int, QString>> seen;
    for (const Row &row : rows) {
        const int page = row[0].toInt();
        for (const QString &line : row[1].toString().split(u'\n')) {
            QString bare = line;
            if (bare.endsWith(u'\r')) bare.chop(1);
            const QRegularExpressionMatch match = heading.match(bare);
            if (!match.hasMatch()) continue;
            const int level = int(match.capturedLength(1));
            QString title = match.captured(2);
            title.replace(diagram, QStringLiteral("\\1"));
            title.replace(link, QStringLiteral("\\1"));
            title.remove(marks);
            title.replace(spaces, QStringLiteral(" "));
            title = title.trimmed();
            if (title.isEmpty()) continue;
            const std::tuple<int, int, QString> key{page, level, full_case_fold(title)};
            if (!seen.insert(key).second) continue;
            TocJsonEntry entry;
            entry.num_page = page;
            entry.source_pdf_page = page;
            entry.level = level;
            entry.language = language;
            entry.name = title;
            entry.raw_line = bare;
            out << entry;
        }
    }
    return out;
}

QString detail_contents_question(const QList<TocJsonEntry> &entries, const QString &language) {
    QStringList lines{QStringLiteral("Found %1 H2/H3 headings for '%2'.").arg(entries.size()).arg(language), QString()};
    const qsizetype shown = std::min<qsizetype>(entries.size(), 40);
    for (qsizetype i = 0; i < shown; ++i) {
        const TocJsonEntry &entry = entries[i];
        lines << QString(2 * std::max(entry.level - 2, 0), u' ') + entry.name +
                     QStringLiteral("  (p. %1)").arg(entry.num_page);
    }
    if (entries.size() > 40) lines << QStringLiteral("... and %1 more").arg(entries.size() - 40);
    lines << QString() << QStringLiteral("Add missing headings to the existing Contents?");
    return lines.join(u'\n');
}

QString command_line_text(const QStringList &command) {
    QStringList parts;
    for (const QString &argument : command) parts << (argument.contains(u' ') ? u'"' + argument + u'"' : argument);
    return parts.join(u' ');
}

} // namespace eklo::book::generator::toc_json
