#pragma once
// The Chinese book's translation pipeline: export (the book's page texts copied into a work folder
// with the Chinese cleaned), translate (batches sent to an agent, each answer kept, checked, as a
// draft file), report, and apply (the cleaned Chinese and the usable drafts written into the book
// after a backup of the rows replaced, a page only while it is as it was read). The book database
// access, source records, contents matching and backup format serve the automatic job too.
#include "eklo_book/book_workflows/chinese_translation_core.h"
#include "eklo_book/db/connection.h"
#include "eklo_core/ordered_json.h"

#include <QMap>
#include <QString>
#include <QTextStream>
#include <functional>
#include <memory>
#include <optional>

namespace eklo::book::translator {
class TranslationRepository;
}

namespace eklo::book::workflows {

// The per-user data folder's "output/book<id>_zh_translation".
QString work_dir(qint64 book_id);
// The per-user data folder the pipeline's shared files live in, and its thesaurus, corrections
// store and key store.
QString PROJECT();
QString THESAURUS();
QString CORRECTIONS();
QString project_key_store();

// Ascending available pages a page list ("9-12,15") selects; every page without a list.
// ValueError for a part that is not a number.
QList<int> parse_pages(const QString &spec, QList<int> available);

// SHA-256 of the UTF-8 text, lower-case hexadecimal.
QString text_digest(const QString &text);
// Local time without zone, YYYY-MM-DDTHH:MM:SS.
QString local_time();

using LanguageTexts = QMap<QString, QString>;

struct PageRow {
    qint64 page_id = 0;
    LanguageTexts texts; // language to text, "" for a null text
};
using PageRows = QMap<int, PageRow>; // by page number

struct TocEntry {
    qint64 content_id = 0;
    int page = 0;
    LanguageTexts names;
};

struct WriteItem {
    int page = 0;
    qint64 page_id = 0;
    LanguageTexts texts;
    LanguageTexts expected_sha256;
};

struct TocChange {
    qint64 content_id = 0;
    QString language;
    std::optional<QString> old_name;
    QString new_name;
    bool operator==(const TocChange &) const = default;
};

struct WriteResult {
    QList<int> written, conflicts;
    int toc_written = 0;
    // Changes whose entry no longer carried the old name: left as the user has it now.
    QList<TocChange> toc_changed;
};

// Runs work(connection, table prefix) on a connection of its own, closed afterwards.
using BookOpener = std::function<void(const std::function<void(const ConnectionPtr &, const QString &)> &)>;

class BookDatabase {
public:
    // ValueError "Invalid content column" unless the column is an identifier.
    explicit BookDatabase(BookOpener open, QString content_column = QStringLiteral("content"));
    // The named profile of "db_profiles.json" on its PostgreSQL server.
    static BookDatabase from_profile(const QString &name = QStringLiteral("local_postgresql"));
    // The repository's connection, table prefix and text column; the repository must outlive it.
    static BookDatabase from_repository(translator::TranslationRepository &repository);

    PageRows read_pages(qint64 book_id) const;
    QList<TocEntry> read_toc(qint64 book_id) const;
    // One transaction: a page only while its texts still have the expected digests, a contents
    // name only while the entry still has the old name.
    WriteResult write(const QList<WriteItem> &pages, const QList<TocChange> &toc = {}) const;

private:
    BookOpener open_;
    QString column_;
};

// What the export keeps of a page.
struct SourceRecord {
    qint64 page_id = 0;
    QString cn_raw, cn;
    QStringList removed, notes;
    LanguageTexts db_sha256;
    QString previous_en, previous_uk;
    core::OrderedJson to_json() const;
    static SourceRecord from_json(const core::OrderedJson &json);
};
using SourceRecords = QMap<int, SourceRecord>;

SourceRecords cleaned_source(const PageRows &pages);

// Contents names that follow from the translated heading lines of contents pages; `texts` maps a
// page number to its "cn", "en" and "uk".
QList<TocChange> toc_changes(const QList<TocEntry> &toc, const QMap<int, LanguageTexts> &texts,
                             const QStringList &languages = {QStringLiteral("cn"), QStringLiteral("en"),
                                                             QStringLiteral("uk")});
// Appends the rows about to be replaced: one line per item, then one per contents change.
void backup_rows(const QString &path, const QList<WriteItem> &pages, const QMap<int, LanguageTexts> &previous,
                 const QList<TocChange> &toc);

// The work folder's JSON files: one space of indentation, a final line feed, put in place from a
// temporary file of their own.
void write_json(const QString &path, const core::OrderedJson &value);
core::OrderedJson read_json(const QString &path);
QString draft_path(const QString &directory, int page);

// Counts in the order they first occurred.
using Counts = QList<QPair<QString, int>>;
void add_count(Counts &counts, const QString &name, int n = 1);

Counts export_book(qint64 book_id, const QString &directory, const std::optional<BookDatabase> &db = std::nullopt);

using AgentFactory = std::function<std::unique_ptr<translator::EditorAgent>()>;
struct TranslateOptions {
    QString pages_spec;
    QString provider = QStringLiteral("agent");
    QString model;
    int batch_size = 8;
    int workers = 1;
    bool refresh = false;
    std::optional<int> limit;
    AgentFactory agent_factory;               // none: make_agent(provider, model)
    std::function<void(const QString &)> log; // none: standard output
};
Counts translate_book(qint64 book_id, const QString &directory, const TranslateOptions &options);

struct Report {
    Counts counts;
    core::OrderedJson needs_review; // the first 50 pages with their issues
};
Report report(const QString &directory, const QString &pages_spec = {});

struct ApplyOptions {
    QString pages_spec;
    QStringList languages = {QStringLiteral("cn"), QStringLiteral("en"), QStringLiteral("uk")};
    bool include_unvalidated = false, dry_run = false, toc = true;
};
// {"pages", "rows", "toc_rows", "skipped"} and, after a real write, "backup".
core::OrderedJson apply(qint64 book_id, const QString &directory, const ApplyOptions &options,
                        const std::optional<BookDatabase> &db = std::nullopt);

// "agent", "gemini", "codex" or "claude"; ValueError "Unknown provider: <name>".
std::unique_ptr<translator::EditorAgent> make_agent(const QString &provider, const QString &model = {});

} // namespace eklo::book::workflows
