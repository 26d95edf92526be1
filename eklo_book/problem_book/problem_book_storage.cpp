/*
 * Writes a rendered problem book into the PostgreSQL bookshelf tables and registers its PDF as an
 * artifact. On creation the books row comes first, because its id is part of the PDF's file name;
 * rendering then yields the page count and the diagram placements from which pages, texts,
 * contents, diagrams and links are inserted, and the file is recorded last. These steps share one
 * connection and one transaction, and the storing helpers leave commit and rollback to their
 * caller, so an exception must reach the function that owns the transaction. Schema names become
 * part of the SQL text and are checked beforehand, while values travel as `?` parameters.
 */
#include "eklo_book/problem_book/problem_book_storage.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/problem_book/problem_book_cards.h"
#include "eklo_book/problem_book/problem_book_page_texts.h"
#include "eklo_book/problem_book/problem_book_pdf.h"
#include "eklo_book/problem_book/problem_book_plan.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/unified_problems_repository.h"
#include "eklo_shared/sgf/normalize.h"
#include "eklo_shared/sgf/sgf_dimensions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cmath>
#include <set>

extern "C" {
#include <mupdf/fitz.h>
}

namespace eklo::book::problem_book {

namespace {

// Compact UTF-8 JSON for the `?::jsonb` placeholders: the parameter travels as text and the server
// casts it.
QString json_text(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Table names cannot be bound to a `?`, so the result goes into the statement through arg(). The
// schema must have passed check_schema_name by then.
QString table(const QString &schema, const char *name) { return qualified_table(schema, QString::fromLatin1(name)); }

// An unset option becomes JSON null and its key stays in the object, so "not set" remains distinct
// from an empty string or 0.
QJsonValue optional_text(const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(); }
QJsonValue optional_int(const std::optional<int> &v) { return v ? QJsonValue(*v) : QJsonValue(); }

// MuPDF leaves fz_try by a long jump on errors, so the document pointer is declared outside it for
// fz_always to release. The message is copied because it belongs to the context, and the C++
// exception is thrown only after document and context are gone.
int pdf_page_count(const QString &path) {
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx) throw core::RuntimeError(QStringLiteral("MuPDF could not start"));
    // Stays -1 when opening or counting fails, which is what the check at the end looks for; a
    // count of 0 is passed on as a result.
    int pages = -1;
    QString error;
    fz_document *doc = nullptr;
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
        const QByteArray name = QFile::encodeName(path);
        doc = fz_open_document(ctx, name.constData());
        pages = fz_count_pages(ctx, doc);
    }
    fz_always(ctx) { fz_drop_document(ctx, doc); }
    fz_catch(ctx) { error = QString::fromUtf8(fz_caught_message(ctx)); }
    fz_drop_context(ctx);
    if (pages < 0) throw core::ValueError(QStringLiteral("Not a readable PDF: %1 (%2)").arg(path, error));
    return pages;
}

// Halves go to the even neighbour.
int rounded(double v) { return static_cast<int>(std::nearbyint(v)); }

} // namespace

// Hashes block by block, so memory use does not grow with the size of the PDF. An empty file
// leaves the loop at once and gives the digest of zero bytes.
QString file_sha256(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw core::FileNotFoundError(QStringLiteral("File not found: ") + path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (;;) {
        const QByteArray chunk = file.read(1048576);
        if (chunk.isEmpty()) break;
        hash.addData(chunk);
    }
    return QString::fromLatin1(hash.result().toHex());
}

// Normally ends at the first query, without a lock or DDL, so it is cheap to call before each
// write. Because existing tables are left as they are, a changed column or CHECK in the script
// below does not reach a database that already has them.
void ensure_problem_book_tables(Connection &conn, const QString &schema, const QString &problems_schema) {
    check_schema_name(schema);
    check_schema_name(problems_schema);
    // to_regclass answers NULL for an unknown table, where naming it directly would raise an error
    // and abort the open transaction. If just one of the two tables exists, the whole script runs
    // and IF NOT EXISTS skips the one already there.
    const auto present = conn.run(QStringLiteral("SELECT to_regclass(?) IS NOT NULL AND to_regclass(?) IS NOT NULL"),
                                  {table(schema, "book_artifacts"), table(schema, "book_problem_links")})
                             .rows;
    if (!present.isEmpty() && present.first().value(0).toBool()) return;
    // Two first creations at once would race on CREATE ... IF NOT EXISTS.
    conn.run(QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(?, 0))"),
             {QStringLiteral("eklo.problem_book_tables:") + schema});
    // The advisory lock is held until the transaction ends, so a second creator waits for the
    // first one's commit and then finds the tables. The constraints carry rules the storing code
    // relies on: a problem and a sequence number each occur once per book, deleting a book removes
    // its artifacts and links, and a problem still linked to a book cannot be deleted.
    conn.run(QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS %1 (artifact_id BIGSERIAL PRIMARY KEY, "
                 "book_id INTEGER NOT NULL REFERENCES %2 (book_id) ON DELETE CASCADE, "
                 "artifact_type TEXT NOT NULL CHECK (artifact_type IN ('draft_pdf', 'reading_pdf', 'print_pdf', "
                 "'booklet_pdf', 'cover_pdf', 'answers_pdf')), storage_path TEXT NOT NULL, "
                 "parameters JSONB NOT NULL DEFAULT '{}'::jsonb, source_revision TEXT, checksum_sha256 CHAR(64), "
                 "page_count INTEGER, file_size BIGINT, status TEXT NOT NULL DEFAULT 'ready' CHECK (status IN "
                 "('generating', 'ready', 'failed', 'obsolete')), is_current BOOLEAN NOT NULL DEFAULT TRUE, "
                 "created_at TIMESTAMPTZ NOT NULL DEFAULT now()); "
                 "CREATE INDEX IF NOT EXISTS book_artifacts_book_idx ON %1 (book_id, artifact_type, created_at DESC); "
                 "CREATE TABLE IF NOT EXISTS %3 (book_id INTEGER NOT NULL REFERENCES %2 (book_id) ON DELETE CASCADE, "
                 "problem_id BIGINT NOT NULL REFERENCES %4 (problem_id), sequence_number INTEGER NOT NULL, "
                 "task_page INTEGER NOT NULL, answer_pages INTEGER[] NOT NULL DEFAULT '{}', "
                 "source_tree_sha256 CHAR(64) NOT NULL, problem_snapshot JSONB NOT NULL, "
                 "layout_options JSONB NOT NULL DEFAULT '{}'::jsonb, PRIMARY KEY (book_id, problem_id), "
                 "UNIQUE (book_id, sequence_number))")
                 .arg(table(schema, "book_artifacts"), table(schema, "books"), table(schema, "book_problem_links"),
                      table(problems_schema, "problem")));
}

void record_book_artifact(Connection &conn, qint64 book_id, const QString &artifact_type, const QString &path,
                          const QJsonObject &parameters, const QString &schema, const QString &problems_schema) {
    // Stored absolute so that the row does not depend on the working directory of the process that
    // reads it.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    ensure_problem_book_tables(conn, schema, problems_schema);
    // Only rows of the same type are retired, so a new draft leaves a current print PDF alone.
    // This runs before the INSERT, otherwise the new row would be marked obsolete as well.
    conn.run(QStringLiteral("UPDATE %1 SET is_current = FALSE, status = 'obsolete' WHERE book_id = ? "
                            "AND artifact_type = ? AND is_current")
                 .arg(table(schema, "book_artifacts")),
             {book_id, artifact_type});
    // Throws for an unreadable file after the old artifact was already marked obsolete; the
    // caller's rollback is what makes that one current again.
    const int pages = pdf_page_count(absolute);
    conn.run(QStringLiteral("INSERT INTO %1 (book_id, artifact_type, storage_path, parameters, checksum_sha256, "
                            "page_count, file_size, status, is_current) VALUES (?, ?, ?, ?::jsonb, ?, ?, ?, 'ready', "
                            "TRUE)")
                 .arg(table(schema, "book_artifacts")),
             {book_id, artifact_type, absolute, json_text(parameters), file_sha256(absolute), pages,
              QFileInfo(absolute).size()});
}

// The keys are listed by hand, so a new option reaches the stored settings only when it is added
// here too. The three maps are turned into nested objects first.
QJsonObject problem_book_options_json(const ProblemBookOptions &o) {
    QJsonObject selected;
    // Each key keeps its whole list of numbers: variations 1 and 3 are stored as [1,3], and an
    // empty list as [].
    for (auto it = o.selected_solution_variations.cbegin(); it != o.selected_solution_variations.cend(); ++it) {
        QJsonArray numbers;
        for (const int n : *it) numbers.append(n);
        selected.insert(it.key(), numbers);
    }
    // An override may set only some of its three values. Width 9 alone is stored as
    // {"area":null,"height":null,"width":9}.
    QJsonObject viewports;
    for (auto it = o.solution_viewport_overrides.cbegin(); it != o.solution_viewport_overrides.cend(); ++it)
        viewports.insert(it.key(), QJsonObject{{"area", optional_text(it->area)},
                                               {"width", optional_int(it->width)},
                                               {"height", optional_int(it->height)}});
    QJsonObject overrides;
    for (auto it = o.solution_text_overrides.cbegin(); it != o.solution_text_overrides.cend(); ++it)
        overrides.insert(it.key(), *it);
    return QJsonObject{
        {"title", o.title},
        {"author", o.author},
        {"language", o.language},
        {"source_language", optional_text(o.source_language)},
        {"machine_translate_missing", o.machine_translate_missing},
        {"secondary_language", optional_text(o.secondary_language)},
        {"secondary_title", o.secondary_title},
        {"pdf_font_family", o.pdf_font_family},
        {"pdf_regular_scale", o.pdf_regular_scale},
        {"pdf_h1_scale", o.pdf_h1_scale},
        {"pdf_h2_scale", o.pdf_h2_scale},
        {"pdf_h3_scale", o.pdf_h3_scale},
        {"pdf_regular_font_family", o.pdf_regular_font_family},
        {"pdf_h1_font_family", o.pdf_h1_font_family},
        {"pdf_h2_font_family", o.pdf_h2_font_family},
        {"pdf_h3_font_family", o.pdf_h3_font_family},
        {"pdf_regular_size", o.pdf_regular_size},
        {"pdf_h1_size", o.pdf_h1_size},
        {"pdf_h2_size", o.pdf_h2_size},
        {"pdf_h3_size", o.pdf_h3_size},
        {"standard_problem_question", o.standard_problem_question},
        {"standard_answer_1", o.standard_answer_1},
        {"standard_answer_2", o.standard_answer_2},
        {"replace_existing_headings", o.replace_existing_headings},
        {"book_info_text", optional_text(o.book_info_text)},
        {"preface_enabled", o.preface_enabled},
        {"preface_text", o.preface_text},
        {"author_page_enabled", o.author_page_enabled},
        {"author_page_text", o.author_page_text},
        {"pad_for_booklet", o.pad_for_booklet},
        {"booklet_blank_page_texts", QJsonArray::fromStringList(o.booklet_blank_page_texts)},
        {"page_format", o.page_format},
        {"tasks_per_page", optional_int(o.tasks_per_page)},
        {"task_rows", optional_int(o.task_rows)},
        {"task_columns", optional_int(o.task_columns)},
        {"solution_rows", optional_int(o.solution_rows)},
        {"solution_columns", optional_int(o.solution_columns)},
        {"diagram_area", optional_text(o.diagram_area)},
        {"diagram_width", optional_int(o.diagram_width)},
        {"diagram_height", optional_int(o.diagram_height)},
        {"task_diagram_area", o.task_diagram_area},
        {"task_diagram_width", o.task_diagram_width},
        {"task_diagram_height", o.task_diagram_height},
        {"solution_diagram_area", o.solution_diagram_area},
        {"solution_diagram_width", o.solution_diagram_width},
        {"solution_diagram_height", o.solution_diagram_height},
        {"selected_solution_variations", selected},
        {"solution_viewport_overrides", viewports},
        {"start_number", o.start_number},
        {"solution_policy", o.solution_policy},
        {"fixed_solutions", o.fixed_solutions},
        {"prefer_commented_correct_answer", o.prefer_commented_correct_answer},
        {"include_questions", o.include_questions},
        {"show_content_frames", o.show_content_frames},
        {"answer_placement", o.answer_placement},
        {"layout_definition_id", o.layout_definition_id},
        {"problem_page_template", o.problem_page_template},
        {"answer_page_template", o.answer_page_template},
        {"solution_text_overrides", overrides},
        {"output_dir", o.output_dir},
    };
}

// The `true` limits the setting to the current transaction. Selecting from pg_settings makes the
// call conditional: a server without the setting or without lz4 yields no row, set_config is never
// evaluated, and no error aborts the transaction.
void use_fast_toast_compression(Connection &conn) {
    conn.run(QStringLiteral("SELECT set_config('default_toast_compression', 'lz4', true) FROM pg_settings "
                            "WHERE name = 'default_toast_compression' AND 'lz4' = ANY (enumvals)"));
}

// Works in dependency order: pages, contents, diagrams with their page links, problem links,
// removal of leftover diagrams, then the books row. book_problem_links must exist already, and
// since it takes a problem once per book, a caller storing over an existing book has to delete the
// old links first; a problem listed twice in `problems` fails for the same reason.
void store_problem_book_pages(Connection &conn, const QString &schema, qint64 book_id,
                              const std::vector<ProblemSnapshot> &problems, const ProblemBookOptions &options,
                              const PdfBuildResult &pdf, const ReuseDiagramIds *reuse_diagram_ids) {
    check_schema_name(schema);
    use_fast_toast_compression(conn);
    const ProblemBookPageTexts texts = build_problem_book_page_texts(problems, options, pdf);
    QHash<int, qint64> page_ids;
    const QString insert_page = QStringLiteral("INSERT INTO %1 (book_id, page_number) VALUES (?, ?) RETURNING page_id")
                                    .arg(table(schema, "book_pages"));
    const QString insert_text = QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (?, ?, ?)")
                                    .arg(table(schema, "page_translations"));
    // Every PDF page gets a row, also one without text, so that page numbers match the file and
    // each placement finds its page id.
    for (int page = 1; page <= pdf.page_count; ++page) {
        const qint64 page_id = conn.run(insert_page, {book_id, page}).rows.first().value(0).toLongLong();
        page_ids.insert(page, page_id);
        const auto it = texts.find(page);
        if (it == texts.end()) continue;
        for (const auto &[language, content] : it->second) conn.run(insert_text, {page_id, language, content});
    }

    // A secondary language equal to the main one is dropped, otherwise each contents entry would
    // get two names in the same language.
    QStringList content_languages{options.language};
    if (options.secondary_language && !options.secondary_language->isEmpty() &&
        *options.secondary_language != options.language)
        content_languages << *options.secondary_language;
    // Both entries are written even if the PDF lacks the section; its page number is then NULL,
    // passed as a typed null integer.
    for (const auto &[section, first_page] : {std::pair{QStringLiteral("tasks"), pdf.tasks_start_page},
                                              std::pair{QStringLiteral("solutions"), pdf.solutions_start_page}}) {
        const qint64 content_id =
            conn.run(QStringLiteral("INSERT INTO %1 (book_id, num_page, level) VALUES (?, ?, 1) RETURNING content_id")
                         .arg(table(schema, "book_contents")),
                     {book_id, first_page ? QVariant(*first_page) : QVariant(QMetaType::fromType<int>())})
                .rows.first()
                .value(0)
                .toLongLong();
        for (const QString &language : content_languages)
            conn.run(QStringLiteral("INSERT INTO %1 (content_id, language, name) VALUES (?, ?, ?)")
                         .arg(table(schema, "content_translations")),
                     {content_id, language, section_name(section, language)});
    }

    // Holds pointers into `problems`, which must not change while the map is in use.
    QHash<qint64, const ProblemSnapshot *> by_id;
    for (const ProblemSnapshot &p : problems) by_id.insert(p.problem_id, &p);
    // Diagram ids already used in this run. It stops two placements from sharing one row and later
    // tells which rows to keep.
    QSet<qint64> claimed;
    QHash<qint64, int> task_pages;
    QHash<qint64, std::set<int>> answer_pages;
    const QString update_diagram =
        QStringLiteral("UPDATE %1 SET sgf = ?, base_language = ?, dia_name = ?, board_part = ?, w = ?, h = ?, "
                       "diagram_type = ? WHERE diagram_id = ? AND book_id = ?")
            .arg(table(schema, "book_diagrams"));
    const QString insert_diagram =
        QStringLiteral("INSERT INTO %1 (book_id, sgf, base_language, dia_name, board_part, w, h, diagram_type) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING diagram_id")
            .arg(table(schema, "book_diagrams"));
    const QString insert_link = QStringLiteral(
                                    "INSERT INTO %1 (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                                    .arg(table(schema, "page_diagram_links"));
    // Each placement becomes one diagram row plus one link that puts it on its page.
    for (const DiagramPlacement &d : pdf.placements) {
        const ProblemSnapshot *p = by_id.value(d.problem_id);
        if (!p) throw core::KeyError(QStringLiteral("Problem #%1 was not found.").arg(d.problem_id));
        const bool task = d.section == u"tasks";
        const QString name =
            task ? QStringLiteral("Problem %1").arg(d.sequence_number)
                 : QStringLiteral("Problem %1 - solution %2").arg(d.sequence_number).arg(d.solution_number);
        // The problem id is passed for answers only, so window settings made for a single answer
        // are looked up for solutions and not for tasks.
        const std::optional<qint64> answer_of = task ? std::nullopt : std::optional<qint64>(d.problem_id);
        const std::optional<Viewport> viewport = diagram_viewport(p->canonical_sgf, options, d.section, answer_of,
                                                                  d.variation_number);
        const QString area = options.diagram_settings(d.section, answer_of, d.variation_number).area;
        const QString board_part = db_board_part_for_area(area);
        // Corner diagrams store the position moved to the lower left of a 19x19 board; other areas
        // keep the SGF as it is. The board size below is read from the SGF chosen here, and it
        // supplies width and height when there is no viewport.
        const QString sgf = area == u"corner" ? shared::normalize_sgf_to_lower_left_19(p->canonical_sgf)
                                              : p->canonical_sgf;
        const auto [board_w, board_h] = shared::sgf_dimensions(sgf);
        const int w = viewport ? viewport->width : board_w, h = viewport ? viewport->height : board_h;
        const QString type = task ? QStringLiteral("problem") : QStringLiteral("solution");
        // Third part of the DiagramKey. It is the answer's number, not the variation shown: a
        // second answer that shows variation 5 has slot 2, and it keeps its diagram row when the
        // variation is changed to 3.
        const int slot = task ? 0 : d.solution_number;
        std::optional<qint64> diagram_id;
        // Keeping the id keeps whatever refers to the diagram. The UPDATE also matches on book_id,
        // so an id that was deleted or belongs to another book changes no row, and the placement
        // falls through to the INSERT.
        if (reuse_diagram_ids) {
            const auto it = reuse_diagram_ids->find({d.problem_id, type, slot});
            if (it != reuse_diagram_ids->end() && !claimed.contains(it->second)) {
                const qint64 rows = conn.run(update_diagram,
                                             {sgf, options.language, name, board_part, w, h, type, it->second, book_id})
                                        .rows_affected;
                if (rows > 0) diagram_id = it->second;
            }
        }
        if (!diagram_id)
            diagram_id = conn.run(insert_diagram, {book_id, sgf, options.language, name, board_part, w, h, type})
                             .rows.first()
                             .value(0)
                             .toLongLong();
        claimed.insert(*diagram_id);
        if (!page_ids.contains(d.page_number))
            throw core::ValueError(QStringLiteral("Diagram page %1 is outside the PDF").arg(d.page_number));
        // n_var is 0 for a task and the variation number for an answer. The rectangle is stored in
        // whole units with halves going to even: 72.5 becomes 72 and 73.5 becomes 74.
        conn.run(insert_link,
                 {page_ids.value(d.page_number), *diagram_id, d.position_on_page, task ? 0 : d.variation_number,
                  rounded(d.rect[0]), rounded(d.rect[1]), rounded(d.rect[2]), rounded(d.rect[3])});
        // Answer pages are collected in an ordered set: answers on pages 15, 14 and 14 give
        // [14,15]. For tasks a later placement of the same problem replaces the earlier page.
        if (task) task_pages.insert(d.problem_id, d.page_number);
        else answer_pages[d.problem_id].insert(d.page_number);
    }

    // The links store the options plus the layout plan under one extra key, whereas the artifact
    // recorded on creation holds the options alone.
    QJsonObject stored = problem_book_options_json(options);
    stored.insert(QStringLiteral("book_layout_plan"), build_problem_book_plan(problems, options, book_id).to_mapping());
    const QString stored_text = json_text(stored);
    // One statement for every problem of the book: the book's options (large for a big book with
    // edited answers) travel and are parsed once, not once per problem.
    QJsonArray links;
    // Numbers follow the order of `problems`: with start_number 101, three problems get 101, 102
    // and 103. A problem without a task placement is stored with task page 0.
    int sequence = options.start_number;
    for (const ProblemSnapshot &p : problems) {
        QJsonArray pages;
        for (const int page : answer_pages.value(p.problem_id)) pages.append(page);
        links.append(QJsonObject{{"problem_id", p.problem_id},
                                 {"sequence_number", sequence++},
                                 {"task_page", task_pages.value(p.problem_id, 0)},
                                 {"answer_pages", pages},
                                 {"source_tree_sha256", p.tree_sha256},
                                 {"problem_snapshot", p.json_snapshot()}});
    }
    // jsonb_array_elements turns the array into one row per problem, and the one-row subquery `s`
    // attaches the same options to each. ARRAY(SELECT ...) over an empty list gives an empty
    // array, not NULL, which the NOT NULL column needs.
    if (!links.isEmpty())
        conn.run(QStringLiteral("INSERT INTO %1 (book_id, problem_id, sequence_number, task_page, answer_pages, "
                                "source_tree_sha256, problem_snapshot, layout_options) SELECT ?, "
                                "(r ->> 'problem_id')::bigint, (r ->> 'sequence_number')::integer, "
                                "(r ->> 'task_page')::integer, ARRAY(SELECT jsonb_array_elements_text(r -> "
                                "'answer_pages')::integer), r ->> 'source_tree_sha256', r -> 'problem_snapshot', "
                                "s.options FROM jsonb_array_elements(?::jsonb) AS r, (SELECT ?::jsonb AS options) s")
                     .arg(table(schema, "book_problem_links")),
                 {book_id, QString::fromUtf8(QJsonDocument(links).toJson(QJsonDocument::Compact)), stored_text});
    // Removes the book's diagrams that no placement claimed, such as those of an answer no longer
    // shown. The ids are sent as an array literal like {3,8,15}. With no placements at all the
    // step is skipped and existing diagrams stay.
    if (!claimed.isEmpty()) {
        std::set<qint64> ids(claimed.begin(), claimed.end());
        QStringList parts;
        for (const qint64 id : ids) parts << QString::number(id);
        conn.run(QStringLiteral("DELETE FROM %1 WHERE book_id = ? AND NOT (diagram_id = ANY (?::integer[]))")
                     .arg(table(schema, "book_diagrams")),
                 {book_id, u'{' + parts.join(u',') + u'}'});
    }
    // Touches the books row last and moves updated_at; now() is the start time of the transaction,
    // not of this statement.
    conn.run(
        QStringLiteral("UPDATE %1 SET pdf_path = ?, updated_at = now() WHERE book_id = ?").arg(table(schema, "books")),
        {QFileInfo(pdf.path).absoluteFilePath(), book_id});
}

// Rendering happens inside the transaction, so the new book stays invisible to other connections
// until PDF, pages and artifact are all in place.
BookBuildResult create_problem_book_in_database(problems::UnifiedProblemsRepository &repository,
                                                const std::vector<ProblemSnapshot> &problems,
                                                ProblemBookOptions &options, const QString &schema) {
    // Runs before the try block: rejected options or a bad schema name leave nothing to roll back
    // and no file to delete.
    options.validate();
    check_schema_name(schema);
    Connection &conn = repository.conn();
    // Stays empty until the output path is known, so a failure before that point deletes nothing.
    QString written;
    try {
        Transaction transaction(conn);
        // Must precede store_problem_book_pages, which inserts into book_problem_links without
        // creating it.
        ensure_problem_book_tables(conn, schema, repository.schemas().problems);
        const qint64 book_id =
            conn.run(QStringLiteral("INSERT INTO %1 (book_name, primary_language, diagrams_language, created_at, "
                                    "updated_at) VALUES (?, ?, ?, now(), now()) RETURNING book_id")
                         .arg(table(schema, "books")),
                     {options.title.trimmed(), options.language, options.language})
                .rows.first()
                .value(0)
                .toLongLong();
        // A blank author is stored as NULL rather than as an empty string, in both translations.
        const QString author = options.author.trimmed();
        const QVariant author_value = author.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(author);
        const QString insert_translation = QStringLiteral(
                                               "INSERT INTO %1 (book_id, language, title, author) VALUES (?, ?, ?, ?)")
                                               .arg(table(schema, "book_translations"));
        conn.run(insert_translation, {book_id, options.language, options.title.trimmed(), author_value});
        if (options.secondary_language && !options.secondary_language->isEmpty() &&
            *options.secondary_language != options.language) {
            // A blank secondary title falls back to the main one, so the second translation still
            // has a title.
            const QString second = options.secondary_title.trimmed();
            conn.run(insert_translation, {book_id, *options.secondary_language,
                                          second.isEmpty() ? options.title.trimmed() : second, author_value});
        }
        // The book id keeps books with equal titles apart: ids 57 and 58 get different files in
        // the same folder.
        const QString output = QDir(options.output_dir).absolutePath() + u'/' + safe_filename(options.title) + u'_' +
                               QString::number(book_id) + u'_' + options.page_format + QStringLiteral(".pdf");
        // Set before rendering starts, so that a half-written PDF is removed as well when the
        // generator throws.
        written = output;
        BookBuildResult result{book_id, generate_problem_book_pdf(problems, options, output)};
        store_problem_book_pages(conn, schema, book_id, problems, options, result.pdf);
        // Comes after rendering because it opens the finished file to count pages, hash it and
        // take its size.
        record_book_artifact(conn, book_id, QStringLiteral("draft_pdf"), result.pdf.path,
                             problem_book_options_json(options), schema, repository.schemas().problems);
        transaction.commit();
        return result;
    } catch (...) {
        // Covers a failing commit too: the rows are undone and the finished PDF is deleted, so no
        // file stays behind without its book. The rethrow passes the original exception on.
        conn.rollback();
        if (!written.isEmpty()) QFile::remove(written);
        throw;
    }
}

} // namespace eklo::book::problem_book
