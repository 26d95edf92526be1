/*
 * Writes imported page texts to the database, after adding headings, diagram links, labels and
 * styles. For each page the writer chooses rules from the options and the page number, may rebuild
 * or re-extract the content, merges it with the stored text, and then runs a fixed chain of text
 * passes before saving. The order of these passes matters, since later ones work on links and
 * captions made by earlier ones. All pages share one cursor and one transaction, and the
 * first-move colour is carried from page to page, so entries should come in page order. Callbacks
 * that update other parts of the program run only after the commit, and their failures are logged,
 * not thrown.
 */
#include "eklo_book/editor/wud_text/page_text_import.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/pdf/pdf_text_structure.h"
#include "eklo_book/editor/profiles/caption_placement.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/profiles/uncaptioned_headings.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/wud_text/book34_captions.h"
#include "eklo_book/editor/wud_text/diagram_title_links.h"
#include "eklo_book/editor/wud_text/emphasis.h"
#include "eklo_book/editor/wud_text/series_pages.h"
#include "eklo_book/editor/wud_text/task_answer_labels.h"
#include "eklo_book/editor/wud_text/text_regex.h"
#include "eklo_book/editor/wud_text/vantor_layout.h"
#include "eklo_book/styles/diagram_styles.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QJsonArray>

namespace eklo::book::editor::wud_text {

namespace dp = diagram_profiles;
namespace pts = pdf_text_structure;
namespace cp = caption_placement;

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.wud_text.import"));
    return logger;
}

// Works in two passes, where the first produces input for the second: "ход 4. 17" becomes "ход
// ч.17" and then "ход ●17".
QString normalize_piece(const QString &piece) {
    QString value = piece;
    {
        // A 4 is taken for the letter ч only after "Д." with a number or after one of the listed
        // words, and only if a further number follows. Elsewhere "4. 17" stays as it is.
        const QRegularExpression &ocr_black = rx(
            QStringLiteral(
                "(?<!\\w)(Д\\.\\s*\\d+\\s*\\.\\s*|(?:ход|судзи|играть|сыграть)\\s+)4\\.\\s*(\\d+)(?!\\w)(?![.]\\d)"),
            true);
        QString out;
        qsizetype at = 0;
        for (auto it = ocr_black.globalMatch(value); it.hasNext();) {
            const auto m = it.next();
            out += value.mid(at, m.capturedStart() - at) + m.captured(1) + QStringLiteral("ч.") + m.captured(2);
            at = m.capturedEnd();
        }
        value = out + value.mid(at);
    }
    const QString blank = QStringLiteral("[ \\x{00A0}]*");
    const QString capital = QStringLiteral("(?-i:[A-ZА-ЯЁІЇЄҐ])");
    // The letter may touch its number or be parted from it by a full stop, with blanks allowed
    // only around that stop: "б5" and "б. 5" match, "б 5" does not. Emphasis around the number
    // must close with the mark that opened it. The letter form accepts capitals only, even though
    // the rest ignores case.
    const QRegularExpression &colour = rx(
        QStringLiteral(
            "(?<![\\w./\\\\])(?<letter>[бч])(?:%1\\.%1)?(?<ref>(?:\\d+|%2)(?!\\w)|(?<mark>\\*{1,3}|_{1,3})(?![*_])"
            "%1(?:\\d+|%2)%1\\k<mark>(?![*_\\w]))")
            .arg(blank, capital),
        true);
    QString out;
    qsizetype at = 0;
    for (auto it = colour.globalMatch(value); it.hasNext();) {
        const auto m = it.next();
        const QString letter = m.captured(QStringLiteral("letter")).toLower();
        // The reference is copied with its emphasis marks, so "б.**12**" becomes "○**12**".
        out += value.mid(at, m.capturedStart() - at) +
               (letter == QStringLiteral("б") ? QStringLiteral("○") : QStringLiteral("●")) +
               m.captured(QStringLiteral("ref"));
        at = m.capturedEnd();
    }
    return out + value.mid(at);
}

std::optional<QJsonObject> scope_of(const std::optional<QJsonObject> &profile, int page) {
    if (!profile) return std::nullopt;
    return dp::effective(*profile, page);
}

// Makes every diagram type except the manual ones insert all its links, both in the book-wide list
// and in the lists of single chapters. It works on a copy, so the caller's profile keeps its own
// insertion settings.
QJsonObject with_insertion_all(QJsonObject profile) {
    const auto fix = [](QJsonArray types) {
        for (qsizetype i = 0; i < types.size(); ++i) {
            QJsonObject type = types[i].toObject();
            if (type.value(QStringLiteral("insertion")).toString() != QStringLiteral("manual"))
                type[QStringLiteral("insertion")] = QStringLiteral("all");
            // QJsonArray hands out values, not references, so the changed object has to be written
            // back.
            types[i] = type;
        }
        return types;
    };
    profile[QStringLiteral("types")] = fix(profile.value(QStringLiteral("types")).toArray());
    QJsonArray chapters = profile.value(QStringLiteral("chapters")).toArray();
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        QJsonObject chapter = chapters[i].toObject();
        if (chapter.contains(QStringLiteral("types")))
            chapter[QStringLiteral("types")] = fix(chapter.value(QStringLiteral("types")).toArray());
        chapters[i] = chapter;
    }
    // Written only when the profile had chapters, so that no empty list is added to a profile
    // without them.
    if (profile.contains(QStringLiteral("chapters"))) profile[QStringLiteral("chapters")] = chapters;
    return profile;
}

} // namespace

// The field wins over the book's primary language, and "ru" is used when both are blank. Blanks
// and case do not matter: " EN " is checked as "en". A value outside IMPORT_LANGUAGES throws,
// including one that came from the book.
QString text_import_language(const QString &field, const QString &primary_language) {
    QString language = field.trimmed().toLower();
    if (language.isEmpty()) language = primary_language.trimmed().toLower();
    if (language.isEmpty()) language = QStringLiteral("ru");
    if (!IMPORT_LANGUAGES.contains(language))
        throw core::ValueError(QStringLiteral("Выберите язык текста для импорта."));
    return language;
}

// Text between @ signs, web addresses and inline code are copied unchanged, because a letter and
// number inside them may be part of a token or path. Only the stretches between them go through
// normalize_piece.
QString normalize_main_text_stone_references(const QString &text) {
    const QRegularExpression &protect = rx(QStringLiteral("(@[^@\\n]+@|https?://\\S+|`[^`\\n]*`)"));
    QString out;
    qsizetype at = 0;
    for (auto it = protect.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += normalize_piece(text.mid(at, m.capturedStart() - at)) + m.captured();
        at = m.capturedEnd();
    }
    return out + normalize_piece(text.mid(at));
}

// If several rows exist for the same page, the one with the lowest id is used each time, so
// repeated imports reach the same row. The insert does not commit; that is left to the caller.
qint64 get_or_create_book_page(Cursor &cursor, const std::optional<DatabaseConfig> &config, qint64 book_id,
                               int page_number) {
    const QString pages = _dgr_table_name(config, QStringLiteral("book_pages"));
    const QString ph = _dgr_placeholder(config);
    cursor.execute(QStringLiteral("SELECT page_id FROM %1 WHERE book_id = %2 AND page_number = %2 ORDER BY page_id")
                       .arg(pages, ph),
                   {book_id, page_number});
    if (const auto row = cursor.fetchone()) return (*row)[0].toLongLong();
    // PostgreSQL returns the new id from the INSERT itself, while the other database types are
    // asked for the cursor's last row id.
    if (_viewer_db_type_value(config) == QStringLiteral("postgresql")) {
        cursor.execute(
            QStringLiteral("INSERT INTO %1 (book_id, page_number) VALUES (%2, %2) RETURNING page_id").arg(pages, ph),
            {book_id, page_number});
        return (*cursor.fetchone())[0].toLongLong();
    }
    cursor.execute(QStringLiteral("INSERT INTO %1 (book_id, page_number) VALUES (%2, %2)").arg(pages, ph),
                   {book_id, page_number});
    return cursor.lastrowid().toLongLong();
}

// The column name is part of the statement text, since SQL can bind values but not identifiers. A
// missing row and a NULL text both give a null string, so the caller cannot tell them apart.
QString get_page_translation_text(Cursor &cursor, const std::optional<DatabaseConfig> &config, const QString &column,
                                  qint64 page_id, const QString &language) {
    cursor.execute(
        QStringLiteral("SELECT %1 FROM %2 WHERE page_id = %3 AND language = %3")
            .arg(column, _dgr_table_name(config, QStringLiteral("page_translations")), _dgr_placeholder(config)),
        {page_id, language});
    const auto row = cursor.fetchone();
    return row && !(*row)[0].isNull() ? (*row)[0].toString() : QString();
}

// Looks up the row first and updates it by its id, so other columns of an existing translation
// keep their values. A row is inserted only when the page has none in this language.
void save_page_translation_text(Cursor &cursor, const std::optional<DatabaseConfig> &config, const QString &column,
                                qint64 page_id, const QString &language, const QString &text) {
    const QString table = _dgr_table_name(config, QStringLiteral("page_translations"));
    const QString ph = _dgr_placeholder(config);
    cursor.execute(
        QStringLiteral("SELECT page_translation_id FROM %1 WHERE page_id = %2 AND language = %2").arg(table, ph),
        {page_id, language});
    if (const auto row = cursor.fetchone()) {
        cursor.execute(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE page_translation_id = %3").arg(table, column, ph),
                       {text, (*row)[0]});
        return;
    }
    cursor.execute(QStringLiteral("INSERT INTO %1 (page_id, language, %2) VALUES (%3, %3, %3)").arg(table, column, ph),
                   {page_id, language, text});
}

// Every way of not finding a language ends in "ru": no book id, no books table, no row, a blank
// value or a database error. The error is logged at debug level only, so callers need no handling
// of their own.
QString get_book_primary_language(const ConnectionPtr &connection, const std::optional<DatabaseConfig> &config,
                                  std::optional<qint64> book_id) {
    if (!book_id) return QStringLiteral("ru");
    try {
        Cursor cursor(connection);
        if (!_viewer_table_exists(cursor, QStringLiteral("books"), config)) return QStringLiteral("ru");
        cursor.execute(QStringLiteral("SELECT primary_language FROM %1 WHERE book_id = %2")
                           .arg(_dgr_table_name(config, QStringLiteral("books")), _dgr_placeholder(config)),
                       {*book_id});
        const auto row = cursor.fetchone();
        const QString value = row ? (*row)[0].toString().trimmed().toLower() : QString();
        return value.isEmpty() ? QStringLiteral("ru") : value;
    } catch (const std::exception &error) {
        log().debug(QStringLiteral("Primary language unavailable: %1").arg(QString::fromUtf8(error.what())));
        return QStringLiteral("ru");
    }
}

QString resolve_page_translation_content_column(const ConnectionPtr &connection,
                                                const std::optional<DatabaseConfig> &config) {
    try {
        // Without a configuration an empty schema name is passed. A DatabaseError from the lookup
        // is turned into a RuntimeError with a message that names the table.
        return page_text_column(connection, config ? _viewer_pg_schema(config) : QString());
    } catch (const core::DatabaseError &) {
        throw core::RuntimeError(QStringLiteral("Cannot find content column in page_translations"));
    }
}

// Saves one text per entry and returns the counts of pages, links and labels. Any exception inside
// the page loop leaves before the commit, so a problem on one page ends the import for all of
// them.
ImportCounts write_extra_text_blocks_to_db(const ConnectionPtr &connection, const std::optional<DatabaseConfig> &config,
                                           const QList<std::pair<int, QString>> &page_entries, const QString &language,
                                           const ImportOptions &options, const ImportWindow &window) {
    const std::optional<QJsonObject> &style = window.style_profile;
    // Holds the profile used for linking, which may differ from the window's style profile. The
    // style profile is taken when titles are to be linked; otherwise extra text links fall back to
    // the default profile if a book id is known. Both are ruled out for uncaptioned diagrams.
    std::optional<QJsonObject> linking;
    if (options.link_diagram_titles && !options.uncaptioned_diagrams) linking = style;
    if (!linking && options.extra_text_diagram_links && !options.uncaptioned_diagrams && window.book_id > 0)
        linking = dp::defaults();
    // The check comes after the fallback, so a disabled style profile switches profile linking off
    // and is not replaced by the defaults.
    if (linking && !linking->value(QStringLiteral("enabled")).toBool(true)) linking.reset();
    if (linking) linking = with_insertion_all(*linking);
    const std::optional<QVariantMap> style_map = style ? std::optional<QVariantMap>(style->toVariantMap())
                                                       : std::nullopt;

    ImportCounts counts;
    QStringList issues;
    QList<std::pair<int, QString>> written;
    {
        Cursor cursor(connection);
        if (!_viewer_table_exists(cursor, QStringLiteral("book_pages"), config))
            throw core::DatabaseError(QStringLiteral("Table book_pages was not found."));
        if (!_viewer_table_exists(cursor, QStringLiteral("page_translations"), config))
            throw core::DatabaseError(QStringLiteral("Table page_translations was not found."));
        const QString column = resolve_page_translation_content_column(connection, config);
        const std::optional<SeriesRanges> &series = options.series_main_text_structure;
        const int tasks_start = series ? series->problems_start : 0;
        // Zero means the usual cycle of 4, and smaller values are raised to 2 so that a cycle has
        // at least one task page and one answer page: 0 gives 4, 1 gives 2, 3 stays 3.
        const int cycle = series ? std::max(2, series->problem_cycle ? series->problem_cycle : 4) : 4;
        std::optional<QString> running_colour; // the first-move colour carried from page to page
        Transaction transaction(connection);
        for (const auto &page_entry : page_entries) {
            // A named copy: lambdas below capture the page number.
            const int page = page_entry.first;
            const QString &entry = page_entry.second;
            const qint64 page_id = get_or_create_book_page(cursor, config, window.book_id, page);
            const std::optional<QJsonObject> style_scope = scope_of(style, page);
            const std::optional<QJsonObject> link_scope = scope_of(linking, page);
            // The page's part of a series and its rules.
            const SeriesPart part = series_main_text_part(page, series);
            const bool in_tasks = part == SeriesPart::TasksAndAnswers;
            const bool in_games = part == SeriesPart::Games;
            // The first page of each cycle holds tasks and the rest hold answers. With a start of
            // 101 and a cycle of 4, pages 101 and 105 are task pages, and 102 to 104 are answer
            // pages.
            const bool series_task_page = in_tasks && (page - tasks_start) % cycle == 0;
            const bool book34 = options.separate_task_answers && page >= 43 && page <= 98;
            bool task_labels = options.generate_task_labels, answer_labels = options.generate_answer_labels;
            bool simple = options.simple_task_answer_structure;
            std::optional<QStringList> patterns; // the diagram-title pattern
            bool ensure_all = false;
            if (options.extra_text_diagram_links) {
                patterns = QStringList{DIAGRAM_TITLE_PATTERN};
                ensure_all = true;
            }
            // The branches are ordered by priority: a series page ignores the book34 range even
            // when its number lies between 43 and 98. On a series page only one kind of label can
            // remain, tasks on the first page of a cycle and answers on the others.
            if (in_tasks) {
                task_labels = task_labels && series_task_page;
                answer_labels = answer_labels && !series_task_page;
                simple = false;
                patterns = QStringList();
            } else if (in_games) {
                task_labels = answer_labels = simple = false;
                patterns = QStringList{FIGURE_TITLE_PATTERN, DIAGRAM_TITLE_PATTERN};
                ensure_all = true;
            } else if (book34) {
                task_labels = answer_labels = simple = false;
                patterns = QStringList();
                ensure_all = false;
            }
            // Profile linking connects the diagrams itself, so generated labels are switched off
            // here for every kind of page.
            if (linking) task_labels = answer_labels = false;
            SectionRules rules;
            rules.simple_structure = simple;
            if (in_tasks) {
                rules.structured_start_page = tasks_start;
                rules.structured_page_cycle = cycle;
            }
            const LabelPage label_page{window.book_id, page, page_id, language};
            std::unique_ptr<caption_ocr::CaptionPage> printed;
            bool printed_read = false;
            // Opens the printed page on first use and at most once per entry. The flag is set even
            // if opening failed, so a null result is remembered and not tried again; callers must
            // check for null.
            const auto printed_page = [&]() -> const caption_ocr::CaptionPage * {
                if (!printed_read && window.open_page) printed = window.open_page(page);
                printed_read = true;
                return printed.get();
            };
            QString content = entry;
            // In the simple structure even pages carry the answers, and their content may be
            // rebuilt from the printed lines. Each line becomes a block line with one span, which
            // has the text and box but no font. If the PDF page is not available, dict stays
            // empty, and if no rebuilt text comes back, the entry's content is kept.
            if (simple && page % 2 == 0) {
                std::optional<PdfPageDict> dict;
                if (const caption_ocr::CaptionPage *source = printed_page()) {
                    dict = PdfPageDict{source->size().width(), source->size().height(), {}};
                    PdfTextBlock block;
                    for (const caption_ocr::PageTextLine &line : source->lines())
                        block.lines << PdfTextLine{line.box, {PdfTextSpan{line.text, {}, 0, 0, line.box, {}}}};
                    dict->blocks << block;
                }
                if (const auto rebuilt = build_simple_structure_answer_content(cursor, config, label_page, dict))
                    content = *rebuilt;
            }
            if (in_games) content = normalize_series_figure_headings(content);
            if ((options.generate_task_labels || options.generate_answer_labels) && !series && !book34 && !linking) {
                // A colour found on this page replaces the carried one. Only when none is known
                // yet is the stored text searched, so a page without a colour of its own takes
                // over that of the pages before it.
                if (const auto colour = vantor_first_move_colour(content)) running_colour = colour;
                if (!running_colour)
                    running_colour = stored_vantor_first_move_colour(cursor, config, column, window.book_id, page,
                                                                     language);
                const auto [formatted, links] = format_vantor_main_text(cursor, config, page_id, content,
                                                                        running_colour);
                content = formatted;
                // A second extraction with a layout made for task grids is tried only if the
                // content looks interleaved. An empty result is ignored, so a failed attempt
                // cannot wipe the page.
                counts.diagram_links += links;
            } else if (window.reextract && series_task_page && series_task_content_is_interleaved(content)) {
                if (const QString again = window.reextract(page, QStringLiteral("problem_grid")); !again.isEmpty())
                    content = again;
            } else if (window.reextract && in_tasks && !series_task_page &&
                       (series_answer_content_is_scrambled(content) ||
                        series_answer_caption_count(content) < page_diagram_link_count(cursor, config, page_id))) {
                if (const QString again = window.reextract(page, QStringLiteral("problem_answer")); !again.isEmpty())
                    content = again;
            }
            // Read before anything is saved, because the heading merge, the change check, the
            // linking and both preserve steps below all compare against the earlier text.
            const QString stored = get_page_translation_text(cursor, config, column, page_id, language);
            const QList<Heading> toc = toc_headings_for_page(cursor, config, window.book_id, page, language);
            QString text = merge_existing_page_heading(stored, content, toc);
            bool fresh = false;
            if (window.take_fresh_page) {
                // An error here counts as not fresh and does not stop the import; the material
                // check below then still has its say.
                try {
                    fresh = window.take_fresh_page(page);
                } catch (const std::exception &) {
                    log().debug(QStringLiteral("Fresh-page state unavailable"));
                }
            }
            bool changed = fresh;
            if (!changed && window.material_changed) changed = window.material_changed(page, stored, language);
            // Reviewed text is kept only if the window asks for it and the page has not changed.
            // Fresh or changed material therefore replaces the stored wording.
            const bool preserve = window.preserve.value_or(false) && !changed;
            if (preserve) text = pts::preserve_reviewed(text, stored);
            if (options.normalize_stone_references) text = normalize_main_text_stone_references(text);
            if (book34 && !linking) {
                const caption_ocr::CaptionPage *source = printed_page();
                // Unlike the other uses of the printed page, this one cannot go on without it, so
                // the import stops with an error that names the page.
                if (!source)
                    throw core::RuntimeError(
                        QStringLiteral("Page %1: the book PDF could not be opened for its caption links.").arg(page));
                QList<Book34Box> boxes;
                for (const GridBox &b : diagram_grid_boxes_for_page(cursor, config, page_id))
                    boxes.append({b.position, b.box});
                const int links = page_diagram_link_count(cursor, config, page_id);
                // Pages up to 59 are linked by task caption positions, later ones by a map of
                // answer captions to boxes. Both need the printed lines and the grid boxes of the
                // page.
                const auto [linked,
                            added] = page <= 59
                                         ? link_book34_captions(
                                               text, links, true,
                                               book34_task_caption_positions(source->lines(), boxes, page))
                                         : link_book34_captions(text, links, false, std::nullopt,
                                                                map_book34_answer_captions(source->lines(), boxes));
                text = linked;
                counts.diagram_links += added;
            }
            // One of three ways of linking is used: by heading order for uncaptioned diagrams, by
            // profile when linking is set, and otherwise by the first mention of each diagram
            // title.
            if (options.link_diagram_titles) {
                if (options.uncaptioned_diagrams) {
                    // Each board has a heading line of its own: frames and headings pair in page order.
                    QList<int> positions;
                    for (const caption_ocr::Frame &frame : profile_frames_for_page(cursor, config, page_id))
                        positions << frame.position;
                    const std::unique_ptr<book_text_styles::DiagramVocabulary> vocabulary =
                        book_text_styles::diagram_vocabulary(style_map);
                    const std::shared_ptr<const book_text_styles::CaptionScope> scope = vocabulary->enabled()
                                                                                            ? vocabulary->scope(page)
                                                                                            : nullptr;
                    const uncaptioned_headings::LinkedText result = uncaptioned_headings::link_headings(text, positions,
                                                                                                        scope.get());
                    text = result.text;
                    counts.diagram_links += result.added;
                } else if (linking) {
                    const QList<caption_ocr::Frame> frames = profile_frames_for_page(cursor, config, page_id);
                    const ProfileLinkResult result = link_profile_diagrams(text, *linking, page, frames, printed_page(),
                                                                           true, stored,
                                                                           window.before_links.value_or(false));
                    text = result.text;
                    counts.diagram_links += result.added;
                    // Issues are collected with their page number and shown after the commit, so
                    // that a message window cannot hold up the open transaction.
                    for (const QString &issue : result.issues)
                        issues << QStringLiteral("PDF %1: %2").arg(page).arg(issue);
                } else {
                    CaptionPositions positions;
                    if (ensure_all) {
                        const QList<GridBox> boxes = diagram_grid_boxes_for_page(cursor, config, page_id);
                        // The call in the condition also fills printed, which the loop then uses
                        // directly. Without boxes or without a PDF page, positions stays empty and
                        // the titles are linked without them.
                        if (!boxes.isEmpty() && printed_page()) {
                            PdfPageDict dict;
                            PdfTextBlock block;
                            for (const caption_ocr::PageTextLine &line : printed->lines())
                                block.lines << PdfTextLine{line.box, {PdfTextSpan{line.text, {}, 0, 0, line.box, {}}}};
                            dict.blocks << block;
                            positions = diagram_caption_positions(dict, boxes);
                        }
                    }
                    const auto [linked, added] = link_first_diagram_title_mentions(
                        text, page_diagram_link_count(cursor, config, page_id), patterns, ensure_all, positions);
                    text = linked;
                    counts.diagram_links += added;
                }
                QString condition = (page % 2 ? options.odd_page_task_condition : options.even_page_task_condition)
                                        .trimmed();
                // On a series task page this replaces the odd or even condition entirely, even
                // when the series condition is blank and so inserts nothing.
                if (series_task_page) condition = options.series_task_condition.trimmed();
                std::optional<int> section_start;
                if (task_labels && !condition.isEmpty())
                    section_start = task_section_start_page(cursor, config, label_page, rules);
                // The prose test reads content, not text, because text already holds merged
                // headings and new links. The last test keeps a repeated import from inserting the
                // same condition twice.
                if (task_labels && !condition.isEmpty() && section_start &&
                    page_diagram_link_count(cursor, config, page_id) > 0 &&
                    is_task_page_without_prose(
                        content, task_section_heading_titles(cursor, config, window.book_id, *section_start)) &&
                    !text.contains(condition))
                    text = insert_task_condition_before_diagram_links(text, condition);
                // Labels are built only if the steps above left the text without diagram links, so
                // a diagram is not linked by its title and again by a label.
                if (task_labels && !text_has_diagram_links(text)) {
                    QList<int> printed_numbers;
                    if (series_task_page)
                        if (const caption_ocr::CaptionPage *source = printed_page())
                            printed_numbers = task_diagram_numbers_for_page(
                                source->lines(), diagram_grid_boxes_for_page(cursor, config, page_id));
                    const auto [labels, made] = build_task_diagram_labels(cursor, config, label_page, rules,
                                                                          printed_numbers);
                    if (made > 0 && series_task_page) {
                        text = insert_series_task_diagram_links(text, labels, language);
                        counts.task_labels += made;
                    } else if (made > 0) {
                        QString trimmed = text;
                        while (!trimmed.isEmpty() && trimmed.back().isSpace()) trimmed.chop(1);
                        // The labels follow the prose after one blank line. An empty page starts
                        // with the labels directly, without blank lines above them.
                        text = (trimmed.isEmpty() ? QString() : trimmed + QStringLiteral("\n\n")) + labels + u'\n';
                        counts.task_labels += made;
                    }
                }
                if (answer_labels) {
                    const auto [labelled, made] = insert_answer_diagram_labels(cursor, config, label_page, text, rules);
                    text = labelled;
                    counts.answer_labels += made;
                }
            }
            text = merge_adjacent_emphasis(text);
            text = cp::caption_line_breaks(text, link_scope, !window.title_limit.has_value());
            if (window.title_limit) text = cp::limit_diagram_caption_titles(text, style_scope, *window.title_limit);
            // The window's setting is the default, and a value given in the options overrides it
            // in either direction.
            bool outside = window.caption_outside.value_or(false);
            if (options.diagram_caption_outside_override) outside = *options.diagram_caption_outside_override;
            if (window.first_mention) text = cp::keep_first_diagram_link(text);
            if (options.extra_text_diagram_links && !options.uncaptioned_diagrams &&
                window.before_links.value_or(false))
                text = pts::paragraph_diagram_links(text, style_scope, window.title_limit.value_or(40));
            // Emphasis is merged a second time because this move runs after the first merge and
            // changes what stands next to each caption.
            if (outside) text = merge_adjacent_emphasis(cp::move_captions_outside_tokens(text));
            text = book_text_styles::assign_diagram_styles(text, style_map, page);
            // Repeated on purpose: linking, line breaks and styles have altered the text since the
            // first call.
            if (preserve) text = pts::preserve_reviewed(text, stored);
            // Without either setting the captions stay where they are; the false that outside
            // starts with is then no instruction to move them.
            if (window.caption_outside || options.diagram_caption_outside_override)
                text = cp::format_caption_placement(text, outside, style_scope, window.title_limit.value_or(40));
            text = pts::remove_leading_caption_repeats(text, style_scope);
            // The material hooks come late, so they see links and styles in their final places.
            // The styles hook is also told whether the page changed.
            if (window.material_caption_policy) text = window.material_caption_policy(text, page);
            if (window.material_styles) text = window.material_styles(text, page, changed);
            if (window.clear_words.value_or(false)) text = pts::clear_heading_word_formatting(text);
            save_page_translation_text(cursor, config, column, page_id, language, text);
            written.append({page, text});
            ++counts.pages;
        }
        // Reached only after the last page has been saved; until then none of the pages is
        // committed.
        transaction.commit();
    }
    // Only Russian text feeds the working source. The database is already committed here, so a
    // failure is logged as an error and the counts are still returned.
    if (language == QStringLiteral("ru") && window.update_working) {
        try {
            window.update_working(written);
        } catch (const std::exception &error) {
            log().error(QStringLiteral("Book text was committed, but the local working source could not be updated: %1")
                            .arg(QString::fromUtf8(error.what())));
        }
    }
    if (window.refresh_text_window) {
        try {
            window.refresh_text_window(language);
        } catch (const std::exception &error) {
            log().warning(
                QStringLiteral("[WUD_BOOK_GENERATOR] Failed to refresh text window after extra text write: %1")
                    .arg(QString::fromUtf8(error.what())));
        }
    }
    // Like the other callbacks, this one may fail without spoiling the result, since the texts are
    // already stored.
    if (!issues.isEmpty() && window.show_issues) {
        try {
            window.show_issues(issues);
        } catch (const std::exception &error) {
            log().warning(QString::fromUtf8(error.what()));
        }
    }
    return counts;
}

} // namespace eklo::book::editor::wud_text
