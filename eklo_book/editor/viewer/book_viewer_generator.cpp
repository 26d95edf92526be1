// The book generator as this window opens it: the viewer record the generator window works over,
// the Tools menu entry and the book's primary language.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/detection/grid_refinement.h"
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence_dialog.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_window.h"
#include "eklo_book/editor/dgr/workflow/dgr_plan_preview.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_dialog.h"
#include "eklo_book/editor/profiles/diagram_style_batch_dialog.h"
#include "eklo_book/editor/recognition/board_geometry_dialog.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/wud_text/text_actions.h"
#include "eklo_book/generator/legacy/eklo_book_generator.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QComboBox>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace eklo::book {

namespace {

// Connects this window to the book generator and the DGR workflow by filling records with its
// state and with callbacks into its methods. Plain values in a record are as old as its last
// filling, while callbacks that go through the window read its state when they run. It also opens
// the source page of a stored definition in a second viewer window, and reads the book's primary
// language, which goes into the generator's record.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_viewer"));
    return logger;
}

} // namespace

// Throws ValueError when no book is open, so callers need to be ready for it. Book, path and page
// are copied into the record now; the document and the two nested viewers are fetched through
// callbacks when asked for.
editor::dgr_workflows::DgrWorkflowDialog *BookViewer::_import_structured_series_dgr_dialog() {
    if (!book_id) throw core::ValueError(QStringLiteral("Open a book from the database first."));
    editor::dgr_workflows::WorkflowViewer viewer;
    viewer.window = this;
    viewer.book_id = *book_id;
    viewer.pdf_path = pdf_path;
    viewer.current_page_index = current_page_index;
    viewer.settings_manager = settings_manager.get();
    viewer.recognized_sgf_folder = _get_recognition_output_dir();
    // Becomes null when the window is destroyed. The callbacks below that capture it test it
    // first, and then do nothing or give an empty value.
    const QPointer<BookViewer> self(this);
    viewer.document = [self]() -> const PdfDocument * { return self && self->opened() ? self->doc.get() : nullptr; };
    // Pages count from 1 here and from 0 in the window: page 5 with index 4 is already on show and
    // is not loaded again.
    viewer.show_page = [self](int page) {
        if (self && self->opened() && page - 1 != self->current_page_index) self->_goto_page(page);
    };
    viewer.auto_sequence_viewer = [self](editor::AutoSequenceViewer &out) {
        // The filling method dereferences book_id, so without a book the record is left as it
        // came.
        if (!self || !self->book_id) return;
        self->_fill_visual_match_viewer(out.match);
        // 0 stands for a closed window or no open book.
        out.current_book = [self]() -> qint64 { return self && self->book_id ? *self->book_id : 0; };
        out.open_board_geometry = [self](int first, int last) -> QWidget * {
            if (!self) return nullptr;
            // Opens the geometry window first, then looks it up through the member; the cast gives
            // null if there is none. Both ends of the range are set before _load_range.
            self->_open_board_geometry();
            auto *dialog = qobject_cast<BoardGeometryDialog *>(self->_board_geometry_window.data());
            if (!dialog) return nullptr;
            dialog->start->setValue(first);
            dialog->end->setValue(last);
            dialog->_load_range();
            return dialog;
        };
    };
    viewer.mapping_viewer = [self](editor::MappingViewer &out) {
        if (!self || !self->book_id) return;
        // A temporary record, filled only to take over its page count and its callbacks for page
        // turns, rendering and the source name.
        editor::VisualMatchViewer match;
        self->_fill_visual_match_viewer(match);
        out.page_count = match.page_count;
        out.current_page_index = self->current_page_index;
        const qint64 book = *self->book_id;
        out.load_targets = [book] { return editor::load_book_targets(editor::TargetsSource{book, {}, {}, {}, {}}); };
        // Takes a page number from 1 and renders the index one lower, so page 1 is index 0. A
        // closed window or document gives a null image.
        out.render_page = [self](int page) {
            return self && self->opened() ? self->doc->render(page - 1, 1.5).convertToFormat(QImage::Format_RGB888)
                                          : QImage();
        };
        out.goto_page = match.goto_page;
        out.render_page_bgr = match.render_page_bgr;
        out.pdf_source_name = match.pdf_source_name;
    };
    return editor::dgr_workflows::open_workflow_dialog(viewer);
}

editor::dgr_workflows::DgrWorkflowDialog *BookViewer::_structured_diagrams_dialog() {
    return _import_structured_series_dgr_dialog();
}

// A null parent falls back to this window.
QWidget *BookViewer::_show_structured_series_dgr_plan(const editor::ImportPlan &plan, QWidget *parent) {
    return editor::dgr_workflows::show_structured_series_dgr_plan(plan, parent ? parent : this);
}

// Refills the one record this window holds and returns a reference to it, not a copy. Call it
// again to bring book, path, page and language up to date. Repeated calls are harmless to the
// operations: assigning under the same key replaces the entry and does not add a second one.
generator::GeneratorViewer &BookViewer::generator_viewer() {
    generator::GeneratorViewer &v = generator_viewer_;
    v.window = this;
    v.book_id = book_id;
    v.settings_manager = settings_manager.get();
    v.pdf_path = pdf_path;
    v.current_page_index = current_page_index;
    v.page_count = doc ? _doc_page_count() : 0;
    v.primary_language = _get_book_primary_language();
    v.operations[QStringLiteral("Diagram profile…")] = [this] { _open_diagram_profile(); };
    v.operations[QStringLiteral("Send Diagrams to Recognition")] = [this] { _send_diagram_to_recognition(); };
    v.operations[QStringLiteral("Link Answers to Recognized Tasks (Odd / Even Pages)")] = [this] {
        _link_simple_answer_pages_to_recognized_tasks_dialog();
    };
    v.operations[QStringLiteral("Build Task / Answer Links JSON from TOC")] = [this] {
        _build_task_answer_links_json_dialog();
    };
    v.operations[QStringLiteral("Link Answer Slots to Recognized Tasks from JSON")] = [this] {
        _apply_task_answer_links_json_dialog();
    };
    v.operations[QStringLiteral("Batch Merge Book SGF Diagrams")] = [this] { _batch_merge_book_sgf_diagrams_dialog(); };
    v.operations[QStringLiteral("Import Merged SGF Links from JSON")] = [this] {
        _import_merged_sgf_links_from_json_dialog();
    };
    v.operations[QStringLiteral("Batch Import SGF Folder into Book")] = [this] {
        _batch_import_sgf_folder_into_book_dialog();
    };
    v.operations[QStringLiteral("Import DGR / chapter workflows")] = [this] { _import_structured_series_dgr_dialog(); };
    v.open_source = [this](QWidget *parent, const QJsonObject &version,
                           const std::optional<CataloguedDiagram> &diagram) {
        open_definition_source(parent, version, diagram);
    };
    v.operations[QStringLiteral("Prepare DGR SGF Files / JSON")] = [this] { _prepare_dgr_sgf_dialog(); };
    v.operations[QStringLiteral("Directly Convert DGR and Replace Book Links")] = [this] {
        _import_dgr_diagrams_dialog();
    };
    v.operations[QStringLiteral("Show / Hide Diagram Markup")] = [this] { _toggle_diagram_markup(); };
    v.operations[QStringLiteral("Open Markup Editor")] = [this] { _open_markup_editor(); };
    v.operations[QStringLiteral("Open / Edit Contents")] = [this] { _show_contents(); };
    v.operations[QStringLiteral("Insert Contents Headings")] = [this] { _insert_contents_headings_tool(); };
    v.operations[QStringLiteral("Generate Text Markups")] = [this] { _generate_text_markups(); };
    v.operations[QStringLiteral("Update Book_Pages")] = [this] { _open_update_book_pages_dialog(); };
    v.operations[QStringLiteral("Automatic Markup")] = [this] { _open_automatic_markup(); };
    v.operations[QStringLiteral("Scan Entire Book")] = [this] { _scan_entire_book(); };
    v.operations[QStringLiteral("Find Missing / Refine Markup")] = [this] { _open_diagram_markup_refinement_dialog(); };
    // With the model chosen in the generator window.
    v.operations[QStringLiteral("Gemini Markup Current Page")] = [this] {
        // Looked up when the operation runs, so the model chosen at that moment counts. Without
        // the generator window or its model box an empty name is passed.
        const auto *generator = generator_viewer_.wud_book_generator.data();
        _run_gemini_page_markup(generator && generator->gemini_model_var ? generator->gemini_model_var->currentText()
                                                                         : QString());
    };
    v.operations[QStringLiteral("Open General Book Generator")] = [this] {
        generator::legacy::create_book_generator_window(this, {}, book_id);
    };
    // The style panel's "Auto Diagram Styles…": the dialog over the panel.
    v.open_diagram_style_batch = [this](QWidget *parent, generator::GeneratorViewer &) {
        if (!book_id) throw core::ValueError(QStringLiteral("Open a book first."));
        // A count of 0 gives 1 as the third value and leaves the fourth at 0; with 120 pages both
        // are 120.
        const int pages = _get_total_pages();
        auto *window = new editor::diagram_style_batch::BatchDialog(
            parent ? parent : this, {*book_id, settings_manager.get(), pages > 0 ? pages : 1, pages, [this] {
                                         if (book_text_window) sync_text_window();
                                     }});
        window->show();
    };
    v.refresh_text_window = [this] {
        if (book_text_window) sync_text_window();
    };
    // Page turning, rebuilding and the active editor come from the context built for text
    // replacement, so both features act through the same callbacks.
    const ReplaceTextContext replace = _replace_text_context();
    v.turn_to_page = replace.turn_to_page;
    v.rebuild_problem_book = replace.rebuild_problem_book;
    v.active_editor = replace.active_editor;
    // The password is read when the text actions ask for it, and is an empty string when the
    // document has none.
    editor::wud_text::install_text_actions(v, [this] { return password.value_or(QString()); });
    v.grid_refiner = refine_box_to_grid_lines;
    return v;
}

// Follows the source recorded in a definition's JSON to its PDF: checks the database, the book row
// and, if a diagram is given, its page link, then opens a new viewer at that page. Each failed
// check throws, and the catch at the end shows the text over the owner window.
void BookViewer::open_definition_source(QWidget *parent, const QJsonObject &version,
                                        const std::optional<CataloguedDiagram> &diagram) {
    const QString title = QStringLiteral("Definition source");
    QWidget *owner = parent ? parent->window() : this;
    try {
        const QJsonObject source = version.value("source").toObject();
        const QJsonObject database = source.value("database").toObject();
        // A book id means something only within its own database, so a definition without a
        // database id can't be followed.
        if (database.value("id").toString().isEmpty())
            throw core::ValueError("This older definition has no database identity. Import it again to enable "
                                   "source links.");
        // Going through QVariant keeps the full 64-bit range and also accepts an id stored as
        // text.
        const qint64 book = source.value("book_id").toVariant().toLongLong();
        // The diagram's own page wins over the page recorded for the whole definition.
        const int page = diagram ? diagram->page : source.value("page").toInt();
        const auto [pdf, stored_password] = on_books_connection([&](BooksConnection &books) {
            // Compared before any query: in another database the same book id could belong to a
            // different book.
            if (database_identity(books.config).id != database.value("id").toString())
                throw core::ValueError("Select the source book database first: " + database.value("label").toString());
            const QString p = _dgr_placeholder(books.config);
            const auto row = books.connection
                                 ->execute(QStringLiteral("SELECT pdf_path, password FROM %1 WHERE book_id = %2")
                                               .arg(_dgr_table_name(books.config, QStringLiteral("books")), p),
                                           {book})
                                 .fetchone();
            if (!row) throw core::ValueError("The source book is no longer available.");
            if (diagram) {
                // The placeholder fills all four %3 marks, and the values bind in the order book,
                // page, diagram, variation. COALESCE makes a link with a NULL n_var count as
                // variation 0, which a plain comparison would miss.
                const auto link = books.connection
                                      ->execute(
                                          QStringLiteral(
                                              "SELECT 1 FROM %1 l JOIN %2 bp ON bp.page_id = l.page_id WHERE "
                                              "bp.book_id = %3 AND bp.page_number = %3 AND l.diagram_id = %3 AND "
                                              "COALESCE(l.n_var, 0) = %3")
                                              .arg(_dgr_table_name(books.config, QStringLiteral("page_diagram_links")),
                                                   _dgr_table_name(books.config, QStringLiteral("book_pages")), p),
                                          {book, page, diagram->diagram_id, diagram->variation})
                                      .fetchone();
                if (!link) throw core::ValueError("The source diagram link changed or was removed. Recheck the book.");
            }
            // Path and password are copied out as strings, so nothing below depends on the
            // connection.
            return std::pair{(*row)[0].toString(), (*row)[1].toString()};
        });
        if (pdf.isEmpty() || !QFileInfo::exists(pdf))
            throw core::ValueError("The source PDF is not available at its saved path.");
        // An empty stored password is passed as no password at all. The new window reads the same
        // settings file as this one.
        auto *viewer = new BookViewer(owner, pdf,
                                      stored_password.isEmpty() ? std::nullopt : std::optional(stored_password), book,
                                      settings_manager->config_file());
        // A widget still holding the mouse grab would go on receiving the mouse events meant for
        // the new window.
        if (QWidget *grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
        if (!viewer->opened()) return;
        viewer->show();
        QPointer<BookViewer> guard(viewer);
        // The zero timer puts the page turn off until control is back in the event loop, after
        // show(). With the viewer as context object, the call is dropped if the viewer is
        // destroyed first. The page is turned before the diagram is opened.
        QTimer::singleShot(0, viewer, [guard, page, diagram, title] {
            if (!guard) return;
            // The outer try has been left by the time this runs, so errors must be caught here and
            // not escape into Qt's event loop.
            try {
                guard->_goto_page(page);
                if (diagram) guard->open_diagram_from_text(diagram->diagram_id, diagram->variation, false);
                guard->raise();
            } catch (const std::exception &e) {
                toolkit::dialogs().show_error(guard, title, QString::fromUtf8(e.what()));
            }
        });
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(owner, title, QString::fromUtf8(e.what()));
    }
}

void BookViewer::_open_wud_book_generator() {
    try {
        // The record is built inside the try as well, so an error while filling it is logged and
        // shown like one from the generator itself.
        generator::get_wud_book_generator(generator_viewer(), true);
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        log().error(QStringLiteral("[WUD_BOOK_GENERATOR] Failed to open WUD book generator: %1").arg(message));
        toolkit::dialogs().show_error(this, QStringLiteral("Generate WUD Book"),
                                      QStringLiteral("Failed to open WUD book generator: ") + message);
    }
}

// Gives the language trimmed and in lower case, so " EN " becomes "en". No open book, no books
// table, no row, an empty or NULL value and a database error all give "ru", so callers get a
// usable code and need no error handling.
QString BookViewer::_get_book_primary_language() const {
    const QString fallback = QStringLiteral("ru");
    if (!book_id) return fallback;
    try {
        return on_books_connection([&](BooksConnection &books) {
            Cursor cursor = books.connection->cursor();
            // Tested first so that a database without the table takes the fallback and doesn't
            // raise an SQL error.
            if (!_viewer_table_exists(cursor, QStringLiteral("books"), books.config)) return fallback;
            const auto row = books.connection
                                 ->execute(QStringLiteral("SELECT primary_language FROM %1 WHERE book_id = %2")
                                               .arg(_dgr_table_name(books.config, QStringLiteral("books")),
                                                    _dgr_placeholder(books.config)),
                                           {*book_id})
                                 .fetchone();
            const QString language = row ? (*row)[0].toString().trimmed().toLower() : QString();
            return language.isEmpty() ? fallback : language;
        });
    } catch (const std::exception &e) {
        // Logged at debug level only, because the caller simply goes on with the fallback.
        log().debug(QStringLiteral("Book primary language unreadable: %1").arg(QString::fromUtf8(e.what())));
        return fallback;
    }
}

} // namespace eklo::book
