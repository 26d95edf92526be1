#pragma once
// A book's printed contents brought into the bookshelf from a contents JSON work file: the work
// file's name from the settings that made it, the entries read from its three forms, their
// insertion as contents entries (names compared under full case folding on both back ends), the
// contents text pages written for the PDF pages the contents were printed on, and the contents
// gathered from the H2 and H3 headings of the saved page texts. Window-free: the generator window
// shows the dialogs around these steps.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace eklo::book::generator::toc_json {

// One contents line as the import holds it after loading.
struct TocJsonEntry {
    int num_page = 0;
    int level = 1; // 1..6
    QString language;
    QString name;
    QJsonValue source_pdf_page; // as the file gives it; Null when missing
    QJsonValue raw_line;        // as the file gives it; Null when missing
    bool toc_illustrated = false;
    QJsonValue toc_heading_box;   // only with toc_illustrated
    QJsonValue toc_caption_lines; // only with toc_illustrated
    bool operator==(const TocJsonEntry &) const = default;
};

// The field stripped and lower-cased; the book language when empty; "ru" when that is empty too.
QString contents_language(const QString &toc_field, const QString &book_language);

// What makes a work file: the same settings meet in the same file, whichever preview wrote it.
struct WorkFileSettings {
    QString book_id_field; // as typed
    QString pdf_path;      // resolved to an absolute path
    QString pages;         // normalised ("5-8,12")
    QString language;      // the contents language
    bool convert_page_numbers = false, multiline = false, diagram_captions = false, section_contents = false,
         illustrated = false;
};
// The identity text: a JSON array of the four texts (", " between items, non-ASCII as it is), then
// "|convert-printed-pages", "|multiline" and the names of the three other switches that are on.
QString work_file_identity(const WorkFileSettings &settings);
// "wud_toc_<first 20 hex digits of the identity's SHA-256>.json".
QString work_file_name(const WorkFileSettings &settings);

// The entries of a contents JSON file: a top-level list, an object's "candidates", else its
// "gemini" object's "items". Entries without a name or a whole-number page are passed over;
// levels are held to 1..6; every entry gets `language`. OSError when the file cannot be read,
// ValueError "TOC JSON is not valid: <reason>" when it is not JSON.
QList<TocJsonEntry> load_toc_json_candidates(const QString &path, const QString &language);
// The file's top-level "warnings" texts; none when it cannot be read or is not an object.
QStringList toc_json_warnings(const QString &path);

// Whether the book already has an entry on the entry's page whose name in the entry's language
// equals the entry's name under full case folding.
bool toc_json_content_exists(Connection &connection, const std::optional<DatabaseConfig> &config, qint64 book_id,
                             const TocJsonEntry &entry);
// Writes the entry's name for the content in its language (the existing pair's name replaced).
void save_toc_json_translation(Connection &connection, const std::optional<DatabaseConfig> &config, qint64 content_id,
                               const TocJsonEntry &entry);

struct InsertCounts {
    int created = 0;
    int skipped = 0;
    bool operator==(const InsertCounts &) const = default;
};
// Inserts the entries the book lacks in one transaction (joined when the caller has one open);
// on PostgreSQL under the book's page-writers lock, with the book's updated_at set. DatabaseError
// "Table book_contents was not found." / "Table content_translations was not found.".
InsertCounts insert_toc_json_candidates(const ConnectionPtr &connection, const std::optional<DatabaseConfig> &config,
                                        qint64 book_id, const QList<TocJsonEntry> &entries);

// One contents page in page-text markup: an optional "# <title>" heading ("Содержание", "Зміст",
// else "Contents" by the first entry's language) and a list line per named entry, indented two
// spaces a level, with " pg<page>" when the page is not 0.
QString format_toc_text_page(const QList<TocJsonEntry> &entries, bool include_title = false);

struct TextPagesResult {
    int pages = 0;
    bool operator==(const TextPagesResult &) const = default;
};
// Writes one contents text page per (PDF page, language) of the entries that name their PDF page,
// lowest page first with the title, each passed through the diagram-profile linking of the page
// (`profile`, else the default profile); one transaction, on PostgreSQL under the book's
// page-writers lock with updated_at set. Nothing is opened for entries without PDF pages.
TextPagesResult write_toc_json_text_pages(const ConnectionPtr &connection, const std::optional<DatabaseConfig> &config,
                                          qint64 book_id, const QList<TocJsonEntry> &entries,
                                          const std::optional<QJsonObject> &profile);
// Whether any entry names a PDF page (a whole number above 0) for the text pages.
bool has_text_page_entries(const QList<TocJsonEntry> &entries);

// The H2 and H3 heading lines of the book's saved page texts in `language`, page by page, with
// diagram tokens and links reduced to their text and emphasis removed; the first of equal (page,
// level, title without case) kept.
QList<TocJsonEntry> modified_text_toc_candidates(const ConnectionPtr &connection,
                                                 const std::optional<DatabaseConfig> &config, qint64 book_id,
                                                 const QString &language);
// The question before the headings are added: the count, up to 40 entries, the rest counted.
QString detail_contents_question(const QList<TocJsonEntry> &entries, const QString &language);

// The command as the progress window shows it: arguments with a space in double quotes.
QString command_line_text(const QStringList &command);

} // namespace eklo::book::generator::toc_json
