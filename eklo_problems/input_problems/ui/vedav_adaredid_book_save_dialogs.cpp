// The book save dialogs as the window opens them (the save dialog with the book's connection map
// and the next free position, the several-slot dialog) and "Save multiple variations…".
#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/bookshelf_path.h"
#include "eklo_book/editor/dgr/planning/diagram_input_relations.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/input_problems/ui/book_save_dialog.h"
#include "eklo_problems/input_problems/ui/multi_position_save_dialog.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/input_window/book_save_multiple.h"
#include "eklo_problems/input_window/book_slot_rules.h"
#include "eklo_problems/input_window/db_adapter.h"

#include <QFileInfo>

#include <memory>

namespace eklo::problems::input {

namespace ir = book::editor::diagram_input_relations;

namespace {
const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input");
    return l;
}
using core::error_text;

// A connection of its own for the dialog's reads. The save's connection is the window's pooled
// one, which holds the book's lock in its transaction: a read through it that rolls back or
// closes would end the save under the dialog. None for a bookshelf file that does not exist.
book::BooksConnection read_connection(const std::optional<book::DatabaseConfig> &config) {
    book::BooksConnection out;
    out.config = config;
    if (config) {
        // The manager is stored beside the connection in the result, so it lives on after this
        // function returns.
        out.manager = std::make_shared<book::ConnectionManager>(*config);
        out.connection = out.manager->connect();
        return out;
    }
    const QString path = book::get_bookshelf_db_path();
    if (QFileInfo::exists(path)) out.connection = book::connect_bookshelf_db(path);
    return out;
}

QString read_schema(const book::BooksConnection &books) {
    // An empty name stands for no schema: no connection, an SQLite database, or a bookshelf file
    // opened without a configuration.
    if (!books.connection || !books.connection->is_postgresql() || !books.config) return {};
    return input_window::books_schema_of(books.config->pg_schema);
}
} // namespace

// Fills a context with plain values and callbacks and runs the dialog on it. It is called in the
// middle of _save_to_book_db_impl, while the save's connection is open, so the reads made from
// here use read_connection. An empty result ends that save.
std::optional<input_window::BookSaveParameters> VedavAdaredidWindow::_open_enhanced_save_dialog() {
    BookSaveDialogContext c;
    c.defaults = input_window::save_dialog_defaults(_save_dialog_state());
    c.book_id = editor_->book_id;
    c.page_num = editor_->page_num;
    c.board_width = editor_->board_width();
    c.board_height = editor_->board_height();
    c.source_reference = _book_db_source_reference;
    c.loaded_dia_id = _book_db_loaded_dia_id;
    c.target_pinned = _recognition_book_save_target.has_value();

    // The connection map is read once per opening; a failure leaves no groups.
    QList<ir::ConnectionGroup> groups;
    try {
        ir::InputEditor map_editor;
        if (editor_->book_id) map_editor.book_id = *editor_->book_id;
        // The configuration is copied into the callback, so the loader opens its connection
        // without reaching back into the window.
        const std::optional<book::DatabaseConfig> config = db_config;
        map_editor.open_connection = [config] { return read_connection(config); };
        groups = ir::load_editor_groups(map_editor);
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("Could not read diagram connection map: %1").arg(error_text(e)));
    }
    // A source reference takes precedence over dia_id. If the reference holds no numeric id, the
    // source stays unknown and dia_id is not tried in its place.
    std::optional<qint64> source_id;
    if (_book_db_source_reference) {
        bool ok = false;
        const qint64 id = _book_db_source_reference->value("dia_id").toString().toLongLong(&ok);
        if (ok) source_id = id;
    } else if (dia_id) {
        source_id = *dia_id;
    }
    // The groups and the source id are captured by value, so the dialog can ask for any page and
    // position without another database read. No match gives an empty result.
    c.proposal = [groups, source_id](int page, int position) -> std::optional<input_window::SlotProposalView> {
        const auto p = ir::proposal(groups, page, position, source_id);
        if (!p) return std::nullopt;
        input_window::SlotProposalView view;
        view.mode = p->mode;
        view.base_page = p->base.frame.page;
        view.base_position = p->base.frame.position;
        // Id 0 stands for a base frame that has no diagram.
        view.base_diagram_id = p->base.frame.diagram_id.value_or(0);
        view.target_page = p->target.frame.page;
        view.target_position = p->target.frame.position;
        view.variant = p->variant;
        view.can_share = p->can_share;
        return view;
    };
    // Opens and closes a connection at each call, so the answer reflects the database at that
    // moment and nothing stays open between questions. No connection means no suggestion.
    c.next_free_position = [this](int page) -> std::optional<int> {
        book::BooksConnection books = read_connection(db_config);
        if (!books.connection) return std::nullopt;
        // Closes the connection on every way out, including an exception from the query. It holds
        // a reference to books and is declared after it, so it is destroyed first, while books
        // still exists.
        struct Closer {
            book::BooksConnection &books;
            ~Closer() { book::_viewer_close_books_connection(books); }
        } closer{books};
        input_window::DatabaseAdapter adapter(books.connection, read_schema(books));
        // Dereferences book_id without a test; the save that opens this dialog has already refused
        // to run without a book.
        return adapter.next_free_position(*editor_->book_id, page);
    };
    // The preview goes through the same function as the save, so it shows the text those choices
    // would produce, and the editor's settings are put back after each call.
    c.preview_sgf = [this](int symmetry, bool normalise, int first_move) {
        return _sgf_for_book_save(symmetry, normalise, first_move);
    };
    c.remember_share = [this](bool on) {
        // Stored as soon as the dialog reports it, not at the end of the save. If the file cannot
        // be written, the choice still holds for this session.
        editor_->settings["book_db_share_current_sgf"] = on;
        try {
            save_settings_to_file();
        } catch (const std::exception &e) {
            logger().warning(
                QStringLiteral("Could not remember Book DB sharing checkbox state: %1").arg(error_text(e)));
        }
    };
    return run_book_save_dialog(this, std::move(c));
}

// Takes the same state snapshot as the single save dialog but derives its defaults by the
// several-slot rules. An absent book id is passed on as no value.
std::optional<QList<input_window::MultipleSaveRow>> VedavAdaredidWindow::_open_multi_position_save_dialog() {
    const input_window::SaveDialogDefaults defaults = input_window::multi_save_dialog_defaults(_save_dialog_state());
    std::optional<qint64> book;
    if (editor_->book_id) book = *editor_->book_id;
    return run_multi_position_save_dialog(this, defaults, book);
}

// Writes one problem to several slots of the book. The dialog and the confirmation come before the
// connection is opened, so no connection is held while the user is choosing rows.
void VedavAdaredidWindow::save_to_book_db_multiple() {
    if (!editor_->book_id) {
        toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"),
                                      QStringLiteral("Контекст книги отсутствует. Невозможно сохранить в книжную БД."));
        return;
    }
    const auto rows = _open_multi_position_save_dialog();
    // A cancelled dialog and an empty selection both end without a message. This test also makes
    // the front() call below valid.
    if (!rows || rows->isEmpty()) return;
    if (!editor_->confirm_game_save(QStringLiteral("Book DB"))) return;
    BookDbConnection db = _get_book_db_connection();
    if (!db.connection) return;
    const input_window::MultipleSaveRow &first = rows->front();
    try {
        // The first row supplies the defaults for the next dialog. They are set before the write,
        // so they stay even when the save fails.
        _last_variant_choice = first.variant;
        _last_symmetry_choice = first.symmetry;
        _last_normalize_choice = first.normalise;
        _last_page_choice = first.page;
        _last_position_choice = first.position;
        // The text is generated once, with the symmetry, normalisation and first move number of
        // the first row, and that one text is passed along with all the rows.
        const QString sgf = _sgf_for_book_save(first.symmetry, first.normalise, first.first_move_number);
        if (sgf.isEmpty()) {
            db.connection->close();
            toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"),
                                          QStringLiteral("Не удалось сгенерировать SGF содержимое."));
            return;
        }
        // Without a loaded diagram the record stays empty and is passed on as such.
        std::optional<qint64> record;
        if (dia_id) record = *dia_id;
        const input_window::MultipleSaveOutcome outcome = input_window::save_book_diagram_multiple(
            db.connection, db.schema, *editor_->book_id, *rows, sgf, record);
        // Closed before the message boxes below, so that the connection is not held while the user
        // reads them.
        db.connection->close();
        _remember_last_board_size(first.board_width, first.board_height);
        // Taken over before the check for finished places, so the editor keeps the returned id
        // even when no slot was filled.
        dia_id = static_cast<int>(outcome.dia_id);
        // No slot was filled, so the user gets a warning that no new links were made instead of
        // the success notice.
        if (outcome.done_places.isEmpty()) {
            toolkit::dialogs().show_warning(
                this, QStringLiteral("Предупреждение"),
                QStringLiteral("Не найдены заранее размеченные позиции. Новые ссылки не создавались."));
            return;
        }
        _show_saved_notice(QStringLiteral("Успешно сохранено"), input_window::multiple_save_notice(outcome));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[SAVE_BOOK_DB] Multiple save failed: %1").arg(error_text(e)));
        try {
            // The failure may have come before or after the normal close. An error from this close
            // is swallowed so that the dialog below shows the original cause.
            db.connection->close();
        } catch (...) {
        }
        toolkit::dialogs().show_error(this, QStringLiteral("Ошибка при сохранении"),
                                      QStringLiteral("Произошла ошибка: %1").arg(error_text(e)));
    }
}

} // namespace eklo::problems::input
