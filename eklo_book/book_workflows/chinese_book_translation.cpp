/*
 * Carries a Chinese book through export, translation, report and apply, with a work folder holding
 * the state between them. The export stores cleaned Chinese in source.json beside digests of the
 * database texts it saw. Translation writes one draft per page, tied by digest to the Chinese it
 * was made from. The report and apply stages check that digest before they count or use a draft.
 * Apply backs up the old texts first, then lets the database writer compare the export's digests
 * with the rows as they stand now, so the export has to come before every other stage.
 */
#include "eklo_book/book_workflows/chinese_book_translation.h"

#include "eklo_book/book_workflows/chinese_source_cleanup.h"
#include "eklo_book/db/database_selector.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/postgres_pool.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/translator/translator_claude_cli.h"
#include "eklo_book/editor/translator/translator_codex_cli.h"
#include "eklo_book/editor/translator/translator_models.h"
#include "eklo_book/editor/translator/translator_providers.h"
#include "eklo_book/editor/translator/translator_repository.h"
#include "eklo_book/editor/translator/translator_secrets.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace eklo::book::workflows {

using core::OrderedJson;

// The steps of the cleanup and of the batches the pipeline uses.
class ChinesePipeline {
public:
    static QString squeeze_heading(const QString &line) { return CleanupSteps::squeeze_heading(line); }
    static QList<QList<PageItem>> batches(const QList<PageItem> &pages, int size, int max_chars) {
        return TranslationBatches::batches(pages, size, max_chars);
    }
    static BatchResult translate_batch(translator::EditorAgent &agent, const QList<PageItem> &batch,
                                       const QList<GlossaryEntry> &glossary) {
        return TranslationBatches::translate_batch(agent, batch, glossary);
    }
};

namespace {

// Passed to the batching together with the page count from the options, so a batch is bounded by
// text length as well as by number of pages.
constexpr int MAX_BATCH_CHARS = 1600;
// Bounds the listing in the report and not its count: with 70 pages needing review, the count says
// 70 and the list holds the first 50 in page order.
constexpr int LISTED_REVIEWS = 50;

OrderedJson object() { return OrderedJson::make_object(); }

OrderedJson strings(const QStringList &list) {
    QList<OrderedJson> items;
    for (const QString &s : list) items << OrderedJson(s);
    return OrderedJson::make_array(items);
}

QStringList strings_of(const OrderedJson &json) {
    QStringList out;
    for (const OrderedJson &item : json.items) out << item.scalar.toString();
    return out;
}

OrderedJson texts_json(const LanguageTexts &texts) {
    OrderedJson o = object();
    for (auto it = texts.begin(); it != texts.end(); ++it) o.set(it.key(), it.value());
    return o;
}

LanguageTexts texts_of(const OrderedJson &json) {
    LanguageTexts out;
    for (const auto &[key, value] : json.members) out.insert(key, value.scalar.toString());
    return out;
}

OrderedJson counts_json(const Counts &counts) {
    OrderedJson o = object();
    for (const auto &[name, n] : counts) o.set(name, n);
    return o;
}

// Keeps the language keys, so comparing two results also notices a language that was added or
// removed, not just a changed text.
LanguageTexts digests(const LanguageTexts &texts) {
    LanguageTexts out;
    for (auto it = texts.begin(); it != texts.end(); ++it) out.insert(it.key(), text_digest(it.value()));
    return out;
}

bool blank(const QString &text) { return text.trimmed().isEmpty(); }

OrderedJson issues_json(const Issues &issues) {
    OrderedJson o = object();
    for (const auto &[language, messages] : issues) o.set(language, strings(messages));
    return o;
}

OrderedJson toc_json(const QList<TocEntry> &toc) {
    QList<OrderedJson> entries;
    for (const TocEntry &e : toc)
        entries << OrderedJson::make_object({{QStringLiteral("content_id"), static_cast<double>(e.content_id)},
                                             {QStringLiteral("page"), e.page},
                                             {QStringLiteral("names"), texts_json(e.names)}});
    return OrderedJson::make_array(entries);
}

// The contents names as the export read them; none in a folder exported without them.
std::optional<QList<TocEntry>> exported_toc(const QString &directory) {
    // An export that stored an empty contents array gives an empty list, not nullopt. The
    // difference matters to apply, which falls back to the database's present names only on
    // nullopt.
    const OrderedJson source = read_json(directory + QStringLiteral("/source.json"));
    const OrderedJson *toc = source.find(QStringLiteral("toc"));
    if (!toc || !toc->array) return std::nullopt;
    QList<TocEntry> out;
    for (const OrderedJson &e : toc->items)
        out.append(TocEntry{static_cast<qint64>(e.value(QStringLiteral("content_id")).scalar.toDouble()),
                            e.value(QStringLiteral("page")).scalar.toInt(),
                            texts_of(e.value(QStringLiteral("names")))});
    return out;
}

// Throws FileNotFoundError when source.json cannot be opened, which is how a stage run before the
// export stops. The result's keys are the page numbers that the other stages pass to parse_pages
// as the available pages, so their lookups by page always find a record.
SourceRecords read_source(const QString &directory, qint64 *book_id = nullptr) {
    const OrderedJson source = read_json(directory + QStringLiteral("/source.json"));
    if (book_id) *book_id = static_cast<qint64>(source.value(QStringLiteral("book_id")).scalar.toDouble());
    SourceRecords out;
    for (const auto &[page, record] : source.value(QStringLiteral("pages")).members)
        out.insert(page.toInt(), SourceRecord::from_json(record));
    return out;
}

std::optional<OrderedJson> read_draft(const QString &directory, int page) {
    const QString path = draft_path(directory, page);
    // Only an absent file means "no draft". One that exists but cannot be opened throws from
    // read_json, so it is not taken for an untranslated page.
    if (!QFile::exists(path)) return std::nullopt;
    return read_json(path);
}

// A draft belongs to the cleaned Chinese, not to the raw text. If a new export cleans a page
// differently, its draft becomes stale even though the database text is the same; if the cleaned
// text comes out equal, the draft stays usable.
bool current(const OrderedJson &draft, const SourceRecord &record) {
    return draft.value(QStringLiteral("cn_sha256")).scalar.toString() == text_digest(record.cn);
}

bool without_issues(const OrderedJson &draft) { return draft.value(QStringLiteral("issues")).members.isEmpty(); }

// Picks the pages that still need an answer. A page is left out when its Chinese is blank, or when
// its draft is both current and free of issues, so a repeated run resumes where the last one
// stopped and tries pages with issues again. With refresh, drafts are not looked at and every page
// with text is sent.
QList<PageItem> pending(const QString &directory, const SourceRecords &source, const QList<int> &pages, bool refresh) {
    QList<PageItem> out;
    for (int page : pages) {
        const SourceRecord &r = source[page];
        if (blank(r.cn)) continue;
        if (!refresh)
            if (const auto draft = read_draft(directory, page); draft && current(*draft, r) && without_issues(*draft))
                continue;
        out << PageItem::of(page, r.cn);
    }
    return out;
}

void print_line(const QString &line) {
    QTextStream out(stdout);
    // Qt::endl flushes, so each progress line shows up while a long run is still going.
    out << line << Qt::endl;
}

} // namespace

// ---- folders, pages, digests

QString PROJECT() { return core::user_data_dir(QString::fromLatin1(BOOKS_DATA_APP)); }

// Book 7, for example, gets output/book7_zh_translation under the project folder.
QString work_dir(qint64 book_id) { return PROJECT() + QStringLiteral("/output/book%1_zh_translation").arg(book_id); }

QString THESAURUS() { return PROJECT() + QStringLiteral("/book_six_language_thesaurus.json"); }

QString CORRECTIONS() { return PROJECT() + QStringLiteral("/translation_sessions/translation_corrections.sqlite3"); }

QString project_key_store() { return PROJECT() + QStringLiteral("/translation_sessions/api_keys.dpapi"); }

// Turns a list such as "2-5, 8, 40" into pages that exist: with 1, 2, 3, 5 and 8 available it
// gives 2, 3, 5, 8. Gaps and unknown pages drop out silently, and the result is in ascending order
// however the list was written. A blank spec means every available page.
QList<int> parse_pages(const QString &spec, QList<int> available) {
    std::sort(available.begin(), available.end());
    if (spec.trimmed().isEmpty()) return available;
    const auto number = [&](const QString &text) {
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        // The message quotes the whole list and not just the bad part. An open range such as "3-"
        // or "-3" also ends here, since the empty side is not a number.
        if (!ok) throw core::ValueError(QStringLiteral("Invalid page list: ") + spec);
        return n;
    };
    QSet<int> chosen;
    for (const QString &raw : spec.split(u',')) {
        const QString part = raw.trimmed();
        // Lets a trailing or doubled comma pass. A spec of commas alone is not blank, though, so
        // it selects no pages instead of all of them.
        if (part.isEmpty()) continue;
        if (part.contains(u'-')) {
            const qsizetype dash = part.indexOf(u'-');
            const int from = number(part.left(dash)), to = number(part.mid(dash + 1));
            // Walks the available pages, not the numbers in the range, so a huge range costs no
            // more than a small one. A reversed range such as "5-2" matches nothing.
            for (int p : available)
                if (p >= from && p <= to) chosen.insert(p);
        } else {
            chosen.insert(number(part));
        }
    }
    QList<int> out;
    for (int p : available)
        if (chosen.contains(p)) out << p;
    return out;
}

// SHA-256 over the UTF-8 bytes, as 64 lowercase hex digits. These strings are stored in
// source.json and in the drafts and compared later, so a change here would make existing drafts
// stale and turn every page of an earlier export that has stored texts into a conflict. A null and
// an empty string give the same digest.
QString text_digest(const QString &text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Local wall-clock time without a zone offset; it is stored as information and no stage here reads
// it back.
QString local_time() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

// Counts is an ordered list of pairs, so names keep the order in which they were first counted. A
// name that is not there yet starts at n.
void add_count(Counts &counts, const QString &name, int n) {
    for (auto &[key, value] : counts)
        if (key == name) {
            value += n;
            return;
        }
    counts.append({name, n});
}

// ---- files

void write_json(const QString &path, const OrderedJson &value) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A temporary file of its own beside the target, so two stages on one folder never share one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw core::OSError(QStringLiteral("Cannot write ") + path);
    file.write(value.to_text(1) + "\n");
    // The result of write is not tested on its own because QSaveFile remembers a write error and
    // then fails the commit. Until the commit succeeds the old file at this path stays as it was,
    // so a failed run cannot leave half a draft or half an export.
    if (!file.commit()) throw core::OSError(QStringLiteral("Cannot write ") + path);
}

OrderedJson read_json(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw core::FileNotFoundError(QStringLiteral("Cannot read ") + path);
    return core::parse_ordered_json(file.readAll(), path);
}

QString draft_path(const QString &directory, int page) {
    // Pads the number to at least four digits: page 7 is page_0007.json, and page 12345 keeps all
    // five digits.
    return directory + QStringLiteral("/drafts/page_%1.json").arg(page, 4, 10, QLatin1Char('0'));
}

// ---- the book

BookDatabase::BookDatabase(BookOpener open, QString content_column)
    : open_(std::move(open)), column_(std::move(content_column)) {
    // The column name is spliced into the SQL text, where a bound parameter cannot stand, so it
    // must have the form of a plain identifier: letters, digits and underscores, not starting with
    // a digit. The check is made once here and every query below relies on it.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(column_).hasMatch()) throw core::ValueError(QStringLiteral("Invalid content column"));
}

// Nothing is opened yet. The returned object holds a function that reads the profile and opens a
// connection of its own for every read or write, so a missing or incomplete profile shows up at
// the first use and not here.
BookDatabase BookDatabase::from_profile(const QString &name) {
    return BookDatabase([name](const std::function<void(const ConnectionPtr &, const QString &)> &work) {
        const QJsonObject profile = read_profiles().value(QStringLiteral("profiles")).toObject().value(name).toObject();
        if (profile.isEmpty()) throw core::KeyError(QStringLiteral("No database profile ") + name);
        PostgresParams params;
        params.host = profile.value(QStringLiteral("pg_host")).toString();
        params.port = profile.value(QStringLiteral("pg_port")).toVariant().toInt();
        params.database = profile.value(QStringLiteral("pg_database")).toString();
        params.user = profile.value(QStringLiteral("pg_user")).toString();
        params.password = profile.value(QStringLiteral("pg_password")).toString();
        params.schema = profile.value(QStringLiteral("pg_schema")).toString();
        if (params.schema.isEmpty()) params.schema = QStringLiteral("books_schema");
        if (params.host.isEmpty() || params.database.isEmpty() || params.user.isEmpty() || params.port <= 0)
            throw core::ValueError(QStringLiteral("Profile %1 has no PostgreSQL connection").arg(name));
        const ConnectionPtr c = open_postgresql(params);
        try {
            // The prefix is empty, so the queries name their tables without a schema; the schema
            // travels in the connection parameters instead.
            work(c, QString());
        } catch (...) {
            // The connection is closed on both ways out, and the original exception goes on to the
            // caller.
            c->close();
            throw;
        }
        c->close();
    });
}

// Borrows the repository's own connection and table prefix. The lambda keeps a reference, so the
// repository must outlive the returned object; the content column is asked for once, now.
BookDatabase BookDatabase::from_repository(translator::TranslationRepository &repository) {
    return BookDatabase(
        [&repository](const std::function<void(const ConnectionPtr &, const QString &)> &work) {
            repository.connection([&](translator::BooksScope &scope) { work(scope.connection, scope.prefix); });
        },
        repository.content_column());
}

PageRows BookDatabase::read_pages(qint64 book_id) const {
    PageRows out;
    open_([&](const ConnectionPtr &c, const QString &prefix) {
        // The LEFT JOIN gives one row per page and language, and one row with a null language for
        // a page without any texts. Such a page therefore still gets its page_id, with an empty
        // text map, and can receive its first texts later.
        const QList<Row> rows = c->execute(QStringLiteral("SELECT p.page_number, p.page_id, t.language, t.%1 FROM "
                                                          "%2book_pages p LEFT JOIN %2page_translations t ON "
                                                          "t.page_id = p.page_id WHERE p.book_id = ? ORDER BY "
                                                          "p.page_number")
                                               .arg(column_, prefix),
                                           {book_id})
                                    .fetchall();
        for (const Row &row : rows) {
            PageRow &page = out[row[0].toInt()];
            page.page_id = row[1].toLongLong();
            // A null content is kept as an empty string under its language. The write below reads
            // nulls the same way; if the two differed, the digests of such a page would never
            // match.
            if (!row[2].isNull()) page.texts.insert(row[2].toString(), row[3].isNull() ? QString() : row[3].toString());
        }
        // Nothing was changed; this just ends the transaction the query ran in.
        c->rollback();
    });
    return out;
}

QList<TocEntry> BookDatabase::read_toc(qint64 book_id) const {
    QList<TocEntry> out;
    open_([&](const ConnectionPtr &c, const QString &prefix) {
        const QList<Row> rows = c->execute(QStringLiteral("SELECT c.content_id, c.num_page, t.language, t.name FROM "
                                                          "%1book_contents c JOIN %1content_translations t ON "
                                                          "t.content_id = c.content_id WHERE c.book_id = ? ORDER BY "
                                                          "c.num_page, c.content_id")
                                               .arg(prefix),
                                           {book_id})
                                    .fetchall();
        for (const Row &row : rows) {
            const qint64 id = row[0].toLongLong();
            // Starts a new entry when the id changes, which works only because the query's order
            // keeps an entry's languages next to each other. The join is an inner one, so contents
            // entries without a name in any language do not appear.
            if (out.isEmpty() || out.back().content_id != id) out.append(TocEntry{id, row[1].toInt(), {}});
            out.back().names.insert(row[2].toString(), row[3].isNull() ? QString() : row[3].toString());
        }
        c->rollback();
    });
    return out;
}

// Writes page texts and contents names inside one Transaction, checking each against what the
// export saw. A page or name that has changed since is reported and passed over while the rest go
// on, so a conflict is a normal result here and not an error.
WriteResult BookDatabase::write(const QList<WriteItem> &pages, const QList<TocChange> &toc) const {
    WriteResult result;
    open_([&](const ConnectionPtr &c, const QString &prefix) {
        Transaction transaction(c, TransactionLock::Immediate);
        for (const WriteItem &item : pages) {
            LanguageTexts now;
            for (const Row &row : c->execute(QStringLiteral("SELECT language, %1 FROM %2page_translations WHERE "
                                                            "page_id = ?")
                                                 .arg(column_, prefix),
                                             {item.page_id})
                                      .fetchall())
                now.insert(row[0].toString(), row[1].isNull() ? QString() : row[1].toString());
            // Compares the whole set of languages, including ones this write would not touch. An
            // edit to the English alone therefore holds back the page's Chinese and Ukrainian too.
            // It also means that a page already written counts as a conflict if the same export is
            // applied again; a fresh export is needed first.
            if (digests(now) != item.expected_sha256) {
                result.conflicts << item.page;
                continue;
            }
            for (auto it = item.texts.begin(); it != item.texts.end(); ++it) {
                // The row just read decides between the two statements, since a language may have
                // no row yet. Mind the placeholders: here %1 is the table prefix and %2 the
                // column, the reverse of the SELECT above.
                if (now.contains(it.key()))
                    c->execute(
                        QStringLiteral("UPDATE %1page_translations SET %2 = ? WHERE page_id = ? AND language = ?")
                            .arg(prefix, column_),
                        {it.value(), item.page_id, it.key()});
                else
                    c->execute(
                        QStringLiteral("INSERT INTO %1page_translations (page_id, language, %2) VALUES (?, ?, ?)")
                            .arg(prefix, column_),
                        {item.page_id, it.key(), it.value()});
            }
            result.written << item.page;
        }
        for (const TocChange &change : toc) {
            const auto row = c->execute(QStringLiteral("SELECT name FROM %1content_translations WHERE content_id = ? "
                                                       "AND language = ?")
                                            .arg(prefix),
                                        {change.content_id, change.language})
                                 .fetchone();
            // Keeps "no row" (nullopt) apart from "a row with an empty or null name" (empty
            // string). A change prepared for a missing name is thus refused if someone has added a
            // row in the meantime, even an empty one.
            const std::optional<QString> now = row ? std::optional<QString>((*row)[0].isNull() ? QString()
                                                                                               : (*row)[0].toString())
                                                   : std::nullopt;
            if (now != change.old_name) {
                result.toc_changed << change;
                continue;
            }
            if (row)
                c->execute(QStringLiteral("UPDATE %1content_translations SET name = ? WHERE content_id = ? AND "
                                          "language = ?")
                               .arg(prefix),
                           {change.new_name, change.content_id, change.language});
            else
                c->execute(QStringLiteral("INSERT INTO %1content_translations (content_id, language, name) VALUES "
                                          "(?, ?, ?)")
                               .arg(prefix),
                           {change.content_id, change.language, change.new_name});
            ++result.toc_written;
        }
    });
    return result;
}

// ---- source records

OrderedJson SourceRecord::to_json() const {
    OrderedJson o = object();
    // Ids go through JSON as doubles, which hold whole numbers exactly up to 2^53. from_json casts
    // them back to qint64 and must use the same key names as this method.
    o.set(QStringLiteral("page_id"), static_cast<double>(page_id));
    o.set(QStringLiteral("cn_raw"), cn_raw);
    o.set(QStringLiteral("cn"), cn);
    o.set(QStringLiteral("removed"), strings(removed));
    o.set(QStringLiteral("notes"), strings(notes));
    o.set(QStringLiteral("db_sha256"), texts_json(db_sha256));
    o.set(QStringLiteral("previous"),
          OrderedJson::make_object({{QStringLiteral("en"), previous_en}, {QStringLiteral("uk"), previous_uk}}));
    return o;
}

SourceRecord SourceRecord::from_json(const OrderedJson &json) {
    SourceRecord r;
    r.page_id = static_cast<qint64>(json.value(QStringLiteral("page_id")).scalar.toDouble());
    r.cn_raw = json.value(QStringLiteral("cn_raw")).scalar.toString();
    r.cn = json.value(QStringLiteral("cn")).scalar.toString();
    r.removed = strings_of(json.value(QStringLiteral("removed")));
    r.notes = strings_of(json.value(QStringLiteral("notes")));
    r.db_sha256 = texts_of(json.value(QStringLiteral("db_sha256")));
    const OrderedJson previous = json.value(QStringLiteral("previous"));
    r.previous_en = previous.value(QStringLiteral("en")).scalar.toString();
    r.previous_uk = previous.value(QStringLiteral("uk")).scalar.toString();
    return r;
}

// Runs every page through the cleanup and keeps both versions: cn_raw for the backup and for
// spotting a change, cn for translating and writing. The digests cover all stored languages, while
// the previous texts are kept for English and Ukrainian only.
SourceRecords cleaned_source(const PageRows &pages) {
    SourceRecords out;
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        const LanguageTexts &texts = it->texts;
        const Cleanup cleanup = clean_page(texts.value(QStringLiteral("cn")));
        out.insert(it.key(), SourceRecord{it->page_id, texts.value(QStringLiteral("cn")), cleanup.text, cleanup.removed,
                                          cleanup.notes, digests(texts), texts.value(QStringLiteral("en")),
                                          texts.value(QStringLiteral("uk"))});
    }
    return out;
}

// ---- contents and backups

QList<TocChange> toc_changes(const QList<TocEntry> &toc, const QMap<int, LanguageTexts> &texts,
                             const QStringList &languages) {
    QList<TocChange> out;
    for (const TocEntry &entry : toc) {
        if (!texts.contains(entry.page)) continue;
        const QString chinese = entry.names.value(QStringLiteral("cn")).trimmed();
        if (chinese.isEmpty()) continue;
        // The name goes through the same squeezing as headings do, so that it can be compared with
        // a page line character by character.
        const QString heading = ChinesePipeline::squeeze_heading(QStringLiteral("# ") + chinese);
        const LanguageTexts &page = texts[entry.page];
        const QStringList lines = page.value(QStringLiteral("cn")).split(u'\n');
        // No match means the page has no such heading, and two or more leave it open which one is
        // meant; both cases skip the entry in all languages.
        if (lines.count(heading) != 1) continue;
        const qsizetype at = lines.indexOf(heading);
        QList<QPair<QString, QString>> wanted = {{QStringLiteral("cn"), heading.mid(2)}};
        for (const QString &language : TARGETS()) {
            const QStringList translated = page.value(language).split(u'\n');
            // Lines are paired by position, which means something only if both texts have the same
            // number of lines. A missing translation splits into one empty line, which fails the
            // "# " test even when the Chinese is a single line.
            if (translated.size() == lines.size() && translated[at].startsWith(QLatin1String("# ")))
                wanted.append({language, translated[at].mid(2).trimmed()});
        }
        for (const auto &[language, name] : wanted) {
            if (!languages.contains(language) || name.isEmpty()) continue;
            const std::optional<QString> old = entry.names.contains(language)
                                                   ? std::optional<QString>(entry.names[language])
                                                   : std::nullopt;
            // A missing old name is nullopt and so never equals the new one. It is passed on as
            // nullopt, and the writer then expects to find no row.
            if (old == name) continue;
            out.append(TocChange{entry.content_id, language, old, name});
        }
    }
    return out;
}

// Appends one JSON line per page and per contents name with the texts about to be replaced. Only
// the languages in the write are recorded. A page text that was absent or empty is noted as null,
// while for contents names null stands for a missing row alone.
void backup_rows(const QString &path, const QList<WriteItem> &pages, const QMap<int, LanguageTexts> &previous,
                 const QList<TocChange> &toc) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::Append)) throw core::OSError(QStringLiteral("Cannot write the backup ") + path);
    const QString time = local_time();
    QByteArray lines;
    for (const WriteItem &item : pages) {
        OrderedJson before = object();
        const LanguageTexts stored = previous.value(item.page);
        for (auto it = item.texts.begin(); it != item.texts.end(); ++it)
            before.set(it.key(), stored.contains(it.key()) && !stored[it.key()].isEmpty()
                                     ? OrderedJson(stored[it.key()])
                                     : OrderedJson(QJsonValue()));
        lines += OrderedJson::make_object({{QStringLiteral("time"), time},
                                           {QStringLiteral("page"), item.page},
                                           {QStringLiteral("page_id"), static_cast<double>(item.page_id)},
                                           {QStringLiteral("before"), before}})
                     .to_text(-1) +
                 "\n";
    }
    for (const TocChange &change : toc)
        lines += OrderedJson::make_object({{QStringLiteral("time"), time},
                                           {QStringLiteral("content_id"), static_cast<double>(change.content_id)},
                                           {QStringLiteral("language"), change.language},
                                           {QStringLiteral("before"), change.old_name ? OrderedJson(*change.old_name)
                                                                                      : OrderedJson(QJsonValue())}})
                     .to_text(-1) +
                 "\n";
    // The flush is part of the check: a backup that did not get out of the program's buffer must
    // throw here, before apply goes on to touch the database.
    if (file.write(lines) != lines.size() || !file.flush())
        throw core::OSError(QStringLiteral("Cannot write the backup ") + path);
}

// ---- stages

Counts export_book(qint64 book_id, const QString &directory, const std::optional<BookDatabase> &db) {
    const BookDatabase books = db ? *db : BookDatabase::from_profile();
    // Reads the book and then, further down, its contents through two separate openings of the
    // database. source.json is written only after both have succeeded.
    const SourceRecords records = cleaned_source(books.read_pages(book_id));
    OrderedJson pages = object();
    // The loop below raises these by position, so their order must stay in step with the indexes
    // 0, 1 and 2. Setting them up front also makes a zero appear in the result.
    Counts counts = {
        {QStringLiteral("pages"), 0}, {QStringLiteral("cleaned"), 0}, {QStringLiteral("with_removals"), 0}};
    for (auto it = records.begin(); it != records.end(); ++it) {
        pages.set(QString::number(it.key()), it->to_json());
        ++counts[0].second;
        // Compared with the trimmed raw text, so a page that lost nothing but blank space at its
        // ends is not counted as cleaned.
        if (it->cn != it->cn_raw.trimmed()) ++counts[1].second;
        if (!it->removed.isEmpty()) ++counts[2].second;
    }
    write_json(directory + QStringLiteral("/source.json"),
               OrderedJson::make_object({{QStringLiteral("book_id"), static_cast<double>(book_id)},
                                         {QStringLiteral("exported_at"), local_time()},
                                         {QStringLiteral("pages"), pages},
                                         {QStringLiteral("toc"), toc_json(books.read_toc(book_id))}}));
    return counts;
}

// Worker threads take batches from a queue and only talk to the agents; this thread collects the
// answers, writes the drafts, counts and logs. The files, the counts and the log callback thus
// need no lock. Drafts are saved as each batch comes in, so what was finished before a stop is
// kept and not asked for again.
Counts translate_book(qint64 book_id, const QString &directory, const TranslateOptions &options) {
    const SourceRecords source = read_source(directory);
    QList<PageItem> items = pending(directory, source, parse_pages(options.pages_spec, source.keys()), options.refresh);
    // The limit applies to pages that still need work, after the finished ones have been left out.
    // Zero or a negative limit leaves nothing to translate.
    if (options.limit && items.size() > *options.limit) items = items.first(std::max(0, *options.limit));
    const QList<QList<PageItem>> batches = ChinesePipeline::batches(items, std::max(1, options.batch_size),
                                                                    MAX_BATCH_CHARS);
    const QList<GlossaryEntry> glossary = load_glossary(THESAURUS(), CORRECTIONS());
    const AgentFactory factory = options.agent_factory
                                     ? options.agent_factory
                                     : AgentFactory([&options] { return make_agent(options.provider, options.model); });
    const std::function<void(const QString &)> log = options.log ? options.log
                                                                 : std::function<void(const QString &)>(print_line);

    struct Finished {
        qsizetype batch = 0;
        BatchResult result;
        QString model, error;
        bool failed = false;
    };
    // Guards both queues. The condition variable signals only the finished one, as workers never
    // wait: they leave when the batch queue is empty.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<qsizetype> queue;
    for (qsizetype i = 0; i < batches.size(); ++i) queue.push_back(i);
    std::deque<Finished> finished;
    const auto worker = [&] {
        // Each worker has an agent of its own, made at its first batch. If making it fails, that
        // batch is reported as failed and the next one tries again.
        std::unique_ptr<translator::EditorAgent> agent;
        for (;;) {
            qsizetype index = 0;
            {
                std::lock_guard lock(mutex);
                if (queue.empty()) return;
                index = queue.front();
                queue.pop_front();
            }
            // Every index taken from the queue must lead to exactly one Finished entry, failures
            // included, because the collecting loop waits for as many entries as there are
            // batches. That is why errors are turned into text here and do not leave the thread.
            Finished done{index, {}, {}, {}, false};
            try {
                if (!agent) agent = factory();
                done.result = ChinesePipeline::translate_batch(*agent, batches[index], glossary);
                done.model = agent->model.isEmpty() ? options.model : agent->model;
            } catch (const core::Error &e) {
                done.failed = true;
                done.error = e.message();
            } catch (const std::exception &e) {
                done.failed = true;
                done.error = QString::fromUtf8(e.what());
            }
            std::lock_guard lock(mutex);
            finished.push_back(std::move(done));
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    const int workers = std::max(1, options.workers);
    // No more threads than batches, and at least one whenever there is a batch; with none, neither
    // the pool nor the loop below does anything.
    for (int i = 0; i < std::min<qsizetype>(workers, batches.size()); ++i) pool.emplace_back(worker);
    struct Join {
        std::vector<std::thread> &pool;
        ~Join() {
            for (std::thread &t : pool)
                if (t.joinable()) t.join();
        }
    } join{pool};

    Counts counts;
    const qsizetype total = batches.size();
    // Here n counts answers in the order they arrive, not batch numbers, so the log may show later
    // pages before earlier ones.
    for (qsizetype n = 1; n <= total; ++n) {
        Finished done;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !finished.empty(); });
            done = std::move(finished.front());
            finished.pop_front();
        }
        if (done.failed) {
            add_count(counts, QStringLiteral("failed_batches"));
            log(QStringLiteral("[%1/%2] batch failed: %3").arg(n).arg(total).arg(done.error));
            continue;
        }
        const QList<PageItem> &batch = batches[done.batch];
        int answered = 0;
        for (const PageItem &item : batch) {
            // A page the agent left out gets no draft file, so it stays pending for the next run;
            // an older draft of it is left as it was.
            if (!done.result.contains(item.id)) {
                add_count(counts, QStringLiteral("missing"));
                continue;
            }
            ++answered;
            const PageResult &r = done.result[item.id];
            const bool review = !r.issues.isEmpty();
            // A draft with issues is saved as well, so that a person can look at it. Later stages
            // judge it by the digest and the issues; the status is only a readable summary of
            // them.
            OrderedJson draft = OrderedJson::make_object(
                {{QStringLiteral("book_id"), static_cast<double>(book_id)},
                 {QStringLiteral("page"), item.page},
                 {QStringLiteral("cn_sha256"), text_digest(item.cn)},
                 {QStringLiteral("cn"), item.cn},
                 {QStringLiteral("en"), text_of(*r.text, QStringLiteral("en"))},
                 {QStringLiteral("uk"), text_of(*r.text, QStringLiteral("uk"))},
                 {QStringLiteral("issues"), issues_json(r.issues)},
                 {QStringLiteral("provider"), options.provider},
                 {QStringLiteral("model"), done.model},
                 {QStringLiteral("prompt_revision"), QString::fromLatin1(PROMPT_REVISION)},
                 {QStringLiteral("translated_at"), local_time()},
                 {QStringLiteral("status"), review ? QStringLiteral("needs_review") : QStringLiteral("validated")}});
            write_json(draft_path(directory, item.page), draft);
            add_count(counts, review ? QStringLiteral("needs_review") : QStringLiteral("validated"));
        }
        log(QStringLiteral("[%1/%2] pages %3–%4: %5/%6 translated")
                .arg(n)
                .arg(total)
                .arg(batch.front().page)
                .arg(batch.back().page)
                .arg(answered)
                .arg(batch.size()));
    }
    counts.append({QStringLiteral("requested"), static_cast<int>(items.size())});
    return counts;
}

// Puts each page into one class, and the order of the tests decides which: a stale draft that also
// has issues counts as stale, because its issues concern Chinese that has since changed.
Report report(const QString &directory, const QString &pages_spec) {
    const SourceRecords source = read_source(directory);
    Report out;
    QList<OrderedJson> listed;
    for (int page : parse_pages(pages_spec, source.keys())) {
        const SourceRecord &r = source[page];
        if (blank(r.cn)) {
            add_count(out.counts, QStringLiteral("empty_source"));
            continue;
        }
        const auto draft = read_draft(directory, page);
        if (!draft) add_count(out.counts, QStringLiteral("untranslated"));
        else if (!current(*draft, r)) add_count(out.counts, QStringLiteral("stale"));
        else if (!without_issues(*draft)) {
            add_count(out.counts, QStringLiteral("needs_review"));
            if (listed.size() < LISTED_REVIEWS)
                listed << OrderedJson::make_object(
                    {{QStringLiteral("page"), page},
                     {QStringLiteral("issues"), draft->value(QStringLiteral("issues"))}});
        } else add_count(out.counts, QStringLiteral("validated"));
    }
    out.needs_review = OrderedJson::make_array(listed);
    return out;
}

// Builds the writes from the export and the usable drafts without changing anything, then either
// returns the plan or backs up and writes. The cleaned Chinese is proposed for every chosen page,
// even one without a draft, if "cn" is among the languages.
OrderedJson apply(qint64 book_id, const QString &directory, const ApplyOptions &options,
                  const std::optional<BookDatabase> &db) {
    qint64 owner = 0;
    const SourceRecords source = read_source(directory, &owner);
    // Page ids in the folder belong to the exported book, so a folder given with the wrong book
    // number is refused before any draft is read.
    if (owner != book_id) throw core::ValueError(QStringLiteral("Work directory belongs to another book"));
    Counts skipped;
    QList<WriteItem> items;
    QMap<int, LanguageTexts> proposed, previous;
    int rows = 0;
    const QList<int> pages = parse_pages(options.pages_spec, source.keys());
    for (int page : pages) {
        const SourceRecord &r = source[page];
        LanguageTexts texts = {{QStringLiteral("cn"), r.cn}};
        if (const auto draft = read_draft(directory, page)) {
            // include_unvalidated lets through drafts with issues but never stale ones. An
            // unusable draft costs the page its translations, not its cleaned Chinese.
            if (current(*draft, r) && (without_issues(*draft) || options.include_unvalidated)) {
                for (const QString &language : TARGETS())
                    if (const QString t = draft->value(language).scalar.toString(); !t.isEmpty())
                        texts.insert(language, t);
            } else {
                add_count(skipped, QStringLiteral("draft_not_usable"));
            }
        }
        // Stores the full proposal, before the language filter, because toc_changes needs the
        // Chinese lines to find a heading even when only English is to be written.
        proposed.insert(page, texts);
        const LanguageTexts stored = {{QStringLiteral("cn"), r.cn_raw},
                                      {QStringLiteral("en"), r.previous_en},
                                      {QStringLiteral("uk"), r.previous_uk}};
        previous.insert(page, stored);
        WriteItem item{page, r.page_id, {}, r.db_sha256};
        // Only requested languages with a text that differs from the export are written. An empty
        // text never replaces a stored one, and a page with nothing left is dropped from the
        // write.
        for (auto it = texts.begin(); it != texts.end(); ++it)
            if (options.languages.contains(it.key()) && !it.value().isEmpty() && it.value() != stored.value(it.key()))
                item.texts.insert(it.key(), it.value());
        if (!item.texts.isEmpty()) {
            rows += static_cast<int>(item.texts.size());
            items << item;
        }
    }
    // A dry run without the contents needs no connection at all. Past the early return below,
    // books is always set: either the caller gave one, or toc was asked for, or there are pages to
    // write and this is not a dry run.
    const std::optional<BookDatabase> books = db ? db
                                                 : (options.toc || (!options.dry_run && !items.isEmpty())
                                                        ? std::optional(BookDatabase::from_profile())
                                                        : std::nullopt);
    QList<TocChange> toc;
    // The names the export saw are the old names: one the user edited since is not overwritten.
    if (options.toc)
        toc = toc_changes(exported_toc(directory).value_or(books->read_toc(book_id)), proposed, options.languages);
    OrderedJson result = OrderedJson::make_object({{QStringLiteral("pages"), static_cast<int>(items.size())},
                                                   {QStringLiteral("rows"), rows},
                                                   {QStringLiteral("toc_rows"), static_cast<int>(toc.size())}});
    // The same numbers come back for a dry run as for a run with nothing to do, and neither
    // creates a backup file.
    if (options.dry_run || (items.isEmpty() && toc.isEmpty())) {
        result.set(QStringLiteral("skipped"), counts_json(skipped));
        return result;
    }
    const QString backup = directory + QStringLiteral("/backups/apply_") +
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                           QStringLiteral(".jsonl");
    // Must come before the write. It records the export's texts, and the writer replaces a page
    // only where the stored texts still match that export, so for every page written the backup
    // holds what was really replaced. Pages refused as conflicts have lines in it as well.
    backup_rows(backup, items, previous, toc);
    const WriteResult written = books->write(items, toc);
    if (!written.conflicts.isEmpty())
        add_count(skipped, QStringLiteral("changed_since_export"), static_cast<int>(written.conflicts.size()));
    if (!written.toc_changed.isEmpty())
        add_count(skipped, QStringLiteral("toc_changed_since_export"), static_cast<int>(written.toc_changed.size()));
    // Replaces the planned number with the pages really written: 10 planned with 2 conflicts gives
    // 8 here and 2 under changed_since_export.
    result.set(QStringLiteral("pages"), static_cast<int>(written.written.size()));
    result.set(QStringLiteral("skipped"), counts_json(skipped));
    result.set(QStringLiteral("backup"), backup);
    return result;
}

// ---- agents

std::unique_ptr<translator::EditorAgent> make_agent(const QString &provider, const QString &model) {
    translator::CliAgentOptions cli;
    cli.timeout = 600;
    if (provider == u"codex") return std::make_unique<translator::CodexCliAgent>(model, nullptr, cli);
    if (provider == u"claude") return std::make_unique<translator::ClaudeCliAgent>(model, nullptr, cli);
    if (provider != u"agent" && provider != u"gemini")
        throw core::ValueError(QStringLiteral("Unknown provider: ") + provider);
    const QMap<QString, QString> stored = translator::SecretStore(project_key_store()).load();
    if (provider == u"agent")
        return std::make_unique<translator::EditorAgent>(
            translator::OPENROUTER_URL(), translator::provider_key(stored, QStringLiteral("agent")),
            model.isEmpty() ? QStringLiteral("anthropic/claude-sonnet-5") : model);
    return std::make_unique<translator::GeminiAgent>(translator::provider_key(stored, QStringLiteral("gemini")),
                                                     model.isEmpty() ? QStringLiteral("gemini-3.8-flash") : model,
                                                     std::make_shared<translator::StopEvent>());
}

} // namespace eklo::book::workflows
