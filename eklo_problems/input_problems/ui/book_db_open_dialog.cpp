// "Open SGF from DB": the book's linked slots with page and position filters, the remembered
// row, the "use as source" choice and the change of a slot's variant.
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/keys.h"
#include "eklo_problems/input_problems/editor_owner.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/input_window/book_slot_list.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace eklo::problems::input {

namespace {
using core::error_text;
// Gives an empty map when the key is missing or holds another type, so callers can look up or
// insert a book's entry without checking. canConvert alone would also accept other convertible
// types, hence the exact type test. The result is a copy: a change has to be written back to the
// settings.
QVariantMap map_setting(const QVariantMap &settings, const char *key) {
    const QVariant v = settings.value(key);
    return v.canConvert<QVariantMap>() && v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap{};
}
} // namespace

void VedavAdaredidWindow::open_sgf_from_book_db() { _open_sgf_from_book_db_dialog(true); }

// With run set, the dialog is modal and already deleted when exec returns, so the returned pointer
// must not be used. Without it, the caller gets the filled dialog, neither shown nor run. The
// result is null when there is no book, no connection, a read error or no linked slot.
QDialog *VedavAdaredidWindow::_open_sgf_from_book_db_dialog(bool run) {
    const QString title = QStringLiteral("Open SGF from DB");
    if (!editor_->book_id) {
        toolkit::dialogs().show_info(this, title, QStringLiteral("Open a diagram from a book first."));
        return nullptr;
    }
    const qint64 book = *editor_->book_id;
    BookDbConnection db = _get_book_db_connection();
    if (!db.connection) return nullptr;
    // Shared, because the dialog's handlers outlive this function when run is false, and because a
    // variant changed by one handler must be seen by the others.
    auto rows = std::make_shared<QList<input_window::BookSlotRow>>();
    try {
        *rows = input_window::read_book_slot_rows(db.connection, book, db.schema);
        db.connection->close();
    } catch (const std::exception &e) {
        // Closed before the message box, so the connection is not held open while the user reads
        // it. The dialog keeps no connection either; a variant change opens its own.
        db.connection->close();
        toolkit::dialogs().show_error(
            this, title, QStringLiteral("Could not read diagrams from the current book:\n%1").arg(error_text(e)));
        return nullptr;
    }
    if (rows->isEmpty()) {
        toolkit::dialogs().show_info(this, title, QStringLiteral("The current book has no linked diagrams."));
        return nullptr;
    }
    // The remembered page and row are kept for each book, under its number as text.
    const QString book_key = QString::number(book);
    int highest_page = 1;
    bool own_slot_is_placeholder = false;
    for (const auto &r : *rows) {
        highest_page = std::max(highest_page, r.page);
        if (editor_->page_num == r.page && editor_->dia_position == r.position &&
            input_window::is_markup_placeholder_name(r.name))
            own_slot_is_placeholder = true;
    }

    auto *dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName("open_sgf_from_book_db");
    dialog->setWindowTitle(QStringLiteral("Open SGF from DB - Book %1").arg(book));
    dialog->resize(700, 430);
    dialog->setMinimumSize(520, 300);
    auto *v = new QVBoxLayout(dialog);
    v->addWidget(new QLabel(QStringLiteral("Choose a diagram from the open book:"), dialog));
    auto *filters = new QHBoxLayout;
    // Starts with the page last opened in this book, or empty if there is none; the position
    // filter starts empty each time.
    auto *page_filter = new QLineEdit(
        map_setting(editor_->settings, "book_db_open_last_pages").value(book_key).toString(), dialog);
    page_filter->setObjectName("page_filter");
    auto *position_filter = new QLineEdit(dialog);
    position_filter->setObjectName("position_filter");
    for (QLineEdit *e : {page_filter, position_filter})
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(8, u'0')) + 12);
    auto *minus = new QPushButton(QStringLiteral("-"), dialog);
    auto *plus = new QPushButton(QStringLiteral("+"), dialog);
    filters->addWidget(new QLabel(QStringLiteral("Page:"), dialog));
    filters->addWidget(page_filter);
    filters->addWidget(minus);
    filters->addWidget(plus);
    filters->addWidget(new QLabel(QStringLiteral("Diagram:"), dialog));
    filters->addWidget(position_filter);
    filters->addStretch(1);
    v->addLayout(filters);
    auto *as_source = new QCheckBox(
        QStringLiteral("Использовать SGF как источник для текущей рамки (не менять место сохранения)"), dialog);
    as_source->setObjectName("as_source");
    // Ticked beforehand when the slot being edited has only a placeholder name; the user can still
    // untick it.
    as_source->setChecked(own_slot_is_placeholder);
    v->addWidget(as_source);
    auto *list = new QTreeWidget(dialog);
    list->setObjectName("slots");
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHeaderLabels({"Page", "Position", "Var", "Diagram ID", "Name"});
    const int widths[] = {70, 80, 55, 90, 330};
    for (int i = 0; i < 5; ++i) list->setColumnWidth(i, widths[i]);
    v->addWidget(list, 1);
    auto *buttons = new QHBoxLayout;
    auto *change_var = new QPushButton(QStringLiteral("Изменить Var…"), dialog);
    auto *open = new QPushButton(QStringLiteral("Open"), dialog);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    buttons->addWidget(change_var);
    buttons->addStretch(1);
    buttons->addWidget(open);
    buttons->addWidget(cancel);
    v->addLayout(buttons);

    // Rebuilds the list from the filters and picks the current row: the remembered one if it
    // passes the filters, else the first, else none.
    const auto refresh = [this, rows, list, page_filter, position_filter, book_key] {
        list->clear();
        const QString remembered = map_setting(editor_->settings, "book_db_open_last_rows").value(book_key).toString();
        QTreeWidgetItem *chosen = nullptr;
        for (int index : input_window::filter_slot_rows(*rows, page_filter->text(), position_filter->text())) {
            const auto &r = (*rows)[index];
            auto *item = new QTreeWidgetItem(list, {QString::number(r.page), QString::number(r.position),
                                                    QString::number(r.variant), QString::number(r.diagram_id), r.name});
            for (int c = 0; c < 4; ++c) item->setTextAlignment(c, Qt::AlignCenter);
            // The item carries its index in rows, since its place in the filtered list differs: if
            // rows 4 and 9 pass the filters, items 0 and 1 carry 4 and 9.
            item->setData(0, Qt::UserRole, index);
            if (!chosen && input_window::slot_row_key(r) == remembered) chosen = item;
        }
        if (!chosen) chosen = list->topLevelItem(0);
        if (chosen) {
            list->setCurrentItem(chosen);
            list->scrollToItem(chosen);
        }
    };
    // Gives -1 when the filters leave nothing to select; both users of it then return without
    // doing anything.
    const auto selected = [list]() -> int {
        QTreeWidgetItem *item = list->currentItem();
        return item ? item->data(0, Qt::UserRole).toInt() : -1;
    };
    connect(page_filter, &QLineEdit::textChanged, dialog, refresh);
    connect(position_filter, &QLineEdit::textChanged, dialog, refresh);
    connect(minus, &QPushButton::clicked, dialog, [page_filter, highest_page] {
        // Changing the text emits textChanged, which refreshes the list, so the buttons need no
        // refresh of their own.
        page_filter->setText(input_window::step_page_filter(page_filter->text(), -1, highest_page));
    });
    connect(plus, &QPushButton::clicked, dialog, [page_filter, highest_page] {
        page_filter->setText(input_window::step_page_filter(page_filter->text(), 1, highest_page));
    });
    const auto do_open = [this, rows, selected, as_source, dialog, book_key] {
        const int index = selected();
        if (index < 0) return;
        // A copy, so the steps after the dialog closes don't depend on the shared list.
        const input_window::BookSlotRow r = (*rows)[index];
        // The nested map is taken out, changed and put back, which keeps the entries of other
        // books.
        QVariantMap pages = map_setting(editor_->settings, "book_db_open_last_pages");
        pages[book_key] = r.page;
        editor_->settings["book_db_open_last_pages"] = pages;
        QVariantMap keys = map_setting(editor_->settings, "book_db_open_last_rows");
        keys[book_key] = input_window::slot_row_key(r);
        editor_->settings["book_db_open_last_rows"] = keys;
        // Written before the load, so page and row are remembered even if the load then fails.
        save_settings_to_file();
        // The variant is part of the comparison, with an unset n_var counted as 0: the same page
        // and position with another variant is not the own slot.
        const bool own_slot = editor_->page_num == r.page && editor_->dia_position == r.position &&
                              n_var.value_or(0) == r.variant;
        // Say the editor is on page 12, position 1, and the user opens page 40, position 2,
        // variant 3. With preserve, the editor stays on 12/1 and only the source reference records
        // 40/2/3. Without it, the editor moves to 40/2 with n_var 3 and the reference is cleared.
        // The box has no effect when the editor has no slot to keep.
        const bool preserve = as_source->isChecked() && editor_->page_num && editor_->dia_position && !own_slot;
        if (preserve) {
            _book_db_source_reference = QVariantMap{
                {"dia_id", r.diagram_id}, {"page_num", r.page}, {"dia_position", r.position}, {"n_var", r.variant}};
        } else {
            _book_db_source_reference.reset();
            editor_->page_num = r.page;
            editor_->dia_position = r.position;
            n_var = r.variant;
        }
        _recognition_book_save_target.reset();
        dialog->close();
        load_from_book_db(r.diagram_id, r.variant, preserve);
    };
    connect(open, &QPushButton::clicked, dialog, do_open);
    connect(list, &QTreeWidget::itemDoubleClicked, dialog, do_open);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
    connect(change_var, &QPushButton::clicked, dialog, [this, rows, selected, refresh, dialog, book_key, book] {
        const int index = selected();
        if (index < 0) return;
        // A reference, unlike in do_open, so that the new variant reaches the shared rows and
        // refresh shows it without another read of the database.
        input_window::BookSlotRow &r = (*rows)[index];
        const auto chosen = toolkit::dialogs().ask_integer(
            dialog, QStringLiteral("Номер варианта"),
            QStringLiteral("Стр. %1, рамка %2: номер кадра SGF (0 = исходная позиция)").arg(r.page).arg(r.position),
            r.variant, 0, 999);
        if (!chosen) return;
        try {
            // Comes before any change in memory: if it throws, the row and the remembered key keep
            // their old values.
            _set_book_slot_variation(r.page, r.position, r.diagram_id, *chosen);
        } catch (const std::exception &e) {
            toolkit::dialogs().show_error(dialog, QStringLiteral("Номер варианта"), error_text(e));
            return;
        }
        r.variant = *chosen;
        QVariantMap keys = map_setting(editor_->settings, "book_db_open_last_rows");
        // The key is taken again from the changed row, so refresh finds that row and keeps it
        // selected.
        keys[book_key] = input_window::slot_row_key(r);
        editor_->settings["book_db_open_last_rows"] = keys;
        refresh();
        (void)book;
    });
    toolkit::on_key(list, [do_open](QKeyEvent &e) {
        if (e.key() != Qt::Key_Return && e.key() != Qt::Key_Enter) return false;
        do_open();
        return true;
    });
    // Connecting the filters emits nothing, so the first fill needs this direct call.
    refresh();
    page_filter->setFocus();
    if (run) dialog->exec();
    return dialog;
}

// Needs an open book, as book_id is dereferenced unchecked. A missing connection or a failed write
// is thrown to the caller; after a failed write the connection is closed first.
void VedavAdaredidWindow::_set_book_slot_variation(int page, int position, qint64 diagram_id, int variation) {
    BookDbConnection db = _get_book_db_connection();
    if (!db.connection) throw core::RuntimeError("Book database is unavailable.");
    try {
        input_window::set_book_slot_variation(db.connection, db.schema, *editor_->book_id, page, position, diagram_id,
                                              variation);
    } catch (...) {
        db.connection->close();
        throw;
    }
    db.connection->close();
    // If the changed slot is the one being edited, the editor's own variant number has to follow.
    if (editor_->page_num == page && editor_->dia_position == position) n_var = variation;
    // Null when the window has no parent or the parent is not such an owner; there are then no
    // page boxes to reload.
    if (auto *owner = dynamic_cast<ProblemEditorOwner *>(parentWidget())) {
        // The new variant is already stored by now, so a failed reload is only logged. Letting it
        // out would make the dialog report the change as failed and keep showing the old number.
        try {
            owner->reload_page_diagram_boxes();
        } catch (const std::exception &e) {
            core::get_logger("eklo.problems.input")
                .warning(QStringLiteral("[CHANGE_BOOK_VAR] Could not refresh page links: %1").arg(e.what()));
        }
    }
}

} // namespace eklo::problems::input
