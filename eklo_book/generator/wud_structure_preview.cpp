// The structured modes' side of the "2. Text" tab: the page texts and the checked blocks of a
// range, the scheme dialog for the range, the positions profile preset, and the structure review
// opened over the range's frames with the generator's language and page-text writer.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/database_selector.h"
#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"
#include "eklo_book/editor/pdf/pdf_page_dict.h"
#include "eklo_book/editor/profiles/diagram_profile_store.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/profiles/position_variant_text.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/slots/structured_task_links.h"
#include "eklo_book/editor/wud_text/material_headings.h"
#include "eklo_book/editor/wud_text/page_extraction.h"
#include "eklo_book/editor/wud_text/page_text_import.h"
#include "eklo_book/editor/wud_text/structure_review.h"
#include "eklo_book/editor/wud_text/text_cleaning.h"
#include "eklo_book/editor/wud_text/text_file_editor.h"
#include "eklo_book/generator/material_structure_panels.h"
#include "eklo_book/generator/scheme_dialog.h"
#include "eklo_book/generator/structure_review_window.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>

#include <memory>

namespace eklo::book::generator {

namespace {

namespace sr = editor::structure_review;
namespace stl = editor::structured_task_links;
namespace bms = editor::book_material_structure;
namespace wt = editor::wud_text;

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.generator.structure_preview"));
    return logger;
}

// A checkbox that was never built gives the fallback, which callers take from the stored setting
// or a fixed default; a box that exists wins with its live state.
bool checked(const QCheckBox *box, bool fallback) { return box ? box->isChecked() : fallback; }

// The PDF of the range, opened once for the analyses; a password the viewer does not know refuses.
std::unique_ptr<editor::PdfDictReader> open_pdf(const QString &path, const QString &password) {
    // An empty or vanished path yields null rather than an error, so callers must test the reader
    // and go on without a PDF.
    if (path.isEmpty() || !QFileInfo::exists(path)) return nullptr;
    try {
        return std::make_unique<editor::PdfDictReader>(path, password);
    } catch (const std::exception &error) {
        // The password case is recognised by the word in the exception's text, whatever its letter
        // case. Any other failure is rethrown unchanged, so callers see a ValueError only for the
        // password.
        if (QString::fromUtf8(error.what()).contains(QStringLiteral("password"), Qt::CaseInsensitive))
            throw core::ValueError(QStringLiteral("Не удалось открыть PDF: нужен пароль."));
        throw;
    }
}

using CaptionPages = std::map<int, std::unique_ptr<editor::caption_ocr::CaptionPage>>;

// The printed pages of the PDF, each opened once when an analysis first asks for it.
std::function<const editor::caption_ocr::CaptionPage *(int page)>
caption_pages(const QString &pdf_path, const QString &password, int page_count) {
    // The cache sits behind a shared pointer because std::function needs a copyable callable and a
    // map of unique_ptr is not copyable. All copies of the returned function therefore share one
    // cache, and the page pointers it hands out stay valid while at least one copy lives.
    auto printed = std::make_shared<CaptionPages>();
    return [printed, pdf_path, password, page_count](int page) -> const editor::caption_ocr::CaptionPage * {
        // Pages count from 1. A page_count of 0, which callers pass when no PDF could be opened,
        // makes every request answer null without touching the path.
        if (page < 1 || page > page_count) return nullptr;
        auto found = printed->find(page);
        // Whatever the opening returns is stored, a null pointer included, so a page is not tried
        // twice through the same cache. An exception stores nothing, and the next request for that
        // page tries again.
        if (found == printed->end())
            found = printed->emplace(page, wt::open_caption_page(pdf_path, password, page)).first;
        return found->second.get();
    };
}

// The positions mode's geometric assignment of bases and variations over the printed pages.
std::function<QStringList(QList<sr::RelationRecord> &)>
position_assignment(const QJsonObject &profile,
                    const std::function<position_variant_text::PositionOptions(int page)> &options,
                    const std::function<const editor::caption_ocr::CaptionPage *(int page)> &printed) {
    namespace pvt = position_variant_text;
    // All inputs are captured by value because the function is kept and run later, after its
    // creator has returned. The records make a round trip: records to targets, targets to maps for
    // the analysis, then back the same way.
    return [profile, options, printed](QList<sr::RelationRecord> &records) {
        QList<QVariantMap> maps;
        for (const editor::BookTarget &target : sr::analysis_targets(records)) maps.append(target.to_map());
        pvt::RangePages pages;
        pages.page = [printed](int page) {
            pvt::PositionPage position_page;
            position_page.number = page;
            // A page without a printed source keeps its number but has no rows, so the analysis
            // receives an empty page instead of a null.
            if (const editor::caption_ocr::CaptionPage *source = printed ? printed(page) : nullptr) {
                position_page.size = source->size();
                for (const editor::caption_ocr::PageTextLine &line : source->lines())
                    position_page.rows.append({line.box, line.text});
            }
            return position_page;
        };
        pages.scope = [profile](int page) { return editor::diagram_profiles::effective(profile, page); };
        pages.options = options;
        pages.sources = [](int) { return pvt::AssignmentSources{}; };
        const QStringList issues = pvt::analyze_records(maps, pages);
        // The same maps that went into analyze_records are read back here, which is how its result
        // reaches the records. The caller's list is replaced as a whole, so references to its old
        // elements must not be kept across the call.
        QList<editor::BookTarget> targets;
        for (const QVariantMap &map : maps) targets.append(editor::BookTarget::from_map(map));
        records = sr::analysed_records(targets);
        return issues;
    };
}

// The tasks that the saved Russian texts of the pages before `first` link to their frames.
QList<editor::BookTarget> tasks_before_range(const sr::ReviewDatabase &database, int first) {
    // Loads pages 1 to first - 1, so the caller asks only when first is above 1. With first = 20
    // the frames of pages 1 to 19 are candidates.
    const sr::Frames frames = sr::load_frames(database, 1, first - 1);
    QList<editor::BookTarget> targets;
    for (auto page = frames.cbegin(); page != frames.cend(); ++page)
        for (const sr::Frame &frame : page.value()) {
            editor::BookTarget target;
            target.page = page.key();
            target.position = frame.position;
            target.link_id = frame.link_id;
            target.diagram_id = frame.diagram_id;
            for (size_t i = 0; i < 4; ++i) target.box[i] = frame.box[i];
            targets.append(target);
        }
    // Without frames there is nothing a text could link to, so the function leaves before it opens
    // a connection.
    if (targets.isEmpty()) return {};
    ConnectionPtr connection = database.connect();
    QMap<int, QString> texts;
    // The connection is closed by hand on both ways out: the handler closes it and rethrows, the
    // normal path closes it before the texts are parsed. A new early return inside this block
    // would have to close it too.
    try {
        const QString column = wt::resolve_page_translation_content_column(connection, database.config);
        Cursor cursor(connection);
        // Table and column names are joined into the statement because placeholders can bind
        // values only; the book and the page limit are bound. The strict comparison keeps the
        // first page of the range itself out.
        cursor.execute(
            "SELECT p.page_number, t." + column + " FROM " +
                _dgr_table_name(database.config, QStringLiteral("book_pages")) + " p JOIN " +
                _dgr_table_name(database.config, QStringLiteral("page_translations")) +
                " t ON t.page_id = p.page_id WHERE p.book_id = ? AND p.page_number < ? AND t.language = 'ru'",
            {database.book_id, first});
        for (const Row &row : cursor.fetchall()) texts.insert(row[0].toInt(), row[1].toString());
    } catch (...) {
        connection->close();
        throw;
    }
    connection->close();
    return stl::tasks_from_book_text(texts, targets);
}

} // namespace

// Fills the range from three sources in falling priority: the chosen main text file, the book's
// working text, then the plain text of the PDF. A later source adds only pages still missing. For
// pages 10 to 12 with 10 in the file and 11 in the working text, only 12 is read from the PDF. A
// page that no source has stays absent from the map.
QMap<int, QString> WUDBookGeneratorWindow::_structured_page_texts(int first, int last) const {
    QMap<int, QString> texts;
    if (!main_text_file_var.isEmpty() && QFileInfo::exists(main_text_file_var))
        for (const auto &[page, text] : wt::parse_extra_text_blocks(wt::read_utf8(main_text_file_var)))
            if (page >= first && page <= last && !texts.contains(page)) texts.insert(page, text);
    bool missing = false;
    // The scan ends at the first gap, since one missing page is enough reason to consult the next
    // source.
    for (int page = first; page <= last && !missing; ++page) missing = !texts.contains(page);
    if (!missing) return texts;
    // The working text is optional here: its failure is logged and the PDF still gets its turn.
    // Errors from the PDF further down are not caught and reach the caller, the password message
    // among them.
    try {
        const QMap<int, QString> source = book_text_source().source_pages();
        // The map is ordered by page, so the walk starts at the first key not below the range and
        // can stop at the first key above it.
        for (auto it = source.lowerBound(first); it != source.end() && it.key() <= last; ++it)
            if (!texts.contains(it.key())) texts.insert(it.key(), it.value());
    } catch (const std::exception &error) {
        log().warning(
            QStringLiteral("[StructuredText] Working text unavailable: %1").arg(QString::fromUtf8(error.what())));
    }
    missing = false;
    for (int page = first; page <= last && !missing; ++page) missing = !texts.contains(page);
    if (!missing) return texts;
    const std::unique_ptr<editor::PdfDictReader> pdf = open_pdf(
        pdf_path_var ? pdf_path_var->text().trimmed() : viewer_.pdf_path,
        viewer_.pdf_password ? viewer_.pdf_password() : QString());
    if (!pdf) return texts;
    // The range may run past the document, hence the cap at its page count. Book pages count from
    // 1 and the reader's from 0, so page 12 is read with index 11.
    for (int page = first; page <= std::min(last, pdf->page_count()); ++page)
        if (!texts.contains(page)) texts.insert(page, pdf->plain_text(page - 1).trimmed());
    return texts;
}

QList<std::pair<int, QString>> WUDBookGeneratorWindow::_structured_source_entries(const QString &path, int first,
                                                                                  int last) const {
    // The text stays unset when there is no file, which lets source_entries tell a missing file
    // from an empty one.
    std::optional<QString> text;
    if (!path.isEmpty() && QFileInfo::exists(path)) text = wt::read_utf8(path);
    const bool working = viewer_.is_working_source && !path.isEmpty() && viewer_.is_working_source(path);
    QList<std::pair<int, QString>> blocks = sr::source_entries(text, QFileInfo(path).fileName(), working, first, last);
    const editor::material_headings::MaterialOwner material = material_owner();
    // The loop binds by reference, so each body is replaced in place by its prepared form while
    // the page numbers and the order of the blocks stay as they were.
    for (auto &[page, body] : blocks) body = editor::material_headings::prepare(material, body, page);
    return blocks;
}

// Serves two uses. With a callback the dialog hands the edited scheme to the caller; without one
// it edits the scheme of the main text range and stores it. A scheme passed in takes precedence
// over the window's current one.
SchemeDialog *WUDBookGeneratorWindow::scheme_dialog(const std::optional<QJsonObject> &scheme,
                                                    std::function<void(const QJsonObject &)> on_save) {
    const std::optional<QJsonObject> edited = scheme ? scheme : structured_scheme;
    // Must be read before on_save receives its default below, because after that the function is
    // no longer empty and the two uses could not be told apart.
    const bool for_range = !on_save;
    if (for_range)
        on_save = [this](const QJsonObject &copy) {
            // The range is read when the user saves, not when the dialog opens, so the scheme is
            // remembered for the range set at that moment.
            const auto [first, last] = _main_text_range();
            if (first <= 0 || last <= 0) throw core::ValueError(QStringLiteral("Page numbers must be positive."));
            if (!viewer_.settings_manager) throw core::RuntimeError(QStringLiteral("No settings store."));
            // The settings are written first and the member changes afterwards; if the store
            // throws, the window keeps its previous scheme.
            editor::page_cycle_scheme::remember(*viewer_.settings_manager, field_book_id(), copy, first, last);
            structured_scheme = copy;
        };
    auto *dialog = new SchemeDialog(this, edited, std::move(on_save), for_range);
    dialog->show();
    return dialog;
}

void WUDBookGeneratorWindow::save_positions_profile() {
    editor::diagram_profile_store::ProfileViewer profiles;
    profiles.book_id = field_book_id();
    profiles.settings_manager = viewer_.settings_manager;
    profiles.document_pages = viewer_.page_count;
    // The check comes before the load, so no profile is read or written without a positive book
    // ID.
    if (profiles.book_id <= 0) throw core::ValueError(QStringLiteral("Book ID is empty."));
    // The preset is applied on top of the book's stored profile, or on the defaults if it has
    // none, and the result replaces what is stored.
    const QJsonObject profile = editor::diagram_profile_store::load(profiles).value_or(
        editor::diagram_profiles::defaults());
    editor::diagram_profile_store::save(profiles, position_variant_text::profile_preset(profile));
    toolkit::dialogs().show_info(this, QStringLiteral("Positions + Variations"),
                                 QStringLiteral("Profile saved: base D1, variations D2."));
}

// Builds a review of the range in a fixed order: frames and profile, mode flags, fresh records,
// the saved plan over them, then the callbacks for inserting and analysing. The preconditions are
// tested first, so a missing book, mode or settings store throws before the database is touched.
StructureReviewWindow *WUDBookGeneratorWindow::structure_preview() {
    const auto [first, last] = _main_text_range();
    const qint64 book_id = field_book_id();
    if (book_id <= 0) throw core::ValueError(QStringLiteral("Book ID is empty."));
    if (structured_mode_var.isEmpty()) throw core::ValueError(QStringLiteral("Choose a structured text mode first."));
    if (!viewer_.settings_manager) throw core::RuntimeError(QStringLiteral("No settings store."));
    sr::Review review;
    // The review carries a way to connect, not an open connection. Code that calls it closes what
    // it got, as tasks_before_range does.
    review.database.connect = [] { return _viewer_open_books_connection().connection; };
    review.database.config = get_active_config();
    review.database.book_id = book_id;
    review.first = first;
    review.last = last;
    review.mode = sr::mode_of(structured_mode_var);
    review.frames = sr::load_frames(review.database, first, last);
    QJsonObject profile = bms::generator_diagram_profile(material_template_owner(), book_diagram_profile())
                              .value_or(editor::diagram_profiles::defaults());

    const BookEditorSettings *settings = viewer_.settings_manager;
    // These flags form a chain: headings from the PDF imply answers by heading, and that implies
    // linking by number. If only the PDF headings box is ticked, all three end up true. Other
    // modes leave the flags at their defaults.
    if (review.mode == sr::Mode::AnswersInARow) {
        review.pdf_headings = checked(pdf_task_headings_var, stl::pdf_task_headings_enabled(settings, book_id));
        const bool by_heading = checked(answers_by_heading_var, stl::answers_by_heading_enabled(settings, book_id));
        // The probe runs only when answers go by heading and PDF headings were not asked for,
        // since otherwise its outcome could not change anything.
        if (!review.pdf_headings && by_heading) {
            // A range whose PDF prints a task heading on any page reads its answers by those headings.
            const std::unique_ptr<editor::PdfDictReader> pdf = open_pdf(
                pdf_path_var ? pdf_path_var->text().trimmed() : viewer_.pdf_path,
                viewer_.pdf_password ? viewer_.pdf_password() : QString());
            // One page with a heading decides for the whole range. For pages 60 to 98 with a
            // heading on 62, the loop reads 60, 61 and 62 and stops. A null reader ends it at once
            // and leaves the flag off.
            for (int page = first; pdf && page <= std::min(last, pdf->page_count()) && !review.pdf_headings; ++page) {
                QList<QRectF> boards;
                for (const sr::Frame &frame : review.frames.value(page))
                    boards.append(QRectF(QPointF(frame.box[0], frame.box[1]), QPointF(frame.box[2], frame.box[3])));
                review.pdf_headings = !stl::pdf_task_headings(pdf->page(page - 1), true, boards).isEmpty();
            }
        }
        review.by_heading = by_heading || review.pdf_headings;
        review.link_by_number = checked(numbered_answers_var, stl::numbered_answers_enabled(settings, book_id)) ||
                                review.by_heading;
        // The profile has to be switched here, before the callbacks below copy it; a later change
        // would not reach the position assignment, the link options or the analysis.
        if (review.link_by_number) profile = wt::solution_profile(profile);
    }

    // Path and password are fixed at this point and copied into the link and analysis callbacks,
    // which therefore stay with this document even if the field is edited while the review is
    // open.
    const QString pdf_path = pdf_path_var ? pdf_path_var->text().trimmed() : viewer_.pdf_path;
    const QString password = viewer_.pdf_password ? viewer_.pdf_password() : QString();
    // The positions mode's layout options of a page: the book's settings, then its template's.
    const bms::MaterialOwner templates = material_template_owner();
    const auto page_options = [settings, book_id, templates](int page) {
        position_variant_text::PositionOptions options = position_variant_text::stored_options(
            [settings](const QString &key) { return settings ? settings->get(key).toVariant() : QVariant(); },
            QStringLiteral("position_variants"), book_id);
        // The block's layout counts only inside the block's own pages; elsewhere an empty layout
        // goes into the template lookup. With a block on 10 to 14, page 15 is looked up without a
        // layout.
        const QString layout = templates.block && page >= templates.block->first && page <= templates.block->last
                                   ? templates.block->layout
                                   : QString();
        // A page without a template keeps the options stored for the book.
        if (const std::optional<QJsonObject> chosen = bms::template_for_page(templates.viewer, page, layout))
            options = position_variant_text::with_template(
                options, chosen->value(QStringLiteral("position_options")).toObject().toVariantMap());
        return options;
    };
    // One page with an option switched on is enough to prepare the positions machinery for the
    // range. In the other modes the loop condition fails at once and the flag stays false.
    bool position_options = false;
    for (int page = first; review.mode == sr::Mode::Positions && page <= last && !position_options; ++page)
        position_options = page_options(page).any();
    // The reader is opened just for the page count and closed again, as caption_pages opens its
    // pages by path. Without a PDF the count stays 0 and no printed page is offered.
    int pdf_pages = 0;
    if (position_options)
        if (const std::unique_ptr<editor::PdfDictReader> pdf = open_pdf(pdf_path, password))
            pdf_pages = pdf->page_count();
    // An empty function means that no assignment is wanted; it is tested before the call further
    // down.
    const auto assign_positions = position_options ? position_assignment(profile, page_options,
                                                                         caption_pages(pdf_path, password, pdf_pages))
                                                   : std::function<QStringList(QList<sr::RelationRecord> &)>();

    QStringList warnings;
    if (review.mode == sr::Mode::TasksAndAnswers) {
        review.scheme = structured_scheme;
        // Page texts are gathered only if there is a scheme to apply, which spares reading the
        // file and perhaps the PDF for nothing.
        review.records = sr::cycle_records(
            structured_scheme, first, last, review.frames,
            structured_scheme ? _structured_page_texts(first, last) : QMap<int, QString>(), warnings);
    } else {
        // The records are first numbered from the frames, then handed to the assignment, which
        // replaces the list and adds its issues to the warnings.
        review.records = sr::numbered_records(review.mode, review.frames);
        if (assign_positions) warnings << assign_positions(review.records);
    }
    if (settings) {
        // The saved plan is laid over freshly computed records, so this step must follow their
        // creation. Its key includes both ends of the range: a plan saved for 10 to 12 is not
        // looked up for 10 to 13.
        const QJsonValue saved = settings->get(sr::plan_key(book_id, first, last));
        if (saved.isObject())
            sr::restore_from_plan(review.records, saved.toObject(), review.mode, review.scheme, review.link_by_number,
                                  stl::numbered_answers_enabled(settings, book_id));
    }

    ReviewInsert insert;
    insert.show_text = _load_bool_setting(book_key(QStringLiteral("wud_structured_show_text")), true);
    // Language, blocks and link options are callbacks so that they reflect the window's fields at
    // the time of the insert and not at the time the review was opened.
    insert.language = [this] {
        return wt::text_import_language(extra_text_language_var ? extra_text_language_var->currentText() : QString(),
                                        viewer_.primary_language);
    };
    insert.blocks = [this, first, last] { return _structured_source_entries(main_text_file_var, first, last); };
    // The texts the writer gave the pages, handed to the working text once the commit is through.
    auto written = std::make_shared<QList<std::pair<int, QString>>>();
    // Runs in two stages: the outer call reads the window's controls and builds options and
    // target, the function it returns holds copies and needs only a connection and the blocks. The
    // list is shared by pointer because the writer fills it and the committed callback reads it,
    // both after this method has returned.
    insert.writer = [this, written, book_id](const QString &language) -> sr::PageTextWriter {
        wt::ImportOptions options;
        options.normalize_stone_references = true;
        // The override is set only if diagram links are on for uncaptioned text; otherwise it
        // stays unset, which differs from being set to false.
        if (extra_text_uncaptioned() && checked(extra_text_diagram_links_var, true))
            options.diagram_caption_outside_override = checked(diagram_caption_outside_var, false);
        wt::ImportWindow target;
        target.book_id = book_id;
        target.style_profile = book_diagram_profile();
        const wt::BookTextSource source = book_text_source();
        target.take_fresh_page = [source](int page) { return source.take_fresh_page(page); };
        // The list is assigned, not appended to, so a repeated insert does not carry pages over
        // from an earlier attempt.
        target.update_working = [written](const QList<std::pair<int, QString>> &pages) { *written = pages; };
        const std::optional<DatabaseConfig> config = get_active_config();
        return [options, target, language, config](const ConnectionPtr &connection,
                                                   const QList<std::pair<int, QString>> &blocks) {
            wt::write_extra_text_blocks_to_db(connection, config, blocks, language, options, target);
        };
    };
    insert.link_options = [this, page_options, position_options, profile, pdf_path, password] {
        sr::LinkOptions options;
        // Controls that do not exist get these defaults: links on, captions not outside, links
        // before on, title limit 40.
        options.diagram_links = checked(extra_text_diagram_links_var, true);
        options.uncaptioned = extra_text_uncaptioned();
        options.caption_outside = checked(diagram_caption_outside_var, false);
        options.before_links = checked(pdf_before_links_var, true);
        options.title_limit = pdf_title_limit_var ? pdf_title_limit_var->value() : 40;
        const bms::MaterialOwner owner = material_template_owner();
        // Makes a lookup from page to style name for one template field. The inner function keeps
        // the bare pointer to the field name, so only string literals, which live as long as the
        // program, may be passed. A page without a template gives an empty string.
        const auto template_style = [owner](const char *field) {
            return [owner, field](int page) {
                const QString layout = owner.block && page >= owner.block->first && page <= owner.block->last
                                           ? owner.block->layout
                                           : QString();
                const std::optional<QJsonObject> chosen = bms::template_for_page(owner.viewer, page, layout);
                return chosen ? chosen->value(QLatin1String(field)).toString() : QString();
            };
        };
        options.heading_style = template_style("heading_style");
        options.variant_style = template_style("variant_style");
        // The key is tested first because at() throws when the map does not have it.
        const QCheckBox *below = position_option_vars.count(QStringLiteral("task_variants_base_below_var"))
                                     ? position_option_vars.at(QStringLiteral("task_variants_base_below_var"))
                                     : nullptr;
        const bool base_below = checked(below, false);
        options.base_below = [base_below](int) { return base_below; };
        if (position_options) {
            namespace pvt = position_variant_text;
            const std::unique_ptr<editor::PdfDictReader> pdf = open_pdf(pdf_path, password);
            const auto printed = caption_pages(pdf_path, password, pdf ? pdf->page_count() : 0);
            pvt::LinkChoices choices;
            choices.before_heading = options.caption_outside;
            // Relocation needs a box that exists and is unticked; without the box the standalone
            // references stay where they are.
            choices.relocate_standalone = pdf_preserve_var && !pdf_preserve_var->isChecked();
            options.position_links =
                [page_options, printed, profile,
                 choices](int page, const QString &text,
                          const QList<editor::BookTarget> &frames) -> std::optional<sr::LinkOptions::PositionLinks> {
                const pvt::PositionOptions on_page = page_options(page);
                const editor::caption_ocr::CaptionPage *source = printed(page);
                // No value means this callback has no positions result for the page, either
                // because none of its options is on or because it has no printed source.
                if (!on_page.any() || !source) return std::nullopt;
                pvt::PositionPage position_page;
                position_page.number = page;
                position_page.size = source->size();
                for (const editor::caption_ocr::PageTextLine &line : source->lines())
                    position_page.rows.append({line.box, line.text});
                QList<QVariantMap> maps;
                for (const editor::BookTarget &frame : frames) maps.append(frame.to_map());
                const pvt::InsertedReferences linked = pvt::link_page(
                    position_page, maps, text, editor::diagram_profiles::effective(profile, page), on_page, {},
                    choices);
                return sr::LinkOptions::PositionLinks{linked.text, linked.issues};
            };
        }
        return options;
    };
    insert.committed = [this, written](const QString &language) {
        // The insert is already committed when this runs, so a failure is logged and not thrown.
        // Only Russian text goes back into the working text; the import itself is recorded for any
        // language. The panels are refreshed in either case.
        try {
            if (language == QLatin1String("ru") && !written->isEmpty()) book_text_source().update_working(*written);
            bms::record_material_import(material_template_owner(), *written, language);
        } catch (const std::exception &error) {
            log().warning(QStringLiteral("[StructuredText] After the commit: %1").arg(QString::fromUtf8(error.what())));
        }
        refresh_structure_panels(viewer_);
    };

    // Answers find their tasks among the book's saved records too, and in answers in a row after the
    // first page among the tasks that the saved Russian texts before the range link.
    QList<editor::BookTarget> stored_rows;
    // Stored relations merely widen the choice of parent tasks. If they cannot be read, the list
    // stays empty and the review opens with the records from the settings.
    try {
        stored_rows = stl::book_relation_store({}, settings).rows(book_id);
    } catch (const std::exception &error) {
        log().warning(
            QStringLiteral("[StructuredText] Saved relations unavailable: %1").arg(QString::fromUtf8(error.what())));
    }
    QList<editor::BookTarget> previous = stl::saved_records(settings, book_id, std::nullopt, stored_rows);
    // A range that starts on page 1 has nothing before it. As above, a failure costs only these
    // extra candidates.
    if (review.mode == sr::Mode::AnswersInARow && first > 1) {
        try {
            previous << tasks_before_range(review.database, first);
        } catch (const std::exception &error) {
            log().warning(QStringLiteral("[StructuredText] Tasks before the range unavailable: %1")
                              .arg(QString::fromUtf8(error.what())));
        }
    }
    // Set just where a record may need a parent from elsewhere. The callback owns a copy of the
    // earlier records, so it can be run again on changed records.
    if (review.mode == sr::Mode::TasksInARow || review.link_by_number)
        review.parent_links = [previous](QList<sr::RelationRecord> &records) {
            sr::assign_parent_relations(records, previous);
        };
    // The review and the insert callbacks are moved into the window, so neither may be read below
    // this line; the checks on the mode stand above it for that reason. The window is a child of
    // this one.
    auto *window = new StructureReviewWindow(this, std::move(review), *viewer_.settings_manager, profile, warnings,
                                             std::move(insert));
    const bool descriptive = checked(descriptive_diagrams_var, stl::descriptive_diagrams_enabled(settings, book_id));
    // The callback builds new sources on each run. Page texts are gathered again, so edits to the
    // text file count, while profile, range and earlier records stay as they were when the review
    // was opened.
    window->set_analysis(
        [this, profile, first, last, pdf_path, password, descriptive, previous, page_options, position_options] {
            sr::AnalysisSources sources;
            sources.profile = profile;
            sources.page_texts = _structured_page_texts(first, last);
            sources.descriptive_diagrams = descriptive;
            sources.previous = previous;
            // The PDF is opened once per run and its pages read as the analyses ask.
            const std::shared_ptr<editor::PdfDictReader> pdf = open_pdf(pdf_path, password);
            // The page function shares ownership of the reader, which keeps the PDF open as long
            // as the sources are in use. A missing PDF or a page out of range gives no value.
            sources.pdf_page = [pdf](int page) -> std::optional<editor::PdfPageDict> {
                if (!pdf || page < 1 || page > pdf->page_count()) return std::nullopt;
                return pdf->page(page - 1);
            };
            sources.caption_page = caption_pages(pdf_path, password, pdf ? pdf->page_count() : 0);
            // The assignment gets the same page function as the sources, so both draw on one cache
            // and a printed page is opened once for the run.
            if (position_options)
                sources.position_assignment = position_assignment(profile, page_options, sources.caption_page);
            return sources;
        });
    window->show();
    return window;
}

} // namespace eklo::book::generator
