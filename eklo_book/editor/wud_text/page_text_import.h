#pragma once
// The write end of the generator's text steps: the page blocks of a cleaned text written as the
// book's page texts in one language, with diagram tokens pointing at the pages' reviewed links,
// the contents headings put in place, and the stored reviewed lines kept; one transaction per
// batch, so a failure on any page leaves every page as it was.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"
#include "eklo_book/editor/profiles/caption_ocr.h"
#include "eklo_book/editor/wud_text/page_headings.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace eklo::book::editor::wud_text {

inline const QStringList IMPORT_LANGUAGES{"cn", "en", "ja", "ko", "ru", "uk", "zh"};

// The field stripped and lower-cased, the book's primary language when empty; ValueError
// "Выберите язык текста для импорта." outside the import languages.
QString text_import_language(const QString &field, const QString &primary_language);

// "ч"/"б" colour abbreviations before a move number or board letter become "●"/"○" (tokens, web
// addresses and inline code are left alone); "4.15" read for "ч.15" after a context is repaired.
QString normalize_main_text_stone_references(const QString &text);

// The bookshelf pieces the writer uses (table names schema-qualified on PostgreSQL, values bound).
qint64 get_or_create_book_page(Cursor &cursor, const std::optional<DatabaseConfig> &config, qint64 book_id,
                               int page_number);
QString get_page_translation_text(Cursor &cursor, const std::optional<DatabaseConfig> &config, const QString &column,
                                  qint64 page_id, const QString &language);
void save_page_translation_text(Cursor &cursor, const std::optional<DatabaseConfig> &config, const QString &column,
                                qint64 page_id, const QString &language, const QString &text);
// "ru" when the book, its column or its value is missing, or on any failure.
QString get_book_primary_language(const ConnectionPtr &connection, const std::optional<DatabaseConfig> &config,
                                  std::optional<qint64> book_id);
// "content" or "page_text"; RuntimeError "Cannot find content column in page_translations".
QString resolve_page_translation_content_column(const ConnectionPtr &connection,
                                                const std::optional<DatabaseConfig> &config);

// The four-chapter series layout: tasks and answers in turn, then games.
struct SeriesRanges {
    int problems_start = 0, problems_end = 0, games_start = 0, games_end = 0;
    int problem_cycle = 4;
};

struct ImportOptions {
    bool link_diagram_titles = false;
    bool extra_text_diagram_links = false;
    bool uncaptioned_diagrams = false;
    bool generate_task_labels = false;
    bool generate_answer_labels = false;
    QString odd_page_task_condition;
    QString even_page_task_condition;
    bool simple_task_answer_structure = false;
    bool separate_task_answers = false;
    std::optional<SeriesRanges> series_main_text_structure;
    // The tab's single task condition, repeated on series task pages when set.
    QString series_task_condition;
    bool normalize_stone_references = false;
    std::optional<bool> diagram_caption_outside_override;
};

// What the writer reads of the generator window. Options that the window lacks are empty.
struct ImportWindow {
    qint64 book_id = 0;
    // The book's diagram profile (the profile store's, as the generator uses it); may be none.
    std::optional<QJsonObject> style_profile;
    std::optional<bool> caption_outside; // "diagram_caption_outside"
    bool first_mention = true;           // "diagram_first_mention"
    std::optional<bool> preserve;        // "wud_pdf_preserve_<book>"
    std::optional<bool> before_links;    // "wud_pdf_before_links_<book>"
    std::optional<bool> clear_words;     // "wud_pdf_clear_words_<book>"
    std::optional<int> title_limit;      // "wud_pdf_title_limit_<book>"
    // The printed page for the caption lookups; none when the PDF cannot be read.
    std::function<std::unique_ptr<caption_ocr::CaptionPage>(int page_number)> open_page;
    // The page extracted again in a layout ("problem_grid", "problem_answer") and cleaned; empty
    // when it cannot be.
    std::function<QString(int page_number, const QString &layout)> reextract;
    // Book text source: fresh pages and the working text (the range source has neither).
    std::function<bool(int page)> take_fresh_page;
    std::function<void(const QList<std::pair<int, QString>> &)> update_working;
    // Material templates: whether the page's layout differs from the one its saved text was
    // imported with (then, like a fresh page, the saved text passes no styles on), and the page
    // template's caption policy and restyling, applied after the caption steps (the restyling
    // forced on a changed page). Empty: no material step.
    std::function<bool(int page, const QString &saved_text, const QString &language)> material_changed;
    std::function<QString(const QString &text, int page)> material_caption_policy;
    std::function<QString(const QString &text, int page, bool force)> material_styles;
    // After the commit: the book text window shown again, the profile issues shown.
    std::function<void(const QString &language)> refresh_text_window;
    std::function<void(const QStringList &issues)> show_issues;
};

struct ImportCounts {
    int pages = 0;
    int diagram_links = 0;
    int task_labels = 0;
    int answer_labels = 0;
    bool operator==(const ImportCounts &) const = default;
};

// DatabaseError "Table book_pages was not found." / "Table page_translations was not found.";
// any failure rolls the batch back and reaches the caller.
ImportCounts write_extra_text_blocks_to_db(const ConnectionPtr &connection, const std::optional<DatabaseConfig> &config,
                                           const QList<std::pair<int, QString>> &page_entries, const QString &language,
                                           const ImportOptions &options, const ImportWindow &window);

} // namespace eklo::book::editor::wud_text
